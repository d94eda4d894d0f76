/*
 * Plays scripted mouse events into the view tracking, capture and window move/size loops, then
 * compares the logged hooks or the final frame with expected values. Each loop runs to its end
 * inside a single call, so the test cannot feed it from outside; the idle hooks post the next
 * scripted event from within, and a release ends the run. The application's event queue is shared
 * by the tests and is drained before a run. Script points are in screen coordinates and are
 * converted to the window's when posted.
 */
#include <CocoaX/UICocoaMouseKeys/NSView_ModalMouse.h>
#include <CocoaX/UICocoaMouseKeys/NSView_NormalizedMouse.h>
#include <CocoaX/UICocoaMouseKeys/NSWindow_MouseMoveSize.h>
#include <CocoaX/UICocoaMouseKeys/protocol_MouseCapture.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// The location is in the window's base coordinates, so screen points have to be converted first.
// Click count and pressure are 1 for drags and releases too.
NSEvent* Mouse(NSEventType type, NSWindow* window, NSPoint location, NSEventModifierFlags flags = 0) {
  return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
      type, location, flags, NSEvent::systemUptime(), window->windowNumber(), nil, 0, 1, 1.0f);
}

// The casts cut off fractions, so this suits whole-number positions: 30.9 would print as 30.
std::string Point(NSPoint p) { return "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")"; }

// A scripted mouse: each step is posted when the loop has nothing left to take, so that its window location
// is computed from where the window is then (as the display computes real events).
struct Script {
  struct Step {
    NSEventType type;
    NSPoint screen;
  };
  std::deque<Step> steps;
  // Posts one step per call and nothing once the steps are used up, so further idle calls add no
  // events. A script therefore ends with a release; otherwise nothing here would end the loop.
  void PostNext(NSWindow* window) {
    if (steps.empty()) return;
    // Copied before the pop, which destroys the front element.
    const Step step = steps.front();
    steps.pop_front();
    // NO puts the event at the end of the queue, behind those the test posted itself.
    NSApp->postEvent_atStart(Mouse(step.type, window, window->convertScreenToBase(step.screen)), NO);
  }
};

// A view that logs the modal loop's hooks; its idle hook plays the next step of the script.
class TrackingView : public NSView {
  NS_DECLARE_CLASS(TrackingView, NSView)

public:
  void begin(NSViewModalMouse* r) { log.push_back("begin " + Point(r->point)); }
  // Registering this hook takes the place of the stock one, so after logging it hands the record
  // on to that one; the idle hook does the same.
  void move(NSViewModalMouse* r) {
    log.push_back("move " + Point(r->point));
    NSView_ModalMouse::modalMouseMove(this, r);
  }
  // Logs endPoint rather than point because a shift drag reports its position there. In the plain
  // drag it stays at (0,0).
  void idle(NSViewModalMouse* r) {
    log.push_back("idle end " + Point(r->endPoint));
    NSView_ModalMouse::modalMouseIdle(this, r);
    script.PostNext(window());
  }
  void up(NSViewModalMouse* r) {
    log.push_back("up " + Point(r->point));
    if (r->view) r->view->setNeedsDisplay(NO);  // what is marked from here on is the loop's own redisplay
  }
  void end(NSViewModalMouse* r) { log.push_back("end"); }
  std::vector<std::string> log;
  Script script;
};

// A view that logs the capture loop's hooks.
class CaptureView : public NSView {
  NS_DECLARE_CLASS(CaptureView, NSView)

public:
  void begin(NSObjectMouseCapture* r) { log.push_back("begin " + Point(r->downPoint)); }
  void move(NSObjectMouseCapture* r) { log.push_back("move " + Point(r->currentPoint)); }
  // The idle flag is logged before the next step is posted, so the entry shows the record as the
  // loop handed it over.
  void idle(NSObjectMouseCapture* r) {
    log.push_back(std::string("idle ") + (r->idle ? "on" : "off"));
    script.PostNext(window());
  }
  void up(NSObjectMouseCapture* r) { log.push_back("up " + Point(r->currentPoint)); }
  void end(NSObjectMouseCapture*) { log.push_back("end"); }
  std::vector<std::string> log;
  Script script;
};

