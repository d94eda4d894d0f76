// Helpers of the shared camera tests: a private folder for the camera file, semaphore names no other
// test (or real peer) uses, and bodies run in a fresh child process.
#pragma once

#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace test {

namespace fs = std::filesystem;

using Testing::TemporaryFolder;

// "<tag>_<pid>_<n>": unique on this machine while the process lives; both semaphores are removed
// from the system when the object goes.
class SemaphoreStem {
public:
  explicit SemaphoreStem(const char* tag = "LumivexTest") {
    static std::atomic<int> sCount{0};
    mStem = std::string(tag) + "_" + std::to_string(::getpid()) + "_" + std::to_string(sCount++);
  }
  ~SemaphoreStem() {
    for (int n = 0; n < 2; ++n) ::sem_unlink(Name(n).c_str());
  }
  const std::string& stem() const { return mStem; }
  std::string Name(int n) const { return mStem + "_" + std::to_string(n); }
  bool Exists(int n) const { return fs::exists("/dev/shm/sem." + Name(n)); }
  // The semaphore's value as another process sees it; -1 when it does not exist.
  int Value(int n) const {
    sem_t* semaphore = ::sem_open(Name(n).c_str(), 0);
    if (semaphore == SEM_FAILED) return -1;
    int value = -1;
    ::sem_getvalue(semaphore, &value);
    ::sem_close(semaphore);
    return value;
  }

private:
  std::string mStem;
};

inline std::vector<unsigned char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<unsigned char> bytes(size_t(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

inline void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs `body` in a forked child, a fresh process with its own load of everything; the child's
// failed expectations are printed there and turn into its exit status, which the caller checks.
// Returns the exit status (128 + signal for a child that was killed).
inline int InFreshProcess(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace test

namespace test {

// The three Library roots of the Folder Manager, each with its QuickTime components folder, in a
// temporary folder; the environment points at them (meant for a fresh child process).
struct QuickTimeFolders {
  TemporaryFolder tmp;
  fs::path user = tmp.path() / "User", system = tmp.path() / "System", local = tmp.path() / "Local";
  QuickTimeFolders() {
    for (const auto& root : {user, system, local}) fs::create_directories(root / "QuickTime");
  }
  void Export() const {
    ::setenv("LUMIVEX_USER_LIBRARY", user.c_str(), 1);
    ::setenv("LUMIVEX_SYSTEM_LIBRARY", system.c_str(), 1);
    ::setenv("LUMIVEX_LOCAL_LIBRARY", local.c_str(), 1);
  }
};

}  // namespace test
