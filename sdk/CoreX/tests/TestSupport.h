// Helpers shared by the core library's tests: temporary folders, captured output, ASL records and
// child processes with their own logger state.
#pragma once

#include <asl/asl_observer.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace test {

namespace fs = std::filesystem;

class TempFolder {
public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "corex-XXXXXX").string();
    mPath = fs::canonical(::mkdtemp(pattern.data()));
  }
  ~TempFolder() { fs::remove_all(mPath); }
  const fs::path& path() const { return mPath; }

private:
  fs::path mPath;
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Points a file descriptor at a temporary file until Text() is called.
class CapturedFd {
public:
  explicit CapturedFd(int fd) : mFd(fd) {
    char name[] = "/tmp/corex-capture-XXXXXX";
    mFile = ::mkstemp(name);
    ::unlink(name);
    std::fflush(nullptr);
    mSaved = ::dup(fd);
    ::dup2(mFile, fd);
  }
  ~CapturedFd() { Text(); }
  std::string Text() {
    if (mSaved >= 0) {
      std::fflush(nullptr);
      ::dup2(mSaved, mFd);
      ::close(mSaved);
      mSaved = -1;
      char buffer[4096];
      ssize_t n;
      ::lseek(mFile, 0, SEEK_SET);
      while ((n = ::read(mFile, buffer, sizeof buffer)) > 0) mText.append(buffer, size_t(n));
      ::close(mFile);
    }
    return mText;
  }

private:
  int mFd, mFile, mSaved;
  std::string mText;
};

// Every ASL message sent while it lives.
class ObservedASL {
public:
  ObservedASL() {
    asl::SetObserver([this](const asl::Message& m) {
      std::lock_guard lock(mMutex);
      mMessages.push_back(m);
    });
  }
  ~ObservedASL() { asl::SetObserver(nullptr); }
  std::vector<asl::Message> messages() const {
    std::lock_guard lock(mMutex);
    return mMessages;
  }

private:
  mutable std::mutex mMutex;
  std::vector<asl::Message> mMessages;
};

struct ChildOutput {
  int exitCode;
  std::string out, err;
};

// Runs `body` in a forked child (a fresh process's view of the logger's file state, as each
// deliverable has its own) with its standard output and error sent to files.
inline ChildOutput RunInChild(const std::function<void()>& body) {
  TempFolder io;
  const fs::path out = io.path() / "stdout", err = io.path() / "stderr";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    body();
    std::fflush(nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFile(out), ReadFile(err)};
}

}  // namespace test
