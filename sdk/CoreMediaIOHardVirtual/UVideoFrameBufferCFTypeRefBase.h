// A frame over a CoreFoundation object: the retained reference, read and written under a spin lock, and
// released with the frame. Both builds of the frame-buffer classes derive from it (the frame base is the
// BaseT argument), so it names nothing of either.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <libkern/OSAtomic.h>

namespace UVideoFrameBuffer {

template <class T, class BaseT>
class CFTypeRefBase_T : public BaseT {
public:
  CFTypeRefBase_T() = default;
  ~CFTypeRefBase_T() override {
    if (T held = ExchangeRef(nullptr)) CFRelease(held);
  }

protected:
  T GetRef() const {
    OSSpinLockLock(&mRefLock);
    T held = mRef;
    OSSpinLockUnlock(&mRefLock);
    return held;
  }
  // Stores `ref` and answers the reference held before; neither is retained or released here.
  T ExchangeRef(T ref) {
    OSSpinLockLock(&mRefLock);
    T held = mRef;
    mRef = ref;
    OSSpinLockUnlock(&mRefLock);
    return held;
  }

private:
  mutable OSSpinLock mRefLock = OS_SPINLOCK_INIT;
  T mRef = nullptr;
};

}  // namespace UVideoFrameBuffer
