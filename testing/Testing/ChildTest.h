// Runs one (usually DISABLED_) test of this program in a new process, to see what a fresh process reads
// back from what this one wrote.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace Testing {

// `test` is Suite.Name. `environment` holds NAME=value entries that replace this process's own for the
// child. `program` is a copy of this program elsewhere; by default (empty) this program under its own name.
// The child's exit status, or -1 for one that could not start or was killed by a signal.
inline int RunTestInChild(const std::string& test, const std::vector<std::string>& environment = {},
                          std::string program = {}) {
  if (program.empty()) program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& mine : environment)
      replaced |= entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string filter = "--gtest_filter=" + test;
  char also[] = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv{program.data(), filter.data(), also, nullptr};
  pid_t pid;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Testing
