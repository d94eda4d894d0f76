// A plug-in bundle of the application's PlugIns folder that is installed elsewhere (for example in the
// user's QuickTime folder) as a symbolic link to that copy, loaded from there, and removed again.
#pragma once

#include "CFBaseDLL.h"

#include <string>

class CorePlugInBundle : public T_CFBaseDLL<I_CFBundleDLL> {
public:
  // `fileName`: the installed bundle's name ("Lumivex.VDIG.component"), a constant string;
  // `baseName`: its name without extension in the PlugIns folder ("Lumivex.VDIG").
  CorePlugInBundle(CFStringRef fileName, const char* baseName);
  virtual ~CorePlugInBundle();

  // Whether a copy is installed where it would be found anyway; the base answers false.
  virtual bool AlreadyInstalledSomewhere() const;

  // The main bundle's PlugIns/<baseName>.<extension>/ as a normalised folder URL; null for a null
  // base name. The caller releases it.
  static CFURLRef CreateURLForBundlePlugInsWithFileNameExtension(const char* baseName, CFStringRef extension);

  // Installing: a link at `fileName` in `location` to PlugIns/<baseName>.component, made when the
  // PlugIns copy is readable and nothing readable is at the target; a missing Folder Manager folder
  // of the location is made first. Removing: unlinks the target when
  // it is the link that installing makes (a link to that PlugIns copy), and nothing else.
  // True when the link was made or removed.
  static bool InstallBaseFileNameLocation(const char* baseName, CFStringRef fileName, bool install,
                                          CFBaseDLL::Location location);
  // Installing asks AlreadyInstalledSomewhere first (true at once when it is); removing unloads first.
  bool InstallLocation(bool install, CFBaseDLL::Location location);

protected:
  CFStringRef mFileName;
  std::string mBaseName;
};
