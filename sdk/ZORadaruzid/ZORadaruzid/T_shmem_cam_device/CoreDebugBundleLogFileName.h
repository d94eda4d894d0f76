// The log file name of a component: selects the ASL destination and, when the host process's main
// bundle has an identifier, names the log file from `format` ("Lumivex.VDIG.%s.log") and that
// identifier. Without one the name the component set stays.
#pragma once

#include <cstddef>

class CoreDebugBundleLogFileName {
public:
  static constexpr size_t kLogFileNameSize = 1024;

  // `format` holds one %s and nothing else to format.
  explicit CoreDebugBundleLogFileName(const char* format);
  CoreDebugBundleLogFileName(const CoreDebugBundleLogFileName&) = delete;
  CoreDebugBundleLogFileName& operator=(const CoreDebugBundleLogFileName&) = delete;

  // Empty when the host has no bundle identifier.
  const char* Get() const { return mLogFileName; }

private:
  char mLogFileName[kLogFileNameSize] = {};
};
