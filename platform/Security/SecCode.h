// Code objects and their signing information.
//
// Signatures on Linux: programs carry none, so a program's signing information is made from files
// beside its executable (the file /proc/self/exe names):
// - "identifier" (kSecCodeInfoIdentifier): the executable's file name.
// - "entitlements" (kSecCodeInfoEntitlements, with kSecCSRequirementInformation): the XML property
//   list in "<executable>.entitlements" next to it, as a signature blob: the bytes FA DE 71 71, the
//   blob's length (header included) as a big-endian 32-bit number, then the file's bytes.
//   No such file: no entitlements item, as for a program signed without entitlements.
//   A file there that cannot be read (not a regular file, unreadable, over 1 MiB): the call fails
//   with errSecCSSignatureFailed, as for a signature that cannot be read.
// The code object of a plug-in is that of the program that loaded it: the host.
#pragma once

#include <Security/SecBase.h>

namespace SecurityRuntime {
class Code;
}

typedef const SecurityRuntime::Code* SecCodeRef;
typedef SecCodeRef SecStaticCodeRef;

extern const CFStringRef& kSecCodeInfoIdentifier;    // "identifier"
extern const CFStringRef& kSecCodeInfoEntitlements;  // "entitlements"

CFTypeID SecCodeGetTypeID();
// The running program's code object, owned by the caller.
OSStatus SecCodeCopySelf(SecCSFlags flags, SecCodeRef* self);
// The signing information asked for by `flags`, a dictionary owned by the caller.
OSStatus SecCodeCopySigningInformation(SecStaticCodeRef code, SecCSFlags flags, CFDictionaryRef* information);
