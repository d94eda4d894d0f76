/*
 * Builds autoreleased errors that own copies of their domain and user info, and produces a
 * readable message from them on request.
 */
#include "NSError.h"

#include "NSDictionary.h"
#include "NSString.h"

NSString* const NSLocalizedDescriptionKey = "NSLocalizedDescription"_ns;
NSString* const NSOSStatusErrorDomain = "NSOSStatusErrorDomain"_ns;

NS_DEFINE_CLASS(NSError, c) {
  c.property("domain", &NSError::domain);
  c.property("code", &NSError::code);
  c.property("localizedDescription", &NSError::localizedDescription);
}

NSError::~NSError() {
  if (mDomain) mDomain->release();
  if (mUserInfo) mUserInfo->release();
}

NSError* NSError::errorWithDomain_code_userInfo(NSString* domain, NSInteger code, NSDictionary* userInfo) {
  NSError* error = new_()->autorelease();
  error->mDomain = domain ? domain->copy() : nullptr;
  error->mCode = code;
  error->mUserInfo = userInfo ? userInfo->copy() : nullptr;
  return error;
}

NSString* NSError::localizedDescription() const {
  // An entry that is missing or not a string falls through to the general text: domain "Disk" with
  // code 5 ends in "(Disk error 5.)".
  if (mUserInfo)
    if (auto* text = dynamic_cast<NSString*>(mUserInfo->objectForKey(NSLocalizedDescriptionKey))) return text;
  return NSString::stringWithFormat("The operation couldn't be completed. (%@ error %ld.)"_ns, mDomain, long(mCode));
}
