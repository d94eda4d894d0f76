// Loadable bundles: where a bundle is looked for (CFBaseDLL), one bundle loaded on demand with its
// functions looked up by name (I_CFBundleDLL, T_CFBaseDLL), and the system frameworks the library
// calls that way.
#pragma once

#include <CarbonCore/Files.h>
#include <CoreFoundation/CoreFoundation.h>

#include <string>

class CFBaseDLL {
public:
  // The place a bundle's name is appended to. The numbers are stable.
  enum Location : int {
    kLocationMainBundleFolder = 0,    // the folder that holds the main bundle's executable
    kLocationSystemFrameworks = 1,    // the system domain's Frameworks folder
    kLocationLocalFrameworks = 2,     // the local domain's Frameworks folder
    kLocationPrivateFrameworks = 3,   // the main bundle's Frameworks
    kLocationSharedFrameworks = 4,    // the main bundle's SharedFrameworks
    kLocationBundleResources = 5,     // the main bundle's Resources
    kLocationBuiltInPlugIns = 6,      // the main bundle's PlugIns
    kLocationSupportFiles = 7,        // the main bundle's SharedSupport
    kLocationLocalQuickTime = 8,      // the local domain's QuickTime components folder
    kLocationSystemQuickTime = 9,     // the system domain's QuickTime components folder
    kLocationUserQuickTime = 10,      // the user's QuickTime components folder
  };

  // The special folder (never created), plus `subFolderName` when given, plus `name`; null when the
  // folder is missing. The caller releases the result.
  static CFURLRef URLOfNameInFindFolder(CFStringRef name, OSType folderType, FSVolumeRefNum domain,
                                        CFStringRef subFolderName);
  // `name` appended to the folder of `location`; null for another value, without a main bundle or
  // without the folder. The caller releases the result.
  static CFURLRef URLOfNameInLocation(CFStringRef name, Location location);
  // The Folder Manager folder of the locations 1, 2 and 8 to 10; false for the others.
  static bool FindFolderOfLocation(Location location, OSType& out_folderType, FSVolumeRefNum& out_domain);
  // The URL's POSIX path (resolved against its base) into `out`; answers out's text, which is left
  // unchanged when the URL has no path.
  static const char* PathFromURL(CFURLRef url, std::string& out);
};

// One bundle, loaded from a URL.
class I_CFBundleDLL {
public:
  // Makes the bundle and loads its executable; true when both succeed (the bundle is kept either way).
  bool LoadFromURL(CFURLRef url);
  // When the bundle's executable is loaded: lets go of it and releases the bundle, true. Otherwise
  // false, and a bundle whose executable is not loaded stays. Objects that open the same folder share
  // one bundle: its executable is unloaded when the last of them lets go, and only when one of them
  // loaded it, so that a short-lived object never pulls code out from under the others.
  bool Unload();
  bool IsLoaded() const;
  // Null when nothing is loaded or the bundle has no such function.
  void* GetFunctionPointerForName(CFStringRef functionName) const;
  CFBundleRef GetBundle() const { return mBundle; }

protected:
  I_CFBundleDLL() = default;
  I_CFBundleDLL(const I_CFBundleDLL&) = delete;
  I_CFBundleDLL& operator=(const I_CFBundleDLL&) = delete;
  ~I_CFBundleDLL() = default;

  CFBundleRef mBundle = nullptr;
  bool mUsesExecutable = false;  // counted among the users of the bundle's executable
};

// A framework (or any bundle) known by its file name.
template <class Base>
class T_CFBaseDLL : public Base {
public:
  // `name` is a constant string, never released. No bundle until loaded.
  explicit T_CFBaseDLL(CFStringRef name) : mName(name) {}
  ~T_CFBaseDLL() {
    this->Unload();
    mName = nullptr;
  }

  // A non-null `name` replaces the stored one. True at once when loaded; otherwise loads the
  // framework of that name from the system domain's Frameworks folder.
  bool LoadSystemFramework(CFStringRef name = nullptr) {
    if (name) mName = name;
    if (this->IsLoaded()) return true;
    if (!mName) return false;
    CFURLRef url = CFBaseDLL::URLOfNameInLocation(mName, CFBaseDLL::kLocationSystemFrameworks);
    if (!url) return false;
    const bool fOk = this->LoadFromURL(url);
    CFRelease(url);
    return fOk;
  }

  // A non-null `name` replaces the stored one. True at once when loaded; otherwise the first bundle of
  // that name that loads from the user's, the system's and the local QuickTime components folders,
  // in that order.
  bool LoadQuickTimeComponentBundle(CFStringRef name = nullptr) {
    if (name) mName = name;
    if (this->IsLoaded()) return true;
    if (!mName) return false;
    for (const CFBaseDLL::Location location : {CFBaseDLL::kLocationUserQuickTime, CFBaseDLL::kLocationSystemQuickTime,
                                               CFBaseDLL::kLocationLocalQuickTime}) {
      CFURLRef url = CFBaseDLL::URLOfNameInLocation(mName, location);
      if (!url) continue;
      const bool fOk = this->LoadFromURL(url);
      CFRelease(url);
      if (fOk) return true;
    }
    return false;
  }

  CFStringRef GetName() const { return mName; }

private:
  CFStringRef mName;
};

typedef T_CFBaseDLL<I_CFBundleDLL> CFFrameworkDLL;

// The framework objects of the library. Each is made on first use and never destroyed: unloading a
// framework from a static destructor could pull code out from under destructors that still run.
namespace SystemFramework {
CFFrameworkDLL& Shared();  // "System.framework"
// The C library's functions, looked up by name; null or -1 when the framework or the function is missing.
char* getcwd(char* buffer, size_t size);
int mprotect(void* address, size_t length, int protection);
int chdir(const char* in_utf8_path_string);
}  // namespace SystemFramework

namespace CoreServicesFramework {
CFFrameworkDLL& Shared();  // "CoreServices.framework"
}  // namespace CoreServicesFramework
