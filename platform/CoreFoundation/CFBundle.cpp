/*
 * Turns a folder on disk into a shared Bundle that holds its Info.plist, knows its standard
 * sub-folders and can load its executable through dlopen. A registry maps each canonical folder to
 * its current Bundle, and bundles are made in FindOrMake while the registry is locked. They are
 * immortal, so a pointer handed out stays valid even after a newer Bundle has taken its place.
 * Each Bundle guards its library handle with its own mutex, which the staleness check takes while
 * the registry's is held.
 */
#include "CFBundle.h"

#include "CFData.h"
#include "CFPropertyList.h"
#include "CFRuntime.h"
#include "CFStringObject.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleDevelopmentRegionKey = CFSTR("CFBundleDevelopmentRegion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");

namespace CF {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  // Resolving links and dot segments gives a folder one key in the registry however it was
  // reached. A path that cannot be resolved gives an empty string.
  return ::realpath(path.c_str(), resolved) ? resolved : "";
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Folder(const std::string& path) {
  // "/opt/app/tool" gives "/opt/app", "/tool" gives "/", and a bare "tool" gives ".".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UTF8(CFStringRef string) {
  const auto* s = AsString(string);
  // When AsString gives null the result is empty, which the callers treat like a missing value.
  return s ? s->UTF8() : std::string();
}

CFURLRef URLForPath(const std::string& path, bool isDirectory) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), isDirectory);
}

CFDictionaryRef EmptyDictionary() {
  return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                            &kCFTypeDictionaryValueCallBacks);
}

// The dictionary of an XML property list file; an empty one when it is missing or not a dictionary.
CFDictionaryRef ReadInfoDictionary(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return EmptyDictionary();
  // The extra parentheses around the first argument keep this line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size()));
  CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
  CFRelease(data);
  // The reference from the parser passes on to the caller here; a property list of another kind is
  // released below. Either way the caller owns what it gets.
  if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID()) return static_cast<CFDictionaryRef>(plist);
  if (plist) CFRelease(plist);
  return EmptyDictionary();
}