// A borderless window whose idle capture hook plays the script; counts its move/size hooks.
class ScriptedWindow : public NSWindow {
  NS_DECLARE_CLASS(ScriptedWindow, NSWindow)

public:
  // Only feeds the script; the window tests look at the frame and the counters, not at a log.
  void idle(NSObjectMouseCapture*) { script.PostNext(this); }
  void singleClick() { ++singleClicks; }
  void dragMoved() { ++dragMoves; }
  // With keepSquare off the size passes through unchanged. With it on the shorter side is used for
  // both, so the result never exceeds the wanted size: 320 x 220 becomes 220 x 220.
  NSSize square(NSSize size) {
    if (!keepSquare) return size;
    const CGFloat side = std::min(size.width, size.height);
    return NSMakeSize(side, side);
  }
  Script script;
  int singleClicks = 0, dragMoves = 0;
  bool keepSquare = false;
};

}  // namespace

// The loops reach these hooks by selector, so the strings must match exactly, including the colon
// for the record argument. The C++ member names are free.
NS_DEFINE_CLASS(TrackingView, c) {
  c.method("modalMouseBegin:", &TrackingView::begin);
  c.method("modalMouseMove:", &TrackingView::move);
  c.method("modalMouseIdle:", &TrackingView::idle);
  c.method("modalMouseUp:", &TrackingView::up);
  c.method("modalMouseEnd:", &TrackingView::end);
}
NS_DEFINE_CLASS(CaptureView, c) {
  c.method("mouseCaptureBegin:", &CaptureView::begin);
  c.method("mouseCaptureMove:", &CaptureView::move);
  c.method("mouseCaptureIdle:", &CaptureView::idle);
  c.method("mouseCaptureUp:", &CaptureView::up);
  c.method("mouseCaptureEnd:", &CaptureView::end);
}
// Of the capture hooks only the idle one is replaced. The window's own move and size steps stay in
// force, and they are what the frame checks measure.
NS_DEFINE_CLASS(ScriptedWindow, c) {
  c.method("mouseCaptureIdle:", &ScriptedWindow::idle);
  c.method("windowMouseMoveSize_SingleClick", &ScriptedWindow::singleClick);
  c.method("windowMouseMoveSize_OnDragMoved", &ScriptedWindow::dragMoved);
  c.method("windowMouseMoveSize_ConstrainAspectRatio:", &ScriptedWindow::square);
}

