// Requirement reports: lines for the system log under this module's ident, each with a facility.
#pragma once

#include <CoreFoundation/MacTypes.h>

// One ASL debug message with the given facility, echoed to standard error.
void requiredLogString(const char* facility, const char* message);
// Format and log; a text longer than 4,095 characters is dropped without a report.
void requiredPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void requiredLogPrintf(const char* facility, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "REQUIREMENT FAILED: ..." with the facility "CFRequired".
void CFRequiredFailed(const char* function, const char* file, SInt32 line, const char* code);
// "REQUIRED_OSSTATUS(...) ..." with the status's name and comment, facility "OSStatusRequired".
void OSStatusRequiredFailed(SInt32 status, const char* function, const char* file, SInt32 line, const char* code);
