// Prints where the application's Application Support folder and a file in it are; the tests run it
// from inside an application bundle that has an identifier.
#include <CoreX/NSFileManager_DirectoryLocations.h>

#include <Testing/PrintPath.h>

int main() {
  namespace DL = NSFileManager_DirectoryLocations;
  Testing::PrintPath("file", DL::applicationSupportDirectoryFileName(CFSTR("keys.plist")));
  Testing::PrintPath("folder", DL::applicationSupportDirectory());
  return 0;
}
