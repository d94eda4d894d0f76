/*
 * Exercises the sending of actions from views and the mapping of slider values onto the range 0 to
 * 1. Payload objects travel through a view's perform or queue methods to a Receiver, which logs
 * their names and whether they arrived on the main thread, while an atomic count shows when the
 * arguments die. Queued sends need the main run loop to turn, so those tests drain it before
 * queueing and run it again before they check delivery. Reports of misuse are read from a
 * ReportCapture created ahead of the calls it watches.
 */
#include <CocoaX/CocoaFoundation/category_NSViewControlTarget.h>
#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <CocoaX/UICocoaControls/NSUITargetActionView.h>
#include <CocoaX/UICocoaControls/NSUITextViewTakesStringValue.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The VERIFY lines reported so far, without their line ends.
std::vector<std::string> VerifyLines(const Testing::ReportCapture& reports) {
  std::vector<std::string> lines = reports.VerifyLines();
  for (auto& line : lines)
    while (!line.empty() && line.back() == '\n') line.pop_back();
  return lines;
}

// Atomic because one test creates a payload on a second thread while the count is read on the main
// one.
std::atomic<int> sPayloadsAlive{0};

// An action argument that knows whether it still lives.
class Payload : public NSObject {
  NS_DECLARE_CLASS(Payload, NSObject)

public:
  Payload() { ++sPayloadsAlive; }
  ~Payload() override { --sPayloadsAlive; }
  std::string name;
};

class Receiver : public NSObject {
  NS_DECLARE_CLASS(Receiver, NSObject)

public:
  // A nil argument and an object that is no Payload both end up as "nil", since dynamic_cast gives
  // null for either. The two vectors grow together, so entry i of onMain belongs to entry i of
  // log.
  void received(id object) {
    auto* payload = dynamic_cast<Payload*>(object);
    log.push_back(payload ? payload->name : "nil");
    onMain.push_back(NSThread::isMainThread());
  }
  std::vector<std::string> log;
  std::vector<bool> onMain;
};

// Counts the updates of its controls.
class TestTargetActionView : public NSUITargetActionView {
  NS_DECLARE_CLASS(TestTargetActionView, NSUITargetActionView)

public:
  // Has to return this, as an init method does, because the result stands for the initialized
  // object.
  id initTargetActionView() override {
    ++hooks;
    return this;
  }
  void updateViewControls() override { ++updates; }
  int hooks = 0, updates = 0;
};

}  // namespace

NS_DEFINE_CLASS(Payload, c) {}
NS_DEFINE_CLASS(Receiver, c) { c.method("received:", &Receiver::received); }
NS_DEFINE_CLASS(TestTargetActionView, c) {}

