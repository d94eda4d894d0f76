// Trace lines of the device plug-in, printed under its debug module name when enabled.
#pragma once

#include <CoreMediaIO/CMIODebug.h>

#define CMIO_HARDVIRTUAL_DEBUG_MODULE "CMIO_DAL_PlugIn_Lumivex.Release"

namespace CMIO::DP::HardVirtual {

template <class... Args>
void Trace(const char* format, Args... args) {
  if (CMIO::DebugModuleEnabled(CMIO_HARDVIRTUAL_DEBUG_MODULE)) {
    if constexpr (sizeof...(Args) == 0)
      CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, "%s", format);
    else
      CMIO::DebugPrint(CMIO_HARDVIRTUAL_DEBUG_MODULE, format, args...);
  }
}

}  // namespace CMIO::DP::HardVirtual
