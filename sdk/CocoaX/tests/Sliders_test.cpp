/*
 * Checks the sliders' geometry, drawing and tracking: the self-labeling slider and its cell, the
 * cross fader, the scrub control, the movie slider and the tinted controls. Geometry is compared
 * as text from RectText, and drawing through Rendered, which draws a view and gives back its
 * pixels. Faces are made while a slider draws, so tests that look at a self-labeling knob render
 * first. Tracking tests put the drag and the release in the queue before the press, because the
 * press handler takes them from there until the mouse goes up.
 */
#include <CocoaX/CocoaQuartzUI/NUCIButtonImage.h>
#include <CocoaX/UICocoaControls/NSSliderCell_Labeling.h>
#include <CocoaX/UICocoaControls/NSUICrossFaderSlider.h>
#include <CocoaX/UICocoaControls/NSUIScrubControl.h>
#include <CocoaX/UICocoaControls/NSUISegmentedControls.h>
#include <CocoaX/UICocoaControls/NSUISelfLabelingSlider.h>
#include <CocoaX/UICocoaControls/NSUISliderBase.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>

#include <Testing/RenderedView.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using Testing::RectText;
using Testing::Rendered;

// The application object must exist before a view is made. Adopt takes over the reference from
// alloc, so the view goes when the returned Ref does; a plain pointer taken from it must not
// outlive it.
template <class T>
NS::Ref<T> MakeView(NSRect frame) {
  NSApplication::sharedApplication();
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// Borderless, so a view placed at the window's origin shares its coordinates and mouse locations
// can be written as points in the view.
NS::Ref<NSWindow> MakeWindow(NSRect frame) {
  NSApplication::sharedApplication();
  return NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      frame, NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
}

// The location is in window coordinates, and the window's number ties the event to that window.
NSEvent* Mouse(NSEventType type, NSWindow* window, NSPoint location) {
  return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
      type, location, 0, NSEvent::systemUptime(), window->windowNumber(), nil, 0, 1, 1.0f);
}

// Notes who sent an action and the value at that moment, since reading the slider afterwards would
// give just the last one.
class ActionLog : public NSObject {
  NS_DECLARE_CLASS(ActionLog, NSObject)

public:
  void moved(id sender) {
    senders.push_back(sender);
    // A sender that is not a slider is noted without a value, so the two lists line up by index
    // only while sliders alone send.
    if (auto* slider = dynamic_cast<NSSlider*>(sender)) values.push_back(slider->doubleValue());
  }
  std::vector<id> senders;
  std::vector<double> values;
};

NS_DEFINE_CLASS(ActionLog, c) { c.method("moved:", &ActionLog::moved); }

// A delegate that words the label itself. It ignores the cell and writes the value as a whole
// percentage, so 0.25 becomes "level 25%".
class Describer : public NSObject {
  NS_DECLARE_CLASS(Describer, NSObject)

public:
  NSString* describe(id cell, id value) {
    return NSString::stringWithFormat("level %.0f%%"_ns, dynamic_cast<NSNumber*>(value)->doubleValue() * 100);
  }
};

// The selector has two colons for the two arguments of describe; the cell asks its delegate under
// this name.
NS_DEFINE_CLASS(Describer, c) { c.method("controlCell:descriptionForValue:", &Describer::describe); }

// Differs from its parent in its class name alone, which is what the cross fader cell uses to find
// its knob's picture.
class SubFaderCell : public NSUICrossFaderSliderCell {
  NS_DECLARE_CLASS(SubFaderCell, NSUICrossFaderSliderCell)
};

NS_DEFINE_CLASS(SubFaderCell, c) {}

}  // namespace

