/*
 * Keeps a copy of a string next to a list of runs, each a length and an owned attribute
 * dictionary, which together cover the characters in order and without gaps. Lookups walk the runs
 * from the start and add up their lengths. Changes go through AttributedString::Edit, which splits
 * runs at the ends of the range, swaps the dictionaries inside it and merges neighbours that have
 * become equal. The setters and the remover first ask for the mutable form of the handle and do
 * nothing when there is none.
 */
#include "CFAttributedString.h"

#include "CFRuntime.h"

#include <functional>
#include <vector>

namespace CF {

class AttributedString final : public Object {
public:
  static CFTypeID Type() {
    // A function-local static is initialised once even when threads race here, so the type is
    // registered a single time.
    static const CFTypeID type = RegisterType("CFAttributedString");
    return type;
  }

  // A run does not store where it starts: that is the sum of the lengths before it, so inserting
  // or erasing a run needs no other run adjusted.
  struct Run {
    CFIndex length;
    CFDictionaryRef attributes;  // owned, immutable
  };

  AttributedString(CFStringRef string, bool isMutable)
      : Object(Type()), mString(CFStringCreateCopy(nullptr, string)), mMutable(isMutable) {}
  ~AttributedString() override {
    // Each run holds a reference of its own, even where several runs share one dictionary, so one
    // release per run balances them.
    for (const Run& run : mRuns) CFRelease(run.attributes);
    CFRelease(mString);
  }

  bool Equals(const Object& other) const override {
    // The cast relies on CFEqual having compared the type IDs before it calls Equals.
    const auto& o = static_cast<const AttributedString&>(other);
    if (!CFEqual(mString, o.mString) || mRuns.size() != o.mRuns.size()) return false;
    // Comparing run by run is enough because Edit leaves no equal neighbours: the same attributes
    // over the same text give the same run boundaries.
    for (size_t i = 0; i < mRuns.size(); ++i)
      if (mRuns[i].length != o.mRuns[i].length || !CFEqual(mRuns[i].attributes, o.mRuns[i].attributes)) return false;
    return true;
  }

  CFIndex Length() const { return CFStringGetLength(mString); }

  // The run holding `loc` and where it starts; false past the end.
  bool Find(CFIndex loc, size_t* index, CFIndex* start) const {
    CFIndex at = 0;
    for (size_t i = 0; i < mRuns.size(); ++i) {
      // Earlier runs have already been ruled out, so the upper bound alone decides. With runs of 3
      // and 4, loc 5 fails 5 < 3, then passes 5 < 7, giving index 1 and start 3. A negative loc
      // would match the first run, so callers rule it out beforehand.
      if (loc < at + mRuns[i].length) {
        *index = i;
        *start = at;
        return true;
      }
      at += mRuns[i].length;
    }
    return false;
  }

  // Gives the characters of `range` new attributes made from their old ones.
  void Edit(CFRange range, const std::function<CFDictionaryRef(CFDictionaryRef)>& change) {
    // A range that does not fit is ignored whole, not clipped: on 10 characters, location 8 with
    // length 3 changes nothing.
    if (range.location < 0 || range.length <= 0 || range.location + range.length > Length()) return;
    // After both splits each run lies wholly inside or wholly outside the range, so the loop only
    // has to test where a run starts. A split at the very end of the string finds no run and does
    // nothing.
    Split(range.location);
    Split(range.location + range.length);
    CFIndex at = 0;
    for (Run& run : mRuns) {
      if (at >= range.location && at < range.location + range.length) {
        // `change` must return a reference that the run can own. It reads the old dictionary, so
        // that one is released only afterwards.
        CFDictionaryRef changed = change(run.attributes);
        CFRelease(run.attributes);
        run.attributes = changed;
      }
      at += run.length;
    }
    Merge();
  }

