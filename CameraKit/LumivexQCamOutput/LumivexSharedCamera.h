// The application's client of the shared camera component "Lumivex.VDIG.component" (base name
// "Lumivex.VDIG"): one per process, made on first use.
#pragma once

#include <ZORadaruzid/T_shmem_cam_device/shared_vdig_bundle.h>

enum : int {
  LUMIVEX_Uninstall = 0,
  LUMIVEX_Install = 1,
};

shared_vdig_bundle& LumivexSharedCamera();
