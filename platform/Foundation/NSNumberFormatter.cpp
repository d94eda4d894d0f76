/*
 * Converts between numbers and text through one ICU number format that each formatter owns. Style
 * and locale are inputs to that format: init and both setters store their value and call reopen(),
 * which closes the old format and opens a new one. If ICU cannot open one, mFormat stays null and
 * both conversions answer nil.
 */
#include "NSNumberFormatter.h"

#include "NSString.h"
#include "NSValue.h"

#include <unicode/unum.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

UNumberFormat* Format(void* p) { return static_cast<UNumberFormat*>(p); }

}  // namespace

NS_DEFINE_CLASS(NSNumberFormatter, c) {
  c.property("numberStyle", &NSNumberFormatter::numberStyle, &NSNumberFormatter::setNumberStyle);
  c.method("numberFromString:", &NSNumberFormatter::numberFromString);
  c.method("stringFromNumber:", &NSNumberFormatter::stringFromNumber);
}

std::string NSNumberFormatter::UserLocaleIdentifier() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset: with LC_ALL empty and LC_NUMERIC "de_DE.UTF-8" the answer
    // is "de_DE".
    if (value && *value) {
      name = value;
      break;
    }
  }
  std::string id = name ? name : "";
  // "de_DE.UTF-8@euro" names the locale "de_DE".
  id = id.substr(0, id.find_first_of(".@"));
  if (id.empty() || id == "C" || id == "POSIX") return "en_US_POSIX";
  return id;
}

id NSNumberFormatter::init() {
  if (!NSObject::init()) return nil;
  mLocale = UserLocaleIdentifier();
  reopen();
  return this;
}

NSNumberFormatter::~NSNumberFormatter() {
  if (mFormat) unum_close(Format(mFormat));
}

void NSNumberFormatter::reopen() {
  if (mFormat) unum_close(Format(mFormat));
  // Cleared before opening, so a failed open leaves null rather than a pointer to the closed
  // format.
  mFormat = nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, mLocale.c_str(), nullptr, &status);
  if (U_FAILURE(status)) return;
  // In en_US, 1234.5678 formats as "1235" without a style and as "1,234.568" with the decimal one.
  if (mStyle == NSNumberFormatterNoStyle) {
    unum_setAttribute(format, UNUM_MAX_FRACTION_DIGITS, 0);
    unum_setAttribute(format, UNUM_GROUPING_USED, 0);
  } else {
    unum_setAttribute(format, UNUM_MAX_FRACTION_DIGITS, 3);
  }
  unum_setAttribute(format, UNUM_LENIENT_PARSE, 0);
  mFormat = format;
}

void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style) {
  mStyle = style;
  reopen();
}

NSString* NSNumberFormatter::localeIdentifier() const { return NSString::fromUTF8(mLocale); }

void NSNumberFormatter::setLocaleIdentifier(NSString* identifier) {
  mLocale = identifier ? identifier->utf8() : UserLocaleIdentifier();
  reopen();
}

NSNumber* NSNumberFormatter::numberFromString(NSString* text) const {
  if (!text || !mFormat) return nil;
  const std::u16string& chars = text->characters();
  // The length bound also keeps the int32_t casts below exact.
  if (chars.empty() || chars.size() > 1024) return nil;
  UErrorCode status = U_ZERO_ERROR;
  int32_t position = 0;
  const double value = unum_parseDouble(Format(mFormat), reinterpret_cast<const UChar*>(chars.data()),
                                        int32_t(chars.size()), &position, &status);
  // The whole text must be the number, and a finite one.
  if (U_FAILURE(status) || position != int32_t(chars.size()) || !std::isfinite(value)) return nil;
  // Under the decimal style "3.0" answers a long long 3 and "3.5" a double. The bound stays under
  // the long long maximum of about 9.22e18, so a whole number that passes it fits the cast.
  if (mStyle == NSNumberFormatterNoStyle || (value == std::floor(value) && std::fabs(value) < 9.2e18))
    return NSNumber::numberWithLongLong((long long)value);
  return NSNumber::numberWithDouble(value);
}

NSString* NSNumberFormatter::stringFromNumber(NSNumber* number) const {
  if (!number || !mFormat) return nil;
  UChar buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = unum_formatDouble(Format(mFormat), number->doubleValue(), buffer, 128, nullptr, &status);
  // Text longer than the buffer is a failure status in ICU, so it answers nil; an exact fit needs
  // no terminator because the length is passed on.
  if (U_FAILURE(status) || length < 0 || length > 128) return nil;
  return NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(buffer), NSUInteger(length));
}
