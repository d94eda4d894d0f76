// Points a file descriptor (standard output or error) at a temporary file until Text() is called.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace Testing {

class CapturedOutput {
public:
  explicit CapturedOutput(int fd) : mFd(fd) {
    char name[] = "/tmp/lumivex-capture-XXXXXX";
    mFile = ::mkstemp(name);
    ::unlink(name);
    std::fflush(nullptr);
    mSaved = ::dup(fd);
    ::dup2(mFile, fd);
  }
  ~CapturedOutput() { Text(); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Puts the descriptor back (the first time) and returns all that was written to it.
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

}  // namespace Testing