// What a bundle's information was read from: its layout and its Info.plist file as it stood.
struct InfoStamp {
  bool hasContents = false;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  // Device and inode tell when the file was replaced, size and time when it was rewritten in
  // place. With no file those fields keep their defaults, so two stamps without a file match if
  // the layout does.
  bool operator==(const InfoStamp& o) const {
    return hasContents == o.hasContents && exists == o.exists && device == o.device && inode == o.inode &&
           size == o.size && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

InfoStamp StampOf(const std::string& bundlePath) {
  InfoStamp stamp;
  // The layout decides which Info.plist is looked at, so it is settled first and stored in the
  // stamp as well.
  stamp.hasContents = IsDirectory(bundlePath + "/Contents");
  struct stat st;
  if (::stat(((stamp.hasContents ? bundlePath + "/Contents" : bundlePath) + "/Info.plist").c_str(), &st) == 0) {
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
  }
  return stamp;
}

}  // namespace

class Bundle final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFBundle");
    return type;
  }

  // `path` is canonical. `executable` is given for the main bundle: the running program.
  Bundle(std::string path, std::string executable)
      : Object(Type()), mPath(std::move(path)), mInfoStamp(StampOf(mPath)), mHasContents(mInfoStamp.hasContents),
        mIsMain(!executable.empty()) {
    // The stamp was taken before this read. A file that changes in between leaves an outdated
    // stamp, so the next staleness check notices it; the other order would hide the change.
    mInfo = ReadInfoDictionary(Contents() + "/Info.plist");
    if (mIsMain) {
      mExecutable = std::move(executable);
      // A null path gives a handle for the running program itself, so the main bundle counts as
      // loaded without a call to Load.
      mHandle = ::dlopen(nullptr, RTLD_NOW);
    } else {
      std::string name = UTF8(static_cast<CFStringRef>(CFDictionaryGetValue(mInfo, kCFBundleExecutableKey)));
      // A name with a slash would point elsewhere than the executable folder, so it is treated
      // like a missing one. The folder name without its extension is used instead:
      // "/x/Echo.bundle" gives "Echo". A leading dot is not taken for an extension.
      if (name.empty() || name.find('/') != std::string::npos) {
        name = LastComponent(mPath);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
      }
      const std::string candidate = (mHasContents ? mPath + "/Contents/MacOS/" : mPath + "/") + name;
      // If there is no such file the path stays empty, and Load reports that.
      if (IsFile(candidate)) mExecutable = candidate;
    }
  }

  const std::string& Path() const { return mPath; }
  // The folder the standard sub-folders lie in.
  std::string Contents() const { return mHasContents ? mPath + "/Contents" : mPath; }
  std::string Resources() const { return mHasContents ? mPath + "/Contents/Resources" : mPath; }
  const std::string& Executable() const { return mExecutable; }
  CFDictionaryRef Info() const { return mInfo; }
  // A bundle whose code is not loaded is read again once its information changed on disk: one made while an
  // installer was still copying it, or before an update, would otherwise tell the old version for good.
  bool IsStale() const { return !mIsMain && !IsLoaded() && !(StampOf(mPath) == mInfoStamp); }

  bool Load(std::string* failure) const {
    // The lock is held across dlopen, so two threads cannot both open the library and lose one of
    // the handles.
    std::lock_guard lock(mMutex);
    if (mHandle) return true;
    if (mExecutable.empty()) {
      *failure = "The bundle " + mPath + " has no executable.";
      return false;
    }
    // RTLD_NOW makes unresolved symbols fail here and not at a later call. RTLD_LOCAL keeps the
    // bundle's symbols from being used to resolve those of libraries loaded later.
    mHandle = ::dlopen(mExecutable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
      // dlerror may return null, from which a std::string must not be built.
      const char* why = ::dlerror();
      *failure = why ? why : "dlopen failed";
    }
    return mHandle != nullptr;
  }
  bool IsLoaded() const {
    std::lock_guard lock(mMutex);
    return mHandle != nullptr;
  }
  void Unload() const {
    std::lock_guard lock(mMutex);
    // The program's own handle is kept open, so the main bundle cannot be unloaded.
    if (mIsMain || !mHandle) return;
    ::dlclose(mHandle);
    mHandle = nullptr;
  }
  void* Symbol(const std::string& name) const {
    std::string failure;
    // Load takes the same non-recursive mutex, so it has to run before the lock below. Another
    // thread may unload in between, which is why mHandle is tested again.
    if (!Load(&failure)) return nullptr;
    std::lock_guard lock(mMutex);
    return mHandle ? ::dlsym(mHandle, name.c_str()) : nullptr;
  }

  std::string Description() const override {
    return "CFBundle " + mPath + (IsLoaded() ? " (executable, loaded)" : " (not loaded)");
  }

private:
  // Members are initialised in the order of declaration: the stamp needs the path, and
  // mHasContents needs the stamp. Keep these three in this order.
  const std::string mPath;
  const InfoStamp mInfoStamp;
  const bool mHasContents;
  const bool mIsMain;
  CFDictionaryRef mInfo = nullptr;
  std::string mExecutable;
  // Handles point to const bundles, so the mutex and the library handle must be mutable for
  // loading and unloading to work through them.
  mutable std::mutex mMutex;
  mutable void* mHandle = nullptr;
};

namespace {

struct BundleRegistry {
  std::mutex mutex;
  std::map<std::string, const Bundle*> bundles;  // by canonical folder
  std::vector<const Bundle*> stale;               // read again since; kept for whoever still holds them
  const Bundle* main = nullptr;
  // Set at the first search even if that finds nothing, so the search is not repeated.
  bool mainSearched = false;
};

BundleRegistry& Registry() {
  static BundleRegistry* registry = new BundleRegistry;  // never destroyed: bundles outlive static destructors
  return *registry;
}

// Called with the registry locked.
const Bundle* FindOrMake(BundleRegistry& registry, const std::string& path, std::string executable) {
  auto found = registry.bundles.find(path);
  if (found != registry.bundles.end()) {
    if (!found->second->IsStale()) return found->second;
    // Callers may still hold the old bundle, so it is set aside and not destroyed; the map entry
    // is overwritten below.
    registry.stale.push_back(found->second);
  }
  auto* bundle = new Bundle(path, std::move(executable));
  // The registry stores plain pointers and lookups return them without a retain. Immortality keeps
  // a caller's CFRelease from destroying an entry.
  bundle->MakeImmortal();
  registry.bundles[path] = bundle;
  return bundle;
}

const Bundle* AsBundle(CFBundleRef ref) { return Cast<Bundle>(ref, Bundle::Type()); }

// The lambdas passed in capture nothing and so convert to a plain function pointer. Whether the
// folder exists is not checked, and the caller owns the URL.
CFURLRef FolderURL(CFBundleRef ref, std::string (*folder)(const Bundle&)) {
  const auto* bundle = AsBundle(ref);
  return bundle ? URLForPath(folder(*bundle), true) : nullptr;
}

}  // namespace
}  // namespace CF

