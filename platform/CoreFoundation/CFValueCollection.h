// What CFSet and CFBag share: an unordered collection of values kept through a table of callbacks. A set
// keeps one of each run of equal values, a bag keeps them all. Private to CoreFoundation.
#pragma once

#include "CFRuntime.h"

#include <cstdio>
#include <string>
#include <vector>

namespace CF {

// The callbacks of kCFTypeSetCallBacks and kCFTypeBagCallBacks: values are CF objects.
namespace TypeCallBacks {
inline const void* Retain(CFAllocatorRef, const void* value) { return CFRetain(value); }
inline void Release(CFAllocatorRef, const void* value) { CFRelease(value); }
inline Boolean Equal(const void* a, const void* b) { return CFEqual(a, b); }
inline CFHashCode Hash(const void* value) { return CFHash(value); }
}  // namespace TypeCallBacks

// Self is the public class (CF::Set, CF::Bag), which names its type in kTypeName.
template <class Self, class CallBacks, bool kDistinct>
class ValueCollection : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType(Self::kTypeName);
    return type;
  }
  ValueCollection(const CallBacks* callBacks, bool isMutable)
      : Object(Type()), mCallBacks(callBacks ? *callBacks : CallBacks{}), mMutable(isMutable) {}
  ~ValueCollection() override {
    for (const void* v : mValues)
      if (mCallBacks.release) mCallBacks.release(nullptr, v);
  }

  bool IsMutable() const { return mMutable; }
  CFIndex Count() const { return CFIndex(mValues.size()); }
  bool Contains(const void* value) const {
    for (const void* v : mValues)
      if (mCallBacks.equal ? bool(mCallBacks.equal(v, value)) : v == value) return true;
    return false;
  }
  void Add(const void* v) {
    if (!kDistinct || !Contains(v)) mValues.push_back(Keep(v));
  }

  std::string Description() const override {
    std::string text = "{(\n";
    for (const void* v : mValues) {
      text += "    ";
      if (mCallBacks.copyDescription) {
        CFStringRef d = mCallBacks.copyDescription(v);
        text += d ? AsObject(d)->Description() : "(null)";
        CFRelease(d);
      } else {
        char p[32];
        std::snprintf(p, sizeof p, "%p", v);
        text += p;
      }
      text += "\n";
    }
    return text + ")}";
  }

  // The C functions of both APIs.
  static Self* Create(const void** values, CFIndex numValues, const CallBacks* callBacks) {
    if (numValues < 0 || (!values && numValues > 0)) return nullptr;
    auto* collection = new Self(callBacks, false);
    for (CFIndex i = 0; i < numValues; ++i) collection->Add(values[i]);
    return collection;
  }
  static Self* CreateMutable(const CallBacks* callBacks) { return new Self(callBacks, true); }
  static CFIndex GetCount(CFTypeRef ref) {
    const auto* c = Cast<Self>(ref, Type());
    return c ? c->Count() : 0;
  }
  static Boolean ContainsValue(CFTypeRef ref, const void* value) {
    const auto* c = Cast<Self>(ref, Type());
    return c && c->Contains(value);
  }

private:
  const void* Keep(const void* v) const { return mCallBacks.retain ? mCallBacks.retain(nullptr, v) : v; }

  CallBacks mCallBacks;
  bool mMutable;
  std::vector<const void*> mValues;
};

}  // namespace CF
