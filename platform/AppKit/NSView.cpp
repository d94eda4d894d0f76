/*
 * Keeps the tree of views: their geometry, links, coordinate conversion, hit testing and drawing.
 * A change marks the view and hands the changed rectangle, in base coordinates, to the window,
 * whose display pass later calls drawTree on the root; that walks down the subviews and composes
 * one transform per level. Conversion, hit testing and drawing share transformToSuperview, so they
 * agree on where a view lies. The superview and window pointers are plain back links that must
 * change together with mSubviews. lockFocus and unlockFocus must nest strictly, since they push
 * and pop a stack kept per thread.
 */
#include "NSView.h"

#include "NSBitmapImageRep.h"
#include "NSGraphicsContext.h"
#include "NSKeyValueBinding.h"
#include "NSScrollView.h"
#include "NSWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

NSString* const NSViewFrameDidChangeNotification = NSString::constant("NSViewFrameDidChangeNotification");

namespace {

BOOL IsFlippedView(const NSView* view) { return view && view->isFlipped(); }

void SetHiddenKVC(NSView* view, BOOL hidden) { view->setHidden(hidden); }

// The views drawing on this thread, innermost last.
std::vector<NSView*>& FocusStack() {
  // One stack per thread, so focusView on one thread does not see what another is drawing. Entries
  // are plain pointers; lockFocus retains its view separately.
  thread_local std::vector<NSView*> stack;
  return stack;
}

// Shares `delta` among the flexible parts of one axis in proportion to their sizes.
void ShareAxis(CGFloat delta, bool minFlexible, bool sizeFlexible, bool maxFlexible, CGFloat& origin, CGFloat& size,
               CGFloat oldExtent) {
  // Example: an old extent of 200 with origin 20 and size 100, both flexible, grows by 60. The
  // parts are 20 and 100 of 120, so the origin gains 10 and the size 50, and the fixed far margin
  // stays 80.
  const int count = int(minFlexible) + int(sizeFlexible) + int(maxFlexible);
  if (count == 0 || delta == 0) return;
  // A part counts as zero when it is negative, as for a view that sticks out of its superview;
  // otherwise its share would run against the change.
  const CGFloat minPart = minFlexible ? std::max(origin, CGFloat(0)) : 0;
  const CGFloat sizePart = sizeFlexible ? std::max(size, CGFloat(0)) : 0;
  const CGFloat maxPart = maxFlexible ? std::max(oldExtent - origin - size, CGFloat(0)) : 0;
  const CGFloat total = minPart + sizePart + maxPart;
  auto share = [&](bool flexible, CGFloat part) -> CGFloat {
    if (!flexible) return 0;
    // With a total of zero there are no proportions to follow: a delta of 30 over two flexible
    // parts gives 15 to each.
    return total > 0 ? delta * part / total : delta / count;
  };
  // The far margin's share is not written anywhere; it is what remains once origin and size have
  // taken theirs.
  origin += share(minFlexible, minPart);
  // A size of 40 that is the one flexible part and shrinks by 60 ends at 0, not -20.
  size = std::max(CGFloat(0), size + share(sizeFlexible, sizePart));
}

}  // namespace

