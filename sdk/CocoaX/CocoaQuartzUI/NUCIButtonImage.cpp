/*
 * Draws button and control faces with Quartz, one image per size and state. For a button face, an
 * object of the wanted class is allocated and sized, an offscreen bitmap takes the focus, the
 * background shape and then the centre picture are drawn, and the bitmap becomes the image's
 * representation. The steps call virtual functions for colours, proportions and shapes, so
 * subclasses change the look without touching the sequence. Shaded faces also mark their shape in
 * the mask context, which must happen before the gradient is drawn through it. Control faces draw
 * straight into their own focused image instead.
 */
#include "NUCIButtonImage.h"

#include <CocoaX/CocoaGraphics/UFOffscreenBitmapGraphicsContext.h>

#include <CoreG/namespace_CoreGraphics_DrawingHelpers.h>
#include <CoreG/namespace_CoreGraphics_RoundRectPath.h>

#include <algorithm>

bool import_NUCIButtonImage() { return import_UFOffscreenBitmapGraphicsContext(); }
bool import_NUCIControlImage() { return true; }
bool import_NUCIButtonImage_GradientButtons() { return import_NUCIButtonImage(); }
bool import_NU70sHardwareButtons() { return import_NUCIButtonImage() && import_NUCIButtonImage_GradientButtons(); }

NS_DEFINE_CLASS(NUCIButtonImage, c) {}
NS_DEFINE_CLASS(NUCIRoundButtonImage, c) {}
NS_DEFINE_CLASS(NUCIRoundRectButtonImage, c) {}
NS_DEFINE_CLASS(NUCIRoundGradientButtonImage, c) {}
NS_DEFINE_CLASS(NUCIRoundRectGradientButtonImage, c) {}
NS_DEFINE_CLASS(NU70sHardwareButtonImage, c) {}
NS_DEFINE_CLASS(NU70sHardwareButtonImageWithGreenLED, c) {}
NS_DEFINE_CLASS(NU70sHardwareRoundButtonImage, c) {}
NS_DEFINE_CLASS(NU70sHardwareRecordButtonImage, c) {}
NS_DEFINE_CLASS(NU70sHardwareRecordButtonImageWithSquareLED, c) {}
NS_DEFINE_CLASS(NUCIControlImage, c) {}

namespace {

void SetFill(CGContextRef c, const color_4D& k) { CGContextSetRGBFillColor(c, k.red, k.green, k.blue, k.alpha); }
void SetStroke(CGContextRef c, const color_4D& k) { CGContextSetRGBStrokeColor(c, k.red, k.green, k.blue, k.alpha); }

// For a 100 by 60 rectangle at the origin and side 54 the square starts at (23, 3): (100 - 54) / 2
// and (60 - 54) / 2.
CGRect SquareCentredIn(CGRect r, CGFloat side) {
  return CGRectMake(r.origin.x + (r.size.width - side) / 2, r.origin.y + (r.size.height - side) / 2, side, side);
}

// The drawing helpers fetch their context here, so they work on whatever has the focus; without a
// current context the result is null and the callers must check it.
CGContextRef CurrentQuartzContext() {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  return context ? context->CGContext() : nullptr;
}

// Whatever way the drawing ends, the offscreen bitmap's focus is given back and the context that was
// current before becomes current again.
class FocusGuard {
public:
  explicit FocusGuard(UFOffscreenBitmapGraphicsContext* offscreen) : mOffscreen(offscreen) {}
  ~FocusGuard() { unlock(); }
  FocusGuard(const FocusGuard&) = delete;
  FocusGuard& operator=(const FocusGuard&) = delete;
  void unlock() {
    // Clearing the pointer afterwards lets the focus be given back early: the destructor then
    // finds null and does not unlock a second time.
    if (mOffscreen) mOffscreen->unlockFocus();
    mOffscreen = nullptr;
  }

private:
  UFOffscreenBitmapGraphicsContext* mOffscreen;
};

// The image's focus and the Quartz state saved inside it, given back on every path.
class ImageFocusGuard {
public:
  // The image is used unchecked and not retained, so it must be non-null and outlive the guard.
  explicit ImageFocusGuard(NSImage* image) : mImage(image) { mImage->lockFocus(); }
  ~ImageFocusGuard() { mImage->unlockFocus(); }
  ImageFocusGuard(const ImageFocusGuard&) = delete;
  ImageFocusGuard& operator=(const ImageFocusGuard&) = delete;

private:
  NSImage* mImage;
};

// Undoes colour, alpha, line width and clip changes made in its scope. A null context turns both
// the save and the restore into no-ops, so the pair stays balanced.
class GStateGuard {
public:
  explicit GStateGuard(CGContextRef c) : mContext(c) {
    if (mContext) CGContextSaveGState(mContext);
  }
  ~GStateGuard() {
    if (mContext) CGContextRestoreGState(mContext);
  }
  GStateGuard(const GStateGuard&) = delete;
  GStateGuard& operator=(const GStateGuard&) = delete;

private:
  CGContextRef mContext;
};

// The centre picture of either face family: the PDF branch when the bundle has a PDF of that name, else
// the image branch, each an operation the face's class may replace.
template <class Face>
void DrawCentrePicture(Face* face, NSString* name, CGRect rect) {
  // A template because the button and control faces share no base class that declares the two
  // drawing operations. A nil or empty name is a face without a picture, not an error.
  if (!name || name->length() == 0 || !CurrentQuartzContext()) return;
  if (CFURLRef pdf = CoreGraphics::CopyMainBundleResourceURL(name->CFString(), CFSTR("pdf"))) {
    face->drawPDFImageNamedURL_withinRect(pdf, rect);
    CFRelease(pdf);
    return;
  }
  face->drawBundleImageNamed_withinRect(name, rect);
}

void DrawPDFCentre(CFURLRef url, CGRect rect) {
  CGContextRef c = CurrentQuartzContext();
  if (!c || !url) return;
  GStateGuard saved(c);
  CoreGraphics::DrawPDFPageInRect(c, url, rect.origin, rect.size, 1.0, 1.0);
}

void DrawImageCentre(NSString* name, CGRect rect) {
  // Source-in multiplies the picture by the alpha already in the destination, so the background
  // must be drawn first; over transparent pixels nothing would show. NSZeroRect means the whole
  // picture.
  if (NSImage* picture = name ? NSImage::imageNamed(name) : nil)
    picture->drawAtPoint_fromRect_operation_fraction(rect.origin, NSZeroRect, NSCompositingOperationSourceIn, 1.0);
}

}  // namespace

