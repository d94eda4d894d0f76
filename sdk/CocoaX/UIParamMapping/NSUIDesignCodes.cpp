#include "NSUIDesignCodes.h"

#include "NSString_VersionComparandDoubleValue.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIDesignCodes() { return import_NSString_VersionComparandDoubleValue(); }

namespace {

// What the reader takes apart: an entry holding one of these would be split, dropped or joined.
bool FitsFormat(NSString* text) {
  for (char16_t c : text->characters())
    if (c == ';' || c == '=' || c == '\r' || c == '\n') return false;
  return true;
}

template <class T>
void Assign(T*& field, T* value) {
  if (value) value->retain();
  if (field) field->release();
  field = value;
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
  Assign(mIdentifier, static_cast<NSString*>(nullptr));
  Assign(mTitle, static_cast<NSString*>(nullptr));
  Assign(mDictionary, static_cast<NSMutableDictionary*>(nullptr));
}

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

NSUIDesignCodes* NSUIDesignCodes::codesWithCodeDictionary(NSDictionary* dictionary) {
  return codesWithCodeString_title_identifier(codeStringFromDictionary(dictionary), defaultTitle(),
                                              defaultIdentifier());
}

NSString* NSUIDesignCodes::beginCodeMarker(NSString* identifier) {
  return NSString::stringWithFormat("%@.%s;\r\n"_ns, identifier, "begin");
}

NSString* NSUIDesignCodes::endCodeMarker(NSString* identifier) {
  return NSString::stringWithFormat("%@.%s;\r\n"_ns, identifier, "end");
}

NSString* NSUIDesignCodes::beginCodeMarker() const { return beginCodeMarker(mIdentifier); }

NSString* NSUIDesignCodes::endCodeMarker() const { return endCodeMarker(mIdentifier); }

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

BOOL NSUIDesignCodes::setCodeString(NSString* text) {
  if (!text) return NO;
  if (!mDictionary) setDictionary(NSMutableDictionary::dictionaryWithCapacity(128));
  mDictionary->removeAllObjects();
  NSMutableString* joined = text->mutableCopy()->autorelease();
  for (NSString* lineEnd : {"\r\n"_ns, "\r"_ns, "\n"_ns})
    joined->replaceOccurrencesOfString_withString_options_range(lineEnd, ""_ns, NSLiteralSearch,
                                                                NSMakeRange(0, joined->length()));
  BOOL found = NO;
  for (id piece : *joined->componentsSeparatedByString(";"_ns)) {
    NSArray* parts = static_cast<NSString*>(piece)->componentsSeparatedByString("="_ns);
    if (parts->count() != 2) continue;  // markers and malformed pieces
    mDictionary->setObject_forKey(parts->objectAtIndex(1), parts->objectAtIndex(0));
    found = YES;
  }
  return found;
}

NSString* NSUIDesignCodes::codeString() const { return codeStringFromDictionary_identifier(mDictionary, mIdentifier); }

void NSUIDesignCodes::setCodeDictionary(NSDictionary* dictionary) {
  setCodeString(codeStringFromDictionary_identifier(dictionary, mIdentifier));
}

NSDictionary* NSUIDesignCodes::codeDictionary() const { return mDictionary->copy()->autorelease(); }

id NSUIDesignCodes::objectForKey(NSString* key) const { return mDictionary->objectForKey(key); }

BOOL NSUIDesignCodes::hasBooleanValue_booleanValue(NSString* key, BOOL flag) const {
  auto* value = dynamic_cast<NSString*>(objectForKey(key));
  return value && (value->intValue() != 0) == flag;
}

BOOL NSUIDesignCodes::isVersionRequiredAndNotMet_versionStringValue(NSString* key, NSString* version) const {
  auto* required = dynamic_cast<NSString*>(objectForKey(key));
  return required &&
         NSString_VersionComparandDoubleValue::compareVersionStrings(required, version) == NSOrderedDescending;
}

BOOL NSUIDesignCodes::isDoubleValueRequiredAndNotMet_versionDoubleValue(NSString* key, double value) const {
  auto* required = dynamic_cast<NSString*>(objectForKey(key));
  return required && required->doubleValue() > value;
}

void NSUIDesignCodes::setIdentifier(NSString* identifier) { Assign(mIdentifier, identifier); }

void NSUIDesignCodes::setTitle(NSString* title) { Assign(mTitle, title); }

void NSUIDesignCodes::setDictionary(NSMutableDictionary* dictionary) { Assign(mDictionary, dictionary); }

NSString* NSUIDesignCodes::description() const {
  return NSString::stringWithFormat("<NSUIDesignCodes title:%@>"_ns, mTitle);
}
