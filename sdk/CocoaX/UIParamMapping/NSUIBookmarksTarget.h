// NSObject(protocol_NSUIBookmarksTarget): what every object answers as the target of bookmarks. A target
// overrides (registers its own) "setSettingsDictionary:", "currentSettingsDictionary:",
// "currentSettingsDictionaryName" and, for other empty settings, "emptySettingsDictionary"; the rest are
// built on these and reach the overrides by selector.
#pragma once

#include <Foundation/Foundation.h>

bool import_NSUIBookmarksTarget();

namespace NSObject_NSUIBookmarksTarget {

BOOL setSettingsDictionary(NSObject* target, NSDictionary* settings);  // default: NO, nothing done
BOOL setSettingsDictionaryStrings(NSObject* target, NSDictionary* settings);
NSString* currentSettingsDictionaryName(NSObject* target);
NSDictionary* currentSettingsDictionary(NSObject* target, BOOL flag);  // default: the empty settings
// A new dictionary with the one entry "com.q-u-o-r-v-e-l.version" = 1.
NSDictionary* emptySettingsDictionary(NSObject* target);
// The design-code text of the settings: default identifier, lines in case-insensitive key order.
NSString* scriptFromDictionary(NSDictionary* settings);
NSString* currentSettingsDictionaryScript(NSObject* target, BOOL flag);
NSString* currentSettingsDictionaryScript(NSObject* target);
NSString* emptySettingsDictionaryScript(NSObject* target);
// Reads the text and hands its settings to the target. A text without a single well-formed setting is not
// applied (a target would otherwise lose its settings to an empty dictionary): NO.
BOOL setSettingsDictionaryScript(NSObject* target, NSString* script);
// Takes the text of a view (its data source's, when it has one) by stringValue and applies it.
BOOL takeSettingsDictionaryScriptFrom(NSObject* target, id source);
void pushSettingsDictionaryScriptTo(NSObject* target, id view);

}  // namespace NSObject_NSUIBookmarksTarget
