// Prints what the Security calls say about this program: the status of the requirement-information
// call, the identifier, and the entitlements blob in hexadecimal ("-" when there is none).
#include <Security/Security.h>

#include <cstdio>

int main() {
  SecCodeRef self = nullptr;
  if (SecCodeCopySelf(kSecCSDefaultFlags, &self) != errSecSuccess) return 1;
  CFDictionaryRef information = nullptr;
  const OSStatus status = SecCodeCopySigningInformation(self, kSecCSRequirementInformation, &information);
  std::printf("%d\n", int(status));
  if (information) {
    auto identifier = static_cast<CFStringRef>(CFDictionaryGetValue(information, kSecCodeInfoIdentifier));
    char text[256] = "";
    CFStringGetCString(identifier, text, sizeof text, kCFStringEncodingUTF8);
    std::printf("%s\n", text);
    auto blob = static_cast<CFDataRef>(CFDictionaryGetValue(information, kSecCodeInfoEntitlements));
    if (!blob) std::printf("-");
    for (CFIndex i = 0; blob && i < CFDataGetLength(blob); ++i) std::printf("%02x", CFDataGetBytePtr(blob)[i]);
    std::printf("\n");
    CFRelease(information);
  }
  CFRelease(self);
  return 0;
}
