// CFError: a domain, a code and a dictionary of details.
#pragma once

#include "CFBase.h"
#include "CFDictionary.h"

typedef const CF::Error* CFErrorRef;
typedef CFStringRef CFErrorDomain;

extern const CFErrorDomain kCFErrorDomainPOSIX;
extern const CFErrorDomain kCFErrorDomainOSStatus;
extern const CFErrorDomain kCFErrorDomainCocoa;
extern const CFStringRef kCFErrorLocalizedDescriptionKey;
extern const CFStringRef kCFErrorLocalizedFailureReasonKey;
extern const CFStringRef kCFErrorUnderlyingErrorKey;

CFTypeID CFErrorGetTypeID();
CFErrorRef CFErrorCreate(CFAllocatorRef alloc, CFErrorDomain domain, CFIndex code, CFDictionaryRef userInfo);
CFErrorDomain CFErrorGetDomain(CFErrorRef error);
CFIndex CFErrorGetCode(CFErrorRef error);
CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef error);
// The localized description when the details hold one, else a sentence naming the domain and code.
CFStringRef CFErrorCopyDescription(CFErrorRef error);
CFStringRef CFErrorCopyFailureReason(CFErrorRef error);
