// Our stand-in for the Apple System Log client interface, written over syslog(3).
// A message goes to the system log under the client's ident with its facility kept in the text
// ("[facility] message", or the message alone for an empty facility); ASL_OPT_STDERR echoes it to
// standard error as well.
#pragma once

#include <cstdarg>
#include <cstdint>

typedef struct __aslclient* aslclient;
typedef struct __aslmsg* aslmsg;  // message records are not offered; callers pass null

#define ASL_OPT_STDERR 0x00000001u
#define ASL_OPT_NO_DELAY 0x00000002u
#define ASL_OPT_NO_REMOTE 0x00000004u

#define ASL_LEVEL_EMERG 0
#define ASL_LEVEL_ALERT 1
#define ASL_LEVEL_CRIT 2
#define ASL_LEVEL_ERR 3
#define ASL_LEVEL_WARNING 4
#define ASL_LEVEL_NOTICE 5
#define ASL_LEVEL_INFO 6
#define ASL_LEVEL_DEBUG 7

// A null ident means the program's name; a null facility means "user".
aslclient asl_open(const char* ident, const char* facility, uint32_t opts);
void asl_close(aslclient client);
// A null client logs as the program with facility "user" and no echo. Answers 0, or -1 for a bad level.
int asl_log(aslclient client, aslmsg msg, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
int asl_vlog(aslclient client, aslmsg msg, int level, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
