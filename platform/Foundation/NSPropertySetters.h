// The setters of retained and copied object properties, for classes that keep their objects in plain
// pointer members: the new value is kept before the old one is let go, so setting a property to the
// object it already holds is safe.
#pragma once

#include "NSString.h"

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

}  // namespace NS
