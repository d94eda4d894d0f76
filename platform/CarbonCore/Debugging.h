// Texts of result codes: the symbolic name and a short comment. Exported by name, as the
// CoreServices framework offers them to callers that look them up at run time.
#pragma once

#include <CoreFoundation/MacTypes.h>

extern "C" {
// "fnfErr" for -43; "" for a code without a text. Never null.
const char* GetMacOSStatusErrorString(OSStatus err);
// "File not found" for -43; "" for a code without a text. Never null.
const char* GetMacOSStatusCommentString(OSStatus err);
}
