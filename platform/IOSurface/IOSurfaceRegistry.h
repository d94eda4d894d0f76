// Inside of the IOSurface stand-in: the per-user folder of surface files, the id counter, and the
// holder locks that tell whether any process still uses a surface file.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace IOSurfaceRuntime {

class Registry {
public:
  // The one registry of the process; its folder is fixed on first use.
  static Registry& Shared();

  bool IsUsable() const { return mFolder >= 0; }
  int Folder() const { return mFolder; }

  // A fresh id, never 0.
  uint32_t NextID();
  std::string EntryName(uint32_t id) const;

  // An unnamed file in the folder for a new surface (-1 on failure).
  int CreateUnnamedFile() const;
  // Enters a file under the id's name; false when the name is taken (or on any failure).
  bool Publish(int fd, uint32_t id) const;
  // Opens the entry of an id, holding it; -1 when there is none, it is not ours, or it went away.
  int OpenEntry(uint32_t id) const;
  // Removes the entry of an id when it still names this file.
  void Withdraw(int fd, uint32_t id) const;

  // Holder locks: every open surface file carries a shared lock on its own open file description.
  static bool Hold(int fd);
  // True when no other holder is left (this description's lock is then exclusive).
  static bool IsLastHolder(int fd);
  // Opens a second description of the same file and holds it (-1 on failure).
  static int Reopen(int fd);
  // The access lock that IOSurfaceLock takes across processes (F_RDLCK, F_WRLCK or F_UNLCK), without
  // waiting; false when another description holds it in a conflicting way.
  static bool SetAccessLock(int fd, short type);

private:
  Registry();
  ~Registry() = delete;
  void SweepAbandonedEntries() const;
  bool IsOwnedFile(int fd) const;

  int mFolder = -1;
  std::string mPrefix;
  uint32_t* mCounter = nullptr;  // in a small shared file of the folder
};

}  // namespace IOSurfaceRuntime
