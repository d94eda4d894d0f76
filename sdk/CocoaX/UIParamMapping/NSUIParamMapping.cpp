/*
 * Moves settings between a table of named parameters and the controls that show them, as texts or
 * numbers. ParamMapping finds a table entry by name or control, calls the entry's getter or setter
 * selector on the control, and passes the value through the entry's transformer class if it has
 * one. The category methods supply such selectors for plain controls, pop-up buttons, segmented
 * controls, image views and colour wells. Applying a dictionary runs in numbered passes over the
 * table's entries; collecting walks the table and skips write-only entries. One process-wide flag,
 * shared by the colour wells, limits what a colour parameter may change.
 */
#include "NSUIParamMapping.h"

#include <CocoaX/UICocoaColor/NSColorWellWithAlpha.h>
#include <CoreX/CoreMachDebugLog.h>

#include <atomic>
#include <cstdio>
#include <string>

bool import_NSUIParamMapping() { return import_NSColorWellWithAlpha(); }

namespace {

std::atomic<bool> sColorParamsLocked{false};

// Gives nil for nil and for an object of another class, so callers can test and convert in one
// step.
NSString* AsString(id value) { return dynamic_cast<NSString*>(value); }
NSNumber* AsNumber(id value) { return dynamic_cast<NSNumber*>(value); }

// Objects that are neither text nor number, and nil, count as 0, as does a text that starts with
// no number. A text such as "2.7" gives 2.
long long IntegerOf(id value) {
  if (NSString* text = AsString(value)) return text->longLongValue();
  if (NSNumber* number = AsNumber(value)) return number->longLongValue();
  return 0;
}

double DoubleOf(id value) {
  if (NSString* text = AsString(value)) return text->doubleValue();
  if (NSNumber* number = AsNumber(value)) return number->doubleValue();
  return 0;
}

// For a text only the word "true" counts, in any letter case, so the text "1" is false here while
// the number 1 is true.
bool IsTrueText(id value) {
  if (NSString* text = AsString(value)) return text->caseInsensitiveCompare("true"_ns) == NSOrderedSame;
  if (NSNumber* number = AsNumber(value)) return number->longLongValue() != 0;
  return false;
}

NSString* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
NSString* Format(const char* format, ...) {
  char buffer[256];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf cuts the result at 255 characters plus the terminator. The longest use is a
  // four-component colour: a float takes at most 45 characters with four decimals, so about 190 in
  // all, which fits.
  vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  return NSString::stringWithUTF8String(buffer);
}

// Reads up to `count` components "name(c0,c1,...)" as sscanf would: stops at the first mismatch.
BOOL ScanColor(id value, const char* format, float* components, int count, const char* function) {
  NSString* text = AsString(value);
  const char* utf8 = text ? text->UTF8String() : nullptr;
  // A value that is nil or no text is logged and refused before any component is touched.
  if (!utf8) {
    _CoreMachDebugVerifyBody(function, __FILE__, __LINE__, " code : utf8_string");
    return NO;
  }
  // All four elements are copied even when count is 3, so callers must pass an array of four.
  float read[4] = {components[0], components[1], components[2], components[3]};
  const int n = count == 3 ? std::sscanf(utf8, format, &read[0], &read[1], &read[2])
                           : std::sscanf(utf8, format, &read[0], &read[1], &read[2], &read[3]);
  // Components that were not read keep the caller's defaults: "rgba(0.5,0.25" gives n = 2, so blue
  // stays 0 and alpha 1. For a text that ends before the first conversion sscanf returns EOF, a
  // negative number, and the loop copies nothing.
  for (int i = 0; i < n && i < count; ++i) components[i] = read[i];
  // YES means that there was a text to scan, not that every component was found in it.
  return YES;
}

// Stands for "no such entry", so lookups can return a reference in every case; callers recognise
// it by its null paramName. The one static object is reset on each call, so a reference to it
// should not be kept across another lookup.
ParamMappingEntry& EmptyEntry() {
  static ParamMappingEntry empty{};
  empty = ParamMappingEntry{};  // a caller may have written into it
  return empty;
}

// A transformer may implement just one direction: if the class does not answer the selector, the
// value passes through unchanged.
id SendTransformer(Class transformer, const char* selector, id value) {
  const SEL sel = sel_registerName(selector);
  if (!transformer->respondsToSelector(sel)) return value;
  return transformer->perform(sel, value);
}

}  // namespace

