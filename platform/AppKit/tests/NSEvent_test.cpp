/*
 * Checks the path of an event from the application's queue through its window to a view, along
 * with modal sessions, launching and actions without a target. Tests post events and then either
 * take them out with a mask, date and mode or let DispatchQueued deliver them to views that log
 * what they receive. Everything runs on the one shared application, so tests that depend on the
 * queue drain it before they post. Timers supply whatever has to happen while a call such as
 * runModalForWindow or run is blocking.
 */
#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace AppKitTest;

namespace {

// Records the mouse and key messages it gets.
class RecordingView : public NSView {
  NS_DECLARE_CLASS(RecordingView, NSView)

public:
  // The overrides do not call the base class, so an event ends here and leaves exactly one entry
  // in the log.
  void mouseDown(NSEvent* e) override { log.push_back("down " + Where(e)); }
  void mouseDragged(NSEvent* e) override { log.push_back("drag " + Where(e)); }
  void mouseUp(NSEvent* e) override { log.push_back("up " + Where(e)); }
  void keyDown(NSEvent* e) override { log.push_back("key " + e->characters()->utf8()); }
  // Without this a press could not make the view first responder, and the key events would not
  // reach it.
  BOOL acceptsFirstResponder() override { return YES; }
  BOOL acceptsFirstMouse(NSEvent*) override { return firstMouse; }
  // Turns the window position into the view's own coordinates and drops the fractions, so log
  // entries compare as plain text such as "down 50,50".
  std::string Where(NSEvent* e) {
    const NSPoint p = convertPoint_fromView(e->locationInWindow(), nil);
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
  }
  std::vector<std::string> log;
  BOOL firstMouse = NO;
};

// A button-like view that ends the modal session with its tag when clicked.
class StopModalView : public NSView {
  NS_DECLARE_CLASS(StopModalView, NSView)

public:
  // The code is read at the time of the click, so a test may set it at any point before then.
  void mouseDown(NSEvent*) override { NSApp->stopModalWithCode(code); }
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }
  NSModalResponse code = 0;
};

// An application delegate that logs what it hears and answers actions.
class TestAppDelegate : public NSObject {
  // These methods override nothing virtual; they are reached by selector through the registrations
  // below.
  NS_DECLARE_CLASS(TestAppDelegate, NSObject)

public:
  void applicationWillFinishLaunching(NSNotification*) { log.push_back("will"); }
  void applicationDidFinishLaunching(NSNotification*) { log.push_back("did"); }
  void orderedAction(id sender) { log.push_back("delegate action"); }
  std::vector<std::string> log;
};

// Counts an action that is sent without a target, to show that the search for a receiver reaches
// the window itself.
class ActionWindow : public NSWindow {
  NS_DECLARE_CLASS(ActionWindow, NSWindow)

public:
  void windowAction(id) { ++actions; }
  int actions = 0;
};

}  // namespace

NS_DEFINE_CLASS(RecordingView, c) {}
NS_DEFINE_CLASS(StopModalView, c) {}
NS_DEFINE_CLASS(TestAppDelegate, c) {
  c.method("applicationWillFinishLaunching:", &TestAppDelegate::applicationWillFinishLaunching);
  c.method("applicationDidFinishLaunching:", &TestAppDelegate::applicationDidFinishLaunching);
  c.method("orderedAction:", &TestAppDelegate::orderedAction);
}
NS_DEFINE_CLASS(ActionWindow, c) { c.method("windowAction:", &ActionWindow::windowAction); }

namespace {

// The Ref takes over the reference from alloc, and the cast restores the class that was asked for.
template <class T>
NS::Ref<T> View(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// Maps a missing event to 0, which is none of the types compared here, so a failed fetch shows as
// a mismatch and not as a null dereference.
NSEventType TypeOf(NSEvent* e) { return e ? e->type() : NSEventType(0); }

TEST(EventQueue, NextEventTakesTheFirstMatchingEventAndLeavesTheRestInOrder) {
  App();
  // Delivers whatever is still queued, so the exact order checked below holds only this test's
  // events.
  DispatchQueued();
  auto window = MakeWindow(NSMakeRect(0, 0, 100, 100));
  Post(Mouse(NSEventTypeLeftMouseDown, window, {1, 1}));
  Post(Key(window, "a"_ns));
  Post(Mouse(NSEventTypeLeftMouseDragged, window, {2, 2}));
  Post(Mouse(NSEventTypeLeftMouseUp, window, {3, 3}));

  // Peeking leaves the event queued; a mask skips over others without taking them.
  NSEvent* peek = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskKeyDown, NSDate::distantPast(),
                                                                       NSDefaultRunLoopMode, NO);
  EXPECT_EQ(TypeOf(peek), NSEventTypeKeyDown);
  // The release is the last of the four events; taking it by mask must pass over the other three
  // and leave them queued.
  NSEvent* up = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskLeftMouseUp, NSDate::distantPast(),
                                                                     NSDefaultRunLoopMode, YES);
  EXPECT_EQ(TypeOf(up), NSEventTypeLeftMouseUp);
  EXPECT_EQ(App()->currentEvent(), up);
  std::vector<NSEventType> rest;
  // The date in the past makes each call return at once, so the loop ends with nil as soon as the
  // queue is empty.
  while (NSEvent* e = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                           NSDefaultRunLoopMode, YES))
    rest.push_back(e->type());
  // The key event is still in its old place between press and drag, because it was only peeked at.
  EXPECT_EQ(rest, (std::vector<NSEventType>{NSEventTypeLeftMouseDown, NSEventTypeKeyDown, NSEventTypeLeftMouseDragged}));

  // Nothing queued: a past date answers nil at once, a near date after waiting for it.
  EXPECT_EQ(App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                  NSDefaultRunLoopMode, YES),
            nullptr);
  const NSTimeInterval start = NSEvent::systemUptime();
  EXPECT_EQ(App()->nextEventMatchingMask_untilDate_inMode_dequeue(
                NSEventMaskAny, NSDate::dateWithTimeIntervalSinceNow(0.05), NSDefaultRunLoopMode, YES),
            nullptr);
  // The limit is a little under the 0.05 seconds asked for, which leaves room for small
  // differences between the timer and the uptime clock.
  EXPECT_GE(NSEvent::systemUptime() - start, 0.04);
}

