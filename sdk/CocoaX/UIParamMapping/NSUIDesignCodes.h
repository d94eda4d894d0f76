// NSUIDesignCodes: settings as design-code text, the system's exchange format for presets, feeds,
// command files and language presets:
//
//   identifier.begin;\r\n
//   key=value;\r\n        one line per setting, keys in case-insensitive order
//   identifier.end;\r\n
//
// The format has no quoting, so a key or value holding ";", "=", CR or LF cannot be written, nor one holding
// NUL or half of a surrogate pair (the text travels as UTF-8 and C strings): such an entry is left out of the
// text with a VERIFY report instead of being cut, altered or corrupting the entries around it.
#pragma once

#include <Foundation/Foundation.h>

bool import_NSUIDesignCodes();

class NSUIDesignCodes : public NSObject {
  NS_DECLARE_CLASS(NSUIDesignCodes, NSObject)

public:
  ~NSUIDesignCodes() override;

  NSUIDesignCodes* initWithCodeString_title_identifier(NSString* text, NSString* title, NSString* identifier);
  static NSUIDesignCodes* codesWithCodeString_title_identifier(NSString* text, NSString* title, NSString* identifier);
  static NSUIDesignCodes* codesWithCodeString_title(NSString* text, NSString* title);
  static NSUIDesignCodes* codesWithCodeString(NSString* text);
  static NSUIDesignCodes* codesWithCodeDictionary(NSDictionary* dictionary);

  static NSString* codeStringFromDictionary_identifier(NSDictionary* dictionary, NSString* identifier);
  static NSString* codeStringFromDictionary(NSDictionary* dictionary);
  static NSString* beginCodeMarker(NSString* identifier);
  static NSString* endCodeMarker(NSString* identifier);
  NSString* beginCodeMarker() const;
  NSString* endCodeMarker() const;

  // YES when at least one key-value pair was read; the previous settings are replaced (kept for nil).
  BOOL setCodeString(NSString* text);
  NSString* codeString() const;
  void setCodeDictionary(NSDictionary* dictionary);
  NSDictionary* codeDictionary() const;
  id objectForKey(NSString* key) const;

  // Requirement checks of a design against the running program.
  BOOL hasBooleanValue_booleanValue(NSString* key, BOOL flag) const;
  // YES when the key holds a version later than `version` (compared component by component).
  BOOL isVersionRequiredAndNotMet_versionStringValue(NSString* key, NSString* version) const;
  // YES when the key holds a number greater than `value` (compared as numbers).
  BOOL isDoubleValueRequiredAndNotMet_versionDoubleValue(NSString* key, double value) const;

  NSString* identifier() const { return mIdentifier; }
  void setIdentifier(NSString* identifier);
  NSString* title() const { return mTitle; }
  void setTitle(NSString* title);
  NSMutableDictionary* dictionary() const { return mDictionary; }
  void setDictionary(NSMutableDictionary* dictionary);

  NSString* description() const override;

  static NSString* defaultIdentifier();  // "com.q-u-o-r-v-e-l.bookmark"
  static NSString* defaultTitle();       // "Bookmark"

private:
  NSString* mIdentifier = nullptr;
  NSString* mTitle = nullptr;
  NSMutableDictionary* mDictionary = nullptr;
};