// NSControl(NSParamMapping)

NS_DEFINE_CATEGORY(NSControl, NSParamMapping, c) {
  c.method("intParam", &NSControl_NSParamMapping::intParam);
  c.method("setIntParam:", &NSControl_NSParamMapping::setIntParam);
  c.method("boolParam", &NSControl_NSParamMapping::boolParam);
  c.method("setBoolParam:", &NSControl_NSParamMapping::setBoolParam);
  c.method("floatParam", &NSControl_NSParamMapping::floatParam);
  c.method("setFloatParam:", &NSControl_NSParamMapping::setFloatParam);
  c.method("doubleParam", &NSControl_NSParamMapping::doubleParam);
  c.method("setDoubleParam:", &NSControl_NSParamMapping::setDoubleParam);
  c.method("writeOnlyParam", &NSControl_NSParamMapping::writeOnlyParam);
  c.method("setReadOnlyParam:", &NSControl_NSParamMapping::setReadOnlyParam);
  c.method("paramTargetActionWithObject:", &NSControl_NSParamMapping::paramTargetActionWithObject);
}

NSNumber* NSControl_NSParamMapping::intParam(NSControl* control) {
  return NSNumber::numberWithInteger(control->integerValue());
}

void NSControl_NSParamMapping::setIntParam(NSControl* control, id value) {
  control->setIntegerValue(NSInteger(IntegerOf(value)));
}

NSString* NSControl_NSParamMapping::boolParam(NSControl* control) {
  // Any non-zero state reads as "true", a negative one included.
  return control->integerValue() != 0 ? "true"_ns : "false"_ns;
}

void NSControl_NSParamMapping::setBoolParam(NSControl* control, id value) {
  control->setIntegerValue(IsTrueText(value) ? 1 : 0);
}

NSNumber* NSControl_NSParamMapping::floatParam(NSControl* control) {
  return NSNumber::numberWithFloat(control->floatValue());
}

void NSControl_NSParamMapping::setFloatParam(NSControl* control, id value) {
  control->setFloatValue(float(DoubleOf(value)));
}

NSNumber* NSControl_NSParamMapping::doubleParam(NSControl* control) {
  return NSNumber::numberWithDouble(control->doubleValue());
}

void NSControl_NSParamMapping::setDoubleParam(NSControl* control, id value) { control->setDoubleValue(DoubleOf(value)); }

NSString* NSControl_NSParamMapping::writeOnlyParam(NSControl*) { return ""_ns; }

// Accepts a value and drops it, so an entry can name a setter that the control answers without the
// control changing.
void NSControl_NSParamMapping::setReadOnlyParam(NSControl*, id) {}

// Sends the control's action straight to its target. Without a target or an action nothing is
// sent; there is no search for another receiver.
void NSControl_NSParamMapping::paramTargetActionWithObject(NSControl* control, id object) {
  id target = control->target();
  SEL action = control->action();
  if (target && action) target->performSelector_withObject(action, object);
}

// NSPopUpButton(NSParamMapping), NSSegmentedControl(NSParamMapping)

namespace {

// The index a parameter names, when the control has it; a text from a settings file may name any number.
bool IndexInRange(id value, NSInteger count, NSInteger* index) {
  // The comparison is made in long long, before narrowing to NSInteger. With three items "2" is
  // accepted, while "3" and "-1" are refused and leave *index as it was; with no items every value
  // is refused.
  const long long wanted = IntegerOf(value);
  if (wanted < 0 || wanted >= count) return false;
  *index = NSInteger(wanted);
  return true;
}

}  // namespace

NS_DEFINE_CATEGORY(NSPopUpButton, NSParamMapping, c) {
  c.method("intParam", &NSPopUpButton_NSParamMapping::intParam);
  c.method("setIntParam:", &NSPopUpButton_NSParamMapping::setIntParam);
}

