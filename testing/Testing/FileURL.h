// File URLs for paths, as the code under test takes files. Needs CoreFoundation.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>

namespace Testing {

// A new URL for the path (not a folder); the caller releases it.
inline CFURLRef NewFileURL(const std::string& path) {
  CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLPOSIXPathStyle, false);
  CFRelease(text);
  return url;
}

// The URL of a path for the length of a scope.
struct FileURL {
  CFURLRef ref;
  explicit FileURL(const std::string& path) : ref(NewFileURL(path)) {}
  ~FileURL() {
    if (ref) CFRelease(ref);
  }
  FileURL(const FileURL&) = delete;
  FileURL& operator=(const FileURL&) = delete;
};

}  // namespace Testing
