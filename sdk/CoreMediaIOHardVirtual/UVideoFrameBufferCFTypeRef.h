// Frames over a CoreFoundation object: a retained reference read and written under a spin lock
// (UVideoFrameBufferCFTypeRefBase.h), and the variant that locks the object's pixels while it holds them.
#pragma once

#include <CoreMediaIOHardVirtual/UVideoFrameBufferBase.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferCFTypeRefBase.h>

namespace UVideoFrameBuffer {

// Traits tell how a T is measured and locked:
//   static bool GetBufferFormat(T, Format&);
//   static bool LockBuffer(T);  static void UnlockBuffer(T);
//   static void* GetBufferBaseAddress(T);  static uint64_t GetBufferSizeBytes(T);
template <class Traits, class T, class BaseT>
class CFTypeRefBaseWithLocking_T : public CFTypeRefBase_T<T, BaseT>, public Traits {
public:
  using BaseT::Construct;

  // Unlocks the held object; swaps in the new one (released and retained only when it differs);
  // locks it. True when an object is held and its lock succeeded.
  bool SetBufferHandleLocked(T ref) {
    // The lock calls are made outside the spin lock, on the reference read under it.
    if (T held = this->GetRef()) Traits::UnlockBuffer(held);
    if (ref != this->GetRef()) {
      if (ref) CFRetain(ref);
      if (T old = this->ExchangeRef(ref)) CFRelease(old);
    }
    T now = this->GetRef();
    return now && Traits::LockBuffer(now);
  }

  // Holds and locks the object and views its pixels; false when any step fails.
  virtual bool Construct(T ref) {
    Format format;
    if (!ref || !Traits::GetBufferFormat(ref, format) || !SetBufferHandleLocked(ref)) return false;
    void* base = Traits::GetBufferBaseAddress(ref);
    const uint64_t size = Traits::GetBufferSizeBytes(ref);
    return base && size && this->ConstructData(format, base, size);
  }
};

}  // namespace UVideoFrameBuffer
