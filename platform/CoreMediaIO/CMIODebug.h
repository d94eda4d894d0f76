// Trace lines of device plug-ins: written to standard error when the debug setting CMIO_DEBUG_MODULES
// (a comma-separated list of module names, or "all") names the module.
#pragma once

#include <CoreMediaIO/CoreAudioTypes.h>

#include <cstdint>

namespace CMIO {

bool DebugModuleEnabled(const char* module);
void DebugPrint(const char* module, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Hours, minutes, seconds and frames of a SMPTE counter at the record's frame rate.
struct SMPTETimeBase {
  static void CalculateSMPTE_HMSFsFromCounter(SMPTETime& smpte, bool countsDropFrames);
};

}  // namespace CMIO
