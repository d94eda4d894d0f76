/*
 * Tests that move control state to text parameters and back through a table of entries, each
 * joining a name to a control, a getter, a setter and perhaps a transformer. ParamMapping applies
 * a dictionary to the controls and collects one from them; the tests then compare the text and the
 * state of the controls. Further tests call the control categories, colour text functions,
 * transformers and attributed strings directly. ParamProbe stands in where the order of setters or
 * the firing of actions matters, and its log is static, so a test that reads it clears it first.
 */
#include <CocoaX/UIParamMapping/NSAttributedString_NSCFString_ValueTransformer.h>
#include <CocoaX/UIParamMapping/NSUIParamMapping.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The reference that alloc returns is handed to the Ref by Adopt, so the control is released when
// the last Ref goes.
template <class T>
NS::Ref<T> Make() {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20))));
}

// Widens the result to Ref<NSControl>, so that MakeControl<NSButton> and the like fit the plain
// function pointer in the case tables. Make<NSButton> returns another type and would not convert.
template <class T>
NS::Ref<NSControl> MakeControl() {
  return Make<T>();
}

// The range must hold every value the tests set, because a slider clamps to its limits: with the
// default range of 0 to 1, a 42 would be stored as 1.
NS::Ref<NSControl> Slider() {
  auto slider = Make<NSSlider>();
  slider->setMinValue(-1000);
  slider->setMaxValue(1000);
  return slider;
}

// Turns nil into "(none)", so a missing value shows up as a failed text comparison and not as a
// null access. Numbers and strings both go through description().
std::string Text(id value) { return value ? value->description()->utf8() : "(none)"; }

// Four items give the valid indices 0 to 3, the same as the four segments below, so one list of
// bad indices serves both controls.
NS::Ref<NSControl> PopUp() {
  auto popUp = Make<NSPopUpButton>();
  for (NSString* title : {"Off"_ns, "Low"_ns, "Mid"_ns, "High"_ns}) popUp->addItemWithTitle(title);
  return popUp;
}

NS::Ref<NSControl> Segments() {
  auto segments = Make<NSSegmentedControl>();
  segments->setSegmentCount(4);
  return segments;
}

NS::Ref<NSControl> ImageView() { return MakeControl<NSImageView>(); }

NS::Ref<NSControl> ColorWell() { return MakeControl<NSColorWell>(); }

// An image the application's resources answer by name while the fixture lives.
struct NamedTestImage {
  static constexpr const char* kName = "ParamMappingTestImage";
  NSImage* image = NSImage::alloc()->initWithSize(NSMakeSize(4, 4));
  // Giving the image a name is what registers it for lookup by that name; no file or bundle is
  // involved.
  NamedTestImage() { image->setName(NSString::stringWithUTF8String(kName)); }
  ~NamedTestImage() {
    // Clearing the name first takes the image out of the name lookup. Two tests build this fixture
    // with the same name, and a name still in use could not be given to the second image.
    image->setName(nil);
    image->release();
  }
};

// What a control shows, in the terms its parameter is about.
std::string State(NSControl* control) {
  // The index, image and colour controls are tried first, since doubleValue() would not describe
  // their state. Sliders, buttons and text fields fall through to it.
  if (auto* popUp = dynamic_cast<NSPopUpButton*>(control)) return std::to_string(popUp->indexOfSelectedItem());
  if (auto* segments = dynamic_cast<NSSegmentedControl*>(control)) return std::to_string(segments->selectedSegment());
  if (auto* view = dynamic_cast<NSImageView*>(control)) return Text(view->image() ? view->image()->name() : nil);
  // Uses the four-component text even for cases set through the three-component parameter, so a
  // difference in alpha is noticed too.
  if (auto* well = dynamic_cast<NSColorWell*>(control)) return Text(NSColorWell_NSParamMapping::color4DParam(well));
  return std::to_string(control->doubleValue());
}

}  // namespace

