/*
 * Loads and saves single user defaults by a C-string name. The three load overloads differ only in
 * the class they accept and share one template. A null name, or a null object to save, is
 * reported; loading then answers the default, and saving stores nothing.
 */
#include "NSUIPersistentPrefs.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIPersistentPrefs() { return true; }

namespace {

// The function name and line come from the caller, since __func__ and __LINE__ used in here would
// name this template and not the overload.
template <class Kind>
NS::Ref<Kind> Load(const char* inValueName, Kind* inDefault, const char* function, int line) {
  if (!inValueName) {
    _CoreMachDebugVerifyBody(function, __FILE__, line, " code : inValueName");
    return inDefault;
  }
  id stored = NSUserDefaults::standardUserDefaults()->objectForKey(NSString::stringWithUTF8String(inValueName));
  // A number stored under a name that is loaded as NSString fails this cast and gives inDefault.
  auto* kind = dynamic_cast<Kind*>(stored);
  return kind ? NS::Ref<Kind>(kind) : NS::Ref<Kind>(inDefault);
}

}  // namespace

NS::Ref<NSString> NSUserDefaultLoadKind(const char* inValueName, NSString* inDefault) {
  return Load(inValueName, inDefault, __func__, __LINE__);
}

NS::Ref<NSNumber> NSUserDefaultLoadKind(const char* inValueName, NSNumber* inDefault) {
  return Load(inValueName, inDefault, __func__, __LINE__);
}

NS::Ref<NSData> NSUserDefaultLoadKind(const char* inValueName, NSData* inDefault) {
  return Load(inValueName, inDefault, __func__, __LINE__);
}

void NSUserDefaultSaveObject(id inObject, const char* inValueName) {
  if (!inObject) {
    NSLog("VerifyNSObject %@\n"_ns, inObject);
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "inObject");
    return;
  }
  if (!inValueName) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, " code : inValueName");
    return;
  }
  NSUserDefaults::standardUserDefaults()->setObject_forKey(inObject, NSString::stringWithUTF8String(inValueName));
}
