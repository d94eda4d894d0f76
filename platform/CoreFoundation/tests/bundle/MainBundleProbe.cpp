// Prints what the main bundle of this program is; the tests run it from inside an application bundle.
#include <CoreFoundation/CoreFoundation.h>

#include <Testing/PrintPath.h>

#include <cstdio>

// Exported (the probe is linked with its symbols visible) so that the main bundle can find it by name.
extern "C" int MainBundleProbeMarker() { return 7; }

int main() {
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return 1;
  Testing::PrintPath("bundle", CFBundleCopyBundleURL(main));
  Testing::PrintPath("executable", CFBundleCopyExecutableURL(main));
  Testing::PrintPath("plugins", CFBundleCopyBuiltInPlugInsURL(main));
  Testing::PrintPath("resources", CFBundleCopyResourcesDirectoryURL(main));
  char identifier[256] = "(null)";
  if (CFStringRef id = CFBundleGetIdentifier(main))
    CFStringGetCString(id, identifier, sizeof identifier, kCFStringEncodingUTF8);
  std::printf("identifier=%s\n", identifier);
  std::printf("loaded=%d\n", int(CFBundleIsExecutableLoaded(main)));
  std::printf("found=%d\n", int(CFBundleGetFunctionPointerForName(main, CFSTR("MainBundleProbeMarker")) != nullptr));
  return 0;
}
