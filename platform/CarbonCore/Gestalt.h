// Gestalt: what the system is. Only the system version is answered.
//
// The system version this platform answers is set here, in one place: kEmulatedSystemVersion, in
// Gestalt form (0x1095 is 10.9.5). The environment variable LUMIVEX_SYSTEM_VERSION overrides it,
// as a number ("0x1085") or as a dotted version ("10.8.5"), so that tests can run as another system.
#pragma once

#include "MacErrors.h"

#include <CoreFoundation/MacTypes.h>

enum : OSType {
  gestaltSystemVersion = 'sysv',
};

inline constexpr SInt32 kEmulatedSystemVersion = 0x1095;

// gestaltUndefSelectorErr for any other selector; paramErr for a null response; gestaltUndefSelectorErr
// too when LUMIVEX_SYSTEM_VERSION is set but is no version.
OSErr Gestalt(OSType selector, SInt32* response);