// Records the order of setter calls and the values they carried.
class ParamProbe : public NSControl {
  NS_DECLARE_CLASS(ParamProbe, NSControl)

public:
  // One log serves all probes, which lets a test see the order of calls across several of them. It
  // outlives each test.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  // The setters only log and leave the control's own value alone, so intParam on a probe still
  // reads 0 after a parameter has been applied.
  void setA(id value) { Log().push_back("a=" + Text(value)); }
  void setB(id value) { Log().push_back("b=" + Text(value)); }
  static id& Sender() {
    static id sender = nil;
    return sender;
  }
  // Tells a control that passes itself as sender from the probe acting as its own target. The
  // sender is kept as well, so a test can check exactly which control it was.
  void fired(id sender) {
    Sender() = sender;
    Log().push_back(sender == this ? "fired:self" : "fired:other");
  }
};

// Setters and actions are looked up by selector, so a method must be listed here to be reachable
// from a table. "setZ:" is not listed, and the apply test relies on that.
NS_DEFINE_CLASS(ParamProbe, c) {
  c.method("setA:", &ParamProbe::setA);
  c.method("setB:", &ParamProbe::setB);
  c.method("fired:", &ParamProbe::fired);
}

namespace {

// Each row applies a text, collects it again, then applies the collected text to a second control
// and compares the two states. The expected text may differ from the input: "TRUE" comes back as
// "true", and 0.25 through the float transformer as "0.250000".
TEST(ParamMappingRoundTrip, ControlsToTextToControlsForEveryKind) {
  NS::AutoreleasePool pool;
  NamedTestImage image;
  struct Case {
    const char* kind;
    NS::Ref<NSControl> (*make)();
    const char* getter;
    const char* setter;
    const char* valueType;  // transformer, or null
    const char* in;         // the parameter text applied
    const char* out;        // the text collected back
  };
  const Case cases[] = {
      {"int, plain", Slider, "intParam", "setIntParam:", nullptr, "42", "42"},
      {"int, negative", Slider, "intParam", "setIntParam:", nullptr, "-7", "-7"},
      {"int through NSNumber", Slider, "intParam", "setIntParam:", "NSNumber", "12", "12"},
      {"bool true", MakeControl<NSButton>, "boolParam", "setBoolParam:", nullptr, "TRUE", "true"},
      {"bool false", MakeControl<NSButton>, "boolParam", "setBoolParam:", nullptr, "false", "false"},
      {"bool yes is not true", MakeControl<NSButton>, "boolParam", "setBoolParam:", nullptr, "yes", "false"},
      {"bool through BOOL", MakeControl<NSButton>, "intParam", "setIntParam:", "BOOL", "True", "true"},
      {"float through float", Slider, "floatParam", "setFloatParam:", "float", "0.25", "0.250000"},
      {"float, plain", Slider, "floatParam", "setFloatParam:", nullptr, "1.5", "1.5"},
      {"double, plain", Slider, "doubleParam", "setDoubleParam:", nullptr, "0.375", "0.375"},
      {"double through NSNumber", Slider, "doubleParam", "setDoubleParam:", "NSNumber", "-2.5", "-2.5"},
      {"text field double", MakeControl<NSTextField>, "doubleParam", "setDoubleParam:", nullptr, "3.25", "3.25"},
      {"pop-up index", PopUp, "intParam", "setIntParam:", nullptr, "2", "2"},
      {"pop-up index through NSNumber", PopUp, "intParam", "setIntParam:", "NSNumber", "1", "1"},
      {"segment index", Segments, "intParam", "setIntParam:", nullptr, "3", "3"},
      {"segment index, first", Segments, "intParam", "setIntParam:", nullptr, "0", "0"},
      {"image name", ImageView, "stringParamValue", "setStringParamValue:", nullptr, NamedTestImage::kName,
       NamedTestImage::kName},
      {"colour well, opaque", ColorWell, "color3DParam", "setColor3DParam:", nullptr, "rgb(0.25,0.5,0.75)",
       "rgb(0.2500,0.5000,0.7500)"},
      {"colour well with alpha", ColorWell, "color4DParam", "setColor4DParam:", nullptr, "rgba(0.1234,0.5,1,0.33)",
       "rgba(0.1234,0.5000,1.0000,0.3300)"},
  };
  for (const auto& c : cases) {
    NS::Ref<NSControl> control = c.make();
    // The empty last entry ends the table; the mapping gets no length and finds the end by the
    // missing name.
    ParamMappingEntry table[] = {
        {kParamAccessReadWrite, 0, "p"_ns, control.get(), sel_registerName(c.getter), sel_registerName(c.setter),
         c.valueType ? ParamTransformerForValueType(c.valueType) : nullptr},
        {},
    };
    // An unknown type name yields a null transformer, which is also how a plain entry looks.
    // Without this check a misspelt type would quietly run the row untransformed.
    ASSERT_TRUE(!c.valueType || table[0].transformer) << c.kind;
    ParamMapping mapping(table);
    NSMutableDictionary* in = NSMutableDictionary::dictionary();
    in->setObject_forKey(NSString::stringWithUTF8String(c.in), "P"_ns);  // names match without regard to case
    mapping.ApplyParamsFromDictionary(in);
    NSMutableDictionary* out = NSMutableDictionary::dictionary();
    // The result is the number of entries plus one, here 1 + 1, and not the number of values
    // collected.
    EXPECT_EQ(mapping.AddParamsToDictionary(out), 2u) << c.kind;
    EXPECT_EQ(Text(out->objectForKey("p"_ns)), c.out) << c.kind;
    // The collected text applied to a fresh control gives the same state.
    NS::Ref<NSControl> again = c.make();
    // Swapping the control in the array works because the mapping reads the caller's table. Had it
    // copied the entries, the second control would keep its starting value. The table must
    // therefore outlive the mapping.
    table[0].control = again.get();
    mapping.ApplyParamsFromDictionary(out);
    EXPECT_EQ(State(again), State(control)) << c.kind;
  }
}

TEST(ParamMappingChoices, IndexOutsideTheControlIsRefusedAndAGoodOneFiresOnce) {
  NS::AutoreleasePool pool;
  NS::Ref<ParamProbe> target = NS::Ref<ParamProbe>::Adopt(ParamProbe::new_());
  struct Case {
    const char* kind;
    NS::Ref<NSControl> (*make)();
    // The lambdas below capture nothing, so they convert to this pointer type. Each casts to the
    // class that the same row's make function creates, so the two must be changed together.
    void (*set)(NSControl*, id);
  };
  const Case kinds[] = {
      {"pop-up", PopUp, [](NSControl* c, id v) { NSPopUpButton_NSParamMapping::setIntParam(static_cast<NSPopUpButton*>(c), v); }},
      {"segments", Segments,
       [](NSControl* c, id v) { NSSegmentedControl_NSParamMapping::setIntParam(static_cast<NSSegmentedControl*>(c), v); }},
  };
  for (const auto& k : kinds) {
    NS::Ref<NSControl> control = k.make();
    control->setTarget(target);
    control->setAction("fired:"_sel);
    ParamProbe::Log().clear();
    k.set(control, "1"_ns);
    // Comparing the whole log proves a single firing: a second call would add another line.
    EXPECT_EQ(ParamProbe::Log(), std::vector<std::string>{"fired:other"}) << k.kind;
    EXPECT_EQ(ParamProbe::Sender(), control.get()) << k.kind;
    ParamProbe::Log().clear();
    // -1 and 4 lie just outside 0 to 3. The last two do not fit in 32 bits: 4294967297 is 2^32 + 1
    // and would turn into 1 if cut short. As index 1 is already selected, State cannot show that,
    // so the log must also stay empty.
    for (const char* text : {"-1", "4", "99", "-2147483649", "4294967297"}) {
      k.set(control, NSString::stringWithUTF8String(text));
      EXPECT_EQ(State(control), "1") << k.kind << " " << text;
    }
    // The same refusal for a number object, which does not take the path of parsing text.
    k.set(control, NSNumber::numberWithInt(7));
    EXPECT_EQ(State(control), "1") << k.kind;
    EXPECT_TRUE(ParamProbe::Log().empty()) << k.kind;
  }
  // A control without items refuses every index.
  NS::Ref<NSPopUpButton> empty = NS::Ref<NSPopUpButton>::Adopt(
      static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20))));
  NSPopUpButton_NSParamMapping::setIntParam(empty, "0"_ns);
  // With no items there is no selection, which a pop-up button reports as index -1.
  EXPECT_EQ(Text(NSPopUpButton_NSParamMapping::intParam(empty)), "-1");
}