// Also runs for prototypes that never went through initWithSize, so Destruct has to accept a mask
// context that was not constructed.
NUCIButtonImage::~NUCIButtonImage() { _maskContext.Destruct(); }

// Allocates without initialising, which is enough for asking virtual functions. An object of an
// unrelated class is released here, so a nil result leaves nothing for the caller to free.
// drawnImageNamed uses the same object as the allocation step before initWithSize.
NUCIButtonImage* NUCIButtonImage::classPrototype(Class C) {
  id object = C ? NS::Alloc(C) : nil;
  auto* prototype = dynamic_cast<NUCIButtonImage*>(object);
  if (!prototype && object) object->release();
  return prototype;
}

NUCIButtonImage* NUCIButtonImage::initWithSize(NSSize size) {
  if (!NSImage::initWithSize(size)) return nil;
  // Fractions are cut off, so 40.7 gives a 40-pixel mask. A mask that cannot be built does not
  // fail the image; the shaded faces test for it before marking.
  if (_maskContext.Construct(int(size.width), int(size.height))) _maskContext.MakeOpaque();
  return this;
}

NUCIButtonImage* NUCIButtonImage::imageNamed_sizePixels_forState(Class C, NSString* name, NSSize size,
                                                                 NSInteger state) {
  // Nothing is cached: each call draws a new face.
  return drawnImageNamed_sizePixels_forState(C, name, size, state);
}

