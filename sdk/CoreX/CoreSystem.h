// The version of the running system and the presence of framework functions.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

// A system version in Gestalt form: 0x1085 is 10.8.5, 0x1090 is 10.9.0.
typedef SInt32 CoreSystemName;

class CoreSystem {
public:
  // Gestalt's system version, asked once and kept; 0 (asked again next time) when Gestalt fails.
  static SInt32 GetVersion();
  static bool IsEarlierThanRevision(CoreSystemName version);
  static bool IsAtLeast(CoreSystemName version);
  // Whether the system framework `frameworkName` offers `functionName`.
  static bool SystemFrameworkHasFunction(CFStringRef frameworkName, CFStringRef functionName);
};
