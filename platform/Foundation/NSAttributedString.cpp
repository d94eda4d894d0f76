/*
 * Keeps attributed text as one string plus a list of runs, each a length and an attribute
 * dictionary. Run positions are not stored but summed from the lengths, which must add up to the
 * text length. Attribute edits split runs at both ends of the range, replace the dictionaries in
 * between and merge equal neighbours again with Coalesce. Dictionaries are replaced rather than
 * changed in place, since runs and copies of the text share them. The public edits call Edited()
 * last, once text and runs agree again.
 */
#include "NSAttributedString.h"

#include "NSArray.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSObjCRuntime.h"
#include "NSString.h"
#include "NSValue.h"

NS_DEFINE_CLASS(NSAttributedString, c) {
  c.property("string", &NSAttributedString::string);
  c.property("length", &NSAttributedString::length);
}

NS_DEFINE_CLASS(NSMutableAttributedString, c) {}

namespace {

// One shared dictionary, made on first use and kept for good, stands for "no attributes". Runs
// therefore hold a real dictionary, and the edits can call mutableCopy on it without a null test.
NSDictionary* EmptyAttributes() {
  static NSDictionary* const empty = NSDictionary::new_();
  return empty;
}

// Identity settles the common case of shared dictionaries without comparing contents; a null
// equals only another null.
bool SameAttributes(NSDictionary* a, NSDictionary* b) { return a == b || (a && b && a->isEqual(b)); }

}  // namespace

NSAttributedString::~NSAttributedString() = default;

NSAttributedString* NSAttributedString::initWithString(NSString* string) {
  return initWithString_attributes(string, nil);
}

NSAttributedString* NSAttributedString::initWithString_attributes(NSString* string, NSDictionary* attributes) {
  if (!string) {
    release();
    NSException::raise_format(NSInvalidArgumentException, "initWithString: nil string"_ns);
  }
  if (!init()) return nil;
  // Mutable even in the immutable class, because the editing methods cast mString to
  // NSMutableString.
  mString = NS::Ref<NSString>::Adopt(string->mutableCopy());
  // Copied so that later changes to a caller's mutable dictionary do not reach the text.
  NS::Ref<NSDictionary> copied =
      attributes ? NS::Ref<NSDictionary>::Adopt(attributes->copy()) : NS::Ref<NSDictionary>(EmptyAttributes());
  // An empty string gets no run, since runs of length 0 are not kept; attributes given with it are
  // dropped.
  if (string->length() > 0) mRuns.push_back({string->length(), copied});
  return this;
}

NSAttributedString* NSAttributedString::initWithAttributedString(NSAttributedString* other) {
  // Passing nil on gives the release and the exception of the plain initializer.
  if (!other) return initWithString(nil);
  if (!init()) return nil;
  mString = NS::Ref<NSString>::Adopt(other->mString->mutableCopy());
  mRuns = other->mRuns;
  return this;
}

// A copy, because handing out mString itself would let later edits change the caller's string.
NSString* NSAttributedString::string() const { return mString->copy()->autorelease(); }

NSUInteger NSAttributedString::length() const { return mString->length(); }

void NSAttributedString::CheckRange(NSRange range) const {
  // Subtracting avoids a wrap in location + length. For length 5, {5, 0} passes, which lets text
  // be inserted at the end, while {4, 2} raises as 2 > 1.
  if (range.location > length() || range.length > length() - range.location)
    NSException::raise_format(NSRangeException, "range {%lu, %lu} out of bounds; length %lu"_ns,
                              (unsigned long)range.location, (unsigned long)range.length, (unsigned long)length());
}

NSDictionary* NSAttributedString::attributesAtIndex_effectiveRange(NSUInteger index, NSRange* range) const {
  if (index >= length())
    NSException::raise_format(NSRangeException, "index %lu out of bounds; length %lu"_ns, (unsigned long)index,
                              (unsigned long)length());
  NSUInteger start = 0;
  // Walks the runs, adding up their starts. With lengths 3 and 4, index 3 is not below 3, so start
  // becomes 3; then 3 < 7 finds the second run and reports {3, 4}.
  for (const Run& run : mRuns) {
    if (index < start + run.length) {
      if (range) *range = NSMakeRange(start, run.length);
      return run.attributes;
    }
    start += run.length;
  }
  return EmptyAttributes();  // not reached: the runs cover the string
}

id NSAttributedString::attribute_atIndex_effectiveRange(NSString* name, NSUInteger index, NSRange* range) const {
  // Done before the name is looked at, so a nil name still gets the index check and the range
  // filled in.
  NSDictionary* attributes = attributesAtIndex_effectiveRange(index, range);
  return name ? attributes->objectForKey(name) : nil;
}

