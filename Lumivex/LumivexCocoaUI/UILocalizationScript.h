// Language presets as design-code texts: one key path=text a line. What is read from a preset, a feed or the
// saved settings is checked here: only text-to-text entries make a language.
#pragma once

#include <Foundation/Foundation.h>

namespace UILocalizationScript {
// The key paths and texts of a design-code text; an empty dictionary for nil or a text that does not parse.
NSDictionary* DictionaryFromScript(NSString* text);
// The design-code text of a dictionary.
NSString* ScriptFromDictionary(NSDictionary* dictionary);
// The entries of `language` whose key and value are both texts; nil when it is no dictionary.
NSDictionary* CheckedLanguage(id language, NSUInteger* dropped = nullptr);
// Whether a text can be a value of design code (no "=", ";", CR, LF or NUL).
bool IsWritableValue(NSString* text);
}  // namespace UILocalizationScript
