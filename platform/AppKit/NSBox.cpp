/*
 * Lays out and draws a framed box whose title and border share its bounds with one content view.
 * Geometry runs one way: titleHeight feeds titleRect and borderRect, borderRect feeds contentRect,
 * and placeContentView applies the result to the content view. Setters that change the title or
 * the kind of box store a value, place the content again and ask for a redraw. Drawing computes
 * the same rectangles afresh from the current bounds, so no layout is cached besides the content
 * view's own frame.
 */
#include "NSBox.h"

#include "AppKitDrawing.h"
#include "NSColor.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSStringDrawing.h"

#include <Foundation/NSPropertySetters.h>

#include <algorithm>
#include <cmath>

// Access by name goes through the same setters as direct calls, so clamping, copying and layout
// apply either way. The margins and the title font are not in the table.
NS_DEFINE_CLASS(NSBox, c) {
  c.property("title", &NSBox::title, &NSBox::setTitle);
  c.property("titlePosition", &NSBox::titlePosition, &NSBox::setTitlePosition);
  c.property("boxType", &NSBox::boxType, &NSBox::setBoxType);
  c.property("borderType", &NSBox::borderType, &NSBox::setBorderType);
  c.property("borderWidth", &NSBox::borderWidth, &NSBox::setBorderWidth);
  c.property("cornerRadius", &NSBox::cornerRadius, &NSBox::setCornerRadius);
  c.property("borderColor", &NSBox::borderColor, &NSBox::setBorderColor);
  c.property("fillColor", &NSBox::fillColor, &NSBox::setFillColor);
  c.property("transparent", &NSBox::isTransparent, &NSBox::setTransparent);
  c.property("contentView", &NSBox::contentView, &NSBox::setContentView);
}

namespace {

// Tells which edge titleRect measures from. The other positions that have a title are all measured
// from the bottom edge.
bool TitleAtTop(NSTitlePosition p) { return p == NSAboveTop || p == NSAtTop || p == NSBelowTop; }

}  // namespace

NSBox::~NSBox() {
  NS::SetRetained<NSString>(mTitle, nullptr);
  NS::SetRetained<NSFont>(mTitleFont, nullptr);
  NS::SetRetained<NSColor>(mBorderColor, nullptr);
  NS::SetRetained<NSColor>(mFillColor, nullptr);
  // Drops only the box's own reference; the view hierarchy holds the content view separately as a
  // subview.
  NS::SetRetained<NSView>(mContentView, nullptr);
}

id NSBox::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  // These setters run before a content view exists, which works because placeContentView does
  // nothing while mContentView is null.
  setTitle("Title"_ns);
  setTitleFont(NSFont::systemFontOfSize(NSFont::smallSystemFontSize()));
  setBorderColor(NSColor::colorWithCalibratedWhite_alpha(0, 0.42));
  setFillColor(NSColor::clearColor());
  auto* content = static_cast<NSView*>(NSView::alloc()->initWithFrame(contentRect()));
  setContentView(content);
  // setContentView has retained the view, so the reference from alloc is given up here; without
  // this the view would leak.
  content->release();
  return this;
}

