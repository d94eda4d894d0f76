// Inside of CFRunLoop, for CF types that make run-loop sources (CFFileDescriptor and the like).
#pragma once

#include "CFRunLoop.h"
#include "CFRuntime.h"

#include <mutex>
#include <vector>

namespace CF {

// One lock for the state of every run loop, timer and source: passes take it briefly and never hold it
// during a callout, so one lock keeps the ordering simple without costing anything measurable.
std::mutex& RunLoopLock();

class RunLoopSource : public Object {
public:
  static CFTypeID Type();
  explicit RunLoopSource(CFIndex order) : Object(Type()), mOrder(order) {}

  CFIndex Order() const { return mOrder; }
  bool IsValid() const;  // takes the lock
  void Invalidate();

  // Called with RunLoopLock held: the descriptor to wait on and its events (RunLoopImplementation::kReadable,
  // kWritable), or -1 when the source waits for nothing now.
  virtual int DescriptorLocked(short* events) const = 0;
  // Called on the loop's thread, without the lock, when the descriptor is ready.
  virtual void Perform(short ready) = 0;
  // Tells the loops that hold the source to look at its descriptor again (any thread).
  void Changed();

protected:
  // Called once, without the lock, after the source was invalidated and removed from its loops.
  virtual void Cancelled() {}

private:
  friend class RunLoop;
  const CFIndex mOrder;
  bool mValid = true;              // under RunLoopLock
  std::vector<RunLoop*> mLoops;    // under RunLoopLock; the loops retain the source, not the other way
};

}  // namespace CF
