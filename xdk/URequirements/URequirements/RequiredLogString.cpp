/*
 * Formats failure reports and writes them to the system log at debug level, with a copy on
 * standard error. The printf-style functions share one formatter, which passes the finished text
 * to the plain string logger. The two requirement reporters build on these, and they only log and
 * return: stopping or raising is left to the caller.
 */
#include "RequiredLogString.h"

#include <CarbonCore/Debugging.h>
#include <asl/asl.h>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kIdent = "xdk/URequirements/URequirements/RequiredLogString";
constexpr size_t kBufferSize = 6144;
constexpr int kMaxLength = 4095;

void LogFormatted(const char* facility, const char* format, va_list args) {
  if (!format) return;
  char buffer[kBufferSize];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  // vsnprintf answers the length the full text needs, or a negative value on error. Text of 4095
  // characters is logged; from 4096 on it is dropped whole, not cut.
  if (length >= 0 && length <= kMaxLength) requiredLogString(facility, buffer);
}

}  // namespace

void requiredLogString(const char* facility, const char* message) {
  aslclient client = asl_open(kIdent, facility, ASL_OPT_STDERR);
  // The message goes in as an argument, so percent signs in it are not read as a format.
  asl_log(client, nullptr, ASL_LEVEL_DEBUG, "%s", message ? message : "");
  asl_close(client);
}

void requiredPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormatted("", format, args);
  va_end(args);
}

void requiredLogPrintf(const char* facility, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormatted(facility, format, args);
  va_end(args);
}

void CFRequiredFailed(const char* function, const char* file, SInt32 line, const char* code) {
  requiredLogPrintf("CFRequired", "REQUIREMENT FAILED: %s in %s:%d (%s)\n", code, file, line, function);
}

void OSStatusRequiredFailed(SInt32 status, const char* function, const char* file, SInt32 line, const char* code) {
  requiredLogPrintf("OSStatusRequired", "REQUIRED_OSSTATUS(%ld) %s-'%s' (%s) in %s:%d (%s)\n", long(status),
                    GetMacOSStatusErrorString(status), GetMacOSStatusCommentString(status), code, file, line,
                    function);
}
