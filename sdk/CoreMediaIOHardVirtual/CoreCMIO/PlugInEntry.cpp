// The bundle's executable: links the plug-in's classes in, so that CMIO_PlugInFactory is found by name.
#include "PlugIn.h"

extern "C" __attribute__((visibility("default"), used)) void* CMIO_PlugInFactory_Anchor() {
  return reinterpret_cast<void*>(&CMIO_PlugInFactory);
}
