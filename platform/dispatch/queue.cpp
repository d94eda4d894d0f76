/*
 * Runs queued blocks on the main run loop or, for a serial queue, on a detached thread that lives
 * while there is work. Async takes a reference, then passes the block to the run loop or appends
 * it to mBlocks and starts Drain if no thread is draining. dispatch_sync wraps its block, sends it
 * through Async and waits on a local condition. The thread-local current queue serves label
 * lookups and the check against waiting on oneself.
 */
#include "dispatch.h"

#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFRunLoopImplementation.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

struct dispatch_queue_s {
  explicit dispatch_queue_s(const char* label, bool isMain) : mLabel(label ? label : ""), mIsMain(isMain) {}

  void Retain() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    // The main queue is never freed, so the reference Async takes for a main-queue block needs no
    // matching release.
    if (mIsMain) return;
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  void Async(dispatch_block_t block);
  void Drain();

  const std::string mLabel;
  const bool mIsMain;
  std::atomic<long> mRefCount{1};
  std::mutex mLock;
  std::deque<dispatch_block_t> mBlocks;
  // Guarded by mLock. True from the push that starts a thread until that thread finds mBlocks
  // empty, which limits a queue to one thread.
  bool mDraining = false;
};

namespace {

thread_local dispatch_queue_t tCurrentQueue = nullptr;

void Fail(const char* what, dispatch_queue_t queue) {
  std::fprintf(stderr, "dispatch: %s (queue \"%s\")\n", what, queue->mLabel.c_str());
  std::abort();
}

}  // namespace

void dispatch_queue_s::Async(dispatch_block_t block) {
  Retain();  // released when the block has run
  if (mIsMain) {
    CFRunLoopRef main = CFRunLoopGetMain();
    CFRunLoopPerformBlock(main, kCFRunLoopCommonModes, [this, block = std::move(block)] {
      dispatch_queue_t outer = tCurrentQueue;
      tCurrentQueue = this;
      // Restores the outer queue even when the block throws; a block that runs the run loop can
      // have another nested inside it.
      struct Restore {
        dispatch_queue_t outer;
        ~Restore() { tCurrentQueue = outer; }
      } restore{outer};
      block();
    });
    // Queueing a block does not wake a sleeping run loop by itself.
    CFRunLoopWakeUp(main);
    return;
  }
  bool start;
  {
    std::lock_guard lock(mLock);
    mBlocks.push_back(std::move(block));
    start = !mDraining;
    mDraining = true;
  }
  if (start) std::thread([this] { Drain(); }).detach();
}

void dispatch_queue_s::Drain() {
  char name[16];
  // Linux allows 15 characters and a terminator and refuses longer names, so
  // "com.lumivex.test.serial" is cut to "com.lumivex.tes".
  std::snprintf(name, sizeof name, "%s", mLabel.empty() ? "dispatch" : mLabel.c_str());
  pthread_setname_np(pthread_self(), name);
  tCurrentQueue = this;
  dispatch_block_t block;
  {
    std::lock_guard lock(mLock);
    // There is a block here without a check: Async pushed one before starting this thread, and
    // nothing else removes blocks.
    block = std::move(mBlocks.front());
    mBlocks.pop_front();
  }
  for (;;) {
    {
      CF::AutoreleaseScope pool;
      block();
    }
    // Destroys the captures outside mLock, since their destructors may queue more work here.
    block = nullptr;
    bool last;
    {
      std::lock_guard lock(mLock);
      last = mBlocks.empty();
      if (last) {
        // Cleared in the same locked step that finds the deque empty, so a later Async starts a
        // new thread.
        mDraining = false;
      } else {
        block = std::move(mBlocks.front());
        mBlocks.pop_front();
      }
    }
    // Each queued block holds a reference, so only the last release may free the queue.
    Release();
    // A local, because Release may just have deleted this queue; no member may be touched from
    // here on.
    if (last) break;
  }
  tCurrentQueue = nullptr;
}

dispatch_queue_t dispatch_get_main_queue() {
  static dispatch_queue_t main = new dispatch_queue_s("com.apple.main-thread", true);
  return main;
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t) {
  return new dispatch_queue_s(label, false);
}

const char* dispatch_queue_get_label(dispatch_queue_t queue) {
  if (!queue) queue = tCurrentQueue ? tCurrentQueue : (_CFIsMainThread() ? dispatch_get_main_queue() : nullptr);
  return queue ? queue->mLabel.c_str() : "";
}

void dispatch_retain(dispatch_queue_t queue) {
  if (queue) queue->Retain();
}

void dispatch_release(dispatch_queue_t queue) {
  if (queue) queue->Release();
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  if (queue && block) queue->Async(std::move(block));
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work) {
  if (work) dispatch_async(queue, [context, work] { work(context); });
}

void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block) {
  if (!queue || !block) return;
  // On the main thread outside a block tCurrentQueue is null, hence the separate main-thread test.
  if (tCurrentQueue == queue || (queue->mIsMain && _CFIsMainThread()))
    Fail("dispatch_sync called on the queue the caller runs on", queue);
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::exception_ptr failure;
  queue->Async([&] {
    try {
      block();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard guard(lock);
    finished = true;
    // Notifying with the guard held keeps the caller from returning and destroying the condition
    // while it is in use.
    done.notify_one();
  });
  std::unique_lock guard(lock);
  done.wait(guard, [&] { return finished; });
  if (failure) std::rethrow_exception(failure);
}

void dispatch_sync_f(dispatch_queue_t queue, void* context, dispatch_function_t work) {
  if (work) dispatch_sync(queue, [context, work] { work(context); });
}