// The knob is a square as wide as the slider's short side and travels over what is left of the
// long side. For 200 x 24 that is 176, so value 0.25 puts it at 0.25 * 176 = 44. The range -1 to 1
// at value 1 gives the full 176, plus the frame's x of 10, so 186. A square frame leaves no
// travel, and the knob stays at the origin.
TEST(SelfLabelingSlider, KnobRectangleForValuesRangesAndSizes) {
  struct Case {
    NSRect frame;
    double min, max, value;
    // Shifts the result by one knob side in y: the same horizontal knob is at -24 unflipped and at
    // 0 flipped, and a vertical one at half way is at 88 + 24 = 112 when flipped.
    BOOL flipped;
    const char* knob;
  } cases[] = {
      {{{0, 0}, {200, 24}}, 0, 1, 0.25, NO, "44 -24 24 24"},
      {{{0, 0}, {200, 24}}, 0, 1, 0.25, YES, "44 0 24 24"},
      {{{10, 5}, {200, 24}}, -1, 1, 1, YES, "186 5 24 24"},
      {{{0, 0}, {24, 200}}, 0, 1, 0, NO, "0 0 24 24"},
      {{{0, 0}, {24, 200}}, 0, 1, 1, NO, "0 176 24 24"},
      {{{0, 0}, {24, 200}}, 0, 1, 0.5, YES, "0 112 24 24"},
      {{{3, 4}, {30, 30}}, 0, 1, 0.7, NO, "3 4 30 30"},
      // Nothing between minimum and maximum: the knob rests at the minimum's end, never NaN.
      {{{0, 0}, {200, 24}}, 5, 5, 5, YES, "0 0 24 24"},
      {{{0, 0}, {24, 200}}, 2, 2, 2, NO, "0 0 24 24"},
      // Frames of a pixel or less.
      {{{0, 0}, {1, 1}}, 0, 1, 0.5, NO, "0 0 1 1"},
      {{{0, 0}, {1, 0.5}}, 0, 1, 1, YES, "0.5 0 0.5 0.5"},
      {{{0, 0}, {0, 0}}, 0, 1, 1, YES, "0 0 0 0"},
  };
  for (const Case& c : cases) {
    auto cell = NS::Ref<NSUISelfLabelingSliderCell>::Adopt(NSUISelfLabelingSliderCell::new_());
    // The range goes in before the value, so that a value such as 5 is not set while the cell
    // still has its initial range.
    cell->setMinValue(c.min);
    cell->setMaxValue(c.max);
    cell->setDoubleValue(c.value);
    EXPECT_EQ(RectText(NSSliderCell_Labeling::calculateKnobRectForCellFrame_flipped(cell.get(), c.frame, c.flipped)), c.knob)
        << RectText(c.frame) << " value " << c.value;
  }
}

// The default text is the tool tip, three spaces, the value with two decimals and a line end; a
// missing tool tip counts as empty text. A delegate replaces the whole of it, name and line end
// included.
TEST(SelfLabelingSlider, LabelTextNamesTheSliderAndItsValue) {
  struct Case {
    NSString* toolTip;
    double value;
    bool delegate;
    std::string text;
  } cases[] = {
      {"Zoom"_ns, 1.5, false, "Zoom   1.50\n"},
      {nil, 0.333, false, "   0.33\n"},
      {"Gain"_ns, -2, false, "Gain   -2.00\n"},
      {"Gain"_ns, 0.25, true, "level 25%"},
  };
  auto describer = NS::Ref<Describer>::Adopt(Describer::new_());
  for (const Case& c : cases) {
    auto slider = MakeView<NSUISelfLabelingSlider>(NSMakeRect(0, 0, 200, 24));
    slider->setMinValue(-4);
    slider->setMaxValue(4);
    slider->setToolTip(c.toolTip);
    slider->setDoubleValue(c.value);
    auto* cell = static_cast<NSUISelfLabelingSliderCell*>(slider->cell());
    // Set in one row alone, so the others show the cell's own wording.
    if (c.delegate) cell->setDelegate(describer.get());
    // The cell's selfLabel is passed in as the name, which shows that a tool tip set on the slider
    // has reached its cell.
    EXPECT_EQ(cell->descriptiveSelfLabelWithString_value(cell->selfLabel(), cell->objectValue())->UTF8String(), c.text);
  }
}

