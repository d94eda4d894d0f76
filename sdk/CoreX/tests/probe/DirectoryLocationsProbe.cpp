// Prints where the application's Application Support folder and a file in it are; the tests run it
// from inside an application bundle that has an identifier.
#include <CoreX/NSFileManager_DirectoryLocations.h>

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

int main() {
  namespace DL = NSFileManager_DirectoryLocations;
  PrintPath("file", DL::applicationSupportDirectoryFileName(CFSTR("keys.plist")));
  PrintPath("folder", DL::applicationSupportDirectory());
  return 0;
}