namespace {

// Adopt takes over the reference that alloc and init return, so the view is not retained a second
// time. The cast back to T holds because alloc was called on T.
template <class T>
NS::Ref<T> MakeView(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// The shared application is created first because NSApp, used for posting and draining, is set by
// it. A borderless window has no title bar or frame around its content, so frame() equals the
// rectangle passed in.
NS::Ref<ScriptedWindow> MakeWindow(NSRect frame) {
  NSApplication::sharedApplication();
  return NS::Ref<ScriptedWindow>::Adopt(static_cast<ScriptedWindow*>(ScriptedWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      frame, NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
}

// A date in the past makes the fetch return at once when the queue is empty instead of waiting,
// which ends the loop. The events taken out are dropped, not dispatched.
void DrainQueue() {
  while (NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(), NSDefaultRunLoopMode,
                                                              YES)) {
  }
}

// Only the frame's size enters, not its origin: (50, 25) in a 100 x 50 view is (0.5, 0.5). Points
// outside are not clamped, so x = -10 gives -0.1.
TEST(NormalizedMouse, PointsRunFromZeroToOneAcrossTheFrameSize) {
  auto view = MakeView<NSView>(NSMakeRect(30, 40, 100, 50));
  struct Case {
    NSPoint view, normal;
  };
  for (const Case& c : std::vector<Case>{{{50, 25}, {0.5, 0.5}}, {{-10, 10}, {-0.1, 0.2}}, {{100, 50}, {1, 1}}}) {
    const NSPoint n = NSView_NormalizedMouse::normalizedPointFromViewPoint(view, c.view);
    EXPECT_DOUBLE_EQ(n.x, c.normal.x);
    EXPECT_DOUBLE_EQ(n.y, c.normal.y);
    // Goes back from the expected point and not from n, so errors in the two directions cannot
    // cancel out.
    const NSPoint back = NSView_NormalizedMouse::viewPointFromNormalizedPoint(view, c.normal);
    EXPECT_DOUBLE_EQ(back.x, c.view.x);
    EXPECT_DOUBLE_EQ(back.y, c.view.y);
  }
  const CGPoint cg = NSView_NormalizedMouse::viewCGPointFromNormalizedCGPoint(view, CGPointMake(0.25, 0.5));
  EXPECT_DOUBLE_EQ(cg.x, 25);
  EXPECT_DOUBLE_EQ(cg.y, 25);
  EXPECT_TRUE(NSEqualPoints(NSView_NormalizedMouse::normalizedPointFromEvent(view, nil), NSZeroPoint));
  auto window = MakeWindow(NSMakeRect(0, 0, 200, 200));
  window->contentView()->addSubview(view);
  // Window point (80, 65) less the view's origin (30, 40) is (50, 25), the middle of the view.
  const NSPoint fromEvent =
      NSView_NormalizedMouse::normalizedPointFromEvent(view, Mouse(NSEventTypeLeftMouseDown, window, {80, 65}));
  EXPECT_DOUBLE_EQ(fromEvent.x, 0.5);
  EXPECT_DOUBLE_EQ(fromEvent.y, 0.5);
}

// The window sits at (100, 100) and the view at (50, 50) in it, so the scripted screen point (190,
// 180) is (40, 30) in the view. Events already queued are all taken before the loop goes idle: two
// moves, then one idle call. The release reports a last move at its own location before the up
// hook.
TEST(ModalMouse, TheDragLoopReportsMovesBetweenIdleCallsUntilTheRelease) {
  auto window = MakeWindow(NSMakeRect(100, 100, 300, 200));
  auto view = MakeView<TrackingView>(NSMakeRect(50, 50, 100, 100));
  window->contentView()->addSubview(view);
  DrainQueue();
  // Two drags queued together, then one more and the release after the loop went idle.
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window, {70, 70}), NO);
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window, {80, 75}), NO);
  view->script.steps = {{NSEventTypeLeftMouseDragged, {190, 180}}, {NSEventTypeLeftMouseUp, {195, 185}}};
  NSViewModalMouse record;
  NSView_ModalMouse::mouseDown_withEvent(view, &record, Mouse(NSEventTypeLeftMouseDown, window, {60, 60}));
  EXPECT_EQ(view->log, (std::vector<std::string>{"begin (10,10)", "move (20,20)", "move (30,25)", "idle end (0,0)",
                                                 "move (40,30)", "idle end (0,0)", "move (45,35)", "up (45,35)", "end"}));
  EXPECT_TRUE(view->needsDisplay());
  EXPECT_FALSE(record.shiftMode);
}

// Window and view both start at the origin, so screen, window and view points are the same numbers
// here. With shift held at the press, drags only update the end point that the idle calls show,
// (20,30) and then (40,50). The anchor stays at the press.
TEST(ModalMouse, AShiftDragReportsNoMovesOnlyIdleCallsWithTheEndPointAndRedisplaysTheRecordsView) {
  auto window = MakeWindow(NSMakeRect(0, 0, 300, 200));
  auto view = MakeView<TrackingView>(NSMakeRect(0, 0, 200, 200));
  auto overlay = MakeView<NSView>(NSMakeRect(0, 0, 10, 10));
  window->contentView()->addSubview(view);
  window->contentView()->addSubview(overlay);
  DrainQueue();
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window, {20, 30}), NO);
  view->script.steps = {{NSEventTypeLeftMouseDragged, {40, 50}}, {NSEventTypeLeftMouseUp, {45, 55}}};
  overlay->setNeedsDisplay(NO);
  NSViewModalMouse record;
  // Set before the press, so that the redisplay goes to the overlay while the hooks still go to
  // the view.
  record.view = overlay;
  NSView_ModalMouse::mouseDown_withEvent(view, &record,
                                         Mouse(NSEventTypeLeftMouseDown, window, {10, 10}, NSEventModifierFlagShift));
  EXPECT_EQ(view->log, (std::vector<std::string>{"begin (10,10)", "idle end (20,30)", "idle end (40,50)", "up (45,55)",
                                                 "end"}));
  EXPECT_TRUE(NSEqualPoints(record.anchorPoint, NSMakePoint(10, 10)));
  EXPECT_TRUE(overlay->needsDisplay());
}

