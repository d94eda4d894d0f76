/*
 * Draws a flat box in layers, fill and frame first, then the title, then the attached cells, and
 * builds the cells that sit in it. The add methods all end in one placement routine, which puts a
 * cell at the running position _leftButtonX and moves that position on, so cells appear in the
 * order they are added. Button and slider factories only configure a cell; the add methods that
 * call them make the box its target. Mouse presses go to the same attachment record that drawing
 * uses.
 */
#include "NSUIRetroBox.h"

#include <CoreG/namespace_CoreGraphics_RoundRectPath.h>
#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>
#include <cmath>

bool import_NSUIRetroBox() { return true; }

NS_DEFINE_CLASS(NSUIRetroBox, c) {
  c.method("initBoxAttributes", &NSUIRetroBox::initBoxAttributes);
  c.method("setBoxDefaults", &NSUIRetroBox::setBoxDefaults);
  c.method("isOpaque", &NSUIRetroBox::isOpaque);
  c.method("preservesContentDuringLiveResize", &NSUIRetroBox::preservesContentDuringLiveResize);
  c.method("titleTextAttributes", &NSUIRetroBox::instance_titleTextAttributes);
  c.classMethod("titleTextAttributes", &NSUIRetroBox::titleTextAttributes);
  c.classMethod("borderWidth", &NSUIRetroBox::borderWidth);
  c.classMethod("constAttachmentsMargin", &NSUIRetroBox::constAttachmentsMargin);
  c.classMethod("constTitleMargin", &NSUIRetroBox::constTitleMargin);
  c.classMethod("constButtonCellMargin", &NSUIRetroBox::constButtonCellMargin);
  c.method("attachmentOrigin:", &NSUIRetroBox::attachmentOrigin);
  c.method("addAttachmentCell:", &NSUIRetroBox::addAttachmentCell);
  c.method("addButtonCell:", &NSUIRetroBox::addButtonCell);
  c.method("addSliderCell:", &NSUIRetroBox::addSliderCell);
}

namespace {

constexpr color_4D kDefaultBorderColor{0.6f, 0.6f, 0.6f, 0.462f};
constexpr color_4D kDefaultFillColor{0.1f, 0.1f, 0.1f, 0.1f};

NSDictionary* MakeTitleAttributes() {
  NSFont* font = NSFont::boldSystemFontOfSize(NSFont::systemFontSizeForControlSize(NSControlSizeMini));
  NSColor* colour = NSColor::colorWithCalibratedRed_green_blue_alpha(0.1, 0.1, 0.1, 0.8);
  // mutableCopy returns an owned object, so both the failure path and the normal path have to
  // release it; the dictionary keeps its own reference.
  auto* style = static_cast<NSMutableParagraphStyle*>(NSParagraphStyle::defaultParagraphStyle()->mutableCopy());
  if (!font || !colour || !style) {
    if (style) style->release();
    return nil;
  }
  style->setAlignment(NSTextAlignmentLeft);
  // The text system here has no truncating line-break mode: titleFittingWidth cuts the tail instead.
  NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
      {{font, NSFontAttributeName}, {colour, NSForegroundColorAttributeName}, {style, NSParagraphStyleAttributeName}});
  style->release();
  return attributes ? attributes->retain() : nil;
}

void SetFill(CGContextRef c, color_4D colour) { CGContextSetRGBFillColor(c, colour.red, colour.green, colour.blue, colour.alpha); }
void SetStroke(CGContextRef c, color_4D colour) {
  CGContextSetRGBStrokeColor(c, colour.red, colour.green, colour.blue, colour.alpha);
}

// Saves and restores the current context's graphics state around a drawing step.
struct SavedState {
  SavedState() { NSGraphicsContext::saveGraphicsState(); }
  ~SavedState() { NSGraphicsContext::restoreGraphicsState(); }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;
};

}  // namespace

using namespace NSView_NSViewCellAttachments;

id NSUIRetroBox::initWithFrame(NSRect frame) {
  if (!NSBox::initWithFrame(frame)) return nil;
  return initBoxAttributes();
}

id NSUIRetroBox::initWithCoder(NSCoder* coder) {
  // NSView's decoding starts with initWithFrame:, which set the attributes already; set them once more after
  // the box's own keys, as the box was meant to be made.
  if (!NSBox::initWithCoder(coder)) return nil;
  return initBoxAttributes();
}