TEST(EventQueue, WaitingRunsTheTimersOfItsModeAndWakesForEventsFromOtherThreads) {
  App();
  DispatchQueued();
  auto window = MakeWindow(NSMakeRect(0, 0, 100, 100));
  // Atomic because the posting thread reads it while timers on the main thread count it up. The
  // other counter is used on the main thread alone.
  std::atomic<int> trackingFires{0};
  int defaultFires = 0;
  NSTimer* tracking = NSTimer::timerWithTimeInterval_repeats_block(0.01, YES, [&](NSTimer*) { ++trackingFires; });
  NSTimer* defaultOnly = NSTimer::timerWithTimeInterval_repeats_block(0.01, YES, [&](NSTimer*) { ++defaultFires; });
  // One timer goes in each mode. The wait below runs in the tracking mode, so only the first may
  // fire.
  NSRunLoop::mainRunLoop()->addTimer_forMode(tracking, NSEventTrackingRunLoopMode);
  NSRunLoop::mainRunLoop()->addTimer_forMode(defaultOnly, NSDefaultRunLoopMode);

  // Another thread posts the event once the waiting loop has run a tracking timer (so it was waiting, however
  // late a loaded machine runs it); the loop wakes for it.
  std::thread poster([&] {
    // The deadline makes the thread post even if no timer ever fires; otherwise the main thread,
    // which waits without a time limit, would hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (trackingFires == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    App()->postEvent_atStart(Mouse(NSEventTypeLeftMouseUp, window, {5, 5}), NO);
  });
  NSEvent* e = App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskLeftMouseUp, NSDate::distantFuture(),
                                                                    NSEventTrackingRunLoopMode, YES);
  // The thread uses local variables by reference, so it must be finished before the test returns.
  poster.join();
  EXPECT_EQ(TypeOf(e), NSEventTypeLeftMouseUp);
  EXPECT_GT(trackingFires.load(), 0);
  EXPECT_EQ(defaultFires, 0);
  // Both timers repeat and hold references to local counters, so they must be stopped before those
  // go out of scope.
  tracking->invalidate();
  defaultOnly->invalidate();
}

TEST(EventDispatch, MouseEventsGoToTheViewPressedAndKeysToTheFirstResponder) {
  App();
  DispatchQueued();
  auto window = MakeWindow(NSMakeRect(0, 0, 200, 200));
  auto left = View<RecordingView>(NSMakeRect(0, 0, 100, 200));
  auto right = View<RecordingView>(NSMakeRect(100, 0, 100, 200));
  window->contentView()->addSubview(left);
  window->contentView()->addSubview(right);
  window->makeKeyAndOrderFront(nil);
  ASSERT_TRUE(window->isKeyWindow());

  // The drag leaves the view that was pressed; it still gets the drag and the release.
  Post(Mouse(NSEventTypeLeftMouseDown, window, {50, 50}));
  // x 150 lies over the right view, but the press at x 50 decides who receives the drag and the
  // release.
  Post(Mouse(NSEventTypeLeftMouseDragged, window, {150, 60}));
  Post(Mouse(NSEventTypeLeftMouseUp, window, {160, 70}));
  Post(Key(window, "x"_ns));
  DispatchQueued();
  // The left view starts at the window's origin, so its coordinates equal the window's, and 150 is
  // simply beyond its width of 100. The key arrives here because the press made this view first
  // responder.
  EXPECT_EQ(left->log, (std::vector<std::string>{"down 50,50", "drag 150,60", "up 160,70", "key x"}));
  EXPECT_TRUE(right->log.empty());
  EXPECT_EQ(window->firstResponder(), left.get());
}