using CF::AsBundle;

CFTypeID CFBundleGetTypeID() { return CF::Bundle::Type(); }

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  char path[PATH_MAX];
  if (!CFURLGetFileSystemRepresentation(bundleURL, true, reinterpret_cast<UInt8*>(path), sizeof path)) return nullptr;
  const std::string canonical = CF::Canonical(path);
  // The folder must exist when the bundle is made; an Info.plist or an executable need not.
  if (canonical.empty() || !CF::IsDirectory(canonical)) return nullptr;
  // A bundle for the main bundle's folder is the main bundle.
  CFBundleGetMainBundle();
  auto& registry = CF::Registry();
  // CFBundleGetMainBundle locks this same mutex, so it has to be called before this line.
  std::lock_guard lock(registry.mutex);
  // The empty executable marks this as a bundle other than the main one.
  return CF::FindOrMake(registry, canonical, "");
}

CFBundleRef CFBundleGetMainBundle() {
  auto& registry = CF::Registry();
  std::lock_guard lock(registry.mutex);
  if (!registry.mainSearched) {
    registry.mainSearched = true;
    // On Linux this link leads to the file of the running program.
    const std::string program = CF::Canonical("/proc/self/exe");
    if (!program.empty()) {
      std::string folder = CF::Folder(program);
      // A program at "/opt/Host/Contents/MacOS/host" belongs to the bundle "/opt/Host", two levels
      // above its folder. One at "/opt/tools/host" has "/opt/tools" itself as its bundle.
      if (CF::LastComponent(folder) == "MacOS" && CF::LastComponent(CF::Folder(folder)) == "Contents")
        folder = CF::Folder(CF::Folder(folder));
      registry.main = CF::FindOrMake(registry, folder, program);
    }
  }
  return registry.main;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
  if (!bundleID) return nullptr;
  // Makes sure the main bundle is registered, so that it can be found by its identifier too.
  CFBundleGetMainBundle();
  auto& registry = CF::Registry();
  std::lock_guard lock(registry.mutex);
  // Only bundles made earlier are searched; the disk is not. The map is sorted by path, so if two
  // share an identifier the one with the lower path is returned.
  for (const auto& [path, bundle] : registry.bundles) {
    CFTypeRef identifier = CFDictionaryGetValue(bundle->Info(), kCFBundleIdentifierKey);
    if (identifier && CFEqual(identifier, bundleID)) return bundle;
  }
  return nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  return CF::FolderURL(bundle, [](const CF::Bundle& b) { return b.Path(); });
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  const auto* b = AsBundle(bundle);
  return b && !b->Executable().empty() ? CF::URLForPath(b->Executable(), false) : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  return CF::FolderURL(bundle, [](const CF::Bundle& b) { return b.Resources(); });
}

CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle) {
  return CF::FolderURL(bundle, [](const CF::Bundle& b) { return b.Contents() + "/Frameworks"; });
}

CFURLRef CFBundleCopySharedFrameworksURL(CFBundleRef bundle) {
  return CF::FolderURL(bundle, [](const CF::Bundle& b) { return b.Contents() + "/SharedFrameworks"; });
}

CFURLRef CFBundleCopyBuiltInPlugInsURL(CFBundleRef bundle) {
  return CF::FolderURL(bundle, [](const CF::Bundle& b) { return b.Contents() + "/PlugIns"; });
}