BOOL NSAttributedString::isEqualToAttributedString(NSAttributedString* other) const {
  if (!other) return NO;
  if (!mString->isEqualToString(other->mString)) return NO;
  // Comparing run by run is enough because equal neighbours are merged: the same attributes over
  // the same text give the same list of runs.
  if (mRuns.size() != other->mRuns.size()) return NO;
  for (size_t i = 0; i < mRuns.size(); ++i) {
    if (mRuns[i].length != other->mRuns[i].length) return NO;
    if (!SameAttributes(mRuns[i].attributes, other->mRuns[i].attributes)) return NO;
  }
  return YES;
}

BOOL NSAttributedString::isEqual(id object) const {
  auto* other = dynamic_cast<NSAttributedString*>(object);
  return other && isEqualToAttributedString(other);
}

// Attributes are left out: equal attributed strings have equal characters and so equal hashes,
// while texts differing only in attributes collide.
NSUInteger NSAttributedString::hash() const { return mString->hash(); }

NSString* NSAttributedString::description() const { return mString->description(); }

id NSAttributedString::copyWithZone(NSZone*) const {
  // Tests the exact class, so an instance of a subclass, such as the mutable one, is copied into a
  // plain NSAttributedString instead of being shared.
  if (getClass() == NSAttributedString::class_()) return retain();
  return NSAttributedString::alloc()->initWithAttributedString(const_cast<NSAttributedString*>(this));
}

id NSAttributedString::mutableCopyWithZone(NSZone*) const {
  return NSMutableAttributedString::alloc()->initWithAttributedString(const_cast<NSAttributedString*>(this));
}

// Returns the number of the run that starts at index, cutting a run in two if index falls inside
// it; the end of the text gives mRuns.size(). With lengths 5 and 3, SplitAt(2) leaves 2, 3, 3 and
// returns 1; SplitAt(6) then leaves 2, 3, 1, 2 and returns 3, so runs 1 and 2 cover positions 2 to
// 5.
size_t NSAttributedString::SplitAt(NSUInteger index) {
  NSUInteger start = 0;
  for (size_t i = 0; i < mRuns.size(); ++i) {
    if (index == start) return i;
    if (index < start + mRuns[i].length) {
      // The tail is computed before the run is shortened, as it needs the old length. Both halves
      // keep the same dictionary.
      Run tail{start + mRuns[i].length - index, mRuns[i].attributes};
      mRuns[i].length = index - start;
      mRuns.insert(mRuns.begin() + long(i) + 1, tail);
      return i + 1;
    }
    start += mRuns[i].length;
  }
  return mRuns.size();
}

// Drops empty runs and joins neighbours with equal attributes, undoing cuts from SplitAt that
// turned out not to matter. The lengths still add up to the same total.
void NSAttributedString::Coalesce() {
  std::vector<Run> merged;
  for (Run& run : mRuns) {
    if (run.length == 0) continue;
    if (!merged.empty() && SameAttributes(merged.back().attributes, run.attributes)) merged.back().length += run.length;
    else merged.push_back(run);
  }
  mRuns.swap(merged);
}

void NSMutableAttributedString::setAttributes_range(NSDictionary* attributes, NSRange range) {
  CheckRange(range);
  // An empty range changes nothing, so it neither splits runs nor reports an edit.
  if (range.length == 0) return;
  // The start is split before the end: the second split adds a run behind first, which stays
  // valid, whereas the reverse order would shift end by one when the start is cut.
  const size_t first = SplitAt(range.location);
  const size_t end = SplitAt(NSMaxRange(range));
  NS::Ref<NSDictionary> copied =
      attributes ? NS::Ref<NSDictionary>::Adopt(attributes->copy()) : NS::Ref<NSDictionary>(EmptyAttributes());
  for (size_t i = first; i < end; ++i) mRuns[i].attributes = copied;
  Coalesce();
  Edited();
}

void NSMutableAttributedString::addAttributes_range(NSDictionary* attributes, NSRange range) {
  CheckRange(range);
  if (range.length == 0 || !attributes) return;
  const size_t first = SplitAt(range.location);
  const size_t end = SplitAt(NSMaxRange(range));
  // Runs are merged one at a time because their existing attributes may differ. A new value
  // replaces an old one under the same name; other names stay.
  for (size_t i = first; i < end; ++i) {
    NS::Ref<NSMutableDictionary> merged = NS::Ref<NSMutableDictionary>::Adopt(mRuns[i].attributes->mutableCopy());
    merged->addEntriesFromDictionary(attributes);
    mRuns[i].attributes = NS::Ref<NSDictionary>::Adopt(merged->copy());
  }
  Coalesce();
  Edited();
}