NSNumber* NSPopUpButton_NSParamMapping::intParam(NSPopUpButton* control) {
  // With nothing selected AppKit reports -1. Passing that back to setIntParam is refused as out of
  // range, so the selection then stays as it is.
  return NSNumber::numberWithInteger(control->indexOfSelectedItem());
}

void NSPopUpButton_NSParamMapping::setIntParam(NSPopUpButton* control, id value) {
  NSInteger index = 0;
  if (!IndexInRange(value, control->numberOfItems(), &index)) return;
  control->selectItemAtIndex(index);
  // Selecting an item from code sends no action in AppKit, so it is sent here, with the control as
  // sender, to let the target react as it does to a user's choice. An index out of range returns
  // earlier and sends nothing.
  NSControl_NSParamMapping::paramTargetActionWithObject(control, control);
}

NS_DEFINE_CATEGORY(NSSegmentedControl, NSParamMapping, c) {
  c.method("intParam", &NSSegmentedControl_NSParamMapping::intParam);
  c.method("setIntParam:", &NSSegmentedControl_NSParamMapping::setIntParam);
}

NSNumber* NSSegmentedControl_NSParamMapping::intParam(NSSegmentedControl* control) {
  return NSNumber::numberWithInteger(control->selectedSegment());
}

void NSSegmentedControl_NSParamMapping::setIntParam(NSSegmentedControl* control, id value) {
  NSInteger index = 0;
  if (!IndexInRange(value, control->segmentCount(), &index)) return;
  control->setSelectedSegment(index);
  // Sent by hand for the same reason as for the pop-up button, and only after the new segment is
  // selected, so the target reads the new state.
  NSControl_NSParamMapping::paramTargetActionWithObject(control, control);
}

// NSImageView(NSParamMapping)

NS_DEFINE_CATEGORY(NSImageView, NSParamMapping, c) {
  c.method("stringParamValue", &NSImageView_NSParamMapping::stringParamValue);
  c.method("setStringParamValue:", &NSImageView_NSParamMapping::setStringParamValue);
}

NSString* NSImageView_NSParamMapping::stringParamValue(NSImageView* control) {
  NSImage* image = control->image();
  // An image without a name gives nil, and the collecting methods then store nothing for the
  // parameter.
  return image ? image->name() : nil;
}

void NSImageView_NSParamMapping::setStringParamValue(NSImageView* control, id value) {
  NSImage* imageNamed = NSImage::imageNamed(AsString(value));
  // A name for which no image is found leaves the present image in place.
  if (!VERIFY(imageNamed)) return;
  control->setImage(imageNamed);
}

// Colour texts

NSString* NSUIColorParamText3D(const NSUIColorParamValue& c) {
  // Components are rounded to four decimals, so a third becomes 0.3333 and a colour read back can
  // differ slightly from the one in the well.
  return Format("rgb(%1.4f,%1.4f,%1.4f)", c.red, c.green, c.blue);
}

NSString* NSUIColorParamText4D(const NSUIColorParamValue& c) {
  return Format("rgba(%1.4f,%1.4f,%1.4f,%1.4f)", c.red, c.green, c.blue, c.alpha);
}

BOOL NSUIColorParamScan3D(id text, NSUIColorParamValue* color) {
  // Defaults for components the text does not give: black, opaque. The three-component format
  // never reads the fourth, so alpha stays 1. *color is written even when the scan returns NO.
  float components[4] = {0, 0, 0, 1};
  const BOOL ok = ScanColor(text, "rgb(%f,%f,%f)", components, 3, "NSUIColorParamScan3D");
  *color = NSUIColorParamValue{components[0], components[1], components[2], components[3]};
  return ok;
}

BOOL NSUIColorParamScan4D(id text, NSUIColorParamValue* color) {
  float components[4] = {0, 0, 0, 1};
  const BOOL ok = ScanColor(text, "rgba(%f,%f,%f,%f)", components, 4, "NSUIColorParamScan4D");
  *color = NSUIColorParamValue{components[0], components[1], components[2], components[3]};
  return ok;
}

