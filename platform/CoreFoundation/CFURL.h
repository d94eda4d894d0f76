// CFURL: absolute URLs and file URLs for local paths. Relative URLs against a base are not kept.
#pragma once

#include "CFBase.h"
#include "CFString.h"

namespace CF {
class URL;
}  // namespace CF

typedef const CF::URL* CFURLRef;

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle {
  kCFURLPOSIXPathStyle = 0,
};

CFTypeID CFURLGetTypeID();
// Null for text that is no URL (characters a URL cannot hold, bad percent escapes) and for a
// relative URL with a base.
CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef URLString, CFURLRef baseURL);
// A "file://" URL for a POSIX path; a relative path is taken from the current folder.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);
CFStringRef CFURLGetString(CFURLRef url);
CFURLRef CFURLGetBaseURL(CFURLRef url);
CFStringRef CFURLCopyScheme(CFURLRef url);
Boolean CFURLHasDirectoryPath(CFURLRef url);
// The decoded path, without a trailing slash (but for "/").
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
// The NUL-terminated local path of a file URL (host empty or "localhost"); false for other URLs,
// paths holding NUL and buffers too small.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
