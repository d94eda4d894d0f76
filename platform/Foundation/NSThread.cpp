/*
 * Runs bodies on detached system threads and carries messages to other threads through their run
 * loops. start() moves a thread object from New to Executing; the new system thread then records
 * itself in tCurrentThread, stores its run loop, runs main() and ends as Finished. A thread begun
 * some other way gets its object when it first calls currentThread(). Messages for a running
 * thread go through PerformOn, which queues a block on that thread's run loop and may wait for it,
 * so the receiver has to be running its loop for delivery to happen.
 */
#include "NSThread.h"

#include "NSArray.h"
#include "NSAutoreleasePool.h"
#include "NSDate.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSString.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>

NS_DEFINE_CLASS(NSThread, c) {
  c.property("name", &NSThread::name, &NSThread::setName);
  c.property("isCancelled", &NSThread::isCancelled);
  c.property("isExecuting", &NSThread::isExecuting);
  c.property("isFinished", &NSThread::isFinished);
  c.method("cancel", &NSThread::cancel);
  c.method("main", &NSThread::main);
}

namespace {

// The thread object of this thread: set by NSThread's body, or made on first use for other threads.
thread_local NS::Ref<NSThread> tCurrentThread;

}  // namespace

NSThread::~NSThread() {
  if (mTarget) mTarget->release();
  if (mArgument) mArgument->release();
  if (mName) mName->release();
  if (mDictionary) mDictionary->release();
  if (CFRunLoopRef loop = mRunLoop.load()) CFRelease(loop);
}

// Fills in an object for a thread that start() did not create. The state goes straight to
// Executing, so a later start() on it raises.
void NSThread::adoptCurrentThread() {
  mNativeThread = pthread_self();
  mHasNativeThread = true;
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRetain(loop);
  mRunLoop = loop;
  mState = State::Executing;
}

NSThread* NSThread::currentThread() {
  if (_CFIsMainThread()) return mainThread();
  if (!tCurrentThread) {
    NSThread* thread = new_();
    thread->adoptCurrentThread();
    // Adopt takes over the reference from new_(); the thread-local gives it back when the thread
    // ends.
    tCurrentThread = NS::Ref<NSThread>::Adopt(thread);
  }
  return tCurrentThread;
}

NSThread* NSThread::mainThread() {
  static NSThread* const main = [] {
    NSThread* thread = new_();
    thread->MakeImmortal();
    // The first caller may be any thread, so the loop is asked for by CFRunLoopGetMain, not as the
    // current one.
    thread->mRunLoop = static_cast<CFRunLoopRef>(const_cast<void*>(CFRetain(CFRunLoopGetMain())));
    thread->mState = State::Executing;
    return thread;
  }();
  return main;
}

BOOL NSThread::isMainThread() { return _CFIsMainThread(); }

void NSThread::detachNewThreadSelector_toTarget_withObject(SEL selector, id target, id argument) {
  NSThread* thread = alloc()->initWithTarget_selector_object(target, selector, argument);
  thread->start();
  // Drops the creator's reference; the one start() took keeps the object alive while the body
  // runs.
  thread->release();
}

void NSThread::detachNewThreadWithBlock(std::function<void()> block) {
  NSThread* thread = alloc()->initWithBlock(std::move(block));
  thread->start();
  thread->release();
}

