#include "NSAutoreleasePool.h"

#include <CoreFoundation/CFRunLoopImplementation.h>

#include <algorithm>
#include <vector>

namespace {

// The objects autoreleased on this thread, with the start of each pool; what lies below the first pool
// belongs to no pool and is released when the thread ends.
struct PoolStack {
  struct Pool {
    size_t start;   // index of the pool's first object
    size_t serial;  // names the pool in its token, so that a pool popped with an outer one is not popped twice
  };
  std::vector<const NSObject*> objects;
  std::vector<Pool> pools;
  size_t nextSerial = 1;
  void ReleaseDownTo(size_t start) {
    // Releasing may autorelease more (destructors); those go too.
    while (objects.size() > start) {
      const NSObject* object = objects.back();
      objects.pop_back();
      object->release();
    }
  }
};

// The stack lives until the thread ends; work after that (the main thread's exit handlers) gets a new one,
// which goes away once its last pool is popped.
thread_local PoolStack* tStack = nullptr;
thread_local bool tThreadEnded = false;

struct ThreadEnd {
  ~ThreadEnd() {
    if (tStack) {
      tStack->ReleaseDownTo(0);
      delete tStack;
      tStack = nullptr;
    }
    tThreadEnded = true;
  }
};

PoolStack& Stack() {
  if (!tStack) {
    tStack = new PoolStack;
    if (!tThreadEnded) {
      thread_local ThreadEnd end;
      (void)end;
    }
  }
  return *tStack;
}

// Run-loop passes and dispatch blocks run inside a pool of this thread.
const bool sHooksInstalled = [] {
  CF::SetAutoreleaseHooks({&NS::AutoreleasePoolPush, &NS::AutoreleasePoolPop});
  return true;
}();

}  // namespace

void* NS::AutoreleasePoolPush() {
  auto& stack = Stack();
  const size_t serial = stack.nextSerial++;
  stack.pools.push_back({stack.objects.size(), serial});
  return reinterpret_cast<void*>(serial);
}

void NS::AutoreleasePoolPop(void* token) {
  auto& stack = Stack();
  const size_t serial = reinterpret_cast<size_t>(token);
  auto it = std::find_if(stack.pools.begin(), stack.pools.end(), [&](const PoolStack::Pool& p) { return p.serial == serial; });
  if (it == stack.pools.end()) return;  // popped already, with a pool made before it
  // Popping a pool pops the pools made inside it as well.
  const size_t depth = size_t(it - stack.pools.begin());
  while (stack.pools.size() > depth) {
    const size_t start = stack.pools.back().start;
    stack.ReleaseDownTo(start);
    stack.pools.pop_back();
  }
  if (tThreadEnded && stack.pools.empty() && stack.objects.empty()) {
    delete tStack;
    tStack = nullptr;
  }
}

NS::AutoreleasePool::AutoreleasePool() : mToken(AutoreleasePoolPush()) {}

NS::AutoreleasePool::~AutoreleasePool() { AutoreleasePoolPop(mToken); }

NS_DEFINE_CLASS(NSAutoreleasePool, c) {}

NSAutoreleasePool* NSAutoreleasePool::init() {
  mToken = NS::AutoreleasePoolPush();
  return this;
}

NSAutoreleasePool::~NSAutoreleasePool() {
  if (mToken) NS::AutoreleasePoolPop(mToken);
}

void NSAutoreleasePool::drain() {
  if (mToken) NS::AutoreleasePoolPop(mToken);
  mToken = nullptr;
  release();
}

void NSAutoreleasePool::addObject(const NSObject* object) {
  if (object) Stack().objects.push_back(object);
}
