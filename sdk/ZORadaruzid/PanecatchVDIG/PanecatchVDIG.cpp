// The window-grabbing component's own start: its logger, and its digitizer's dispatch entry (the one its
// Info.plist names).
#include "GRABBER_CAM_DEVICE_ARGB.h"

#include <ZORadaruzid/T_config_VDIG_device/T_VDIG_component.h>

#include <CoreX/CoreMachDebugLog.h>

namespace {

struct ComponentLogger {
  ComponentLogger() {
    g_CoreMachDebug_LogPrefix = "Panecatch.VDIG";
    g_CoreMachDebug_LogFileName = "Panecatch.VDIG.log";
    CoreMachDebugLogSetUseLogger(1);
  }
};

ComponentLogger sComponentLogger;

}  // namespace

extern "C" __attribute__((visibility("default"))) ComponentResult PanecatchVDIG_ComponentDispatch(
    ComponentParameters* params, Handle storage) {
  return T_VDIG_component<GRABBER_CAM_DEVICE_ARGB>::Dispatch(params, storage);
}
