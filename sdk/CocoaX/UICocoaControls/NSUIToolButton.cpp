/*
 * Strips a button's cell down to a bare image and chooses its colours and opacity per state,
 * asking the delegate first and then the virtual defaults. All three initialisers run
 * initToolAttributes, which finds the cell and passes it to the virtual initCellAttributes, where
 * subclasses add to the plain setup. Pictures are made later, on request, from a name and the
 * current frame size. The toggle variant lets the cell swap images by state, and the oval variant
 * paints an ellipse before the normal drawing.
 */
#include "NSUIToolButton.h"

#include "NSUINfoGraffik.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIToolButton() { return true; }

NS_DEFINE_CLASS(NSUIToolButton, c) {
  c.property("delegate", &NSUIToolButton::delegate, &NSUIToolButton::setDelegate);
  c.property("buttonKind", &NSUIToolButton::buttonKind, &NSUIToolButton::setButtonKind);
  c.classMethod("setDefaultCellAttributes:", &NSUIToolButton::setDefaultCellAttributes);
  c.method("initToolAttributes", &NSUIToolButton::initToolAttributes);
  c.method("initCellAttributes:", &NSUIToolButton::initCellAttributes);
  c.method("buttonImageOpacityForState:", &NSUIToolButton::buttonImageOpacityForState);
  c.method("buttonFillColorForState:", &NSUIToolButton::buttonFillColorForState);
  c.method("buttonStrokeColorForState:", &NSUIToolButton::buttonStrokeColorForState);
  c.method("defaultButtonHighlightColor", &NSUIToolButton::defaultButtonHighlightColor);
  c.method("hasOnlyOneImage", &NSUIToolButton::hasOnlyOneImage);
  c.method("initInfoGraffik:", &NSUIToolButton::initInfoGraffik);
  c.method("setButtonCellImages:forKind:", &NSUIToolButton::setButtonCellImages_forKind);
}
NS_DEFINE_CLASS(NSUIToggleButton, c) {}
NS_DEFINE_CLASS(NSUIOvalToolButton, c) {
  c.method("drawBackground:forState:", &NSUIOvalToolButton::drawBackground_forState);
}

namespace {

const SEL kOpacity = "toolButton:imageOpacityForState:"_sel;
const SEL kFill = "toolButton:fillColorForState:"_sel;
const SEL kStroke = "toolButton:strokeColorForState:"_sel;

// The delegate's colour for the state, when it answers one.
NSColor* DelegateColour(id delegate, SEL selector, const NSUIToolButton* button, NSInteger state) {
  // Nil stands for "no opinion": callers then use their own default. An answer that is not an
  // NSColor counts as nil too, through the cast below.
  if (!delegate || !delegate->respondsToSelector(selector)) return nil;
  return dynamic_cast<NSColor*>(delegate->performSelector_withObject_withObject(
      selector, const_cast<NSUIToolButton*>(button), NSNumber::numberWithInteger(state)));
}

}  // namespace

id NSUIToolButton::init() {
  if (!NSButton::init()) return nil;
  initToolAttributes();
  return this;
}

id NSUIToolButton::initWithFrame(NSRect frame) {
  if (!NSButton::initWithFrame(frame)) return nil;
  initToolAttributes();
  return this;
}

id NSUIToolButton::initWithCoder(NSCoder* coder) {
  if (!NSButton::initWithCoder(coder)) return nil;
  initToolAttributes();
  return this;
}

// Without a cell the problem is logged and the button is still returned by the initialiser. The
// setup writes fixed values, so running it twice leaves the cell as running it once does.
void NSUIToolButton::initToolAttributes() {
  NSButtonCell* cell = buttonCell();
  if (!cell) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "buttonCell");
    return;
  }
  initCellAttributes(cell);
}

void NSUIToolButton::initCellAttributes(NSButtonCell* cell) {
  if (!setDefaultCellAttributes(cell)) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, " code : [NSUIToolButton setDefaultCellAttributes:buttonCell]");
}

BOOL NSUIToolButton::setDefaultCellAttributes(NSButtonCell* cell) {
  if (!cell) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "buttonCell");
    return NO;
  }
  cell->setBezelStyle(NSBezelStyleShadowlessSquare);
  cell->setImagePosition(NSImageOnly);
  cell->setBezeled(NO);
  cell->setBordered(NO);
  // This also wipes a title that came from an archive. initInfoGraffik takes the picture name from
  // the title, so the title has to be set after initialisation; while it is empty, no images are
  // made.
  cell->setTitle(""_ns);
  cell->setHighlightsBy(NSNoCellMask);
  cell->setShowsStateBy(NSNoCellMask);
  // Clears the single highlight attributes as well as the masks above. NSUIToggleButton turns the
  // contents attribute on again afterwards.
  for (NSCellAttribute attribute : {NSCellLightsByBackground, NSCellLightsByGray, NSCellLightsByContents})
    cell->setCellAttribute_to(attribute, 0);
  return YES;
}