void NSMutableAttributedString::addAttribute_value_range(NSString* name, id value, NSRange range) {
  // Checked first, as a dictionary can hold neither a nil key nor a nil value. The range is
  // checked in addAttributes_range.
  if (!name || !value) NSException::raise_format(NSInvalidArgumentException, "addAttribute: nil name or value"_ns);
  addAttributes_range(NSDictionary::dictionaryWithObject_forKey(value, name), range);
}

void NSMutableAttributedString::removeAttribute_range(NSString* name, NSRange range) {
  CheckRange(range);
  if (range.length == 0 || !name) return;
  const size_t first = SplitAt(range.location);
  const size_t end = SplitAt(NSMaxRange(range));
  for (size_t i = first; i < end; ++i) {
    // The name is removed from a copy, since the same dictionary may serve runs outside the range
    // or another attributed string.
    NS::Ref<NSMutableDictionary> less = NS::Ref<NSMutableDictionary>::Adopt(mRuns[i].attributes->mutableCopy());
    less->removeObjectForKey(name);
    mRuns[i].attributes = NS::Ref<NSDictionary>::Adopt(less->copy());
  }
  Coalesce();
  Edited();
}

void NSMutableAttributedString::replaceCharactersInRange_withString(NSRange range, NSString* string) {
  CheckRange(range);
  if (!string) NSException::raise_format(NSInvalidArgumentException, "replaceCharactersInRange: nil string"_ns);
  // New text takes the attributes of the first replaced character; an insertion takes those of the
  // character before it, or of the first character at position 0. With runs of 3 and 2, inserting
  // at 3 follows the first run and replacing {3, 1} the second. The reference keeps the dictionary
  // alive when its run is erased below.
  NS::Ref<NSDictionary> inherited(EmptyAttributes());
  if (range.length > 0) inherited = attributesAtIndex_effectiveRange(range.location, nullptr);
  else if (range.location > 0) inherited = attributesAtIndex_effectiveRange(range.location - 1, nullptr);
  else if (length() > 0) inherited = attributesAtIndex_effectiveRange(range.location, nullptr);
  const size_t first = SplitAt(range.location);
  const size_t end = SplitAt(NSMaxRange(range));
  // For an insertion both splits return the same number, so nothing is erased.
  mRuns.erase(mRuns.begin() + long(first), mRuns.begin() + long(end));
  // A string of length 0 makes an empty run here, which Coalesce drops again.
  mRuns.insert(mRuns.begin() + long(first), Run{string->length(), inherited});
  // Uses the original range, as the text has not changed until now; from here on the run lengths
  // and the text agree again.
  static_cast<NSMutableString*>(mString.get())->replaceCharactersInRange_withString(range, string);
  Coalesce();
  Edited();
}

void NSAttributedString::AppendFrom(const NSAttributedString* other) {
  // Appending a vector's own range to itself is not allowed in C++, hence the copy.
  std::vector<Run> runs = other->mRuns;  // other may be the receiver
  NS::Ref<NSString> text = NS::Ref<NSString>::Adopt(other->mString->copy());
  static_cast<NSMutableString*>(mString.get())->appendString(text);
  // The appended text keeps its own attributes; Coalesce then joins the two runs at the seam if
  // they are equal.
  mRuns.insert(mRuns.end(), runs.begin(), runs.end());
  Coalesce();
}

void NSAttributedString::AssignFrom(const NSAttributedString* other) {
  if (other == this) return;
  // A fresh mutable copy, so that editing one string does not change the other; the run
  // dictionaries are shared.
  mString = NS::Ref<NSString>::Adopt(other->mString->mutableCopy());
  mRuns = other->mRuns;
}

void NSMutableAttributedString::appendAttributedString(NSAttributedString* other) {
  if (!other) return;
  // The base class does this work because a derived class may not reach protected members through
  // a pointer to the base.
  AppendFrom(other);
  Edited();
}

void NSMutableAttributedString::setAttributedString(NSAttributedString* other) {
  // Assigning the string to itself changes nothing and so reports no edit.
  if (!other || other == this) return;
  AssignFrom(other);
  Edited();
}

void NSMutableAttributedString::replaceCharactersInRange_withAttributedString(NSRange range,
                                                                              NSAttributedString* string) {
  CheckRange(range);
  if (!string) NSException::raise_format(NSInvalidArgumentException, "replaceCharactersInRange: nil string"_ns);
  // Both the runs and the characters are taken before the first split, which would otherwise
  // already alter them when the string is the receiver.
  std::vector<Run> runs = RunsOf(string);  // the string may be the receiver
  NS::Ref<NSString> text = NS::Ref<NSString>::Adopt(CharactersOf(string)->copy());
  const size_t first = SplitAt(range.location);
  const size_t end = SplitAt(NSMaxRange(range));
  mRuns.erase(mRuns.begin() + long(first), mRuns.begin() + long(end));
  // The inserted runs bring their own attributes; nothing is inherited from the surrounding text
  // as it is for a plain string.
  mRuns.insert(mRuns.begin() + long(first), runs.begin(), runs.end());
  static_cast<NSMutableString*>(mString.get())->replaceCharactersInRange_withString(range, text);
  Coalesce();
  Edited();
}

