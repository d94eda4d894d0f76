// Autorelease pools: a per-thread stack. An object sent autorelease is released when the innermost pool
// drains; pools drain in the reverse order of their making. Run-loop passes, dispatch-queue blocks and
// NSThread bodies each run inside a pool; what is autoreleased outside every pool is released when the
// thread ends.
#pragma once

#include "NSObject.h"

class NSAutoreleasePool : public NSObject {
  NS_DECLARE_CLASS(NSAutoreleasePool, NSObject)

public:
  NSAutoreleasePool* init() override;
  ~NSAutoreleasePool() override;
  // Releases what was autoreleased since the pool was made, then the pool itself.
  void drain();
  static void addObject(const NSObject* object);

private:
  void* mToken = nullptr;
};

namespace NS {

// @autoreleasepool { ... }  ->  { NS::AutoreleasePool pool; ... }
class AutoreleasePool {
public:
  AutoreleasePool();
  ~AutoreleasePool();
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

private:
  void* mToken;
};

void* AutoreleasePoolPush();
void AutoreleasePoolPop(void* token);

}  // namespace NS