NS_DEFINE_CLASS(NSView, c) {
  c.property("frame", &NSView::frame, &NSView::setFrame);
  c.property("bounds", &NSView::bounds, &NSView::setBounds);
  c.method("setFrameOrigin:", &NSView::setFrameOrigin);
  c.method("setFrameSize:", &NSView::setFrameSize);
  c.property("autoresizingMask", &NSView::autoresizingMask, &NSView::setAutoresizingMask);
  c.property("autoresizesSubviews", &NSView::autoresizesSubviews, &NSView::setAutoresizesSubviews);
  c.method("isHidden", &NSView::isHidden);
  c.method("setHidden:", &SetHiddenKVC);
  c.method("isFlipped", &NSView::isFlipped);
  c.method("isOpaque", &NSView::isOpaque);
  c.property("needsDisplay", &NSView::needsDisplay, &NSView::setNeedsDisplay);
  c.method("setNeedsDisplayInRect:", &NSView::setNeedsDisplayInRect);
  c.method("display", &NSView::display);
  c.property("toolTip", &NSView::toolTip, &NSView::setToolTip);
  c.property("tag", &NSView::tag);
  c.property("superview", &NSView::superview);
  c.property("subviews", &NSView::subviews, &NSView::setSubviews);
  c.property("window", &NSView::window);
  c.property("nextKeyView", &NSView::nextKeyView, &NSView::setNextKeyView);
  c.method("addSubview:", &NSView::addSubview);
  c.method("removeFromSuperview", &NSView::removeFromSuperview);
  c.method("awakeFromNib", &NSView::awakeFromNib);
  c.method("drawRect:", &NSView::drawRect);
  c.method("acceptsFirstMouse:", &NSView::acceptsFirstMouse);
  c.method("resizeWithOldSuperviewSize:", &NSView::resizeWithOldSuperviewSize);
  c.method("resizeSubviewsWithOldSize:", &NSView::resizeSubviewsWithOldSize);
  c.method("convertPoint:fromView:", &NSView::convertPoint_fromView);
  c.method("convertPoint:toView:", &NSView::convertPoint_toView);
  c.method("convertRect:fromView:", &NSView::convertRect_fromView);
  c.method("convertRect:toView:", &NSView::convertRect_toView);
  c.method("hitTest:", &NSView::hitTest);
}

// Subviews may be held by others and outlive this view, so their links back to it are cut before
// the array lets go of them. mSubviews is null when initWithFrame did not get as far as making it.
NSView::~NSView() {
  AppKit::UnbindAll(this);
  if (mToolTip) mToolTip->release();
  if (mDraggedTypes) mDraggedTypes->release();
  if (mSubviews) {
    for (id object : *mSubviews) {
      auto* view = static_cast<NSView*>(object);
      view->mSuperview = nullptr;
      view->setNextResponder(nullptr);
      view->setWindowForHierarchy(nullptr);
    }
    mSubviews->release();
  }
}

id NSView::init() { return initWithFrame(NSZeroRect); }

// Bounds start at the frame's size with a zero origin, which is a scale of 1. The array has to
// exist before other methods run, since most of them loop over mSubviews without a null check.
id NSView::initWithFrame(NSRect frame) {
  if (!NSResponder::init()) return nil;
  mFrame = frame;
  mBounds = NSMakeRect(0, 0, frame.size.width, frame.size.height);
  mSubviews = NSMutableArray::new_();
  return this;
}

// Keys missing from the archive leave the member defaults in place. That matters for
// autoresizesSubviews, which starts as YES and would turn to NO if it were read without asking
// first.
id NSView::initWithCoder(NSCoder* coder) {
  if (!initWithFrame(coder->decodeRectForKey("frame"_ns))) return nil;
  if (coder->containsValueForKey("autoresizingMask"_ns))
    mAutoresizingMask = NSAutoresizingMaskOptions(coder->decodeIntegerForKey("autoresizingMask"_ns));
  if (coder->containsValueForKey("autoresizesSubviews"_ns))
    mAutoresizesSubviews = coder->decodeBoolForKey("autoresizesSubviews"_ns);
  mHidden = coder->decodeBoolForKey("hidden"_ns);
  // The order in the archive becomes the drawing order, back to front, because addSubview appends.
  // Objects that are not views are passed over.
  if (auto* subviews = dynamic_cast<NSArray*>(coder->decodeObjectForKey("subviews"_ns)))
    for (id object : *subviews)
      if (auto* view = dynamic_cast<NSView*>(object)) addSubview(view);
  mNextKeyView = dynamic_cast<NSView*>(coder->decodeObjectForKey("nextKeyView"_ns));
  return this;
}

// ---- Geometry

void NSView::setFrame(NSRect frame) {
  // Each half returns early when its part is unchanged, so a change of both origin and size posts
  // the frame notification twice, the first time with the old size still in place.
  setFrameOrigin(frame.origin);
  setFrameSize(frame.size);
}

void NSView::setFrameOrigin(NSPoint origin) {
  if (NSEqualPoints(origin, mFrame.origin)) return;
  // The superview must repaint the area being left, so this comes before mFrame changes;
  // setNeedsDisplay below then covers the new place.
  if (mSuperview) mSuperview->setNeedsDisplayInRect(mFrame);
  mFrame.origin = origin;
  setNeedsDisplay(YES);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSViewFrameDidChangeNotification, this);
}

