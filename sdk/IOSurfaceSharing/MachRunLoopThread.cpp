/*
 * Runs a thread around its own run loop and hands the thread out once that loop can be used. The
 * initializer starts the thread and polls threadRunLoop(), which the thread body sets as its sign
 * of being ready. A repeating timer gives the loop something to wait for, since a run loop without
 * sources returns at once. Stopping invalidates that timer on its own thread. The two shared
 * threads are made on first request and noted in atomics, so they can also be asked for without
 * making them.
 */
#include "MachRunLoopThread.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

NS_DEFINE_CLASS(MachRunLoopThread, c) {
  c.method("runThreadRunLoop:", &MachRunLoopThread::runThreadRunLoop_);
  c.method("threadHeartbeat:", &MachRunLoopThread::threadHeartbeat_);
}

bool import_MachRunLoopThread() { return MachRunLoopThread::class_() != nullptr; }

namespace {

[[noreturn]] void AssertionFailed(int line, const char* condition) {
  std::fprintf(stderr, "*** Assertion failure in -[MachRunLoopThread runThreadRunLoop:], %s:%d (%s)\n",
               "sdk/IOSurfaceSharing/IOSurfaceSharing/MachRunLoopThread", line, condition);
  std::abort();
}

// Null until the shared thread has been made, and still null when making it failed.
std::atomic<MachRunLoopThread*> sServerThread{nullptr};
std::atomic<MachRunLoopThread*> sLocalThread{nullptr};

// The name is set before the initializer because that already starts the thread. The pool catches
// autoreleased objects when the calling thread has none of its own.
MachRunLoopThread* MakeShared(const char* name) {
  NS::AutoreleasePool pool;
  MachRunLoopThread* thread = MachRunLoopThread::alloc();
  thread->setName(NSString::stringWithUTF8String(name));
  return thread->initWithDelegate_threadHeartBeat(nullptr, 1.0);  // kept for the life of the process
}

}  // namespace

MachRunLoopThread::~MachRunLoopThread() {
  stopHeartbeatTimerAndCancelThread();
  setDelegate(nullptr);
  setThreadRunLoop(nil);
}

MachRunLoopThread* MachRunLoopThread::initWithDelegate(MachRunLoopThreadDelegate* delegate) {
  return initWithDelegate_threadHeartBeat(delegate, 1.0);
}

MachRunLoopThread* MachRunLoopThread::initWithDelegate_threadHeartBeat(MachRunLoopThreadDelegate* delegate,
                                                                       double seconds) {
  // The body is main(), which runs runThreadRunLoop:; the thread does not retain itself as target.
  if (!initWithTarget_selector_object(nil, "runThreadRunLoop:"_sel, nil)) return nil;
  // Delegate and interval are set before the start: the new thread reads the interval once, when
  // it makes its timer, and that field has no lock.
  setDelegate(delegate);
  setThreadHeartbeat(seconds);
  if (!startThreadBlockingUntilRunLoopRunning()) {
    // The thread may still come up after the time limit, so it is cancelled before the reference
    // is given up.
    stopHeartbeatTimerAndCancelThread();
    release();
    return nil;
  }
  return this;
}

// The result is autoreleased; a caller that keeps the thread has to retain it.
MachRunLoopThread* MachRunLoopThread::runloopThreadWithDelegate(MachRunLoopThreadDelegate* delegate) {
  MachRunLoopThread* thread = alloc()->initWithDelegate(delegate);
  return thread ? thread->autorelease() : nil;
}

MachRunLoopThread* MachRunLoopThread::runloopThreadWithDelegate_threadHeartBeat(MachRunLoopThreadDelegate* delegate,
                                                                                double seconds) {
  MachRunLoopThread* thread = alloc()->initWithDelegate_threadHeartBeat(delegate, seconds);
  return thread ? thread->autorelease() : nil;
}

MachRunLoopThread* MachRunLoopThread::sharedServerRunLoopThread() {
  // The static is initialized once, and callers arriving meanwhile wait for it. A nil from a
  // failed start is kept as well, so later calls do not try again.
  static MachRunLoopThread* const shared = sServerThread = MakeShared("sharedServerRunLoopThread");
  return shared;
}

