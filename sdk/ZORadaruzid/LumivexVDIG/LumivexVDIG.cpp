// The shared camera component's own start: its logger, before anything in it reports.
#include <CoreX/CoreMachDebugLog.h>

namespace {

struct ComponentLogger {
  ComponentLogger() {
    g_CoreMachDebug_LogPrefix = "Lumivex.VDIG";
    g_CoreMachDebug_LogFileName = "Lumivex.VDIG.log";
    CoreMachDebugLogSetUseLogger(kCoreLogOutputASL);
  }
};

// Constructed before the other initialisers of the component (the shared camera file's path).
__attribute__((init_priority(200))) ComponentLogger sComponentLogger;

}  // namespace
