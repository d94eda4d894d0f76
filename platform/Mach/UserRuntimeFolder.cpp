#include "UserRuntimeFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace MachRuntime {
namespace {

constexpr size_t kStandInSuffixLength = 6;  // mkdtemp's XXXXXX
// How long the making of a stand-in waits for another process that is making one.
constexpr auto kStandInLockWait = std::chrono::seconds(2);

// The folders are looked up again at every use (each bootstrap call, each hand-over, each open of the
// shared camera): what is found is said once a process.
void ReportOnce(const std::string& line) {
  static std::mutex sMutex;
  static std::set<std::string> sSaid;
  std::lock_guard<std::mutex> lock(sMutex);
  if (sSaid.insert(line).second) std::fprintf(stderr, "%s\n", line.c_str());
}

void Report(const char* reporter, const std::string& path, const std::string& what, const char* consequence) {
  ReportOnce(std::string(reporter) + ": " + path + " " + what + "; " + consequence);
}

std::string StatFailure(int error) { return std::string("cannot be examined (") + std::strerror(error) + ")"; }

// Opens the private folder at `leaf`, making it when missing; -1 with the reason when what is there is
// not one, or cannot be had.
int OpenPrivateFolder(int parentDir, const std::string& leaf, std::string& why) {
  const int made = mkdirat(parentDir, leaf.c_str(), 0700) == 0 ? 0 : errno;
  const int dir = openat(parentDir, leaf.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (dir < 0) {
    const int error = errno;
    const NameCheck check = CheckName(parentDir, leaf.c_str(), S_IFDIR, kNoAccessByOthers);
    if (check.state == NameState::kUnsafe)
      why = check.why;  // a link or a file answers ELOOP or ENOTDIR
    else if (check.state == NameState::kMissing && made != 0 && made != EEXIST)
      why = std::string("cannot be made (") + std::strerror(made) + ")";
    else
      why = OpenFailure(error);  // another user's private folder, for one
    return -1;
  }
  struct stat info {};
  why = fstat(dir, &info) == 0 ? UnsafeReason(info, S_IFDIR, kNoAccessByOthers) : StatFailure(errno);
  if (!why.empty()) {
    close(dir);
    return -1;
  }
  return dir;
}

bool IsStandInName(const char* entry, const std::string& leaf) {
  const size_t length = std::strlen(entry);
  if (length != leaf.size() + 1 + kStandInSuffixLength || std::strncmp(entry, leaf.c_str(), leaf.size()) != 0 ||
      entry[leaf.size()] != '.')
    return false;
  return std::all_of(entry + leaf.size() + 1, entry + length, [](char c) { return std::isalnum(uint8_t(c)); });
}

// The first by name of the stand-ins that are private folders of this user's: every process of the
// user picks the same one.
int OpenFirstStandIn(int parentDir, const std::string& leaf, std::string& standIn) {
  const int scan = openat(parentDir, ".", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  DIR* entries = scan < 0 ? nullptr : fdopendir(scan);
  if (!entries) {
    if (scan >= 0) close(scan);
    return -1;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries))
    if (IsStandInName(entry->d_name, leaf)) names.emplace_back(entry->d_name);
  closedir(entries);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const int dir = openat(parentDir, name.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (dir < 0) continue;  // another user's, for one
    struct stat info {};
    if (fstat(dir, &info) == 0 && UnsafeReason(info, S_IFDIR, kNoAccessByOthers).empty()) {
      standIn = name;
      return dir;
    }
    close(dir);
  }
  return -1;
}

// Makes two processes of the user that need a stand-in at once agree on one. Another user may hold the
// lock too: that only delays the making, after which each goes on alone.
class StandInLock {
public:
  explicit StandInLock(int parentDir) : mDir(parentDir) {
    const auto deadline = std::chrono::steady_clock::now() + kStandInLockWait;
    while (!(mLocked = flock(mDir, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~StandInLock() {
    if (mLocked) flock(mDir, LOCK_UN);
  }
  StandInLock(const StandInLock&) = delete;
  StandInLock& operator=(const StandInLock&) = delete;

private:
  int mDir;
  bool mLocked = false;
};

int OpenStandIn(int parentDir, const std::string& parent, const std::string& leaf, std::string& standIn) {
  int dir = OpenFirstStandIn(parentDir, leaf, standIn);
  if (dir >= 0) return dir;
  const StandInLock lock(parentDir);
  dir = OpenFirstStandIn(parentDir, leaf, standIn);
  if (dir >= 0) return dir;
  std::string made = parent + "/" + leaf + "." + std::string(kStandInSuffixLength, 'X');
  if (!mkdtemp(made.data())) return -1;
  return OpenFirstStandIn(parentDir, leaf, standIn);
}

}  // namespace

std::string UnsafeReason(const struct stat& info, mode_t type, mode_t forbidden) {
  if (S_ISLNK(info.st_mode)) return "is a symbolic link";
  if ((info.st_mode & S_IFMT) != type) return type == S_IFDIR ? "is not a folder" : "is not a plain file";
  if (info.st_uid != geteuid()) return "belongs to user " + std::to_string(info.st_uid);
  if (info.st_mode & forbidden) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
    const bool written = info.st_mode & forbidden & (S_IWGRP | S_IWOTH);
    return std::string(written ? "can be written" : "can be read") + " by other users (mode " + mode + ")";
  }
  return "";
}

std::string UnsafeReason(int fd, bool folder) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return StatFailure(errno);
  return UnsafeReason(info, folder ? S_IFDIR : S_IFREG, kNoWritingByOthers);
}

NameCheck CheckName(int dirFd, const char* name, mode_t type, mode_t forbidden) {
  struct stat info {};
  if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)  // a folder on the way that is none holds nothing
    return errno == ENOENT || errno == ENOTDIR ? NameCheck{NameState::kMissing, ""}
                                               : NameCheck{NameState::kUnsafe, StatFailure(errno)};
  std::string why = UnsafeReason(info, type, forbidden);
  return {why.empty() ? NameState::kOurs : NameState::kUnsafe, why};
}

std::string OpenFailure(int error) {
  if (error == ELOOP) return "is a symbolic link";
  return std::string("cannot be opened (") + std::strerror(error) + ")";
}

int OpenUserFolder(const char* overrideVariable, const std::string& name, const char* reporter,
                   const char* consequence, std::string& path) {
  if (const char* named = overrideVariable ? std::getenv(overrideVariable) : nullptr; named && *named) {
    path = named;
    const int dir = open(named, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (dir < 0) {
      Report(reporter, path, OpenFailure(errno), consequence);
      return -1;
    }
    if (const std::string why = UnsafeReason(dir, true); !why.empty()) {
      Report(reporter, path, why, consequence);
      close(dir);
      return -1;
    }
    return dir;
  }

  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool hasRuntime = runtime && *runtime;
  const std::string parent = hasRuntime ? runtime : "/dev/shm";
  const std::string leaf = hasRuntime ? name : name + "-" + std::to_string(geteuid());
  path = parent + "/" + leaf;
  const int parentDir = open(parent.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  if (parentDir < 0) {
    Report(reporter, parent, OpenFailure(errno), consequence);
    return -1;
  }
  std::string why;
  int dir = OpenPrivateFolder(parentDir, leaf, why);
  if (dir < 0) {
    std::string standIn;
    dir = OpenStandIn(parentDir, parent, leaf, standIn);
    if (dir >= 0) {
      ReportOnce(std::string(reporter) + ": " + path + " " + why + "; using " + parent + "/" + standIn + " instead");
      path = parent + "/" + standIn;
    } else {
      Report(reporter, path, why, consequence);
    }
  }
  close(parentDir);
  return dir;
}

bool PeerIsOurUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

}  // namespace MachRuntime