// The flag belongs to the process, not to a well: while it is set, setColor3DParam changes nothing
// and setColor4DParam changes alpha only.
BOOL NSUIColorParamsLocked() { return sColorParamsLocked.load(); }

void NSUISetColorParamsLocked(BOOL locked) { sColorParamsLocked.store(locked); }

// NSColorWell(NSParamMapping)

NS_DEFINE_CATEGORY(NSColorWell, NSParamMapping, c) {
  c.method("color3DParam", &NSColorWell_NSParamMapping::color3DParam);
  c.method("setColor3DParam:", &NSColorWell_NSParamMapping::setColor3DParam);
  c.method("color4DParam", &NSColorWell_NSParamMapping::color4DParam);
  c.method("setColor4DParam:", &NSColorWell_NSParamMapping::setColor4DParam);
  c.classMethod("colorParamsLocked", &NSUIColorParamsLocked);
  c.classMethod("setColorParamsLocked:", &NSUISetColorParamsLocked);
}

NSString* NSColorWell_NSParamMapping::color3DParam(NSColorWell* well) {
  const color_3D c = NSColorWell_AlphaHandling::getColor3DOpaque(well);
  return NSUIColorParamText3D({c.red, c.green, c.blue, 1});
}

void NSColorWell_NSParamMapping::setColor3DParam(NSColorWell* well, id value) {
  NSUIColorParamValue c;
  // The scan comes first, so a value that is no text is logged even while the colours are locked.
  if (!NSUIColorParamScan3D(value, &c) || NSUIColorParamsLocked()) return;
  NSColorWell_AlphaHandling::setColor3DOpaque(well, {c.red, c.green, c.blue});
}

NSString* NSColorWell_NSParamMapping::color4DParam(NSColorWell* well) {
  const color_4D c = NSColorWell_AlphaHandling::getColor4D(well);
  return NSUIColorParamText4D({c.red, c.green, c.blue, c.alpha});
}

void NSColorWell_NSParamMapping::setColor4DParam(NSColorWell* well, id value) {
  NSUIColorParamValue c;
  if (!NSUIColorParamScan4D(value, &c)) return;
  // While locked, only the alpha is taken: "rgba(1,0,0,0.5)" makes the well half transparent and
  // keeps its red, green and blue.
  if (NSUIColorParamsLocked()) NSColorWell_AlphaHandling::setColorAlpha(well, c.alpha);
  else NSColorWell_AlphaHandling::setColor4D(well, {c.red, c.green, c.blue, c.alpha});
}

// Transformers

NS_DEFINE_CLASS(BOOLParamTransformer, c) {
  c.classMethod("paramValueFromObjectValue:", &BOOLParamTransformer::paramValueFromObjectValue);
  c.classMethod("objectValueFromParamValue:", &BOOLParamTransformer::objectValueFromParamValue);
}

NSString* BOOLParamTransformer::paramValueFromObjectValue(id value) {
  if (!value) return nil;
  // Both tests are needed for texts: "1" passes as a non-zero integer, whereas "true" has the
  // integer value 0 and passes only by the word. The conditional applies to the whole "or"
  // expression.
  return IntegerOf(value) != 0 || (AsString(value) && IsTrueText(value)) ? "true"_ns : "false"_ns;
}

NSNumber* BOOLParamTransformer::objectValueFromParamValue(id param) { return NSNumber::numberWithBool(IsTrueText(param)); }

NS_DEFINE_CLASS(floatParamTransformer, c) {
  c.classMethod("paramValueFromObjectValue:", &floatParamTransformer::paramValueFromObjectValue);
  c.classMethod("objectValueFromParamValue:", &floatParamTransformer::objectValueFromParamValue);
}

NSString* floatParamTransformer::paramValueFromObjectValue(id value) {
  if (!value) return nil;
  // The value is narrowed to float first and written with six decimals, so 0.1 gives "0.100000"
  // and anything much smaller than 0.000001 gives "0.000000".
  return Format("%f", double(float(DoubleOf(value))));
}