// The press at (25, 35) in the window is (5, 5) in the view, whose origin is (20, 30). The screen
// point (150, 160) loses the window's (100, 100) as well and becomes (30, 30).
TEST(MouseCapture, AViewFollowsTheMouseInItsCoordinatesAndAPlainRecordLeavesAWindowAlone) {
  auto window = MakeWindow(NSMakeRect(100, 100, 300, 200));
  auto view = MakeView<CaptureView>(NSMakeRect(20, 30, 100, 100));
  window->contentView()->addSubview(view);
  DrainQueue();
  view->script.steps = {{NSEventTypeLeftMouseDragged, {150, 160}}, {NSEventTypeLeftMouseUp, {160, 170}}};
  view->script.PostNext(window);  // the loop waits for the first one
  // The press is given to the record and not queued; the loop receives just the record.
  NSObjectMouseCapture record(Mouse(NSEventTypeLeftMouseDown, window, {25, 35}));
  NSObject_protocol_MouseCapture::protocol_MouseCaptureEventLoop(view, &record);
  EXPECT_EQ(view->log,
            (std::vector<std::string>{"begin (5,5)", "move (30,30)", "idle on", "move (40,40)", "up (40,40)", "end"}));

  // The window's steps take move/size records only: a plain capture on a window changes nothing.
  window->script.steps = {{NSEventTypeLeftMouseUp, {400, 400}}};
  // This drag lies 240 points from the press in each direction, so a window that followed it would
  // show that in its frame.
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window, {250, 250}), NO);
  NSObjectMouseCapture plain(Mouse(NSEventTypeLeftMouseDown, window, {10, 10}));
  NSObject_protocol_MouseCapture::protocol_MouseCaptureEventLoop(window, &plain);
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(100, 100, 300, 200)));
  EXPECT_TRUE(NSEqualPoints(plain.currentPoint, NSMakePoint(400, 400)));  // screen coordinates for a window
}

// Runs a move/size of the window from a press at `down` (screen) through the steps.
void Drive(ScriptedWindow* window, NSPoint down, std::vector<NSPoint> path, std::function<void(NSEvent*)> start) {
  // Events left over from an earlier run would be taken ahead of the first scripted one.
  DrainQueue();
  std::deque<Script::Step> steps;
  // The last point becomes the release and those before it drags. A path of one point is thus a
  // press followed directly by a release, and the path must not be empty.
  for (size_t i = 0; i < path.size(); ++i)
    steps.push_back({i + 1 == path.size() ? NSEventTypeLeftMouseUp : NSEventTypeLeftMouseDragged, path[i]});
  window->script.steps = steps;
  window->script.PostNext(window);  // the loop waits for the first one
  // The press is handed to start, which runs the whole loop before it returns. Its location is
  // computed from the frame as it is now, before anything moves.
  start(Mouse(NSEventTypeLeftMouseDown, window, window->convertScreenToBase(down)));
}

// Leaves the choice between moving and resizing to the place of the press.
void Standard(ScriptedWindow* window, NSPoint down, std::vector<NSPoint> path) {
  Drive(window, down, std::move(path),
        [&](NSEvent* e) { category_NSWindow_MouseMoveSize::windowMouseMoveSize_StandardBehaviour(window, e); });
}

// Names the dragged part instead of deriving it from the press: 0 moves the window, 1 is the
// top-left corner, 2 top-right, 3 bottom-left and 4 bottom-right.
void FromRegion(ScriptedWindow* window, int32_t region, NSPoint down, std::vector<NSPoint> path) {
  Drive(window, down, std::move(path), [&](NSEvent* e) {
    category_NSWindow_MouseMoveSize::windowMouseMoveSize_FromHitRegion_inHitRegion(window, e, region);
  });
}

// The window keeps its frame between steps, so each expected frame builds on the last one unless
// setFrame_display resets it.
TEST(WindowMoveSize, TheStandardBehaviourMovesBelowTheScreenTopAndResizesFromTheBottomRightCorner) {
  // The main screen is 1920 x 1080.
  auto window = MakeWindow(NSMakeRect(100, 500, 300, 200));
  // A press in the middle moves the window with the mouse...
  Standard(window, {250, 600}, {{260, 610}, {300, 650}});
  // The release is 50 right and 50 up from the press, which takes the origin from (100, 500) to
  // (150, 550).
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(150, 550, 300, 200))) << NSStringFromRect(window->frame())->utf8();
  // One call for the drag and one for the release.
  EXPECT_EQ(window->dragMoves, 2);
  // ... but not with its top above the screen's; a free-top drag may.
  Standard(window, {200, 600}, {{200, 1000}});
  // Following the mouse would give y = 550 + 400 = 950 and a top at 1150. The highest origin that
  // fits is 1080 - 200 = 880.
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(150, 880, 300, 200))) << NSStringFromRect(window->frame())->utf8();
  FromRegion(window, 0, {200, 1000}, {{200, 1100}});
  // Region 0 has no such limit: 880 + 100 = 980, with the top at 1180.
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(150, 980, 300, 200))) << NSStringFromRect(window->frame())->utf8();

  // The other corners move it; the bottom-right 32 x 32 corner resizes it, the corner under the mouse.
  window->setFrame_display(NSMakeRect(100, 500, 300, 200), NO);
  Standard(window, {105, 695}, {{115, 705}});  // top-left corner
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(110, 510, 300, 200))) << NSStringFromRect(window->frame())->utf8();
  window->setFrame_display(NSMakeRect(100, 500, 300, 200), NO);
  Standard(window, {395, 505}, {{420, 480}, {445, 475}});
  // The mouse went 50 right and 30 down, so the size grows to 350 x 230. The origin drops to 470,
  // which keeps the top at 700.
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(100, 470, 350, 230))) << NSStringFromRect(window->frame())->utf8();
  EXPECT_EQ(window->frame().origin.x + window->frame().size.width, 450);  // 5 points right of the mouse, as at the press
}

