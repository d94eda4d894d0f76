/*
 * Provides the bag functions as thin calls into ValueCollection, which does the storing and
 * comparing for the Bag type defined here.
 */
#include "CFBag.h"

#include "CFValueCollection.h"

namespace CF {

// Every value added is kept, equal ones too.
class Bag final : public ValueCollection<Bag, CFBagCallBacks, false> {
public:
  static constexpr const char* kTypeName = "CFBag";
  using ValueCollection::ValueCollection;
};

}  // namespace CF

// The entries are matched by position to the members of CFBagCallBacks, beginning with the
// version.
const CFBagCallBacks kCFTypeBagCallBacks = {0, CF::TypeCallBacks::Retain, CF::TypeCallBacks::Release,
                                            CFCopyDescription, CF::TypeCallBacks::Equal, CF::TypeCallBacks::Hash};

CFTypeID CFBagGetTypeID() { return CF::Bag::Type(); }

CFBagRef CFBagCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFBagCallBacks* callBacks) {
  return CF::Bag::Create(values, numValues, callBacks);
}

// The allocator and the capacity are unnamed and unused, so a capacity sets no limit.
CFMutableBagRef CFBagCreateMutable(CFAllocatorRef, CFIndex, const CFBagCallBacks* callBacks) {
  return CF::Bag::CreateMutable(callBacks);
}

CFIndex CFBagGetCount(CFBagRef bag) { return CF::Bag::GetCount(bag); }

Boolean CFBagContainsValue(CFBagRef bag, const void* value) { return CF::Bag::ContainsValue(bag, value); }
