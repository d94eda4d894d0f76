// A thread that runs its own run loop, kept running by a heartbeat timer; the process has two shared
// ones, which serve the Mach ports of MachMessageConnection.
#pragma once

#include <Foundation/Foundation.h>

class MachRunLoopThread;

class MachRunLoopThreadDelegate {
public:
  virtual ~MachRunLoopThreadDelegate() = default;
  virtual void runLoopThread_heartbeatTimer(MachRunLoopThread* thread, NSTimer* timer) = 0;
};

class MachRunLoopThread : public NSThread {
  NS_DECLARE_CLASS(MachRunLoopThread, NSThread)

public:
  // How long making a thread waits for its run loop before it gives up (and answers nil).
  static constexpr double kStartTimeoutSeconds = 5.0;

  ~MachRunLoopThread() override;
  MachRunLoopThread* initWithDelegate(MachRunLoopThreadDelegate* delegate);
  // Starts the thread and returns once its run loop runs; nil when it did not within the time limit.
  MachRunLoopThread* initWithDelegate_threadHeartBeat(MachRunLoopThreadDelegate* delegate, double seconds);
  static MachRunLoopThread* runloopThreadWithDelegate(MachRunLoopThreadDelegate* delegate);
  static MachRunLoopThread* runloopThreadWithDelegate_threadHeartBeat(MachRunLoopThreadDelegate* delegate,
                                                                      double seconds);
  // "sharedServerRunLoopThread" and "sharedLocalRunLoopThread": made and started on first request.
  static MachRunLoopThread* sharedServerRunLoopThread();
  static MachRunLoopThread* sharedLocalRunLoopThread();
  // The same threads when they have been made, else nil: taking a port off a thread needs no new one
  // (nor the descriptors one costs, which may have run out).
  static MachRunLoopThread* startedSharedServerRunLoopThread();
  static MachRunLoopThread* startedSharedLocalRunLoopThread();

  BOOL startThreadBlockingUntilRunLoopRunning();
  void runThreadRunLoop_(id argument);
  void threadHeartbeat_(NSTimer* timer);
  // Ends the heartbeat; the run loop then returns once no other source is left, and the thread ends.
  void stopHeartbeatTimerAndCancelThread();

  MachRunLoopThreadDelegate* delegate() const { return __delegate.load(); }
  void setDelegate(MachRunLoopThreadDelegate* delegate) { __delegate.store(delegate); }
  NSRunLoop* threadRunLoop() const;
  void setThreadRunLoop(NSRunLoop* runLoop);
  NSTimer* threadHeartbeatTimer() const;
  void setThreadHeartbeatTimer(NSTimer* timer);
  double threadHeartbeat() const { return __threadHeartbeat; }
  void setThreadHeartbeat(double seconds) { __threadHeartbeat = seconds; }

  void main() override;

private:
  std::atomic<MachRunLoopThreadDelegate*> __delegate{nullptr};  // not retained
  mutable std::mutex mLock;                                      // the accessors are atomic
  NSRunLoop* __threadRunLoop = nullptr;
  NSTimer* __threadHeartbeatTimer = nullptr;
  double __threadHeartbeat = 1.0;
};

bool import_MachRunLoopThread();