NUCIButtonImage* NUCIButtonImage::drawnImageNamed_sizePixels_forState(Class C, NSString* name, NSSize size,
                                                                      NSInteger state) {
  NUCIButtonImage* image = classPrototype(C);
  if (!image || !image->initWithSize(size)) return nil;
  // From here on each return hands out an autoreleased image. The early returns below give one
  // without a representation.
  image->autorelease();
  UFOffscreenBitmapGraphicsContext* offscreen =
      UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels(size);
  if (!offscreen) return image;
  try {
    if (!offscreen->lockFocusAndEraseTransparent(YES)) return image;
    // Created after the lock has succeeded, so a failed lock is not followed by an unlock.
    FocusGuard focus(offscreen);
    CGContextRef bitmap = offscreen->graphicsContext();
    // Example for 64 by 64 with margin 3: the opaque bounds are (3, 3, 58, 58); drawBackgroundRect
    // takes a further 1.5 off each side, leaving 55, and returns a centred square of 0.98 * 55 =
    // 53.9 at 5.05; the picture gets 0.9 * 53.9 = 48.51 at about 7.75.
    const float margin = image->transparentMarginWidthPixels();
    CGRect opaque = opaqueBoundsWithinButtonRect_margin(CGRectMake(0, 0, size.width, size.height), margin);
    CGRect background = image->drawBackgroundRect_forState_margin(opaque, state, margin);
    CGRect picture = image->imageRectWithinBackgroundShapeRect(background);
    // The opacity applies to the centre picture alone: the background is already drawn, and the
    // alpha goes back to 1 straight after.
    CGContextSetAlpha(bitmap, image->backgroundImageOpacityForState(state));
    image->drawImageNamed_withinRect(name, picture);
    CGContextSetAlpha(bitmap, 1.0);
    // The representation is taken once the focus is given back. On an exception the guard has
    // already done so during unwinding, so the handler can do the same.
    focus.unlock();
    if (NSBitmapImageRep* rep = offscreen->bitmapImageRep()) image->addRepresentation(rep);
  } catch (const NS::Exception& e) {
    // A face that fails halfway keeps what was drawn up to then. Other exception types pass
    // through, after the guard has returned the focus.
    NSLog("NUCIButtonImage::drawnImageNamed:%@ exception:%@\n"_ns, name, e.exception());
    if (NSBitmapImageRep* rep = offscreen->bitmapImageRep()) image->addRepresentation(rep);
  }
  return image;
}

color_4D NUCIButtonImage::backgroundFillColorForState(NSInteger state) const {
  if (state == 1) {
    // The tint is converted first because AppKit's red, green and blue accessors need a colour in
    // an RGB space. If the conversion gives nil, the on state falls back to the grey below.
    NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint())
                        ->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    if (tint)
      return {float(tint->redComponent()), float(tint->greenComponent()), float(tint->blueComponent()), 1.0f};
  }
  float g = backgroundGreyChannelValue();
  return {g, g, g, 0.9f};
}

color_4D NUCIButtonImage::backgroundEraseColor() const {
  float g = backgroundGreyChannelValue();
  // Same grey as the fill but fully opaque, so erasing covers whatever lies beneath.
  return {g, g, g, 1.0f};
}

CGRect NUCIButtonImage::rectWithMargin_withMargin(CGRect r, float m) {
  // Here m is the total for both sides: width 58 with m = 3 becomes 55, shifted by 1.5.
  // opaqueBoundsWithinButtonRect takes m from each side instead.
  return CGRectMake(r.origin.x + m / 2, r.origin.y + m / 2, r.size.width - m, r.size.height - m);
}

CGRect NUCIButtonImage::opaqueBoundsWithinButtonRect_margin(CGRect r, float m) {
  // Nothing is clamped, so width and height must exceed 2 * m for a usable result; 64 with m = 3
  // leaves 58.
  return CGRectMake(r.origin.x + m, r.origin.y + m, r.size.width - 2 * m, r.size.height - 2 * m);
}

CGRect NUCIButtonImage::imageRectWithinBackgroundShapeRect(CGRect r) const {
  return SquareCentredIn(r, 0.9 * std::min(r.size.width, r.size.height));
}

CIFilter* NUCIButtonImage::glowingButtonsFilterWithDefaultsForState(NSInteger state) {
  if (state != 1) return nil;
  CIFilter* bloom = CIFilter::filterWithName("CIBloom"_ns);
  if (!bloom) return nil;
  // The defaults go in first, otherwise they would overwrite the radius and intensity set below.
  bloom->setDefaults();
  bloom->setValue_forKey(NSNumber::numberWithFloat(1.1f), kCIInputRadiusKey);
  bloom->setValue_forKey(NSNumber::numberWithFloat(0.9f), kCIInputIntensityKey);
  return bloom;
}

color_4D NUCIButtonImage::lightEmittingDiodeColorForState(NSInteger state) const {
  return state == 1 ? color_4D{0.1f, 0.85f, 0.1f, 1.0f} : color_4D{0.3f, 0.3f, 0.3f, 0.5f};
}

CGRect NUCIButtonImage::lightEmittingDiodePositionForRect(CGRect r) const {
  // A 50-pixel square gets a light of 8 pixels in its centre.
  return SquareCentredIn(r, 0.16 * std::min(r.size.width, r.size.height));
}

