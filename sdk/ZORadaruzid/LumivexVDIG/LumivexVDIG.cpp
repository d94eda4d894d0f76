// The shared camera component's own start: its logger first, then the process's shared camera
// file object, whose naming may already report. Both live in this one file so that they are made in
// this order.
#include <ZORadaruzid/T_shmem_cam_device/CoreDebugBundleLogFileName.h>
#include <ZORadaruzid/T_shmem_cam_device/shared_gworld_memory.h>

#include <CoreX/CoreMachDebugLog.h>

namespace {

struct ComponentLogger {
  ComponentLogger() {
    g_CoreMachDebug_LogPrefix = "Lumivex.VDIG";
    g_CoreMachDebug_LogFileName = "Lumivex.VDIG.log";
  }
  CoreDebugBundleLogFileName mLogFileName{"Lumivex.VDIG.%s.log"};  // ASL, and named after the host
};

ComponentLogger sComponentLogger;

}  // namespace

SharedGWorldMemory SharedGWorldMemory::sSingleton;
