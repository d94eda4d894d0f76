// Prints what the entitlements read at load say about this program.
#include <CoreMediaIOHardVirtual/UCodeEntitlements.h>

#include <cstdio>

// Prints one line with the program's entitlement flags and its signed bundle identifier, which
// stays "-" when there is none, then turns the result of import_UCodeEntitlements into the exit
// status.
int main() {
  const UCodeEntitlements& host = UCodeEntitlements::sEntitlements;
  char identifier[256] = "-";
  // The copied string belongs to this code, hence the release below.
  if (CFStringRef id = host.CopySignedBundleID()) {
    CFStringGetCString(id, identifier, sizeof identifier, kCFStringEncodingUTF8);
    CFRelease(id);
  }
  std::printf("sandbox=%d all=%d print=%d server=%d client=%d camera=%d id=%s\n", host.HasActiveSecuritySandbox(),
              host.HasAccessToAllEntitlements(), host.HasAccessToPrinting(), host.HasAccessToNetworkServer(),
              host.HasAccessToNetworkClient(), host.HasAccessToCameraDevice(), identifier);
  return import_UCodeEntitlements() ? 0 : 1;
}
