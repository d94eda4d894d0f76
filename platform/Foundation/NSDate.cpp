/*
 * Keeps an instant as one double of seconds from the 2001 reference date and derives the rest from
 * it. The factories shift their argument to that scale and end in
 * dateWithTimeIntervalSinceReferenceDate, which returns an autoreleased object; comparisons,
 * differences and text read mTime back. CF::AbsoluteTimeNow is used on the same scale and needs no
 * offset, whereas counts from 1970 are moved by kSince1970.
 */
#include "NSDate.h"

#include "NSString.h"

#include <CoreFoundation/CFRunLoopImplementation.h>

#include <cmath>
#include <ctime>
#include <functional>

namespace {
constexpr double kSince1970 = 978307200.0;  // seconds from 1970 to 2001
}

NS_DEFINE_CLASS(NSDate, c) {
  c.property("timeIntervalSinceReferenceDate", &NSDate::timeIntervalSinceReferenceDate);
  c.property("timeIntervalSince1970", &NSDate::timeIntervalSince1970);
  c.method("compare:", &NSDate::compare);
}

NSTimeInterval NSDate::timeIntervalSinceReferenceDate_now() { return CF::AbsoluteTimeNow(); }

NSDate* NSDate::initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  mTime = seconds;
  return this;
}

NSDate* NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  return alloc()->initWithTimeIntervalSinceReferenceDate(seconds)->autorelease();
}

NSDate* NSDate::date() { return dateWithTimeIntervalSinceReferenceDate(CF::AbsoluteTimeNow()); }

NSDate* NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
  return dateWithTimeIntervalSinceReferenceDate(CF::AbsoluteTimeNow() + seconds);
}

// An argument of 978307200 gives mTime 0, and an argument of 0 gives -978307200.
NSDate* NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
  return dateWithTimeIntervalSinceReferenceDate(seconds - kSince1970);
}

NSDate* NSDate::distantFuture() { return dateWithTimeIntervalSinceReferenceDate(63113904000.0); }

NSDate* NSDate::distantPast() { return dateWithTimeIntervalSinceReferenceDate(-63114076800.0); }

NSTimeInterval NSDate::timeIntervalSinceNow() const { return mTime - CF::AbsoluteTimeNow(); }

// A nil date counts as the reference date, time 0, so the result is then mTime itself; compare
// treats nil the same way.
NSTimeInterval NSDate::timeIntervalSinceDate(NSDate* other) const { return other ? mTime - other->mTime : mTime; }

NSTimeInterval NSDate::timeIntervalSince1970() const { return mTime + kSince1970; }

NSDate* NSDate::dateByAddingTimeInterval(NSTimeInterval seconds) const {
  return dateWithTimeIntervalSinceReferenceDate(mTime + seconds);
}

NSComparisonResult NSDate::compare(NSDate* other) const {
  const double t = other ? other->mTime : 0;
  return mTime < t ? NSOrderedAscending : mTime > t ? NSOrderedDescending : NSOrderedSame;
}

BOOL NSDate::isEqualToDate(NSDate* other) const { return other && other->mTime == mTime; }

// On a tie or a nil argument the receiver itself is returned, without an extra retain; laterDate
// does likewise.
NSDate* NSDate::earlierDate(NSDate* other) const {
  return const_cast<NSDate*>(other && other->mTime < mTime ? other : this);
}

NSDate* NSDate::laterDate(NSDate* other) const { return const_cast<NSDate*>(other && other->mTime > mTime ? other : this); }

BOOL NSDate::isEqual(id object) const {
  auto* other = dynamic_cast<NSDate*>(object);
  return other && isEqualToDate(other);
}

NSUInteger NSDate::hash() const { return std::hash<double>{}(mTime); }

NSString* NSDate::description() const {
  // Floor keeps fractions before 1970 in the right second: -0.5 becomes -1 and prints 23:59:59 of
  // the day before, where a plain cast would cut it to 0.
  const time_t seconds = time_t(std::floor(mTime + kSince1970));
  tm utc;
  gmtime_r(&seconds, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
  return NSString::stringWithUTF8String(text);
}
