// Frames over a CoreFoundation object: the retained reference, read and written under a spin lock and
// released with the frame (CFTypeRefBase_T), and the variant that locks the object's pixels while it holds
// them and shows them as the frame data (CFTypeRefBaseWithLocking_T). Both builds of the frame-buffer classes
// derive from them (the frame base is the BaseT argument), so they name nothing of either.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <libkern/OSAtomic.h>

#include <cstdint>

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

// Traits tell how a T is measured and locked, and where its pixels lie while it is locked:
//   bool GetBufferFormat(T, Format&);  bool LockBuffer(T);  void UnlockBuffer(T);
//   void* GetBufferBaseAddress(T);  uint64_t GetBufferSizeBytes(T);
// static, or members of a traits class that keeps state of its own (the frame derives from it).
template <class Traits, class T, class BaseT>
class CFTypeRefBaseWithLocking_T : public CFTypeRefBase_T<T, BaseT>, public Traits {
public:
  using BaseT::Construct;

  // Unlocks the held object; swaps in the new one (released and retained only when it differs); locks it.
  // True when an object is held and its lock succeeded. The frame data goes with the held object's lock:
  // it shows pixels that are only there while the object is locked.
  bool SetBufferHandleLocked(T ref) {
    this->LockFrameBuffer();
    // The lock calls are made outside the spin lock, on the reference read under it.
    if (T held = this->GetRef()) {
      this->DestructData();
      Traits::UnlockBuffer(held);
    }
    if (ref != this->GetRef()) {
      if (ref) CFRetain(ref);
      if (T old = this->ExchangeRef(ref)) CFRelease(old);
    }
    T now = this->GetRef();
    const bool locked = now && Traits::LockBuffer(now);
    this->UnlockFrameBuffer();
    return locked;
  }

  // Holds and locks the object and shows its pixels as the frame data; false when any step fails.
  virtual bool Construct(T ref) {
    typename BaseT::FormatType format;
    if (!ref || !Traits::GetBufferFormat(ref, format)) return false;
    this->LockFrameBuffer();
    bool constructed = SetBufferHandleLocked(ref);
    if (constructed) {
      void* base = Traits::GetBufferBaseAddress(ref);
      const uint64_t size = Traits::GetBufferSizeBytes(ref);
      constructed = base && size && this->ConstructData(format, base, size);
    }
    this->UnlockFrameBuffer();
    return constructed;
  }
};

}  // namespace UVideoFrameBuffer
