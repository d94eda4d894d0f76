/*
 * Lets ordinary Cocoa drawing go into a bitmap in memory. The initializer makes the bitmap and a
 * graphics context on it; lockFocus remembers the thread's current context and puts this one in
 * its place, unlockFocus puts the old one back, and image wraps the bitmap for use elsewhere. The
 * current context belongs to a thread, so a lock and its unlock must run on the same one.
 */
#include "UFOffscreenBitmapGraphicsContext.h"

#include <Foundation/NSPropertySetters.h>

bool import_UFOffscreenBitmapGraphicsContext() { return true; }

NS_DEFINE_CLASS(UFOffscreenBitmapGraphicsContext, c) {
  c.classMethod("offscreenBitmapContextWithSizePixels:", &UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels);
  c.classMethod("offscreenBitmapContextWithSizePoints:", &UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePoints);
  c.classMethod("scaleForRetinaDisplay:", &UFOffscreenBitmapGraphicsContext::scaleForRetinaDisplay);
  c.property("sizePixels", &UFOffscreenBitmapGraphicsContext::sizePixels, &UFOffscreenBitmapGraphicsContext::setSizePixels);
  c.method("isLocked", &UFOffscreenBitmapGraphicsContext::isLocked);
  c.method("lockFocus", &UFOffscreenBitmapGraphicsContext::lockFocus);
  c.method("lockFocusAndEraseTransparent:", &UFOffscreenBitmapGraphicsContext::lockFocusAndEraseTransparent);
  c.method("unlockFocus", &UFOffscreenBitmapGraphicsContext::unlockFocus);
  c.property("image", &UFOffscreenBitmapGraphicsContext::image);
}

UFOffscreenBitmapGraphicsContext::~UFOffscreenBitmapGraphicsContext() {
  setSavedContext(nil);
  setBitmapContext(nil);
  setBitmapImageRep(nil);
}

// The result is autoreleased, so a caller that wants to keep it must retain it.
UFOffscreenBitmapGraphicsContext* UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePixels(NSSize sizePixels) {
  UFOffscreenBitmapGraphicsContext* context = alloc()->initWithSizePixels(sizePixels);
  return context ? context->autorelease() : nil;
}

// With a backing scale of 2, a size of 100 by 50 points becomes 200 by 100 pixels. Without a main
// screen the scale is 1.
UFOffscreenBitmapGraphicsContext* UFOffscreenBitmapGraphicsContext::offscreenBitmapContextWithSizePoints(NSSize sizePoints) {
  const CGFloat s = scaleForRetinaDisplay(NSScreen::mainScreen());
  return offscreenBitmapContextWithSizePixels(NSMakeSize(sizePoints.width * s, sizePoints.height * s));
}

CGFloat UFOffscreenBitmapGraphicsContext::scaleForRetinaDisplay(id screen) {
  // The selector is tested first because the screen comes as a plain id; its answer arrives boxed
  // and is unwrapped to a number.
  if (screen && screen->respondsToSelector("backingScaleFactor"_sel))
    return CGFloat(NS::UnboxDouble(screen->performSelector("backingScaleFactor"_sel)));
  return 1.0;
}

UFOffscreenBitmapGraphicsContext* UFOffscreenBitmapGraphicsContext::initWithSizePixels(NSSize sizePixels) {
  return initWithSizePixels_colorSpaceName(sizePixels, NSDeviceRGBColorSpace);
}

// A width of 100.9 makes a bitmap 100 pixels wide, while mSizePixels keeps 100.9. Null planes let
// the bitmap allocate its own memory, and the two closing zeros let AppKit work out the row and
// pixel sizes.
UFOffscreenBitmapGraphicsContext* UFOffscreenBitmapGraphicsContext::initWithSizePixels_colorSpaceName(
    NSSize sizePixels, NSString* colorSpaceName) {
  if (!init()) return nil;
  mSizePixels = sizePixels;
  NSBitmapImageRep* rep = NSBitmapImageRep::alloc()->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
      nullptr, NSInteger(sizePixels.width), NSInteger(sizePixels.height), 8, 4, YES, NO, colorSpaceName,
      NSBitmapFormatAlphaFirst, 0, 0);
  if (rep) {
    setBitmapImageRep(rep);
    // The setter above holds its own reference, so the one from alloc can go and rep is still
    // valid on the next line.
    rep->release();
    setBitmapContext(NSGraphicsContext::graphicsContextWithBitmapImageRep(rep));
  }
  return this;
}

NSBitmapImageRep* UFOffscreenBitmapGraphicsContext::bitmapImageRep() const { return NS::GetAtomic(this, mBitmapImageRep); }
void UFOffscreenBitmapGraphicsContext::setBitmapImageRep(NSBitmapImageRep* rep) { NS::SetRetainedAtomic(this, mBitmapImageRep, rep); }
NSGraphicsContext* UFOffscreenBitmapGraphicsContext::bitmapContext() const { return NS::GetAtomic(this, mBitmapContext); }
void UFOffscreenBitmapGraphicsContext::setBitmapContext(NSGraphicsContext* context) { NS::SetRetainedAtomic(this, mBitmapContext, context); }
NSGraphicsContext* UFOffscreenBitmapGraphicsContext::savedContext() const { return NS::GetAtomic(this, mSavedContext); }
void UFOffscreenBitmapGraphicsContext::setSavedContext(NSGraphicsContext* context) { NS::SetRetainedAtomic(this, mSavedContext, context); }

BOOL UFOffscreenBitmapGraphicsContext::isLocked() const { return mLocked; }

// Null when the bitmap could not be made.
CGContextRef UFOffscreenBitmapGraphicsContext::graphicsContext() const {
  NSGraphicsContext* context = bitmapContext();
  return context ? context->CGContext() : nullptr;
}

// Locks do not nest or count: a second call before unlockFocus gets nil and changes nothing. A
// caller given nil must not call unlockFocus, since that would end the lock of whoever holds it.
NSGraphicsContext* UFOffscreenBitmapGraphicsContext::lockFocusAndEraseTransparent(BOOL erase) {
  NSGraphicsContext* context = bitmapContext();
  if (mLocked || !context) return nil;
  // The old context has to be read before setCurrentContext replaces it. It may be nil, which is
  // why mLocked and not the saved context tells whether a lock is held.
  setSavedContext(NSGraphicsContext::currentContext());
  mLocked = YES;
  NSGraphicsContext::saveGraphicsState();
  NSGraphicsContext::setCurrentContext(context);
  // Clears by mSizePixels as it stands now, which setSizePixels may have changed since the bitmap
  // was made.
  if (erase) CGContextClearRect(context->CGContext(), CGRectMake(0, 0, mSizePixels.width, mSizePixels.height));
  return context;
}

// Without a lock this does nothing. The graphics state saved by the lock is restored first, then
// the remembered context is made current, even if that is nil, and only then let go.
void UFOffscreenBitmapGraphicsContext::unlockFocus() {
  if (!mLocked) return;
  NSGraphicsContext::restoreGraphicsState();
  NSGraphicsContext::setCurrentContext(savedContext());
  setSavedContext(nil);
  mLocked = NO;
}

// The image shares the bitmap instead of copying its pixels, so later drawing in this context may
// show up in it. Its size in points equals the pixel size: 200 by 100 pixels give an image of 200
// by 100 points, whatever the screen's scale.
NSImage* UFOffscreenBitmapGraphicsContext::image() const {
  NSBitmapImageRep* rep = bitmapImageRep();
  if (!rep) return nil;
  NSImage* image = NSImage::alloc()->initWithSize(mSizePixels);
  image->addRepresentation(rep);
  return image->autorelease();
}
