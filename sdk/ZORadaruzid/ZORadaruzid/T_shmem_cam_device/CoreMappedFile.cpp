/*
 * Maps files shared into memory, with a guard over the range so that a fault leaves zero pages
 * there. Creating, opening for writing and opening for reading all end in Map, which takes over
 * the descriptor and sets the open state only when everything has succeeded. The first mapping
 * fixes a place in memory; closing with the place kept lets a later file appear at the same
 * address, while Close gives the range up. An object holds one file at a time, and the reason for
 * a failed open is left in the status.
 */
#include "CoreMappedFile.h"

#include <CoreX/CoreMachDebugLog.h>
#include <Mach/SharedMappingGuard.h>
#include <Mach/UserRuntimeFolder.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

CoreMappedFile::CoreMappedFile() = default;

CoreMappedFile::~CoreMappedFile() {
  if (m_fd != -1 || m_base) Close();
}

// Gives a descriptor the caller must close or pass to Map, or -1 with the status set.
int CoreMappedFile::OpenChecked(const char* path, int flags, size_t minimumLength) {
  // O_NONBLOCK: a pipe planted at the name must not hang the open.
  const int fd = ::open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd == -1) {
    // ELOOP is how O_NOFOLLOW reports a symbolic link at the name, so a link counts as refused,
    // not as failed.
    m_error = errno;
    // Nothing can stand below a folder that is missing or is no folder.
    m_status = errno == ENOENT || errno == ENOTDIR ? kStatusMissing : (errno == ELOOP ? kStatusRefused : kStatusFailed);
    return -1;
  }
  struct stat info {};
  // The checks go by the open descriptor, not the path, so the file checked is the one that gets
  // mapped.
  if (::fstat(fd, &info) != 0) {
    m_error = errno;
    m_status = kStatusFailed;
  } else if (!MachRuntime::UnsafeReason(info, S_IFREG, MachRuntime::kNoWritingByOthers).empty()) {
    m_status = kStatusRefused;
  } else if (off_t(minimumLength) > info.st_size || info.st_size == 0) {
    // An empty file is too short even for a minimum of 0, since a mapping cannot have length zero.
    m_status = kStatusTooShort;
  } else {
    m_status = kStatusOK;
    return fd;
  }
  ::close(fd);
  return -1;
}

