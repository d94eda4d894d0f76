// NSTask: a child process started with posix_spawn by its launch path (never searched in PATH). A watcher
// thread waits for it; when it ends, isRunning turns NO, the termination status is kept, the termination
// handler runs on that watcher thread and NSTaskDidTerminateNotification is posted on the main queue. With
// no environment set the child inherits the caller's.
#pragma once

#include "NSObject.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/types.h>

class NSArray;
class NSDictionary;
class NSString;

extern NSString* const NSTaskDidTerminateNotification;

typedef NSInteger NSTaskTerminationReason;
enum : long { NSTaskTerminationReasonExit = 1, NSTaskTerminationReasonUncaughtSignal = 2 };

class NSTask : public NSObject {
  NS_DECLARE_CLASS(NSTask, NSObject)

public:
  ~NSTask() override;
  // Started at once; raises NSInvalidArgumentException when the path is not an executable file.
  static NSTask* launchedTaskWithLaunchPath_arguments(NSString* path, NSArray* arguments);

  NSString* launchPath() const { return mLaunchPath; }
  void setLaunchPath(NSString* path);
  NSArray* arguments() const { return mArguments; }
  void setArguments(NSArray* arguments);  // argv[1...]; argv[0] is the launch path
  NSDictionary* environment() const { return mEnvironment; }
  void setEnvironment(NSDictionary* environment);  // NSString values by NSString names
  NSString* currentDirectoryPath() const { return mCurrentDirectoryPath; }
  void setCurrentDirectoryPath(NSString* path);
  void setTerminationHandler(std::function<void(NSTask*)> handler);

  // Raises NSInvalidArgumentException when there is no launch path or it cannot be started, and
  // NSInvalidArgumentException when the task was launched before.
  void launch();
  BOOL isRunning() const;
  void waitUntilExit();
  pid_t processIdentifier() const { return mPid; }
  // The exit status, or the signal number; raises NSInvalidArgumentException while the task runs.
  int terminationStatus() const;
  NSTaskTerminationReason terminationReason() const;
  void terminate();  // SIGTERM

private:
  void watch();
  NSString* mLaunchPath = nullptr;
  NSArray* mArguments = nullptr;
  NSDictionary* mEnvironment = nullptr;
  NSString* mCurrentDirectoryPath = nullptr;
  std::function<void(NSTask*)> mTerminationHandler;
  pid_t mPid = 0;
  mutable std::mutex mLock;
  std::condition_variable mEnded;
  bool mLaunched = false;
  bool mRunning = false;
  int mStatus = 0;
  NSTaskTerminationReason mReason = 0;
};