// The size is limited first and the frame is then placed from the dragged corner, so whatever the
// limit takes or adds shows up at the opposite edges.
TEST(WindowMoveSize, AConstrainedSizeMovesTheOppositeEdgesSoTheCornerStaysUnderTheMouse) {
  auto window = MakeWindow(NSMakeRect(100, 500, 300, 200));
  window->setMinSize(NSMakeSize(100, 80));
  // Bottom-right dragged 250 to the left: the width stops at 100 and the left edge moves instead.
  FromRegion(window, 4, {400, 500}, {{150, 500}});
  // The wanted width is 300 - 250 = 50 and is raised to 100. With the right edge at the mouse's
  // 150, the left edge lands on 50.
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(50, 500, 100, 200))) << NSStringFromRect(window->frame())->utf8();
  EXPECT_EQ(NSMaxX(window->frame()), 150);

  struct Case {
    int32_t region;
    NSPoint down, to;
    NSRect expected;
  };
  // Only the two edges that meet in the dragged corner move. For region 3 the left edge goes 30
  // right and the bottom 30 down, while the right edge stays at 130 + 270 = 400 and the top at 470
  // + 230 = 700. The minimum size set above still applies, but no case reaches it.
  const std::vector<Case> cases = {
      {1, {100, 700}, {80, 720}, {{80, 500}, {320, 220}}},   // top-left: up and left
      {2, {400, 700}, {380, 650}, {{100, 500}, {280, 150}}}, // top-right: in
      {3, {100, 500}, {130, 470}, {{130, 470}, {270, 230}}}, // bottom-left
      {4, {400, 500}, {420, 480}, {{100, 480}, {320, 220}}}, // bottom-right
  };
  for (const auto& c : cases) {
    window->setFrame_display(NSMakeRect(100, 500, 300, 200), NO);
    FromRegion(window, c.region, c.down, {c.to});
    EXPECT_TRUE(NSEqualRects(window->frame(), c.expected))
        << "region " << c.region << ": " << NSStringFromRect(window->frame())->utf8();
  }
  // A square-keeping window: from the top-left, the wanted 320 x 220 becomes 220 x 220 and the bottom-right
  // corner goes, while the dragged corner stays at (80, 720).
  window->keepSquare = true;
  window->setFrame_display(NSMakeRect(100, 500, 300, 200), NO);
  FromRegion(window, 1, {100, 700}, {{80, 720}});
  // The left edge stays at 80 and the top at 500 + 220 = 720; the right edge comes in from 400 to
  // 300.
  EXPECT_TRUE(NSEqualRects(window->frame(), NSMakeRect(80, 500, 220, 220))) << NSStringFromRect(window->frame())->utf8();
  window->keepSquare = false;
}

// Half a point of movement is enough to make the press a drag, so the second run leaves the click
// count at 1.
TEST(WindowMoveSize, APressWithoutMovementIsASingleClick) {
  auto window = MakeWindow(NSMakeRect(100, 500, 300, 200));
  Standard(window, {200, 600}, {{200, 600}});
  EXPECT_EQ(window->singleClicks, 1);
  Standard(window, {200, 600}, {{200.5, 600}, {200.5, 600}});
  EXPECT_EQ(window->singleClicks, 1);
  EXPECT_TRUE(import_category_NSWindow_MouseMoveSize());
}

}  // namespace
