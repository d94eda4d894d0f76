// The accessors of retained and copied object properties, for classes that keep their objects in plain
// pointer members: the new value is kept before the old one is let go, so setting a property to the
// object it already holds is safe.
#pragma once

#include "NSObject.h"
#include "NSString.h"

#include <mutex>
#include <type_traits>

namespace NS {

template <class T>
void SetRetained(T*& field, T* value) {
  if (value) value->retain();
  if (field) field->release();
  field = value;
}

inline void SetCopied(NSString*& field, NSString* value) {
  NSString* copied = value ? value->copy() : nullptr;
  if (field) field->release();
  field = copied;
}

// Atomic properties, guarded by their owner's @synchronized lock (pass the owner) or by a mutex of its own:
// the getter hands the value out retained and autoreleased, so that another thread's setter cannot free it
// under the caller; the setter lets the old value go after the lock, as a release may run code that reads
// the property again.
namespace atomic_property {
inline Synchronized Hold(const NSObject* owner) { return Synchronized(owner); }
inline std::unique_lock<std::mutex> Hold(std::mutex& mutex) { return std::unique_lock(mutex); }

// Puts `owned` (a reference the caller gives up) in the field and lets the old value go.
template <class Lock, class T>
void Exchange(Lock&& lock, T*& field, T* owned) {
  T* old;
  {
    auto held = Hold(lock);
    old = field;
    field = owned;
  }
  if (old) old->release();
}
}  // namespace atomic_property

template <class Lock, class T>
T* GetAtomic(Lock&& lock, T* const& field) {
  auto held = atomic_property::Hold(lock);
  return field ? static_cast<T*>(field->retain()->autorelease()) : nullptr;
}

template <class Lock, class T>
void SetRetainedAtomic(Lock&& lock, T*& field, std::type_identity_t<T>* value) {
  if (value) value->retain();
  atomic_property::Exchange(lock, field, value);
}

template <class Lock, class T>
void SetCopiedAtomic(Lock&& lock, T*& field, std::type_identity_t<T>* value) {
  atomic_property::Exchange(lock, field, value ? static_cast<T*>(value->copy()) : nullptr);
}

}  // namespace NS
