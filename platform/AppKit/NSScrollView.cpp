/*
 * Shows a document through a clip view and keeps scrollers and a table's header in step with it.
 * The scroll position is the bounds origin of the content clip view; the scrollers merely mirror
 * it. Wheel and scroller input goes through scrollTo to scrollToPoint, which constrains the
 * position and reports back through reflectScrolledClipView. Changes of size, document, border or
 * scroller settings go through tile, which lays out the parts and then reflects the position. The
 * mTiling flag keeps the notifications that layout causes from starting another layout.
 */
#include "NSScrollView.h"

#include "NSColor.h"
#include "NSEvent.h"
#include "NSGraphicsContext.h"
#include "NSTableView.h"

#include <Foundation/NSPropertySetters.h>

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSClipView, c) {
  c.property("documentView", &NSClipView::documentView, &NSClipView::setDocumentView);
  c.property("backgroundColor", &NSClipView::backgroundColor, &NSClipView::setBackgroundColor);
  c.method("documentFrameChanged:", &NSClipView::documentFrameChanged_);
}

NS_DEFINE_CLASS(NSScrollView, c) {
  c.property("documentView", &NSScrollView::documentView, &NSScrollView::setDocumentView);
  c.property("contentView", &NSScrollView::contentView);
  c.property("hasVerticalScroller", &NSScrollView::hasVerticalScroller, &NSScrollView::setHasVerticalScroller);
  c.property("hasHorizontalScroller", &NSScrollView::hasHorizontalScroller, &NSScrollView::setHasHorizontalScroller);
  c.property("autohidesScrollers", &NSScrollView::autohidesScrollers, &NSScrollView::setAutohidesScrollers);
  c.property("verticalScroller", &NSScrollView::verticalScroller);
  c.property("horizontalScroller", &NSScrollView::horizontalScroller);
  c.method("tile", &NSScrollView::tile);
  c.method("reflectScrolledClipView:", &NSScrollView::reflectScrolledClipView);
  c.method("scrollerMoved:", &NSScrollView::scrollerMoved_);
}

namespace {
constexpr CGFloat kWheelLines = 3;  // lines a notch of the wheel scrolls
constexpr CGFloat kHeaderHeight = 19;

// Null when the clip view stands alone or in another kind of view; callers then skip the
// scrollers.
NSScrollView* ScrollViewOf(NSView* clip) { return clip ? dynamic_cast<NSScrollView*>(clip->superview()) : nullptr; }

// The size the document needs: a table's rows and columns (it stretches itself to fill what is visible).
NSSize NaturalSize(NSView* document) {
  auto* table = dynamic_cast<NSTableView*>(document);
  if (!table) return document ? document->frame().size : NSZeroSize;
  // Measuring the table's frame would count its stretching, and a table once widened could ask for
  // a scroller its columns do not need. The last column's right edge gives the width, and ten rows
  // of 17 points give a height of 170.
  const NSInteger columns = NSInteger(table->tableColumns()->count());
  return NSMakeSize(columns ? NSMaxX(table->rectOfColumn(columns - 1)) : 0, CGFloat(table->numberOfRows()) * table->rowHeight());
}
}  // namespace

// ---- NSClipView

NSClipView::~NSClipView() {
  // A nil name drops whatever this view observes on the document, so no notification reaches a
  // freed observer.
  if (mDocumentView) NSNotificationCenter::defaultCenter()->removeObserver_name_object(this, nil, mDocumentView);
  if (mBackgroundColor) mBackgroundColor->release();
}

id NSClipView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  NS::SetRetained(mBackgroundColor, NSColor::textBackgroundColor());
  setAutoresizesSubviews(NO);  // the document keeps its own size
  return this;
}