id NSUIRetroBox::initBoxAttributes() {
  // The start position is set before the hook, so cells added in setBoxDefaults begin at 4. The
  // colours are set after it, so colours chosen in the hook are overwritten by the defaults. On a
  // decoded box the hook must bear being run twice.
  _leftButtonX = constButtonCellMargin();
  setBoxDefaults();
  _borderColor = kDefaultBorderColor;
  _fillColor = kDefaultFillColor;
  return this;
}

void NSUIRetroBox::setBoxBorderColor(color_4D color) {
  _borderColor = color;
  setNeedsDisplay(YES);
}

void NSUIRetroBox::setBoxFillColor(color_4D color) {
  _fillColor = color;
  setNeedsDisplay(YES);
}

NSDictionary* NSUIRetroBox::titleTextAttributes() {
  // Built once, whatever the outcome: a nil result is remembered too, and each later call reports
  // it again. drawTitleText then draws no title.
  static NSDictionary* const sTitleAttributes = MakeTitleAttributes();
  if (!sTitleAttributes) _CoreMachDebugVerifyBody("+[NSUIRetroBox titleTextAttributes]", __FILE__, __LINE__, " code : sTitleAttributes");
  return sTitleAttributes;
}

// ---- Drawing

void NSUIRetroBox::drawRect(NSRect) {
  // The dirty rectangle is ignored because the layout of all three layers depends on the full
  // bounds.
  const NSRect b = bounds();
  drawBackground(b);
  drawTitleText(b);
  drawAttachments(b);
}

void NSUIRetroBox::drawBackground(NSRect bounds) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  SavedState saved;
  // The stroke is centred on r, so it covers the band from 0.5 to 1.5 points inside the bounds.
  // For bounds of 100 by 50, r is 98 by 48 at (1, 1), and the inner half of the frame lies over
  // the fill.
  const NSRect r = NSInsetRect(bounds, borderWidth(), borderWidth());
  if (_fillColor.alpha > 0) {
    SetFill(c, _fillColor);
    CGContextFillRect(c, r);
  }
  if (_borderColor.alpha > 0) {
    SavedState stroke;
    SetStroke(c, _borderColor);
    CGContextSetLineWidth(c, borderWidth());
    CGContextStrokeRect(c, r);
  }
}

NSRect NSUIRetroBox::titleTextRect(NSRect b) const {
  NSDictionary* a = titleTextAttributes();
  NSString* text = title() ? title() : ""_ns;
  const NSSize s = NSString_NSStringDrawing::sizeWithAttributes(text, a);
  // In bounds of 200 by 100 at the origin, a title measuring 60 by 12 gives a rectangle at (5,
  // 86), 61 wide; the adjustment then moves x to 200 - 63 = 137. Bounds 10 points wide or less
  // give a width of zero or below, which drawTitleText treats as nothing to draw.
  NSRect r = NSMakeRect(b.origin.x + 5, b.origin.y + b.size.height - s.height - 2,
                        std::min(s.width + 1, b.size.width - 10), s.height);
  adjustTitleRectSelf_titleRect(b, &r);
  return r;
}

void NSUIRetroBox::adjustTitleRectSelf_titleRect(NSRect bounds, NSRect* titleRect) const {
  if (!titleRect) return;
  // Only x changes, replacing the left inset of 5, so the width must already be final when this
  // runs.
  titleRect->origin.x = bounds.origin.x + bounds.size.width - (titleRect->size.width + constTitleMargin());
}

NSString* NSUIRetroBox::titleFittingWidth(NSString* title, NSDictionary* attributes, CGFloat width) {
  if (!title) return ""_ns;
  auto widthOf = [attributes](NSString* s) { return NSString_NSStringDrawing::sizeWithAttributes(s, attributes).width; };
  // A whole title may run one point over the width before it is cut, whereas a shortened one has
  // to fit the width itself.
  if (widthOf(title) <= width + 1) return title;
  // The longest head that fits with the ellipsis after it.
  NSUInteger low = 0, high = title->length();
  while (low < high) {
    // Heads longer than high are known not to fit, and low is the longest found to fit so far.
    // Rounding up makes low = mid always advance: with low 3 and high 4, rounding down would give
    // 3 again and never end.
    const NSUInteger mid = (low + high + 1) / 2;
    NSString* candidate = title->substringToIndex(mid)->stringByAppendingString("\u2026"_ns);
    if (widthOf(candidate) <= width) low = mid;
    else high = mid - 1;
  }
  // If not even one character fits, low is still 0 and the ellipsis stands alone, even where it is
  // wider than the space.
  return title->substringToIndex(low)->stringByAppendingString("\u2026"_ns);
}

