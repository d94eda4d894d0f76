/*
 * Moves a window or resizes it from a corner while the left button is held. An entry point puts a
 * hit region in a stack record and runs the shared capture loop, whose Begin, Move and Up hooks
 * come back here through the routing category. Begin turns the region into a mode and stores the
 * starting frame, Move dispatches on that mode, and Up resets it. Begin must run first, because
 * the later steps compute from the values it stores. In Shift mode the loop sends no Move, so the
 * window stays where it is.
 */
#include "NSWindow_MouseMoveSize.h"

#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>

bool import_category_NSWindow_MouseMoveSize() {
  if (import_protocol_MouseCapture()) return true;
  _CoreMachDebugVerifyBody("import_category_NSWindow_MouseMoveSize", __FILE__, 8, " code : import_protocol_MouseCapture()");
  return false;
}

namespace {

using namespace category_NSWindow_MouseMoveSize;
using namespace NSWindow_NSWindow_MouseMoveSize;

// Null for a plain capture record, which makes the steps below return without touching the window.
NSWindow_MouseMoveSize* Record(NSObjectMouseCapture* record) { return dynamic_cast<NSWindow_MouseMoveSize*>(record); }

void Step(NSWindow* window, SEL step, NSObjectMouseCapture* record) {
  window->performSelector_withObject(step, NS::Boxing<NSObjectMouseCapture*>::Box(record));
}

// NSWindow(protocol_MouseCapturePrivate): the capture hooks of a window are its move/size steps.
void RouteBegin(NSWindow* window, NSObjectMouseCapture* record) { Step(window, "windowMouseDownBegin:"_sel, record); }
void RouteMove(NSWindow* window, NSObjectMouseCapture* record) { Step(window, "windowMouseMove:"_sel, record); }
void RouteUp(NSWindow* window, NSObjectMouseCapture* record) { Step(window, "windowMouseUp:"_sel, record); }

// The capture loop is synchronous, so the callers can keep the record on their stack.
void RunLoop(NSWindow* window, NSWindow_MouseMoveSize* record) {
  window->performSelector_withObject("protocol_MouseCaptureEventLoop:"_sel,
                                     NS::Boxing<NSObjectMouseCapture*>::Box(record));
}

// The wanted size constrained, then the frame placed so that the dragged corner stays under the mouse.
void PlaceSized(NSWindow* window, NSWindow_MouseMoveSize* r, CGFloat wantedWidth, CGFloat wantedHeight, bool fromLeft,
          bool fromTop) {
  // Works from the frame at mouse down and the total mouse travel, not from the previous step, so
  // constrained steps do not add up to drift.
  const CGFloat dx = r->currentPoint.x - r->downPoint.x;
  const NSRect s = r->startFrame;
  NSSize allowed = NSMakeSize(wantedWidth, wantedHeight);
  // The size goes by address and is changed in place, so it must be read only after this call.
  window->performSelector_withObject_withObject("windowConstrainSize:newWindowSize:"_sel,
                                                NS::Boxing<NSObjectMouseCapture*>::Box(r),
                                                NS::Boxing<NSSize*>::Box(&allowed));
  // Whatever the constraint took away is added to the origin on the right and top drags. With a
  // start frame at x 100, 400 wide, dragged right by 50, the wanted width is 450; if only 420 is
  // allowed, x becomes 130 and the right edge is 550, still under the mouse. A left or bottom drag
  // needs no such term, because there the origin itself is the dragged edge.
  const CGFloat x = fromLeft ? s.origin.x + dx : s.origin.x + (wantedWidth - allowed.width);
  const CGFloat y = fromTop ? s.origin.y + (wantedHeight - allowed.height) : s.origin.y + s.size.height - wantedHeight;
  window->setFrame_display_animate(NSMakeRect(x, y, allowed.width, allowed.height), YES, NO);
}

}  // namespace

