// The UUID texts of a plug-in's Info.plist: any text either parses to 16 bytes that print back the same, or is
// refused.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CFStringRef string = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  if (!string) return 0;
  if (CFUUIDRef uuid = CFUUIDCreateFromString(nullptr, string)) {
    CFStringRef printed = CFUUIDCreateString(nullptr, uuid);
    CFUUIDRef again = CFUUIDCreateFromString(nullptr, printed);
    if (!again || !CFEqual(uuid, again)) std::abort();
    CFRelease(again);
    CFRelease(printed);
    CFRelease(uuid);
  }
  CFRelease(string);
  return 0;
}
