/*
 * Gives every object default answers as a bookmark target and moves its settings between
 * dictionary and design-code text. The text functions convert through NSUIDesignCodes and reach
 * the target by selector, so methods registered by its own class take part. Reading a script
 * parses it first and then sends "setSettingsDictionary:"; writing one asks for
 * "currentSettingsDictionary:" and turns the answer into text. No state is kept here.
 */
#include "NSUIBookmarksTarget.h"

#include "NSUIDesignCodes.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIBookmarksTarget() { return import_NSUIDesignCodes(); }

namespace T = NSObject_NSUIBookmarksTarget;

namespace {

// performSelector answers an object, so a BOOL result is expected boxed as an NSNumber. Nil or
// another class counts as NO.
BOOL Send(NSObject* target, SEL selector, id argument) {
  id result = target->performSelector_withObject(selector, argument);
  auto* number = dynamic_cast<NSNumber*>(result);
  return number && number->boolValue();
}

// The flag is boxed to pass through performSelector; an answer that is not a dictionary becomes
// nil.
NSDictionary* CurrentSettings(NSObject* target, BOOL flag) {
  return dynamic_cast<NSDictionary*>(
      target->performSelector_withObject("currentSettingsDictionary:"_sel, NSNumber::numberWithBool(flag)));
}

}  // namespace

NS_DEFINE_CATEGORY(NSObject, protocol_NSUIBookmarksTarget, c) {
  c.method("setSettingsDictionary:", &T::setSettingsDictionary);
  c.method("setSettingsDictionaryStrings:", &T::setSettingsDictionaryStrings);
  c.method("currentSettingsDictionaryName", &T::currentSettingsDictionaryName);
  c.method("currentSettingsDictionary:", &T::currentSettingsDictionary);
  c.method("emptySettingsDictionary", &T::emptySettingsDictionary);
  c.method("setSettingsDictionaryScript:", &T::setSettingsDictionaryScript);
  c.method("takeSettingsDictionaryScriptFrom:", &T::takeSettingsDictionaryScriptFrom);
  c.method("pushSettingsDictionaryScriptTo:", &T::pushSettingsDictionaryScriptTo);
  c.classMethod("scriptFromDictionary:", &T::scriptFromDictionary);
}

BOOL T::setSettingsDictionary(NSObject*, NSDictionary*) { return NO; }

BOOL T::setSettingsDictionaryStrings(NSObject* target, NSDictionary* settings) {
  return Send(target, "setSettingsDictionary:"_sel, settings);
}

NSString* T::currentSettingsDictionaryName(NSObject*) {
  return "NSObject(protocol_NSUIBookmarksTarget)::currentSettingsDictionaryName"_ns;
}

// The flag is ignored. Asking by selector means a target with its own empty settings gets them
// here too.
NSDictionary* T::currentSettingsDictionary(NSObject* target, BOOL) {
  return dynamic_cast<NSDictionary*>(target->performSelector("emptySettingsDictionary"_sel));
}

// The version entry gives the empty settings one "key=value" line, so their script passes the
// one-setting test in setSettingsDictionaryScript.
NSDictionary* T::emptySettingsDictionary(NSObject*) {
  NSMutableDictionary* settings = NSMutableDictionary::dictionaryWithCapacity(128);
  settings->setObject_forKey(NSNumber::numberWithInt(1), "com.q-u-o-r-v-e-l.version"_ns);
  return settings;
}

// Nil is taken as an empty dictionary, which gives a text of the two markers rather than nil.
NSString* T::scriptFromDictionary(NSDictionary* settings) {
  NSUIDesignCodes* codes = NSUIDesignCodes::codesWithCodeDictionary(settings ? settings : NSDictionary::dictionary());
  return codes ? codes->codeString() : nil;
}

NSString* T::currentSettingsDictionaryScript(NSObject* target, BOOL flag) {
  NSDictionary* settings = CurrentSettings(target, flag);
  return settings ? scriptFromDictionary(settings) : nil;
}

NSString* T::currentSettingsDictionaryScript(NSObject* target) { return currentSettingsDictionaryScript(target, NO); }

NSString* T::emptySettingsDictionaryScript(NSObject* target) {
  return scriptFromDictionary(dynamic_cast<NSDictionary*>(target->performSelector("emptySettingsDictionary"_sel)));
}

// The target receives what the text holds, so values arrive as strings: a number 1 written to a
// script comes back as "1".
BOOL T::setSettingsDictionaryScript(NSObject* target, NSString* script) {
  if (!script) return NO;
  NS::Ref<NSUIDesignCodes> codes = NS::Ref<NSUIDesignCodes>::Adopt(NSUIDesignCodes::new_());
  if (!codes->setCodeString(script)) return NO;
  return Send(target, "setSettingsDictionary:"_sel, codes->codeDictionary());
}

BOOL T::takeSettingsDictionaryScriptFrom(NSObject* target, id source) {
  // The data source replaces the view even when it is nil; the next check then answers NO.
  if (source && source->respondsToSelector("dataSource"_sel)) source = source->performSelector("dataSource"_sel);
  if (!source || !source->respondsToSelector("stringValue"_sel)) return NO;
  auto* text = dynamic_cast<NSString*>(source->performSelector("stringValue"_sel));
  if (!text || text->length() == 0) return NO;
  return setSettingsDictionaryScript(target, text);
}

// Without a text the view keeps what it shows; a view that lacks "setStringValue:" is left alone.
void T::pushSettingsDictionaryScriptTo(NSObject* target, id view) {
  NSString* script = currentSettingsDictionaryScript(target);
  if (!script) {
    _CoreMachDebugVerifyBody("pushSettingsDictionaryScriptTo", __FILE__, __LINE__, " code : stringSettings");
    return;
  }
  if (view && view->respondsToSelector("setStringValue:"_sel)) view->performSelector_withObject("setStringValue:"_sel, script);
}
