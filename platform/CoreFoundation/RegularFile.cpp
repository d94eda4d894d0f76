#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace CF {

namespace {

FileProblem ProblemOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return FileProblem::Missing;
    case EACCES:
    case EPERM:
      return FileProblem::NotPermitted;
    default:
      return FileProblem::Unreadable;
  }
}

FileProblem KindProblem(const struct stat& info, size_t maxBytes) {
  if (S_ISDIR(info.st_mode)) return FileProblem::Folder;
  if (!S_ISREG(info.st_mode)) return FileProblem::NotRegularFile;
  if (info.st_size < 0 || uint64_t(info.st_size) > maxBytes) return FileProblem::TooLarge;
  return FileProblem::None;
}

}  // namespace

std::string ByteCountText(size_t bytes) {
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = double(bytes);
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) value /= 1024, ++unit;
  char text[32];
  if (unit == 0 || value == double(uint64_t(value)))
    std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(value), kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string FileProblemText(FileProblem problem, size_t maxBytes) {
  switch (problem) {
    case FileProblem::None: return "can be read";
    case FileProblem::Missing: return "does not exist";
    case FileProblem::NotPermitted: return "may not be read (permission denied)";
    case FileProblem::Folder: return "is a folder";
    case FileProblem::NotRegularFile: return "is not a regular file";
    case FileProblem::TooLarge: return "is larger than " + ByteCountText(maxBytes);
    case FileProblem::Unreadable: return "could not be read";
  }
  return "could not be read";
}

int OpenRegularFile(const char* path, size_t maxBytes, FileProblem* problem, size_t* size) {
  FileProblem ignored;
  FileProblem& result = problem ? *problem : ignored;
  result = FileProblem::Missing;
  if (!path || !*path) return -1;
  // Looked at before it is opened: opening a device may do something, and opening a FIFO waits for a writer.
  struct stat info {};
  if (::stat(path, &info) != 0) {
    result = ProblemOf(errno);
    return -1;
  }
  if ((result = KindProblem(info, maxBytes)) != FileProblem::None) return -1;
  // The name may have changed meanwhile: O_NONBLOCK keeps a FIFO put in its place from waiting, and the
  // descriptor is looked at again.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    result = ProblemOf(errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0) result = FileProblem::Unreadable;
  else result = KindProblem(info, maxBytes);
  if (result == FileProblem::None && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    result = FileProblem::Unreadable;
  if (result != FileProblem::None) {
    ::close(fd);
    return -1;
  }
  if (size) *size = size_t(info.st_size);
  return fd;
}

FileProblem ReadRegularFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes, bool prefixOnly) {
  bytes.clear();
  FileProblem problem = FileProblem::None;
  size_t size = 0;
  const int fd = OpenRegularFile(path, prefixOnly ? SIZE_MAX : maxBytes, &problem, &size);
  if (fd < 0) return problem;
  const size_t wanted = std::min(size, maxBytes);
  // Reading on past the size shows a file that keeps going (those of /proc tell a size of 0); a page more,
  // as some of them are read only in whole records.
  const bool whole = size <= maxBytes;
  bytes.resize(wanted + (whole ? 4096 : 0));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = FileProblem::Unreadable;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  if (problem == FileProblem::None && done > wanted) problem = FileProblem::NotRegularFile;
  if (problem == FileProblem::None && done < wanted) problem = FileProblem::Unreadable;
  if (problem != FileProblem::None) {
    bytes.clear();
    return problem;
  }
  bytes.resize(wanted);
  return FileProblem::None;
}

}  // namespace CF
