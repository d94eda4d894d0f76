/*
 * Turns a button's name into images, and draws such an image as a plate in the button's colours
 * with a PDF or a named image on top. Setting the title or the image ends in setButtonImageName,
 * which stores a copy of the name and has the images remade for the current kind. The kind must be
 * known before initInfoGraffik runs, so the round and round-rect classes set it ahead of the
 * shared initToolAttributes. The image class draws offscreen through the same routine that serves
 * the current graphics context.
 */
#include "NSUINfoGraffik.h"

#include <CocoaX/CocoaGraphics/UFOffscreenBitmapGraphicsContext.h>
#include <CoreG/namespace_CoreGraphics_DrawingHelpers.h>
#include <CoreG/namespace_CoreGraphics_RoundRectPath.h>

#include <algorithm>

bool import_NSUINfoGraffik() { return import_UFOffscreenBitmapGraphicsContext() && import_NSUIToolButton(); }

NS_DEFINE_CLASS(NSUINfoGraffik, c) {
  c.property("buttonName", &NSUINfoGraffik::buttonName, &NSUINfoGraffik::setButtonName);
  c.method("isButtonNamed:", &NSUINfoGraffik::isButtonNamed);
  c.method("setButtonImageName:", &NSUINfoGraffik::setButtonImageName);
  c.method("updateButtonImages", &NSUINfoGraffik::updateButtonImages);
  c.method("setTitle:", &NSUINfoGraffik::setTitle);
}
NS_DEFINE_CLASS(NSUINfoGraffikRound, c) {}
NS_DEFINE_CLASS(NSUINfoGraffikRoundRect, c) {}
NS_DEFINE_CLASS(NSUINfoGraffikToggle, c) {}
NS_DEFINE_CLASS(NSUINfoGraffikRadio, c) {}
NS_DEFINE_CLASS(NSUINfoGraffikRoundPushOnPushOff, c) {}
NS_DEFINE_CLASS(NSUINfoGraffikImage, c) {}

NSUINfoGraffik::~NSUINfoGraffik() {
  if (mButtonName) mButtonName->release();
}

void NSUINfoGraffik::initToolAttributes() {
  setButtonName(nil);
  // setButtonName only stores the name and makes no images, so the title is in place as the name
  // before initInfoGraffik runs with the kind.
  setButtonName(title());
  initInfoGraffik(mButtonKind);
  NSUIToolButton::initToolAttributes();
}

void NSUINfoGraffik::initCellAttributes(NSButtonCell* cell) {
  NSUIToolButton::initCellAttributes(cell);
  // With this attribute a highlighted cell shows its alternate contents, so pressing the button
  // swaps pictures.
  cell->setCellAttribute_to(NSCellLightsByContents, 1);
}

NSString* NSUINfoGraffik::buttonName() const { return mButtonName; }

void NSUINfoGraffik::setButtonName(NSString* name) {
  // The copy is made before the old name is released, because the argument may be the very string
  // the button holds.
  NSString* copy = name ? static_cast<NSString*>(name->copy()) : nullptr;
  if (mButtonName) mButtonName->release();
  mButtonName = copy;
}

BOOL NSUINfoGraffik::isButtonNamed(NSString* name) const {
  // Nil never matches, not even when the button has no name either.
  return mButtonName && name && mButtonName->caseInsensitiveCompare(name) == NSOrderedSame;
}

void NSUINfoGraffik::setButtonImageName(NSString* name) {
  // Since nil never matches, a nil name always gets past this test, clears the name and remakes
  // the images. A name that differs only in case stops here, and the stored spelling stays as it
  // was.
  if (isButtonNamed(name)) return;
  setButtonName(name);
  updateButtonImages();
}

void NSUINfoGraffik::updateButtonImages() {
  setButtonCellImages_forKind(mButtonName, mButtonKind);
  setNeedsDisplay(YES);
}

void NSUINfoGraffik::setTitle(NSString* title) { setButtonImageName(title); }

void NSUINfoGraffik::setImage(NSImage* image) {
  // Only the image's name is used, not the image itself. Nil or an unnamed image therefore clears
  // the button's name.
  NSString* name = image ? image->name() : nil;
  if (!isButtonNamed(name)) setButtonImageName(name);
}