void NSClipView::setDocumentView(NSView* view) {
  if (view == mDocumentView) return;
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  if (mDocumentView) {
    // The observer is removed while the old document is still a subview, since leaving the
    // superview may release it.
    center->removeObserver_name_object(this, NSViewFrameDidChangeNotification, mDocumentView);
    mDocumentView->removeFromSuperview();
  }
  mDocumentView = view;
  if (view) {
    addSubview(view);
    center->addObserver_selector_name_object(this, "documentFrameChanged:"_sel, NSViewFrameDidChangeNotification, view);
  }
  // The new document starts at its frame's origin: the top when flipped, the bottom when not
  // flipped and taller than the view.
  setBoundsOrigin(constrainScrollPoint(view ? view->frame().origin : NSZeroPoint));
  if (NSScrollView* scroll = ScrollViewOf(this)) scroll->reflectScrolledClipView(this);
}

void NSClipView::setBackgroundColor(NSColor* color) {
  NS::SetRetained(mBackgroundColor, color);
  setNeedsDisplay(YES);
}

// Taking the document's orientation lets both share one y direction, which scrollOffset and
// scrollTo count on.
BOOL NSClipView::isFlipped() const { return mDocumentView ? mDocumentView->isFlipped() : NO; }

NSRect NSClipView::documentRect() const { return mDocumentView ? mDocumentView->frame() : bounds(); }

NSRect NSClipView::documentVisibleRect() const {
  if (!mDocumentView) return bounds();
  return mDocumentView->convertRect_fromView(NSIntersectionRect(bounds(), documentRect()), const_cast<NSClipView*>(this));
}

NSPoint NSClipView::constrainScrollPoint(NSPoint p) const {
  const NSRect d = documentRect();
  const NSSize visible = bounds().size;
  // With a document 500 wide and 200 visible, x = 400 becomes 300. One narrower than the view
  // gives a negative limit, and the outer max holds it at its left edge.
  p.x = std::max(d.origin.x, std::min(p.x, NSMaxX(d) - visible.width));
  const CGFloat low = d.origin.y, high = NSMaxY(d) - visible.height;
  // In unflipped coordinates a document 50 high in a view of 80 gives -30, which puts its top at
  // the view's top. The branch also keeps std::clamp from being called with its limits crossed,
  // which is undefined.
  if (high < low) p.y = isFlipped() ? low : high;  // a short document shows its top
  else p.y = std::clamp(p.y, low, high);
  return p;
}

void NSClipView::scrollToPoint(NSPoint point) {
  const NSPoint constrained = constrainScrollPoint(point);
  if (!NSEqualPoints(constrained, bounds().origin)) setBoundsOrigin(constrained);
  // Reported even when the origin stays, because a changed size alters the knobs too.
  if (NSScrollView* scroll = ScrollViewOf(this)) scroll->reflectScrolledClipView(this);
}

void NSClipView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  // A larger view may leave the old origin out of range: 500 high, 200 visible and scrolled to
  // 300, growing to 250 pulls it back to 250.
  scrollToPoint(bounds().origin);
}

// A document that grew or shrank may need scrollers it did not before.
void NSClipView::documentFrameChanged_(NSNotification*) {
  // The check on contentView leaves out the header's clip view, which observes its own document
  // the same way but must not start a layout. During a layout tile returns at once, and the
  // position is reflected at its end.
  if (NSScrollView* scroll = ScrollViewOf(this); scroll && scroll->contentView() == this) scroll->tile();
  scrollToPoint(bounds().origin);
}

void NSClipView::drawRect(NSRect dirtyRect) {
  if (!mDrawsBackground || !mBackgroundColor) return;
  mBackgroundColor->setFill();
  NSRectFill(dirtyRect);
}

// ---- NSScrollView

NSScrollView::~NSScrollView() {
  // These are the references from alloc in makeParts. Holding them lets tile take a scroller or
  // the header clip out of the view and put it back later.
  for (NSView* view : std::initializer_list<NSView*>{mContentView, mHeaderClip, mVertical, mHorizontal})
    if (view) view->release();
}

