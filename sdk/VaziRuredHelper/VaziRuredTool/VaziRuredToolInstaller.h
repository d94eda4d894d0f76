// VaziRuredToolInstaller: the install helper's file work, done on descriptors so that what runs as root acts on
// exactly what was checked. The payload is opened once, one folder at a time from the root of the file system,
// following no link, and copied from that descriptor; the location's folder is opened once below its Library
// root the same way, and everything is made, changed and removed relative to it without following a link.
// Links inside the payload are copied as links, never followed.
#pragma once

#include <sys/types.h>

#include <string>

class VaziRuredToolInstaller {
public:
  enum class Status { kDone, kRefused, kFailed };
  struct Outcome {
    Status status = Status::kDone;
    std::string reason;  // one line for the log when not done

    bool done() const { return status == Status::kDone; }
  };

  VaziRuredToolInstaller() = default;
  ~VaziRuredToolInstaller();
  VaziRuredToolInstaller(const VaziRuredToolInstaller&) = delete;
  VaziRuredToolInstaller& operator=(const VaziRuredToolInstaller&) = delete;

  // Opens the Library root by its path (made when missing and `create`), then each folder of `folder` below it
  // (made, mode 755, when missing and `create`). Refused when a folder below the root is a symbolic link, or
  // when the root or a folder below it is owned by anyone but root or this process's user, or may be written
  // by its group or others. Without `create` a missing folder is no failure: HasLocation answers false.
  Outcome OpenLocation(const std::string& libraryRoot, const std::string& folder, bool create);
  bool HasLocation() const { return mLocation >= 0; }

  // Opens the payload at `sourcePath`, which must lie inside the bundle at `bundlePath` once links are
  // resolved; refused when a link appears on the way, or when it is neither a folder nor a plain file.
  Outcome OpenPayload(const std::string& bundlePath, const std::string& sourcePath);

  // Whether the location holds an entry `name` (a link counts).
  bool Exists(const std::string& name) const;
  // The opened payload as location/name; a folder merges into one that is there (what the payload lacks
  // stays), a file replaces one.
  Outcome Copy(const std::string& name) const;
  // The mode of location/name and of every folder and file in it (links are left as they are).
  Outcome SetMode(const std::string& name, mode_t mode) const;
  // The owner of location/name and of everything in it, links themselves included.
  Outcome SetOwner(const std::string& name, uid_t owner, gid_t group) const;
  // Removes location/name and everything in it; a link is removed, never followed.
  Outcome Remove(const std::string& name) const;

private:
  int mLocation = -1;
  int mPayload = -1;
};
