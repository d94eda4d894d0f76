// First cut: every line goes to standard error. The destinations, the log file and the report forms
// with their exact texts are completed with the rest of the core library.
#include "CoreMachDebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

const char* g_CoreMachDebug_LogPrefix = "CoreMachDebugLog";
const char* g_CoreMachDebug_LogFileName = "";

namespace {
int sLogOutput = kCoreLogOutputASL;
std::mutex sMutex;
}  // namespace

void CoreMachDebugLogSetUseLogger(int output) { sLogOutput = output; }

void CoreMachDebugLogString(const char* text) { std::fprintf(stderr, "%s:%s", g_CoreMachDebug_LogPrefix, text); }

void CoreMachDebugLog(const char* format, ...) {
  char buffer[24576];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::lock_guard lock(sMutex);
  CoreMachDebugLogString(buffer);
}

bool CoreMachDebugLogClassInitialize() { return false; }

void _CoreMachDebugVerifyBody(const char* function, const char* file, SInt32 line, const char* code) {
  CoreMachDebugLog("VERIFY FAILED: %s in %s:%d (%s)\n", code, file, line, function);
}

void _CoreMachDebugVerifyOSerrBody(SInt32 status, const char* function, const char* file, SInt32 line,
                                   const char* code) {
  CoreMachDebugLog("VERIFY_OSERR FAILED: OSErr:%d (%s/%s) %s in %s:%d (%s)\n", status, "", "", code, file, line,
                   function);
}

void _CoreMachDebugVerifyCFErrorBody(CFErrorRef error, const char* function, const char* file, SInt32 line,
                                     const char* code) {
  CoreMachDebugLog("VERIFY_CFERROR FAILED: (%s) %s in %s:%d (%s)\n", "", code, file, line, function);
}

const char* CFStringDebugCStringPtr(CFStringRef string, CFStringEncoding encoding) {
  return string ? CFStringGetCStringPtr(string, encoding) : nullptr;
}