void NSView::setFrameSize(NSSize size) {
  if (NSEqualSizes(size, mFrame.size)) return;
  if (mSuperview) mSuperview->setNeedsDisplayInRect(mFrame);
  // Both old sizes are read before the frame is overwritten, because their ratio is the scale to
  // keep.
  const NSSize oldBounds = mBounds.size;
  const NSSize oldFrame = mFrame.size;
  mFrame.size = size;
  if (oldFrame.width != 0 && oldFrame.height != 0 && oldBounds.width != 0 && oldBounds.height != 0) {
    // Example: a frame 100 wide with bounds 50 wide has a scale of 2; a new width of 200 gives
    // bounds of 200 * 50 / 100 = 100, still a scale of 2.
    mBounds.size.width = size.width * oldBounds.width / oldFrame.width;
    mBounds.size.height = size.height * oldBounds.height / oldFrame.height;
  } else {
    // With a zero side there is no scale to keep, so the bounds take the frame's size and the
    // scale becomes 1.
    mBounds.size = size;
  }
  // Subviews live in bounds coordinates, so they get the old bounds size, not the old frame size.
  // mBounds must already be updated here, because resizeWithOldSuperviewSize reads the new size
  // from it.
  if (mAutoresizesSubviews) resizeSubviewsWithOldSize(oldBounds);
  setNeedsDisplay(YES);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSViewFrameDidChangeNotification, this);
}

// Changes how the view's own coordinates map onto its frame. Subview frames keep their numbers, so
// on screen they shift or scale with the new bounds, and no autoresizing or notification follows.
void NSView::setBounds(NSRect bounds) {
  mBounds = bounds;
  setNeedsDisplay(YES);
}

void NSView::setBoundsOrigin(NSPoint origin) { setBounds(NSMakeRect(origin.x, origin.y, mBounds.size.width, mBounds.size.height)); }
void NSView::setBoundsSize(NSSize size) { setBounds(NSMakeRect(mBounds.origin.x, mBounds.origin.y, size.width, size.height)); }

// Brings the bounds of every ancestor into this view's coordinates and intersects them in turn.
// Once nothing is left the result stays empty. Hidden ancestors are not taken into account.
NSRect NSView::visibleRect() const {
  NSRect visible = mBounds;
  for (const NSView* parent = mSuperview; parent; parent = parent->mSuperview) {
    const NSRect parentBounds = convertRect_fromView(parent->bounds(), const_cast<NSView*>(parent));
    visible = NSIntersectionRect(visible, parentBounds);
  }
  return visible;
}

// ---- Hierarchy

NSArray* NSView::subviews() const { return NSArray::arrayWithArray(mSubviews); }

void NSView::addSubview(NSView* view) { addSubview_positioned_relativeTo(view, NSWindowAbove, nil); }

void NSView::addSubview_positioned_relativeTo(NSView* view, NSWindowOrderingMode place, NSView* otherView) {
  // Adding a view to itself or to one of its own descendants would close a loop in the superview
  // chain, and the walks up that chain would never end.
  if (!view || view == this || isDescendantOf(view)) return;
  // The old superview's array may hold the last reference, so the view is kept alive across the
  // move.
  NS::Ref<NSView> keep(view);
  if (view->mSuperview) view->removeFromSuperview();
  view->viewWillMoveToSuperview(this);
  if (view->mWindow != mWindow) view->viewWillMoveToWindow(mWindow);
  // Counted after the removal above, because a view that is already a subview here is taken out
  // and put back, which shifts the positions.
  NSUInteger index = mSubviews->count();
  if (otherView) {
    const NSUInteger other = mSubviews->indexOfObjectIdenticalTo(otherView);
    // In A, B, C, below B gives index 1 and above B gives 2. An otherView that is not a subview
    // leaves the index at the end, whatever place says.
    if (other != NSUInteger(NSNotFound)) index = place == NSWindowBelow ? other : other + 1;
  } else if (place == NSWindowBelow) {
    index = 0;
  }
  mSubviews->insertObject_atIndex(view, index);
  // The links are complete before the did-move hooks run, so an override can use its superview and
  // window. viewDidMoveToWindow comes before viewDidMoveToSuperview.
  view->mSuperview = this;
  view->setNextResponder(this);
  view->setWindowForHierarchy(mWindow);
  view->viewDidMoveToSuperview();
  didAddSubview(view);
  view->setNeedsDisplay(YES);
}

