/*
 * Finds bundles in the system's and the application's folders, loads their executables and calls
 * functions in them by name. A location becomes a folder URL, either through FSFindFolder or from
 * the main bundle, and the item's name is appended. I_CFBundleDLL loads from such a URL and counts
 * its users in one table for the process, so that one object's Unload does not pull code away from
 * another. The framework objects at the end are made on first use, and the System functions load
 * their framework when first called.
 */
#include "CFBaseDLL.h"

#include "CoreMachDebugLog.h"

#include <CarbonCore/Folders.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The folder URL of an FSRef; null when it has no path.
CFURLRef CreateFolderURL(const FSRef& folder) {
  char path[PATH_MAX];
  if (FSRefMakePath(&folder, reinterpret_cast<UInt8*>(path), sizeof path) != noErr) return nullptr;
  return CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path),
                                                 CFIndex(std::strlen(path)), true);
}

// A folder URL of the main bundle; null when there is no main bundle.
CFURLRef CreateMainBundleFolderURL(CFBaseDLL::Location location) {
  // A Get function gives a borrowed reference, so it is not released. The URLs returned below come
  // from Copy or Create functions and belong to the caller.
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return nullptr;
  switch (location) {
    case CFBaseDLL::kLocationMainBundleFolder: {
      // The folder is the one that holds the executable, so for an application it is
      // Contents/MacOS and not the .app folder.
      CFURLRef executable = CFBundleCopyExecutableURL(main);
      if (!executable) return nullptr;
      CFURLRef folder = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, executable);
      CFRelease(executable);
      return folder;
    }
    case CFBaseDLL::kLocationPrivateFrameworks: return CFBundleCopyPrivateFrameworksURL(main);
    case CFBaseDLL::kLocationSharedFrameworks: return CFBundleCopySharedFrameworksURL(main);
    case CFBaseDLL::kLocationBundleResources: return CFBundleCopyResourcesDirectoryURL(main);
    case CFBaseDLL::kLocationBuiltInPlugIns: return CFBundleCopyBuiltInPlugInsURL(main);
    case CFBaseDLL::kLocationSupportFiles: return CFBundleCopySharedSupportURL(main);
    default: return nullptr;
  }
}

// Who uses which bundle's executable through I_CFBundleDLL.
struct ExecutableUse {
  int users = 0;
  bool loadedByUsers = false;  // not loaded before the first user came
};

// The mutex covers the table and also the loading and unloading, so the count and the real state
// change together.
struct ExecutableUses {
  std::mutex mutex;
  // Keyed by reference, which works because CFBundleCreate gives back the existing bundle for a
  // URL already in use. An entry lasts while a user still holds its bundle, so the key cannot be
  // reused for another one.
  std::map<CFBundleRef, ExecutableUse> uses;
};

ExecutableUses& Uses() {
  static ExecutableUses* uses = new ExecutableUses;  // never destroyed: used until the process ends
  return *uses;
}

}  // namespace

// CFBaseDLL ---------------------------------------------------------------------------------------

CFURLRef CFBaseDLL::URLOfNameInFindFolder(CFStringRef name, OSType folderType, FSVolumeRefNum domain,
                                          CFStringRef subFolderName) {
  // The caller releases the returned URL. Null means a missing name, a folder that was not found
  // or a URL that could not be made; whether the item itself exists is not checked.
  if (!name) return nullptr;
  FSRef folderRef;
  if (FSFindFolder(domain, folderType, kDontCreateFolder, &folderRef) != noErr) return nullptr;
  CFURLRef folder = CreateFolderURL(folderRef);
  if (!folder) return nullptr;
  if (subFolderName) {
    CFURLRef sub = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, folder, subFolderName, true);
    CFRelease(folder);
    folder = sub;
    if (!folder) return nullptr;
  }
  CFURLRef url = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, folder, name, false);
  CFRelease(folder);
  return url;
}

CFURLRef CFBaseDLL::URLOfNameInLocation(CFStringRef name, Location location) {
  if (!name) return nullptr;
  OSType folderType;
  FSVolumeRefNum domain;
  // The two outputs are set only when this returns true. Locations outside that table are looked
  // up in the main bundle below.
  if (FindFolderOfLocation(location, folderType, domain))
    return URLOfNameInFindFolder(name, folderType, domain, nullptr);
  switch (location) {
    case kLocationMainBundleFolder:
    case kLocationPrivateFrameworks:
    case kLocationSharedFrameworks:
    case kLocationBundleResources:
    case kLocationBuiltInPlugIns:
    case kLocationSupportFiles: {
      CFURLRef folder = CreateMainBundleFolderURL(location);
      if (!folder) return nullptr;
      CFURLRef url = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, folder, name, false);
      CFRelease(folder);
      return url;
    }
    default: return nullptr;
  }
}

// Returns false for a location that is no system folder and leaves both outputs unchanged.
bool CFBaseDLL::FindFolderOfLocation(Location location, OSType& out_folderType, FSVolumeRefNum& out_domain) {
  struct Row {
    Location location;
    OSType folderType;
    FSVolumeRefNum domain;
  };
  static constexpr Row kRows[] = {
      {kLocationSystemFrameworks, kFrameworksFolderType, kSystemDomain},
      {kLocationLocalFrameworks, kFrameworksFolderType, kLocalDomain},
      {kLocationLocalQuickTime, kQuickTimeComponentsFolderType, kLocalDomain},
      {kLocationSystemQuickTime, kQuickTimeComponentsFolderType, kSystemDomain},
      {kLocationUserQuickTime, kQuickTimeComponentsFolderType, kUserDomain},
  };
  for (const Row& row : kRows)
    if (row.location == location) {
      out_folderType = row.folderType;
      out_domain = row.domain;
      return true;
    }
  return false;
}