void NUCIButtonImage::drawLightEmittingDiodeShape_lightRect(CGContextRef c, CGRect r) const {
  // Colours and line width are already set by drawLightEmittingDiode, so an override changes just
  // the outline of the light.
  CGContextFillEllipseInRect(c, r);
  CGContextStrokeEllipseInRect(c, r);
}

void NUCIButtonImage::drawLightEmittingDiode_rect_forState(CGContextRef c, CGRect r, NSInteger state) const {
  CGRect light = lightEmittingDiodePositionForRect(r);
  // These settings are not restored here; the saved state in drawBackgroundRect undoes them once
  // the whole shape is drawn.
  SetFill(c, lightEmittingDiodeColorForState(state));
  SetStroke(c, state == 1 ? color_4D{1, 1, 1, 0.5f} : color_4D{0, 0, 0, 0.3f});
  CGContextSetLineWidth(c, 0.5);
  drawLightEmittingDiodeShape_lightRect(c, light);
}

CGSize NUCIButtonImage::defaultGradientRangeForState(NSInteger state) const {
  // The shaded faces turn to a flat shape for state 1 before asking for a gradient, so from them
  // the second pair applies to states such as -1.
  return state == 0 ? CGSizeMake(0.28, 0.52) : CGSizeMake(0.35, 0.65);
}

CGRect NUCIButtonImage::drawBackgroundRect_forState_margin(CGRect rect, NSInteger state, float margin) {
  CGContextRef c = CurrentQuartzContext();
  // Without a context the picture rectangle derived from this result is empty too.
  if (!c) return CGRectZero;
  GStateGuard saved(c);
  SetFill(c, backgroundFillColorForState(state));
  SetStroke(c, backgroundStrokeColorForState(state));
  // With the default width of 0.125 the line is 1.5625 wide.
  CGContextSetLineWidth(c, backgroundStrokeWidthForState(state) * 12.5);
  CGRect inner = rectWithMargin_withMargin(rect, margin);
  CGRect square = SquareCentredIn(inner, std::min(inner.size.width, inner.size.height) * 0.98);
  drawBackgroundShape_rect_forState(c, square, state);
  // The caller places the centre picture inside this square, so it must be the one actually drawn.
  return square;
}

void NUCIButtonImage::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r, NSInteger) {
  // Fills without an outline; the stroke colour and width set by drawBackgroundRect matter to
  // overriding shapes.
  CGContextFillRect(c, r);
}

void NUCIButtonImage::eraseBackgroundShape_rect(CGContextRef c, CGRect r) {
  // Keeps the erase colour from replacing the fill colour the caller has set. An override should
  // cover the same outline as its drawn shape.
  GStateGuard saved(c);
  SetFill(c, backgroundEraseColor());
  CGContextFillRect(c, r);
}

void NUCIButtonImage::drawGradientMaskShape_rect_forState_insetPixels(CGContextRef c, CGRect r, NSInteger state,
                                                                      float inset) {
  // Built from the mask context as it stands, so the shape has to be marked before this call. The
  // image is owned here and released below; without one no gradient is drawn.
  CGImageRef mask = _maskContext.ConstructCGImage(nullptr);
  if (!mask) return;
  // The inset counts on each side: 1 makes the rectangle 2 narrower and 2 lower. Zero or less
  // leaves it unchanged.
  if (inset > 0) r = CGRectMake(r.origin.x + inset, r.origin.y + inset, r.size.width - 2 * inset, r.size.height - 2 * inset);
  CGSize range = defaultGradientRangeForState(state);
  CoreGraphics::DrawAxialGradientInRect(c, r.origin, r.size, mask, range.width, range.height);
  CGImageRelease(mask);
}

void NUCIButtonImage::drawImageNamed_withinRect(NSString* name, CGRect rect) { DrawCentrePicture(this, name, rect); }

void NUCIButtonImage::drawPDFImageNamedURL_withinRect(CFURLRef url, CGRect rect) { DrawPDFCentre(url, rect); }

void NUCIButtonImage::drawBundleImageNamed_withinRect(NSString* name, CGRect rect) { DrawImageCentre(name, rect); }

// Ellipse faces.
void NUCIRoundButtonImage::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r, NSInteger) {
  // The outline goes on after the fill, which would otherwise cover its inner half.
  CGContextFillEllipseInRect(c, r);
  CGContextStrokeEllipseInRect(c, r);
}

