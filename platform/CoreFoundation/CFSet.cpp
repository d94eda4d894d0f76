/*
 * Provides the CFSet C functions by handing each call to Set, a ValueCollection specialised for
 * CFSetCallBacks, so that the callbacks given at creation settle how values are retained and
 * compared.
 */
#include "CFSet.h"

#include "CFValueCollection.h"

namespace CF {

// Distinct values as the equal callback tells them; a value added twice is kept once.
class Set final : public ValueCollection<Set, CFSetCallBacks, true> {
public:
  static constexpr const char* kTypeName = "CFSet";
  using ValueCollection::ValueCollection;
};

}  // namespace CF

const CFSetCallBacks kCFTypeSetCallBacks = {0, CF::TypeCallBacks::Retain, CF::TypeCallBacks::Release,
                                            CFCopyDescription, CF::TypeCallBacks::Equal, CF::TypeCallBacks::Hash};

CFTypeID CFSetGetTypeID() { return CF::Set::Type(); }

CFSetRef CFSetCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFSetCallBacks* callBacks) {
  return CF::Set::Create(values, numValues, callBacks);
}

// The capacity is not used. The set is created empty, and values are held by the rules of the
// callbacks passed here.
CFMutableSetRef CFSetCreateMutable(CFAllocatorRef, CFIndex, const CFSetCallBacks* callBacks) {
  return CF::Set::CreateMutable(callBacks);
}

CFIndex CFSetGetCount(CFSetRef set) { return CF::Set::GetCount(set); }

Boolean CFSetContainsValue(CFSetRef set, const void* value) { return CF::Set::ContainsValue(set, value); }