float NSUIToolButton::buttonImageOpacityForState(NSInteger state) const {
  // Unlike the colours, there is no fallback once the delegate answers the selector: its number is
  // used as it comes, without clamping to 0 to 1.
  if (mDelegate && mDelegate->respondsToSelector(kOpacity))
    return float(NS::UnboxDouble(mDelegate->performSelector_withObject_withObject(
        kOpacity, const_cast<NSUIToolButton*>(this), NSNumber::numberWithInteger(state))));
  return defaultButtonImageOpacityForState(state);
}

NSColor* NSUIToolButton::buttonFillColorForState(NSInteger state) const {
  NSColor* colour = DelegateColour(mDelegate, kFill, this, state);
  return colour ? colour : defaultButtonFillColorForState(state);
}

NSColor* NSUIToolButton::buttonStrokeColorForState(NSInteger state) const {
  NSColor* colour = DelegateColour(mDelegate, kStroke, this, state);
  return colour ? colour : defaultButtonStrokeColorForState(state);
}

NSColor* NSUIToolButton::defaultButtonFillColorForState(NSInteger state) const {
  // Just state 1 is highlighted. The mixed state, -1, gets the same translucent grey as state 0.
  if (state == 1) return defaultButtonHighlightColor();
  return NSColor::colorWithCalibratedRed_green_blue_alpha(0.75, 0.75, 0.75, 0.25);
}

NSColor* NSUIToolButton::defaultButtonStrokeColorForState(NSInteger) const {
  return NSColor::colorWithCalibratedRed_green_blue_alpha(0.1, 0.1, 0.1, 0.8);
}

NSColor* NSUIToolButton::defaultButtonHighlightColor() const {
  // The tint colour may be a catalogue colour, whose red, green and blue cannot be read directly,
  // hence the conversion. colorUsingColorSpaceName: answers nil for a colour it cannot convert.
  return NSColor::colorForControlTint(NSColor::currentControlTint())->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
}

void NSUIToolButton::initInfoGraffik(NSInteger kind) { setButtonCellImages_forKind(title(), kind); }

void NSUIToolButton::setButtonCellImages_forKind(NSString* name, NSInteger kind) {
  NSButtonCell* cell = buttonCell();
  if (!cell || !name || name->length() == 0) return;
  // The size is read once, at this call. After a resize the images keep their old size until this
  // method is called again.
  const NSSize size = frame().size;
  // The two states are handled apart: when one picture cannot be made, the cell keeps the image it
  // already had for that state.
  if (NSImage* off = NSUINfoGraffikImage::button_imageForSizeState_forSize_forState_forKind(this, name, size, 0, kind))
    cell->setImage(off);
  if (NSImage* on = NSUINfoGraffikImage::button_imageForSizeState_forSize_forState_forKind(this, name, size, 1, kind))
    cell->setAlternateImage(on);
}

void NSUIToggleButton::initCellAttributes(NSButtonCell* cell) {
  // The superclass has to run first, because it clears the attributes that are set here.
  NSUIToolButton::initCellAttributes(cell);
  cell->setCellAttribute_to(NSCellLightsByContents, 1);
  cell->setCellAttribute_to(NSCellChangesContents, 1);
}

void NSUIOvalToolButton::drawRect(NSRect rect) {
  // The ellipse goes down before the superclass draws, so the image lands on top of it. A button
  // with an alternate image shows its state by that image and gets no ellipse.
  if (hasOnlyOneImage()) drawBackground_forState(rect, state());
  NSButton::drawRect(rect);
}

void NSUIOvalToolButton::drawBackground_forState(NSRect, NSInteger state) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  if (!c) return;
  // Any state but 0 takes the tint, so the mixed state looks on here, while
  // buttonFillColorForState treats it as off.
  NSColor* colour = state != 0 ? NSColor::colorForControlTint(NSColor::currentControlTint())
                               : NSColor::colorWithCalibratedRed_green_blue_alpha(0.1, 0.1, 0.1, 1);
  // Save and restore keep the fill colour and the alpha from reaching the button drawing that
  // follows in drawRect.
  CGContextSaveGState(c);
  colour->setFill();
  // The context's alpha multiplies the colour's own: the opaque dark grey ends up at 1 x 0.8 =
  // 0.8.
  CGContextSetAlpha(c, 0.8);
  CGContextFillEllipseInRect(c, bounds());
  CGContextRestoreGState(c);
}