  CFStringRef mString;
  std::vector<Run> mRuns;
  bool mMutable;

private:
  void Split(CFIndex loc) {
    size_t i;
    CFIndex start;
    if (!Find(loc, &i, &start) || start == loc) return;
    // The tail takes its length from the unshortened run, so it is built first. Splitting a run of
    // 7 that starts at 3 at loc 5 gives a tail of 7 - 2 = 5 and leaves a head of 2. The extra
    // retain gives the tail its own reference.
    const Run tail{mRuns[i].length - (loc - start), static_cast<CFDictionaryRef>(CFRetain(mRuns[i].attributes))};
    mRuns[i].length = loc - start;
    mRuns.insert(mRuns.begin() + long(i) + 1, tail);
  }
  void Merge() {
    for (size_t i = 1; i < mRuns.size();) {
      // After a merge `i` stays put, so the grown run is compared with the one that now follows
      // it.
      if (CFEqual(mRuns[i - 1].attributes, mRuns[i].attributes)) {
        mRuns[i - 1].length += mRuns[i].length;
        CFRelease(mRuns[i].attributes);
        mRuns.erase(mRuns.begin() + long(i));
      } else {
        ++i;
      }
    }
  }
};

namespace {

const AttributedString* AsAttributed(CFAttributedStringRef ref) {
  return Cast<AttributedString>(ref, AttributedString::Type());
}
AttributedString* AsMutable(CFMutableAttributedStringRef ref) {
  // Casting const away is confined to this function, and the flag check that follows turns an
  // immutable string into null.
  auto* s = const_cast<AttributedString*>(AsAttributed(ref));
  return s && s->mMutable ? s : nullptr;
}

CFDictionaryRef EmptyAttributes() {
  return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                            &kCFTypeDictionaryValueCallBacks);
}

// The copy shares the attribute dictionaries by retaining them. That works because an edit
// replaces a run's dictionary and does not write into it.
AttributedString* Copy(const AttributedString& source, bool isMutable) {
  auto* copy = new AttributedString(source.mString, isMutable);
  for (const auto& run : source.mRuns)
    copy->mRuns.push_back({run.length, static_cast<CFDictionaryRef>(CFRetain(run.attributes))});
  return copy;
}

}  // namespace
}  // namespace CF

CFTypeID CFAttributedStringGetTypeID() { return CF::AttributedString::Type(); }

CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef, CFStringRef str, CFDictionaryRef attributes) {
  if (!str) return nullptr;
  auto* s = new CF::AttributedString(str, false);
  // An empty string gets no run, so its `attributes` are not kept and each lookup on it fails.
  if (s->Length() > 0)
    s->mRuns.push_back({s->Length(), attributes ? CFDictionaryCreateCopy(nullptr, attributes) : CF::EmptyAttributes()});
  return s;
}

CFAttributedStringRef CFAttributedStringCreateCopy(CFAllocatorRef, CFAttributedStringRef aStr) {
  const auto* s = CF::AsAttributed(aStr);
  return s ? CF::Copy(*s, false) : nullptr;
}

CFMutableAttributedStringRef CFAttributedStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFAttributedStringRef aStr) {
  const auto* s = CF::AsAttributed(aStr);
  return s ? CF::Copy(*s, true) : nullptr;
}

CFStringRef CFAttributedStringGetString(CFAttributedStringRef aStr) {
  const auto* s = CF::AsAttributed(aStr);
  return s ? s->mString : nullptr;
}

CFIndex CFAttributedStringGetLength(CFAttributedStringRef aStr) {
  const auto* s = CF::AsAttributed(aStr);
  return s ? s->Length() : 0;
}

CFDictionaryRef CFAttributedStringGetAttributes(CFAttributedStringRef aStr, CFIndex loc, CFRange* effectiveRange) {
  const auto* s = CF::AsAttributed(aStr);
  size_t i;
  CFIndex start;
  if (!s || loc < 0 || !s->Find(loc, &i, &start)) return nullptr;
  if (effectiveRange) *effectiveRange = CFRangeMake(start, s->mRuns[i].length);
  return s->mRuns[i].attributes;
}