// The face is one unit smaller than the knob square: 24 gives 23, and a side of 1 gives 0. Frames
// one unit wide or high therefore test the lower limit, and equal minimum and maximum test the
// range without travel.
TEST(SelfLabelingSlider, DrawsEverySizeWithoutNegativeFaces) {
  struct Case {
    NSRect frame;
    double min, max;
    NSSize face;
  } cases[] = {
      {{{0, 0}, {200, 24}}, 0, 1, {23, 23}},
      {{{0, 0}, {24, 200}}, 0, 1, {23, 23}},
      {{{0, 0}, {200, 24}}, 3, 3, {23, 23}},
      {{{0, 0}, {1, 1}}, 0, 1, {0, 0}},
      {{{0, 0}, {1, 40}}, 0, 1, {0, 0}},
      {{{0, 0}, {40, 1}}, 7, 7, {0, 0}},
  };
  for (const Case& c : cases) {
    auto slider = MakeView<NSUISelfLabelingSlider>(c.frame);
    slider->setMinValue(c.min);
    slider->setMaxValue(c.max);
    slider->setDoubleValue(c.min);
    // Drawing makes the knob face, so the cell is not asked for it before this.
    Rendered rendered(slider.get());
    auto* cell = static_cast<NSUISelfLabelingSliderCell*>(slider->cell());
    NSImage* face = cell->coolKnobImage();
    // A knob too small to paint may have no face or an empty one; both count as size zero.
    const NSSize made = face ? face->size() : NSZeroSize;
    EXPECT_EQ(made.width, c.face.width) << RectText(c.frame);
    EXPECT_EQ(made.height, c.face.height) << RectText(c.frame);
    // The remembered size must be a real number too, since a NaN or negative width would be
    // carried into the next drawing.
    EXPECT_TRUE(std::isfinite(cell->coolKnobImageSize().width) && cell->coolKnobImageSize().width >= 0);
  }
}

TEST(SelfLabelingSlider, HorizontalSliderShowsKnobUnderItsLabel) {
  auto slider = MakeView<NSUISelfLabelingSlider>(NSMakeRect(0, 0, 200, 24));
  slider->setToolTip("Zoom"_ns);
  slider->setDoubleValue(0.25);
  Rendered rendered(slider.get());
  // The knob disc is centred at x 44 + 12, painted through its grey mask (cyan marks it as a light grey, so
  // partly), over the faint lozenge that is all the track beside it shows.
  EXPECT_GT(rendered.Alpha(56, 18), rendered.Alpha(150, 18) + 20);
  // The lozenge is faint near the slider's lower edge but must leave some paint on the middle
  // line, or the track would be invisible.
  EXPECT_LT(rendered.Alpha(150, 2), 60);
  EXPECT_GT(rendered.Alpha(150, 12), 0);
}

// The same pointer after a new value shows that moving the knob reuses its face. A height of 30 in
// place of 24 changes the knob's size, so a new face of 30 - 1 = 29 is made.
TEST(SelfLabelingSlider, KnobFaceIsRemadeOnlyWhenTheKnobChangesSize) {
  auto slider = MakeView<NSUISelfLabelingSlider>(NSMakeRect(0, 0, 200, 24));
  auto* cell = static_cast<NSUISelfLabelingSliderCell*>(slider->cell());
  Rendered first(slider.get());
  NSImage* face = cell->coolKnobImage();
  slider->setDoubleValue(0.9);
  Rendered second(slider.get());
  EXPECT_EQ(cell->coolKnobImage(), face);
  slider->setFrameSize(NSMakeSize(200, 30));
  Rendered third(slider.get());
  EXPECT_NE(cell->coolKnobImage(), face);
  EXPECT_EQ(cell->coolKnobImage()->size().width, 29);
}

// The label is first drawn lying down, with the slider's long side as its width, 200 x 24, and
// then turned by a right angle into 24 x 200 to fit the upright slider. Drawing it straight into
// the narrow frame would leave 24 units for the whole text.
TEST(SelfLabelingSlider, VerticalLabelIsTurnedAlongTheSlider) {
  auto slider = MakeView<NSUISelfLabelingSlider>(NSMakeRect(0, 0, 24, 200));
  auto* cell = static_cast<NSUISelfLabelingSliderCell*>(slider->cell());
  // Collects the label images made in this test, which nothing here releases.
  NS::AutoreleasePool pool;
  NSImage* label = cell->horizontalImageWithText_imageRect("x"_ns, NSMakeRect(0, 0, 24, 200));
  EXPECT_EQ(label->size().width, 200);
  EXPECT_EQ(label->size().height, 24);
  NSImage* turned = NSSliderCell_Labeling::rotateImage_forScreen_byAngleOf90Degrees(label, nil, 90);
  EXPECT_EQ(turned->size().width, 24);
  EXPECT_EQ(turned->size().height, 200);
  // The whole picture of the cell must have the size of the slider's bounds, whichever way the
  // label was turned.
  NSImage* image = cell->sliderCellImage_flipped(slider->bounds(), NO);
  ASSERT_NE(image, nil);
  EXPECT_EQ(image->size().width, 24);
  EXPECT_EQ(image->size().height, 200);
}

