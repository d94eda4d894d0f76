#include "UserRuntimeFolder.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MachRuntime {
namespace {

void Report(const char* reporter, const std::string& path, const std::string& what, const char* consequence) {
  std::fprintf(stderr, "%s: %s %s; %s\n", reporter, path.c_str(), what.c_str(), consequence);
}

}  // namespace

std::string UnsafeReason(int fd, bool folder) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::string("cannot be examined (") + std::strerror(errno) + ")";
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
    return folder ? "is not a folder" : "is not a plain file";
  if (info.st_uid != geteuid()) return "belongs to user " + std::to_string(info.st_uid);
  if (info.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
    return std::string("can be written by other users (mode ") + mode + ")";
  }
  return "";
}

std::string OpenFailure(int error) {
  if (error == ELOOP) return "is a symbolic link";
  return std::string("cannot be opened (") + std::strerror(error) + ")";
}

int OpenUserFolder(const char* overrideVariable, const std::string& name, const char* reporter,
                   const char* consequence, std::string& path) {
  int dir = -1;
  if (const char* named = std::getenv(overrideVariable); named && *named) {
    path = named;
    dir = open(named, O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  } else {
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
    mkdirat(parentDir, leaf.c_str(), 0700);  // when it exists already, it is checked below
    dir = openat(parentDir, leaf.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (dir < 0 && errno == ENOTDIR) {  // O_NOFOLLOW with O_DIRECTORY answers either for a link
      struct stat entry {};
      if (fstatat(parentDir, leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) errno = ELOOP;
    }
    const int error = errno;
    close(parentDir);
    errno = error;
  }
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

bool PeerIsOurUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

}  // namespace MachRuntime
