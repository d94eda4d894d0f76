// Runs a piece of a test in a forked child: a fresh process's view of state kept per process (as each
// deliverable has its own), with the child's standard output and error collected.
#pragma once

#include <Testing/ReadFile.h>
#include <Testing/TemporaryFolder.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace Testing {

struct ChildOutput {
  int exitCode;  // 128 + the signal for a child killed by one
  std::string out, err;
};

// The child returns from `body` to exit 0, or exits on its own.
inline ChildOutput RunInChild(const std::function<void()>& body) {
  TemporaryFolder io("lumivex-child");
  const std::filesystem::path out = io.path() / "stdout", err = io.path() / "stderr";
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

}  // namespace Testing
