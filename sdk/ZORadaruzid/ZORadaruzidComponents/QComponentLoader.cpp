/*
 * Finds a component file inside the application's bundle and hands it to the Component Manager. A
 * name is first turned into a path, and nil stands for "not found" all the way down, so the last
 * method can refuse it without a report. A path that is there goes through an FSRef to the
 * registration, and either step failing gives NO.
 */
#include "QComponentLoader.h"

#include <CoreX/CoreMachDebugLog.h>
#include <QuickTime/Components.h>

#include <unistd.h>

bool import_QComponentLoader() { return QComponentLoader::class_() != nullptr; }

NS_DEFINE_CLASS(QComponentLoader, c) {
  c.classMethod("wrapperBundle", &QComponentLoader::wrapperBundle);
  c.classMethod("wrapperComponentPathName:", &QComponentLoader::wrapperComponentPathName);
  c.classMethod("registerComponentName:", &QComponentLoader::registerComponentName);
  c.classMethod("registerComponentPathName:", &QComponentLoader::registerComponentPathName);
}

namespace {

// The reference to the item at a path given as text.
OSStatus FSRef_ConstructFromPath(FSRef& ref, NSString* path, Boolean* isDirectory) {
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path->UTF8String()), &ref, isDirectory);
}

// The folder + "/" + name when something exists there.
NSString* ExistingItem(NSString* folder, NSString* name) {
  // A bundle without this folder counts as not having the item, so the search can go on to the
  // next one.
  if (!folder) return nil;
  NSString* path = folder->stringByAppendingString("/"_ns)->stringByAppendingString(name);
  const char* text = path->UTF8String();
  // F_OK asks only for existence, so a directory passes too, which a bundled component is.
  return text && ::access(text, F_OK) == 0 ? path : nil;
}

}  // namespace

NSBundle* QComponentLoader::wrapperBundle() {
  NSBundle* bundle = NSBundle::bundleForClass(class_());
  if (!bundle) NS::Raise(NSInternalInconsistencyException, "Failed to get class bundle.");
  return bundle;
}

NSString* QComponentLoader::wrapperComponentPathName(NSString* componentName) {
  if (!componentName) return nil;
  NSBundle* bundle = wrapperBundle();
  if (NSString* path = ExistingItem(bundle->resourcePath(), componentName)) return path;
  return ExistingItem(bundle->builtInPlugInsPath(), componentName);
}

BOOL QComponentLoader::registerComponentName(NSString* componentName) {
  return registerComponentPathName(wrapperComponentPathName(componentName));
}

BOOL QComponentLoader::registerComponentPathName(NSString* componentFilePath) {
  // Tested before the checked calls, so that a missing component isn't reported as an error.
  if (!componentFilePath || !componentFilePath->UTF8String()) return NO;
  FSRef componentFileRef;
  Boolean isDirectoryUnused = false;
  // The report carries the text of this call as written here, and the loader's tests compare it,
  // spacing and variable names included.
  if (VERIFY_OSERR(FSRef_ConstructFromPath(componentFileRef,componentFilePath,&isDirectoryUnused)) != noErr) return NO;
  const SInt16 componentIsGlobal = 0;  // this process only
  return VERIFY_OSERR(RegisterComponentFileRef(&componentFileRef,componentIsGlobal)) == noErr;
}
