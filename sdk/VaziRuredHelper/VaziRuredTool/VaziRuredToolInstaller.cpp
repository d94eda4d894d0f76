/*
 * Copies a payload out of an application bundle into a Library folder and changes or deletes what
 * was put there, working through descriptors and single entry names instead of whole paths.
 * OpenPayload and OpenLocation come first: they leave their results in mPayload and mLocation,
 * which the remaining methods work from. Copy descends through CopyItem, CopyFolder, CopyFile and
 * CopyLink, while SetMode and SetOwner share Walk and Remove uses RemoveItem. Errors travel up as
 * an Outcome, and the first one that is not done ends the operation, leaving in place what was
 * already copied, changed or removed.
 */
#include "VaziRuredToolInstaller.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

namespace {

using Outcome = VaziRuredToolInstaller::Outcome;
using Status = VaziRuredToolInstaller::Status;

// Bundles are shallow; a deeper tree is no plug-in.
constexpr int kMaxDepth = 64;

// Owns one file descriptor and closes it at the end of the scope, so that the many early returns
// below leak nothing. -1 means empty. It can be moved but not copied, since two owners would close
// the same number twice, and by then the number might belong to another file.
class Descriptor {
public:
  explicit Descriptor(int fd = -1) : mFd(fd) {}
  ~Descriptor() {
    if (mFd >= 0) close(mFd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : mFd(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (mFd >= 0) close(mFd);
      mFd = other.Release();
    }
    return *this;
  }
  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  // Gives up ownership without closing. The caller must close the number or store it, as
  // OpenLocation and OpenPayload do with their members.
  int Release() {
    int fd = mFd;
    mFd = -1;
    return fd;
  }

private:
  int mFd;
};

Outcome Refused(std::string reason) { return {Status::kRefused, std::move(reason)}; }
Outcome Failed(std::string reason) { return {Status::kFailed, std::move(reason)}; }
// Takes the error as an argument because errno may change before the text is put together.
Outcome Failed(const std::string& what, int error) { return Failed(what + ": " + std::strerror(error)); }

// Skips empty parts, so leading, doubled and trailing slashes make no difference: "/a//b/" gives
// "a" and "b".
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> components;
  std::istringstream stream(path);
  std::string component;
  while (std::getline(stream, component, '/'))
    if (!component.empty()) components.push_back(component);
  return components;
}

// An empty string stands for failure, such as a path that does not exist; callers must test for it
// before comparing.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Anyone but root or us who owns the folder, or a group or others who may write it, could put a link where
// the next step looks.
bool WritableByOthers(const struct stat& status) {
  // A folder of root's with mode 0755 passes; with 0775 it does not, whoever owns it. The sticky
  // bit makes no difference, so 01777 counts as writable too.
  return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (status.st_uid != 0 && status.st_uid != geteuid());
}

// The entries of an opened folder, read before any of them changes.
bool Entries(int folder, std::vector<std::string>& names) {
  // closedir closes the descriptor it was given, so it gets a duplicate and the caller's stays
  // usable.
  int copy = dup(folder);
  if (copy < 0) return false;
  DIR* directory = fdopendir(copy);
  if (!directory) {
    close(copy);
    return false;
  }
  // A duplicate shares its read position with the original; without the rewind, a folder that was
  // listed before would look empty.
  rewinddir(directory);
  // readdir returns null both at the end and on an error. Only errno tells them apart, so it has
  // to be cleared first.
  errno = 0;
  while (const dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  const bool complete = errno == 0;
  closedir(directory);
  return complete;
}

// A name for a new entry beside `name` that nothing else uses (made with O_EXCL, so never followed).
std::string TemporaryName(int attempt) {
  // The process id keeps two running helpers apart, and the attempt number steps past leftovers of
  // an earlier process that had the same id.
  return ".lumivex-install-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
}

// Copies from the source's current position to its end. The position moves along, so the source
// has to stand at its start for a whole copy.
Outcome CopyFileContents(int source, int target, const std::string& path) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(source, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Failed("could not read the payload's " + path, errno);
    if (count == 0) return {};
    // write may take less than it was offered. If 65536 bytes were read and 40000 written, the
    // next round offers the remaining 25536 from offset 40000.
    for (ssize_t written = 0; written < count;) {
      const ssize_t n = write(target, buffer + written, size_t(count - written));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed("could not write " + path, errno);
      written += n;
    }
  }
}

// Makes the new entry under a temporary name with `make`, then renames it over `name`, so that what stands
// at `name` is never opened or followed. `make` answers a refusal when the temporary name is taken.
Outcome ReplaceEntry(int folder, const std::string& name, const std::string& path,
                     const std::function<Outcome(const std::string& temporary)>& make) {
  // The limit keeps a folder full of taken names from holding the loop forever. Within `make`,
  // kRefused is reserved for a taken name; any other error must be kFailed, or it would be retried
  // and its reason lost.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(attempt);
    Outcome made = make(temporary);
    if (made.status == Status::kRefused) continue;  // the temporary name was taken: the next one
    if (!made.done()) {
      // Removes a half-written entry, so that a failed copy leaves neither a partial file at
      // `name` nor a stray temporary one.
      unlinkat(folder, temporary.c_str(), 0);
      return made;
    }
    // The rename swaps the entry in one step: a reader sees the old file or the complete new one,
    // and a link at `name` is itself replaced. A folder at `name` cannot be replaced by a file, so
    // that case ends as a failure.
    if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
      // Saved first, because the unlinkat below may overwrite errno.
      const int error = errno;
      unlinkat(folder, temporary.c_str(), 0);
      return Failed("could not put " + path + " in place", error);
    }
    return {};
  }
  return Failed("no free temporary name beside " + path);
}