void NSMutableAttributedString::insertAttributedString_atIndex(NSAttributedString* string, NSUInteger index) {
  // An index equal to the length appends; a larger one raises in the range check.
  replaceCharactersInRange_withAttributedString(NSMakeRange(index, 0), string);
}

void NSMutableAttributedString::deleteCharactersInRange(NSRange range) {
  replaceCharactersInRange_withString(range, ""_ns);
}

// Archiving

void NSAttributedString::encodeWithCoder(NSCoder* coder) const {
  // Runs are written as two parallel arrays, with entry i of both describing run i. Lengths 3 and
  // 4 give two dictionaries and the numbers 3 and 4. initWithCoder reads the same three keys back,
  // so names and layout must change in both places together.
  NSMutableArray* attributes = NSMutableArray::array();
  NSMutableArray* lengths = NSMutableArray::array();
  for (const Run& run : mRuns) {
    attributes->addObject(run.attributes.get());
    lengths->addObject(NSNumber::numberWithUnsignedInteger(run.length));
  }
  coder->encodeObject_forKey(mString->copy()->autorelease(), "NSString"_ns);
  coder->encodeObject_forKey(attributes, "NSAttributes"_ns);
  coder->encodeObject_forKey(lengths, "NSAttributeInfo"_ns);
}

id NSAttributedString::initWithCoder(NSCoder* coder) {
  // Raises instead of returning a result; the code after each call relies on that and uses the
  // tested pointer without another check.
  auto refuse = [](const char* why) { NS::Raise(NSInvalidUnarchiveOperationException, "attributed string: %s", why); };
  auto* string = dynamic_cast<NSString*>(coder->decodeObjectOfClass_forKey(NSString::class_(), "NSString"_ns));
  if (!string) refuse("no characters");
  std::vector<Class> attributeClasses;
  // The classes are looked up by name, so this code needs none of their headers, and a class that
  // is not present is skipped.
  for (const char* name : {"NSFont", "NSColor", "NSParagraphStyle"})
    if (Class cls = NSClassFromString(NSString::stringWithUTF8String(name))) attributeClasses.push_back(cls);
  auto* attributes = dynamic_cast<NSArray*>(coder->decodeObjectOfClasses_forKey(attributeClasses, "NSAttributes"_ns));
  auto* lengths = dynamic_cast<NSArray*>(coder->decodeObjectOfClass_forKey(NSArray::class_(), "NSAttributeInfo"_ns));
  // A missing attribute array counts as no runs, which can pass for an empty string only; the
  // length array must still be there.
  const NSUInteger count = attributes ? attributes->count() : 0;
  if (!lengths || lengths->count() != count) refuse("runs and attributes differ");
  std::vector<Run> runs;
  NSUInteger covered = 0;
  for (NSUInteger i = 0; i < count; ++i) {
    auto* dictionary = dynamic_cast<NSDictionary*>(attributes->objectAtIndex(i));
    auto* number = dynamic_cast<NSNumber*>(lengths->objectAtIndex(i));
    if (!dictionary || !number) refuse("a run without attributes or length");
    for (id key : *dictionary)
      if (!dynamic_cast<NSString*>(key)) refuse("an attribute name that is not a string");
    // Kept signed so that a negative number is refused before it is converted to NSUInteger.
    const long long length = number->longLongValue();
    // covered stays within the string length, so the subtraction cannot wrap. For 5 characters,
    // lengths 3 and 3 are refused as 3 > 2; lengths 3 and 1 pass here but fail the total below, as
    // 4 is not 5.
    if (length <= 0 || NSUInteger(length) > string->length() - covered) refuse("runs that do not cover the string");
    covered += NSUInteger(length);
    runs.push_back({NSUInteger(length), NS::Ref<NSDictionary>::Adopt(static_cast<NSDictionary*>(dictionary->copy()))});
  }
  if (covered != string->length()) refuse("runs that do not cover the string");
  // The members are set after the last check, so refused data leaves them untouched.
  mString = NS::Ref<NSString>::Adopt(string->mutableCopy());
  mRuns = std::move(runs);
  // The archive may hold equal neighbouring runs, which would break the run-by-run comparison in
  // isEqualToAttributedString.
  Coalesce();
  return this;
}