// Gives a plain cell a full set of settings, lets awakeFromNib put a labeling cell in its place,
// and compares the two. A new setting that the replacement should carry over belongs in both the
// setup and the table, or its loss goes unseen.
TEST(SelfLabelingSlider, NibCellBecomesALabelingCopyWithEveryAttribute) {
  auto slider = MakeView<NSUISelfLabelingSlider>(NSMakeRect(0, 0, 200, 24));
  auto log = NS::Ref<ActionLog>::Adopt(ActionLog::new_());
  auto plain = NS::Ref<NSSliderCell>::Adopt(NSSliderCell::new_());
  plain->setMinValue(2);
  plain->setMaxValue(8);
  plain->setDoubleValue(5);
  plain->setTarget(log.get());
  plain->setAction(sel_registerName("moved:"));
  plain->setTag(7);
  plain->setSliderType(NSSliderTypeCircular);
  plain->setControlSize(NSControlSizeSmall);
  plain->setState(NSControlStateValueOn);
  plain->setNumberOfTickMarks(5);
  plain->setTickMarkPosition(1);
  plain->setAllowsTickMarkValuesOnly(YES);
  plain->setAltIncrementValue(0.5);
  plain->setKnobThickness(11);
  plain->setFocusRingType(NSFocusRingTypeNone);
  plain->setEnabled(NO);
  plain->setContinuous(NO);
  plain->setVertical(YES);
  // The plain cell has to be in place before awakeFromNib, which reads the settings from it. The
  // tool tip is set before it as well and must come out as the new cell's label.
  slider->setCell(plain.get());
  slider->setToolTip("Hue"_ns);
  slider->awakeFromNib();
  auto* cell = dynamic_cast<NSUISelfLabelingSliderCell*>(slider->cell());
  ASSERT_NE(cell, nullptr);
  // Integers and switches are turned into doubles so one loop can compare them; values this small
  // convert exactly, so plain equality is enough.
  struct Attribute {
    const char* name;
    double copied, original;
  } attributes[] = {
      {"minimum", cell->minValue(), 2},
      {"maximum", cell->maxValue(), 8},
      {"value", cell->doubleValue(), 5},
      {"tag", double(cell->tag()), 7},
      {"slider type", double(cell->sliderType()), NSSliderTypeCircular},
      {"control size", double(cell->controlSize()), NSControlSizeSmall},
      {"cell type", double(cell->type()), double(plain->type())},
      {"state", double(cell->state()), NSControlStateValueOn},
      {"tick marks", double(cell->numberOfTickMarks()), 5},
      {"tick mark position", double(cell->tickMarkPosition()), 1},
      {"tick mark values only", double(cell->allowsTickMarkValuesOnly()), 1},
      {"alternate increment", cell->altIncrementValue(), 0.5},
      {"knob thickness", cell->knobThickness(), 11},
      {"focus ring", double(cell->focusRingType()), NSFocusRingTypeNone},
      {"enabled", double(cell->isEnabled()), 0},
      {"continuous", double(cell->isContinuous()), 0},
      {"vertical", double(cell->isVertical()), 1},
  };
  for (const Attribute& a : attributes) EXPECT_EQ(a.copied, a.original) << a.name;
  // Target and action do not fit the table of numbers. Without them the new cell would look right
  // but send nothing.
  EXPECT_EQ(cell->target(), log.get());
  EXPECT_EQ(cell->action(), sel_registerName("moved:"));
  EXPECT_STREQ(cell->selfLabel()->UTF8String(), "Hue");
  EXPECT_FLOAT_EQ(cell->lozengeAlpha(), 0.125f);
}