void NUCIRoundButtonImage::eraseBackgroundShape_rect(CGContextRef c, CGRect r) {
  GStateGuard saved(c);
  SetFill(c, backgroundEraseColor());
  // An ellipse rather than the full rectangle, so the corners outside the face stay transparent.
  CGContextFillEllipseInRect(c, r);
}

// Rounded-rectangle faces: the radius from the drawn square, not from the image.
float NUCIRoundRectButtonImage::roundRectCornerRadiusForButtonSizePixels(CGSize size) {
  // The limit is inclusive. A 72-pixel button with margin 3 draws a square of 0.98 * 63 = 61.74
  // and gets 8; an 80-pixel one draws 69.58 and gets 12.
  return std::min(size.width, size.height) <= 64 ? 8.0f : 12.0f;
}

void NUCIRoundRectButtonImage::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r, NSInteger state) {
  CoreGraphics::DrawRoundRect(c, float(r.origin.x), float(r.origin.y), float(r.size.width), float(r.size.height),
                              backgroundStrokeWidthForState(state), roundRectCornerRadiusForButtonSizePixels(r.size));
}

void NUCIRoundRectButtonImage::eraseBackgroundShape_rect(CGContextRef c, CGRect r) {
  GStateGuard saved(c);
  SetFill(c, backgroundEraseColor());
  // Passes a stroke width of 0, where drawing passes the class's width, with the same radius so
  // both outlines match.
  CoreGraphics::DrawRoundRect(c, float(r.origin.x), float(r.origin.y), float(r.size.width), float(r.size.height), 0,
                              roundRectCornerRadiusForButtonSizePixels(r.size));
}

// Shaded faces: the shape marks the mask, the grey gradient is drawn through it.
void NUCIRoundRectGradientButtonImage::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r, NSInteger state) {
  // The on state is a flat shape in the colours already set, with no mask or gradient.
  if (state == 1) return NUCIRoundRectButtonImage::drawBackgroundShape_rect_forState(c, r, state);
  // The mask shape is slightly smaller and shifted: a side of 53.9 becomes 53.09, starting about
  // 0.40 + 0.75 = 1.15 inside r's origin.
  CGRect q = SquareCentredIn(r, std::min(r.size.width, r.size.height) * 0.985);
  q.origin.x += 0.75;
  q.origin.y += 0.75;
  if (_maskContext.mContext) NUCIRoundRectButtonImage::drawBackgroundShape_rect_forState(_maskContext.mContext, q, state);
  // Lays an opaque grey base under the gradient.
  eraseBackgroundShape_rect(c, r);
  // The shape call below both fills and outlines; an almost transparent fill leaves the grey base
  // visible and adds little but the outline.
  SetFill(c, {0.0001f, 0.0001f, 0.0001f, 0.0001f});
  // The class is named explicitly because an ordinary virtual call would come back to this
  // function without end.
  NUCIRoundRectButtonImage::drawBackgroundShape_rect_forState(c, r, state);
  drawGradientMaskShape_rect_forState_insetPixels(c, r, state, 0);
}

void NUCIRoundGradientButtonImage::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r, NSInteger state) {
  if (state == 1) return NUCIRoundButtonImage::drawBackgroundShape_rect_forState(c, r, state);
  CGRect q = SquareCentredIn(r, std::min(r.size.width, r.size.height) * 0.995);
  // The ellipse is marked unshifted and without an outline, at 0.995 of the side: 53.9 becomes
  // 53.63.
  if (_maskContext.mContext) CGContextFillEllipseInRect(_maskContext.mContext, q);
  eraseBackgroundShape_rect(c, r);
  SetFill(c, {0.0001f, 0.0001f, 0.0001f, 0.0001f});
  NUCIRoundButtonImage::drawBackgroundShape_rect_forState(c, r, state);
  drawGradientMaskShape_rect_forState_insetPixels(c, r, state, 0);
}

// The hardware look.
CIFilter* NU70sHardwareButtonImage::filterWithDefaultsForState(NSInteger state) const {
  // The helper answers nil for anything but 1, so a mixed state does not glow either.
  return state == 0 ? nil : glowingButtonsFilterWithDefaultsForState(state);
}

void NU70sHardwareButtonImage::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r, NSInteger) {
  // Passing 0 keeps the shaded body in both states; the on state differs through the glow filter,
  // which the button applies when drawing.
  NUCIRoundRectGradientButtonImage::drawBackgroundShape_rect_forState(c, r, 0);
}