namespace {

// Adopt takes over the reference that new_ returns instead of adding one. An extra reference here
// would keep sPayloadsAlive from falling back to 0.
NS::Ref<Payload> MakePayload(const char* name) {
  auto p = NS::Ref<Payload>::Adopt(Payload::new_());
  p->name = name;
  return p;
}

template <class T>
NS::Ref<T> Make(NSRect frame = NSMakeRect(0, 0, 100, 20)) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// Five turns of up to 10 ms each give work queued on the main loop several chances to run. Passing
// false keeps a turn going after it has handled a source, until its time is up.
void RunMainLoopBriefly() {
  for (int i = 0; i < 5; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
}

TEST(TargetAction, PerformSendsAtOnceAndNothingIsSentOrReportedWithoutTargetOrAction) {
  NSApplication::sharedApplication();
  Testing::ReportCapture reports;
  auto view = Make<TestTargetActionView>();
  EXPECT_EQ(view->hooks, 1);
  EXPECT_EQ(view->target(), nullptr);
  EXPECT_EQ(view->action(), nullptr);
  auto receiver = NS::Ref<Receiver>::Adopt(Receiver::new_());

  view->performTargetActionWithObject(MakePayload("alone"));
  view->setTarget(receiver);
  // The target is set by now but the action is still null, so each half of the pair has been
  // missing once when the log is checked.
  view->performTargetActionWithObject(MakePayload("no action"));
  EXPECT_TRUE(receiver->log.empty());
  EXPECT_TRUE(VerifyLines(reports).empty());

  view->setAction("received:"_sel);
  view->updateViewControlsPerformAction(MakePayload("now"));
  // One update, not two or more: the plain perform calls above leave the controls alone, and only
  // the combined method refreshes them before or after it sends.
  EXPECT_EQ(view->updates, 1);
  EXPECT_EQ(receiver->log, (std::vector<std::string>{"now"}));
  // The class's own methods answer by selector too, ahead of NSView's category.
  view->performSelector_withObject("performTargetActionWithObject:"_sel, MakePayload("by selector"));
  EXPECT_EQ(receiver->log.back(), "by selector");
  // The view's target and action are its own, apart from its cell's.
  EXPECT_EQ(view->cell()->action(), nullptr);

  // init reaches initWithFrame:, so the hook runs once.
  auto plain = NS::Ref<TestTargetActionView>::Adopt(static_cast<TestTargetActionView*>(TestTargetActionView::alloc()->init()));
  EXPECT_EQ(plain->hooks, 1);
}

TEST(TargetAction, QueuedActionsArriveInOrderOnTheMainRunLoopAfterTheCurrentEvent) {
  NSApplication::sharedApplication();
  // Lets work left on the main loop by earlier tests finish first, so that it can't mix with the
  // payloads counted here.
  RunMainLoopBriefly();
  auto view = Make<TestTargetActionView>();
  auto receiver = NS::Ref<Receiver>::Adopt(Receiver::new_());
  view->setTarget(receiver);
  view->setAction("received:"_sel);
  {
    // The only references to the arguments are the queue's once this pool drains.
    NS::AutoreleasePool pool;
    view->queueTargetActionWithObject(MakePayload("first"));
    view->updateViewControlsQueueAction(MakePayload("second"));
  }
  EXPECT_EQ(view->updates, 1);  // the controls now, the action later
  // The thread starts after the first two sends and is joined before the checks, which fixes the
  // queue order as first, second, third even though the last comes from another thread.
  std::thread other([&] { view->queueTargetActionWithObject(MakePayload("third")); });
  other.join();
  // The main loop has not turned since the first send, so even the send from the other thread has
  // to be waiting still.
  EXPECT_TRUE(receiver->log.empty());
  // The temporary references are gone and the pool has drained, so a count of 3 means the queue
  // itself keeps each argument alive until delivery.
  EXPECT_EQ(sPayloadsAlive.load(), 3);

  RunMainLoopBriefly();
  EXPECT_EQ(receiver->log, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(receiver->onMain, (std::vector<bool>{true, true, true}));
  // Falling to 0 shows that the queue lets go of its arguments once they are delivered.
  EXPECT_EQ(sPayloadsAlive.load(), 0);
}

TEST(TargetAction, TheViewCategoryReportsAMissingTargetOrAction) {
  NSApplication::sharedApplication();
  RunMainLoopBriefly();
  Testing::ReportCapture reports;
  auto receiver = NS::Ref<Receiver>::Adopt(Receiver::new_());
  // A plain NSControl answers both target and action, but both start out null. That is what
  // separates it from the bare NSView at the end of this test.
  auto control = Make<NSControl>();
  namespace category = NSView_category_NSViewControlTarget;

  category::performTargetActionWithObject(control, MakePayload("x"));
  control->setTarget(receiver);
  // With the target now set, this call can only miss the action. The first call missed both and
  // gave two lines, so the total is 2 + 1 = 3.
  category::queueTargetActionWithObject(control, MakePayload("y"));
  // Performing and queueing report from the same shared method, so one suffix fits all three
  // lines.
  const std::string where =
      " in sdk/CocoaX/CocoaFoundation/category_NSViewControlTarget.cpp:25 "
      "(-[NSView(category_NSViewControlTarget) targetActionWithObject:waitUntilDone:])";
  const auto lines = VerifyLines(reports);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "VERIFY FAILED: message_target" + where);
  EXPECT_EQ(lines[1], "VERIFY FAILED:  code : message_action" + where);
  EXPECT_EQ(lines[2], "VERIFY FAILED:  code : message_action" + where);

  control->setAction("received:"_sel);
  category::performTargetActionWithObject(control, MakePayload("at once"));
  category::queueTargetActionWithObject(control, MakePayload("queued"));
  // Only the direct send has arrived; the queued one needs the run loop turns that follow.
  EXPECT_EQ(receiver->log, (std::vector<std::string>{"at once"}));
  RunMainLoopBriefly();
  EXPECT_EQ(receiver->log, (std::vector<std::string>{"at once", "queued"}));

  // A view that answers neither target nor action is left alone.
  auto view = Make<NSView>();
  category::performTargetActionWithObject(view, nil);
  EXPECT_EQ(VerifyLines(reports).size(), 3u);
}

NS::Ref<NSSlider> Slider(double min, double max, double value) {
  // The range goes in before the value, so that the value is set against its final limits.
  auto slider = Make<NSSlider>();
  slider->setMinValue(min);
  slider->setMaxValue(max);
  slider->setDoubleValue(value);
  return slider;
}

TEST(NormalValue, MapsLinearlyOntoTheSliderRange) {
  struct Case {
    double min, max, value;
    double normal;      // read before setting
    double set;         // then set as a normal value
    double afterSet;    // the slider's value
  };
  // Reading gives (value - min) / (max - min): for -1 to 1 at 0.5 that is 1.5 / 2 = 0.75. Setting
  // gives min + normal * (max - min): 0.25 there becomes -1 + 0.5 = -0.5. Normal values outside 0
  // to 1 end at the nearer limit, so 1.5 on 0 to 100 becomes 100. The empty range must read as 0
  // and not divide by zero.
  const std::vector<Case> cases = {
      {0, 100, 25, 0.25, 1.5, 100},
      {0, 100, 25, 0.25, -0.2, 0},
      {10, 20, 10, 0.0, 0.5, 15},
      {-1, 1, 0.5, 0.75, 0.25, -0.5},
      {5, 5, 5, 0.0, 0.7, 5},  // an empty range: the knob at its start
  };
  for (const auto& c : cases) {
    auto slider = Slider(c.min, c.max, c.value);
    EXPECT_DOUBLE_EQ(NSSlider_NormalValue::normalValue(slider), c.normal) << c.min << ".." << c.max;
    NSSlider_NormalValue::setNormalValue(slider, c.set);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), c.afterSet) << c.min << ".." << c.max << " set " << c.set;
  }
  // The control category through the slider's normal value, also by selector.
  auto slider = Slider(10, 20, 10);
  // The inverse counts from the maximum: 1 - 0.25 = 0.75, and 10 + 0.75 * 10 = 17.5.
  NSControl_NormalValue::setInverseNormalValue(slider, 0.25);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 17.5);
  EXPECT_DOUBLE_EQ(NSControl_NormalValue::inverseNormalValue(slider), 0.25);
  slider->performSelector_withObject("setNormalValue:"_sel, NSNumber::numberWithDouble(0.1));
  EXPECT_NEAR(slider->doubleValue(), 11, 1e-6);  // a float's precision
  NSNumber* param = NSControl_NormalValue::normalParam(slider);
  EXPECT_STREQ(param->objCType(), "f");
  // A nil parameter counts as a normal value of 0, which puts the slider at its minimum of 10.
  NSControl_NormalValue::setNormalParam(slider, nil);
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 10);
  EXPECT_DOUBLE_EQ(NSControl_RadialSliderDeltaValue::radialSliderOffsetDegrees(slider), 0.0);
}

