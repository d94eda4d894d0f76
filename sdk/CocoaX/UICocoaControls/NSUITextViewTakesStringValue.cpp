/*
 * Maps the string value of a control onto the whole text of a text view, and copies that value
 * from any sender that answers stringValue.
 */
#include "NSUITextViewTakesStringValue.h"

bool import_NSUITextViewTakesStringValue() { return true; }

NS_DEFINE_CLASS(NSUITextViewTakesStringValue, c) {
  c.property("stringValue", &NSUITextViewTakesStringValue::stringValue, &NSUITextViewTakesStringValue::setStringValue);
  c.method("takeStringValueFrom:", &NSUITextViewTakesStringValue::takeStringValueFrom);
}

NSString* NSUITextViewTakesStringValue::stringValue() const { return NSString::stringWithString(string()); }

void NSUITextViewTakesStringValue::setStringValue(NSString* string) { setString(string); }

void NSUITextViewTakesStringValue::takeStringValueFrom(id sender) {
  // A nil sender, or an answer that is no NSString, passes nil on to setStringValue.
  setStringValue(sender ? dynamic_cast<NSString*>(sender->performSelector("stringValue"_sel)) : nil);
}
