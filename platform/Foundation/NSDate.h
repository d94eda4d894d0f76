// NSDate: a point in time, seconds since 1 January 2001 00:00:00 UTC.
#pragma once

#include "NSObject.h"

class NSString;

// Holds one value that only the initializer writes, which is what lets copyWithZone return the
// same object with one more reference.
class NSDate : public NSObject {
  NS_DECLARE_CLASS(NSDate, NSObject)

public:
  static NSDate* date();
  static NSDate* dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
  static NSDate* dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  static NSDate* dateWithTimeIntervalSince1970(NSTimeInterval seconds);
  static NSDate* distantFuture();
  static NSDate* distantPast();
  // Needs a name of its own because C++ does not let a static and a non-static member function
  // share a name and parameter list.
  static NSTimeInterval timeIntervalSinceReferenceDate_now();  // +timeIntervalSinceReferenceDate
  // Writes into the receiver and returns it, so it can be chained straight after alloc().
  NSDate* initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);

  NSTimeInterval timeIntervalSinceReferenceDate() const { return mTime; }
  NSTimeInterval timeIntervalSinceNow() const;
  NSTimeInterval timeIntervalSinceDate(NSDate* other) const;
  NSTimeInterval timeIntervalSince1970() const;
  NSDate* dateByAddingTimeInterval(NSTimeInterval seconds) const;
  NSComparisonResult compare(NSDate* other) const;
  BOOL isEqualToDate(NSDate* other) const;
  NSDate* earlierDate(NSDate* other) const;
  NSDate* laterDate(NSDate* other) const;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  NSString* description() const override;  // "2001-01-01 00:00:00 +0000"
  id copyWithZone(NSZone*) const override { return retain(); }

private:
  // A date that is allocated but not initialized further stands at the reference date.
  NSTimeInterval mTime = 0;
};