// The same replacement of the cell, this time through a loaded nib, so the values have to pass
// from the nib's keys to the slider and from there to the new cell.
TEST(SelfLabelingSlider, ANibsSliderKeepsItsSettingsUnderTheLabellingCell) {
  NSApplication::sharedApplication();
  // The nib is written out as a property list in memory. Its one object is also the top-level one,
  // which is why index 0 finds the slider later.
  const char* nib = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>objects</key><array>
    <dict><key>id</key><string>slider</string><key>class</key><string>NSUISelfLabelingSlider</string>
      <key>frame</key><string>{{0, 0}, {200, 24}}</string><key>minValue</key><real>1</real>
      <key>maxValue</key><real>3</real><key>doubleValue</key><real>2.5</real><key>numberOfTickMarks</key><integer>5</integer>
      <key>allowsTickMarkValuesOnly</key><true/><key>tickMarkPosition</key><integer>1</integer>
      <key>controlSize</key><integer>1</integer><key>knobThickness</key><real>14</real>
      <key>continuous</key><false/><key>tag</key><integer>4</integer></dict>
  </array>
  <key>topLevelObjects</key><array><string>slider</string></array>
</dict></plist>)";
  // The length leaves out the text's closing null byte, which is not part of the property list.
  auto loaded = NS::Ref<NSNib>::Adopt(NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(nib, std::strlen(nib)), nil));
  ASSERT_NE(loaded.get(), nil);
  NSArray* objects = nil;
  ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(nil, &objects));
  auto* slider = dynamic_cast<NSUISelfLabelingSlider*>(objects->objectAtIndex(0));
  ASSERT_NE(slider, nullptr);
  auto* cell = dynamic_cast<NSUISelfLabelingSliderCell*>(slider->cell());
  // Finding this cell class shows that loading alone brings the labeling cell in; the test makes
  // no awakeFromNib call of its own.
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->minValue(), 1);
  EXPECT_EQ(cell->maxValue(), 3);
  EXPECT_EQ(cell->doubleValue(), 2.5);
  EXPECT_EQ(cell->numberOfTickMarks(), 5);
  EXPECT_TRUE(cell->allowsTickMarkValuesOnly());
  EXPECT_EQ(cell->tickMarkPosition(), 1);
  EXPECT_EQ(cell->controlSize(), NSControlSizeSmall);
  EXPECT_EQ(cell->knobThickness(), 14);
  EXPECT_FALSE(cell->isContinuous());
  EXPECT_EQ(slider->tag(), 4);
}

// The view has no slider until awakeFromNib and answers 0 for its value until then. The knob is 40
// wide in a 300 wide track, so it travels 260: value 0.5 puts it at 130 and value 1 at 260.
TEST(CrossFader, KnobAtTheEndsAndMiddle) {
  auto view = MakeView<NSUICrossFaderSliderView>(NSMakeRect(0, 0, 300, 40));
  EXPECT_EQ(view->slider(), nullptr);
  EXPECT_EQ(view->doubleValue(), 0);
  view->awakeFromNib();
  ASSERT_NE(view->slider(), nullptr);
  auto* cell = static_cast<NSUICrossFaderSliderCell*>(view->slider()->cell());
  struct Case {
    double value;
    const char* knob;
  } cases[] = {{0, "0 0 40 40"}, {0.5, "130 0 40 40"}, {1, "260 0 40 40"}};
  for (const Case& c : cases) {
    view->setDoubleValue(c.value);
    EXPECT_EQ(view->doubleValue(), c.value);
    Rendered rendered(view->slider());
    // Asked for after drawing, and compared with the position expected for the value that was set
    // through the view.
    EXPECT_EQ(RectText(cell->knobRectFlipped(YES)), c.knob);
    // The knob face covers its square; the groove shows beside it.
    const int knobX = int(cell->knobRectFlipped(YES).origin.x) + 20;
    EXPECT_EQ(rendered.Alpha(knobX, 20), 255);
  }
}

// Tells the two lozenges apart by their greys at points chosen between their edges: y 15 lies
// between the outer edge 13.2 and the inner one 16, and x 18 between 15 and 22.5. The inner grey
// 0.1 is 25.5 of 255, so readings from 24 to 27 pass.
TEST(CrossFader, TrackIsTwoNestedLozenges) {
  auto slider = MakeView<NSUICrossFaderSlider>(NSMakeRect(0, 0, 300, 40));
  slider->setDoubleValue(1);  // knob out of the way, at the right end
  Rendered rendered(slider.get());
  // Outer lozenge x 15..285, y 13.2..26.8 (one unit kept clear at top and bottom); inner x 22.5..277.5, y 16..24.
  EXPECT_NEAR(rendered.Red(150, 20), 0.1 * 255, 1.5);  // inner groove
  EXPECT_NEAR(rendered.Red(150, 15), 0.3 * 255, 1.5);  // outer rim above it
  EXPECT_NEAR(rendered.Red(18, 20), 0.3 * 255, 1.5); // rim left of the groove
  EXPECT_EQ(rendered.Alpha(150, 5), 0);                           // above the track
  EXPECT_EQ(rendered.Alpha(8, 20), 0);                            // left of the track
}

