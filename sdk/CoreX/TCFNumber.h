// A holder of a CFNumber that tests the object's type before reading it.
#pragma once

#include "T_CFTypeRef.h"
#include "T_numeric.h"

#include <type_traits>

class TCFNumber : public T_CFTypeRef<CFNumberRef> {
public:
  TCFNumber() = default;
  TCFNumber(CFNumberRef ref, CFTypeRef_Ownership ownership) : T_CFTypeRef(ref, ownership) {}

  // False for a null or non-number reference; otherwise stores the converted value and answers
  // whether the conversion was exact.
  template <class T>
  bool GetValue(T& out) const {
    static_assert(std::is_arithmetic_v<T>);
    if (!IsTypeValid()) return false;
    return CFNumberGetValue(mValueRef, T_numeric<T>::sNumberType, &out);
  }
};
