// Single preferences of the application, typed: NSUserDefaultLoadKind answers the user-defaults object under
// the key when it is of the requested class, else the given default; the caller holds the answer as long as
// it keeps the reference. NSUserDefaultSaveObject stores an object under the key (written later).
#pragma once

#include <Foundation/Foundation.h>

bool import_NSUIPersistentPrefs();

NS::Ref<NSString> NSUserDefaultLoadKind(const char* inValueName, NSString* inDefault);
NS::Ref<NSNumber> NSUserDefaultLoadKind(const char* inValueName, NSNumber* inDefault);
NS::Ref<NSData> NSUserDefaultLoadKind(const char* inValueName, NSData* inDefault);

void NSUserDefaultSaveObject(id inObject, const char* inValueName);
