#include "NSAutoreleasePool.h"

#include <CoreFoundation/CFRunLoopImplementation.h>

#include <vector>

namespace {

// The objects autoreleased on this thread, with the start of each pool; what lies below the first pool
// belongs to no pool and is released when the thread ends.
struct PoolStack {
  std::vector<const NSObject*> objects;
  std::vector<size_t> starts;
  void ReleaseDownTo(size_t start) {
    // Releasing may autorelease more (destructors); those go too.
    while (objects.size() > start) {
      const NSObject* object = objects.back();
      objects.pop_back();
      object->release();
    }
  }
  ~PoolStack() { ReleaseDownTo(0); }
};

PoolStack& Stack() {
  thread_local PoolStack stack;
  return stack;
}

// Run-loop passes and dispatch blocks run inside a pool of this thread.
const bool sHooksInstalled = [] {
  CF::SetAutoreleaseHooks({&NS::AutoreleasePoolPush, &NS::AutoreleasePoolPop});
  return true;
}();

}  // namespace

void* NS::AutoreleasePoolPush() {
  auto& stack = Stack();
  stack.starts.push_back(stack.objects.size());
  return reinterpret_cast<void*>(stack.starts.size());
}

void NS::AutoreleasePoolPop(void* token) {
  auto& stack = Stack();
  const size_t depth = reinterpret_cast<size_t>(token);
  // Popping a pool pops the pools made inside it as well.
  while (depth > 0 && stack.starts.size() >= depth) {
    const size_t start = stack.starts.back();
    stack.ReleaseDownTo(start);
    stack.starts.pop_back();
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
