/*
 * Filters trace lines by module name before they reach standard error, and turns a SMPTE frame
 * counter into clock fields. The environment is read again on each check, so no state is kept
 * between calls.
 */
#include "CMIODebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace CMIO {

bool DebugModuleEnabled(const char* module) {
  const char* modules = std::getenv("CMIO_DEBUG_MODULES");
  if (!modules || !*modules) return false;
  if (std::strcmp(modules, "all") == 0) return true;
  // Commas around both strings make whole names match: "deck" is found in ",deck,clock," but not
  // in ",deckcontrol,".
  const std::string list = std::string(",") + modules + ",";
  return list.find(std::string(",") + module + ",") != std::string::npos;
}

void DebugPrint(const char* module, const char* format, ...) {
  if (!DebugModuleEnabled(module)) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void SMPTETimeBase::CalculateSMPTE_HMSFsFromCounter(SMPTETime& smpte, bool countsDropFrames) {
  UInt32 fps = 30;
  switch (smpte.mType) {
    case kSMPTETimeType24: fps = 24; break;
    case kSMPTETimeType25: fps = 25; break;
    default: fps = 30; break;
  }
  UInt64 frames = smpte.mCounter;
  if (countsDropFrames && smpte.mType == kSMPTETimeType30Drop) {
    // Two frame numbers are skipped each minute except every tenth.
    const UInt64 tenMinutes = 17982, minute = 1798;
    // Counter 1800 gives d = 0 and m = 1800, so 2 is added and 1802 reads as 00:01:00 frame 2. The
    // m > 2 test keeps the unsigned m - 2 from wrapping.
    const UInt64 d = frames / tenMinutes, m = frames % tenMinutes;
    frames += 18 * d + (m > 2 ? 2 * ((m - 2) / minute) : 0);
  }
  smpte.mFrames = SInt16(frames % fps);
  smpte.mSeconds = SInt16(frames / fps % 60);
  smpte.mMinutes = SInt16(frames / fps / 60 % 60);
  // Hours wrap to 0 after 23, so counters a day apart read the same.
  smpte.mHours = SInt16(frames / fps / 3600 % 24);
}

}  // namespace CMIO