void NSView::removeFromSuperview() {
  NSView* parent = mSuperview;
  // A window's content view has no superview, so this does nothing for it;
  // NSWindow::setContentView detaches that one.
  if (!parent) return;
  // Leaving the array may drop the last reference while viewDidMoveToSuperview has still to run.
  NS::Ref<NSView> keep(this);
  // The will hooks see the tree intact: the links are cut after them, and the array entry goes
  // last.
  parent->willRemoveSubview(this);
  parent->setNeedsDisplayInRect(mFrame);
  viewWillMoveToSuperview(nil);
  if (mWindow) viewWillMoveToWindow(nil);
  mSuperview = nullptr;
  setNextResponder(nullptr);
  setWindowForHierarchy(nullptr);
  parent->mSubviews->removeObjectIdenticalTo(this);
  viewDidMoveToSuperview();
}

void NSView::replaceSubview_with(NSView* oldView, NSView* newView) {
  if (!oldView || oldView->mSuperview != this || !newView) return;
  NS::Ref<NSView> keep(oldView);
  // The new view goes in just above the old one, which then leaves, so A, old, B becomes A, new,
  // B. The old view has to be present for the position to be found.
  addSubview_positioned_relativeTo(newView, NSWindowAbove, oldView);
  oldView->removeFromSuperview();
}

void NSView::setSubviews(NSArray* subviews) {
  // A copy, because removeFromSuperview edits mSubviews during the loop. It also keeps the removed
  // views alive until the method ends. A nil argument just empties the view.
  NS::Ref<NSArray> old(NSArray::arrayWithArray(mSubviews));
  for (id object : *old) static_cast<NSView*>(object)->removeFromSuperview();
  if (subviews)
    for (id object : *subviews)
      if (auto* view = dynamic_cast<NSView*>(object)) addSubview(view);
}

NSScrollView* NSView::enclosingScrollView() const {
  for (const NSView* v = mSuperview; v; v = v->mSuperview)
    if (auto* scroll = dynamic_cast<const NSScrollView*>(v)) return const_cast<NSScrollView*>(scroll);
  return nil;
}

BOOL NSView::scrollRectToVisible(NSRect rect) {
  NSClipView* clip = nullptr;
  for (NSView* v = mSuperview; v && !clip; v = v->mSuperview) clip = dynamic_cast<NSClipView*>(v);
  // A view that lies in the clip view but outside its document view does not move with the
  // document, so there is nothing to scroll for it.
  if (!clip || !clip->documentView() || !isDescendantOf(clip->documentView())) return NO;
  // The least scroll that brings the rectangle in (its top left first when it is larger than the view).
  const NSRect wanted = clip->convertRect_fromView(rect, this);
  const NSRect shown = clip->bounds();
  NSPoint origin = shown.origin;
  // Example: 100 points shown from 50, wanted 20 points at 140. The end, 160, lies past 150, so
  // the view moves to 60. Wanted at 30 it moves to 30, and wanted at 70 it stays.
  auto axis = [](CGFloat& at, CGFloat shownLength, CGFloat wantedAt, CGFloat wantedLength, bool fromTop) {
    if (wantedLength > shownLength) {
      at = fromTop ? wantedAt : wantedAt + wantedLength - shownLength;
    } else if (wantedAt < at) {
      at = wantedAt;
    } else if (wantedAt + wantedLength > at + shownLength) {
      at = wantedAt + wantedLength - shownLength;
    }
  };
  axis(origin.x, shown.size.width, wanted.origin.x, wanted.size.width, true);
  // In an unflipped clip view the top is the high end of y. A wanted range of 100 to 400 in a view
  // 100 high then starts at 300, showing 300 to 400.
  axis(origin.y, shown.size.height, wanted.origin.y, wanted.size.height, clip->isFlipped());
  if (NSEqualPoints(origin, shown.origin)) return NO;
  clip->scrollToPoint(origin);
  // Compares where the clip view really ended up, so a scroll that left it in place is reported as
  // NO.
  return !NSEqualPoints(clip->bounds().origin, shown.origin);
}