// The returned pointer belongs to `out` and holds until that string changes. When the URL is null
// or has no path, `out` keeps its earlier text and that is what comes back.
const char* CFBaseDLL::PathFromURL(CFURLRef url, std::string& out) {
  // A buffer of this call's own: callers on other threads never share it.
  std::vector<UInt8> path(PATH_MAX);
  if (url && CFURLGetFileSystemRepresentation(url, true, path.data(), CFIndex(path.size())))
    out = reinterpret_cast<const char*>(path.data());
  return out.c_str();
}

// I_CFBundleDLL -----------------------------------------------------------------------------------

bool I_CFBundleDLL::LoadFromURL(CFURLRef url) {
  if (!url) return false;
  // Created before the old bundle is let go, so loading the same URL again keeps the bundle alive
  // across the Unload below.
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorSystemDefault, url);
  if (!bundle) return false;
  // Unload returns false without releasing when the executable is not loaded, so the reference is
  // dropped here instead.
  if (mBundle && !Unload()) {  // an earlier bundle whose executable never loaded
    CFRelease(mBundle);
    mBundle = nullptr;
  }
  mBundle = bundle;

  ExecutableUses& shared = Uses();
  // Taken after Unload, which locks the same mutex; holding it earlier would deadlock.
  std::lock_guard lock(shared.mutex);
  // Asked before loading, since afterwards the answer would be yes in either case. If the
  // application had loaded the executable itself, the last user must leave it loaded.
  const bool wasLoaded = CFBundleIsExecutableLoaded(bundle);
  // On failure the bundle is still held, but IsLoaded is false and no use is counted. The next
  // LoadFromURL releases it.
  if (!CFBundleLoadExecutable(bundle)) return false;
  ExecutableUse& use = shared.uses[bundle];
  if (use.users++ == 0) use.loadedByUsers = !wasLoaded;
  mUsesExecutable = true;
  return true;
}

bool I_CFBundleDLL::Unload() {
  if (!IsLoaded()) return false;
  // False when this object's own load failed but someone else has loaded the executable since. It
  // was not counted then, so it must not lower the count.
  if (mUsesExecutable) {
    ExecutableUses& shared = Uses();
    std::lock_guard lock(shared.mutex);
    auto found = shared.uses.find(mBundle);
    // With two users the first Unload goes from 2 to 1 and leaves the code in place; the second
    // reaches 0 and unloads it if the users had loaded it.
    if (found != shared.uses.end() && --found->second.users == 0) {
      if (found->second.loadedByUsers) CFBundleUnloadExecutable(mBundle);
      shared.uses.erase(found);
    }
  }
  // Function pointers taken from the bundle may be invalid from here on, because the code behind
  // them can be gone.
  CFRelease(mBundle);
  mBundle = nullptr;
  mUsesExecutable = false;
  return true;
}

// Asks the bundle itself, so this is also true when other code loaded the executable.
bool I_CFBundleDLL::IsLoaded() const { return mBundle && CFBundleIsExecutableLoaded(mBundle); }

void* I_CFBundleDLL::GetFunctionPointerForName(CFStringRef functionName) const {
  return IsLoaded() && functionName ? CFBundleGetFunctionPointerForName(mBundle, functionName) : nullptr;
}

// The framework objects ---------------------------------------------------------------------------

namespace {

// The function `name` of the System framework, loading it first when needed; null when missing.
void* SystemFunction(CFStringRef name) {
  CFFrameworkDLL& sSystem = SystemFramework::Shared();
  // A failed load is tried again on the next call, and until it succeeds the lookup gives null.
  if (!sSystem.IsLoaded()) sSystem.LoadSystemFramework();
  return sSystem.GetFunctionPointerForName(name);
}

}  // namespace

CFFrameworkDLL& SystemFramework::Shared() {
  // Made on the first call and never deleted, so it can still be used while other statics are
  // destroyed at exit.
  static CFFrameworkDLL* sSystem = new CFFrameworkDLL(CFSTR("System.framework"));
  return *sSystem;
}

// A missing function looks like a failed call, null here and -1 in the two below, but errno is not
// set on that path.
char* SystemFramework::getcwd(char* buffer, size_t size) {
  auto function = reinterpret_cast<char* (*)(char*, size_t)>(SystemFunction(CFSTR("getcwd")));
  return function ? function(buffer, size) : nullptr;
}

int SystemFramework::mprotect(void* address, size_t length, int protection) {
  auto function = reinterpret_cast<int (*)(void*, size_t, int)>(SystemFunction(CFSTR("mprotect")));
  return function ? function(address, length, protection) : -1;
}

int SystemFramework::chdir(const char* in_utf8_path_string) {
  // Checked before the lookup, so a null path is reported without loading the framework.
  if (!VERIFY(in_utf8_path_string)) return -1;
  auto function = reinterpret_cast<int (*)(const char*)>(SystemFunction(CFSTR("chdir")));
  return function ? function(in_utf8_path_string) : -1;
}

CFFrameworkDLL& CoreServicesFramework::Shared() {
  static CFFrameworkDLL* sCoreServices = new CFFrameworkDLL(CFSTR("CoreServices.framework"));
  return *sCoreServices;
}
