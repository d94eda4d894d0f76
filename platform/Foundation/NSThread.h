// NSThread: a thread of the object model, with its own run loop, name and dictionary. The body runs inside
// an autorelease pool; the thread object stays alive until its body returns.
#pragma once

#include "NSObject.h"

#include <functional>
#include <thread>

class NSDate;
class NSMutableDictionary;
class NSString;

class NSThread : public NSObject {
  NS_DECLARE_CLASS(NSThread, NSObject)

public:
  ~NSThread() override;
  static NSThread* currentThread();
  static NSThread* mainThread();
  static BOOL isMainThread();
  static void detachNewThreadSelector_toTarget_withObject(SEL selector, id target, id argument);
  static void detachNewThreadWithBlock(std::function<void()> block);
  static void sleepForTimeInterval(NSTimeInterval seconds);
  static void sleepUntilDate(NSDate* date);

  NSThread* initWithTarget_selector_object(id target, SEL selector, id argument);
  NSThread* initWithBlock(std::function<void()> block);
  void start();
  // The body: the target's message or the block. Subclasses override it.
  virtual void main();
  void cancel() { mCancelled = true; }
  BOOL isCancelled() const { return mCancelled; }
  BOOL isExecuting() const { return mState == State::Executing; }
  BOOL isFinished() const { return mState == State::Finished; }
  // -isMainThread (a class method has the name; see NSObject.h)
  BOOL instance_isMainThread() const { return this == mainThread(); }
  NSString* name() const;
  void setName(NSString* name);  // also names the system thread (its first 15 bytes)
  NSMutableDictionary* threadDictionary();
  // The thread's run loop, once the thread runs (null before).
  CFRunLoopRef runLoop() const { return mRunLoop.load(); }

private:
  enum class State { New, Executing, Finished };
  void adoptCurrentThread();
  void applyName();
  id mTarget = nullptr;
  SEL mSelector = nullptr;
  id mArgument = nullptr;
  std::function<void()> mBlock;
  NSString* mName = nullptr;
  NSMutableDictionary* mDictionary = nullptr;
  std::atomic<bool> mCancelled{false};
  std::atomic<State> mState{State::New};
  std::atomic<CFRunLoopRef> mRunLoop{nullptr};
  pthread_t mNativeThread{};
  std::atomic<bool> mHasNativeThread{false};
};