NS_DEFINE_CATEGORY(NSWindow, MouseMoveSize, c) {
  c.method("windowMouseMoveSize_MouseHitTest:cornerSize:", &windowMouseMoveSize_MouseHitTest_cornerSize);
  c.method("windowMouseMoveSize_StandardBehaviour:", &windowMouseMoveSize_StandardBehaviour);
  c.method("windowMouseMoveSize_FromHitRegion:inHitRegion:", &windowMouseMoveSize_FromHitRegion_inHitRegion);
  c.method("windowMouseMoveSize_ConstrainAspectRatio:", &windowMouseMoveSize_ConstrainAspectRatio);
  c.method("windowMouseMoveSize_SingleClick", &windowMouseMoveSize_SingleClick);
  c.method("windowMouseMoveSize_OnDragMoved", &windowMouseMoveSize_OnDragMoved);
}

NS_DEFINE_CATEGORY(NSWindow, NSWindow_MouseMoveSize, c) {
  c.method("windowMouseDownBegin:", &windowMouseDownBegin);
  c.method("windowMouseMove:", &windowMouseMove);
  c.method("windowMouseUp:", &windowMouseUp);
  c.method("windowMouseMoveDragging:", &windowMouseMoveDragging);
  c.method("windowMouseSizeFromTopLeft:", &windowMouseSizeFromTopLeft);
  c.method("windowMouseSizeFromTopRight:", &windowMouseSizeFromTopRight);
  c.method("windowMouseSizeFromBottomRight:", &windowMouseSizeFromBottomRight);
  c.method("windowMouseSizeFromBottomLeft:", &windowMouseSizeFromBottomLeft);
  c.method("windowConstrainSize:newWindowSize:", &windowConstrainSize_newWindowSize);
}

// These replace NSObject's empty hooks for windows. Idle and End are not routed, so they stay
// empty unless a window class registers its own.
NS_DEFINE_CATEGORY(NSWindow, protocol_MouseCapturePrivate, c) {
  c.method("mouseCaptureBegin:", &RouteBegin);
  c.method("mouseCaptureMove:", &RouteMove);
  c.method("mouseCaptureUp:", &RouteUp);
}

// ---- NSWindow(MouseMoveSize)

int32_t category_NSWindow_MouseMoveSize::windowMouseMoveSize_MouseHitTest_cornerSize(NSWindow* window, NSEvent* event,
                                                                                    CGFloat size) {
  // A window without a content view, or a nil event, counts as no corner.
  NSView* content = window ? window->contentView() : nil;
  if (!content || !event) return 0;
  // In base coordinates, where y runs upward whatever the content view's flipping.
  const NSRect b = content->convertRect_toView(content->bounds(), nil);
  const NSPoint p = event->locationInWindow();
  const NSRect corners[4] = {
      NSMakeRect(NSMinX(b), NSMaxY(b) - size, size, size),
      NSMakeRect(NSMaxX(b) - size, NSMaxY(b) - size, size, size),
      NSMakeRect(NSMinX(b), NSMinY(b), size, size),
      NSMakeRect(NSMaxX(b) - size, NSMinY(b), size, size),
  };
  // The first match wins, which matters when the content is smaller than two corner squares and
  // they overlap. With 400 x 300 bounds at the origin and size 32, a press at (390, 10) falls only
  // in the last square and gives 4.
  for (int32_t i = 0; i < 4; ++i)
    if (NSMouseInRect(p, corners[i], NO)) return i + 1;
  return 0;
}

void category_NSWindow_MouseMoveSize::windowMouseMoveSize_StandardBehaviour(NSWindow* window, NSEvent* event) {
  // Asked by selector so that a window class can supply its own hit test; the answer comes back
  // boxed.
  const id hit = window->performSelector_withObject_withObject("windowMouseMoveSize_MouseHitTest:cornerSize:"_sel, event,
                                                               NSNumber::numberWithDouble(32));
  const int32_t region = int32_t(NS::UnboxInteger(hit)) == 4 ? 4 : 0;  // the other corners move the window too
  NSWindow_MouseMoveSize record(event, region);
  record.freeTop = NO;
  RunLoop(window, &record);
}

