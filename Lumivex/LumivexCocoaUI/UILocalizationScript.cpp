/*
 * Converts design-code text to a dictionary and back through NSUIDesignCodes. Reading does not
 * check entry types, so a caller that needs text-only entries passes the result through
 * CheckedLanguage.
 */
#include "UILocalizationScript.h"

#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>

namespace UILocalizationScript {

NSDictionary* DictionaryFromScript(NSString* text) {
  NSUIDesignCodes* codes = text ? NSUIDesignCodes::codesWithCodeString(text) : nullptr;
  NSDictionary* dictionary = codes ? codes->codeDictionary() : nullptr;
  return dictionary ? dictionary : NSDictionary::dictionary();
}

NSString* ScriptFromDictionary(NSDictionary* dictionary) {
  return NSUIDesignCodes::codeStringFromDictionary(dictionary ? dictionary : NSDictionary::dictionary());
}

NSDictionary* CheckedLanguage(id language, NSUInteger* dropped) {
  // Reset before the type check, so the count is 0 even when nil is returned.
  if (dropped) *dropped = 0;
  auto* dictionary = dynamic_cast<NSDictionary*>(language);
  if (!dictionary) return nil;
  NSMutableDictionary* checked = NSMutableDictionary::dictionaryWithCapacity(dictionary->count());
  for (id key : *dictionary) {
    id value = dictionary->objectForKey(key);
    // Two text pairs and one number value give two entries and a count of 1.
    if (dynamic_cast<NSString*>(key) && dynamic_cast<NSString*>(value))
      checked->setObject_forKey(value, key);
    else if (dropped)
      ++*dropped;
  }
  return checked;
}

bool IsWritableValue(NSString* text) {
  if (!text) return false;
  // An empty text passes; "a=b" fails at its second character.
  for (char16_t c : text->characters())
    if (c == ';' || c == '=' || c == '\r' || c == '\n' || c == 0) return false;
  return true;
}

}  // namespace UILocalizationScript