CFURLRef CFBundleCopySharedSupportURL(CFBundleRef bundle) {
  return CF::FolderURL(bundle, [](const CF::Bundle& b) { return b.Contents() + "/SharedSupport"; });
}

CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle) {
  return CF::FolderURL(bundle, [](const CF::Bundle& b) { return b.Contents(); });
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  const auto* b = AsBundle(bundle);
  if (!b || !resourceName) return nullptr;
  std::string file = CF::UTF8(resourceName);
  if (resourceType) {
    std::string type = CF::UTF8(resourceType);
    // "wav" and ".wav" give the same file name.
    if (!type.empty() && type[0] == '.') type.erase(0, 1);
    if (!type.empty()) file += "." + type;
  }
  // Two dots in a row are refused anywhere, even in "a..b", so the name cannot step up to a parent
  // folder. The sub-folder gets the same test.
  if (file.empty() || file.find("..") != std::string::npos) return nullptr;
  const std::string subDir = subDirName ? CF::UTF8(subDirName) : "";
  if (subDir.find("..") != std::string::npos) return nullptr;
  std::string region = CF::UTF8(static_cast<CFStringRef>(
      CFDictionaryGetValue(b->Info(), kCFBundleDevelopmentRegionKey)));
  // The region becomes part of a folder name, so one with a slash is replaced just like a missing
  // one.
  if (region.empty() || region.find('/') != std::string::npos) region = "en";

  // The first existing path wins. For "logo.png" in "img" with region "fr", the order under the
  // resource folder is "img/logo.png", "Base.lproj/img/logo.png", "fr.lproj/img/logo.png".
  for (const std::string& language : {std::string(), std::string("Base.lproj"), region + ".lproj"}) {
    std::string path = b->Resources();
    if (!language.empty()) path += "/" + language;
    if (!subDir.empty()) path += "/" + subDir;
    path += "/" + file;
    if (CF::Exists(path)) return CF::URLForPath(path, CF::IsDirectory(path));
  }
  return nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  const auto* b = AsBundle(bundle);
  // The dictionary still belongs to the bundle, so the caller must not release it.
  return b ? b->Info() : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  const auto* b = AsBundle(bundle);
  return b && key ? CFDictionaryGetValue(b->Info(), key) : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  CFTypeRef identifier = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey);
  // A property list can hold any type under this key, so the type is checked before the cast.
  return identifier && CFGetTypeID(identifier) == CFStringGetTypeID() ? static_cast<CFStringRef>(identifier)
                                                                       : nullptr;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) { return CFBundleLoadExecutableAndReturnError(bundle, nullptr); }

Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error) {
  // Cleared first, so the caller finds null after a success and also when the handle is not a
  // bundle.
  if (error) *error = nullptr;
  const auto* b = AsBundle(bundle);
  if (!b) return false;
  std::string failure;
  if (b->Load(&failure)) return true;
  if (error) {
    // The text from Load becomes the error's description. The error code then tells a bundle with
    // no executable from one that dlopen turned down.
    CFStringRef description = CF::MakeString(failure);
    const void* keys[] = {kCFErrorLocalizedDescriptionKey};
    const void* values[] = {description};
    CFDictionaryRef info =
        CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    *error = CFErrorCreate(nullptr, kCFErrorDomainCocoa,
                           b->Executable().empty() ? kCFBundleExecutableNotFoundError
                                                   : kCFBundleExecutableNotLoadableError,
                           info);
    CFRelease(info);
    CFRelease(description);
  }
  return false;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  const auto* b = AsBundle(bundle);
  return b && b->IsLoaded();
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (const auto* b = AsBundle(bundle)) b->Unload();
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  const auto* b = AsBundle(bundle);
  // Looking up a symbol loads the bundle's code if needed. The result is null if that fails or the
  // name is not found.
  return b && functionName ? b->Symbol(CF::UTF8(functionName)) : nullptr;
}

void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName) {
  // dlsym finds functions and variables by name alike, so one lookup serves both.
  return CFBundleGetFunctionPointerForName(bundle, symbolName);
}
