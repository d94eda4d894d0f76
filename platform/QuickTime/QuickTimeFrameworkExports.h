// The QuickTime functions that callers look up by name in QuickTime.framework (those of newer
// releases). The framework holds no QuickTime of its own: its functions forward to the QuickTime of
// the program that loads it, found through this one table, which a program that calls into the
// framework exports. So the framework works on the program's own movies, handles and strings.
#pragma once

#include "MacMemory.h"
#include "Movies.h"

#include <CarbonCore/Files.h>

extern "C" {

struct LumivexQuickTimeExports {
  void (*SampleNumToMediaDecodeTime)(Media, SInt64, TimeValue64*, TimeValue64*);
  OSErr (*QTNewDataReferenceFromFSRefCFString)(const FSRef*, CFStringRef, UInt32, Handle*, OSType*);
};

// In every program that refers to it, exported from there (see CMakeLists.txt).
extern const LumivexQuickTimeExports gLumivexQuickTimeExports;

}

inline constexpr char kLumivexQuickTimeExportsName[] = "gLumivexQuickTimeExports";
