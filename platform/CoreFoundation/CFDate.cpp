/*
 * Wraps one immutable double, the seconds since the start of 2001, as a CF object. Reading,
 * subtracting and comparing dates all go through CFDateGetAbsoluteTime, while the system clock and
 * the calendar functions count from 1970, so a constant shifts between the two.
 */
#include "CFDate.h"

#include "CFRuntime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace CF {

class Date final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFDate");
    return type;
  }
  explicit Date(CFAbsoluteTime at) : Object(Type()), mTime(at) {}
  CFAbsoluteTime Time() const { return mTime; }

  bool Equals(const Object& other) const override { return mTime == static_cast<const Date&>(other).mTime; }
  CFHashCode Hash() const override { return std::hash<double>{}(mTime); }
  // "2001-01-01 00:00:00 +0000"
  std::string Description() const override {
    // floor rounds towards the past on both sides of 2001: a time of -0.5 becomes 978307199 and
    // prints as 2000-12-31 23:59:59.
    const double seconds = std::floor(mTime + kCFAbsoluteTimeIntervalSince1970);
    // Converting a double that time_t cannot hold is undefined, so NaN, infinities and huge values
    // stop here.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return "<CFDate out of range>";
    const std::time_t t = std::time_t(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
  }

private:
  CFAbsoluteTime mTime;
};

namespace {
const Date* AsDate(CFDateRef ref) { return Cast<Date>(ref, Date::Type()); }
}  // namespace
}  // namespace CF

CFAbsoluteTime CFAbsoluteTimeGetCurrent() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(now).count() - kCFAbsoluteTimeIntervalSince1970;
}

CFTypeID CFDateGetTypeID() { return CF::Date::Type(); }

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) { return new CF::Date(at); }

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
  const auto* d = CF::AsDate(date);
  return d ? d->Time() : 0;
}

// Positive when `date` is the later one. A null date counts as 0, the first moment of 2001.
CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef date, CFDateRef otherDate) {
  return CFDateGetAbsoluteTime(date) - CFDateGetAbsoluteTime(otherDate);
}

CFComparisonResult CFDateCompare(CFDateRef date, CFDateRef otherDate, void*) {
  const CFAbsoluteTime a = CFDateGetAbsoluteTime(date), b = CFDateGetAbsoluteTime(otherDate);
  return a < b ? kCFCompareLessThan : a > b ? kCFCompareGreaterThan : kCFCompareEqualTo;
}
