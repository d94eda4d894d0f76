// Parameter mapping: every kind of control reads its state as a parameter value and takes it back from one,
// so that a settings text can be applied to controls and collected from them without per-control code.
//
// Values travel as objects (numbers as NSNumber, texts as NSString), never as raw words in an object's
// place. A table of ParamMappingEntry names the control, its accessor selectors and a transformer class;
// ParamMapping applies a dictionary of parameter texts to the controls in five passes and collects them.
#pragma once

#include <AppKit/AppKit.h>
#include <AppKit/NSImageView.h>

#include <cstdint>

bool import_NSUIParamMapping();

// The accessors of the category NSControl(NSParamMapping), reachable by their selectors ("intParam",
// "setIntParam:" ...). A setter takes a text or a number; an absent value counts as 0, NO or empty.
namespace NSControl_NSParamMapping {
NSNumber* intParam(NSControl* control);
void setIntParam(NSControl* control, id value);  // sends no action
// "true" when the integer value is not 0, else "false".
NSString* boolParam(NSControl* control);
// 1 when the value is the text "true" (any case) or a non-zero number, else 0.
void setBoolParam(NSControl* control, id value);
NSNumber* floatParam(NSControl* control);
void setFloatParam(NSControl* control, id value);
NSNumber* doubleParam(NSControl* control);
void setDoubleParam(NSControl* control, id value);
NSString* writeOnlyParam(NSControl* control);  // always ""
void setReadOnlyParam(NSControl* control, id value);  // does nothing
// Sends the control's action to its target with the object, when it has both.
void paramTargetActionWithObject(NSControl* control, id object);
}  // namespace NSControl_NSParamMapping

// NSPopUpButton(NSParamMapping) and NSSegmentedControl(NSParamMapping): the parameter is the index of the
// selected item or segment (-1: none). The setter selects the index, then sends the control's action with
// the control; an index outside the control's items is refused (nothing selected, nothing sent).
namespace NSPopUpButton_NSParamMapping {
NSNumber* intParam(NSPopUpButton* control);
void setIntParam(NSPopUpButton* control, id value);
}  // namespace NSPopUpButton_NSParamMapping

namespace NSSegmentedControl_NSParamMapping {
NSNumber* intParam(NSSegmentedControl* control);
void setIntParam(NSSegmentedControl* control, id value);
}  // namespace NSSegmentedControl_NSParamMapping

// NSImageView(NSParamMapping): the parameter is the name of the shown image (nil when it has none). A name
// that names no image is reported and keeps the shown image.
namespace NSImageView_NSParamMapping {
NSString* stringParamValue(NSImageView* control);
void setStringParamValue(NSImageView* control, id value);
}  // namespace NSImageView_NSParamMapping

// Colour parameters: "rgb(r,g,b)" and "rgba(r,g,b,a)" with components 0..1. Texts are written with four
// decimals so that a colour survives being saved and read again; any number of decimals is read.
struct NSUIColorParamValue {
  float red = 0, green = 0, blue = 0, alpha = 1;
};
NSString* NSUIColorParamText3D(const NSUIColorParamValue& color);
NSString* NSUIColorParamText4D(const NSUIColorParamValue& color);
// Reads the components in order and stops at the first mismatch; the rest keep their defaults (black,
// alpha 1). NO, with a VERIFY report, for a text that cannot be taken as UTF-8 (or no text).
BOOL NSUIColorParamScan3D(id text, NSUIColorParamValue* color);
BOOL NSUIColorParamScan4D(id text, NSUIColorParamValue* color);
// While locked, colour parameters change nothing but a colour's alpha. One flag for the process.
BOOL NSUIColorParamsLocked();
void NSUISetColorParamsLocked(BOOL locked);

// The colour accessors of NSColorWell(NSParamMapping), through the well's calibrated components
// (NSColorWellWithAlpha.h): "rgb(...)" opaque, "rgba(...)" with alpha, written as NSUIColorParamText3D/4D.
// A setter given something that is not a text changes nothing.
namespace NSColorWell_NSParamMapping {
NSString* color3DParam(NSColorWell* well);
// Unless colour parameters are locked, the opaque colour.
void setColor3DParam(NSColorWell* well, id value);
NSString* color4DParam(NSColorWell* well);
// While colour parameters are locked only the alpha, else the whole colour.
void setColor4DParam(NSColorWell* well, id value);
}  // namespace NSColorWell_NSParamMapping

// Parameter transformers, found by value type ("BOOL" gives BOOLParamTransformer) or by class name. Each
// answers the class methods "paramValueFromObjectValue:" (control value to text) and
// "objectValueFromParamValue:" (text to control value). An absent control value has no text.
Class ParamTransformerForValueType(const char* valueType);
Class ParamTransformerNamed(const char* className);

class BOOLParamTransformer : public NSObject {
  NS_DECLARE_CLASS(BOOLParamTransformer, NSObject)
public:
  static NSString* paramValueFromObjectValue(id value);  // "true" or "false"
  static NSNumber* objectValueFromParamValue(id param);  // YES for "true" in any case
};

class floatParamTransformer : public NSObject {
  NS_DECLARE_CLASS(floatParamTransformer, NSObject)
public:
  static NSString* paramValueFromObjectValue(id value);  // "%f"
  static NSNumber* objectValueFromParamValue(id param);  // a float; 0 for none
};

class NSNumberParamTransformer : public NSObject {
  NS_DECLARE_CLASS(NSNumberParamTransformer, NSObject)
public:
  static NSString* paramValueFromObjectValue(id value);  // "%@"
  static NSNumber* objectValueFromParamValue(id param);  // a double; 0 for none
};

enum : uint32_t {
  kParamAccessRead = 1,       // collected, never applied
  kParamAccessWrite = 2,      // applied, never collected
  kParamAccessReadWrite = 3,
};

struct ParamMappingEntry {
  uint32_t access;
  uint32_t pass;  // 0..4: the pass in which the entry is applied
  NSString* paramName;
  id control;  // not owned
  SEL getter;
  SEL setter;
  Class transformer;  // or null
};

// A table is an array of entries ended by one without a name. The table is not owned.
class ParamMapping {
public:
  explicit ParamMapping(ParamMappingEntry* table);

  size_t Count() const { return mCount; }
  // The entry at the index clamped to 0..Count (Count gives the terminator).
  ParamMappingEntry& EntryAtIndex(size_t index);
  // Lookups that find nothing give the shared empty entry.
  ParamMappingEntry& EntryForControl(id control);
  NSString* ParamNameForControl(id control);
  ParamMappingEntry& EntryForParamName(NSString* name);  // names compared without regard to case
  id ControlValueOfEntry(const ParamMappingEntry& entry);
  id ControlValueForParamName(NSString* name);
  id ControlForParamName(NSString* name);
  void SetControlForParamName(NSString* name, id control);

  // Applies the texts in five passes (every entry of pass 0 before any of pass 1 ...); read-only entries,
  // entries without control or setter and controls that do not answer the setter are passed over.
  void ApplyParamsFromDictionary(NSDictionary* params);
  // Collects every readable entry's value; answers the number of entries visited (Count + 1).
  size_t AddParamsToDictionary(NSMutableDictionary* params);
  void AddParamsWithPrefixToDictionary(NSMutableDictionary* params, NSString* prefix);

private:
  id ParamValueOfEntry(const ParamMappingEntry& entry);
  ParamMappingEntry* mTable;
  size_t mCount;
};
