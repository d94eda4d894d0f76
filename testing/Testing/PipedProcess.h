// Another program (a test's peer), run with its standard input and output on pipes and, optionally,
// one more descriptor of the test's as its descriptor 3.
#pragma once

#include <signal.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace Testing {

class PipedProcess {
public:
  PipedProcess(const std::string& program, std::vector<std::string> arguments = {}, int extraDescriptor = -1) {
    int input[2], output[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    if (extraDescriptor >= 0) ::posix_spawn_file_actions_adddup2(&actions, extraDescriptor, 3);
    mProgram = program;
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    mInput = input[1];
    mOutput = output[0];
  }
  ~PipedProcess() {
    CloseInput();
    ::close(mOutput);
    if (mPid > 0) Wait();
  }
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  // The next line the program wrote, without its newline; what is left at the end of its output, or what came
  // before the limit passed (a peer that never answers fails the test instead of hanging it).
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (char c;;) {
      if (!ReadableBy(end)) {
        ADD_FAILURE() << "no whole line from " << mProgram << " within " << limit.count() << " ms; it said \"" << line << "\"";
        return line;
      }
      if (::read(mOutput, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }
  // Whether the program has written something to read, waiting up to the limit.
  bool WaitForLine(std::chrono::milliseconds limit) { return ReadableBy(std::chrono::steady_clock::now() + limit); }
  // Writes to the program's input; false when it cannot take it.
  bool Write(const std::string& text) {
    return mInput >= 0 && ::write(mInput, text.data(), text.size()) == ssize_t(text.size());
  }
  // Writes one line to the program's input.
  bool WriteLine(const std::string& line) { return Write(line + '\n'); }
  // Tells the program its input has ended.
  void CloseInput() {
    if (mInput >= 0) ::close(mInput);
    mInput = -1;
  }
  // The program's process id (-1 once it has been waited for).
  pid_t Pid() const { return mPid; }
  // Sends the program a signal (SIGTERM to ask it to quit).
  void Signal(int number) {
    if (mPid > 0) ::kill(mPid, number);
  }
  // The exit status, or -1 for a program killed by a signal or already waited for.
  int Wait() {
    if (mPid <= 0) return -1;
    int status = 0;
    ::waitpid(mPid, &status, 0);
    mPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

private:
  // Whether the program's output has something to read (or has ended) before the deadline.
  bool ReadableBy(std::chrono::steady_clock::time_point end) const {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{mOutput, POLLIN, 0};
      const int polled = ::poll(&ready, 1, int(left.count()));
      if (polled < 0 && errno == EINTR) continue;
      return polled > 0;
    }
  }

  std::string mProgram;
  pid_t mPid = -1;
  int mInput = -1;
  int mOutput = -1;
};

}  // namespace Testing
