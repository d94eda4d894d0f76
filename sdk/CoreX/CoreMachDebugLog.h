// The process's debug log and the VERIFY reports that every module writes when a check fails.
//
// Each deliverable sets its log prefix and log file name and picks the destination at load:
// ASL (the default), syslog, standard output plus the log file, or the log file alone. The log
// file lies in the user's Logs folder, which the logger never creates.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

enum kCoreLogOutput : int {
  kCoreLogOutputFile = 0,  // and every value not named here
  kCoreLogOutputASL = 1,
  kCoreLogOutputSyslog = 2,
  kCoreLogOutputStdoutAndFile = 4,
};

// Set once per deliverable, before the first line. An empty file name means "CoreConsole.log".
extern const char* g_CoreMachDebug_LogPrefix;
extern const char* g_CoreMachDebug_LogFileName;

void CoreMachDebugLogSetUseLogger(int output);
// Formats one line (cut at 24,575 characters) and writes it to the destination.
void CoreMachDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a finished text as it is; it is never used as a format.
void CoreMachDebugLogString(const char* text);
// Resolves the log file path; true when one is available.
bool CoreMachDebugLogClassInitialize();

void _CoreMachDebugVerifyBody(const char* function, const char* file, SInt32 line, const char* code);
void _CoreMachDebugVerifyOSerrBody(SInt32 status, const char* function, const char* file, SInt32 line,
                                   const char* code);
void _CoreMachDebugVerifyCFErrorBody(CFErrorRef error, const char* function, const char* file, SInt32 line,
                                     const char* code);

// The text of a string for a log line; null for a null string, "" when it cannot be converted.
// The pointer stays valid until the next call on the same thread.
const char* CFStringDebugCStringPtr(CFStringRef string, CFStringEncoding encoding);

inline bool _CoreMachDebugVerify(bool ok, const char* function, const char* file, SInt32 line, const char* code) {
  if (!ok) _CoreMachDebugVerifyBody(function, file, line, code);
  return ok;
}

inline SInt32 _CoreMachDebugVerifyOSerr(SInt32 status, const char* function, const char* file, SInt32 line,
                                        const char* code) {
  if (status != 0) _CoreMachDebugVerifyOSerrBody(status, function, file, line, code);
  return status;
}

inline bool _CoreMachDebugResult(bool ok) { return ok; }

inline bool _CoreMachDebugVerifyCFErrorFailed(CFErrorRef error, const char* function, const char* file, SInt32 line,
                                              const char* code) {
  _CoreMachDebugVerifyCFErrorBody(error, function, file, line, code);
  return false;
}

// Each check quotes the tested expression as written, after " code : ", and can be used as a
// statement or as an expression: VERIFY gives the condition, VERIFY_OSERR the status.
#define VERIFY(expression) _CoreMachDebugVerify(bool(expression), __func__, __FILE__, __LINE__, " code : " #expression)

#define VERIFY_OSERR(expression) \
  _CoreMachDebugVerifyOSerr(SInt32(expression), __func__, __FILE__, __LINE__, " code : " #expression)

// `error` is read only after `expression` has been evaluated and found false.
#define VERIFY_CFERROR(expression, error)                                                                   \
  _CoreMachDebugResult(bool(expression) || _CoreMachDebugVerifyCFErrorFailed((error), __func__, __FILE__, __LINE__, \
                                                                             " code : " #expression))
