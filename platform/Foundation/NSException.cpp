/*
 * Creates exception objects and throws them as C++ exceptions. Each raising path wraps an
 * NSException in NS::Exception, which holds a reference for as long as any copy of the wrapper
 * lives, so a handler can use the object without owning it. The wrapper also builds its what()
 * text once, when it is first constructed.
 */
#include "NSException.h"

#include "NSDictionary.h"
#include "NSString.h"

#include <cstdarg>
#include <cstdio>

NSString* const NSGenericException = NSString::constant("NSGenericException");
NSString* const NSRangeException = NSString::constant("NSRangeException");
NSString* const NSInvalidArgumentException = NSString::constant("NSInvalidArgumentException");
NSString* const NSInternalInconsistencyException = NSString::constant("NSInternalInconsistencyException");
NSString* const NSMallocException = NSString::constant("NSMallocException");
// The text differs from the symbol's name, so compare with this constant rather than with a
// spelled-out string.
NSString* const NSUndefinedKeyException = NSString::constant("NSUnknownKeyException");
NSString* const NSInvalidArchiveOperationException = NSString::constant("NSInvalidArchiveOperationException");
NSString* const NSInvalidUnarchiveOperationException = NSString::constant("NSInvalidUnarchiveOperationException");

NS_DEFINE_CLASS(NSException, c) {
  c.property("name", &NSException::name);
  c.property("reason", &NSException::reason);
  c.property("userInfo", &NSException::userInfo);
}

NSException* NSException::exceptionWithName_reason_userInfo(NSString* name, NSString* reason, NSDictionary* userInfo) {
  return alloc()->initWithName_reason_userInfo(name, reason, userInfo)->autorelease();
}

NSException* NSException::initWithName_reason_userInfo(NSString* name, NSString* reason, NSDictionary* userInfo) {
  // Name and reason are copied, so a caller's mutable string cannot change them later; the user
  // info is only retained and stays shared.
  mName = name ? name->copy() : nullptr;
  mReason = reason ? reason->copy() : nullptr;
  mUserInfo = userInfo ? userInfo->retain() : nullptr;
  return this;
}

NSException::~NSException() {
  if (mName) mName->release();
  if (mReason) mReason->release();
  if (mUserInfo) mUserInfo->release();
}

void NSException::raise_format(NSString* name, NSString* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  NSString* reason = NSString::alloc()->initWithFormat_arguments(format, arguments);
  va_end(arguments);
  NSException* exception = alloc()->initWithName_reason_userInfo(name, reason, nullptr);
  reason->release();
  // The wrapper must take its reference before the local one is released: the count goes from 1 to
  // 2 and back to 1, leaving the wrapper as owner.
  NS::Exception thrown(exception);
  exception->release();
  throw thrown;
}

void NSException::raise() { throw NS::Exception(this); }

NSString* NSException::description() const { return mReason ? mReason : mName; }

// The exception must not be null. A name "A" with reason "b" gives "A: b"; without a reason the
// text is the name alone.
NS::Exception::Exception(NSException* exception) : mException(exception->retain()) {
  const char* name = exception->name() ? exception->name()->UTF8String() : "NSException";
  mWhat = name;
  if (exception->reason()) mWhat += std::string(": ") + exception->reason()->UTF8String();
}

// Each copy takes its own reference because each destructor releases one.
NS::Exception::Exception(const Exception& other) : std::exception(other), mException(other.mException->retain()), mWhat(other.mWhat) {}

NS::Exception::~Exception() { mException->release(); }

void NS::Raise(NSString* name, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char small[512];
  // The first pass consumes its argument list, so it works on a copy and leaves the original for a
  // second pass.
  va_list copy;
  va_copy(copy, arguments);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string reason;
  // n leaves out the terminator: 511 characters fit the 512 bytes, while 512 need the second pass
  // into a string of 513, cut back to 512 afterwards. A negative n, a formatting failure, leaves
  // the reason empty.
  if (n >= 0 && size_t(n) < sizeof small) {
    reason = small;
  } else if (n >= 0) {
    reason.resize(size_t(n) + 1);
    std::vsnprintf(reason.data(), reason.size(), format, arguments);
    reason.resize(size_t(n));
  }
  va_end(arguments);
  NSString* text = NSString::alloc()->initWithUTF8String(reason.c_str());
  NSException* exception = NSException::alloc()->initWithName_reason_userInfo(name, text, nullptr);
  text->release();
  Exception thrown(exception);
  exception->release();
  throw thrown;
}
