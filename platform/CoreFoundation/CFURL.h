// CFURL: URLs as their percent-encoded text, optionally relative to a base URL. File URLs are the
// ones the system uses: made from and turned back into POSIX paths.
#pragma once

#include "CFBase.h"
#include "CFString.h"

namespace CF {
class URL;
}

typedef const CF::URL* CFURLRef;

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle {
  kCFURLPOSIXPathStyle = 0,
  kCFURLHFSPathStyle = 1,      // not supported: the functions answer null
  kCFURLWindowsPathStyle = 2,  // not supported: the functions answer null
};

CFTypeID CFURLGetTypeID();

// Null when the text is not a URL (characters outside the URL set, a '%' not followed by two hex
// digits). A text with a scheme ignores `baseURL`; a relative one keeps it (retained).
CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef URLString, CFURLRef baseURL);
CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* URLBytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL);

// A file URL for a POSIX path. A directory's URL ends in "/". A relative path gives a URL relative to
// the current working folder's URL. Null for an empty path or another path style.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory);
// The same from the path's bytes (any bytes but NUL; they need not be UTF-8).
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory);

// The POSIX path of a file URL, NUL-terminated, without a trailing "/" (but for "/" itself). False when
// the URL is not a file URL, the path holds an encoded NUL or the buffer is too small.
// Without `resolveAgainstBase` a relative URL gives its relative path.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
// The path of the URL decoded, without a trailing "/" (but for "/"); a relative URL gives its relative
// path. Null when the decoded path is not UTF-8 or the style is not POSIX.
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);

CFStringRef CFURLGetString(CFURLRef anURL);
CFURLRef CFURLGetBaseURL(CFURLRef anURL);
// The URL resolved against its base (retained itself when it has no base).
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL);
CFStringRef CFURLCopyScheme(CFURLRef anURL);  // null for a relative URL
CFStringRef CFURLCopyHostName(CFURLRef anURL);  // null when there is no host
// The path as written (percent-encoded), "" when the URL has none.
CFStringRef CFURLCopyPath(CFURLRef anURL);
Boolean CFURLHasDirectoryPath(CFURLRef anURL);

// The last path component decoded ("/" for the root, "" for an empty path).
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
// The extension of the last path component, without the dot; null when it has none.
CFStringRef CFURLCopyPathExtension(CFURLRef url);

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory);
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef alloc, CFURLRef url, CFStringRef extension);
CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef alloc, CFURLRef url);
