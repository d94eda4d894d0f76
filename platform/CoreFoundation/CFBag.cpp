#include "CFBag.h"

#include "CFRuntime.h"

#include <cstdio>
#include <vector>

namespace {
const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean EqualValues(const void* a, const void* b) { return CFEqual(a, b); }
CFHashCode HashValue(const void* value) { return CFHash(value); }
}  // namespace

const CFBagCallBacks kCFTypeBagCallBacks = {0, RetainValue, ReleaseValue, CFCopyDescription, EqualValues, HashValue};

namespace CF {

// Every value added is kept, equal ones too.
class Bag final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFBag");
    return type;
  }
  Bag(const CFBagCallBacks* callBacks, bool isMutable)
      : Object(Type()), mCallBacks(callBacks ? *callBacks : CFBagCallBacks{}), mMutable(isMutable) {}
  ~Bag() override {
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
    mValues.push_back(Keep(v));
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

  CFBagCallBacks mCallBacks;
  bool mMutable;
  std::vector<const void*> mValues;
};

}  // namespace CF

CFTypeID CFBagGetTypeID() { return CF::Bag::Type(); }

CFBagRef CFBagCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFBagCallBacks* callBacks) {
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  auto* bag = new CF::Bag(callBacks, false);
  for (CFIndex i = 0; i < numValues; ++i) bag->Add(values[i]);
  return bag;
}

CFMutableBagRef CFBagCreateMutable(CFAllocatorRef, CFIndex, const CFBagCallBacks* callBacks) {
  return new CF::Bag(callBacks, true);
}

CFIndex CFBagGetCount(CFBagRef bag) {
  const auto* s = CF::Cast<CF::Bag>(bag, CF::Bag::Type());
  return s ? s->Count() : 0;
}

Boolean CFBagContainsValue(CFBagRef bag, const void* value) {
  const auto* s = CF::Cast<CF::Bag>(bag, CF::Bag::Type());
  return s && s->Contains(value);
}