// A view counts as its own descendant, which addSubview's loop check and NSWindow::setContentView
// both use. A nil view gives NO.
BOOL NSView::isDescendantOf(NSView* view) const {
  for (const NSView* v = this; v; v = v->mSuperview)
    if (v == view) return YES;
  return NO;
}

// Going upward, the first view that contains the other is the nearest shared one. That can be this
// view itself; views in separate trees give nil.
NSView* NSView::ancestorSharedWithView(NSView* view) const {
  for (const NSView* v = this; v; v = v->mSuperview)
    if (view && view->isDescendantOf(const_cast<NSView*>(v))) return const_cast<NSView*>(v);
  return nil;
}

// Searches depth first, this view before its subviews and the back ones before the front ones. A
// view that keeps the default tag matches a search for -1 at once.
NSView* NSView::viewWithTag(NSInteger tag) {
  if (this->tag() == tag) return this;
  for (id object : *mSubviews)
    if (NSView* found = static_cast<NSView*>(object)->viewWithTag(tag)) return found;
  return nil;
}

void NSView::setWindowForHierarchy(NSWindow* window) {
  const bool changed = mWindow != window;
  mWindow = window;
  // Subviews are updated first, so when a view's viewDidMoveToWindow runs, its whole subtree
  // already has the new window.
  for (id object : *mSubviews) static_cast<NSView*>(object)->setWindowForHierarchy(window);
  if (changed) {
    viewDidMoveToWindow();
    // A view marked while it had no window could not pass its rectangle on, so the whole bounds
    // are sent now.
    if (window && mNeedsDisplay) setNeedsDisplay(YES);
  }
}

// ---- Autoresizing

void NSView::resizeSubviewsWithOldSize(NSSize oldBoundsSize) {
  // Works on a copy, since frame changes call overrides and post notifications that may edit the
  // subviews.
  NS::Ref<NSArray> subviews(NSArray::arrayWithArray(mSubviews));
  for (id object : *subviews) static_cast<NSView*>(object)->resizeWithOldSuperviewSize(oldBoundsSize);
}

void NSView::resizeWithOldSuperviewSize(NSSize oldSuperviewSize) {
  if (!mSuperview || mAutoresizingMask == NSViewNotSizable) return;
  const NSSize newSize = mSuperview->bounds().size;
  NSRect f = mFrame;
  const auto m = mAutoresizingMask;
  ShareAxis(newSize.width - oldSuperviewSize.width, m & NSViewMinXMargin, m & NSViewWidthSizable,
            m & NSViewMaxXMargin, f.origin.x, f.size.width, oldSuperviewSize.width);
  ShareAxis(newSize.height - oldSuperviewSize.height, m & NSViewMinYMargin, m & NSViewHeightSizable,
            m & NSViewMaxYMargin, f.origin.y, f.size.height, oldSuperviewSize.height);
  // Goes through setFrame so that a new size runs on into this view's own subviews.
  setFrame(f);
}

void NSView::setHidden(BOOL hidden) {
  if (mHidden == hidden) return;
  // Set before the calls below: setNeedsDisplay on a view still marked hidden would not reach the
  // window. The superview is marked in both directions, as it must repaint what lies behind.
  mHidden = hidden;
  if (mSuperview) mSuperview->setNeedsDisplayInRect(mFrame);
  if (!hidden) setNeedsDisplay(YES);
}

BOOL NSView::isHiddenOrHasHiddenAncestor() const {
  for (const NSView* v = this; v; v = v->mSuperview)
    if (v->mHidden) return YES;
  return NO;
}

// ---- Coordinates

CGAffineTransform NSView::transformToSuperview() const {
  // Bounds with a zero side count as a scale of 1, which avoids dividing by zero.
  const CGFloat sx = mBounds.size.width != 0 ? mFrame.size.width / mBounds.size.width : 1;
  const CGFloat sy = mBounds.size.height != 0 ? mFrame.size.height / mBounds.size.height : 1;
  // Without a superview the view sits in base coordinates, where y runs upward, so a flipped root
  // view is turned over here.
  const bool sameSense = isFlipped() == IsFlippedView(mSuperview);
  if (sameSense)
    return CGAffineTransformMake(sx, 0, 0, sy, mFrame.origin.x - sx * mBounds.origin.x,
                                 mFrame.origin.y - sy * mBounds.origin.y);
  // The low edge of the bounds lands on the high edge of the frame. With frame y 20, height 100
  // and unflipped scale 1, y 0 maps to 120 and y 100 to 20. This serves both a flipped view in an
  // unflipped one and the reverse.
  return CGAffineTransformMake(sx, 0, 0, -sy, mFrame.origin.x - sx * mBounds.origin.x,
                               mFrame.origin.y + mFrame.size.height + sy * mBounds.origin.y);
}