void NSUINfoGraffik::awakeFromNib() {
  NSUIToolButton::awakeFromNib();
  if (delegate() && mButtonName) updateButtonImages();  // the delegate may choose other colours
}

void NSUINfoGraffikRound::initToolAttributes() {
  // The kind goes first because the base method hands mButtonKind to initInfoGraffik; in the other
  // order that call would get the member's initial 0.
  setButtonKind(3);
  NSUINfoGraffik::initToolAttributes();
}
void NSUINfoGraffikRound::initCellAttributes(NSButtonCell* cell) { NSUINfoGraffik::initCellAttributes(cell); }

void NSUINfoGraffikRoundRect::initToolAttributes() {
  setButtonKind(2);
  NSUINfoGraffik::initToolAttributes();
}
void NSUINfoGraffikRoundRect::initCellAttributes(NSButtonCell* cell) { NSUINfoGraffik::initCellAttributes(cell); }

void NSUINfoGraffikToggle::initToolAttributes() {
  // This class derives from NSUIToggleButton and so has no mButtonKind from NSUINfoGraffik; the
  // kind is passed straight to initInfoGraffik.
  initInfoGraffik(0);
  NSUIToggleButton::initToolAttributes();
}
void NSUINfoGraffikToggle::initCellAttributes(NSButtonCell* cell) { NSUIToggleButton::initCellAttributes(cell); }

void NSUINfoGraffikRadio::initToolAttributes() {
  initInfoGraffik(1);
  NSUIToggleButton::initToolAttributes();
}
void NSUINfoGraffikRadio::initCellAttributes(NSButtonCell* cell) { NSUIToggleButton::initCellAttributes(cell); }

// Asks for kind 4 on a base that keeps no kind: its pictures come from its nib or its owner.
void NSUINfoGraffikRoundPushOnPushOff::initToolAttributes() {
  setButtonKind(4);
  NSUIToggleButton::initToolAttributes();
}
void NSUINfoGraffikRoundPushOnPushOff::initCellAttributes(NSButtonCell* cell) {
  NSUIToggleButton::initCellAttributes(cell);
  cell->setCellAttribute_to(NSCellLightsByContents, 1);
  cell->setButtonType(NSButtonTypePushOnPushOff);
}

// NSUINfoGraffikImage

namespace {

// The conversion to calibrated RGB is needed because asking a colour of another colour space for
// its red, green or blue raises an exception. Nil, or a colour that cannot be converted, such as a
// pattern, gives opaque black.
color_4D Components(NSColor* colour) {
  NSColor* rgb = colour ? colour->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nil;
  if (!rgb) return {0, 0, 0, 1};
  return {float(rgb->redComponent()), float(rgb->greenComponent()), float(rgb->blueComponent()),
          float(rgb->alphaComponent())};
}

}  // namespace

NSImage* NSUINfoGraffikImage::button_imageForSizeState_forSize_forState_forKind(NSUIToolButton* button,
                                                                                NSString* name, NSSize size,
                                                                                NSInteger state, NSInteger kind) {
  NSImage* image = static_cast<NSImage*>(alloc())->initWithSize(size);
  if (!image) return nil;
  UFOffscreenBitmapGraphicsContext* bitmap = UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels(size);
  if (bitmap && bitmap->lockFocusAndEraseTransparent(YES)) {
    // Kind 0 uses the whole size, the others stay 2 inside it: a 32 by 32 image is drawn into a 28
    // by 28 rectangle at (2, 2).
    const float margin = kind == 0 ? 0 : 2;
    drawButton_name_rect_forState_margin_forKind(
        button, name, NSMakeRect(margin, margin, size.width - 2 * margin, size.height - 2 * margin), state, margin,
        kind);
    bitmap->unlockFocus();
    if (NSBitmapImageRep* rep = bitmap->bitmapImageRep()) image->addRepresentation(rep);
  }
  return image->autorelease();
}

NSImage* NSUINfoGraffikImage::button_imageForSizeState_forSize_forState(NSUIToolButton* button, NSString* name,
                                                                        NSSize size, NSInteger state) {
  // Kind 0 means a rounded square without a margin.
  return button_imageForSizeState_forSize_forState_forKind(button, name, size, state, 0);
}

