// Prints what the main bundle of this program is; the tests run it from inside an application bundle.
#include <CoreFoundation/CoreFoundation.h>

#include <cstdio>

namespace {
void PrintPath(const char* label, CFURLRef url) {
  char path[4096] = "(null)";
  if (url) {
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path))
      std::snprintf(path, sizeof path, "(no path)");
    CFRelease(url);
  }
  std::printf("%s=%s\n", label, path);
}
}  // namespace

// Exported (the probe is linked with its symbols visible) so that the main bundle can find it by name.
extern "C" int MainBundleProbeMarker() { return 7; }

int main() {
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return 1;
  PrintPath("bundle", CFBundleCopyBundleURL(main));
  PrintPath("executable", CFBundleCopyExecutableURL(main));
  PrintPath("plugins", CFBundleCopyBuiltInPlugInsURL(main));
  PrintPath("resources", CFBundleCopyResourcesDirectoryURL(main));
  char identifier[256] = "(null)";
  if (CFStringRef id = CFBundleGetIdentifier(main))
    CFStringGetCString(id, identifier, sizeof identifier, kCFStringEncodingUTF8);
  std::printf("identifier=%s\n", identifier);
  std::printf("loaded=%d\n", int(CFBundleIsExecutableLoaded(main)));
  std::printf("found=%d\n", int(CFBundleGetFunctionPointerForName(main, CFSTR("MainBundleProbeMarker")) != nullptr));
  return 0;
}
