// The process's debug log and the VERIFY reports that every module writes when a check fails.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

enum kCoreLogOutput : int {
  kCoreLogOutputFile = 0,
  kCoreLogOutputASL = 1,
  kCoreLogOutputSyslog = 2,
  kCoreLogOutputStdoutAndFile = 4,
};

// Set once per deliverable, before the first line.
extern const char* g_CoreMachDebug_LogPrefix;
extern const char* g_CoreMachDebug_LogFileName;

void CoreMachDebugLogSetUseLogger(int output);
void CoreMachDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CoreMachDebugLogString(const char* text);
bool CoreMachDebugLogClassInitialize();

void _CoreMachDebugVerifyBody(const char* function, const char* file, SInt32 line, const char* code);
void _CoreMachDebugVerifyOSerrBody(SInt32 status, const char* function, const char* file, SInt32 line,
                                   const char* code);
void _CoreMachDebugVerifyCFErrorBody(CFErrorRef error, const char* function, const char* file, SInt32 line,
                                     const char* code);

// The text of a string for a log line; null for a null string.
const char* CFStringDebugCStringPtr(CFStringRef string, CFStringEncoding encoding);

// Each macro quotes the tested expression as written, after " code : ".
#define VERIFY(expression)                                                                 \
  do {                                                                                     \
    if (!(expression)) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, " code : " #expression); \
  } while (0)

#define VERIFY_OSERR(expression)                                                                        \
  do {                                                                                                  \
    const SInt32 verifyStatus_ = SInt32(expression);                                                    \
    if (verifyStatus_ != 0)                                                                             \
      _CoreMachDebugVerifyOSerrBody(verifyStatus_, __func__, __FILE__, __LINE__, " code : " #expression); \
  } while (0)

#define VERIFY_CFERROR(expression, error)                                                             \
  do {                                                                                                \
    if (!(expression))                                                                                \
      _CoreMachDebugVerifyCFErrorBody((error), __func__, __FILE__, __LINE__, " code : " #expression); \
  } while (0)
