// Another program (a test's peer), run with its standard output and error in files the test reads while it
// runs; killed when the object goes, with its process group when it has one of its own.
#pragma once

#include <Testing/ReadFile.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Testing {

struct LoggedProcessOptions {
  std::vector<std::string> environment;  // "NAME=value" entries over this process's environment
  std::vector<std::string> launcher;     // runs the program, its arguments first (setpriv, to be another user)
  std::filesystem::path directory;       // the working directory; this process's when empty
  bool group = false;                    // a process group of its own (a program that starts others)
};

class LoggedProcess {
public:
  using Options = LoggedProcessOptions;

  LoggedProcess(const std::string& program, std::vector<std::string> arguments, std::filesystem::path out,
                std::filesystem::path err, const Options& options = {})
      : mOut(std::move(out)), mErr(std::move(err)), mGroup(options.group) {
    std::set<std::string> replaced;
    for (const std::string& entry : options.environment) replaced.insert(entry.substr(0, entry.find('=')));
    std::vector<std::string> environment = options.environment;
    for (char** e = environ; *e; ++e)
      if (const std::string entry = *e; !replaced.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    arguments.insert(arguments.begin(), program);
    arguments.insert(arguments.begin(), options.launcher.begin(), options.launcher.end());
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (mGroup) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (posix_spawn(&mPid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) mPid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~LoggedProcess() {
    if (mPid > 0) {
      ::kill(mGroup ? -mPid : mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
  }
  LoggedProcess(const LoggedProcess&) = delete;
  LoggedProcess& operator=(const LoggedProcess&) = delete;

  bool Started() const { return mPid > 0; }
  void Signal(int number) const { ::kill(mPid, number); }
  // The exit status (128 + the signal for a program killed by one); -1 when it is still running after
  // `seconds`, a bound only against a hung test, far beyond what the work needs.
  int Wait(double seconds = 60) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (mPid > 0) {
      int status = 0;
      if (::waitpid(mPid, &status, WNOHANG) == mPid) {
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string Out() const { return ReadFile(mOut); }
  std::string Err() const { return ReadFile(mErr); }
  // Wait until the standard output or error holds `text` (`times` times); false after `seconds`.
  bool WaitForOutput(const std::string& text, double seconds, int times = 1) const {
    return WaitFor([this] { return Out(); }, text, seconds, times);
  }
  bool WaitForError(const std::string& text, double seconds = 60, int times = 1) const {
    return WaitFor([this] { return Err(); }, text, seconds, times);
  }

private:
  using Clock = std::chrono::steady_clock;

  template <typename Read>
  static bool WaitFor(Read read, const std::string& text, double seconds, int times) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      const std::string output = read();
      int found = 0;
      for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++found;
      if (found >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::filesystem::path mOut, mErr;
  bool mGroup = false;
  pid_t mPid = -1;
};

}  // namespace Testing