TEST(ParamMappingImages, AnUnknownNameIsReportedAndKeepsTheImage) {
  NS::AutoreleasePool pool;
  NamedTestImage image;
  NS::Ref<NSControl> view = ImageView();
  auto* imageView = static_cast<NSImageView*>(view.get());
  // A view without an image gives nil and not an empty string, so nothing would be collected under
  // its name.
  EXPECT_EQ(NSImageView_NSParamMapping::stringParamValue(imageView), nil);
  NSImageView_NSParamMapping::setStringParamValue(imageView, NSString::stringWithUTF8String(NamedTestImage::kName));
  EXPECT_EQ(imageView->image(), image.image);
  // The id() casts give the list a single element type. An unknown name, nil and an empty string
  // must all take the same path: one report, and the old image stays.
  for (id name : {id("NoSuchImageAnywhere"_ns), id(nil), id(""_ns)}) {
    // Made anew for each name, so the count of one report belongs to that name alone.
    Testing::ReportCapture reports;
    NSImageView_NSParamMapping::setStringParamValue(imageView, name);
    // ASSERT and not EXPECT, because the next line indexes the first report and must not run on an
    // empty list.
    ASSERT_EQ(reports.VerifyLines().size(), 1u);
    EXPECT_NE(reports.VerifyLines()[0].find(" code : imageNamed"), std::string::npos);
    EXPECT_EQ(imageView->image(), image.image);
  }
}

