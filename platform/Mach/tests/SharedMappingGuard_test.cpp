#include <Mach/SharedMappingGuard.h>

#include <Testing/ForkedChild.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

// A file of `pages` pages of 0xAB mapped shared, as a peer's buffer is.
struct SharedFile {
  explicit SharedFile(const std::filesystem::path& path, size_t pages) : path(path), length(pages * kPage) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, off_t(length)), 0);
    bytes = static_cast<unsigned char*>(::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    EXPECT_NE(bytes, MAP_FAILED);
    std::memset(bytes, 0xAB, length);
  }
  ~SharedFile() {
    ::munmap(bytes, length);
    ::close(fd);
  }
  // Cut down by another process, through the file's name.
  void TruncateElsewhere(size_t newLength) const {
    const auto result = Testing::RunInChild([&] { ::_exit(::truncate(path.c_str(), off_t(newLength)) == 0 ? 0 : 1); });
    EXPECT_EQ(result.exitCode, 0);
  }
  std::filesystem::path path;
  size_t length;
  int fd = -1;
  unsigned char* bytes = nullptr;
};

// Reads every byte, so that the compiler keeps each access.
unsigned Sum(const volatile unsigned char* bytes, size_t length) {
  unsigned sum = 0;
  for (size_t i = 0; i < length; ++i) sum += bytes[i];
  return sum;
}

}  // namespace

TEST(SharedMappingGuard, AccessesPastTheTruncatedEndCompleteAndBreakTheMapping) {
  struct Case {
    const char* name;
    size_t keptPages;
    size_t touchedPage;
    bool write;
  };
  const Case cases[] = {
      {"read past a shortened end", 1, 3, false},
      {"read of an emptied file", 0, 0, false},
      {"write past a shortened end", 2, 2, true},
  };
  Testing::TemporaryFolder folder("lumivex-guard");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFile file(folder.path() / "buffer", 4);
    SharedMappingGuard guard(file.bytes, file.length);
    ASSERT_TRUE(guard.registered());
    EXPECT_EQ(Sum(file.bytes, file.length), 0xABu * file.length);
    EXPECT_FALSE(guard.broken());

    file.TruncateElsewhere(c.keptPages * kPage);
    volatile unsigned char* touched = file.bytes + c.touchedPage * kPage + 17;
    if (c.write) {
      *touched = 7;
      EXPECT_EQ(*touched, 7);
    } else {
      EXPECT_EQ(*touched, 0);
    }
    EXPECT_TRUE(guard.broken());
    // The whole range now holds zero pages, not the file: a copy of it completes and shows no stale data.
    std::vector<unsigned char> copy(file.length);
    std::memcpy(copy.data(), file.bytes, file.length);
    EXPECT_EQ(Sum(copy.data(), copy.size()), c.write ? 7u : 0u);
  }
}

TEST(SharedMappingGuard, AMappingWithinItsFileStaysWhole) {
  // A guarded mapping whose file shrinks but still covers every page touched keeps showing the file.
  Testing::TemporaryFolder folder("lumivex-guard");
  SharedFile file(folder.path() / "buffer", 4);
  SharedMappingGuard guard(file.bytes, file.length);
  file.TruncateElsewhere(2 * kPage);
  EXPECT_EQ(Sum(file.bytes, 2 * kPage), 0xABu * 2 * kPage);
  EXPECT_FALSE(guard.broken());
}

TEST(SharedMappingGuard, GuardsOnlyAsManyRangesAsTheTableHolds) {
  Testing::TemporaryFolder folder("lumivex-guard");
  SharedFile file(folder.path() / "buffer", 1);
  std::vector<std::unique_ptr<SharedMappingGuard>> guards;
  for (int i = 0; i < SharedMappingGuard::kCapacity; ++i) {
    guards.push_back(std::make_unique<SharedMappingGuard>(file.bytes, file.length));
    ASSERT_TRUE(guards.back()->registered()) << i;
  }
  EXPECT_FALSE(SharedMappingGuard(file.bytes, file.length).registered());
  guards.pop_back();
  EXPECT_TRUE(SharedMappingGuard(file.bytes, file.length).registered());
  EXPECT_FALSE(SharedMappingGuard(nullptr, kPage).registered());
}

// The children below run in a fresh copy of this program where the sanitizer leaves SIGBUS alone, so
// that what happens to a SIGBUS the guard does not answer is what would happen without the sanitizer.
namespace {

// The child's wait status; it keeps its files in `folder`.
int RunChild(const std::string& test, const std::filesystem::path& folder) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  std::string asanOptions = "ASAN_OPTIONS=handle_sigbus=0";
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0)
      asanOptions = entry + ":handle_sigbus=0";
    else
      env.push_back(entry);
  }
  env.push_back(asanOptions);
  env.push_back("LUMIVEX_GUARD_TEST_FOLDER=" + folder.string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=SharedMappingGuardChild.DISABLED_" + test;
  char also[] = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), filter.data(), also, nullptr};
  pid_t pid;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::filesystem::path ChildFolder() { return std::getenv("LUMIVEX_GUARD_TEST_FOLDER"); }

// A fault on a mapping that no guard covers, with another range guarded.
void FaultOutsideTheGuardedRange() {
  SharedFile guarded(ChildFolder() / "guarded", 2);
  SharedMappingGuard guard(guarded.bytes, guarded.length);
  SharedFile unguarded(ChildFolder() / "unguarded", 2);
  EXPECT_EQ(::ftruncate(unguarded.fd, 0), 0);
  std::printf("%u\n", Sum(unguarded.bytes, 1));
}

void ExitFromHandler(int) { ::_exit(42); }

}  // namespace

TEST(SharedMappingGuardChild, DISABLED_FaultOutside) { FaultOutsideTheGuardedRange(); }

TEST(SharedMappingGuardChild, DISABLED_FaultOutsideWithAPreviousHandler) {
  ::signal(SIGBUS, ExitFromHandler);
  FaultOutsideTheGuardedRange();
}

TEST(SharedMappingGuardChild, DISABLED_SentSignal) {
  SharedFile guarded(ChildFolder() / "guarded", 2);
  SharedMappingGuard guard(guarded.bytes, guarded.length);
  ::kill(::getpid(), SIGBUS);
}

TEST(SharedMappingGuardChild, DISABLED_FaultAfterUnregistering) {
  SharedFile file(ChildFolder() / "buffer", 2);
  { SharedMappingGuard guard(file.bytes, file.length); }
  EXPECT_EQ(::ftruncate(file.fd, 0), 0);
  std::printf("%u\n", Sum(file.bytes, 1));
}

TEST(SharedMappingGuard, PassesOnEverySigbusItDoesNotAnswer) {
  struct Case {
    const char* child;
    bool killed;  // else exited
    int value;    // the signal or the exit status
  };
  const Case cases[] = {
      {"FaultOutside", true, SIGBUS},
      {"FaultOutsideWithAPreviousHandler", false, 42},
      {"SentSignal", true, SIGBUS},
      {"FaultAfterUnregistering", true, SIGBUS},
  };
  Testing::TemporaryFolder folder("lumivex-guard");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    const int status = RunChild(c.child, folder.path());
    if (c.killed) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.value);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), c.value);
    }
  }
}
