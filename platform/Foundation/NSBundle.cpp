/*
 * Gives CFBundle an object face and converts what it reports into Foundation objects. Whichever
 * way a bundle is looked up (main program, path or class), the search ends in one table that maps
 * each CFBundleRef to a single wrapper, guarded by a mutex. The path getters ask CoreFoundation
 * for a URL they own and turn it into a string, and the property-list getters convert the stored
 * values. A missing item comes back as nil rather than as an exception.
 */
#include "NSBundle.h"

#include "NSDictionary.h"
#include "NSPropertyList.h"
#include "NSRuntime.h"
#include "NSString.h"

#include <dlfcn.h>
#include <link.h>

#include <map>
#include <mutex>
#include <string>

NS_DEFINE_CLASS(NSBundle, c) {
  c.classMethod("mainBundle", &NSBundle::mainBundle);
  c.classMethod("bundleWithPath:", &NSBundle::bundleWithPath);
  c.property("bundlePath", &NSBundle::bundlePath);
  c.property("resourcePath", &NSBundle::resourcePath);
  c.property("executablePath", &NSBundle::executablePath);
  c.property("builtInPlugInsPath", &NSBundle::builtInPlugInsPath);
  c.property("bundleIdentifier", &NSBundle::bundleIdentifier);
  c.property("infoDictionary", &NSBundle::infoDictionary);
  c.method("objectForInfoDictionaryKey:", &NSBundle::objectForInfoDictionaryKey);
  c.method("pathForResource:ofType:", &NSBundle::pathForResource_ofType);
  c.method("pathForResource:ofType:inDirectory:", &NSBundle::pathForResource_ofType_inDirectory);
}

namespace {

// Takes over the caller's reference to the URL and releases it, so pass only the result of a Copy
// or Create function. A null URL gives nil, which is how a missing resource or executable reaches
// the callers.
NSString* PathOf(CFURLRef url) {
  if (!url) return nil;
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  CFRelease(url);
  if (!path) return nil;
  NSString* result = NSString::fromCFString(path);
  CFRelease(path);
  return result;
}

}  // namespace

// The table holds bare pointers and takes no reference, so it relies on CF bundles never being
// freed while the process runs.
NSBundle* NSBundle::bundleFor(CFBundleRef bundle) {
  if (!bundle) return nil;
  // One object per CF bundle, as long-lived as the CF bundle itself.
  static std::mutex lock;
  // Allocated once and never deleted, so lookups made while static objects are being destroyed at
  // exit still find it.
  static auto* bundles = new std::map<CFBundleRef, NSBundle*>;
  std::lock_guard guard(lock);
  // For a new bundle the lookup inserts a null entry, and filling it through the reference stores
  // the wrapper in the table.
  auto& entry = (*bundles)[bundle];
  if (!entry) {
    entry = new_();
    entry->mBundle = bundle;
    entry->MakeImmortal();
  }
  return entry;
}

NSBundle* NSBundle::mainBundle() { return bundleFor(CFBundleGetMainBundle()); }

NSBundle* NSBundle::bundleWithPath(NSString* path) {
  if (!path) return nil;
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path->CFString(), kCFURLPOSIXPathStyle, true);
  if (!url) return nil;
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  NSBundle* result = bundleFor(bundle);
  if (bundle) CFRelease(bundle);  // bundles live for the whole process anyway
  return result;
}

// Finds the image that contains the class's code, then works back from that image's path to the
// bundle folder. For /opt/A.bundle/Contents/MacOS/A the file name goes first, then
// /Contents/MacOS, leaving /opt/A.bundle. A null class, unknown code or a folder that yields no
// bundle ends at the main bundle.
NSBundle* NSBundle::bundleForClass(Class aClass) {
  const void* code = aClass ? aClass->definingCode() : nullptr;
  Dl_info info;
  link_map* image = nullptr;
  // The program's own image has no name; a bundle's executable is <bundle>/Contents/MacOS/<name>, or lies in
  // the folder of a flat bundle.
  if (code && dladdr1(code, &info, reinterpret_cast<void**>(&image), RTLD_DL_LINKMAP) && image && image->l_name &&
      image->l_name[0]) {
    std::string folder = image->l_name;
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
    const std::string macOS = "/Contents/MacOS";
    // The folder must be longer than the suffix, so the subtraction cannot wrap and something is
    // left after the cut.
    if (folder.size() > macOS.size() && folder.compare(folder.size() - macOS.size(), macOS.size(), macOS) == 0)
      folder.erase(folder.size() - macOS.size());
    if (NSBundle* bundle = bundleWithPath(NSString::stringWithUTF8String(folder.c_str()))) return bundle;
  }
  return mainBundle();
}

NSString* NSBundle::bundlePath() const { return PathOf(CFBundleCopyBundleURL(mBundle)); }
NSString* NSBundle::resourcePath() const { return PathOf(CFBundleCopyResourcesDirectoryURL(mBundle)); }
NSString* NSBundle::executablePath() const { return PathOf(CFBundleCopyExecutableURL(mBundle)); }
NSString* NSBundle::builtInPlugInsPath() const { return PathOf(CFBundleCopyBuiltInPlugInsURL(mBundle)); }

NSString* NSBundle::bundleIdentifier() const {
  // A Get function lends its result, so unlike the URLs above it is not released here.
  CFStringRef identifier = CFBundleGetIdentifier(mBundle);
  return identifier ? NSString::fromCFString(identifier) : nil;
}

NSDictionary* NSBundle::infoDictionary() const {
  // The cast also turns a missing dictionary, or a value of another class, into nil.
  return dynamic_cast<NSDictionary*>(NS::ObjectFromPropertyList(CFBundleGetInfoDictionary(mBundle)));
}

id NSBundle::objectForInfoDictionaryKey(NSString* key) const {
  if (!key) return nil;
  return NS::ObjectFromPropertyList(CFBundleGetValueForInfoDictionaryKey(mBundle, key->CFString()));
}

NSString* NSBundle::pathForResource_ofType(NSString* name, NSString* type) const {
  return pathForResource_ofType_inDirectory(name, type, nil);
}

NSString* NSBundle::pathForResource_ofType_inDirectory(NSString* name, NSString* type, NSString* directory) const {
  if (!name) return nil;
  // An empty type is treated like nil, so the lookup receives no type at all instead of an empty
  // one.
  if (type && type->length() == 0) type = nil;
  return PathOf(CFBundleCopyResourceURL(mBundle, name->CFString(), type ? type->CFString() : nullptr,
                                        directory ? directory->CFString() : nullptr));
}

NSString* NSBundle::description() const {
  return NSString::stringWithFormat("NSBundle <%@>"_ns, bundlePath());
}
