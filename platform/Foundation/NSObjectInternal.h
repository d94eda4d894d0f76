// Inside of the object model: what NSObject's destructor must tidy up, and the flags that tell it.
#pragma once

#include "NSObject.h"

struct NSObjectRuntimeFlags {
  enum : unsigned {
    kObserved = 1,              // has key-value observers
    kObserver = 2,              // observes some object's key paths
    kNotificationObserver = 4,  // registered with a notification center
  };
  static void Set(const NSObject* object, unsigned flags) {
    object->mRuntimeFlags.fetch_or(flags, std::memory_order_relaxed);
  }
  static unsigned Get(const NSObject* object) { return object->mRuntimeFlags.load(std::memory_order_relaxed); }
};

namespace NS {
// Removes every observation of or by the object (it is being destroyed).
void ForgetKeyValueObservations(NSObject* object);
void ForgetNotificationObserver(NSObject* object);
}  // namespace NS