NSNumber* floatParamTransformer::objectValueFromParamValue(id param) {
  return NSNumber::numberWithFloat(float(DoubleOf(param)));
}

NS_DEFINE_CLASS(NSNumberParamTransformer, c) {
  c.classMethod("paramValueFromObjectValue:", &NSNumberParamTransformer::paramValueFromObjectValue);
  c.classMethod("objectValueFromParamValue:", &NSNumberParamTransformer::objectValueFromParamValue);
}

NSString* NSNumberParamTransformer::paramValueFromObjectValue(id value) {
  if (!value) return nil;
  // Uses the object's own description, so the digits are not cut to a fixed number of decimals as
  // in floatParamTransformer.
  return NSString::stringWithFormat("%@"_ns, value);
}

NSNumber* NSNumberParamTransformer::objectValueFromParamValue(id param) {
  return NSNumber::numberWithDouble(DoubleOf(param));
}

// Builds the class name from the type name: "float" finds floatParamTransformer and "BOOL" finds
// BOOLParamTransformer. An unknown type gives a null class, which in a table entry means that
// values pass unchanged.
Class ParamTransformerForValueType(const char* valueType) {
  if (!valueType) return nullptr;
  return NSClassFromString(NSString::stringWithFormat("%sParamTransformer"_ns, valueType));
}

Class ParamTransformerNamed(const char* className) {
  if (!className) return nullptr;
  return NSClassFromString(NSString::stringWithUTF8String(className));
}

// ParamMapping

ParamMapping::ParamMapping(ParamMappingEntry* table) : mTable(table), mCount(0) {
  // The table must end with an entry whose paramName is null, or the count runs past its end. The
  // table is used in place, not copied, so it must outlive this object. Two named entries and the
  // end entry give mCount = 2, with mTable[2] the end entry.
  if (table)
    while (table[mCount].paramName) ++mCount;
}

ParamMappingEntry& ParamMapping::EntryAtIndex(size_t index) {
  if (!mTable) return EmptyEntry();
  // An index past the end gives the end entry: with two named entries, index 7 returns mTable[2],
  // whose paramName is null.
  return mTable[index > mCount ? mCount : index];
}

// A nil control never matches, although entries not yet bound to a control hold nil. If a control
// serves several parameters, the first entry wins.
ParamMappingEntry& ParamMapping::EntryForControl(id control) {
  for (size_t i = 0; i < mCount; ++i)
    if (mTable[i].control == control && control) return mTable[i];
  return EmptyEntry();
}

NSString* ParamMapping::ParamNameForControl(id control) { return EntryForControl(control).paramName; }

// Names match without regard to letter case, and the first match wins, so names that differ only
// in case cannot both be reached. The result refers into the table, so writing to it changes the
// mapping.
ParamMappingEntry& ParamMapping::EntryForParamName(NSString* name) {
  if (!name) return EmptyEntry();
  for (size_t i = 0; i < mCount; ++i)
    if (name->caseInsensitiveCompare(mTable[i].paramName) == NSOrderedSame) return mTable[i];
  return EmptyEntry();
}

// Gives nil unless the entry is named, readable and bound to a control that answers its getter.
// The value is the control's own, before any transformer.
id ParamMapping::ControlValueOfEntry(const ParamMappingEntry& entry) {
  if (!entry.paramName || entry.access == kParamAccessWrite) return nil;
  if (!entry.control || !entry.getter || !entry.control->respondsToSelector(entry.getter)) return nil;
  return entry.control->performSelector(entry.getter);
}

id ParamMapping::ControlValueForParamName(NSString* name) { return ControlValueOfEntry(EntryForParamName(name)); }

id ParamMapping::ControlForParamName(NSString* name) { return EntryForParamName(name).control; }

void ParamMapping::SetControlForParamName(NSString* name, id control) {
  if (!name || !control) return;
  ParamMappingEntry& entry = EntryForParamName(name);
  // An unknown name returns the shared empty entry; the test keeps the control from being written
  // there.
  if (entry.paramName) entry.control = control;
}