CGAffineTransform NSView::transformToBase() const {
  CGAffineTransform t = transformToSuperview();
  // The order of the arguments matters: a point goes through the inner view's transform first,
  // then through each superview's.
  for (const NSView* v = mSuperview; v; v = v->mSuperview) t = CGAffineTransformConcat(t, v->transformToSuperview());
  return t;
}

NSPoint NSView::convertPoint_toView(NSPoint point, NSView* view) const {
  // Goes up to base coordinates and down again, so the two views need no common superview but
  // should be in the same window.
  const CGPoint base = CGPointApplyAffineTransform(point, transformToBase());
  return view ? CGPointApplyAffineTransform(base, CGAffineTransformInvert(view->transformToBase())) : base;
}

NSPoint NSView::convertPoint_fromView(NSPoint point, NSView* view) const {
  const CGPoint base = view ? CGPointApplyAffineTransform(point, view->transformToBase()) : point;
  return CGPointApplyAffineTransform(base, CGAffineTransformInvert(transformToBase()));
}

// Converting a rectangle and dropping its origin keeps the height positive even where one view is
// flipped and the other is not.
NSSize NSView::convertSize_toView(NSSize size, NSView* view) const {
  const NSRect r = convertRect_toView(NSMakeRect(0, 0, size.width, size.height), view);
  return r.size;
}

NSSize NSView::convertSize_fromView(NSSize size, NSView* view) const {
  const NSRect r = convertRect_fromView(NSMakeRect(0, 0, size.width, size.height), view);
  return r.size;
}

// Joins the steps into one transform before applying it. Where a flip is involved the edges swap:
// in a flipped view 100 high at base y 0, y 10 with height 20 becomes y 70 with height 20.
NSRect NSView::convertRect_toView(NSRect rect, NSView* view) const {
  CGAffineTransform t = transformToBase();
  if (view) t = CGAffineTransformConcat(t, CGAffineTransformInvert(view->transformToBase()));
  return CGRectApplyAffineTransform(rect, t);
}

NSRect NSView::convertRect_fromView(NSRect rect, NSView* view) const {
  CGAffineTransform t = CGAffineTransformInvert(transformToBase());
  if (view) t = CGAffineTransformConcat(view->transformToBase(), t);
  return CGRectApplyAffineTransform(rect, t);
}

// Applies the pixel scale alone; the rectangle stays in the view's own orientation and origin.
// Without a window the scale is 1.
NSRect NSView::convertRectToBacking(NSRect rect) const {
  const CGFloat scale = mWindow ? mWindow->backingScaleFactor() : 1;
  return NSMakeRect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale, rect.size.height * scale);
}

NSRect NSView::convertRectFromBacking(NSRect rect) const {
  const CGFloat scale = mWindow ? mWindow->backingScaleFactor() : 1;
  return NSMakeRect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale, rect.size.height / scale);
}

// ---- Events

NSView* NSView::hitTest(NSPoint point) {
  if (mHidden) return nil;
  const NSPoint local = CGPointApplyAffineTransform(point, CGAffineTransformInvert(transformToSuperview()));
  // A point outside the bounds rules out the subviews too, which matches drawing, where they are
  // clipped to this view.
  if (!NSMouseInRect(local, mBounds, isFlipped())) return nil;
  // Runs from last to first because the last subview is drawn on top. The local point is already
  // in the coordinates the subviews expect.
  for (NSUInteger i = mSubviews->count(); i > 0; --i)
    if (NSView* hit = static_cast<NSView*>(mSubviews->objectAtIndex(i - 1))->hitTest(local)) return hit;
  return this;
}