Outcome CopyFile(int source, const struct stat& status, int folder, const std::string& name, const std::string& path) {
  return ReplaceEntry(folder, name, path, [&](const std::string& temporary) -> Outcome {
    // O_EXCL fails on anything that already has this name, a link included. Mode 0600 keeps the
    // contents private until SetMode gives the final mode. A taken name is reported before
    // anything is read from the source, so a retry still copies from the same position.
    Descriptor target(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!target.valid()) return errno == EEXIST ? Refused("") : Failed("could not make " + path, errno);
    Outcome copied = CopyFileContents(source, target.get(), path);
    if (!copied.done()) return copied;
    // Set after the writing, which would itself change the modification time. The result is not
    // checked: a copy with other times still counts as done.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    futimens(target.get(), times);
    return {};
  });
}

Outcome CopyLink(int sourceFolder, const std::string& sourceName, int folder, const std::string& name,
                 const std::string& path) {
  // readlinkat cuts a long text without an error and adds no terminator. The buffer is therefore
  // one byte larger than PATH_MAX, a completely filled one is treated as cut off, and the string
  // is built from the returned length.
  std::vector<char> text(PATH_MAX + 1);
  const ssize_t length = readlinkat(sourceFolder, sourceName.c_str(), text.data(), text.size());
  if (length < 0) return Failed("could not read the payload's link " + path, errno);
  if (size_t(length) >= text.size()) return Failed("the payload's link " + path + " is too long");
  const std::string target(text.data(), size_t(length));
  // The link's text is taken over unchanged, so a relative link resolves from its new folder.
  return ReplaceEntry(folder, name, path, [&](const std::string& temporary) -> Outcome {
    if (symlinkat(target.c_str(), folder, temporary.c_str()) == 0) return {};
    return errno == EEXIST ? Refused("") : Failed("could not make the link " + path, errno);
  });
}

// Declared ahead because CopyFolder and CopyItem call each other, once per level of the tree.
Outcome CopyItem(int source, const struct stat& status, int folder, const std::string& name, const std::string& path,
                 int depth);

