/*
 * Implements the CFArray calls over a vector of untyped pointers, with the caller's callbacks
 * deciding how values are retained, released, compared and described. The public functions turn
 * the reference into an Array, check indexes and ranges, and then use its members, which do no
 * checking themselves. Bad arguments are not reported as errors: reads give null, zero or
 * kCFNotFound, and changes do nothing. Mutable and immutable arrays are the same class, told apart
 * by a flag that the changing functions test first.
 */
#include "CFArray.h"

#include "CFRuntime.h"

#include <vector>

namespace {
// Fits CFRetain to the callback signature, which also passes an allocator; it is ignored here.
const void* RetainValue(CFAllocatorRef, const void* value) { return CFRetain(value); }
void ReleaseValue(CFAllocatorRef, const void* value) { CFRelease(value); }
Boolean EqualValues(const void* a, const void* b) { return CFEqual(a, b); }
}  // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, RetainValue, ReleaseValue, CFCopyDescription, EqualValues};

namespace CF {

class Array final : public Object {
public:
  // Registers the type on the first call and returns the same ID from then on.
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFArray");
    return type;
  }
  // The callbacks are copied, so the caller's struct need not outlive the call. Null gives a
  // struct of null callbacks: values are then plain pointers, neither retained nor released.
  Array(const CFArrayCallBacks* callBacks, bool isMutable)
      : Object(Type()), mCallBacks(callBacks ? *callBacks : CFArrayCallBacks{}), mMutable(isMutable) {}
  ~Array() override {
    for (const void* v : mValues) Drop(v);
  }

  const CFArrayCallBacks& CallBacks() const { return mCallBacks; }
  bool IsMutable() const { return mMutable; }
  const std::vector<const void*>& Values() const { return mValues; }

  // The array stores what retain returns, which may be a different pointer from the one passed in.
  const void* Keep(const void* v) const { return mCallBacks.retain ? mCallBacks.retain(nullptr, v) : v; }
  void Drop(const void* v) const {
    if (mCallBacks.release) mCallBacks.release(nullptr, v);
  }
  // Without an equal callback, two values are the same only if the pointers are.
  bool Same(const void* a, const void* b) const { return mCallBacks.equal ? bool(mCallBacks.equal(a, b)) : a == b; }

  // Needs an index from 0 up to and including the count; the count itself appends.
  void Insert(CFIndex index, const void* v) { mValues.insert(mValues.begin() + index, Keep(v)); }
  void Set(CFIndex index, const void* v) {
    // The new value is retained before the old one is released. If both are the same object and
    // the array holds its last reference, the other order would destroy it.
    const void* kept = Keep(v);
    Drop(mValues[size_t(index)]);
    mValues[size_t(index)] = kept;
  }
  void Remove(CFIndex index) {
    const void* v = mValues[size_t(index)];
    // Taken out before it is released, so a release callback that looks at the array no longer
    // finds the value.
    mValues.erase(mValues.begin() + index);
    Drop(v);
  }
  // The array owns the same values before and after, so nothing is retained or released.
  void Swap(CFIndex a, CFIndex b) { std::swap(mValues[size_t(a)], mValues[size_t(b)]); }

  bool Equals(const Object& other) const override {
    // The cast is unchecked, so the other object must already be known to be an array. Elements
    // are compared in order with this array's equal callback, not the other's.
    const auto& a = static_cast<const Array&>(other);
    if (mValues.size() != a.mValues.size()) return false;
    for (size_t i = 0; i < mValues.size(); ++i)
      if (!Same(mValues[i], a.mValues[i])) return false;
    return true;
  }
  // Equal arrays have equal counts, so they hash alike as required. Different arrays of the same
  // length collide, and a mutable array's hash changes as it grows or shrinks.
  CFHashCode Hash() const override { return mValues.size(); }
  std::string Description() const override {
    std::string text = "(\n";
    for (size_t i = 0; i < mValues.size(); ++i) {
      text += "    ";
      if (mCallBacks.copyDescription) {
        CFStringRef d = mCallBacks.copyDescription(mValues[i]);
        text += d ? AsObject(d)->Description() : "(null)";
        CFRelease(d);
      } else {
        // With no description callback the address is printed instead.
        char p[32];
        std::snprintf(p, sizeof p, "%p", mValues[i]);
        text += p;
      }
      // A comma follows each value but the last, and an empty array prints just the two brackets
      // on separate lines.
      text += i + 1 < mValues.size() ? ",\n" : "\n";
    }
    return text + ")";
  }

private:
  CFArrayCallBacks mCallBacks;
  bool mMutable;
  std::vector<const void*> mValues;
};

namespace {
const Array* AsArray(CFArrayRef ref) { return Cast<Array>(ref, Array::Type()); }
// Null for an immutable array as well, which is how the changing functions come to ignore one.
Array* AsMutableArray(CFMutableArrayRef ref) {
  auto* a = const_cast<Array*>(AsArray(ref));
  return a && a->IsMutable() ? a : nullptr;
}
// With 3 values, {1, 2} passes and {2, 2} does not. An empty range at the very end, {3, 0}, is
// allowed.
bool InRange(const Array* a, CFRange r) {
  return a && r.location >= 0 && r.length >= 0 && size_t(r.location + r.length) <= a->Values().size();
}
}  // namespace
}  // namespace CF

