// CFDate: a moment in time, in seconds since 2001-01-01 00:00:00 UTC.
#pragma once

#include "CFBase.h"

namespace CF {
class Date;
}

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;
typedef const CF::Date* CFDateRef;

inline constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
inline constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;

// The current time from the system's real-time clock.
CFAbsoluteTime CFAbsoluteTimeGetCurrent();

CFTypeID CFDateGetTypeID();
CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);
CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef date, CFDateRef otherDate);
CFComparisonResult CFDateCompare(CFDateRef date, CFDateRef otherDate, void* context);
