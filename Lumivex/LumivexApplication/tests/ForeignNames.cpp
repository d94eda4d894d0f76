// What another local user can make before Lumivex starts, run as that user by the shared-names test:
//
//   LumivexForeignNames FILE STEM FOLDER...
//
// makes FILE, a stamped shared camera file anyone may write (mode 0666); the semaphores STEM_0 and STEM_1,
// anyone's (mode 0666) and held (value 0); and each FOLDER, open to all (mode 0777). Prints "planted", or
// what failed (exit 1).
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kFileSizeBytes = 1231872;
constexpr size_t kTrailerOffset = 1231368;

bool Fail(const std::string& what) {
  std::printf("cannot make %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

bool PlantFile(const char* path) {
  const int fd = ::open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 || ::fchmod(fd, 0666) != 0) return Fail(path);
  std::vector<char> bytes(kFileSizeBytes, 0);
  std::memcpy(bytes.data(), "WTZQ00.2", 8);
  std::memcpy(bytes.data() + kTrailerOffset, "WTZQ", 4);
  const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  ::close(fd);
  return written || Fail(path);
}

bool PlantSemaphore(const std::string& name) {
  ::umask(0);
  sem_t* semaphore = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0666, 0);
  if (semaphore == SEM_FAILED) return Fail("the semaphore " + name);
  ::sem_close(semaphore);
  return true;
}

bool PlantFolder(const char* path) { return (::mkdir(path, 0777) == 0 && ::chmod(path, 0777) == 0) || Fail(path); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE STEM FOLDER...\n", argv[0]);
    return 2;
  }
  bool planted = PlantFile(argv[1]) && PlantSemaphore(std::string(argv[2]) + "_0") &&
                 PlantSemaphore(std::string(argv[2]) + "_1");
  for (int i = 3; i < argc && planted; ++i) planted = PlantFolder(argv[i]);
  if (planted) std::printf("planted\n");
  return planted ? 0 : 1;
}
