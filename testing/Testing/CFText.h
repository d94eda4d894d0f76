// The UTF-8 text of a CFString: "(null)" for none, "<failed>" where it cannot be had. Needs CoreFoundation.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

namespace Testing {

inline std::string Text(CFStringRef s) {
  if (!s) return "(null)";
  std::vector<char> buffer(size_t(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8)) + 1);
  return CFStringGetCString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8) ? buffer.data()
                                                                                             : "<failed>";
}

}  // namespace Testing