namespace {

// Private zero pages over the range: what the guard leaves after a fault, and what a kept place holds
// between two files.
bool FillWithZeroPages(void* address, size_t length) {
  // MAP_FIXED replaces what lies there in one step, so the range is never free for another mapping
  // to take.
  return ::mmap(address, length, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
}

}  // namespace

bool CoreMappedFile::Map(int fd, size_t length, int protection) {
  const int prot = protection == kProtectReadWrite ? (PROT_READ | PROT_WRITE) : PROT_READ;
  void* base = MAP_FAILED;
  // Only the first mapping lets the system choose the address. Later files must fit the place: one
  // of 8192 bytes takes a file of 4096 but refuses one of 12288, which fails without a call to
  // mmap.
  if (!m_place)
    base = ::mmap(nullptr, length, prot, MAP_SHARED, fd, 0);
  else if (length <= m_place_size)
    base = ::mmap(m_place, length, prot, MAP_SHARED | MAP_FIXED, fd, 0);
  // A new guard for every file: the old one may be broken, and the range stays guarded meanwhile.
  std::unique_ptr<SharedMappingGuard> guard;
  if (base != MAP_FAILED) {
    // The guard spans the whole place, including any tail behind a shorter file.
    guard = std::make_unique<SharedMappingGuard>(base, m_place ? m_place_size : length);
    if (!guard->registered()) {
      CoreMachDebugLog("CoreMappedFile: no room to guard another mapping; the file is not mapped\n");
      if (m_place)
        FillWithZeroPages(m_place, m_place_size);
      else
        ::munmap(base, length);
      base = MAP_FAILED;
    }
  } else if (m_place) {
    FillWithZeroPages(m_place, m_place_size);  // a failed fixed mapping may leave a hole
  }
  if (base == MAP_FAILED) {
    m_error = errno;
    m_status = kStatusFailed;
    ::close(fd);
    return false;
  }
  if (!m_place) {
    m_place = base;
    m_place_size = length;
  }
  // The old guard goes only here, once the new one is registered.
  m_guard = std::move(guard);
  m_fd = fd;
  m_base = base;
  m_size = length;
  m_protection = protection;
  m_status = kStatusOK;
  return true;
}

bool CoreMappedFile::CreateReadWrite(const char* path, size_t length,
                                     const std::function<void(void* base, size_t length)>& prepare) {
  if (m_fd != -1 || !path || !length) {
    m_status = kStatusFailed;
    return false;
  }
  // Made and filled under a name of its own, then linked to the real name, which link() never
  // replaces: the file appears whole or not at all.
  std::string temporary = std::string(path) + ".XXXXXX";
  // The temporary file stands in the same folder because link() cannot cross file systems.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd == -1) {
    m_error = errno;
    m_status = kStatusFailed;
    return false;
  }
  // Real zeroes are written instead of just setting the length, so a full disk fails here and not
  // later as a fault in the mapping.
  if (!DiskFile_ZeroFillData(fd, length)) {
    m_error = errno;
    m_status = kStatusFailed;
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  bool fOk = Map(fd, length, kProtectReadWrite);  // closes the descriptor when it fails
  // Runs before the link, so nobody can open the real name while the contents are half made.
  if (fOk && prepare) prepare(m_base, m_size);
  if (fOk && ::link(temporary.c_str(), path) != 0) {
    m_error = errno;
    // Worked out before closing, whose system calls may change errno. kStatusExists tells the
    // caller that another file already holds the name.
    const Status status = errno == EEXIST ? kStatusExists : kStatusFailed;
    CloseKeepingPlace();
    m_status = status;
    fOk = false;
  }
  ::unlink(temporary.c_str());
  return fOk;
}

bool CoreMappedFile::OpenReadWrite(const char* path, size_t length) {
  if (m_fd != -1 || !path || !length) {
    m_status = kStatusFailed;
    return false;
  }
  // The length is a minimum for the file but exact for the mapping: a longer file opens, with only
  // its first length bytes mapped.
  const int fd = OpenChecked(path, O_RDWR, length);
  return fd != -1 && Map(fd, length, kProtectReadWrite);
}

bool CoreMappedFile::OpenRead(const char* path, size_t minimumLength) {
  if (m_fd != -1 || !path) {
    m_status = kStatusFailed;
    return false;
  }
  const int fd = OpenChecked(path, O_RDONLY, minimumLength);
  if (fd == -1) return false;
  // The whole file is mapped, not just the minimum asked for.
  const off_t size = DiskFile_GetSizeBytes(fd);
  if (size <= 0) {
    m_status = kStatusFailed;
    ::close(fd);
    return false;
  }
  return Map(fd, size_t(size), kProtectReadOnly);
}

bool CoreMappedFile::Close() {
  bool fOk = true;
  m_guard.reset();  // before the range goes: it may be mapped again by anyone
  if (m_place) {
    // The whole place is unmapped, not only the last file's part; with a file of 4096 bytes in a
    // place of 8192, the tail goes too.
    m_base = m_place;
    m_size = m_place_size;
  }
  if (m_base) fOk = VERIFY(0==munmap(m_base, m_size));
  // close() stands first in the condition so that it runs even when unmapping failed.
  if (m_fd != -1) fOk = ::close(m_fd) == 0 && fOk;
  m_fd = -1;
  m_base = nullptr;
  m_size = 0;
  m_protection = kProtectNone;
  m_place = nullptr;
  m_place_size = 0;
  return fOk;
}

bool CoreMappedFile::CloseKeepingPlace() {
  if (!m_place) return Close();
  // Addresses into the old file stay readable and now give zeroes. The guard and the place are
  // kept for the next Map.
  bool fOk = FillWithZeroPages(m_place, m_place_size);
  if (m_fd != -1) fOk = ::close(m_fd) == 0 && fOk;
  m_fd = -1;
  m_base = nullptr;
  m_size = 0;
  m_protection = kProtectNone;
  return fOk;
}

bool CoreMappedFile::IsBroken() const { return IsOpen() && m_guard && m_guard->broken(); }

off_t CoreMappedFile::GetFileLength() const {
  struct stat info {};
  // This is the file's length now, which may differ from the mapped size; -1 when closed or when
  // it cannot be read.
  return IsOpen() && ::fstat(m_fd, &info) == 0 ? info.st_size : -1;
}

bool CoreMappedFile::IsFileAtPath(const char* path) const {
  struct stat mine {}, named {};
  // Device and inode together identify a file, so this turns false once the name is removed or
  // given to another file. lstat keeps a symbolic link to the file from counting as the file.
  return IsOpen() && path && ::fstat(m_fd, &mine) == 0 && ::lstat(path, &named) == 0 && mine.st_dev == named.st_dev &&
         mine.st_ino == named.st_ino;
}

bool CoreMappedFile::DiskFile_ZeroFillData(int fd, size_t length) {
  static const char kZeroes[64] = {};
  while (length > 0) {
    const size_t block = length < sizeof kZeroes ? length : sizeof kZeroes;
    const ssize_t written = ::write(fd, kZeroes, block);
    // An interrupted write is repeated and a short one continues with the rest; 100 bytes normally
    // go out as 64 and 36.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    length -= size_t(written);
  }
  return true;
}

off_t CoreMappedFile::DiskFile_GetSizeBytes(int fd) {
  // The offset is put back afterwards, so the caller's position in the file does not change.
  const off_t here = ::lseek(fd, 0, SEEK_CUR);
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (here == -1 || end == -1 || ::lseek(fd, here, SEEK_SET) == -1) return -1;
  return end;
}