void NSUINfoGraffikImage::drawButton_name_rect_forState_margin_forKind(NSUIToolButton* button, NSString* name,
                                                                       NSRect rect, NSInteger state, float margin,
                                                                       NSInteger kind) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  if (!c || !button) return;
  // The colours' own alpha is not used: the plate is opaque.
  const color_4D fill = Components(button->buttonFillColorForState(state));
  const color_4D stroke = Components(button->buttonStrokeColorForState(state));
  const float opacity = button->buttonImageOpacityForState(state);

  // The plate is the largest square that fits, centred in the rectangle. For a rectangle 40 wide
  // and 28 high the side is 28 and the plate starts 6 in from the left.
  const CGFloat side = std::min(rect.size.width, rect.size.height);
  const NSRect plate = NSMakeRect(rect.origin.x + (rect.size.width - side) / 2,
                                  rect.origin.y + (rect.size.height - side) / 2, side, side);
  NSRect picture = plate;
  CGContextSaveGState(c);
  CGContextSetRGBFillColor(c, fill.red, fill.green, fill.blue, 1);
  CGContextSetRGBStrokeColor(c, stroke.red, stroke.green, stroke.blue, 1);
  if (kind == 1 || kind == 3 || kind == 4) {
    CGContextFillEllipseInRect(c, plate);
    // With a side of 28, kind 1 gives an inner side of 22.4 and an inset of 2.8 all round; kinds 3
    // and 4 give 25.2 and 1.4.
    const CGFloat inner = side * (kind == 1 ? 0.8 : 0.9);
    picture = NSInsetRect(plate, (side - inner) / 2, (side - inner) / 2);
  } else {
    // The rounded square moves by half the margin towards the origin, while the picture keeps the
    // unmoved plate rectangle. The last argument is 8 up to and including a side of 64, and 12
    // above it.
    CoreGraphics::DrawRoundRect(c, float(plate.origin.x - margin / 2), float(plate.origin.y - margin / 2),
                                float(side), float(side), 0, side > 64 ? 12 : 8);
  }
  // The plate's colours are dropped before the picture is drawn, which saves and restores state of
  // its own.
  CGContextRestoreGState(c);
  drawImage_rect_opacity(name, picture, opacity);
}

void NSUINfoGraffikImage::drawImage_rect_opacity(NSString* name, NSRect rect, float opacity) {
  if (!name) return;
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  CGContextRef c = context ? context->CGContext() : nullptr;
  if (!c) return;
  // The PDF wins when both exist; the image lookup below runs only if the bundle has no such PDF.
  // The URL comes from a Copy function, so it is released here once the page is drawn.
  if (CFURLRef pdf = CoreGraphics::CopyMainBundleResourceURL(name->CFString(), CFSTR("pdf"))) {
    CGContextSaveGState(c);
    // The alpha is set inside the saved state, otherwise it would stay on for later drawing in the
    // same context.
    CGContextSetAlpha(c, opacity);
    CoreGraphics::DrawPDFPageInRect(c, pdf, rect.origin, rect.size, 1, 1);
    CGContextRestoreGState(c);
    CFRelease(pdf);
    return;
  }
  // The empty source rectangle stands for the whole image, drawn at its own size and not fitted to
  // the rectangle. Source-in needs the plate to be there already: on an empty context the image
  // would not show.
  if (NSImage* image = NSImage::imageNamed(name))
    image->drawAtPoint_fromRect_operation_fraction(rect.origin, NSZeroRect, NSCompositingOperationSourceIn, opacity);
}

color_4D NSUINfoGraffikImage::button_fillColorForState(NSUIToolButton*, NSInteger state) {
  // The grey is the same in each state; only the alpha changes, from a half to 1 for state 1.
  return {0.1f, 0.1f, 0.1f, state == 1 ? 1.0f : 0.5f};
}

color_4D NSUINfoGraffikImage::button_strokeColorForState(NSUIToolButton*, NSInteger) { return {0.1f, 0.1f, 0.1f, 0.8f}; }

color_4D NSUINfoGraffikImage::buttonHighlightColor(NSUIToolButton*) {
  // If the tint's colour cannot be converted, Components supplies black. Its alpha is replaced by
  // 0.8 in either case.
  color_4D c = Components(NSColor::colorForControlTint(NSColor::currentControlTint()));
  c.alpha = 0.8f;
  return c;
}