id NSScrollView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  makeParts();
  tile();
  return this;
}

id NSScrollView::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  // The nib's subviews, if any, go into the content: a scroll view shows its document only.
  NS::Ref<NSArray> decoded(subviews());
  // The array keeps the removed views alive, for one of them may still become the document.
  for (id object : *decoded) static_cast<NSView*>(object)->removeFromSuperview();
  makeParts();
  mHasVertical = coder->decodeBoolForKey("hasVerticalScroller"_ns);
  mHasHorizontal = coder->decodeBoolForKey("hasHorizontalScroller"_ns);
  mAutohides = coder->decodeBoolForKey("autohidesScrollers"_ns);
  mBorderType = NSBorderType(coder->decodeIntegerForKey("borderType"_ns));
  // A missing key leaves the default in place; a line scroll of 0 would stop the wheel from moving
  // the document.
  if (coder->containsValueForKey("verticalLineScroll"_ns)) mVerticalLine = coder->decodeDoubleForKey("verticalLineScroll"_ns);
  if (coder->containsValueForKey("horizontalLineScroll"_ns))
    mHorizontalLine = coder->decodeDoubleForKey("horizontalLineScroll"_ns);
  auto* document = dynamic_cast<NSView*>(coder->decodeObjectForKey("documentView"_ns));
  // Without a named document a lone subview is taken as one; with several there is no telling
  // which, so none is.
  if (!document && decoded->count() == 1) document = dynamic_cast<NSView*>(decoded->objectAtIndex(0));
  if (document) setDocumentView(document);
  tile();
  return this;
}

// Must run once, before any call that uses the parts. Just the content view becomes a subview
// here; tile adds the others when they are to show, and replaces these starting frames.
void NSScrollView::makeParts() {
  setAutoresizesSubviews(NO);  // tile places the parts
  mContentView = static_cast<NSClipView*>(NSClipView::alloc()->initWithFrame(bounds()));
  mHeaderClip = static_cast<NSClipView*>(NSClipView::alloc()->initWithFrame(NSZeroRect));
  const CGFloat w = NSScroller::scrollerWidth();
  mVertical = static_cast<NSScroller*>(NSScroller::alloc()->initWithFrame(NSMakeRect(0, 0, w, 4 * w)));
  mHorizontal = static_cast<NSScroller*>(NSScroller::alloc()->initWithFrame(NSMakeRect(0, 0, 4 * w, w)));
  for (NSScroller* scroller : {mVertical, mHorizontal}) {
    scroller->setTarget(this);
    scroller->setAction("scrollerMoved:"_sel);
  }
  addSubview(mContentView);
}

void NSScrollView::setDocumentView(NSView* view) {
  mContentView->setDocumentView(view);
  tile();
}

NSSize NSScrollView::frameSizeForContentSize_hasHorizontalScroller_hasVerticalScroller_borderType(
    NSSize content, BOOL horizontal, BOOL vertical, NSBorderType border) {
  // Mirrors contentArea, which takes one point off each side for a border. With a border and a
  // vertical scroller of width w, content of 100 by 50 needs 102 + w by 52; a table header is not
  // counted.
  const CGFloat edge = border == NSNoBorder ? 0 : 2;
  return NSMakeSize(content.width + edge + (vertical ? NSScroller::scrollerWidth() : 0),
                    content.height + edge + (horizontal ? NSScroller::scrollerWidth() : 0));
}

void NSScrollView::setHasVerticalScroller(BOOL flag) {
  mHasVertical = flag;
  tile();
}

void NSScrollView::setHasHorizontalScroller(BOOL flag) {
  mHasHorizontal = flag;
  tile();
}

void NSScrollView::setAutohidesScrollers(BOOL flag) {
  mAutohides = flag;
  tile();
}

void NSScrollView::setBorderType(NSBorderType type) {
  mBorderType = type;
  tile();
}

