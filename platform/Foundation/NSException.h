// NSException and its passage through C++: raising throws NS::Exception, which carries the exception object;
// @catch (NSException* e) is catch (const NS::Exception& e) { NSException* x = e.exception(); ... }.
#pragma once

#include "NSObject.h"

#include <exception>
#include <string>

class NSString;
class NSDictionary;

extern NSString* const NSGenericException;
extern NSString* const NSRangeException;
extern NSString* const NSInvalidArgumentException;
extern NSString* const NSInternalInconsistencyException;
extern NSString* const NSMallocException;
extern NSString* const NSUndefinedKeyException;
extern NSString* const NSInvalidArchiveOperationException;
extern NSString* const NSInvalidUnarchiveOperationException;

class NSException : public NSObject {
  NS_DECLARE_CLASS(NSException, NSObject)

public:
  static NSException* exceptionWithName_reason_userInfo(NSString* name, NSString* reason, NSDictionary* userInfo);
  NSException* initWithName_reason_userInfo(NSString* name, NSString* reason, NSDictionary* userInfo);
  ~NSException() override;
  [[noreturn]] static void raise_format(NSString* name, NSString* format, ...);
  [[noreturn]] void raise();

  NSString* name() const { return mName; }
  NSString* reason() const { return mReason; }
  NSDictionary* userInfo() const { return mUserInfo; }
  NSString* description() const override;

private:
  NSString* mName = nullptr;
  NSString* mReason = nullptr;
  NSDictionary* mUserInfo = nullptr;
};

namespace NS {

// What travels through C++ when an NSException is raised.
class Exception : public std::exception {
public:
  explicit Exception(NSException* exception);
  Exception(const Exception& other);
  Exception& operator=(const Exception&) = delete;
  ~Exception() override;
  NSException* exception() const { return mException; }
  const char* what() const noexcept override { return mWhat.c_str(); }

private:
  NSException* mException;
  std::string mWhat;
};

// Raises name with a printf-style reason from C++ code of the platform layer.
[[noreturn]] void Raise(NSString* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace NS
