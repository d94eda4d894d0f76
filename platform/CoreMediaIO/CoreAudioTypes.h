// The CoreAudio time records that CoreMediaIO properties and attachments carry.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

// These records carry a time in several forms at once, with flag bits in mFlags of AudioTimeStamp
// telling a reader which of its fields hold a value.
struct SMPTETime {
  SInt16 mSubframes;
  SInt16 mSubframeDivisor;
  UInt32 mCounter;
  UInt32 mType;
  UInt32 mFlags;
  SInt16 mHours;
  SInt16 mMinutes;
  SInt16 mSeconds;
  SInt16 mFrames;
};
static_assert(sizeof(SMPTETime) == 24);

enum : UInt32 { kSMPTETimeType24 = 0, kSMPTETimeType25 = 1, kSMPTETimeType30Drop = 2, kSMPTETimeType30 = 3 };
enum : UInt32 { kSMPTETimeValid = 1u << 0, kSMPTETimeRunning = 1u << 1 };

struct AudioTimeStamp {
  Float64 mSampleTime;
  UInt64 mHostTime;
  Float64 mRateScalar;
  UInt64 mWordClockTime;
  SMPTETime mSMPTETime;
  UInt32 mFlags;
  UInt32 mReserved;
};
// Four 8-byte fields, the 24-byte SMPTE record and two 4-byte words make 32 + 24 + 8 = 64, so no
// padding is hidden between them.
static_assert(sizeof(AudioTimeStamp) == 64);

enum : UInt32 {
  kAudioTimeStampSampleTimeValid = 1u << 0,
  kAudioTimeStampHostTimeValid = 1u << 1,
  kAudioTimeStampRateScalarValid = 1u << 2,
  kAudioTimeStampWordClockTimeValid = 1u << 3,
  kAudioTimeStampSMPTETimeValid = 1u << 4,
};
