/*
 * Builds a path from a format, the console user's name and a suffix, going through CoreFoundation
 * strings and ending in a fixed UTF-8 buffer. The buffer is emptied first and written only after
 * the whole conversion has succeeded, so it never holds a partial name.
 */
#include "CoreUserFileName.h"

#include <CoreX/CoreMachDebugLog.h>
#include <SystemConfiguration/SystemConfiguration.h>

#include <cstdlib>
#include <cstring>

CoreUserFileName::CoreUserFileName(const char* format, const char* suffix) { CreateFileName(format, suffix); }

bool CoreUserFileName::CreateFileName(const char* format, const char* suffix) {
  mPathName[0] = '\0';
  if (!format || !suffix) return false;

  CFStringRef currentUser = SCDynamicStoreCopyConsoleUser(nullptr, nullptr, nullptr);
  if (!VERIFY(currentUser)) return false;

  CFStringRef formatString = CFStringCreateWithCString(kCFAllocatorDefault, format, kCFStringEncodingUTF8);
  CFStringRef pathname =
      formatString ? CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, formatString, currentUser, suffix) : nullptr;
  if (formatString) CFRelease(formatString);
  CFRelease(currentUser);
  if (!VERIFY(pathname)) return false;

  // The maximum leaves out the terminating null, hence the added byte. Being a worst case, it can
  // exceed kPathNameSize for a name that still fits, so the real length is measured after
  // conversion.
  const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(pathname), kCFStringEncodingUTF8) + 1;
  char* utf8_cstring = static_cast<char*>(std::malloc(size_t(size)));
  bool success = false;
  if (VERIFY(utf8_cstring)) {
    // A name longer than the buffer would be cut into another file's name: it fails instead.
    success = CFStringGetCString(pathname, utf8_cstring, size, kCFStringEncodingUTF8) &&
              std::strlen(utf8_cstring) < kPathNameSize;
    VERIFY(success);
    if (success) std::memcpy(mPathName, utf8_cstring, std::strlen(utf8_cstring) + 1);
    std::free(utf8_cstring);
  }
  CFRelease(pathname);
  return success;
}