CFTypeRef CFAttributedStringGetAttribute(CFAttributedStringRef aStr, CFIndex loc, CFStringRef attrName,
                                         CFRange* effectiveRange) {
  CFDictionaryRef attributes = CFAttributedStringGetAttributes(aStr, loc, effectiveRange);
  // On this path `effectiveRange` has not been written.
  if (!attributes) return nullptr;
  // The value may reach over neighbouring runs that differ only in other attributes.
  CFTypeRef value = CFDictionaryGetValue(attributes, attrName);
  if (effectiveRange) {
    // With bold on runs (0,3) and (3,4), the second also red, asking for bold at 4 starts from
    // (3,4), joins (0,3) and reports (0,7). CFEqual treats two nulls as equal, so the stretch
    // where an attribute is absent is widened in the same way.
    CFRange r = *effectiveRange, neighbour;
    while (r.location > 0) {
      CFDictionaryRef before = CFAttributedStringGetAttributes(aStr, r.location - 1, &neighbour);
      if (!CFEqual(CFDictionaryGetValue(before, attrName), value)) break;
      r = CFRangeMake(neighbour.location, r.length + neighbour.length);
    }
    while (r.location + r.length < CFAttributedStringGetLength(aStr)) {
      CFDictionaryRef after = CFAttributedStringGetAttributes(aStr, r.location + r.length, &neighbour);
      if (!CFEqual(CFDictionaryGetValue(after, attrName), value)) break;
      r.length += neighbour.length;
    }
    *effectiveRange = r;
  }
  return value;
}

void CFAttributedStringSetAttributes(CFMutableAttributedStringRef aStr, CFRange range, CFDictionaryRef replacement,
                                     Boolean clearOtherAttributes) {
  auto* s = CF::AsMutable(aStr);
  if (!s) return;
  s->Edit(range, [&](CFDictionaryRef old) -> CFDictionaryRef {
    if (clearOtherAttributes)
      return replacement ? CFDictionaryCreateCopy(nullptr, replacement) : CF::EmptyAttributes();
    // Starting from the old attributes and setting the new ones over them lets the replacement win
    // where both have a key.
    CFMutableDictionaryRef merged = CFDictionaryCreateMutableCopy(nullptr, 0, old);
    if (replacement)
      CFDictionaryApplyFunction(
          replacement,
          [](const void* key, const void* value, void* context) {
            CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(context), key, value);
          },
          merged);
    // The run receives an immutable copy and owns it; the working dictionary is dropped here.
    CFDictionaryRef result = CFDictionaryCreateCopy(nullptr, merged);
    CFRelease(merged);
    return result;
  });
}

void CFAttributedStringSetAttribute(CFMutableAttributedStringRef aStr, CFRange range, CFStringRef attrName,
                                    CFTypeRef value) {
  if (!attrName || !value) return;
  const void* keys[] = {attrName};
  const void* values[] = {value};
  // Wrapping the pair in a dictionary of one entry lets the merging path of
  // CFAttributedStringSetAttributes do the work, with its other attributes kept.
  CFDictionaryRef one =
      CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFAttributedStringSetAttributes(aStr, range, one, false);
  CFRelease(one);
}

void CFAttributedStringRemoveAttribute(CFMutableAttributedStringRef aStr, CFRange range, CFStringRef attrName) {
  auto* s = CF::AsMutable(aStr);
  if (!s || !attrName) return;
  // Taking away an attribute can make neighbouring runs equal, and Edit then joins them again.
  s->Edit(range, [&](CFDictionaryRef old) -> CFDictionaryRef {
    CFMutableDictionaryRef less = CFDictionaryCreateMutableCopy(nullptr, 0, old);
    CFDictionaryRemoveValue(less, attrName);
    CFDictionaryRef result = CFDictionaryCreateCopy(nullptr, less);
    CFRelease(less);
    return result;
  });
}

// Each edit takes effect and merges its runs at once, so there is nothing to hold back between
// these two calls.
void CFAttributedStringBeginEditing(CFMutableAttributedStringRef) {}
void CFAttributedStringEndEditing(CFMutableAttributedStringRef) {}
