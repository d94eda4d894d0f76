/*
 * Guards the IOSurface use-count calls against null, so a holder without a surface needs no test;
 * an increment has to be balanced by a decrement later.
 */
#include "UIOSurfaceAPI.h"

void UIOSurfaceAPI::surfaceIncrementUseCount(IOSurfaceRef surface) {
  if (surface) IOSurfaceIncrementUseCount(surface);
}

void UIOSurfaceAPI::surfaceDecrementUseCount(IOSurfaceRef surface) {
  if (surface) IOSurfaceDecrementUseCount(surface);
}

int UIOSurfaceAPI::surfaceGetUseCount(IOSurfaceRef surface) { return surface ? IOSurfaceGetUseCount(surface) : 0; }

bool UIOSurfaceAPI::surfaceIsInUse(IOSurfaceRef surface) { return surface && IOSurfaceIsInUse(surface); }

bool import_UIOSurfaceAPI() { return true; }
