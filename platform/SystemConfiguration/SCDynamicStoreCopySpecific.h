// The dynamic store's answers about this machine that the system asks for: who is at the console.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <sys/types.h>

// No session store is kept: every query is answered for the calling process, so null is the only store.
typedef const struct __SCDynamicStore* SCDynamicStoreRef;

// The name of the user logged in at the console, which on this platform is the user the process runs
// as (getpwuid of the real user id); uid and gid, when given, receive that user's ids. Null, with
// the ids left alone, when the user has no entry in the password database. The caller releases it.
CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef store, uid_t* uid, gid_t* gid);