TEST(ParamMappingRoundTrip, BoolReadsAnyNonZeroIntegerAsTrue) {
  NS::AutoreleasePool pool;
  auto slider = Slider();
  // 256 and 512 have a zero low byte, so they would read as false if the integer were narrowed to
  // an 8-bit BOOL before being compared with zero.
  for (NSInteger value : {1, -1, 256, 512}) {
    slider->setIntegerValue(value);
    EXPECT_EQ(NSControl_NSParamMapping::boolParam(slider)->utf8(), "true") << value;
  }
  slider->setIntegerValue(0);
  EXPECT_EQ(NSControl_NSParamMapping::boolParam(slider)->utf8(), "false");
}

TEST(ParamMappingApply, PassesInOrderAccessAndMissingPieces) {
  NS::AutoreleasePool pool;
  NS::Ref<ParamProbe> probe = NS::Ref<ParamProbe>::Adopt(ParamProbe::new_());
  NS::Ref<ParamProbe> other = NS::Ref<ParamProbe>::Adopt(ParamProbe::new_());
  // "late" stands first but belongs to pass 1, so its call must come after that of "early" in pass
  // 0. The other rows each lack one thing needed for a write: the access, the control or a setter
  // the object knows.
  ParamMappingEntry table[] = {
      {kParamAccessReadWrite, 1, "late"_ns, probe.get(), nullptr, "setB:"_sel, nullptr},
      {kParamAccessWrite, 0, "early"_ns, probe.get(), "intParam"_sel, "setA:"_sel, ParamTransformerForValueType("BOOL")},
      {kParamAccessRead, 0, "readonly"_ns, probe.get(), "intParam"_sel, "setA:"_sel, nullptr},
      {kParamAccessReadWrite, 0, "nocontrol"_ns, nullptr, "intParam"_sel, "setA:"_sel, nullptr},
      {kParamAccessReadWrite, 0, "unknownsetter"_ns, other.get(), "intParam"_sel, "setZ:"_sel, nullptr},
      {},
  };
  ParamMapping mapping(table);
  EXPECT_EQ(mapping.Count(), 5u);
  ParamProbe::Log().clear();
  NSMutableDictionary* params = NSMutableDictionary::dictionary();
  // "absent" matches no entry and must be ignored. The others all carry the text "true"; "early"
  // receives it as the number 1 through its BOOL transformer, while "late" has no transformer and
  // gets the text itself.
  for (const char* key : {"late", "readonly", "nocontrol", "unknownsetter", "early", "absent"})
    params->setObject_forKey("true"_ns, NSString::stringWithUTF8String(key));
  mapping.ApplyParamsFromDictionary(params);
  // The write-only entry of pass 0 first, as a typed flag; the read-only entry never.
  EXPECT_EQ(ParamProbe::Log(), (std::vector<std::string>{"a=1", "b=true"}));

  // Collecting: the write-only entry is not collected (no made-up "false"), the read-only one is.
  NSMutableDictionary* out = NSMutableDictionary::dictionary();
  // Five entries plus one, although several of them are not collected.
  EXPECT_EQ(mapping.AddParamsToDictionary(out), 6u);
  EXPECT_EQ(out->objectForKey("early"_ns), nil);
  EXPECT_EQ(Text(out->objectForKey("readonly"_ns)), "0");
  EXPECT_EQ(out->objectForKey("late"_ns), nil);  // no getter
  EXPECT_EQ(out->objectForKey("nocontrol"_ns), nil);

  NSMutableDictionary* prefixed = NSMutableDictionary::dictionary();
  // The prefix is matched without regard to case, and of the entries that can be collected only
  // "readonly" begins with it.
  mapping.AddParamsWithPrefixToDictionary(prefixed, "READ"_ns);
  EXPECT_EQ(prefixed->count(), 1u);
  mapping.AddParamsWithPrefixToDictionary(prefixed, "readonly-and-more"_ns);
  EXPECT_EQ(prefixed->count(), 1u);
}

