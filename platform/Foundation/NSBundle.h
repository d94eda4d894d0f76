// NSBundle: the object face of a CFBundle (a folder in the Mac layout, or the program's own folder as a
// flat bundle; see CFBundle.h). Bundle objects live as long as the process.
#pragma once

#include "NSObject.h"

#include <CoreFoundation/CFBundle.h>

class NSDictionary;
class NSString;

class NSBundle : public NSObject {
  NS_DECLARE_CLASS(NSBundle, NSObject)

public:
  // The bundle of the running program; nil only when the program cannot be found.
  static NSBundle* mainBundle();
  // The bundle of an existing folder (the same object for the same folder), else nil.
  static NSBundle* bundleWithPath(NSString* path);
  // The bundle whose executable defines the class: a loaded bundle's, else the main bundle.
  static NSBundle* bundleForClass(Class aClass);

  CFBundleRef CFBundle() const { return mBundle; }
  NSString* bundlePath() const;
  NSString* resourcePath() const;
  NSString* executablePath() const;  // nil without an executable
  NSString* builtInPlugInsPath() const;
  NSString* bundleIdentifier() const;
  NSDictionary* infoDictionary() const;
  id objectForInfoDictionaryKey(NSString* key) const;
  // The path of name.type in the resources (or their `directory`), nil when there is no such file. A
  // nil type lets the name carry its extension.
  NSString* pathForResource_ofType(NSString* name, NSString* type) const;
  NSString* pathForResource_ofType_inDirectory(NSString* name, NSString* type, NSString* directory) const;

  NSString* description() const override;

private:
  static NSBundle* bundleFor(CFBundleRef bundle);
  CFBundleRef mBundle = nullptr;
};