id NSBox::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  if (coder->containsValueForKey("title"_ns)) setTitle(dynamic_cast<NSString*>(coder->decodeObjectForKey("title"_ns)));
  // The enum types are unsigned, so a negative archived number turns into a huge one and is cut to
  // the last enumerator: -1 becomes NSBelowBottom. The fields are written directly rather than
  // through setters, so the layout is done once, after all of them are known. A missing key leaves
  // the field's default.
  if (coder->containsValueForKey("titlePosition"_ns))
    mTitlePosition = std::min<NSTitlePosition>(NSTitlePosition(coder->decodeIntegerForKey("titlePosition"_ns)), NSBelowBottom);
  if (coder->containsValueForKey("boxType"_ns))
    mBoxType = std::min<NSBoxType>(NSBoxType(coder->decodeIntegerForKey("boxType"_ns)), NSBoxCustom);
  if (coder->containsValueForKey("borderType"_ns))
    mBorderType = std::min<NSBorderType>(NSBorderType(coder->decodeIntegerForKey("borderType"_ns)), NSGrooveBorder);
  if (coder->containsValueForKey("borderWidth"_ns))
    mBorderWidth = std::clamp(coder->decodeDoubleForKey("borderWidth"_ns), 0.0, 64.0);
  if (coder->containsValueForKey("cornerRadius"_ns))
    mCornerRadius = std::clamp(coder->decodeDoubleForKey("cornerRadius"_ns), 0.0, 1024.0);
  if (coder->containsValueForKey("contentViewMargins"_ns)) {
    const NSSize m = coder->decodeSizeForKey("contentViewMargins"_ns);
    mMargins = NSMakeSize(std::clamp(m.width, CGFloat(0), CGFloat(1024)), std::clamp(m.height, CGFloat(0), CGFloat(1024)));
  }
  mTransparent = coder->decodeBoolForKey("transparent"_ns);
  // Must come before the loop below, which subtracts the content view's origin and so needs its
  // final place.
  placeContentView();
  // The nib lists the box's views as its own; they belong in the content view, where they were.
  NS::Ref<NSArray> subviews(this->subviews());
  for (id object : *subviews.get()) {
    auto* view = dynamic_cast<NSView*>(object);
    // The content view is itself a subview of the box and must not be added to itself.
    if (!view || view == mContentView) continue;
    // Removing a view from its superview drops that superview's reference, so this one keeps it
    // alive until the content view takes it.
    NS::Ref<NSView> keep(view);
    NSRect frame = view->frame();
    // Changes from the box's coordinates to the content view's, so nothing moves on screen. With
    // the content view at (6, 6), a view at (20, 30) becomes (14, 24).
    frame.origin.x -= mContentView->frame().origin.x;
    frame.origin.y -= mContentView->frame().origin.y;
    view->removeFromSuperview();
    view->setFrame(frame);
    mContentView->addSubview(view);
  }
  return this;
}

void NSBox::setTitle(NSString* title) {
  // The copy is made before the old title is released, so passing the box's current title is fine.
  // Nil becomes the empty string, which keeps mTitle non-null from here on.
  NSString* copy = title ? static_cast<NSString*>(title->copy()) : NSString::string()->retain();
  if (mTitle) mTitle->release();
  mTitle = copy;
  placeContentView();
  setNeedsDisplay(YES);
}

// The font decides the title's height, and through it the border and content rectangles, so the
// content view is placed again.
void NSBox::setTitleFont(NSFont* font) {
  NS::SetRetained(mTitleFont, font);
  placeContentView();
  setNeedsDisplay(YES);
}

// A value past the last enumerator is stored as NSBelowBottom, so the layout code meets only known
// positions.
void NSBox::setTitlePosition(NSTitlePosition position) {
  mTitlePosition = std::min<NSTitlePosition>(position, NSBelowBottom);
  placeContentView();
  setNeedsDisplay(YES);
}

void NSBox::setBoxType(NSBoxType type) {
  mBoxType = std::min<NSBoxType>(type, NSBoxCustom);
  placeContentView();
  setNeedsDisplay(YES);
}

void NSBox::setBorderType(NSBorderType type) {
  mBorderType = std::min<NSBorderType>(type, NSGrooveBorder);
  placeContentView();
  setNeedsDisplay(YES);
}

void NSBox::setBorderWidth(CGFloat width) {
  mBorderWidth = std::max(CGFloat(0), width);
  setNeedsDisplay(YES);
}

// The radius affects drawing alone, and only for a custom box, so no layout follows. Negative
// values become 0.
void NSBox::setCornerRadius(CGFloat radius) {
  mCornerRadius = std::max(CGFloat(0), radius);
  setNeedsDisplay(YES);
}

void NSBox::setBorderColor(NSColor* color) {
  NS::SetRetained(mBorderColor, color);
  setNeedsDisplay(YES);
}

void NSBox::setFillColor(NSColor* color) {
  NS::SetRetained(mFillColor, color);
  setNeedsDisplay(YES);
}

void NSBox::setTransparent(BOOL transparent) {
  mTransparent = transparent;
  setNeedsDisplay(YES);
}

void NSBox::setContentView(NSView* view) {
  if (view == mContentView) return;
  // SetRetained releases the previous view, so this reference keeps it valid until it has been
  // taken out of the hierarchy.
  NS::Ref<NSView> old(mContentView);
  NS::SetRetained(mContentView, view);
  if (old) old->removeFromSuperview();
  // Nil is accepted and leaves the box without a content view; placeContentView and sizeToFit
  // check for that.
  if (view) {
    addSubview(view);
    view->setFrame(contentRect());
    view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
  }
  setNeedsDisplay(YES);
}

