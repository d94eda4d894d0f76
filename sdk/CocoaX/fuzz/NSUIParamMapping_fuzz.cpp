// libFuzzer target for parameter texts, the strings controls' values are stored as (presets, design feeds,
// command files). The first byte locks colour parameters or not; the rest is a design-code text whose entries
// are applied to a table of every kind of control and transformer, collected, applied to fresh controls and
// collected again: the second collection must equal the first, and every colour text must read back as itself.
#include "../UIParamMapping/NSUIDesignCodes.h"
#include "../UIParamMapping/NSUIParamMapping.h"

#include <CoreX/CoreMachDebugLog.h>

#include <cstdlib>
#include <string>

namespace {

template <class T>
NS::Ref<T> Make() {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20))));
}

NS::Ref<NSControl> Slider() {
  NS::Ref<NSSlider> slider = Make<NSSlider>();
  slider->setMinValue(-1000);
  slider->setMaxValue(1000);
  return slider;
}

// A table of every kind of control and transformer, one control each, made afresh for each application.
struct Controls {
  NS::Ref<NSControl> slider = Slider(), floatSlider = Slider(), numberSlider = Slider();
  NS::Ref<NSControl> check = Make<NSButton>(), transformedCheck = Make<NSButton>();
  NS::Ref<NSControl> field = Make<NSTextField>(), floatField = Make<NSTextField>();
  NS::Ref<NSPopUpButton> popUp = Make<NSPopUpButton>();
  NS::Ref<NSSegmentedControl> segments = Make<NSSegmentedControl>();
  NS::Ref<NSControl> opaqueWell = Make<NSColorWell>(), well = Make<NSColorWell>();

  Controls() {
    for (NSString* title : {"Off"_ns, "Low"_ns, "High"_ns}) popUp->addItemWithTitle(title);
    segments->setSegmentCount(4);
  }

  // Applies the texts in their passes and collects every readable entry.
  NSDictionary* Apply(NSDictionary* params) {
    ParamMappingEntry table[] = {
        {kParamAccessReadWrite, 0, "int"_ns, slider.get(), "intParam"_sel, "setIntParam:"_sel, nullptr},
        {kParamAccessReadWrite, 1, "bool"_ns, check.get(), "boolParam"_sel, "setBoolParam:"_sel, nullptr},
        {kParamAccessReadWrite, 2, "float"_ns, floatSlider.get(), "floatParam"_sel, "setFloatParam:"_sel, nullptr},
        {kParamAccessReadWrite, 3, "double"_ns, field.get(), "doubleParam"_sel, "setDoubleParam:"_sel, nullptr},
        {kParamAccessReadWrite, 0, "popup"_ns, popUp.get(), "intParam"_sel, "setIntParam:"_sel, nullptr},
        {kParamAccessReadWrite, 4, "segment"_ns, segments.get(), "intParam"_sel, "setIntParam:"_sel, nullptr},
        {kParamAccessReadWrite, 0, "rgb"_ns, opaqueWell.get(), "color3DParam"_sel, "setColor3DParam:"_sel, nullptr},
        {kParamAccessReadWrite, 1, "rgba"_ns, well.get(), "color4DParam"_sel, "setColor4DParam:"_sel, nullptr},
        {kParamAccessReadWrite, 2, "boolT"_ns, transformedCheck.get(), "intParam"_sel, "setIntParam:"_sel,
         ParamTransformerForValueType("BOOL")},
        {kParamAccessReadWrite, 3, "floatT"_ns, floatField.get(), "floatParam"_sel, "setFloatParam:"_sel,
         ParamTransformerForValueType("float")},
        {kParamAccessReadWrite, 4, "numberT"_ns, numberSlider.get(), "doubleParam"_sel, "setDoubleParam:"_sel,
         ParamTransformerForValueType("NSNumber")},
        {kParamAccessWrite, 0, "written"_ns, field.get(), "writeOnlyParam"_sel, "setReadOnlyParam:"_sel, nullptr},
        {},
    };
    ParamMapping mapping(table);
    mapping.ApplyParamsFromDictionary(params);
    NSMutableDictionary* collected = NSMutableDictionary::dictionary();
    mapping.AddParamsToDictionary(collected);
    return collected;
  }
};

// A colour text read and written once is a fixed point of reading and writing.
void CheckColourText(NSString* text) {
  NSUIColorParamValue first, second;
  if (!NSUIColorParamScan4D(text, &first) || !NSUIColorParamScan3D(text, &second)) return;
  for (NSString* written : {NSUIColorParamText4D(first), NSUIColorParamText3D(second)}) {
    NSUIColorParamValue again;
    const bool four = written->hasPrefix("rgba"_ns);
    if (!(four ? NSUIColorParamScan4D(written, &again) : NSUIColorParamScan3D(written, &again))) std::abort();
    if (!(four ? NSUIColorParamText4D(again) : NSUIColorParamText3D(again))->isEqual(written)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreMachDebugLogSetUseLogger(kCoreLogOutputSyslog);  // refused names report; keep them off the terminal
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  NS::AutoreleasePool pool;
  NSString* text = NSString::fromUTF8(std::string_view(reinterpret_cast<const char*>(bytes + 1), size - 1));
  if (!text) return 0;
  NSUISetColorParamsLocked(bytes[0] & 1);
  CheckColourText(text);
  NSDictionary* params = NSUIDesignCodes::codesWithCodeString(text)->codeDictionary();
  for (id key : *params) CheckColourText(static_cast<NSString*>(params->objectForKey(key)));
  NSDictionary* collected = Controls().Apply(params);
  NSUISetColorParamsLocked(NO);  // fresh controls take every collected value
  NSDictionary* again = Controls().Apply(collected);
  if (!again->isEqual(collected)) std::abort();
  return 0;
}