// Plays a drag from x 20 to 290. The knob's centre can move from 20 to 280, so the end lies past
// the last position and the value must stop at exactly 1.
TEST(CrossFader, DraggingSendsOneActionPerChangeFromTheSlider) {
  auto window = MakeWindow(NSMakeRect(0, 0, 300, 40));
  auto view = MakeView<NSUICrossFaderSliderView>(NSMakeRect(0, 0, 300, 40));
  auto log = NS::Ref<ActionLog>::Adopt(ActionLog::new_());
  // Set on the view before its slider exists, so awakeFromNib has to pass them on.
  view->setTarget(log.get());
  view->setAction(sel_registerName("moved:"));
  window->contentView()->addSubview(view.get());
  view->awakeFromNib();
  view->setDoubleValue(0.25);
  // A value set by the program must not send an action; otherwise a handler that sets the slider
  // would call itself.
  EXPECT_TRUE(log->senders.empty());
  // The NO appends each event, so they are taken in the order written: two drags, then the release
  // that ends tracking.
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window.get(), {150, 20}), NO);
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window.get(), {290, 20}), NO);
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseUp, window.get(), {290, 20}), NO);
  // Returns once tracking has used up the queued events; without the queued release it would go on
  // waiting for the mouse.
  window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window.get(), {20, 20}));
  ASSERT_FALSE(log->senders.empty());
  // Handlers see the inner slider as the sender, not the view on which the target was set.
  for (id sender : log->senders) EXPECT_EQ(sender, view->slider());
  EXPECT_EQ(log->values.back(), 1.0);
  // The pointer moves to the right throughout, so a value lower than the one before would mean the
  // knob jumped back.
  for (size_t i = 1; i < log->values.size(); ++i) EXPECT_GE(log->values[i], log->values[i - 1]);
}

TEST(CrossFader, TheKnobIsTheHardwareFaceWithThePictureNamedAfterTheCellClass) {
  // A green picture under the subclass's name; none under the class's own.
  auto green = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(NSMakeSize(96, 96)));
  green->lockFocus();
  NSColor::greenColor()->setFill();
  NSRectFill(NSMakeRect(0, 0, 96, 96));
  green->unlockFocus();
  ASSERT_TRUE(green->setName("SubFaderCell"_ns));
  auto cell = NS::Ref<NSUICrossFaderSliderCell>::Adopt(NSUICrossFaderSliderCell::new_());
  auto sub = NS::Ref<SubFaderCell>::Adopt(SubFaderCell::new_());
  EXPECT_STREQ(cell->knobImageName()->UTF8String(), "NSUICrossFaderSliderCell");
  EXPECT_STREQ(sub->knobImageName()->UTF8String(), "SubFaderCell");
  // The parent cell is the control case: both faces are made alike and differ in the picture found
  // under the class name.
  for (NSUICrossFaderSliderCell* c : {cell.get(), static_cast<NSUICrossFaderSliderCell*>(sub.get())}) {
    ASSERT_NE(c->fadeKnob(), nil);
    EXPECT_EQ(c->fadeKnob()->size().width, 96);
    EXPECT_EQ(c->image(), c->fadeKnob());
    EXPECT_NE(dynamic_cast<NU70sHardwareButtonImage*>(c->fadeKnob()), nullptr);
  }
  // Counts y from the bottom, while the bitmap's rows start at the top: for 96 rows, y 82 is row
  // 13.
  auto pixel = [](NSImage* knob, int x, int yFromBottom) {
    auto* rep = dynamic_cast<NSBitmapImageRep*>(knob->bestRepresentation());
    return rep->colorAtX_y(x, rep->pixelsHigh() - 1 - yFromBottom);
  };
  // The shaded face (where the class has no picture): darker toward its top than toward its bottom.
  NSColor* top = pixel(cell->fadeKnob(), 48, 82);
  NSColor* bottom = pixel(cell->fadeKnob(), 48, 14);
  // The samples lie at about 0.85 and 0.15 of the height. The top must be darker by more than 0.1,
  // so a flat face fails.
  EXPECT_LT(top->redComponent() + 0.1, bottom->redComponent());
  EXPECT_NEAR(top->alphaComponent(), 1, 0.01);
  // In the middle: no picture for the class, the subclass's green one for the subclass.
  NSColor* plain = pixel(cell->fadeKnob(), 48, 48);
  NSColor* pictured = pixel(sub->fadeKnob(), 48, 48);
  // Equal green and red mean a grey without a picture; the green picture must lift green above red
  // by more than 0.5.
  EXPECT_NEAR(plain->greenComponent(), plain->redComponent(), 0.02);
  EXPECT_GT(pictured->greenComponent(), pictured->redComponent() + 0.5);
  // Frees the name, so that cells of this class made later do not pick up the picture.
  green->setName(nil);
}