// Margins move the content view but change nothing the box draws, so no redraw is requested.
void NSBox::setContentViewMargins(NSSize margins) {
  mMargins = NSMakeSize(std::max(CGFloat(0), margins.width), std::max(CGFloat(0), margins.height));
  placeContentView();
}

NSDictionary* NSBox::titleAttributes() const {
  // Falls back to the small system font when none is set, so measuring and drawing have a font
  // after setTitleFont(nil).
  NSFont* font = mTitleFont ? mTitleFont : NSFont::systemFontOfSize(NSFont::smallSystemFontSize());
  return NSDictionary::dictionaryWithObjectsAndKeys(
      {{font, NSFontAttributeName}, {NSColor::controlTextColor(), NSForegroundColorAttributeName}});
}

// Zero here means no room is reserved for a title, and the other rectangles then need no special
// case for separators or untitled boxes. Rounding up keeps the layout on whole units: 13.2 becomes
// 14.
CGFloat NSBox::titleHeight() const {
  if (mTitlePosition == NSNoTitle || mBoxType == NSBoxSeparator) return 0;
  return std::ceil(NSString_NSStringDrawing::sizeWithAttributes(mTitle ? mTitle : ""_ns, titleAttributes()).height);
}

NSRect NSBox::titleRect() const {
  const CGFloat h = titleHeight();
  if (h <= 0) return NSZeroRect;
  const NSRect b = bounds();
  // The title starts 8 in from the left and is limited to leave 8 on the right. In a box 100 wide,
  // a text width of 120.3 gives 122, which is cut to 84.
  const CGFloat w = std::min(std::ceil(NSString_NSStringDrawing::sizeWithAttributes(mTitle, titleAttributes()).width) + 1,
                             std::max(CGFloat(0), NSWidth(b) - 16));
  CGFloat y = TitleAtTop(mTitlePosition) ? NSMaxY(b) - h : NSMinY(b);
  // A title inside the border is moved inwards by the border's width so that it does not lie on
  // the line.
  if (mTitlePosition == NSBelowTop) y -= mBorderWidth;
  else if (mTitlePosition == NSAboveBottom) y += mBorderWidth;
  return NSMakeRect(NSMinX(b) + 8, y, w, h);
}

// NSBelowTop and NSAboveBottom leave the full bounds, since those titles lie inside the border;
// contentRect takes their height off instead. Each title is thus subtracted once.
NSRect NSBox::borderRect() const {
  // A title above the top or below the bottom sits outside the border, as the platform shows "at" titles too.
  NSRect r = bounds();
  const CGFloat h = titleHeight();
  if (mTitlePosition == NSAboveTop || mTitlePosition == NSAtTop) r.size.height -= h;
  else if (mTitlePosition == NSBelowBottom || mTitlePosition == NSAtBottom) {
    r.origin.y += h;
    r.size.height -= h;
  }
  // A box lower than its title would give a negative height: 10 minus 14 becomes 0, not -4.
  r.size.height = std::max(CGFloat(0), r.size.height);
  return r;
}

// With the default border 1 and margins 5, each side is inset by 6. A 200 by 100 box with a
// 14-high title at the top has a border rectangle 86 high and content at (6, 6), 188 by 74.
NSRect NSBox::contentRect() const {
  NSRect r = borderRect();
  const CGFloat h = titleHeight();
  if (mTitlePosition == NSBelowTop) r.size.height -= h;
  else if (mTitlePosition == NSAboveBottom) {
    r.origin.y += h;
    r.size.height -= h;
  }
  const CGFloat border = mBorderType == NSNoBorder ? 0 : mBorderWidth;
  r = NSInsetRect(r, border + mMargins.width, border + mMargins.height);
  r.size.width = std::max(CGFloat(0), r.size.width);
  r.size.height = std::max(CGFloat(0), r.size.height);
  return r;
}

void NSBox::placeContentView() {
  if (mContentView) mContentView->setFrame(contentRect());
}

