// CFBundle: a folder laid out as a bundle, with its information dictionary, its resources and an
// executable that is a shared library loaded on request.
//
// Layout (as on the Mac):
//   X.ext/Contents/Info.plist            the information dictionary (XML property list)
//   X.ext/Contents/MacOS/<executable>    CFBundleExecutable of the dictionary, else X
//   X.ext/Contents/Resources/            resources (and <language>.lproj folders)
//   X.ext/Contents/Frameworks/           private frameworks
//   X.ext/Contents/SharedFrameworks/     shared frameworks
//   X.ext/Contents/PlugIns/              built-in plug-ins
//   X.ext/Contents/SharedSupport/        support files
// A folder without Contents is a flat bundle: the same names directly inside it, its resources
// being the folder itself. The main bundle is the bundle of the running program: the folder above
// Contents when the program lies in Contents/MacOS, otherwise the program's own folder (flat).
//
// A bundle object lives for the whole process; creating a bundle for the same folder again answers
// the same object. Executables are loaded with dlopen (RTLD_NOW | RTLD_LOCAL): each bundle keeps its
// own symbols, looked up by name.
#pragma once

#include "CFBase.h"
#include "CFDictionary.h"
#include "CFError.h"
#include "CFURL.h"

namespace CF {
class Bundle;
}

typedef const CF::Bundle* CFBundleRef;

extern const CFStringRef kCFBundleInfoDictionaryVersionKey;
extern const CFStringRef kCFBundleExecutableKey;
extern const CFStringRef kCFBundleIdentifierKey;
extern const CFStringRef kCFBundleVersionKey;
extern const CFStringRef kCFBundleDevelopmentRegionKey;
extern const CFStringRef kCFBundleNameKey;

// Codes of the errors of CFBundleLoadExecutableAndReturnError, in kCFErrorDomainCocoa.
enum : CFIndex {
  kCFBundleExecutableNotFoundError = 4,
  kCFBundleExecutableNotLoadableError = 3584,
};

CFTypeID CFBundleGetTypeID();

// The bundle of the folder at `bundleURL`; null when there is no such folder.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// Not retained. Null only when the running program cannot be found.
CFBundleRef CFBundleGetMainBundle();
// A bundle created so far (or the main bundle) whose identifier is `bundleID`; not retained.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);

// The folder URLs. Each is made whether or not the folder exists, but the executable's, which is
// null when the bundle has no executable file.
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle);
CFURLRef CFBundleCopySharedFrameworksURL(CFBundleRef bundle);
CFURLRef CFBundleCopyBuiltInPlugInsURL(CFBundleRef bundle);
CFURLRef CFBundleCopySharedSupportURL(CFBundleRef bundle);
CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle);  // the Contents folder (flat: the bundle)

// The file `resourceName`.`resourceType` (`resourceType` may be null when the name carries it) in the
// resources, or in their `subDirName`; found first outside, then in Base.lproj, then in the
// development region's .lproj. Null when there is no such file.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);

// The information dictionary, never null (empty when Info.plist is missing or unreadable). Not retained.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);

// The main bundle's executable counts as loaded; loading it or unloading it does nothing.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
// The same; on failure `*error` (when given) receives a new error naming the cause.
Boolean CFBundleLoadExecutableAndReturnError(CFBundleRef bundle, CFErrorRef* error);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
// Pointers taken from the executable are invalid afterwards.
void CFBundleUnloadExecutable(CFBundleRef bundle);
// Loads the executable when needed; null when it cannot be loaded or has no such symbol.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);