// Looks at the knob's own bitmap, apart from the track and label drawn around it, to check its
// shape and shading.
TEST(SelfLabelingSlider, TheKnobIsAControlFaceShadedThroughItsMask) {
  auto slider = MakeView<NSUISelfLabelingSlider>(NSMakeRect(0, 0, 200, 24));
  Rendered rendered(slider.get());
  auto* cell = static_cast<NSUISelfLabelingSliderCell*>(slider->cell());
  auto* face = dynamic_cast<NSUISelfLabelingSliderKnobImage*>(cell->coolKnobImage());
  ASSERT_NE(face, nullptr);
  EXPECT_NE(dynamic_cast<NUCIControlImage*>(face), nullptr);
  auto* rep = dynamic_cast<NSBitmapImageRep*>(face->bestRepresentation());
  ASSERT_NE(rep, nil);
  // The disc is painted through the mask, its corners are not; it is shaded from dark at the top to light
  // at the bottom (rows from the top here).
  const NSInteger side = rep->pixelsWide();
  EXPECT_EQ(rep->colorAtX_y(0, 0)->alphaComponent(), 0);
  NSColor* upper = rep->colorAtX_y(side / 2, side / 4);
  NSColor* lower = rep->colorAtX_y(side / 2, 3 * side / 4);
  EXPECT_GT(upper->alphaComponent(), 0);
  EXPECT_LT(upper->redComponent() + 0.2, lower->redComponent());
}

namespace {
// Notes the scrub control's value while the mouse is still down. That has to happen inside the
// action, since the fine part is gone once the mouse is up.
class ScrubLog : public NSObject {
  NS_DECLARE_CLASS(ScrubLog, NSObject)

public:
  void scrubbed(id sender) {
    auto* scrub = dynamic_cast<NSUIScrubControl*>(sender);
    // A sender of another kind is noted as -1, which then fails the check that values lie between
    // 0 and 1.
    values.push_back(scrub ? scrub->normalValue() : -1);
  }
  std::vector<double> values;
};
NS_DEFINE_CLASS(ScrubLog, c) { c.method("scrubbed:", &ScrubLog::scrubbed); }
}  // namespace

// The scrub control adds a fine offset to the slider's value while it is held: the pointer's place
// across the control, less one half, times 0.02. At x 100 of 100 with the slider at 0.4 that is
// 0.4 + 0.5 * 0.02 = 0.41.
TEST(ScrubControl, CombinedValueAroundTheMovieSlider) {
  auto window = MakeWindow(NSMakeRect(0, 0, 100, 20));
  auto slider = MakeView<NSUIMovieSlider>(NSMakeRect(0, 0, 200, 20));
  auto scrub = MakeView<NSUIScrubControl>(NSMakeRect(0, 0, 100, 20));
  window->contentView()->addSubview(scrub.get());
  scrub->setGrossSlider(slider.get());
  scrub->awakeFromNib();
  auto log = NS::Ref<ScrubLog>::Adopt(ScrubLog::new_());
  scrub->setTarget(log.get());
  scrub->setAction(sel_registerName("scrubbed:"));
  struct Case {
    double slider, x, combined;
  } cases[] = {
      {0.4, 100, 0.41}, {0.4, 0, 0.39}, {0.4, 50, 0.4}, {0.4, 250, 0.41}, {0.4, -30, 0.39},
      // At the ends the offset does not carry the value past them.
      {1.0, 100, 1.0}, {0.0, 0, 0.0}, {0.995, 100, 1.0},
  };
  for (const Case& c : cases) {
    NSSlider_NormalValue::setNormalValue(slider.get(), c.slider);
    EXPECT_NEAR(scrub->normalValue(), c.slider, 1e-6);  // mouse up: the slider's value
    // Cleared for every row, so that front and back belong to this press alone.
    log->values.clear();
    NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window.get(), {c.x, 10}), NO);
    NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseUp, window.get(), {c.x, 10}), NO);
    // The press is handed straight to the control and returns after the queued drag and release
    // have been used.
    scrub->mouseDown(Mouse(NSEventTypeLeftMouseDown, window.get(), {50, 10}));
    // One action for the press and at least one for the drag; with fewer, front and back could be
    // the same entry.
    ASSERT_GE(log->values.size(), 2u);
    EXPECT_NEAR(log->values.front(), c.slider, 1e-6) << "the press is at the middle";
    EXPECT_NEAR(log->values.back(), c.combined, 1e-6) << c.slider << " at x " << c.x;
    for (double v : log->values) EXPECT_TRUE(v >= 0 && v <= 1);
    // After the mouse goes up: the slider's value again, the fine value back at the middle.
    EXPECT_FALSE(scrub->isMouseDownInSelf());
    // The fine part goes back to the middle, where it adds nothing, so the next press starts from
    // the slider's value.
    EXPECT_EQ(scrub->fineNormalValue(), 0.5);
    EXPECT_NEAR(scrub->normalValue(), c.slider, 1e-6);
  }
}

