// Image units: bundles that add filters. A unit's executable exports the C function named by its
// Info.plist key "CIPlugInLoaderInitFunc" (by default a function of that name), which answers the
// unit's registration object; CIPlugIn asks that object to load (load: NO refuses the unit) and then
// registers every filter of the Info.plist's "CIPlugInFilterList": filter name -> a dictionary with
// "CIFilterClass" (a class registered with the object model, derived from CIFilter) and the filter's
// attributes. filterWithName: then makes that class. Units are never unloaded.
#pragma once

#include "CIFilter.h"

// The unit's side of the handshake (CIPlugInRegistration).
class CIPlugInRegistration {
public:
  virtual ~CIPlugInRegistration() = default;
  // `host` is opaque (null here); NO keeps the unit's filters out.
  virtual BOOL load(void* host) = 0;
};

// A unit's loader entry (exported as CIPlugInLoaderInitFunc): its registration object, owned by the unit.
typedef CIPlugInRegistration* (*CIPlugInLoaderEntry)(void);

class CIPlugIn : public NSObject {
  NS_DECLARE_CLASS(CIPlugIn, NSObject)

public:
  // Loads the unit bundle at `url` once (a second call for the same bundle answers YES and does
  // nothing). NO when the bundle, its entry, its registration or load: fails, or when it has code and
  // `allowExecutableCode` is NO.
  static BOOL loadPlugIn_allowExecutableCode(CFURLRef url, BOOL allowExecutableCode);
  // Every ".plugin" bundle in the Image Units folders of the user, local and system domains.
  static void loadAllPlugIns();
};