TEST(ParamMappingLookups, EmptyTablesClampingAndControls) {
  NS::AutoreleasePool pool;
  auto slider = Slider();
  // A null name makes this entry the terminator even though its other fields are filled in, so the
  // table counts as empty and the slider is not read.
  ParamMappingEntry empty[] = {{kParamAccessReadWrite, 0, nullptr, slider.get(), "intParam"_sel, "setIntParam:"_sel, nullptr}};
  ParamMapping none(empty);
  EXPECT_EQ(none.Count(), 0u);
  NSMutableDictionary* out = NSMutableDictionary::dictionary();
  EXPECT_EQ(none.AddParamsToDictionary(out), 1u);
  EXPECT_EQ(out->count(), 0u);
  ParamMapping absent(nullptr);
  EXPECT_EQ(absent.Count(), 0u);
  // Without a table, a lookup still returns an entry with a nil name, so callers can test
  // paramName and need no separate check for null.
  EXPECT_EQ(absent.EntryAtIndex(3).paramName, nil);

  ParamMappingEntry table[] = {{kParamAccessReadWrite, 0, "Zoom"_ns, nullptr, "intParam"_sel, "setIntParam:"_sel, nullptr}, {}};
  ParamMapping mapping(table);
  EXPECT_EQ(mapping.EntryAtIndex(99).paramName, nil);  // the terminator
  EXPECT_EQ(mapping.EntryForParamName(nil).paramName, nil);
  // The entry starts without a control and gets it here by name, in any case. The unknown name on
  // the next line is accepted without an exception.
  mapping.SetControlForParamName("zoom"_ns, slider);
  mapping.SetControlForParamName("missing"_ns, slider);
  EXPECT_EQ(mapping.ControlForParamName("ZOOM"_ns), slider.get());
  // Gives the spelling from the table, not the one used for the lookup.
  EXPECT_EQ(Text(mapping.ParamNameForControl(slider)), "Zoom");
  slider->setIntegerValue(5);
  EXPECT_EQ(Text(mapping.ControlValueForParamName("zoom"_ns)), "5");
}

