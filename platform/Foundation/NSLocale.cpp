/*
 * Derives a locale identifier from environment variables and wraps it in a new autoreleased
 * object, which retains the string until its destructor.
 */
#include "NSLocale.h"

#include "NSString.h"

#include <cstdlib>
#include <string>

NS_DEFINE_CLASS(NSLocale, c) { c.property("localeIdentifier", &NSLocale::localeIdentifier); }

NSLocale::~NSLocale() {
  if (mIdentifier) mIdentifier->release();
}

NSLocale* NSLocale::autoupdatingCurrentLocale() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    // A variable set but empty does not end the search.
    if (value && *value) {
      name = value;
      break;
    }
  }
  name = name.substr(0, name.find_first_of(".@"));
  // Tested after the cut, so "C.UTF-8" becomes "C" and then en_US.
  if (name.empty() || name == "C" || name == "POSIX") name = "en_US";
  NSLocale* locale = new_();
  locale->mIdentifier = NSString::fromUTF8(name)->retain();
  return locale->autorelease();
}

NSLocale* NSLocale::currentLocale() { return autoupdatingCurrentLocale(); }