void NSUIRetroBox::drawTitleText(NSRect bounds) {
  NSString* text = title();
  NSDictionary* a = titleTextAttributes();
  if (!text || text->length() == 0 || !a || !NSGraphicsContext::currentContext()) return;
  SavedState saved;
  const NSRect r = titleTextRect(bounds);
  if (r.size.width <= 0) return;
  NSString_NSStringDrawing::drawInRect_withAttributes(titleFittingWidth(text, a, r.size.width), r, a);
}

void NSUIRetroBox::drawAttachments(NSRect bounds) {
  SavedState saved;
  // The current bounds go to the attachments on every draw, so nothing else in this class has to
  // tell them about a resize.
  cellAttachmentsSetBounds_bounds_margin(this, &_attachments, bounds, constAttachmentsMargin());
  cellAttachmentsDraw_withRect(this, &_attachments, bounds);
}

void NSUIRetroBox::drawRoundRect_boxRect_roundRect_fillColor_strokeColor_radius(CGContextRef context, NSRect,
                                                                               NSRect roundRect, color_4D fillColor,
                                                                               color_4D, float radius) {
  if (!context) return;
  // A 40 by 20 rectangle with radius 0.45 gives 10 * 0.5 = 5, and a line width of 1 / 5 in path
  // units, which is 1 point. A radius of 0.95 rounds the short ends fully. The test for a positive
  // corner below avoids dividing by zero on an empty rectangle.
  const float corner = float(std::min(roundRect.size.width, roundRect.size.height) / 2) * (radius + 0.05f);
  CGContextSaveGState(context);
  SetFill(context, fillColor);
  SetStroke(context, fillColor);
  // The path is drawn in units of the corner radius, so is its line width.
  CoreGraphics::RoundRectPath path(CGRectMake(0, 0, roundRect.size.width, roundRect.size.height), corner, corner);
  path.DrawInContext(context, float(roundRect.origin.x), float(roundRect.origin.y), corner > 0 ? 1 / corner : 1);
  CGContextRestoreGState(context);
}

// ---- Cells

void NSUIRetroBox::mouseDown(NSEvent* event) {
  if (!cellAttachmentsMouseDown_withEvent(this, &_attachments, event)) NSBox::mouseDown(event);
}

NSPoint NSUIRetroBox::attachmentOrigin(NSCell* cell) { return cellAttachmentsOrigin_cell(this, &_attachments, cell); }

NSCell* NSUIRetroBox::addAttachmentCell_origin_size_margin(NSCell* cell, NSPoint origin, NSSize size, float margin) {
  const NSRect b = bounds();
  // y is measured from the bottom, so the height is subtracted to hang the cell from the top edge
  // as it stands when the cell is added. With bounds 50 high at the origin, a first 16 by 16
  // button (origin y -4, margin 4) lands at (4, 26), and the next one starts at x = 4 + 16 + 4 =
  // 24.
  const NSPoint at = NSMakePoint(b.origin.x + origin.x + _leftButtonX,
                                 b.origin.y + origin.y + (b.size.height - size.height - margin));
  cellAttachmentsAdd_cell_origin_size(this, &_attachments, cell, at, size);
  _leftButtonX += float(size.width) + margin;
  setNeedsDisplay(YES);
  return cell;
}

NSCell* NSUIRetroBox::addAttachmentCell(NSCell* cell) {
  // A nil cell counts as zero size, because cellSize cannot be called through a null pointer in
  // C++.
  return addAttachmentCell_origin_size_margin(cell, NSZeroPoint, cell ? cell->cellSize() : NSZeroSize, 0);
}

NSCell* NSUIRetroBox::addButtonCell(NSCell* cell) {
  return addAttachmentCell_origin_size_margin(cell, NSMakePoint(0, -4), cell ? cell->cellSize() : NSZeroSize, 4);
}

