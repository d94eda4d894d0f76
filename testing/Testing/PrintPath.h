// For probe programs: prints `label=path` of a URL the caller owns (and which is released), "(null)" for
// none, "(no path)" for one without a file-system path. Needs CoreFoundation.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdio>

namespace Testing {

inline void PrintPath(const char* label, CFURLRef url) {
  char path[4096] = "(null)";
  if (url) {
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path))
      std::snprintf(path, sizeof path, "(no path)");
    CFRelease(url);
  }
  std::printf("%s=%s\n", label, path);
}

}  // namespace Testing
