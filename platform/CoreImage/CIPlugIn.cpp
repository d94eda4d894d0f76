/*
 * Loads image units from bundles and registers the filters they list, so that CIFilter can make
 * them by name. loadAllPlugIns searches three folder domains and hands each ".plugin" entry to
 * loadPlugIn_allowExecutableCode. That loads the code, runs the unit's entry function and its
 * load, and only then resolves the listed class names, which the unit's code may have to supply.
 * LoadedBundles, guarded by sLoadLock, remembers the paths that succeeded so that they are not
 * loaded again.
 */
#include "CIPlugIn.h"

#include <CarbonCore/Folders.h>
#include <CarbonCore/Files.h>

#include <dirent.h>

#include <mutex>
#include <set>
#include <string>

NS_DEFINE_CLASS(CIPlugIn, c) {}

namespace {

// Makes filters of a class the object model knows by name.
class ClassConstructor final : public CIFilterConstructor {
public:
  explicit ClassConstructor(Class cls) : mClass(cls) {}
  CIFilter* filterWithName(NSString* name) override {
    id object = NS::Alloc(mClass);
    object = object ? object->init() : nil;
    // A listed class need not be a filter; an object of another kind is released and the answer is
    // nil.
    auto* filter = dynamic_cast<CIFilter*>(object);
    if (!filter) {
      if (object) object->release();
      return nil;
    }
    filter->setName(name);
    return static_cast<CIFilter*>(filter->autorelease());
  }

private:
  Class mClass;
};

std::mutex sLoadLock;
std::set<std::string>& LoadedBundles() {
  static auto* loaded = new std::set<std::string>;
  return *loaded;
}

std::string PathOf(CFURLRef url) {
  char path[4096];
  // Passing true resolves a relative URL against the current directory, so LoadedBundles gets an
  // absolute path as its key. A path that does not fit the buffer counts as no path.
  if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path)) return {};
  return path;
}

// Registers the filters the unit lists; NO when it lists a class the object model does not know.
BOOL RegisterFilters(CFBundleRef bundle) {
  auto* list = dynamic_cast<NSDictionary*>(
      NS::ObjectFromPropertyList(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CIPlugInFilterList"))));
  // A unit without a filter list still counts as loaded.
  if (!list) return YES;
  BOOL all = YES;
  for (id key : *list->allKeys()) {
    auto* name = dynamic_cast<NSString*>(key);
    auto* description = dynamic_cast<NSDictionary*>(list->objectForKey(key));
    auto* className = description ? dynamic_cast<NSString*>(description->objectForKey("CIFilterClass"_ns)) : nil;
    Class cls = className ? NSClassFromString(className) : nullptr;
    if (!name || !cls) {
      // One bad entry does not stop the rest: of three filters with one unknown class, two are
      // registered and the result is NO.
      all = NO;
      continue;
    }
    // The registry keeps the bare pointer, so the constructor has to stay alive from here on.
    CIFilter::registerFilterName_constructor_classAttributes(name, new ClassConstructor(cls), description);
  }
  return all;
}

}  // namespace

BOOL CIPlugIn::loadPlugIn_allowExecutableCode(CFURLRef url, BOOL allowExecutableCode) {
  std::string path = PathOf(url);
  if (path.empty()) return NO;
  // Held through the whole load, so two threads cannot load one bundle together. The mutex is not
  // recursive: a unit's entry function or load must not call this method.
  std::lock_guard<std::mutex> lock(sLoadLock);
  if (LoadedBundles().count(path)) return YES;

  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  if (!bundle) return NO;
  BOOL ok = NO;
  CFURLRef executable = CFBundleCopyExecutableURL(bundle);
  if (executable) {
    CFRelease(executable);
    if (allowExecutableCode && CFBundleLoadExecutable(bundle)) {
      // The info dictionary may name the entry function under this key; without a string there,
      // the key itself is the function's name.
      CFStringRef entryName = CFSTR("CIPlugInLoaderInitFunc");
      CFTypeRef named = CFBundleGetValueForInfoDictionaryKey(bundle, entryName);
      if (named && CFGetTypeID(named) == CFStringGetTypeID()) entryName = static_cast<CFStringRef>(named);
      auto entry = reinterpret_cast<CIPlugInLoaderEntry>(CFBundleGetFunctionPointerForName(bundle, entryName));
      CIPlugInRegistration* registration = entry ? entry() : nullptr;
      ok = registration && registration->load(nullptr) && RegisterFilters(bundle);
    }
  }
  if (ok) {
    // The unit's classes and registration live as long as the program: the bundle stays loaded.
    LoadedBundles().insert(path);
  } else {
    // The path is not recorded, so a later call tries the unit again.
    CFRelease(bundle);
  }
  return ok;
}

void CIPlugIn::loadAllPlugIns() {
  for (FSVolumeRefNum domain : {kUserDomain, kLocalDomain, kSystemDomain}) {
    FSRef folder;
    UInt8 path[4096];
    // Passing false means a missing folder is not created; that domain is skipped.
    if (FSFindFolder(domain, kImageUnitsFolderType, false, &folder) != noErr ||
        FSRefMakePath(&folder, path, sizeof path) != noErr)
      continue;
    DIR* dir = opendir(reinterpret_cast<char*>(path));
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // The suffix has 7 characters, and the length test keeps the subtraction from wrapping on
      // short names such as "..". "Blur.plugin" has 11, so the comparison starts at 4.
      if (name.size() <= 7 || name.compare(name.size() - 7, 7, ".plugin") != 0) continue;
      std::string full = std::string(reinterpret_cast<char*>(path)) + "/" + name;
      CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(full.c_str()),
                                                             CFIndex(full.size()), true);
      if (url) {
        // The result is ignored so that one failing unit does not keep the others from loading.
        loadPlugIn_allowExecutableCode(url, YES);
        CFRelease(url);
      }
    }
    closedir(dir);
  }
}