Outcome CopyFolder(int source, const struct stat& status, int folder, const std::string& name, const std::string& path,
                   int depth) {
  // The payload itself has depth 0, so folders down to depth 64 are copied and one at 65 ends the
  // copy.
  if (depth > kMaxDepth) return Failed("the payload is nested too deep at " + path);
  // A folder that is already there is accepted and keeps its mode, which is how a copy merges. A
  // new one is open to its owner alone until SetMode runs.
  if (mkdirat(folder, name.c_str(), 0700) != 0 && errno != EEXIST) return Failed("could not make " + path, errno);
  // EEXIST above may also have meant a file or a link. This open accepts only a real folder, so
  // nothing is written through a link.
  Descriptor target(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!target.valid()) return Failed("could not open the folder " + path, errno);
  std::vector<std::string> names;
  if (!Entries(source, names)) return Failed("could not list the payload's " + path, errno);
  for (const std::string& entry : names) {
    const std::string entryPath = path + "/" + entry;
    struct stat entryStatus;
    if (fstatat(source, entry.c_str(), &entryStatus, AT_SYMLINK_NOFOLLOW) != 0)
      return Failed("could not read the payload's " + entryPath, errno);
    Outcome copied;
    // Links are handled by name, since an open with O_NOFOLLOW would fail on them.
    if (S_ISLNK(entryStatus.st_mode)) {
      copied = CopyLink(source, entry, target.get(), entry, entryPath);
    } else {
      // O_NONBLOCK keeps the open from waiting for a writer if the entry is a named pipe.
      const int flags = S_ISDIR(entryStatus.st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
      Descriptor child(openat(source, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
      if (!child.valid()) return Failed("could not open the payload's " + entryPath, errno);
      // The type is read again from the opened descriptor, because the name may have come to mean
      // something else since fstatat. CopyItem decides by this second status.
      struct stat opened;
      if (fstat(child.get(), &opened) != 0) return Failed("could not read the payload's " + entryPath, errno);
      copied = CopyItem(child.get(), opened, target.get(), entry, entryPath, depth + 1);
    }
    if (!copied.done()) return copied;
  }
  // Comes after the loop, since each entry made in the folder changes its modification time.
  const timespec times[2] = {status.st_atim, status.st_mtim};
  futimens(target.get(), times);
  return {};
}

Outcome CopyItem(int source, const struct stat& status, int folder, const std::string& name, const std::string& path,
                 int depth) {
  if (S_ISDIR(status.st_mode)) return CopyFolder(source, status, folder, name, path, depth);
  if (S_ISREG(status.st_mode)) return CopyFile(source, status, folder, name, path);
  return Failed("the payload's " + path + " is neither a folder, a file nor a link");
}

// Visits location/name and everything in it, folders before their contents. `opened` gets a descriptor of
// each folder and plain file; `other` gets every other entry (links, ...) by its folder and name.
Outcome Walk(int folder, const std::string& name, const std::string& path, int depth,
             const std::function<Outcome(int fd, const std::string& path)>& opened,
             const std::function<Outcome(int folder, const std::string& name, const std::string& path)>& other) {
  if (depth > kMaxDepth) return Failed(path + " is nested too deep");
  struct stat status;
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return Failed("could not read " + path, errno);
  if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return other(folder, name, path);
  // Links and special files have gone to `other` by now. Should the entry be swapped before the
  // open, O_NOFOLLOW rejects a link and O_NONBLOCK avoids hanging on a pipe.
  const int flags = S_ISDIR(status.st_mode) ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NONBLOCK;
  Descriptor item(openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
  if (!item.valid()) return Failed("could not open " + path, errno);
  struct stat itemStatus;
  if (fstat(item.get(), &itemStatus) != 0) return Failed("could not read " + path, errno);
  // Only the type bits are compared; a change of mode or contents in between does not matter here.
  if ((itemStatus.st_mode & S_IFMT) != (status.st_mode & S_IFMT)) return Failed(path + " changed while it was set");
  // The callback runs before the folder is listed, and an outcome that is not done stops the walk.
  // The folder's descriptor stays open during the recursion, so a walk holds one descriptor per
  // level.
  Outcome done = opened(item.get(), path);
  if (!done.done() || !S_ISDIR(itemStatus.st_mode)) return done;
  std::vector<std::string> names;
  if (!Entries(item.get(), names)) return Failed("could not list " + path, errno);
  for (const std::string& entry : names) {
    Outcome child = Walk(item.get(), entry, path + "/" + entry, depth + 1, opened, other);
    if (!child.done()) return child;
  }
  return {};
}

// Works from the bottom up, because a folder can only be removed once it is empty. An entry that
// is already missing counts as removed, so calling it again does no harm. The first failure stops
// it, with the entries handled so far gone.
Outcome RemoveItem(int folder, const std::string& name, const std::string& path, int depth) {
  if (depth > kMaxDepth) return Failed(path + " is nested too deep");
  struct stat status;
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return Failed("could not read " + path, errno);
  }
  if (S_ISDIR(status.st_mode)) {
    Descriptor item(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!item.valid()) return Failed("could not open " + path, errno);
    std::vector<std::string> names;
    if (!Entries(item.get(), names)) return Failed("could not list " + path, errno);
    for (const std::string& entry : names) {
      Outcome child = RemoveItem(item.get(), entry, path + "/" + entry, depth + 1);
      if (!child.done()) return child;
    }
  }
  // Without AT_REMOVEDIR unlinkat removes a file or the link itself, not what the link points to.
  if (unlinkat(folder, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0)
    return Failed("could not remove " + path, errno);
  return {};
}

// The folder `name` in `parent`, opened without following a link; made (mode 755) when missing and `create`.
// An invalid descriptor and a done outcome: missing.
Outcome OpenFolder(int parent, const std::string& name, const std::string& path, bool create, Descriptor& opened) {
  struct stat status;
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failed("could not read " + path, errno);
    if (!create) return {};
    // EEXIST means that another process made something here just now. The second fstatat then
    // finds out what it is, and the checks below treat it like an entry that was there from the
    // start.
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return Failed("could not make " + path, errno);
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return Failed("could not read " + path, errno);
  }
  if (S_ISLNK(status.st_mode)) return Refused(path + " is a symbolic link");
  if (!S_ISDIR(status.st_mode)) return Failed(path + " is not a folder");
  opened = Descriptor(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!opened.valid()) {
    if (errno == ELOOP) return Refused(path + " is a symbolic link");
    return Failed("could not open " + path, errno);
  }
  return {};
}

// Asks the open descriptor, so the answer holds for the folder that will be used, even if its name
// is given to another one meanwhile.
Outcome CheckOwnership(int folder, const std::string& path) {
  struct stat status;
  if (fstat(folder, &status) != 0) return Failed("could not read " + path, errno);
  if (WritableByOthers(status)) return Refused(path + " may be written by others than root");
  return {};
}

}  // namespace

VaziRuredToolInstaller::~VaziRuredToolInstaller() {
  if (mLocation >= 0) close(mLocation);
  if (mPayload >= 0) close(mPayload);
}

Outcome VaziRuredToolInstaller::OpenLocation(const std::string& libraryRoot, const std::string& folder, bool create) {
  if (libraryRoot.empty() || libraryRoot[0] != '/') return Refused("the Library folder \"" + libraryRoot + "\" is not absolute");
  if (create) {
    std::error_code error;
    std::filesystem::create_directories(libraryRoot, error);
    if (error) return Failed("could not make " + libraryRoot + ": " + error.message());
  }
  // The root is the setting's (it may lie behind a link); nothing below it may.
  Descriptor current(open(libraryRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) {
    if (errno == ENOENT && !create) return {};
    return Failed("could not open " + libraryRoot, errno);
  }
  Outcome owned = CheckOwnership(current.get(), libraryRoot);
  if (!owned.done()) return owned;
  std::string path = libraryRoot;
  // Each folder is checked before anything is looked up in it: as long as others cannot write to
  // the parent, they cannot swap the next component.
  for (const std::string& component : Components(folder)) {
    path += "/" + component;
    Descriptor next;
    Outcome opened = OpenFolder(current.get(), component, path, create, next);
    // A done outcome with an invalid descriptor means that the folder is missing and was not to be
    // made, so the search ends without setting a location.
    if (!opened.done() || !next.valid()) return opened;
    owned = CheckOwnership(next.get(), path);
    if (!owned.done()) return owned;
    current = std::move(next);
  }
  // mLocation changes only here, once the whole path has been opened and checked.
  if (mLocation >= 0) close(mLocation);
  mLocation = current.Release();
  return {};
}

Outcome VaziRuredToolInstaller::OpenPayload(const std::string& bundlePath, const std::string& sourcePath) {
  const std::string bundle = RealPath(bundlePath), source = RealPath(sourcePath);
  if (bundle.empty() || source.empty()) return Refused("the payload or its application is missing");
  // The slash is needed as well as the common start: with the bundle "/A/X.app", the source
  // "/A/X.appendix/f" has the same first 8 characters, but an "e" follows where the slash should
  // be. The length test also rules out the bundle itself.
  if (source.size() <= bundle.size() + 1 || source.compare(0, bundle.size(), bundle) != 0 || source[bundle.size()] != '/')
    return Refused("the payload lies outside the application bundle");
  // From the root on: the resolved path holds no link, so a link found now was put there since.
  const std::vector<std::string> components = Components(source);
  // O_PATH gives a descriptor that serves only as a starting point for the next openat, so the
  // folders on the way need not be readable.
  Descriptor current(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current.valid()) return Failed("could not open /", errno);
  // Stops before the last component: for "/A/X.app/Contents/f" it passes through A, X.app and
  // Contents, and leaves f to be opened for reading below.
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    Descriptor next(openat(current.get(), components[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!next.valid() || fstat(next.get(), &status) != 0 || !S_ISDIR(status.st_mode))
      return Refused("the path to the payload changed while it was checked");
    current = std::move(next);
  }
  Descriptor payload(openat(current.get(), components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!payload.valid()) {
    if (errno == ELOOP) return Refused("the payload became a symbolic link while it was checked");
    return Failed("could not open the payload " + source, errno);
  }
  struct stat status;
  if (fstat(payload.get(), &status) != 0) return Failed("could not read the payload " + source, errno);
  // Checked on the descriptor that Copy will read from, so the type cannot change between this
  // test and the copying.
  if (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode)) return Refused("the payload is neither a folder nor a file");
  if (mPayload >= 0) close(mPayload);
  mPayload = payload.Release();
  return {};
}

bool VaziRuredToolInstaller::Exists(const std::string& name) const {
  struct stat status;
  // Looks at the entry itself, so a link whose target is missing still exists. False covers every
  // error of fstatat, not just a missing entry.
  return mLocation >= 0 && fstatat(mLocation, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

Outcome VaziRuredToolInstaller::Copy(const std::string& name) const {
  if (mLocation < 0 || mPayload < 0) return Failed("no location or payload to copy");
  struct stat status;
  if (fstat(mPayload, &status) != 0) return Failed("could not read the payload", errno);
  return CopyItem(mPayload, status, mLocation, name, name, 0);
}

Outcome VaziRuredToolInstaller::SetMode(const std::string& name, mode_t mode) const {
  if (mLocation < 0) return Failed("no location");
  // Folders and files get the same mode, so one without execute bits would make the folders
  // impassable for ordinary users. Entries that are neither are passed over as done.
  return Walk(
      mLocation, name, name, 0,
      [mode](int fd, const std::string& path) {
        return fchmod(fd, mode) == 0 ? Outcome{} : Failed("could not set the mode of " + path, errno);
      },
      [](int, const std::string&, const std::string&) { return Outcome{}; });
}

Outcome VaziRuredToolInstaller::SetOwner(const std::string& name, uid_t owner, gid_t group) const {
  if (mLocation < 0) return Failed("no location");
  // A change of owner can clear the set-user-ID and set-group-ID bits of a program, so a mode that
  // holds them has to be set after this call.
  return Walk(
      mLocation, name, name, 0,
      [owner, group](int fd, const std::string& path) {
        return fchown(fd, owner, group) == 0 ? Outcome{} : Failed("could not set the owner of " + path, errno);
      },
      [owner, group](int folder, const std::string& entry, const std::string& path) {
        return fchownat(folder, entry.c_str(), owner, group, AT_SYMLINK_NOFOLLOW) == 0
                   ? Outcome{}
                   : Failed("could not set the owner of " + path, errno);
      });
}

Outcome VaziRuredToolInstaller::Remove(const std::string& name) const {
  if (mLocation < 0) return {};
  return RemoveItem(mLocation, name, name, 0);
}
