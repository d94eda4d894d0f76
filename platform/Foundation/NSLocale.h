// NSLocale: the user's current locale, by identifier (en_US, de_CH, ...), from the environment's locale
// settings as the C library reads them (LC_ALL, LC_MESSAGES, LANG), without encoding or modifier; en_US when
// none is set or the setting is "C" or "POSIX".
#pragma once

#include "NSObject.h"

class NSString;

class NSLocale : public NSObject {
  NS_DECLARE_CLASS(NSLocale, NSObject)

public:
  ~NSLocale() override;
  // Read again at every call, so that it follows changes of the setting.
  static NSLocale* autoupdatingCurrentLocale();
  static NSLocale* currentLocale();
  NSString* localeIdentifier() const { return mIdentifier; }

private:
  NSString* mIdentifier = nullptr;
};