BOOL NSView::performKeyEquivalent(NSEvent* event) {
  // A copy, as a handler may change the tree. The view itself does not take the event here, so a
  // view that handles one has to override this.
  NS::Ref<NSArray> subviews(NSArray::arrayWithArray(mSubviews));
  for (NSUInteger i = subviews->count(); i > 0; --i) {
    auto* view = static_cast<NSView*>(subviews->objectAtIndex(i - 1));
    if (!view->isHidden() && view->performKeyEquivalent(event)) return YES;
  }
  return NO;
}

// ---- Display

void NSView::invalidateWindowRect(NSRect rect) {
  // The view's own flag stays set when nothing can be sent; joining a window or being shown again
  // sends the rectangle then.
  if (!mWindow || isHiddenOrHasHiddenAncestor() || NSIsEmptyRect(rect)) return;
  mWindow->invalidateBaseRect(convertRect_toView(rect, nil));
}

// NO clears this view's flag but not the window's dirty rectangle, so an area already reported is
// still drawn.
void NSView::setNeedsDisplay(BOOL flag) {
  if (!flag) {
    mNeedsDisplay = NO;
    return;
  }
  setNeedsDisplayInRect(mBounds);
}

void NSView::setNeedsDisplayInRect(NSRect rect) {
  mNeedsDisplay = YES;
  invalidateWindowRect(NSIntersectionRect(rect, mBounds));
}

void NSView::markClean() {
  mNeedsDisplay = NO;
  for (id object : *mSubviews) static_cast<NSView*>(object)->markClean();
}

void NSView::display() { displayRect(mBounds); }

// The window draws its whole dirty area in this pass, so other views waiting there are drawn as
// well.
void NSView::displayRect(NSRect rect) {
  setNeedsDisplayInRect(rect);
  displayIfNeeded();
}

void NSView::displayIfNeeded() {
  if (mWindow) mWindow->displayIfNeeded();
}

BOOL NSView::canDraw() const { return mWindow && !isHiddenOrHasHiddenAncestor(); }

NSView* NSView::focusView() {
  auto& stack = FocusStack();
  return stack.empty() ? nil : stack.back();
}

void NSView::drawTree(CGContextRef context, CGAffineTransform toDevice, CGRect clipDevice) {
  if (mHidden) return;
  // In device pixels, and narrowed at each level, which is how subviews end up clipped to their
  // superviews.
  const CGRect visible = CGRectIntersection(CGRectApplyAffineTransform(mBounds, toDevice), clipDevice);
  if (CGRectIsEmpty(visible) || CGRectIsNull(visible)) {
    mNeedsDisplay = NO;
    return;
  }
  CGContextSaveGState(context);
  // The clip is in device pixels, so it must be set before the view's transform is added.
  CGContextClipToRect(context, visible);
  CGContextConcatCTM(context, toDevice);
  NSGraphicsContext::saveGraphicsState();
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext_flipped(context, isFlipped()));
  FocusStack().push_back(this);
  const NSRect dirty = CGRectApplyAffineTransform(visible, CGAffineTransformInvert(toDevice));
  // If drawRect throws, the three saved states are undone in reverse order before the exception
  // goes on; otherwise later drawing would use this view's clip, transform and focus.
  try {
    drawRect(NSIntersectionRect(dirty, mBounds));
  } catch (...) {
    FocusStack().pop_back();
    NSGraphicsContext::restoreGraphicsState();
    CGContextRestoreGState(context);
    throw;
  }
  FocusStack().pop_back();
  NSGraphicsContext::restoreGraphicsState();
  // Restored before the subviews draw, because each of them gets a complete transform to the
  // device and would be moved twice on top of this one.
  CGContextRestoreGState(context);
  mNeedsDisplay = NO;
  NS::Ref<NSArray> subviews(NSArray::arrayWithArray(mSubviews));
  for (id object : *subviews) {
    auto* view = static_cast<NSView*>(object);
    view->drawTree(context, CGAffineTransformConcat(view->transformToSuperview(), toDevice), visible);
  }
}

BOOL NSView::lockFocusIfCanDraw() {
  if (!canDraw()) return NO;
  lockFocus();
  return YES;
}

