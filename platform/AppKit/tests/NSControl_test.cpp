#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AppKitTest;

namespace {

// Receives actions and control-text notifications.
class ActionTarget : public NSObject {
  NS_DECLARE_CLASS(ActionTarget, NSObject)

public:
  void changed(id sender) {
    senders.push_back(sender);
    if (auto* control = dynamic_cast<NSControl*>(sender)) values.push_back(control->doubleValue());
  }
  void controlTextDidBeginEditing(NSNotification*) { notes.push_back("begin"); }
  void controlTextDidChange(NSNotification*) { notes.push_back("change"); }
  void controlTextDidEndEditing(NSNotification* n) {
    auto* movement = dynamic_cast<NSNumber*>(n->userInfo()->objectForKey(NSTextMovementUserInfoKey));
    notes.push_back("end " + std::to_string(movement ? movement->integerValue() : -1));
  }
  std::vector<id> senders;
  std::vector<double> values;
  std::vector<std::string> notes;
};

// A model object with a number for bindings.
class Model : public NSObject {
  NS_DECLARE_CLASS(Model, NSObject)

public:
  double level() const { return mLevel; }
  void setLevel(double level) { mLevel = level; }

private:
  double mLevel = 0;
};

}  // namespace

NS_DEFINE_CLASS(ActionTarget, c) {
  c.method("changed:", &ActionTarget::changed);
  c.method("controlTextDidBeginEditing:", &ActionTarget::controlTextDidBeginEditing);
  c.method("controlTextDidChange:", &ActionTarget::controlTextDidChange);
  c.method("controlTextDidEndEditing:", &ActionTarget::controlTextDidEndEditing);
}
NS_DEFINE_CLASS(Model, c) { c.property("level", &Model::level, &Model::setLevel); }

namespace {

template <class T>
NS::Ref<T> Control(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

struct Fixture {
  NS::Ref<NSWindow> window = MakeWindow(NSMakeRect(0, 0, 300, 200));
  NS::Ref<ActionTarget> target = NS::Ref<ActionTarget>::Adopt(ActionTarget::new_());
  Fixture() {
    DispatchQueued();
    window->makeKeyAndOrderFront(nil);
  }
  // Presses at the first point, drags through the others and releases at the last.
  void Drag(std::vector<NSPoint> points) {
    for (size_t i = 1; i < points.size(); ++i) Post(Mouse(NSEventTypeLeftMouseDragged, window, points[i]));
    Post(Mouse(NSEventTypeLeftMouseUp, window, points.back()));
    Post(Mouse(NSEventTypeLeftMouseDown, window, points.front()));
    // The press first: it starts the tracking loop that takes the rest from the queue.
    NSEvent* down = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskLeftMouseDown, NSDate::distantPast(),
                                                                         NSDefaultRunLoopMode, YES);
    App()->sendEvent(down);
  }
  void Type(NSString* characters, NSEventModifierFlags flags = 0) {
    for (NSUInteger i = 0; i < characters->length(); ++i) Post(Key(window, Chars(characters->characterAtIndex(i)), flags));
    DispatchQueued();
  }
};

TEST(Slider, DraggingTheKnobTracksTheMouseAndSendsTheValueContinuously) {
  Fixture f;
  // A 220-point slider: the knob's centre travels from x 10 to x 210 (thickness 20).
  auto slider = Control<NSSlider>(NSMakeRect(40, 50, 220, 24));
  slider->setMinValue(0);
  slider->setMaxValue(100);
  slider->setDoubleValue(25);
  slider->setTarget(f.target);
  slider->setAction("changed:"_sel);
  f.window->contentView()->addSubview(slider);

  // Grabbed 3 points right of the knob's centre (x 40 + 60 + 3): the value follows without jumping.
  f.Drag({{103, 62}, {143, 62}, {183, 80}, {400, 62}});
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 100);
  EXPECT_EQ(f.target->values, (std::vector<double>{25, 45, 65, 100, 100}));
  EXPECT_EQ(f.target->senders.front(), slider.get());

  // A press on the bar moves the knob there; values stay in the range.
  f.target->values.clear();
  f.Drag({{90, 62}, {0, 62}});
  EXPECT_EQ(f.target->values, (std::vector<double>{20, 0, 0}));
  slider->setDoubleValue(250);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 100);
  slider->setDoubleValue(-3);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 0);
}

TEST(Slider, AVerticalSliderHasItsMinimumAtTheBottom) {
  Fixture f;
  auto slider = Control<NSSlider>(NSMakeRect(20, 20, 24, 120));  // knob centre from y 30 to y 130
  f.window->contentView()->addSubview(slider);
  EXPECT_TRUE(slider->isVertical());
  f.Drag({{32, 80}});
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.5);
  f.Drag({{32, 30}, {32, 110}});
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.8);
}

TEST(Button, AClickReleasedInsideTogglesAndSendsOneReleasedOutsideDoesNothing) {
  Fixture f;
  auto box = Control<NSButton>(NSMakeRect(10, 10, 100, 20));
  box->setButtonType(NSButtonTypeSwitch);
  box->setTarget(f.target);
  box->setAction("changed:"_sel);
  f.window->contentView()->addSubview(box);

  f.Drag({{20, 20}, {25, 22}});
  EXPECT_EQ(box->state(), NSControlStateValueOn);
  EXPECT_EQ(f.target->senders.size(), 1u);
  f.Drag({{20, 20}, {200, 150}});
  EXPECT_EQ(box->state(), NSControlStateValueOn);
  EXPECT_EQ(f.target->senders.size(), 1u);
  // Leaving and coming back before the release still counts.
  f.Drag({{20, 20}, {200, 150}, {30, 20}});
  EXPECT_EQ(box->state(), NSControlStateValueOff);
  EXPECT_EQ(f.target->senders.size(), 2u);

  // A key equivalent clicks a push button.
  auto push = Control<NSButton>(NSMakeRect(10, 50, 100, 24));
  push->setKeyEquivalent("\r"_ns);
  push->setTarget(f.target);
  push->setAction("changed:"_sel);
  f.window->contentView()->addSubview(push);
  f.Type("\r"_ns);
  EXPECT_EQ(f.target->senders.back(), push.get());
  EXPECT_EQ(f.target->senders.size(), 3u);
}

