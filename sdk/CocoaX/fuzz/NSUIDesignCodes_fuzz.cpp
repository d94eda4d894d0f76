// libFuzzer target for the design-code reader and writer. The first byte picks how the rest becomes a text
// (UTF-8, or UTF-16 code units so that NUL and half surrogate pairs reach the reader); the text is read,
// written and read again, and the second reading must hold every entry of the first that the text can carry.
#include "../UIParamMapping/NSString_VersionComparandDoubleValue.h"
#include "../UIParamMapping/NSUIDesignCodes.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstdlib>
#include <string>

namespace {

bool Carriable(NSString* text) {
  const std::u16string& chars = text->characters();
  for (size_t i = 0; i < chars.size(); ++i) {
    const char16_t c = chars[i];
    if (c == ';' || c == '=' || c == '\r' || c == '\n') std::abort();  // the reader never gives these
    if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF)) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == chars.size() || chars[i + 1] < 0xDC00 || chars[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

NSString* TextOf(const uint8_t* bytes, size_t size) {
  if (size == 0) return nil;
  if ((bytes[0] & 1) == 0)
    return NSString::fromUTF8(std::string_view(reinterpret_cast<const char*>(bytes + 1), size - 1));
  std::u16string units;
  for (size_t i = 1; i + 1 < size; i += 2) units += char16_t(bytes[i] | bytes[i + 1] << 8);
  return NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(units.data()), units.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreMachDebugLogSetUseLogger(kCoreLogOutputSyslog);  // refused entries report; keep them off the terminal
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  NS::AutoreleasePool pool;
  NSString* text = TextOf(bytes, size);
  if (!text) return 0;
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeString(text);
  NSDictionary* first = codes->codeDictionary();
  if (bool(codes->setCodeString(text)) != (first->count() > 0)) std::abort();

  NSMutableDictionary* expected = NSMutableDictionary::dictionary();
  for (id key : *first) {
    auto* value = static_cast<NSString*>(first->objectForKey(key));
    if (Carriable(static_cast<NSString*>(key)) && Carriable(value)) expected->setObject_forKey(value, key);
  }
  NSString* written = NSUIDesignCodes::codeStringFromDictionary(first);
  // What was written travels as UTF-8 without change.
  NSString* travelled = NSString::fromUTF8(written->utf8());
  if (!travelled || !travelled->isEqual(written)) std::abort();
  NSUIDesignCodes* again = NSUIDesignCodes::codesWithCodeString(travelled);
  if (!again->codeDictionary()->isEqual(expected)) std::abort();
  if (!again->codeString()->isEqual(written)) std::abort();  // a second writing changes nothing

  // Version checks on what was read: antisymmetric, and a version is never required above itself.
  int checked = 0;
  NSString* previous = "10.6.8"_ns;
  for (id key : *first) {
    if (++checked > 8) break;
    auto* value = static_cast<NSString*>(first->objectForKey(key));
    using namespace NSString_VersionComparandDoubleValue;
    if (compareVersionStrings(value, previous) != -compareVersionStrings(previous, value)) std::abort();
    if (codes->isVersionRequiredAndNotMet_versionStringValue(static_cast<NSString*>(key), value)) std::abort();
    (void)stringVersionComparandDoubleValue(value);
    (void)codes->isDoubleValueRequiredAndNotMet_versionDoubleValue(static_cast<NSString*>(key), 1.5);
    (void)codes->hasBooleanValue_booleanValue(static_cast<NSString*>(key), YES);
    previous = value;
  }
  return 0;
}