TEST(NormalValue, TakesTheSendersNormalThenDoubleThenFloatValue) {
  auto slider = Slider(0, 10, 0);
  auto source = Slider(0, 2, 1.5);  // normal 0.75
  NSSlider_NormalValue::takeNormalValueFrom(slider, source);
  // The sender's normal value is carried over, not its raw 1.5: 0.75 * 10 = 7.5.
  EXPECT_DOUBLE_EQ(slider->doubleValue(), 7.5);
  auto field = Make<NSTextField>();
  field->setStringValue("0.2"_ns);  // no normal value: its double value
  NSSlider_NormalValue::takeNormalValueFrom(slider, field);
  // The field's 0.2 is taken as a normal value, so the slider lands on 0.2 * 10 = 2.
  EXPECT_NEAR(slider->doubleValue(), 2.0, 1e-6);
  auto plain = NS::Ref<NSObject>::Adopt(NSObject::new_());
  NSSlider_NormalValue::takeNormalValueFrom(slider, plain);  // answers none of the three
  EXPECT_NEAR(slider->doubleValue(), 2.0, 1e-6);
}

TEST(NormalValue, AnythingButASliderIsReportedAndGivesOneHalf) {
  Testing::ReportCapture reports;
  auto button = Make<NSButton>();
  EXPECT_DOUBLE_EQ(NSSlider_GetNormalValue(button), 0.5);
  // Nil takes the same path as an object of the wrong class: one report, and 0.5 as the answer.
  EXPECT_DOUBLE_EQ(NSSlider_GetNormalValue(nil), 0.5);
  NSSlider_SetNormalValue(nil, 0.3);
  const std::string file = "sdk/CocoaX/UICocoaControls/NSControl_NormalValue.cpp";
  // Each of the three calls adds one line, in call order. The setter has no result to check, so
  // its report is the only trace it leaves.
  EXPECT_EQ(VerifyLines(reports), (std::vector<std::string>{
                                "VERIFY FAILED: slider in " + file + ":27 (NSSlider_GetNormalValue)",
                                "VERIFY FAILED: slider in " + file + ":27 (NSSlider_GetNormalValue)",
                                "VERIFY FAILED: slider in " + file + ":36 (NSSlider_SetNormalValue)",
                            }));
}

TEST(TextViewTakesStringValue, StandsWhereAControlWithAStringValueIsExpected) {
  auto view = Make<NSUITextViewTakesStringValue>(NSMakeRect(0, 0, 200, 100));
  view->setStringValue("Lumivex"_ns);
  // Read before the text changes, to show that the returned string is a snapshot and doesn't
  // follow later edits of the view.
  NSString* copy = view->stringValue();
  view->setStringValue("changed"_ns);
  EXPECT_EQ(copy->utf8(), "Lumivex");
  auto field = Make<NSTextField>();
  field->setStringValue("from the field"_ns);
  view->takeStringValueFrom(field);
  EXPECT_EQ(view->stringValue()->utf8(), "from the field");
  // Nil is refused with an exception and not taken as empty text.
  EXPECT_THROW(view->setStringValue(nil), NS::Exception);
}

}  // namespace