TEST(EventDispatch, AClickInAnInactiveWindowOnlyActivatesItUnlessTheViewTakesTheFirstMouse) {
  App();
  DispatchQueued();
  auto front = MakeWindow(NSMakeRect(0, 0, 100, 100));
  auto back = MakeWindow(NSMakeRect(200, 0, 100, 100));
  auto view = View<RecordingView>(NSMakeRect(0, 0, 100, 100));
  back->contentView()->addSubview(view);
  back->orderFront(nil);
  // Made key last, so the other window is visible but inactive when it is clicked.
  front->makeKeyAndOrderFront(nil);

  Post(Mouse(NSEventTypeLeftMouseDown, back, {10, 10}));
  DispatchQueued();
  EXPECT_TRUE(back->isKeyWindow());
  EXPECT_FALSE(front->isKeyWindow());
  EXPECT_TRUE(view->log.empty());

  // The first click made the back window key, so the front one must take over again before the
  // second click can test an inactive window.
  front->makeKeyWindow();
  view->firstMouse = YES;
  Post(Mouse(NSEventTypeLeftMouseDown, back, {10, 10}));
  DispatchQueued();
  EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10"}));
}

TEST(ModalSession, OnlyTheModalWindowAnswersUntilItStopsTheSession) {
  App();
  DispatchQueued();
  auto other = MakeWindow(NSMakeRect(0, 0, 100, 100));
  auto otherView = View<RecordingView>(NSMakeRect(0, 0, 100, 100));
  // With this set, an ordinary click would be logged even in an inactive window, so an empty log
  // can only be due to the modal session.
  otherView->firstMouse = YES;
  other->contentView()->addSubview(otherView);
  other->makeKeyAndOrderFront(nil);
  auto panel = MakeWindow(NSMakeRect(300, 300, 100, 100));
  auto stopper = View<StopModalView>(NSMakeRect(0, 0, 100, 100));
  stopper->code = 42;
  panel->contentView()->addSubview(stopper);

  // Clicks arrive from a modal-panel timer: the one in the other window is dropped, the panel's stops the session.
  int timerFires = 0;
  // The click in the other window is posted first, so it comes up before the one that ends the
  // session.
  NSTimer* clicker = NSTimer::timerWithTimeInterval_repeats_block(0.02, NO, [&](NSTimer*) {
    ++timerFires;
    Post(Mouse(NSEventTypeLeftMouseDown, other, {10, 10}));
    Post(Mouse(NSEventTypeLeftMouseDown, panel, {10, 10}));
  });
  // Added for the modal mode only, so the clicks are posted once runModalForWindow is already
  // waiting.
  NSRunLoop::mainRunLoop()->addTimer_forMode(clicker, NSModalPanelRunLoopMode);
  // Blocks until the click in the panel calls stopModalWithCode, then returns that code, 42.
  const NSModalResponse response = App()->runModalForWindow(panel);
  EXPECT_EQ(response, 42);
  EXPECT_EQ(timerFires, 1);
  EXPECT_TRUE(otherView->log.empty());
  EXPECT_EQ(App()->modalWindow(), nullptr);

  // A session run step by step continues until it is stopped.
  NSModalSession session = App()->beginModalSessionForWindow(panel);
  EXPECT_EQ(App()->modalWindow(), panel.get());
  EXPECT_EQ(App()->runModalSession(session), NSModalResponseContinue);
  App()->abortModal();
  // abortModal only marks the session; the next step reports it. endModalSession is still needed
  // afterwards to close what beginModalSessionForWindow opened.
  EXPECT_EQ(App()->runModalSession(session), NSModalResponseAbort);
  App()->endModalSession(session);
}

TEST(Application, LaunchNotificationsReachTheDelegateAndNilTargetedActionsFollowTheResponderChain) {
  auto* app = App();
  auto delegate = NS::Ref<TestAppDelegate>::Adopt(TestAppDelegate::new_());
  app->setDelegate(delegate);
  app->finishLaunching();
  // Launching twice must notify once: the log below holds a single "will" and "did".
  app->finishLaunching();
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"will", "did"}));

  auto window = NS::Ref<ActionWindow>::Adopt(static_cast<ActionWindow*>(ActionWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 50, 50), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
  window->makeKeyAndOrderFront(nil);
  // With no target given, the search starts from the key window, which answers this selector
  // itself.
  EXPECT_TRUE(app->sendAction_to_from("windowAction:"_sel, nil, nil));
  EXPECT_EQ(window->actions, 1);
  // The window has no such method, so the search goes on to the application's delegate. For a
  // selector that nobody has, the call below returns NO.
  EXPECT_TRUE(app->sendAction_to_from("orderedAction:"_sel, nil, nil));
  EXPECT_EQ(delegate->log.back(), "delegate action");
  EXPECT_FALSE(app->sendAction_to_from("nobodyAnswers:"_sel, nil, nil));

  // run goes on until stop: is sent from inside it.
  NSTimer::scheduledTimerWithTimeInterval_repeats_block(0.01, NO, [app](NSTimer*) { app->stop(nil); });
  // Blocks until the timer calls stop, so that timer has to be scheduled beforehand.
  app->run();
  EXPECT_FALSE(app->isRunning());
  // The shared application outlives this test's delegate, so the link is cleared before the
  // delegate goes.
  app->setDelegate(nil);
}

}  // namespace
