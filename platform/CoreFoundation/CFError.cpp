/*
 * Implements an immutable error value built from a domain string, a code and an optional
 * dictionary. The constructor takes its own copies, and the C functions cast the reference first
 * and then read from the object. Get functions lend what the error owns, while Copy functions hand
 * back a reference the caller must release. A description comes from the dictionary when it holds
 * one, otherwise it is composed from domain and code.
 */
#include "CFError.h"

#include "CFRuntime.h"
#include "CFString.h"
#include "CFStringObject.h"

#include <cstdio>

const CFErrorDomain kCFErrorDomainPOSIX = CFSTR("NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFSTR("NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFSTR("NSCocoaErrorDomain");
const CFStringRef kCFErrorLocalizedDescriptionKey = CFSTR("NSLocalizedDescription");
const CFStringRef kCFErrorLocalizedFailureReasonKey = CFSTR("NSLocalizedFailureReason");
const CFStringRef kCFErrorUnderlyingErrorKey = CFSTR("NSUnderlyingError");

namespace CF {

class Error final : public Object {
public:
  // The type is registered on the first call and kept in a local static, whose initialisation C++
  // runs once even with several threads.
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFError");
    return type;
  }
  // mUserInfo is never null: a missing dictionary becomes an empty one, so lookups need no null
  // test. Copying keeps later changes to the caller's objects out of the error.
  Error(CFStringRef domain, CFIndex code, CFDictionaryRef userInfo)
      : Object(Type()),
        mDomain(CFStringCreateCopy(nullptr, domain)),
        mCode(code),
        mUserInfo(userInfo ? CFDictionaryCreateCopy(nullptr, userInfo)
                           : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                &kCFTypeDictionaryValueCallBacks)) {}
  ~Error() override {
    CFRelease(mDomain);
    CFRelease(mUserInfo);
  }

  CFStringRef Domain() const { return mDomain; }
  CFIndex Code() const { return mCode; }
  CFDictionaryRef UserInfo() const { return mUserInfo; }

  std::string Description() const override {
    CFStringRef d = CFErrorCopyDescription(this);
    std::string text = AsString(d) ? AsString(d)->UTF8() : "";
    CFRelease(d);
    return text;
  }

private:
  CFStringRef mDomain;
  CFIndex mCode;
  CFDictionaryRef mUserInfo;
};

namespace {
const Error* AsError(CFErrorRef ref) { return Cast<Error>(ref, Error::Type()); }
}  // namespace
}  // namespace CF

CFTypeID CFErrorGetTypeID() { return CF::Error::Type(); }

CFErrorRef CFErrorCreate(CFAllocatorRef, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo) {
  // A domain that is not a string yields null; CFErrorCopyDescription depends on this when it
  // dereferences the domain unchecked.
  if (!CF::AsString(domain)) return nullptr;
  return new CF::Error(domain, code, userInfo);
}

CFErrorDomain CFErrorGetDomain(CFErrorRef error) {
  const auto* e = CF::AsError(error);
  return e ? e->Domain() : nullptr;
}

CFIndex CFErrorGetCode(CFErrorRef error) {
  const auto* e = CF::AsError(error);
  return e ? e->Code() : 0;
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef error) {
  const auto* e = CF::AsError(error);
  return e ? static_cast<CFDictionaryRef>(CFRetain(e->UserInfo())) : nullptr;
}

CFStringRef CFErrorCopyDescription(CFErrorRef error) {
  const auto* e = CF::AsError(error);
  if (!e) return nullptr;
  const void* described = CFDictionaryGetValue(e->UserInfo(), kCFErrorLocalizedDescriptionKey);
  // A stored value that is not a string is passed over, and the sentence below is used instead.
  if (CF::AsString(static_cast<CFStringRef>(described))) return static_cast<CFStringRef>(CFRetain(described));
  // Code 2 in NSPOSIXErrorDomain ends in "(NSPOSIXErrorDomain error 2.)"; snprintf cuts a text
  // that exceeds 512 bytes.
  char text[512];
  std::snprintf(text, sizeof text, "The operation couldn\u2019t be completed. (%s error %ld.)",
                CF::AsString(e->Domain())->UTF8().c_str(), e->Code());
  return CF::MakeString(text);
}

CFStringRef CFErrorCopyFailureReason(CFErrorRef error) {
  const auto* e = CF::AsError(error);
  const void* reason = e ? CFDictionaryGetValue(e->UserInfo(), kCFErrorLocalizedFailureReasonKey) : nullptr;
  return reason ? static_cast<CFStringRef>(CFRetain(reason)) : nullptr;
}