void NSBox::setFrameFromContentFrame(NSRect contentFrame) {
  // The distance between the content and the frame does not depend on the frame's size.
  const NSRect inside = contentRect();
  const NSRect b = bounds();
  // Measures the four gaps around the present content and adds them to the requested one. With
  // gaps of 6, 6, 6 and 20 at the top, content (50, 50, 100, 40) gives the frame (44, 44, 112,
  // 66).
  const CGFloat left = NSMinX(inside) - NSMinX(b), bottom = NSMinY(inside) - NSMinY(b);
  const CGFloat right = NSMaxX(b) - NSMaxX(inside), top = NSMaxY(b) - NSMaxY(inside);
  setFrame(NSMakeRect(contentFrame.origin.x - left, contentFrame.origin.y - bottom, contentFrame.size.width + left + right,
                      contentFrame.size.height + bottom + top));
}

void NSBox::sizeToFit() {
  if (!mContentView) return;
  NSRect united = NSZeroRect;
  NS::Ref<NSArray> subviews(mContentView->subviews());
  // The first non-empty frame replaces the zero rectangle instead of being joined to it, so the
  // origin is not drawn into the union by accident.
  for (id object : *subviews.get())
    if (auto* view = dynamic_cast<NSView*>(object)) united = NSIsEmptyRect(united) ? view->frame() : NSUnionRect(united, view->frame());
  const NSRect content = mContentView->frame();
  setFrameFromContentFrame(NSMakeRect(NSMinX(content) + NSMinX(united) + frame().origin.x,
                                      NSMinY(content) + NSMinY(united) + frame().origin.y, NSWidth(united), NSHeight(united)));
}

void NSBox::setFrameSize(NSSize size) {
  // The superclass goes first because contentRect reads the new bounds. The content view's frame
  // is then computed from the margins, whatever autoresizing gave it.
  NSView::setFrameSize(size);
  placeContentView();
}

void NSBox::drawRect(NSRect dirtyRect) {
  // Returns before both hooks, so a subclass's replacements are not called for a transparent box
  // either.
  if (mTransparent) return;
  drawBoxBackground(borderRect());
  if (mTitlePosition != NSNoTitle && mBoxType != NSBoxSeparator) drawTitleInRect(titleRect());
}

void NSBox::drawBoxBackground(NSRect rect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  if (mBoxType == NSBoxSeparator) {
    // A separator is a line one unit thick along the longer side, through the middle of the
    // bounds; rect and the border type are ignored. At 200 by 5 it runs across, and a square box
    // also gets a horizontal line.
    const bool across = NSWidth(bounds()) >= NSHeight(bounds());
    CGContextSetRGBFillColor(c, 0, 0, 0, 0.2);
    CGContextFillRect(c, across ? CGRectMake(NSMinX(bounds()), NSMidY(bounds()), NSWidth(bounds()), 1)
                                : CGRectMake(NSMidX(bounds()), NSMinY(bounds()), 1, NSHeight(bounds())));
    return;
  }
  // Overwrites the four components only if the colour exists and converts to RGB; otherwise the
  // defaults already in the array stay.
  auto components = [](NSColor* color, CGFloat fallback[4]) {
    if (NSColor* rgb = color ? color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nil) {
      fallback[0] = rgb->redComponent();
      fallback[1] = rgb->greenComponent();
      fallback[2] = rgb->blueComponent();
      fallback[3] = rgb->alphaComponent();
    }
  };
  // A custom box without a usable fill colour keeps alpha 0, so its fill is skipped below.
  CGFloat fill[4] = {0, 0, 0, mBoxType == NSBoxCustom ? 0 : 0.04};
  CGFloat line[4] = {0, 0, 0, 0.42};
  if (mBoxType == NSBoxCustom) {
    components(mFillColor, fill);
    components(mBorderColor, line);
  }
  const CGFloat width = mBorderType == NSNoBorder ? 0 : (mBoxType == NSBoxCustom ? mBorderWidth : 1);
  const CGFloat radius = mBoxType == NSBoxCustom ? mCornerRadius : 4;
  // Half the line width is taken off each side so that a stroke centred on the path stays within
  // rect: a width of 4 insets by 2.
  const NSRect inner = NSInsetRect(rect, width / 2, width / 2);
  if (fill[3] > 0) AppKit::FillRoundedRect(c, inner, radius, fill[0], fill[1], fill[2], fill[3]);
  if (width > 0 && line[3] > 0) AppKit::StrokeRoundedRect(c, inner, radius, width, line[0], line[1], line[2], line[3]);
}

void NSBox::drawTitleInRect(NSRect rect) {
  if (!mTitle || mTitle->length() == 0 || NSIsEmptyRect(rect)) return;
  NSString_NSStringDrawing::drawInRect_withAttributes(mTitle, rect, titleAttributes());
}