NSView* NSScrollView::headerView() const {
  auto* table = dynamic_cast<NSTableView*>(documentView());
  return table ? table->headerView() : nullptr;
}

NSRect NSScrollView::contentArea() const {
  return NSInsetRect(bounds(), mBorderType == NSNoBorder ? 0 : 1, mBorderType == NSNoBorder ? 0 : 1);
}

void NSScrollView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  tile();
}

void NSScrollView::tile() {
  // Returns when the parts are not made yet, as when a frame is set early, or when a layout is
  // already under way.
  if (!mContentView || mTiling) return;
  mTiling = YES;
  // Keeps the scroll view alive through the calls below, so that mTiling can still be cleared.
  NS::Ref<NSScrollView> keep(this);
  const NSRect area = contentArea();
  NSView* header = headerView();
  const CGFloat headerHeight = header ? kHeaderHeight : 0;
  const CGFloat w = NSScroller::scrollerWidth();
  // Which scrollers show: with autohiding, only those the document needs (one may make room for the other).
  const NSSize document = NaturalSize(documentView());
  BOOL vertical = mHasVertical, horizontal = mHasHorizontal;
  if (mAutohides) {
    vertical = horizontal = NO;
    // The second pass catches a scroller called for by the other. In an area of 100 by 100 with
    // scrollers 10 wide and no header, a document 105 wide and 95 high first needs just the
    // horizontal one; that leaves 90 of height, so the second pass adds the vertical one.
    for (int pass = 0; pass < 2; ++pass) {
      vertical = mHasVertical && document.height > area.size.height - headerHeight - (horizontal ? w : 0);
      horizontal = mHasHorizontal && document.width > area.size.width - (vertical ? w : 0);
    }
  }
  // An area smaller than its scrollers and header would give a negative size, hence the floor at
  // 0.
  const CGFloat contentWidth = std::max(CGFloat(0), area.size.width - (vertical ? w : 0));
  const CGFloat contentHeight = std::max(CGFloat(0), area.size.height - headerHeight - (horizontal ? w : 0));
  if (header) {
    // Runs at each layout, but setDocumentView returns at once for the header it already holds.
    mHeaderClip->setDocumentView(header);
    if (!mHeaderClip->superview()) addSubview(mHeaderClip);
    mHeaderClip->setFrame(NSMakeRect(area.origin.x, area.origin.y, contentWidth, headerHeight));
  } else if (mHeaderClip->superview()) {
    mHeaderClip->setDocumentView(nil);
    mHeaderClip->removeFromSuperview();
  }
  // The layout counts y downward: header first, content below it, horizontal scroller at the far
  // edge.
  mContentView->setFrame(NSMakeRect(area.origin.x, area.origin.y + headerHeight, contentWidth, contentHeight));
  auto place = [&](NSScroller* scroller, BOOL shown, NSRect frame) {
    if (shown) {
      if (!scroller->superview()) addSubview(scroller);
      scroller->setFrame(frame);
    } else if (scroller->superview()) {
      scroller->removeFromSuperview();
    }
  };
  // The vertical scroller also runs beside the header. When both scrollers show, each stops short
  // of the corner they would share.
  place(mVertical, vertical, NSMakeRect(NSMaxX(area) - w, area.origin.y, w, area.size.height - (horizontal ? w : 0)));
  place(mHorizontal, horizontal, NSMakeRect(area.origin.x, NSMaxY(area) - w, contentWidth, w));
  // A table fills the visible width and at least the visible height.
  if (auto* table = dynamic_cast<NSTableView*>(documentView())) table->tile();
  // Cleared before the call below, which does nothing while the flag is set.
  mTiling = NO;
  reflectScrolledClipView(mContentView);
  setNeedsDisplay(YES);
}