void category_NSWindow_MouseMoveSize::windowMouseMoveSize_FromHitRegion_inHitRegion(NSWindow* window, NSEvent* event,
                                                                                   int32_t region) {
  // The region is not checked here: a value outside 1 to 4 ends up as a plain move in
  // windowMouseDownBegin.
  NSWindow_MouseMoveSize record(event, region);
  record.freeTop = YES;
  RunLoop(window, &record);
}

NSSize category_NSWindow_MouseMoveSize::windowMouseMoveSize_ConstrainAspectRatio(NSWindow*, NSSize size) { return size; }
void category_NSWindow_MouseMoveSize::windowMouseMoveSize_SingleClick(NSWindow*) {}
void category_NSWindow_MouseMoveSize::windowMouseMoveSize_OnDragMoved(NSWindow*) {}

// ---- NSWindow(NSWindow_MouseMoveSize)

void NSWindow_NSWindow_MouseMoveSize::windowMouseDownBegin(NSWindow* window, NSObjectMouseCapture* record) {
  NSWindow_MouseMoveSize* r = Record(record);
  if (!r) return;
  r->startFrame = window->frame();
  // Regions and modes are numbered differently: bottom-left is region 3 but mode 5, while
  // bottom-right is 4 in both.
  switch (r->hitRegion) {
    case 1: r->mode = 2; break;
    case 2: r->mode = 3; break;
    case 3: r->mode = 5; break;
    case 4: r->mode = 4; break;
    default:
      r->mode = 1;
      // Both points are in screen coordinates, so their difference stays valid while the window
      // moves.
      r->offset = NSMakePoint(r->downPoint.x - r->startFrame.origin.x, r->downPoint.y - r->startFrame.origin.y);
      break;
  }
}

void NSWindow_NSWindow_MouseMoveSize::windowMouseMove(NSWindow* window, NSObjectMouseCapture* record) {
  NSWindow_MouseMoveSize* r = Record(record);
  if (!r) return;
  switch (r->mode) {
    case 1: Step(window, "windowMouseMoveDragging:"_sel, r); break;
    case 2: Step(window, "windowMouseSizeFromTopLeft:"_sel, r); break;
    case 3: Step(window, "windowMouseSizeFromTopRight:"_sel, r); break;
    case 4: Step(window, "windowMouseSizeFromBottomRight:"_sel, r); break;
    case 5: Step(window, "windowMouseSizeFromBottomLeft:"_sel, r); break;
    // Mode 0, before Begin or after Up, does nothing.
    default: break;
  }
}

void NSWindow_NSWindow_MouseMoveSize::windowMouseUp(NSWindow* window, NSObjectMouseCapture* record) {
  NSWindow_MouseMoveSize* r = Record(record);
  if (!r) return;
  // The loop has already set the current point from the release event. Only the two end points are
  // compared, so a drag that returns exactly to its start also counts as a single click, and so
  // does a press on a sizing corner.
  if (NSEqualPoints(r->currentPoint, r->downPoint)) window->performSelector("windowMouseMoveSize_SingleClick"_sel);
  r->mode = 0;
}

