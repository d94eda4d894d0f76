/*
 * Turns values into fixed-pitch rich text for display and turns rich text back into plain strings.
 * The forward path builds a fresh attributed string for whatever it is given, then lays one shared
 * attribute dictionary over it. The reverse path drops the attributes and keeps the characters. An
 * object that yields no text comes out as a marked description, "!!!" forward and "###" backward,
 * while nil stays nil.
 */
#include "NSAttributedString_NSCFString_ValueTransformer.h"

bool import_NSAttributedString_NSCFString_ValueTransformer() { return true; }

namespace {

NSMutableAttributedString* NewRichText(NSString* text) {
  return static_cast<NSMutableAttributedString*>(NSMutableAttributedString::alloc()->initWithString(text));
}

}  // namespace

NS_DEFINE_CLASS(NSAttributedString_NSCFString_ValueTransformer, c) {
  c.classMethod("defaultTextAttributes", &NSAttributedString_NSCFString_ValueTransformer::defaultTextAttributes);
}

Class NSAttributedString_NSCFString_ValueTransformer::transformedValueClass() const {
  return NSAttributedString::class_();
}

NSDictionary* NSAttributedString_NSCFString_ValueTransformer::defaultTextAttributes() {
  // Retained because the factory's result is autoreleased, while the static pointer outlives the
  // pool of the first caller.
  static NSDictionary* const attributes = NSDictionary::dictionaryWithObject_forKey(
      NSFont::userFixedPitchFontOfSize(NSFont::smallSystemFontSize()), NSFontAttributeName)->retain();
  return attributes;
}

id NSAttributedString_NSCFString_ValueTransformer::transformedValue(id value) {
  if (!value) return nil;
  NSMutableAttributedString* result = nullptr;
  if (auto* string = dynamic_cast<NSString*>(value)) {
    result = NewRichText(string);
  } else if (auto* rich = dynamic_cast<NSAttributedString*>(value)) {
    result = static_cast<NSMutableAttributedString*>(rich->mutableCopy());  // the caller's object keeps its own attributes
  } else {
    // An object that answers to string is not asked for stringValue here; a number, for instance,
    // is shown by its stringValue. A result that is not an NSString casts to null and leads to the
    // marker text.
    NSString* text = nullptr;
    if (value->respondsToSelector("string"_sel)) text = dynamic_cast<NSString*>(value->performSelector("string"_sel));
    else if (value->respondsToSelector("stringValue"_sel))
      text = dynamic_cast<NSString*>(value->performSelector("stringValue"_sel));
    if (!text) text = NSString::stringWithFormat("!!!%@(%@)!!!"_ns, value, value->className());
    result = NewRichText(text);
  }
  result->autorelease();
  // Setting replaces where adding would merge, so fonts and colours copied from a rich-text input
  // disappear over the full length.
  result->setAttributes_range(defaultTextAttributes(), NSMakeRange(0, result->length()));
  return result;
}

id NSAttributedString_NSCFString_ValueTransformer::reverseTransformedValue(id value) {
  if (!value) return nil;
  if (auto* rich = dynamic_cast<NSAttributedString*>(value)) return rich->string();
  if (auto* string = dynamic_cast<NSString*>(value)) return string;
  // Unlike the forward direction, an unusable string result falls through to stringValue before
  // the marker is used.
  if (value->respondsToSelector("string"_sel))
    if (auto* text = dynamic_cast<NSString*>(value->performSelector("string"_sel))) return text->copy()->autorelease();
  if (value->respondsToSelector("stringValue"_sel))
    if (auto* text = dynamic_cast<NSString*>(value->performSelector("stringValue"_sel)))
      return text->copy()->autorelease();
  return NSString::stringWithFormat("###%@(%@)###"_ns, value, value->className());
}
