/*
 * Runs a child process and reports how it ended. The setters store configuration, launch() turns
 * it into C argument and environment arrays and spawns the child, and a detached thread in watch()
 * blocks until that child exits. The pid, the launched and running flags, the result and the
 * termination handler are guarded by mLock, while mEnded wakes threads blocked in waitUntilExit().
 * Configuration must be in place before launch(), which raises if the task has already been
 * launched. After exit the order is fixed: state is updated, waiters are woken, the handler runs
 * on the watcher thread, then the notification is posted on the main queue.
 */
#include "NSTask.h"

#include "NSPropertySetters.h"

#include "NSArray.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNotification.h"
#include "NSString.h"

#include <dispatch/dispatch.h>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

NSString* const NSTaskDidTerminateNotification = "NSTaskDidTerminateNotification"_ns;

NS_DEFINE_CLASS(NSTask, c) {
  c.property("launchPath", &NSTask::launchPath, &NSTask::setLaunchPath);
  c.property("arguments", &NSTask::arguments, &NSTask::setArguments);
  c.method("launch", &NSTask::launch);
  c.method("isRunning", &NSTask::isRunning);
  c.method("waitUntilExit", &NSTask::waitUntilExit);
  c.method("terminationStatus", &NSTask::terminationStatus);
}

namespace {

// Gives an empty string for nil and for objects that are not strings, because the dynamic_cast
// yields null for both.
std::string Text(id value) {
  auto* text = dynamic_cast<NSString*>(value);
  return text ? text->UTF8String() : std::string();
}

}  // namespace

NSTask::~NSTask() {
  NS::SetRetained(mLaunchPath, static_cast<NSString*>(nullptr));
  NS::SetRetained(mArguments, static_cast<NSArray*>(nullptr));
  NS::SetRetained(mEnvironment, static_cast<NSDictionary*>(nullptr));
  NS::SetRetained(mCurrentDirectoryPath, static_cast<NSString*>(nullptr));
}

NSTask* NSTask::launchedTaskWithLaunchPath_arguments(NSString* path, NSArray* arguments) {
  NSTask* task = new_()->autorelease();
  task->setLaunchPath(path);
  task->setArguments(arguments);
  task->launch();
  return task;
}

// The copy keeps later changes to a mutable string passed by the caller from reaching the task;
// nil clears the path.
void NSTask::setLaunchPath(NSString* path) {
  NS::Ref<NSString> copy = NS::Ref<NSString>::Adopt(path ? path->copy() : nullptr);
  NS::SetRetained(mLaunchPath, copy.get());
}

void NSTask::setArguments(NSArray* arguments) {
  NS::Ref<NSArray> copy = NS::Ref<NSArray>::Adopt(arguments ? arguments->copy() : nullptr);
  NS::SetRetained(mArguments, copy.get());
}

void NSTask::setEnvironment(NSDictionary* environment) {
  NS::Ref<NSDictionary> copy = NS::Ref<NSDictionary>::Adopt(environment ? environment->copy() : nullptr);
  NS::SetRetained(mEnvironment, copy.get());
}

void NSTask::setCurrentDirectoryPath(NSString* path) {
  NS::Ref<NSString> copy = NS::Ref<NSString>::Adopt(path ? path->copy() : nullptr);
  NS::SetRetained(mCurrentDirectoryPath, copy.get());
}

// The handler must be set before the child ends: watch() takes it once, so one stored later is not
// called.
void NSTask::setTerminationHandler(std::function<void(NSTask*)> handler) {
  std::lock_guard lock(mLock);
  mTerminationHandler = std::move(handler);
}