CFTypeID CFArrayGetTypeID() { return CF::Array::Type(); }

// Null values are accepted only with a count of zero, which makes an empty array.
CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  auto* a = new CF::Array(callBacks, false);
  for (CFIndex i = 0; i < numValues; ++i) a->Insert(i, values[i]);
  return a;
}

// Makes a new object even when the source is immutable. The source's callbacks come along, so the
// copy retains each value for itself.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef array) {
  const auto* source = CF::AsArray(array);
  if (!source) return nullptr;
  auto* a = new CF::Array(&source->CallBacks(), false);
  for (const void* v : source->Values()) a->Insert(CFIndex(a->Values().size()), v);
  return a;
}

// The capacity argument is ignored and sets no limit; the vector grows as needed.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callBacks) {
  return new CF::Array(callBacks, true);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef array) {
  const auto* source = CF::AsArray(array);
  if (!source) return nullptr;
  auto* a = new CF::Array(&source->CallBacks(), true);
  for (const void* v : source->Values()) a->Insert(CFIndex(a->Values().size()), v);
  return a;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  const auto* a = CF::AsArray(array);
  return a ? CFIndex(a->Values().size()) : 0;
}

// The value is not retained for the caller, so it may go away once the array drops it. Null can
// mean a bad index or a stored null.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  const auto* a = CF::AsArray(array);
  return a && index >= 0 && size_t(index) < a->Values().size() ? a->Values()[size_t(index)] : nullptr;
}

// The buffer needs room for range.length pointers. A bad range leaves it untouched, and the values
// copied are not retained.
void CFArrayGetValues(CFArrayRef array, CFRange range, const void** values) {
  const auto* a = CF::AsArray(array);
  if (!CF::InRange(a, range) || !values) return;
  for (CFIndex i = 0; i < range.length; ++i) values[i] = a->Values()[size_t(range.location + i)];
}

// The result counts from the start of the array, not of the range: searching {2, 3} and matching
// at once gives 2.
CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void* value) {
  const auto* a = CF::AsArray(array);
  if (!CF::InRange(a, range)) return kCFNotFound;
  for (CFIndex i = range.location; i < range.location + range.length; ++i)
    if (a->Same(a->Values()[size_t(i)], value)) return i;
  return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value) {
  return CFArrayGetFirstIndexOfValue(array, range, value) != kCFNotFound;
}

CFIndex CFArrayGetCountOfValue(CFArrayRef array, CFRange range, const void* value) {
  const auto* a = CF::AsArray(array);
  if (!CF::InRange(a, range)) return 0;
  CFIndex n = 0;
  for (CFIndex i = range.location; i < range.location + range.length; ++i) n += a->Same(a->Values()[size_t(i)], value);
  return n;
}

// The range is checked once, before the first call, so the applier must not shorten the array
// while this runs.
void CFArrayApplyFunction(CFArrayRef array, CFRange range, CFArrayApplierFunction applier, void* context) {
  const auto* a = CF::AsArray(array);
  if (!CF::InRange(a, range) || !applier) return;
  for (CFIndex i = range.location; i < range.location + range.length; ++i) applier(a->Values()[size_t(i)], context);
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  if (auto* a = CF::AsMutableArray(array)) a->Insert(CFIndex(a->Values().size()), value);
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value) {
  auto* a = CF::AsMutableArray(array);
  if (a && index >= 0 && size_t(index) <= a->Values().size()) a->Insert(index, value);
}

// With 2 values, index 1 replaces, index 2 appends and index 3 is ignored.
void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex index, const void* value) {
  auto* a = CF::AsMutableArray(array);
  if (!a || index < 0 || size_t(index) > a->Values().size()) return;
  if (size_t(index) == a->Values().size()) a->Insert(index, value);
  else a->Set(index, value);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index) {
  auto* a = CF::AsMutableArray(array);
  if (a && index >= 0 && size_t(index) < a->Values().size()) a->Remove(index);
}

// Works from the end so that no remaining values have to be moved, and each one is released on its
// way out.
void CFArrayRemoveAllValues(CFMutableArrayRef array) {
  if (auto* a = CF::AsMutableArray(array))
    while (!a->Values().empty()) a->Remove(CFIndex(a->Values().size()) - 1);
}

void CFArrayAppendArray(CFMutableArrayRef array, CFArrayRef other, CFRange range) {
  auto* a = CF::AsMutableArray(array);
  const auto* o = CF::AsArray(other);
  if (!a || !CF::InRange(o, range)) return;
  // The bounds are fixed beforehand and the source is read afresh by index, so an array can be
  // appended to itself: x, y with {0, 2} becomes x, y, x, y.
  for (CFIndex i = range.location; i < range.location + range.length; ++i)
    a->Insert(CFIndex(a->Values().size()), o->Values()[size_t(i)]);
}

void CFArrayExchangeValuesAtIndices(CFMutableArrayRef array, CFIndex index1, CFIndex index2) {
  auto* a = CF::AsMutableArray(array);
  // A count of zero stands in for a missing or immutable array. Equal indexes pass the check and
  // change nothing.
  const CFIndex n = a ? CFIndex(a->Values().size()) : 0;
  if (a && index1 >= 0 && index1 < n && index2 >= 0 && index2 < n) a->Swap(index1, index2);
}