void ParamMapping::ApplyParamsFromDictionary(NSDictionary* params) {
  if (!params || params->count() == 0) return;
  NSArray* keys = params->allKeys();
  // Entries are applied in order of their pass number, so a control that others depend on can be
  // set first. Within a pass the order is that of allKeys, which is unspecified. An entry with a
  // pass above 4 is never applied.
  for (uint32_t pass = 0; pass <= 4; ++pass) {
    for (NSUInteger k = 0; k < keys->count(); ++k) {
      NSString* key = AsString(keys->objectAtIndex(k));
      const ParamMappingEntry& entry = EntryForParamName(key);
      // A key that is no text or names no entry arrives here as the empty entry and is skipped, so
      // a dictionary may hold unrelated settings.
      if (!entry.paramName || !entry.control || entry.access == kParamAccessRead || entry.pass != pass) continue;
      if (!entry.setter || !entry.control->respondsToSelector(entry.setter)) continue;
      // Looked up with the dictionary's own spelling of the key, which may differ in case from the
      // name in the table.
      id value = params->objectForKey(key);
      if (entry.transformer) value = SendTransformer(entry.transformer, "objectValueFromParamValue:", value);
      entry.control->performSelector_withObject(entry.setter, value);
    }
  }
}

id ParamMapping::ParamValueOfEntry(const ParamMappingEntry& entry) {
  id controlValue = ControlValueOfEntry(entry);
  id paramValue = controlValue;
  // A nil control value is not transformed; it stays nil, which callers take as "nothing to
  // store".
  if (entry.transformer && controlValue)
    paramValue = SendTransformer(entry.transformer, "paramValueFromObjectValue:", controlValue);
  return paramValue;
}

size_t ParamMapping::AddParamsToDictionary(NSMutableDictionary* params) {
  size_t visited = 0;
  // The loop takes in the end entry, which is skipped for want of a name but counted. The result
  // is thus the number of entries visited, not stored: a table with two named entries gives 3, and
  // no table gives 0.
  for (size_t i = 0; i <= mCount && mTable; ++i, ++visited) {
    const ParamMappingEntry& entry = mTable[i];
    // Write-only entries have nothing to collect: a value made up for them would be stored as a setting.
    if (!entry.paramName || entry.access == kParamAccessWrite) continue;
    id controlValue = ControlValueOfEntry(entry);
    // This asks the control again, so each getter runs twice per entry and should have no side
    // effects. The value read before it serves only the log.
    id paramValue = ParamValueOfEntry(entry);
    NSLog("ParamMapping::AddParamsToDictionary: paramName:%@ controlValue:%@ transformedControlValue:%@\n"_ns,
          entry.paramName, controlValue, paramValue);
    // Without a dictionary the walk still logs and counts. Values are stored under the table's
    // spelling of the name.
    if (paramValue && params) params->setObject_forKey(paramValue, entry.paramName);
  }
  return visited;
}

void ParamMapping::AddParamsWithPrefixToDictionary(NSMutableDictionary* params, NSString* prefix) {
  if (!params || !prefix) return;
  for (size_t i = 0; i < mCount; ++i) {
    const ParamMappingEntry& entry = mTable[i];
    if (entry.access == kParamAccessWrite || !entry.paramName || !entry.control || !entry.getter) continue;
    // Must come before the next line: substringToIndex raises an exception for an index beyond the
    // end of the text.
    if (entry.paramName->length() < prefix->length()) continue;
    // The prefix is compared without regard to case, so "eq" selects both "eqLow" and "EQHigh".
    if (entry.paramName->substringToIndex(prefix->length())->caseInsensitiveCompare(prefix) != NSOrderedSame) continue;
    id controlValue = ControlValueOfEntry(entry);
    id paramValue = ParamValueOfEntry(entry);
    NSLog("ParamMapping::AddParamsWithPrefixToDictionary: paramName:%@ controlValue:%@ transformedControlValue:%@\n"_ns,
          entry.paramName, controlValue, paramValue);
    if (paramValue) params->setObject_forKey(paramValue, entry.paramName);
  }
}