// The normal value is the place within the range: 0.25 of 10 to 20 is 12.5. Without a movie the
// time value is 0, and taking the value from a nil movie moves the slider to its start.
TEST(MovieSlider, WithoutAMovieReportsItsOwnPosition) {
  auto slider = MakeView<NSUIMovieSlider>(NSMakeRect(0, 0, 200, 20));
  slider->setMinValue(10);
  slider->setMaxValue(20);
  slider->setNormalValue(0.25);
  EXPECT_EQ(slider->doubleValue(), 12.5);
  EXPECT_EQ(slider->normalValue(), 0.25);
  EXPECT_EQ(slider->normalTimeValue(), 0);
  slider->takeNormalValueFromMovie(nil);
  EXPECT_EQ(slider->normalValue(), 0);
}

TEST(TintedSliders, FillTheirTrackInTheirTint) {
  NS::AutoreleasePool pool;
  struct Case {
    const char* name;
    // The table holds the references, so the sliders live until the test ends.
    NS::Ref<NSSlider> slider;
    NSInteger tint;
  };
  const NSRect frame = NSMakeRect(0, 0, 120, 24);
  const Case cases[] = {
      {"plain", MakeView<NSUISliderBase>(frame), 0},
      {"blue", MakeView<NSUIBlueSlider>(frame), 1},
      {"graphite", MakeView<NSUIGraphiteSlider>(frame), 6},
      {"clear", MakeView<NSUIClearSlider>(frame), 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.slider->cell()->controlTint(), c.tint) << c.name;
    // At its maximum the slider fills the track up to the knob, so the sample at x 30 is sure to
    // lie on the filled part.
    c.slider->setDoubleValue(c.slider->maxValue());
    // Draws into an image by calling drawRect under its focus, so no window is needed.
    NSImage* image = NSImage::alloc()->initWithSize(frame.size)->autorelease();
    image->lockFocus();
    c.slider->drawRect(c.slider->bounds());
    // Reads the pixels back from the focused image, so it must run before unlockFocus.
    NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithFocusedViewRect(frame)->autorelease();
    image->unlockFocus();
    // Reading red and blue needs an RGB colour, and a tint may be given in another colour space.
    NSColor* expected = NSColor::colorForControlTint(c.tint)->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    NSColor* drawn = rep->colorAtX_y(30, 12);  // on the filled part of the track
    EXPECT_NEAR(drawn->redComponent(), expected->redComponent(), 0.02) << c.name;
    EXPECT_NEAR(drawn->blueComponent(), expected->blueComponent(), 0.02) << c.name;
  }
}

// The tint arrives with awakeFromNib, so a control made in code needs that call. The numbers 7 and
// 6 are those of the clear and graphite sliders above.
TEST(SegmentedControls, WakeWithTheirTint) {
  auto clear = MakeView<NSUIClearSegmentedControl>(NSMakeRect(0, 0, 120, 24));
  auto graphite = MakeView<NSUIGraphiteSegmentedControl>(NSMakeRect(0, 0, 120, 24));
  clear->awakeFromNib();
  graphite->awakeFromNib();
  EXPECT_EQ(clear->segmentedCell()->controlTint(), 7);
  EXPECT_EQ(graphite->segmentedCell()->controlTint(), 6);
}