void NSWindow_NSWindow_MouseMoveSize::windowMouseMoveDragging(NSWindow* window, NSObjectMouseCapture* record) {
  NSWindow_MouseMoveSize* r = Record(record);
  if (!r) return;
  // With the window at (100, 100) and a press at (130, 380), the offset is (30, 280); a mouse at
  // (150, 370) then puts the origin at (120, 90).
  NSPoint origin = NSMakePoint(r->currentPoint.x - r->offset.x, r->currentPoint.y - r->offset.y);
  if (!r->freeTop)
    if (NSScreen* main = NSScreen::mainScreen()) {
      // Only the top edge is limited. With a screen top of 900 and a height of 300, an origin at y
      // 650 would reach 950 and is pulled down to 600.
      const CGFloat top = NSMaxY(main->frame()), height = window->frame().size.height;
      if (origin.y + height > top) origin.y = top - height;
    }
  window->setFrameOrigin(origin);
  // Sent after the origin is set, so the hook finds the window at its new place.
  window->performSelector("windowMouseMoveSize_OnDragMoved"_sel);
}

void NSWindow_NSWindow_MouseMoveSize::windowMouseSizeFromBottomRight(NSWindow* window, NSObjectMouseCapture* record) {
  if (NSWindow_MouseMoveSize* r = Record(record)) {
    // Screen y runs upward, so pulling the bottom edge down gives a negative dy and a taller
    // window: a 400 x 300 frame with dx 50 and dy -20 asks for 450 x 320.
    const CGFloat dx = r->currentPoint.x - r->downPoint.x, dy = r->currentPoint.y - r->downPoint.y;
    PlaceSized(window, r, r->startFrame.size.width + dx, r->startFrame.size.height - dy, false, false);
  }
}

void NSWindow_NSWindow_MouseMoveSize::windowMouseSizeFromBottomLeft(NSWindow* window, NSObjectMouseCapture* record) {
  if (NSWindow_MouseMoveSize* r = Record(record)) {
    // The left edge grows the window when it moves left, hence the minus on both axes.
    const CGFloat dx = r->currentPoint.x - r->downPoint.x, dy = r->currentPoint.y - r->downPoint.y;
    PlaceSized(window, r, r->startFrame.size.width - dx, r->startFrame.size.height - dy, true, false);
  }
}

void NSWindow_NSWindow_MouseMoveSize::windowMouseSizeFromTopRight(NSWindow* window, NSObjectMouseCapture* record) {
  if (NSWindow_MouseMoveSize* r = Record(record)) {
    // Here both edges grow the window in the positive direction, so both differences are added.
    const CGFloat dx = r->currentPoint.x - r->downPoint.x, dy = r->currentPoint.y - r->downPoint.y;
    PlaceSized(window, r, r->startFrame.size.width + dx, r->startFrame.size.height + dy, false, true);
  }
}

void NSWindow_NSWindow_MouseMoveSize::windowMouseSizeFromTopLeft(NSWindow* window, NSObjectMouseCapture* record) {
  if (NSWindow_MouseMoveSize* r = Record(record)) {
    // Width grows leftward and height upward, so dx is subtracted and dy added.
    const CGFloat dx = r->currentPoint.x - r->downPoint.x, dy = r->currentPoint.y - r->downPoint.y;
    PlaceSized(window, r, r->startFrame.size.width - dx, r->startFrame.size.height + dy, true, true);
  }
}

void NSWindow_NSWindow_MouseMoveSize::windowConstrainSize_newWindowSize(NSWindow* window, NSObjectMouseCapture*,
                                                                        NSSize* size) {
  if (!size) return;
  const NSSize lo = window->minSize(), hi = window->maxSize();
  // The minimum is applied before the maximum, so the maximum wins if the two conflict. With
  // limits of 200 x 100 and 800 x 600, a wanted 150 x 700 becomes 200 x 600.
  NSSize s = NSMakeSize(std::max(size->width, lo.width), std::max(size->height, lo.height));
  // The aspect-ratio hook gets the limited size and its answer is final; it is not limited again,
  // so an override has to respect the window's limits itself.
  s = NSMakeSize(std::min(s.width, hi.width), std::min(s.height, hi.height));
  *size = NS::Boxing<NSSize>::Unbox(
      window->performSelector_withObject("windowMouseMoveSize_ConstrainAspectRatio:"_sel, NS::Boxing<NSSize>::Box(s)));
}