void NSView::lockFocus() {
  if (!mWindow) return;
  NSGraphicsContext* windowContext = mWindow->graphicsContext();
  // A window of zero size has no context. Nothing is pushed then, and the matching unlockFocus
  // finds another view or an empty stack and returns.
  if (!windowContext) return;
  CGContextRef c = windowContext->CGContext();
  const CGFloat scale = mWindow->backingScaleFactor();
  const CGAffineTransform toDevice = CGAffineTransformConcat(transformToBase(), CGAffineTransformMakeScale(scale, scale));
  NSGraphicsContext::saveGraphicsState();
  CGContextSaveGState(c);
  // No superview has set a clip here, as it would in drawTree, so visibleRect stands in for all of
  // them.
  CGContextClipToRect(c, CGRectApplyAffineTransform(visibleRect(), toDevice));
  CGContextConcatCTM(c, toDevice);
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext_flipped(c, isFlipped()));
  FocusStack().push_back(this);
  retain();  // balanced by unlockFocus
}

void NSView::unlockFocus() {
  auto& stack = FocusStack();
  // Ignores a call that does not match the innermost focus, so states are not popped out of order.
  if (stack.empty() || stack.back() != this) return;
  stack.pop_back();
  if (NSGraphicsContext* windowContext = mWindow ? mWindow->graphicsContext() : nil)
    CGContextRestoreGState(windowContext->CGContext());
  NSGraphicsContext::restoreGraphicsState();
  // No display pass follows this drawing, so it is sent to the display here. The release comes
  // last because it may free the view.
  if (mWindow) mWindow->flushWindow();
  release();
}

NSBitmapImageRep* NSView::bitmapImageRepForCachingDisplayInRect(NSRect rect) {
  const CGFloat scale = mWindow ? mWindow->backingScaleFactor() : 1;
  // Rounds up so that a partial pixel is not lost: 10.3 points at a scale of 2 take 21 pixels.
  const auto width = NSInteger(std::ceil(rect.size.width * scale)), height = NSInteger(std::ceil(rect.size.height * scale));
  NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
      width, height, 4, YES, NSDeviceRGBColorSpace, 0);
  if (!rep) return nil;
  rep->setSize(rect.size);
  return rep->autorelease();
}

void NSView::cacheDisplayInRect_toBitmapImageRep(NSRect rect, NSBitmapImageRep* rep) {
  if (!rep || NSIsEmptyRect(rect)) return;
  CGContextRef c = rep->createCGBitmapContext();
  if (!c) return;
  // The rectangle of the view fills the rep, upright.
  const CGFloat sx = CGFloat(rep->pixelsWide()) / rect.size.width, sy = CGFloat(rep->pixelsHigh()) / rect.size.height;
  CGAffineTransform toDevice = CGAffineTransformMakeTranslation(-rect.origin.x, -rect.origin.y);
  // Turns a flipped view over: for a rectangle at y 0 with height 50, y 0 goes to 50, the top of
  // the bitmap.
  if (isFlipped())
    toDevice = CGAffineTransformMake(1, 0, 0, -1, -rect.origin.x, rect.origin.y + rect.size.height);
  toDevice = CGAffineTransformConcat(toDevice, CGAffineTransformMakeScale(sx, sy));
  CGContextClearRect(c, CGRectMake(0, 0, CGFloat(rep->pixelsWide()), CGFloat(rep->pixelsHigh())));
  // drawTree clears the flag, though this drawing went to the rep and not to the window.
  const bool wasDirty = mNeedsDisplay;
  drawTree(c, toDevice, CGRectMake(0, 0, CGFloat(rep->pixelsWide()), CGFloat(rep->pixelsHigh())));
  if (wasDirty) setNeedsDisplay(YES);  // the window has not shown it yet
  CGContextRelease(c);
}

void NSView::setToolTip(NSString* toolTip) {
  // Copies before releasing, so passing in the current string works. registerForDraggedTypes uses
  // the same order.
  NSString* copy = toolTip ? static_cast<NSString*>(toolTip->copy()) : nullptr;
  if (mToolTip) mToolTip->release();
  mToolTip = copy;
}

void NSView::registerForDraggedTypes(NSArray* types) {
  NSArray* copy = types ? static_cast<NSArray*>(types->copy()) : nullptr;
  if (mDraggedTypes) mDraggedTypes->release();
  mDraggedTypes = copy;
}

void NSView::unregisterDraggedTypes() { registerForDraggedTypes(nil); }
