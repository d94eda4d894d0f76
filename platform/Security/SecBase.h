// Status codes and flags of the code-signing calls.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef uint32_t SecCSFlags;

enum : SecCSFlags {
  kSecCSDefaultFlags = 0,
  kSecCSInternalInformation = 1 << 0,
  kSecCSSigningInformation = 1 << 1,
  kSecCSRequirementInformation = 1 << 2,
};

enum : OSStatus {
  errSecSuccess = 0,
  errSecParam = -50,
  errSecCSSignatureFailed = -67061,
  errSecCSUnsigned = -67062,
};