CGRect NU70sHardwareButtonImageWithGreenLED::lightEmittingDiodePositionForRect(CGRect r) const {
  // The size comes from the base class's rule, not from this override. Just r's size enters the
  // position: 50 by 50 gives side 8 at (40, 40).
  CGFloat side = NUCIButtonImage::lightEmittingDiodePositionForRect(r).size.width;
  return CGRectMake(r.size.width - 1.25 * side, r.size.height - 1.25 * side, side, side);
}

void NU70sHardwareButtonImageWithGreenLED::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r,
                                                                            NSInteger state) {
  NU70sHardwareButtonImage::drawBackgroundShape_rect_forState(c, r, 0);
  // The light gets the real state and is drawn last, so it lies on top of the body.
  drawLightEmittingDiode_rect_forState(c, r, state);
}

color_4D NU70sHardwareRecordButtonImage::lightEmittingDiodeColorForState(NSInteger state) const {
  return state == 1 ? color_4D{0.85f, 0.1f, 0.1f, 1.0f} : color_4D{0.3f, 0.3f, 0.3f, 0.5f};
}

CGRect NU70sHardwareRecordButtonImage::lightEmittingDiodePositionForRect(CGRect r) const {
  // Larger than the base light: a 50-pixel square gets 20 pixels, still centred.
  return SquareCentredIn(r, 0.4 * std::min(r.size.width, r.size.height));
}

void NU70sHardwareRecordButtonImage::drawBackgroundShape_rect_forState(CGContextRef c, CGRect r, NSInteger state) {
  // Passing 0 avoids the flat shape the round face would draw for state 1. Fill, stroke and
  // picture opacity ignore the state as well, so the light alone tells on from off.
  NU70sHardwareRoundButtonImage::drawBackgroundShape_rect_forState(c, r, 0);
  drawLightEmittingDiode_rect_forState(c, r, state);
}

void NU70sHardwareRecordButtonImageWithSquareLED::drawLightEmittingDiodeShape_lightRect(CGContextRef c,
                                                                                        CGRect r) const {
  // No outline is drawn, so the stroke colour set by the caller has no effect here.
  CGContextFillRect(c, r);
}

// Control faces.
NUCIControlImage::~NUCIControlImage() { _maskContext.Destruct(); }

NUCIControlImage* NUCIControlImage::imageWithSize_forState(Class C, NSSize size, NSInteger state) {
  id object = C ? NS::Alloc(C) : nil;
  auto* image = dynamic_cast<NUCIControlImage*>(object);
  if (!image) {
    if (object) object->release();
    return nil;
  }
  // Initialisation may return nil, so the result replaces the pointer and is tested before
  // autorelease.
  image = image->initWithSize_forState(size, state);
  return image ? static_cast<NUCIControlImage*>(image->autorelease()) : nil;
}

NUCIControlImage* NUCIControlImage::initWithSize_forState(NSSize size, NSInteger state) {
  if (!NSImage::initWithSize(size)) return nil;
  // Unlike a button face, a control face without its mask is returned undrawn.
  if (!_maskContext.Construct(int(size.width), int(size.height))) return this;
  _maskContext.MakeOpaque();
  // Declared outside the try block, so the image keeps its focus through the handler, while the
  // Quartz state saved inside is restored first.
  ImageFocusGuard focus(this);
  try {
    CGContextRef c = CurrentQuartzContext();
    GStateGuard saved(c);
    if (c) CGContextClearRect(c, CGRectMake(0, 0, size.width, size.height));
    // Reaches the subclass's override, as the object is fully constructed by now; the base version
    // draws nothing.
    drawInRect_forState(CGRectMake(0, 0, size.width, size.height), state);
  } catch (const NS::Exception& e) {
    // The exception stops here: the caller still gets the image, with whatever was drawn before
    // it.
    NSLog("NUCIControlImage::initWithSize:drawContents: exception:%@\n"_ns, e.exception());
  }
  return this;
}

void NUCIControlImage::drawImageNamed_withinRect(NSString* name, CGRect rect) { DrawCentrePicture(this, name, rect); }

void NUCIControlImage::drawPDFImageNamedURL_withinRect(CFURLRef url, CGRect rect) { DrawPDFCentre(url, rect); }

void NUCIControlImage::drawBundleImageNamed_withinRect(NSString* name, CGRect rect) { DrawImageCentre(name, rect); }

// The result can be null, as the test in drawGradientMaskShape allows for, so check it before use.
CGImageRef NUCIControlImage::createMaskImageFromMaskContext() const { return _maskContext.ConstructCGImage(nullptr); }
