// NSError: a failure's domain, code and description, for calls that report errors by reference.
#pragma once

#include "NSObject.h"

class NSDictionary;
class NSString;

extern NSString* const NSLocalizedDescriptionKey;
extern NSString* const NSOSStatusErrorDomain;

class NSError : public NSObject {
  NS_DECLARE_CLASS(NSError, NSObject)

public:
  ~NSError() override;
  static NSError* errorWithDomain_code_userInfo(NSString* domain, NSInteger code, NSDictionary* userInfo);
  NSString* domain() const { return mDomain; }
  NSInteger code() const { return mCode; }
  NSDictionary* userInfo() const { return mUserInfo; }
  // The user info's NSLocalizedDescriptionKey, else "The operation couldn't be completed. (<domain> error <code>.)"
  NSString* localizedDescription() const;

private:
  NSString* mDomain = nullptr;
  NSInteger mCode = 0;
  NSDictionary* mUserInfo = nullptr;
};