// Measured from the document's top left whichever way y runs. Unflipped, with a document from 0 to
// 500 and bounds from 100 to 300, the distance from the top is 500 - 300 = 200.
NSPoint NSScrollView::scrollOffset() const {
  const NSRect d = mContentView->documentRect(), b = mContentView->bounds();
  return NSMakePoint(b.origin.x - d.origin.x, mContentView->isFlipped() ? b.origin.y - d.origin.y : NSMaxY(d) - NSMaxY(b));
}

// How far the document can move on each axis; 0 when it fits, which callers test before dividing.
NSSize NSScrollView::scrollRange() const {
  const NSRect d = mContentView->documentRect(), b = mContentView->bounds();
  return NSMakeSize(std::max(CGFloat(0), d.size.width - b.size.width), std::max(CGFloat(0), d.size.height - b.size.height));
}

// The inverse of scrollOffset: in its example 200 from the top gives 500 - 200 - 200 = 100 as the
// origin. Distances out of range are allowed, since scrollToPoint constrains them.
void NSScrollView::scrollTo(CGFloat fromLeft, CGFloat fromTop) {
  const NSRect d = mContentView->documentRect(), b = mContentView->bounds();
  const CGFloat y = mContentView->isFlipped() ? d.origin.y + fromTop : NSMaxY(d) - b.size.height - fromTop;
  mContentView->scrollToPoint(NSMakePoint(d.origin.x + fromLeft, y));
}

void NSScrollView::reflectScrolledClipView(NSClipView* clip) {
  if (clip != mContentView || mTiling) return;
  const NSRect d = mContentView->documentRect(), b = mContentView->bounds();
  const NSPoint offset = scrollOffset();
  const NSSize range = scrollRange();
  // With 200 of 500 points visible the proportion is 0.4, and an offset of 150 in the range of 300
  // gives the value 0.5. An empty document counts as wholly visible.
  mVertical->setKnobProportion(d.size.height > 0 ? b.size.height / d.size.height : 1);
  mVertical->setDoubleValue(range.height > 0 ? offset.y / range.height : 0);
  mHorizontal->setKnobProportion(d.size.width > 0 ? b.size.width / d.size.width : 1);
  mHorizontal->setDoubleValue(range.width > 0 ? offset.x / range.width : 0);
  // The header follows the content sideways but keeps its own y, so the column titles stay over
  // their columns and do not scroll away.
  if (mHeaderClip->documentView())
    mHeaderClip->setBoundsOrigin(NSMakePoint(b.origin.x - d.origin.x, mHeaderClip->bounds().origin.y));
}

void NSScrollView::scrollerMoved_(id sender) {
  // Turns the scroller's value back into a distance, 0.5 of a range of 300 being 150, and keeps
  // the other axis where it is.
  const NSSize range = scrollRange();
  const NSPoint offset = scrollOffset();
  if (sender == mVertical) scrollTo(offset.x, CGFloat(mVertical->doubleValue()) * range.height);
  else if (sender == mHorizontal) scrollTo(CGFloat(mHorizontal->doubleValue()) * range.width, offset.y);
}

void NSScrollView::scrollWheel(NSEvent* event) {
  const NSPoint before = scrollOffset();
  // deltaY > 0: the wheel turned away from the user, toward the document's top.
  scrollTo(before.x - event->deltaX() * kWheelLines * mHorizontalLine,
           before.y - event->deltaY() * kWheelLines * mVerticalLine);
  // An event that moved nothing, as at the end of the document, goes on up the responder chain,
  // where an enclosing scroll view can use it.
  if (NSEqualPoints(before, scrollOffset())) NSView::scrollWheel(event);
}

void NSScrollView::drawRect(NSRect) {
  // The frame drawn here fills the one-point edge that contentArea leaves free around the parts.
  if (mBorderType == NSNoBorder) return;
  const CGFloat grey = mBorderType == NSLineBorder ? 0.2 : 0.6;
  NSColor::colorWithCalibratedWhite_alpha(grey, 1)->setFill();
  NSFrameRect(bounds());
}
