/*
 * Links a plug-in from the main bundle's PlugIns folder into an install location and removes that
 * link again. InstallLocation passes the object's names to the static InstallBaseFileNameLocation,
 * which builds the source URL, then the target URL, and changes what lies at the target. The two
 * helpers at the top decide whether a link already there may be deleted. URLs created here are
 * released before returning, except the one handed to the caller.
 */
#include "CorePlugInBundle.h"

#include "CoreUnixPath.h"

#include <CarbonCore/Folders.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The target is a symbolic link whose text names `source` exactly, as MakeSymbolicLinkFromTo made it.
bool IsLinkTo(const CoreUnixPath& target, const CoreUnixPath& source) {
  std::string expected(static_cast<const char*>(source));
  CoreUnixPath::RemoveTrailingSlash(expected);
  // Two bytes beyond the expected length let a longer link text show itself: for a 10-character
  // source, an 11-character link reads as 11 and is refused instead of matching on its first 10.
  std::vector<char> text(expected.size() + 2);
  const ssize_t length = ::readlink(target, text.data(), text.size());
  return length >= 0 && size_t(length) == expected.size() && std::memcmp(text.data(), expected.data(), expected.size()) == 0;
}

// A symbolic link whose target is missing: nothing anyone installed is lost by replacing it.
bool IsDanglingLink(const CoreUnixPath& target) {
  struct stat status;
  if (::lstat(target, &status) != 0 || !S_ISLNK(status.st_mode)) return false;
  // lstat looked at the link itself, while stat follows it; another error, such as denied
  // permission, does not count as a missing target.
  return ::stat(target, &status) != 0 && errno == ENOENT;
}

}  // namespace

// The file name is not retained, so it must outlive this object; a null base name becomes an empty
// string.
CorePlugInBundle::CorePlugInBundle(CFStringRef fileName, const char* baseName)
    : T_CFBaseDLL(nullptr), mFileName(fileName), mBaseName(baseName ? baseName : "") {}

CorePlugInBundle::~CorePlugInBundle() = default;

bool CorePlugInBundle::AlreadyInstalledSomewhere() const { return false; }

CFURLRef CorePlugInBundle::CreateURLForBundlePlugInsWithFileNameExtension(const char* baseName, CFStringRef extension) {
  if (!baseName) return nullptr;
  CFBundleRef main = CFBundleGetMainBundle();
  CFURLRef plugIns = main ? CFBundleCopyBuiltInPlugInsURL(main) : nullptr;
  if (!plugIns) return nullptr;
  CFStringRef component = CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%s.%@"), baseName, extension);
  CFURLRef bundle = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, plugIns, component, true);
  CFRelease(component);
  CFRelease(plugIns);
  if (!bundle) return nullptr;

  // Normalised through its file-system path.
  UInt8 path[2048];
  // Stays null when the path does not fit the buffer, and the caller then gets null.
  CFURLRef normalised = nullptr;
  if (CFURLGetFileSystemRepresentation(bundle, true, path, sizeof path))
    normalised = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, path,
                                                         CFIndex(std::strlen(reinterpret_cast<char*>(path))), true);
  CFRelease(bundle);
  return normalised;
}

bool CorePlugInBundle::InstallBaseFileNameLocation(const char* baseName, CFStringRef fileName, bool install,
                                                   CFBaseDLL::Location location) {
  CFURLRef sourceURL = CreateURLForBundlePlugInsWithFileNameExtension(baseName, CFSTR("component"));
  if (!sourceURL || !fileName) {
    if (sourceURL) CFRelease(sourceURL);
    return false;
  }
  const CoreUnixPath source(sourceURL);
  // A fresh account has no QuickTime folder yet: make the folder before linking into it.
  OSType folderType;
  FSVolumeRefNum domain;
  FSRef folder;
  // The last call in the condition supplies the folder type and domain that FSFindFolder takes, so
  // it must run first.
  if (install && CoreUnixPath::FileExistsRead(source) && CFBaseDLL::FindFolderOfLocation(location, folderType, domain))
    FSFindFolder(domain, folderType, kCreateFolder, &folder);
  CFURLRef targetURL = CFBaseDLL::URLOfNameInLocation(fileName, location);
  const CoreUnixPath target(targetURL);

  // When installing, this stays false if a readable item already occupies the target, even the
  // right link.
  bool fOk = false;
  if (install) {
    if (CoreUnixPath::FileExistsRead(source) && !CoreUnixPath::FileExistsRead(target)) {
      // A link whose target is gone (the application moved) would block every later install: it goes.
      if (IsDanglingLink(target)) CoreUnixPath::FileDelete(target);
      fOk = CoreUnixPath::MakeSymbolicLinkFromTo(source, target);
    }
  } else {
    if (CoreUnixPath::FileExistsRead(target) && IsLinkTo(target, source)) fOk = CoreUnixPath::FileDelete(target);
  }
  CFRelease(sourceURL);
  if (targetURL) CFRelease(targetURL);
  return fOk;
}

bool CorePlugInBundle::InstallLocation(bool install, CFBaseDLL::Location location) {
  if (install) {
    if (AlreadyInstalledSomewhere()) return true;
  } else {
    Unload();
  }
  return InstallBaseFileNameLocation(mBaseName.c_str(), mFileName, install, location);
}
