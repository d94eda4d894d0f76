#include "CoreDebugBundleLogFileName.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstdio>
#include <string>

CoreDebugBundleLogFileName::CoreDebugBundleLogFileName(const char* format) {
  CoreMachDebugLogSetUseLogger(kCoreLogOutputASL);
  if (!format) return;
  CFBundleRef main = CFBundleGetMainBundle();
  // The key is made here rather than taken from the bundle library's constant: this runs while the
  // component loads, possibly before that constant exists.
  CFTypeRef value = main ? CFBundleGetValueForInfoDictionaryKey(main, CFSTR("CFBundleIdentifier")) : nullptr;
  if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return;
  CFStringRef identifier = static_cast<CFStringRef>(value);
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(identifier), kCFStringEncodingUTF8) + 1;
  std::string text(size_t(size), '\0');
  if (!CFStringGetCString(identifier, text.data(), size, kCFStringEncodingUTF8)) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(mLogFileName, sizeof mLogFileName, format, text.c_str());  // cut to fit
#pragma GCC diagnostic pop
  g_CoreMachDebug_LogFileName = mLogFileName;
}
