// NSNumberFormatter: numbers to texts and back in the conventions of a locale, by default the user's (the
// locale of LC_ALL, LC_NUMERIC or LANG; "C" and "POSIX" read as plain English). Formatting and parsing are
// ICU's number formats.
#pragma once

#include "NSObject.h"

#include <string>

class NSNumber;
class NSString;

typedef NSUInteger NSNumberFormatterStyle;
enum : NSNumberFormatterStyle {
  NSNumberFormatterNoStyle = 0,       // whole numbers, no grouping
  NSNumberFormatterDecimalStyle = 1,  // decimals and the locale's grouping
};

class NSNumberFormatter : public NSObject {
  NS_DECLARE_CLASS(NSNumberFormatter, NSObject)

public:
  ~NSNumberFormatter() override;
  id init() override;

  NSNumberFormatterStyle numberStyle() const { return mStyle; }
  void setNumberStyle(NSNumberFormatterStyle style);
  // The locale's identifier ("de_DE"); the user's when never set.
  NSString* localeIdentifier() const;
  void setLocaleIdentifier(NSString* identifier);

  // The number the whole text spells, or nil when it spells none (or is nil).
  NSNumber* numberFromString(NSString* text) const;
  NSString* stringFromNumber(NSNumber* number) const;

  // The user's locale as the environment names it.
  static std::string UserLocaleIdentifier();

private:
  void reopen();
  NSNumberFormatterStyle mStyle = NSNumberFormatterNoStyle;
  std::string mLocale;
  void* mFormat = nullptr;  // UNumberFormat*
};
