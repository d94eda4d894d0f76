/*
 * Runs the publisher as a child process whose output and error streams share one pipe. A reader
 * thread cuts that stream into lines and queues them on the main run loop for the report callback.
 * Thread and queued blocks share a reference-counted Lines record, so neither needs the owner to
 * be alive. Start does nothing while a child is running, and Stop must reap the child before it
 * joins the reader.
 */
#include "CameraPublisherProcess.h"

#include <CoreFoundation/CoreFoundation.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

// The helper's output, read on a thread of its own; lines go to the main run loop while the owner lives.
struct CameraPublisherProcess::Lines {
  int fd = -1;
  // Queued blocks test this on the main run loop, so one that runs after Stop reports nothing.
  std::atomic<bool> live{true};
  std::thread reader;
};

CameraPublisherProcess::CameraPublisherProcess(Report report) : mReport(std::move(report)) {}

CameraPublisherProcess::~CameraPublisherProcess() { Stop(); }

bool CameraPublisherProcess::Start(const std::string& helper, const std::string& plugIn, std::string& error) {
  if (mPid > 0) return true;
  if (access(helper.c_str(), X_OK) != 0 || access(plugIn.c_str(), F_OK) != 0) {
    error = "the publisher " + helper + " or the plug-in " + plugIn + " is missing";
    return false;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Built before the fork, because allocating in the child of a threaded process can deadlock. The
  // pointers in argv refer into args.
  std::vector<std::string> args{helper, "publish", "--plugin", plugIn};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The publisher never outlives the application, even one that crashed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come, so the child checks
    // for itself.
    if (getppid() != parent) _exit(0);
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this end open, the reader would see no end of file and Stop would hang
  // in join.
  close(pipeFds[1]);
  if (pid < 0) {
    error = std::strerror(errno);
    close(pipeFds[0]);
    return false;
  }
  mPid = pid;
  mLines = std::make_shared<Lines>();
  mLines->fd = pipeFds[0];
  mLines->reader = std::thread([lines = mLines, report = mReport] {
    std::string pending;
    char buffer[1024];
    ssize_t n;
    while ((n = read(lines->fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n < 0) continue;
      pending.append(buffer, size_t(n));
      // A read may end inside a line: "ab\ncd" reports "ab" and keeps "cd" for the next read.
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        std::string line = pending.substr(0, end);
        CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [lines, report, line] {
          if (lines->live && report) report(line);
        });
        CFRunLoopWakeUp(CFRunLoopGetMain());
      }
    }
  });
  return true;
}

void CameraPublisherProcess::Stop() {
  if (mPid <= 0) return;
  kill(mPid, SIGTERM);
  // A publisher stuck in a plug-in call is not allowed to hold up quitting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(mPid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(mPid, SIGKILL);
      waitpid(mPid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  mPid = -1;
  // Cleared before the join, so lines the reader still drains are queued but not reported.
  mLines->live = false;
  mLines->reader.join();  // the pipe's writer is gone: the reader sees its end
  close(mLines->fd);
  mLines.reset();
}

std::string CameraPublisherProcess::StatusOfLine(const std::string& line) {
  static const char* const kStatusLines[] = {"published ", "camera not published", "no frames:"};
  for (const char* start : kStatusLines)
    if (line.rfind(start, 0) == 0) return line;
  return {};
}
