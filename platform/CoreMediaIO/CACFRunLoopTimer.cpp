/*
 * Leads a run-loop timer and an optional readable descriptor to one virtual Fire. Both callbacks
 * meet in FireOwnerOf, which marks the anchor as firing under its mutex, calls the owner with the
 * mutex free, then wakes whoever waits. The reference-counted anchor carries this state, so a late
 * callback finds a cleared owner instead of a dead object.
 */
#include "CACFRunLoopTimer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// What the CoreFoundation timer and descriptor hold: the owner while it lives, and whether a Fire of it runs
// now.
struct CACFRunLoopTimer::Anchor {
  // The first reference belongs to the CACFRunLoopTimer; the CoreFoundation objects take theirs
  // through Retain.
  std::atomic<int> references{1};
  std::mutex mutex;
  std::condition_variable idle;
  CACFRunLoopTimer* owner = nullptr;
  bool firing = false;
  // Has meaning only while firing is true.
  std::thread::id firingThread;

  static const void* Retain(const void* info) {
    static_cast<Anchor*>(const_cast<void*>(info))->references.fetch_add(1);
    return info;
  }
  static void Release(const void* info) {
    auto* anchor = static_cast<Anchor*>(const_cast<void*>(info));
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    if (anchor->references.fetch_sub(1) == 1) delete anchor;
  }
};

CACFRunLoopTimer::CACFRunLoopTimer(CFAbsoluteTime firstFireDate, CFTimeInterval interval) : mAnchor(new Anchor) {
  mAnchor->owner = this;
  CFRunLoopTimerContext context{0, mAnchor, &Anchor::Retain, &Anchor::Release, nullptr};
  mTimer = CFRunLoopTimerCreate(nullptr, firstFireDate, interval, 0, 0, &FireCallBack, &context);
  if (!mTimer) return;
  mRunLoop = CFRunLoopGetCurrent();
  // CFRunLoopGetCurrent hands out no reference, and the loop is needed again when a descriptor is
  // watched.
  CFRetain(mRunLoop);
  CFRunLoopAddTimer(mRunLoop, mTimer, kCFRunLoopCommonModes);
}

CACFRunLoopTimer::~CACFRunLoopTimer() {
  // Clearing the owner comes first: no new Fire can then start, so the wait below has only a
  // running one to outlast.
  StopFiring();
  WaitWhileFiring();
  StopWatching();
  if (mTimer) {
    CFRunLoopTimerInvalidate(mTimer);
    CFRelease(mTimer);
  }
  if (mRunLoop) CFRelease(mRunLoop);
  Anchor::Release(mAnchor);
}

bool CACFRunLoopTimer::StopFiring() {
  std::lock_guard lock(mAnchor->mutex);
  mAnchor->owner = nullptr;
  return mAnchor->firing && mAnchor->firingThread != std::this_thread::get_id();
}

void CACFRunLoopTimer::WaitWhileFiring() {
  std::unique_lock lock(mAnchor->mutex);
  // The thread test lets a Fire that destroys its own timer through; it would otherwise wait for
  // itself forever.
  mAnchor->idle.wait(lock, [this] { return !mAnchor->firing || mAnchor->firingThread == std::this_thread::get_id(); });
}

void CACFRunLoopTimer::SetNextFireDate(CFAbsoluteTime date) {
  if (mTimer) CFRunLoopTimerSetNextFireDate(mTimer, date);
}

void CACFRunLoopTimer::FireWhenReadable(int fd) {
  if (!mRunLoop) return;
  if (fd < 0) return StopWatching();
  // The same descriptor keeps its source and is only armed again; a different one replaces the old
  // watch.
  if (!mWatched || CFFileDescriptorGetNativeDescriptor(mWatched) != fd) {
    StopWatching();
    CFFileDescriptorContext context{0, mAnchor, [](void* info) { return const_cast<void*>(Anchor::Retain(info)); },
                                    [](void* info) { Anchor::Release(info); }, nullptr};
    // false leaves the descriptor open when the CFFileDescriptor is invalidated.
    mWatched = CFFileDescriptorCreate(nullptr, fd, false, &ReadableCallBack, &context);
    mWatchSource = mWatched ? CFFileDescriptorCreateRunLoopSource(nullptr, mWatched, 0) : nullptr;
    if (!mWatchSource) return StopWatching();
    CFRunLoopAddSource(mRunLoop, mWatchSource, kCFRunLoopCommonModes);
  }
  // CoreFoundation disarms the callback after each delivery, so every call has to enable it anew.
  CFFileDescriptorEnableCallBacks(mWatched, kCFFileDescriptorReadCallBack);
}

void CACFRunLoopTimer::StopWatching() {
  if (mWatched) {
    CFFileDescriptorInvalidate(mWatched);  // takes its source off the run loop
    CFRelease(mWatched);
  }
  if (mWatchSource) CFRelease(mWatchSource);
  // Cleared so that a repeated call does nothing and FireWhenReadable sees no watch.
  mWatched = nullptr;
  mWatchSource = nullptr;
}

void CACFRunLoopTimer::FireCallBack(CFRunLoopTimerRef, void* info) { FireOwnerOf(static_cast<Anchor*>(info)); }

void CACFRunLoopTimer::ReadableCallBack(CFFileDescriptorRef, CFOptionFlags, void* info) {
  FireOwnerOf(static_cast<Anchor*>(info));
}

void CACFRunLoopTimer::FireOwnerOf(Anchor* anchor) {
  if (!anchor) return;  // invalidated while the loop picked it
  CACFRunLoopTimer* owner;
  {
    std::lock_guard lock(anchor->mutex);
    owner = anchor->owner;
    if (!owner) return;
    anchor->firing = true;
    anchor->firingThread = std::this_thread::get_id();
  }
  // Called without the mutex, because Fire may call StopFiring or run the destructor, which lock
  // it. From here on only the anchor is touched, not the owner.
  owner->Fire();  // may destroy the owner (this thread's destructor does not wait for itself)
  std::lock_guard lock(anchor->mutex);
  anchor->firing = false;
  anchor->idle.notify_all();
}
