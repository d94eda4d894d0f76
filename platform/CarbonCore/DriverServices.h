// The system's microsecond clock. It is monotonic and starts at an arbitrary point; only
// differences between two readings mean anything.
#pragma once

#include <CoreFoundation/MacTypes.h>

#include <functional>

// Microseconds since an arbitrary start, high word x 2^32 + low word.
void Microseconds(UnsignedWide* microTickCount);

// Replaces the clock behind Microseconds for every thread, so that tests can step time by hand.
// An empty function puts the monotonic clock back.
void SetMicrosecondsClock(std::function<UInt64()> clock);
