#include "CFSet.h"

#include "CFRuntime.h"

#include <cstdio>
#include <vector>

namespace {
const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean EqualValues(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode HashValue(const void* value) { return CFHash(value); }
}  // namespace

const CFSetCallBacks kCFTypeSetCallBacks = {0, RetainValue, ReleaseValue, CFCopyDescription, EqualValues, HashValue};

namespace CF {

// Distinct values as the equal callback tells them; a value added twice is kept once.
class Set final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFSet");
    return type;
  }
  Set(const CFSetCallBacks* callBacks, bool isMutable)
      : Object(Type()), mCallBacks(callBacks ? *callBacks : CFSetCallBacks{}), mMutable(isMutable) {}
  ~Set() override {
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
    if (!Contains(v)) mValues.push_back(Keep(v));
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

private:
  const void* Keep(const void* v) const { return mCallBacks.retain ? mCallBacks.retain(nullptr, v) : v; }

  CFSetCallBacks mCallBacks;
  bool mMutable;
  std::vector<const void*> mValues;
};

}  // namespace CF

CFTypeID CFSetGetTypeID() { return CF::Set::Type(); }

CFSetRef CFSetCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFSetCallBacks* callBacks) {
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  auto* set = new CF::Set(callBacks, false);
  for (CFIndex i = 0; i < numValues; ++i) set->Add(values[i]);
  return set;
}

CFMutableSetRef CFSetCreateMutable(CFAllocatorRef, CFIndex, const CFSetCallBacks* callBacks) {
  return new CF::Set(callBacks, true);
}

CFIndex CFSetGetCount(CFSetRef set) {
  const auto* s = CF::Cast<CF::Set>(set, CF::Set::Type());
  return s ? s->Count() : 0;
}

Boolean CFSetContainsValue(CFSetRef set, const void* value) {
  const auto* s = CF::Cast<CF::Set>(set, CF::Set::Type());
  return s && s->Contains(value);
}