void NSThread::sleepForTimeInterval(NSTimeInterval seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void NSThread::sleepUntilDate(NSDate* date) {
  // A date in the past gives a negative interval, which returns at once.
  if (date) sleepForTimeInterval(date->timeIntervalSinceNow());
}

NSThread* NSThread::initWithTarget_selector_object(id target, SEL selector, id argument) {
  mTarget = target ? target->retain() : nullptr;
  mSelector = selector;
  mArgument = argument ? argument->retain() : nullptr;
  return this;
}

NSThread* NSThread::initWithBlock(std::function<void()> block) {
  mBlock = std::move(block);
  return this;
}

void NSThread::start() {
  State expected = State::New;
  // The atomic swap lets one caller through: a second start(), even a simultaneous one, finds
  // Executing or Finished and raises.
  if (!mState.compare_exchange_strong(expected, State::Executing))
    NS::Raise(NSInvalidArgumentException, "-[NSThread start]: attempt to start the thread again");
  retain();  // released when the body returns
  std::thread([this] {
    tCurrentThread = this;
    mNativeThread = pthread_self();
    // Set after the handle is stored, because setName() reads the handle once this flag is true.
    mHasNativeThread = true;
    applyName();
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    CFRetain(loop);
    mRunLoop = loop;
    {
      // The inner scope drains the pool while tCurrentThread and the run loop are still in place
      // for destructors that use them.
      NS::AutoreleasePool pool;
      main();
    }
    mState = State::Finished;
    tCurrentThread = nullptr;
    // May destroy the object, so nothing may touch it afterwards.
    release();
  }).detach();
}

void NSThread::main() {
  if (mBlock) mBlock();
  else if (mTarget) mTarget->performSelector_withObject(mSelector, mArgument);
}

NSString* NSThread::name() const { return mName; }

void NSThread::setName(NSString* name) {
  NSString* old = mName;
  // The copy is made before the old name is released, so passing the current name back in is fine.
  // The system name changes here just when a thread names itself; a name set before start() is
  // applied by the new thread.
  mName = name ? name->copy() : nullptr;
  if (old) old->release();
  if (mHasNativeThread && pthread_equal(mNativeThread, pthread_self())) applyName();
}

void NSThread::applyName() {
  if (!mName) return;
  // Room for 15 bytes and the terminator, the Linux limit for thread names: "background-loader"
  // becomes "background-load".
  char name[16];
  std::snprintf(name, sizeof name, "%s", mName->UTF8String());
  pthread_setname_np(pthread_self(), name);
}

NSMutableDictionary* NSThread::threadDictionary() {
  if (!mDictionary) mDictionary = NSMutableDictionary::new_();
  return mDictionary;
}

// Messages sent to another thread's run loop.
namespace {

// Answers a reference the caller must release, in both cases. No array means the common modes;
// entries that are not strings are skipped.
CFTypeRef ModesFor(NSArray* modes) {
  if (!modes) return CFRetain(kCFRunLoopCommonModes);
  CFMutableArrayRef list = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (id m : *modes)
    if (auto* s = dynamic_cast<NSString*>(m)) CFArrayAppendValue(list, s->CFString());
  return list;
}

// With wait, this blocks until the loop has run the block, so callers must handle a wait on their
// own thread themselves.
void PerformOn(CFRunLoopRef loop, NSObject* target, SEL selector, id argument, bool wait, NSArray* modes) {
  NS::Ref<NSObject> t(target), a(argument);  // alive until delivery
  CFTypeRef modeList = ModesFor(modes);
  if (!wait) {
    CFRunLoopPerformBlock(loop, modeList, [t, a, selector] { t->performSelector_withObject(selector, a); });
    CFRelease(modeList);
    CFRunLoopWakeUp(loop);
    return;
  }
  struct Done {
    std::mutex lock;
    std::condition_variable condition;
    bool done = false;
    std::exception_ptr failure;
  };
  // Shared by the waiter and the queued block, so it lives until both have let go.
  auto done = std::make_shared<Done>();
  CFRunLoopPerformBlock(loop, modeList, [t, a, selector, done] {
    struct Signal {
      Done& done;
      // Signals on return and on a throw alike. It runs after the catch clause has stored the
      // failure, so the woken waiter sees it.
      ~Signal() {
        std::lock_guard guard(done.lock);
        done.done = true;
        done.condition.notify_all();
      }
    } signal{*done};
    try {
      t->performSelector_withObject(selector, a);
    } catch (...) {
      done->failure = std::current_exception();
      throw;
    }
  });
  CFRelease(modeList);
  CFRunLoopWakeUp(loop);
  std::unique_lock guard(done->lock);
  done->condition.wait(guard, [&] { return done->done; });
  if (done->failure) std::rethrow_exception(done->failure);
}

}  // namespace

void NSObject::performSelectorOnMainThread_withObject_waitUntilDone(SEL selector, id object, BOOL wait) {
  performSelectorOnMainThread_withObject_waitUntilDone_modes(selector, object, wait, nil);
}

void NSObject::performSelectorOnMainThread_withObject_waitUntilDone_modes(SEL selector, id object, BOOL wait,
                                                                          NSArray* modes) {
  // Waiting here for the main loop would block the very thread that has to deliver, so the message
  // is sent directly.
  if (wait && _CFIsMainThread()) {
    performSelector_withObject(selector, object);
    return;
  }
  PerformOn(CFRunLoopGetMain(), this, selector, object, wait, modes);
}

void NSObject::performSelector_onThread_withObject_waitUntilDone(SEL selector, NSThread* thread, id object, BOOL wait) {
  if (!thread) return;
  if (thread == NSThread::currentThread() && wait) {
    performSelector_withObject(selector, object);
    return;
  }
  // Null until the new thread has stored its loop, so a message sent right after start() can still
  // raise.
  CFRunLoopRef loop = thread->runLoop();
  if (!loop) NS::Raise(NSInvalidArgumentException, "-[NSObject performSelector:onThread:...]: the thread is not running");
  PerformOn(loop, this, selector, object, wait, nil);
}

// The new thread object retains the receiver and the argument until it is destroyed.
void NSObject::performSelectorInBackground_withObject(SEL selector, id object) {
  NSThread::detachNewThreadSelector_toTarget_withObject(selector, this, object);
}
