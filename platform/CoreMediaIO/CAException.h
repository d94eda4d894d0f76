// The exception the device-plug-in framework throws; its status is what the host gets back.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

class CAException {
public:
  explicit CAException(OSStatus error) : mError(error) {}
  OSStatus GetError() const { return mError; }

private:
  OSStatus mError;
};

// Throws CAException(status) when the condition is false.
inline void ThrowIfNot(bool condition, OSStatus status) {
  if (!condition) throw CAException(status);
}
inline void ThrowIfError(OSStatus status) {
  if (status != 0) throw CAException(status);
}
