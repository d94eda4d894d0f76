/*
 * Converts settings between a dictionary and design-code text, and checks requirements stored
 * among them. Writing sorts the keys, leaves out entries the format cannot hold and frames the
 * rest with two markers; reading splits the text at ";" and keeps pieces with exactly one "=". The
 * factories and setCodeDictionary pass through the text form, so values end up as strings whatever
 * they were before. The settings live in one mutable dictionary that setCodeString empties and
 * fills again.
 */
#include "NSUIDesignCodes.h"

#include "NSString_VersionComparandDoubleValue.h"

#include <CoreX/CoreMachDebugLog.h>
#include <Foundation/NSPropertySetters.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>

bool import_NSUIDesignCodes() { return import_NSString_VersionComparandDoubleValue(); }

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What the text can carry: the reader takes ";", "=", CR and LF apart, and a text passed on as UTF-8 or as a
// C string ends at NUL and has no form for half a surrogate pair.
bool FitsFormat(NSString* text) {
  const std::u16string& chars = text->characters();
  for (size_t i = 0; i < chars.size(); ++i) {
    // A valid pair such as D83D DE00 is accepted and both units are passed over; a lone D83D at
    // the end, or DE00 without a high half before it, is refused.
    const char16_t c = chars[i];
    if (c == ';' || c == '=' || c == '\r' || c == '\n' || c == 0) return false;
    if (IsLowSurrogate(c)) return false;
    if (IsHighSurrogate(c)) {
      if (i + 1 == chars.size() || !IsLowSurrogate(chars[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

// The leading number of a text as doubleValue reads it, except that a number past the range of a double is
// infinite rather than 0, so that a huge requirement never counts as met.
double LeadingNumber(NSString* text) {
  const std::u16string& chars = text->characters();
  size_t i = 0;
  while (i < chars.size() && (chars[i] == ' ' || (chars[i] >= '\t' && chars[i] <= '\r'))) ++i;
  // from_chars takes neither leading blanks nor "+", so both are passed over first.
  if (i < chars.size() && chars[i] == '+') ++i;
  std::string number;
  // Copying stops at the first non-ASCII character, which cannot belong to a number.
  for (; i < chars.size() && chars[i] < 128; ++i) number += char(chars[i]);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars leaves the value at 0 when the number is out of range. For "1e999" strtod_l gives
  // infinity instead, and for "1e-999" a value next to 0. The "C" locale keeps "." as the decimal
  // point whatever the user's locale, and the cut at `end` hands over just the characters
  // from_chars matched.
  if (error == std::errc::result_out_of_range) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    value = strtod_l(number.substr(0, size_t(end - number.data())).c_str(), nullptr, c);  // +-HUGE_VAL, or next to 0
  }
  return value;
}

}  // namespace

NS_DEFINE_CLASS(NSUIDesignCodes, c) {
  c.property("identifier", &NSUIDesignCodes::identifier, &NSUIDesignCodes::setIdentifier);
  c.property("title", &NSUIDesignCodes::title, &NSUIDesignCodes::setTitle);
  c.property("dictionary", &NSUIDesignCodes::dictionary, &NSUIDesignCodes::setDictionary);
  c.property("codeString", &NSUIDesignCodes::codeString, &NSUIDesignCodes::setCodeString);
  c.property("codeDictionary", &NSUIDesignCodes::codeDictionary, &NSUIDesignCodes::setCodeDictionary);
  c.method("objectForKey:", &NSUIDesignCodes::objectForKey);
}

NSString* NSUIDesignCodes::defaultIdentifier() { return "com.q-u-o-r-v-e-l.bookmark"_ns; }

NSString* NSUIDesignCodes::defaultTitle() { return "Bookmark"_ns; }

NSUIDesignCodes::~NSUIDesignCodes() {
  NS::SetRetained(mIdentifier, static_cast<NSString*>(nullptr));
  NS::SetRetained(mTitle, static_cast<NSString*>(nullptr));
  NS::SetRetained(mDictionary, static_cast<NSMutableDictionary*>(nullptr));
}

// The dictionary is set before the text is read, so a nil text still leaves an object with empty
// settings.
NSUIDesignCodes* NSUIDesignCodes::initWithCodeString_title_identifier(NSString* text, NSString* title,
                                                                     NSString* identifier) {
  setTitle(title);
  setIdentifier(identifier);
  setDictionary(NSMutableDictionary::dictionaryWithCapacity(128));
  setCodeString(text);  // what it reads does not decide whether the object is made
  return this;
}

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeString_title_identifier(NSString* text, NSString* title,
                                                                      NSString* identifier) {
  NSUIDesignCodes* result = alloc();
  if (result) result = result->initWithCodeString_title_identifier(text, title, identifier);
  if (!result) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "result");
    return nil;
  }
  return result->autorelease();
}

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeString_title(NSString* text, NSString* title) {
  return codesWithCodeString_title_identifier(text, title, defaultIdentifier());
}

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeString(NSString* text) {
  return codesWithCodeString_title_identifier(text, defaultTitle(), defaultIdentifier());
}

// The dictionary is written as text and read back: numbers become strings, and entries that do not
// fit the format are missing from the result.
NSUIDesignCodes* NSUIDesignCodes::codesWithCodeDictionary(NSDictionary* dictionary) {
  return codesWithCodeString_title_identifier(codeStringFromDictionary(dictionary), defaultTitle(),
                                              defaultIdentifier());
}

// The ";" closes the marker as a piece of its own. Without it the reader, which drops line breaks,
// would join the marker to the first key and store the setting under a wrong name.
NSString* NSUIDesignCodes::beginCodeMarker(NSString* identifier) {
  return NSString::stringWithFormat("%@.%s;\r\n"_ns, identifier, "begin");
}

NSString* NSUIDesignCodes::endCodeMarker(NSString* identifier) {
  return NSString::stringWithFormat("%@.%s;\r\n"_ns, identifier, "end");
}

NSString* NSUIDesignCodes::beginCodeMarker() const { return beginCodeMarker(mIdentifier); }

NSString* NSUIDesignCodes::endCodeMarker() const { return endCodeMarker(mIdentifier); }

// For the settings b=2 and A=1 the lines are the begin marker, "A=1;", "b=2;" and the end marker.
// A nil dictionary gives the two markers alone.
NSString* NSUIDesignCodes::codeStringFromDictionary_identifier(NSDictionary* dictionary, NSString* identifier) {
  NSMutableString* text = NSMutableString::stringWithString(beginCodeMarker(identifier));
  NSArray* keys = dictionary ? dictionary->allKeys() : NSArray::array();
  // Case-insensitive order; keys equal but for case in plain order, so that the text is always the same.
  keys = keys->sortedArrayUsingComparator([](id a, id b) {
    NSString* x = a->description();
    NSString* y = b->description();
    const NSComparisonResult folded = x->caseInsensitiveCompare(y);
    return folded != NSOrderedSame ? folded : x->compare(y);
  });
  for (id key : *keys) {
    id objectAtKey = dictionary->objectForKey(key);
    if (!objectAtKey) {
      _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "objectAtKey");
      continue;
    }
    // Keys and values are written by their description, so they need not be strings. Both are
    // tested before anything is appended, so an entry is written whole or not at all.
    NSString* keyText = key->description();
    NSString* valueText = objectAtKey->description();
    const bool entryFitsFormat = FitsFormat(keyText) && FitsFormat(valueText);
    if (!VERIFY(entryFitsFormat)) continue;
    text->appendFormat("%@%s%@;\r\n"_ns, keyText, "=", valueText);
  }
  text->appendString(endCodeMarker(identifier));
  return text->copy()->autorelease();
}

NSString* NSUIDesignCodes::codeStringFromDictionary(NSDictionary* dictionary) {
  return codeStringFromDictionary_identifier(dictionary, defaultIdentifier());
}

// In "a=1;b=2=3;c" the first piece is stored as a → 1, the second is dropped for its two "=", and
// the third for having none. Blanks are kept as part of key or value, either may be empty, and a
// key met again takes the later value.
BOOL NSUIDesignCodes::setCodeString(NSString* text) {
  if (!text) return NO;
  NS::Ref<NSString> keep(text);  // the text may be one of the values about to be removed
  // An object made by plain new_, as in setSettingsDictionaryScript, has no dictionary until this
  // point.
  if (!mDictionary) setDictionary(NSMutableDictionary::dictionaryWithCapacity(128));
  mDictionary->removeAllObjects();
  // One pass: line breaks are dropped (the two lines join), ";" ends a piece, and a piece with exactly one
  // "=" is an entry. Markers hold no "=" and fall out.
  const std::u16string& chars = text->characters();
  std::u16string piece;
  size_t equalsAt = 0;
  int equalsCount = 0;
  BOOL found = NO;
  auto endPiece = [&] {
    if (equalsCount == 1) {
      const auto* p = reinterpret_cast<const unichar*>(piece.data());
      NSString* key = NSString::stringWithCharacters_length(p, equalsAt);
      NSString* value = NSString::stringWithCharacters_length(p + equalsAt + 1, piece.size() - equalsAt - 1);
      mDictionary->setObject_forKey(value, key);
      found = YES;
    }
    piece.clear();
    equalsCount = 0;
  };
  for (char16_t c : chars) {
    if (c == '\r' || c == '\n') continue;
    if (c == ';') {
      endPiece();
      continue;
    }
    if (c == '=') {
      // equalsAt keeps the place of the first "=" and is read just when the count is 1, so it
      // needs no reset between pieces. The count stops at 2, which is enough to refuse the piece.
      if (equalsCount == 0) equalsAt = piece.size();
      equalsCount = std::min(equalsCount + 1, 2);
    }
    piece += c;
  }
  // The last piece counts even when no ";" follows it.
  endPiece();
  return found;
}

NSString* NSUIDesignCodes::codeString() const { return codeStringFromDictionary_identifier(mDictionary, mIdentifier); }

// Nil is written as the two markers, so it clears the settings, whereas a nil text given to
// setCodeString leaves them.
void NSUIDesignCodes::setCodeDictionary(NSDictionary* dictionary) {
  setCodeString(codeStringFromDictionary_identifier(dictionary, mIdentifier));
}

// The caller gets a copy that later changes of the settings do not reach.
NSDictionary* NSUIDesignCodes::codeDictionary() const { return mDictionary->copy()->autorelease(); }

id NSUIDesignCodes::objectForKey(NSString* key) const { return mDictionary->objectForKey(key); }

// A missing key answers NO for either flag, so absence is not the same as a stored "0", which
// matches NO.
BOOL NSUIDesignCodes::hasBooleanValue_booleanValue(NSString* key, BOOL flag) const {
  auto* value = dynamic_cast<NSString*>(objectForKey(key));
  return value && (value->intValue() != 0) == flag;
}

// A requirement equal to the given version counts as met, and a missing key requires nothing.
BOOL NSUIDesignCodes::isVersionRequiredAndNotMet_versionStringValue(NSString* key, NSString* version) const {
  auto* required = dynamic_cast<NSString*>(objectForKey(key));
  return required &&
         NSString_VersionComparandDoubleValue::compareVersionStrings(required, version) == NSOrderedDescending;
}

// The comparison is strict: "10.5" against 10.5 is met and answers NO, against 10.4 it answers
// YES.
BOOL NSUIDesignCodes::isDoubleValueRequiredAndNotMet_versionDoubleValue(NSString* key, double value) const {
  auto* required = dynamic_cast<NSString*>(objectForKey(key));
  return required && LeadingNumber(required) > value;
}

void NSUIDesignCodes::setIdentifier(NSString* identifier) { NS::SetRetained(mIdentifier, identifier); }

void NSUIDesignCodes::setTitle(NSString* title) { NS::SetRetained(mTitle, title); }

void NSUIDesignCodes::setDictionary(NSMutableDictionary* dictionary) { NS::SetRetained(mDictionary, dictionary); }

NSString* NSUIDesignCodes::description() const {
  return NSString::stringWithFormat("<NSUIDesignCodes title:%@>"_ns, mTitle);
}
