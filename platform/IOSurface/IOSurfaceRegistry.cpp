#include "IOSurfaceRegistry.h"

#include <Mach/UserRuntimeFolder.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace IOSurfaceRuntime {
namespace {

constexpr off_t kCounterFileSize = 4096;

// Holders lock byte 0; byte 1 is the access lock of IOSurfaceLock (Registry::SetAccessLock), so the
// two never meet.
bool SetLock(int fd, short type, off_t byte = 0) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Descriptor 0 stands for "no port", so port and surface descriptors start at 1.
int AvoidDescriptorZero(int fd) {
  if (fd != 0) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
  close(fd);
  return moved;
}

void Report(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "IOSurface: %s %s; surfaces are disabled\n", path.c_str(), what.c_str());
}

using MachRuntime::OpenFailure;

}  // namespace

Registry& Registry::Shared() {
  static Registry* registry = new Registry;  // lives until exit, like the process's surfaces
  return *registry;
}

Registry::Registry() {
  mPrefix = "lumivex-iosurface-" + std::to_string(geteuid()) + "-";
  std::string folder;
  // $LUMIVEX_IOSURFACE_DIR, else a folder of the user's own in $XDG_RUNTIME_DIR (or /dev/shm).
  const int dir = MachRuntime::OpenUserFolder("LUMIVEX_IOSURFACE_DIR", "lumivex-iosurface", "IOSurface",
                                              "surfaces are disabled", folder);
  if (dir < 0) return;
  const std::string counterName = mPrefix + "ids";
  const int counterFile = openat(dir, counterName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  std::string why = counterFile < 0 ? OpenFailure(errno) : MachRuntime::UnsafeReason(counterFile, false);
  struct stat info {};
  if (why.empty() && (fstat(counterFile, &info) != 0 ||
                      (info.st_size < kCounterFileSize && ftruncate(counterFile, kCounterFileSize) != 0)))
    why = std::string("cannot be sized (") + std::strerror(errno) + ")";
  if (!why.empty()) {
    Report(folder + "/" + counterName, why);
    if (counterFile >= 0) close(counterFile);
    close(dir);
    return;
  }
  void* counter = mmap(nullptr, kCounterFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, counterFile, 0);
  close(counterFile);
  if (counter == MAP_FAILED) {
    close(dir);
    return;
  }
  mCounter = static_cast<uint32_t*>(counter);
  mFolder = dir;
  SweepAbandonedEntries();
}

uint32_t Registry::NextID() {
  static_assert(std::atomic_ref<uint32_t>::is_always_lock_free);
  std::atomic_ref<uint32_t> counter(*mCounter);
  for (;;) {
    const uint32_t id = counter.fetch_add(1) + 1;
    if (id != 0) return id;
  }
}

std::string Registry::EntryName(uint32_t id) const { return mPrefix + std::to_string(id); }

int Registry::CreateUnnamedFile() const {
  if (!IsUsable()) return -1;
  return AvoidDescriptorZero(openat(mFolder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

bool Registry::Publish(int fd, uint32_t id) const {
  if (!IsUsable()) return false;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, path.c_str(), mFolder, EntryName(id).c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int Registry::OpenEntry(uint32_t id) const {
  if (!IsUsable() || id == 0) return -1;
  const std::string name = EntryName(id);
  const int fd = AvoidDescriptorZero(openat(mFolder, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (fd < 0) return -1;
  if (!IsOwnedFile(fd)) {
    close(fd);
    return -1;
  }
  // An entry that nobody holds was left by a process that died: it is not in use, so it is gone.
  if (IsLastHolder(fd)) {
    Withdraw(fd, id);
    close(fd);
    return -1;
  }
  // Hold, then make sure the name still leads here: the last holder may have withdrawn it between
  // our open and our lock.
  struct stat opened {}, named {};
  if (!Hold(fd) || fstat(fd, &opened) != 0 ||
      fstatat(mFolder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) {
    close(fd);
    return -1;
  }
  return fd;
}

void Registry::Withdraw(int fd, uint32_t id) const {
  if (!IsUsable()) return;
  const std::string name = EntryName(id);
  struct stat opened {}, named {};
  if (fstat(fd, &opened) == 0 && fstatat(mFolder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(opened, named))
    unlinkat(mFolder, name.c_str(), 0);
}

bool Registry::Hold(int fd) { return SetLock(fd, F_RDLCK); }

bool Registry::IsLastHolder(int fd) { return SetLock(fd, F_WRLCK); }

bool Registry::SetAccessLock(int fd, short type) { return SetLock(fd, type, 1); }

int Registry::Reopen(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;  // a port from elsewhere may be anything
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int other = AvoidDescriptorZero(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (other < 0) return -1;
  if (!Hold(other)) {
    close(other);
    return -1;
  }
  return other;
}

bool Registry::IsOwnedFile(int fd) const {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// A process that died never withdrew its entries; an entry that nobody holds is such a leftover.
void Registry::SweepAbandonedEntries() const {
  const int listing = openat(mFolder, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, mPrefix.c_str(), mPrefix.size()) != 0) continue;
    const char* digits = name + mPrefix.size();
    if (!*digits || std::strspn(digits, "0123456789") != std::strlen(digits)) continue;
    const int fd = openat(mFolder, name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat opened {}, named {};
    if (IsOwnedFile(fd) && IsLastHolder(fd) && fstat(fd, &opened) == 0 &&
        fstatat(mFolder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
      unlinkat(mFolder, name, 0);
    close(fd);
  }
  closedir(dir);
}

}  // namespace IOSurfaceRuntime
