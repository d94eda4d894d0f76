// The scope-bound holder of a CoreFoundation reference, told once whether it owns the reference,
// and the type id of each wrapped type.
#pragma once

#include "CFTypeRefClass.h"

// One process-wide type id per wrapped type, computed once on first use (a function, so that
// static initialisers may use it too).
template <class T>
struct T_CFTypeID;

#define CORE_CF_TYPE_ID(RefType, GetTypeID)                 \
  template <>                                               \
  struct T_CFTypeID<RefType> {                              \
    static CFTypeID sTypeID() {                             \
      static const CFTypeID typeID = GetTypeID();           \
      return typeID;                                        \
    }                                                       \
  }

CORE_CF_TYPE_ID(CFStringRef, CFStringGetTypeID);
CORE_CF_TYPE_ID(CFMutableStringRef, CFStringGetTypeID);
CORE_CF_TYPE_ID(CFNumberRef, CFNumberGetTypeID);
CORE_CF_TYPE_ID(CFBooleanRef, CFBooleanGetTypeID);
CORE_CF_TYPE_ID(CFArrayRef, CFArrayGetTypeID);
CORE_CF_TYPE_ID(CFMutableArrayRef, CFArrayGetTypeID);
CORE_CF_TYPE_ID(CFDictionaryRef, CFDictionaryGetTypeID);
CORE_CF_TYPE_ID(CFMutableDictionaryRef, CFDictionaryGetTypeID);
CORE_CF_TYPE_ID(CFDataRef, CFDataGetTypeID);
CORE_CF_TYPE_ID(CFSetRef, CFSetGetTypeID);
CORE_CF_TYPE_ID(CFMutableSetRef, CFSetGetTypeID);
CORE_CF_TYPE_ID(CFBagRef, CFBagGetTypeID);
CORE_CF_TYPE_ID(CFMutableBagRef, CFBagGetTypeID);
CORE_CF_TYPE_ID(CFBundleRef, CFBundleGetTypeID);
CORE_CF_TYPE_ID(CFURLRef, CFURLGetTypeID);

template <class T>
class T_CFTypeRef {
public:
  T_CFTypeRef() = default;
  // Stores both, no retain, no check.
  T_CFTypeRef(T ref, CFTypeRef_Ownership ownership) : mValueRef(ref), mOwnership(ownership) {}
  T_CFTypeRef(const T_CFTypeRef&) = delete;
  T_CFTypeRef& operator=(const T_CFTypeRef&) = delete;
  ~T_CFTypeRef() { destruct(); }

  // Replaces the held reference (releasing it when owned). False for null; a reference of another
  // type is stored and then refused with CFTypeRefClass::TypeException.
  bool construct(T ref, CFTypeRef_Ownership ownership) {
    destruct();
    mValueRef = ref;
    mOwnership = ownership;
    if (!ref) return false;
    CFTypeRefClass::ThrowIfNotTypeMatch(ref, T_CFTypeID<T>::sTypeID());
    return CFGetTypeID(ref) == T_CFTypeID<T>::sTypeID();
  }

  void destruct() {
    if (mValueRef && mOwnership != kCFTypeRefBorrowed) CFRelease(mValueRef);
    mValueRef = nullptr;
    mOwnership = kCFTypeRefBorrowed;
  }

  T Get() const { return mValueRef; }
  CFTypeRef_Ownership Ownership() const { return mOwnership; }
  bool IsTypeValid() const { return mValueRef && CFGetTypeID(mValueRef) == T_CFTypeID<T>::sTypeID(); }
  bool IsValid() const { return IsTypeValid(); }

protected:
  T mValueRef = nullptr;
  CFTypeRef_Ownership mOwnership = kCFTypeRefBorrowed;
};