MachRunLoopThread* MachRunLoopThread::sharedLocalRunLoopThread() {
  static MachRunLoopThread* const shared = sLocalThread = MakeShared("sharedLocalRunLoopThread");
  return shared;
}

MachRunLoopThread* MachRunLoopThread::startedSharedServerRunLoopThread() { return sServerThread.load(); }

MachRunLoopThread* MachRunLoopThread::startedSharedLocalRunLoopThread() { return sLocalThread.load(); }

// Looks every 5 ms for up to 5 s, about 1000 times. The loop is published shortly before it is
// run, so a port or block added in between waits there until run() picks it up.
BOOL MachRunLoopThread::startThreadBlockingUntilRunLoopRunning() {
  start();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartTimeoutSeconds);
  while (!threadRunLoop()) {
    if (std::chrono::steady_clock::now() > limit) return NO;
    std::this_thread::sleep_for(std::chrono::microseconds(5000));
  }
  return YES;
}

void MachRunLoopThread::main() { runThreadRunLoop_(nil); }

void MachRunLoopThread::runThreadRunLoop_(id) {
  NS::AutoreleasePool pool;
  NSRunLoop* current = NSRunLoop::currentRunLoop();
  if (current == nil) AssertionFailed(152, "current!=nil");
  if (current == NSRunLoop::mainRunLoop()) AssertionFailed(153, "current!=[NSRunLoop mainRunLoop]");
  NSTimer* timer = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(threadHeartbeat(), this,
                                                                                   "threadHeartbeat:"_sel, nil, YES);
  // The timer is stored before the run loop is published, so whoever sees the loop also finds the
  // timer to stop.
  setThreadHeartbeatTimer(timer);
  setThreadRunLoop(current);
  // Has to come before run(), which would return at once from a loop with no timer or port and end
  // the thread.
  current->addTimer_forMode(timer, NSRunLoopCommonModes);
  current->run();
}

void MachRunLoopThread::threadHeartbeat_(NSTimer* timer) {
  // Without a delegate the beat does nothing, but the timer still keeps the loop from returning.
  if (MachRunLoopThreadDelegate* d = delegate()) d->runLoopThread_heartbeatTimer(this, timer);
}

void MachRunLoopThread::stopHeartbeatTimerAndCancelThread() {
  // The Ref holds the timer after the field gives up its reference. A second call finds no timer
  // and just cancels again.
  NS::Ref<NSTimer> timer = threadHeartbeatTimer();
  setThreadHeartbeatTimer(nil);
  if (timer) {
    // A timer is invalidated on its own thread.
    NSRunLoop* loop = threadRunLoop();
    if (loop && NSRunLoop::currentRunLoop() != loop)
      loop->performBlock([timer] { timer->invalidate(); });
    else
      timer->invalidate();
  }
  // Marks the thread as cancelled and no more; the body does not look at the mark, so the thread
  // ends when run() returns.
  cancel();
}

NSRunLoop* MachRunLoopThread::threadRunLoop() const {
  std::lock_guard<std::mutex> lock(mLock);
  return __threadRunLoop;
}

void MachRunLoopThread::setThreadRunLoop(NSRunLoop* runLoop) {
  std::lock_guard<std::mutex> lock(mLock);
  // Retain before release, so setting the loop already held cannot free it;
  // setThreadHeartbeatTimer keeps the same order.
  if (runLoop) runLoop->retain();
  if (__threadRunLoop) __threadRunLoop->release();
  __threadRunLoop = runLoop;
}

NSTimer* MachRunLoopThread::threadHeartbeatTimer() const {
  std::lock_guard<std::mutex> lock(mLock);
  return __threadHeartbeatTimer;
}

void MachRunLoopThread::setThreadHeartbeatTimer(NSTimer* timer) {
  std::lock_guard<std::mutex> lock(mLock);
  if (timer) timer->retain();
  if (__threadHeartbeatTimer) __threadHeartbeatTimer->release();
  __threadHeartbeatTimer = timer;
}