void NSTask::launch() {
  {
    std::lock_guard lock(mLock);
    if (mLaunched) NSException::raise_format(NSInvalidArgumentException, "task already launched"_ns);
  }
  std::string path = Text(mLaunchPath);
  if (path.empty() || access(path.c_str(), X_OK) != 0)
    NSException::raise_format(NSInvalidArgumentException, "launch path not accessible: %@"_ns,
                              NSString::stringWithUTF8String(path.c_str()));

  // The path goes first as argv[0], so arguments "-l", "/tmp" for /bin/ls give "/bin/ls", "-l",
  // "/tmp".
  std::vector<std::string> arguments{path};
  if (mArguments)
    for (NSUInteger i = 0; i < mArguments->count(); ++i) arguments.push_back(Text(mArguments->objectAtIndex(i)));
  std::vector<char*> argv;
  // Pointers are taken only once the vector is complete, since a growing vector moves its strings
  // and would leave earlier pointers dangling.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  std::vector<char*> envp;
  char** childEnvironment = environ;
  // A set environment replaces the inherited one entirely: {A: 1} gives the child just "A=1". With
  // nil the child gets this process's environ.
  if (mEnvironment) {
    NSArray* keys = mEnvironment->allKeys();
    for (NSUInteger i = 0; i < keys->count(); ++i) {
      id key = keys->objectAtIndex(i);
      environment.push_back(Text(key) + "=" + Text(mEnvironment->objectForKey(key)));
    }
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    childEnvironment = envp.data();
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string directory = Text(mCurrentDirectoryPath);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), childEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (error != 0)
    NSException::raise_format(NSInvalidArgumentException, "launch of %@ failed: %@"_ns,
                              NSString::stringWithUTF8String(path.c_str()), NSString::stringWithUTF8String(strerror(error)));
  {
    std::lock_guard lock(mLock);
    mPid = pid;
    mLaunched = true;
    mRunning = true;
  }
  // Keeps the task alive while the detached thread uses it, even if the caller drops it; the block
  // at the end of watch() balances this.
  retain();  // the watcher's reference
  std::thread([this] { watch(); }).detach();
}

void NSTask::watch() {
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so EINTR starts it again.
  while (waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
  }
  std::function<void(NSTask*)> handler;
  {
    std::lock_guard lock(mLock);
    mRunning = false;
    // The status holds a signal number or an exit code, told apart by mReason: a child killed by
    // SIGTERM gives 15, one calling exit(3) gives 3.
    if (WIFSIGNALED(status)) {
      mStatus = WTERMSIG(status);
      mReason = NSTaskTerminationReasonUncaughtSignal;
    } else {
      mStatus = WEXITSTATUS(status);
      mReason = NSTaskTerminationReasonExit;
    }
    // Moved out under the lock but called after it is released, so the handler can call
    // terminationStatus() or isRunning(), which lock mLock themselves.
    handler = std::move(mTerminationHandler);
    mTerminationHandler = nullptr;
  }
  mEnded.notify_all();
  if (handler) handler(this);
  // The task stays alive until the notification is posted, then the watcher's reference goes.
  dispatch_async(dispatch_get_main_queue(), [this] {
    NSNotificationCenter::defaultCenter()->postNotification(
        NSNotification::notificationWithName_object(NSTaskDidTerminateNotification, this));
    release();
  });
}

BOOL NSTask::isRunning() const {
  std::lock_guard lock(mLock);
  return mRunning;
}

// Returns at once if the task was never launched or has ended. It can return before the
// termination handler has run, as waiters are woken first.
void NSTask::waitUntilExit() {
  std::unique_lock lock(mLock);
  mEnded.wait(lock, [this] { return !mRunning; });
}

int NSTask::terminationStatus() const {
  std::lock_guard lock(mLock);
  if (!mLaunched || mRunning)
    NSException::raise_format(NSInvalidArgumentException, "task still running"_ns);
  return mStatus;
}

NSTaskTerminationReason NSTask::terminationReason() const {
  std::lock_guard lock(mLock);
  if (!mLaunched || mRunning)
    NSException::raise_format(NSInvalidArgumentException, "task still running"_ns);
  return mReason;
}

// Only sends the signal and does not wait; mRunning stays true until watch() has collected the
// child.
void NSTask::terminate() {
  std::lock_guard lock(mLock);
  if (mRunning) kill(mPid, SIGTERM);
}
