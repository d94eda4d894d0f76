// The IOSurface use counts, which other processes read to see that a surface is still in use. Our
// IOSurface library is always linked, so the functions are called directly; a null surface answers
// 0 or false.
#pragma once

#include <IOSurface/IOSurface.h>

class UIOSurfaceAPI {
public:
  static void surfaceIncrementUseCount(IOSurfaceRef surface);
  static void surfaceDecrementUseCount(IOSurfaceRef surface);
  static int surfaceGetUseCount(IOSurfaceRef surface);
  static bool surfaceIsInUse(IOSurfaceRef surface);
};

bool import_UIOSurfaceAPI();