TEST(ParamMappingActions, OnlyAControlWithTargetAndActionFires) {
  NS::AutoreleasePool pool;
  NS::Ref<ParamProbe> probe = NS::Ref<ParamProbe>::Adopt(ParamProbe::new_());
  ParamProbe::Log().clear();
  // The probe is both control and target. Of the four calls in this test only the third has target
  // and action set, so the log ends with one line.
  NSControl_NSParamMapping::paramTargetActionWithObject(probe, probe);  // no target
  probe->setTarget(probe);
  NSControl_NSParamMapping::paramTargetActionWithObject(probe, probe);  // no action
  probe->setAction("fired:"_sel);
  NSControl_NSParamMapping::paramTargetActionWithObject(probe, probe);
  NSControl_NSParamMapping::setIntParam(probe, "3"_ns);  // a plain control's setter fires nothing
  EXPECT_EQ(ParamProbe::Log(), std::vector<std::string>{"fired:self"});
}

TEST(ColorParams, TextsKeepFourDecimalsAndReadWhatIsThere) {
  NS::AutoreleasePool pool;
  EXPECT_EQ(NSUIColorParamText4D({0.25f, 0.5f, 0.75f, 1}) ->utf8(), "rgba(0.2500,0.5000,0.7500,1.0000)");
  // The alpha of 0.5 is dropped in the three-component text.
  EXPECT_EQ(NSUIColorParamText3D({1, 0, 0.33f, 0.5f})->utf8(), "rgb(1.0000,0.0000,0.3300)");
  struct Case {
    const char* text;
    bool alpha;
    NSUIColorParamValue expected;
  };
  // A missing alpha reads as 1 and an unreadable component as 0, while the ones after it still
  // count: "rgb(0.5,x,1)" gives blue 1. Even "nonsense" succeeds, as opaque black.
  const Case cases[] = {
      {"rgba(1,0,0)", true, {1, 0, 0, 1}},
      {"rgba(0.1,0.2,0.3,0.33)", true, {0.1f, 0.2f, 0.3f, 0.33f}},
      {"rgba(1.0,1.0,1.0,0.8)", true, {1, 1, 1, 0.8f}},  // texts written with one decimal still read
      {"rgb(0.5,x,1)", false, {0.5f, 0, 0, 1}},
      {"nonsense", true, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    // Starts from values that no case expects, so a component the scan leaves unwritten fails the
    // comparison.
    NSUIColorParamValue v{9, 9, 9, 9};
    NSString* text = NSString::stringWithUTF8String(c.text);
    EXPECT_TRUE(c.alpha ? NSUIColorParamScan4D(text, &v) : NSUIColorParamScan3D(text, &v)) << c.text;
    EXPECT_FLOAT_EQ(v.red, c.expected.red) << c.text;
    EXPECT_FLOAT_EQ(v.green, c.expected.green) << c.text;
    EXPECT_FLOAT_EQ(v.blue, c.expected.blue) << c.text;
    EXPECT_FLOAT_EQ(v.alpha, c.expected.alpha) << c.text;
  }
  // A colour survives writing and reading to within the written precision.
  NSUIColorParamValue back;
  NSUIColorParamScan4D(NSUIColorParamText4D({0.1234f, 0.5f, 0.9999f, 0.33f}), &back);
  // Four decimals round by at most 0.00005, which is within this tolerance.
  EXPECT_NEAR(back.red, 0.1234f, 1e-4);
  EXPECT_NEAR(back.alpha, 0.33f, 1e-4);

  Testing::ReportCapture reports;
  NSUIColorParamValue none;
  // An object that is not a string is refused and reported, unlike a string with no numbers in it,
  // which is accepted above.
  EXPECT_FALSE(NSUIColorParamScan4D(NSNumber::numberWithInt(1), &none));
  EXPECT_EQ(reports.VerifyLines().size(), 1u);
  EXPECT_FLOAT_EQ(none.alpha, 1);

  EXPECT_FALSE(NSUIColorParamsLocked());
  NSUISetColorParamsLocked(YES);
  EXPECT_TRUE(NSUIColorParamsLocked());
  // The lock is not tied to a control or mapping, so it is released here to leave later tests the
  // state this one expected at its start.
  NSUISetColorParamsLocked(NO);
}

TEST(ParamTransformers, ForwardAndBackTable) {
  NS::AutoreleasePool pool;
  // A transformer can be found by the value type it serves or, as on the next line, by its class
  // name.
  EXPECT_EQ(ParamTransformerForValueType("BOOL"), BOOLParamTransformer::class_());
  EXPECT_EQ(ParamTransformerNamed("NSNumberParamTransformer"), NSNumberParamTransformer::class_());
  EXPECT_EQ(ParamTransformerForValueType("nothing"), nullptr);
  struct Case {
    Class transformer;
    id object;
    const char* param;
  };
  const Case forward[] = {
      {BOOLParamTransformer::class_(), NSNumber::numberWithBool(YES), "true"},
      {BOOLParamTransformer::class_(), NSNumber::numberWithInt(256), "true"},
      {BOOLParamTransformer::class_(), NSNumber::numberWithInt(0), "false"},
      {floatParamTransformer::class_(), NSNumber::numberWithFloat(0.5f), "0.500000"},
      {NSNumberParamTransformer::class_(), NSNumber::numberWithDouble(2.25), "2.25"},
      {NSNumberParamTransformer::class_(), nil, "(none)"},
  };
  for (const auto& c : forward)
    EXPECT_EQ(Text(c.transformer->perform("paramValueFromObjectValue:"_sel, c.object)), c.param) << c.param;
  // Only the word "true", in any case, gives YES; "1" and nil both give NO.
  EXPECT_EQ(BOOLParamTransformer::objectValueFromParamValue("tRuE"_ns)->boolValue(), YES);
  EXPECT_EQ(BOOLParamTransformer::objectValueFromParamValue("1"_ns)->boolValue(), NO);
  EXPECT_EQ(BOOLParamTransformer::objectValueFromParamValue(nil)->boolValue(), NO);
  EXPECT_FLOAT_EQ(floatParamTransformer::objectValueFromParamValue(nil)->floatValue(), 0);
  EXPECT_DOUBLE_EQ(NSNumberParamTransformer::objectValueFromParamValue("1e3"_ns)->doubleValue(), 1000);
}

TEST(RichTextTransformer, PlainToRichAndBackLeavesTheCallersObjectAlone) {
  NS::AutoreleasePool pool;
  NS::Ref<NSValueTransformer> transformer =
      NS::Ref<NSValueTransformer>::Adopt(NSAttributedString_NSCFString_ValueTransformer::new_());
  // The registry of named transformers is shared by the whole process, so the entry is removed
  // again at the end of the test.
  NSValueTransformer::setValueTransformer_forName(transformer, "attributedStringFromCoreFoundationString"_ns);
  NSValueTransformer* named = NSValueTransformer::valueTransformerForName("attributedStringFromCoreFoundationString"_ns);
  ASSERT_EQ(named, transformer.get());
  EXPECT_TRUE(named->allowsReverseTransformation());
  EXPECT_EQ(named->transformedValueClass(), NSAttributedString::class_());

  NSFont* fixed = dynamic_cast<NSFont*>(
      NSAttributedString_NSCFString_ValueTransformer::defaultTextAttributes()->objectForKey(NSFontAttributeName));
  ASSERT_NE(fixed, nil);
  EXPECT_DOUBLE_EQ(fixed->pointSize(), NSFont::smallSystemFontSize());

  NS::Ref<NSAttributedString> given = NS::Ref<NSAttributedString>::Adopt(NSAttributedString::alloc()->initWithString("rich"_ns));
  struct Case {
    id value;
    const char* text;
  };
  // The NSNull row has no fixed text to compare; its result only has to begin with "!!!".
  const Case cases[] = {
      {"a=1;"_ns, "a=1;"},
      {NSNumber::numberWithInt(7), "7"},
      {given.get(), "rich"},
      {NSNull::null(), nullptr},
  };
  for (const auto& c : cases) {
    auto* rich = dynamic_cast<NSAttributedString*>(named->transformedValue(c.value));
    ASSERT_NE(rich, nil);
    if (c.text) EXPECT_EQ(rich->string()->utf8(), c.text);
    else EXPECT_EQ(rich->string()->utf8().substr(0, 3), "!!!");
    NSRange run{};
    // The run reported for the first character must span the whole string, which shows that the
    // default font was applied to all of it.
    EXPECT_EQ(rich->attribute_atIndex_effectiveRange(NSFontAttributeName, 0, &run), fixed);
    EXPECT_EQ(run.length, rich->length());
  }
  NS::Ref<NSMutableAttributedString> mine =
      NS::Ref<NSMutableAttributedString>::Adopt(static_cast<NSMutableAttributedString*>(
          NSMutableAttributedString::alloc()->initWithString("mine"_ns)));
  // A mutable string could be changed in place, so this checks that the font is added to a copy:
  // the caller's string still has no attributes.
  named->transformedValue(mine);
  EXPECT_EQ(mine->attributesAtIndex_effectiveRange(0, nullptr)->count(), 0u);

  EXPECT_EQ(Text(named->reverseTransformedValue(mine)), "mine");
  // Values that are not attributed strings are accepted in reverse too: a string keeps its text,
  // nil stays nil and a number gives its description.
  EXPECT_EQ(Text(named->reverseTransformedValue("plain"_ns)), "plain");
  EXPECT_EQ(named->reverseTransformedValue(nil), nil);
  EXPECT_EQ(Text(named->reverseTransformedValue(NSNumber::numberWithInt(3))), "3");
  NSValueTransformer::setValueTransformer_forName(nil, "attributedStringFromCoreFoundationString"_ns);
  EXPECT_EQ(NSValueTransformer::valueTransformerForName("attributedStringFromCoreFoundationString"_ns), nil);
}

TEST(AttributedStrings, RunsFollowEdits) {
  NS::AutoreleasePool pool;
  NS::Ref<NSMutableAttributedString> s = NS::Ref<NSMutableAttributedString>::Adopt(
      static_cast<NSMutableAttributedString*>(NSMutableAttributedString::alloc()->initWithString("abcdef"_ns)));
  // Splits "abcdef" into the runs "ab", "cd" and "ef"; the attributed run starts at 2 and has
  // length 2.
  s->addAttribute_value_range("k"_ns, "v"_ns, NSMakeRange(2, 2));
  NSRange run{};
  EXPECT_EQ(s->attribute_atIndex_effectiveRange("k"_ns, 3, &run), "v"_ns);
  EXPECT_EQ(run.location, 2u);
  EXPECT_EQ(run.length, 2u);
  s->replaceCharactersInRange_withString(NSMakeRange(3, 0), "XY"_ns);  // inherits the run before it
  EXPECT_EQ(s->string()->utf8(), "abcXYdef");
  s->attributesAtIndex_effectiveRange(2, &run);
  // The two inserted characters joined the run, which now covers "cXYd", positions 2 to 5.
  EXPECT_EQ(run.length, 4u);
  // The string is now 8 long, so 8 is the first index with no character. The range below it ends
  // at 9 and is refused as well.
  EXPECT_THROW(s->attributesAtIndex_effectiveRange(8, nullptr), NS::Exception);
  EXPECT_THROW(s->setAttributes_range(nil, NSMakeRange(7, 2)), NS::Exception);
  s->setAttributes_range(nil, NSMakeRange(0, s->length()));
  // With the attributes gone from all three runs, neighbours are equal and are reported as one run
  // of 8.
  s->attributesAtIndex_effectiveRange(0, &run);
  EXPECT_EQ(run.length, 8u);
}

}  // namespace
