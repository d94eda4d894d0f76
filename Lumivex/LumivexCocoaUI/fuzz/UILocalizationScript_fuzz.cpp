// Language presets from outside (files, the feed): any bytes as a design-code text. What is read is a language
// of texts, and writing it and reading it again gives the same language.
#include <LumivexCocoaUI/UILocalizationScript.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NS::AutoreleasePool pool;
  NSString* text = NSString::alloc()->initWithBytes_length_encoding(data, size, NSUTF8StringEncoding);
  if (!text) return 0;
  text->autorelease();
  NSDictionary* language = UILocalizationScript::CheckedLanguage(UILocalizationScript::DictionaryFromScript(text));
  if (!language) abort();
  NSDictionary* again = UILocalizationScript::DictionaryFromScript(UILocalizationScript::ScriptFromDictionary(language));
  for (id key : *language) {
    auto* value = static_cast<NSString*>(language->objectForKey(key));
    // Entries design code can hold come back unchanged; the others are left out, never cut.
    id back = again->objectForKey(key);
    const bool writable = UILocalizationScript::IsWritableValue(value) &&
                          UILocalizationScript::IsWritableValue(static_cast<NSString*>(key));
    if (writable ? !back || !value->isEqualToString(static_cast<NSString*>(back)) : back != nil) abort();
  }
  return 0;
}