NSSliderCell* NSUIRetroBox::addSliderCell(NSSliderCell* cell) {
  if (!cell) {
    _CoreMachDebugVerifyBody("-[NSUIRetroBox addSliderCell:]", __FILE__, __LINE__, "sliderCell");
    return nil;
  }
  // Neighbouring whole values lie 20 points apart: a five-position slider has maximum 4 and is 80
  // wide. The margin of 0 makes the next cell start right at the slider's end.
  const NSSize size = NSMakeSize(std::trunc(cell->maxValue()) * 20, 12);
  addAttachmentCell_origin_size_margin(cell, NSMakePoint(0, 2), size, 0);
  return cell;
}

NSButtonCell* NSUIRetroBox::addPushButton_withDownImage_withAction(NSImage* upImage, NSImage* downImage, SEL action) {
  NSButtonCell* cell = buttonCellType_upImage_withDownImage_withAction_withTarget(NSButtonTypeMomentaryPushIn, upImage,
                                                                                 downImage, action, this);
  addButtonCell(cell);
  return cell;
}

NSButtonCell* NSUIRetroBox::addPushButton_withAction(NSImage* upImage, SEL action) {
  return addPushButton_withDownImage_withAction(upImage, nil, action);
}

NSButtonCell* NSUIRetroBox::addPushOnOffButton_withDownImage_withAction(NSImage* upImage, NSImage* downImage,
                                                                       SEL action) {
  // A toggle cell keeps its on or off state between clicks, unlike the momentary type used for the
  // push buttons.
  NSButtonCell* cell =
      buttonCellType_upImage_withDownImage_withAction_withTarget(NSButtonTypeToggle, upImage, downImage, action, this);
  addButtonCell(cell);
  return cell;
}

NSSliderCell* NSUIRetroBox::addIntSliderCell_withAction(int count, SEL action) {
  return addSliderCell(kindSliderCell_withAction_withTarget(count, action, this));
}

NSButtonCell* NSUIRetroBox::buttonCellType_upImage_withDownImage_withAction_withTarget(NSButtonType type,
                                                                                      NSImage* upImage,
                                                                                      NSImage* downImage, SEL action,
                                                                                      id target) {
  auto* cell = static_cast<NSButtonCell*>(NSButtonCell::alloc()->initTextCell(""_ns));
  if (!cell) return nil;
  cell->autorelease();
  // The type comes first because setting it also sets the cell's highlighting flags, which would
  // undo the choices made for a down image below.
  cell->setButtonType(type);
  cell->setBezelStyle(NSBezelStyleShadowlessSquare);
  cell->setImagePosition(NSImageOnly);
  cell->setBezeled(NO);
  cell->setBordered(NO);
  cell->setTitle(""_ns);
  cell->setImage(upImage);
  if (downImage) {
    cell->setAlternateImage(downImage);
    // Clearing the mask and then adding the contents flag leaves the image swap as the sole sign
    // of a press. Without a down image the button type's own highlighting stays in force.
    cell->setHighlightsBy(NSNoCellMask);
    cell->setCellAttribute_to(NSCellLightsByContents, 1);
  }
  cell->setAction(action);
  cell->setTarget(target);
  return cell;
}

NSSliderCell* NSUIRetroBox::kindSliderCell_withAction_withTarget(int count, SEL action, id target) {
  auto* cell = static_cast<NSSliderCell*>(NSSliderCell::alloc()->initTextCell(""_ns));
  if (!cell) return nil;
  cell->autorelease();
  cell->setControlSize(NSControlSizeMini);
  cell->setMinValue(0);
  // A count of 5 gives a range of 0 to 4 with five tick marks, so each mark falls on a whole
  // number and the action can read an index. The count must be at least 1, or the maximum would
  // drop below the minimum.
  cell->setMaxValue(count - 1);
  cell->setNumberOfTickMarks(count);
  cell->setAllowsTickMarkValuesOnly(YES);
  cell->setContinuous(YES);
  cell->setTickMarkPosition(1);
  cell->setIntValue(0);
  cell->setAction(action);
  cell->setTarget(target);
  return cell;
}

void NSUIRetroBox::awakeFromNib() {
  if (!import_NSViewCellAttachments())
    _CoreMachDebugVerifyBody("-[NSUIRetroBox awakeFromNib]", __FILE__, __LINE__, " code : import_NSViewCellAttachments()");
}
