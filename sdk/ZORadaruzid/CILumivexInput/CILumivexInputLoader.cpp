/*
 * Registers the unit with Core Image through one exported entry point, and lets CILumivexInput
 * decide at load time whether the current host may have it.
 */
#include "CILumivexInputLoader.h"

#include "CILumivexInput.h"

#include <CoreX/CoreMachDebugLog.h>

namespace {

struct UnitLogger {
  UnitLogger() {
    g_CoreMachDebug_LogPrefix = "CILumivexInput";
    CoreMachDebugLogSetUseLogger(1);  // ASL
  }
};
UnitLogger sUnitLogger;

}  // namespace

BOOL CILumivexInputLoader::load(void*) { return CILumivexInput::canLoadClassInRuntimeEnvironment() ? YES : NO; }

extern "C" __attribute__((visibility("default"))) CIPlugInRegistration* CIPlugInLoaderInitFunc() {
  static CILumivexInputLoader loader;
  return &loader;
}