TEST(TextField, EditsOneLineInPlaceWithCaretSelectionAndNotifications) {
  Fixture f;
  auto field = Control<NSTextField>(NSMakeRect(10, 100, 200, 24));
  auto next = Control<NSTextField>(NSMakeRect(10, 60, 200, 24));
  field->setStringValue("Lumi"_ns);
  field->setDelegate(f.target);
  field->setTarget(f.target);
  field->setAction("changed:"_sel);
  field->setNextKeyView(next);
  f.window->contentView()->addSubview(field);
  f.window->contentView()->addSubview(next);

  // Becoming first responder selects the whole text; typing replaces it.
  ASSERT_TRUE(f.window->makeFirstResponder(field));
  EXPECT_TRUE(field->isEditing());
  EXPECT_EQ(field->selectedRange().length, 4u);
  f.Type("Vex"_ns);
  EXPECT_EQ(field->stringValue()->utf8(), "Vex");
  EXPECT_EQ(field->cell()->stringValue()->utf8(), "Lumi");  // not yet kept

  // Caret keys, deletion both ways, and characters a single line does not take.
  f.Type(Chars(NSLeftArrowFunctionKey));
  f.Type(Chars(NSLeftArrowFunctionKey));
  f.Type("o"_ns);                              // V o|e x
  f.Type(Chars(NSDeleteCharacter));            // V|e x
  f.Type(Chars(NSDeleteFunctionKey));          // V|x
  f.Type("ivi"_ns);                            // Vivi|x
  f.Type(Chars(NSEndFunctionKey));
  f.Type(Chars(NSLeftArrowFunctionKey), NSEventModifierFlagShift);  // x selected
  f.Type("d"_ns);
  EXPECT_EQ(field->stringValue()->utf8(), "Vivid");

  // Return keeps the text, ends the session and sends the action; the field stays first responder.
  f.Type("\r"_ns);
  EXPECT_EQ(field->cell()->stringValue()->utf8(), "Vivid");
  ASSERT_EQ(f.target->senders.size(), 1u);
  EXPECT_EQ(f.target->notes.front(), "begin");
  EXPECT_EQ(f.target->notes.back(), "end 16");
  EXPECT_EQ(f.window->firstResponder(), field.get());

  // Escape goes back to the kept text; Tab keeps what is there and moves on.
  f.Type("xyz"_ns);
  f.Type(Chars(NSEscapeCharacter));
  EXPECT_EQ(field->stringValue()->utf8(), "Vivid");
  f.Type("Lux\t"_ns);
  EXPECT_EQ(field->stringValue()->utf8(), "Lux");
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(f.window->firstResponder(), next.get());
  EXPECT_EQ(f.target->notes.back(), "end 17");

  // A click in the field places the caret where it lands; a double click selects everything.
  Post(Mouse(NSEventTypeLeftMouseUp, f.window, {195, 112}));
  Post(Mouse(NSEventTypeLeftMouseDown, f.window, {195, 112}));
  App()->sendEvent(App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskLeftMouseDown, NSDate::distantPast(),
                                                                        NSDefaultRunLoopMode, YES));
  EXPECT_EQ(f.window->firstResponder(), field.get());
  EXPECT_EQ(field->selectedRange().location, 3u);  // after "Lux": the click is right of the text
  EXPECT_EQ(field->selectedRange().length, 0u);
  Post(Mouse(NSEventTypeLeftMouseDown, f.window, {20, 112}, 0, 2));
  DispatchQueued();
  EXPECT_EQ(field->selectedRange().length, 3u);

  // A label takes no editing.
  NSTextField* label = NSTextField::labelWithString("Title"_ns);
  f.window->contentView()->addSubview(label);
  EXPECT_FALSE(f.window->makeFirstResponder(label));
}

TEST(Bindings, AControlValueFollowsItsKeyPathAndTheUserChangesFlowBack) {
  Fixture f;
  auto model = NS::Ref<Model>::Adopt(Model::new_());
  model->setLevel(0.25);
  auto slider = Control<NSSlider>(NSMakeRect(40, 50, 220, 24));
  f.window->contentView()->addSubview(slider);
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(slider, NSValueBinding, model, "level"_ns, nil);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.25);
  model->setValue_forKey(NSNumber::numberWithDouble(0.75), "level"_ns);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 0.75);
  NSDictionary* info = NSObject_NSKeyValueBindingCreation::infoForBinding(slider, NSValueBinding);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->objectForKey(NSObservedObjectKey), model.get());

  f.Drag({{60, 62}});  // the knob's centre range starts at x 50: value 0.05
  EXPECT_NEAR(model->level(), 0.05, 1e-12);

  NSObject_NSKeyValueBindingCreation::unbind(slider, NSValueBinding);
  model->setValue_forKey(NSNumber::numberWithDouble(0.5), "level"_ns);
  EXPECT_NEAR(slider->doubleValue(), 0.05, 1e-12);
  EXPECT_EQ(NSObject_NSKeyValueBindingCreation::infoForBinding(slider, NSValueBinding), nullptr);
}

}  // namespace
