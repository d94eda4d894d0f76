// UFOffscreenBitmapGraphicsContext: an RGBA bitmap (8 bits a sample, alpha first, premultiplied) with a Cocoa
// graphics context on it, sized in pixels, or in points times the main screen's backing scale. Between
// lockFocus and unlockFocus it is the thread's current graphics context, so ordinary drawing calls land in
// it; image hands the pixels out (one point a pixel). The bitmap is made once and keeps its pixels between
// lock periods.
#pragma once

#include <AppKit/AppKit.h>

bool import_UFOffscreenBitmapGraphicsContext();

class UFOffscreenBitmapGraphicsContext : public NSObject {
  NS_DECLARE_CLASS(UFOffscreenBitmapGraphicsContext, NSObject)

public:
  ~UFOffscreenBitmapGraphicsContext() override;
  static UFOffscreenBitmapGraphicsContext* offscreenBitmapContextWithSizePixels(NSSize sizePixels);
  static UFOffscreenBitmapGraphicsContext* offscreenBitmapContextWithSizePoints(NSSize sizePoints);
  // The screen's backing scale factor when it answers backingScaleFactor, else 1.
  static CGFloat scaleForRetinaDisplay(id screen);

  UFOffscreenBitmapGraphicsContext* initWithSizePixels(NSSize sizePixels);
  // The bitmap is the integer parts of the size; when it cannot be made (a side below one pixel), the object
  // has no graphics context and every lockFocus answers nil.
  UFOffscreenBitmapGraphicsContext* initWithSizePixels_colorSpaceName(NSSize sizePixels, NSString* colorSpaceName);

  // Setting the size does not remake the bitmap.
  NSSize sizePixels() const { return mSizePixels; }
  void setSizePixels(NSSize size) { mSizePixels = size; }
  NSBitmapImageRep* bitmapImageRep() const;  // atomic accessors
  void setBitmapImageRep(NSBitmapImageRep* rep);
  NSGraphicsContext* bitmapContext() const;
  void setBitmapContext(NSGraphicsContext* context);
  NSGraphicsContext* savedContext() const;
  void setSavedContext(NSGraphicsContext* context);

  BOOL isLocked() const;
  CGContextRef graphicsContext() const;
  // The bitmap context, made current (the previous context is kept); nil when locked already or without a
  // bitmap. With erase, the whole size is cleared to transparent first.
  NSGraphicsContext* lockFocus() { return lockFocusAndEraseTransparent(NO); }
  NSGraphicsContext* lockFocusAndEraseTransparent(BOOL erase);
  // Makes the context that was current at lockFocus current again.
  void unlockFocus();
  // An image of sizePixels points holding the bitmap; nil without one.
  NSImage* image() const;

private:
  NSSize mSizePixels{};
  NSBitmapImageRep* mBitmapImageRep = nullptr;
  NSGraphicsContext* mBitmapContext = nullptr;
  NSGraphicsContext* mSavedContext = nullptr;
  // Locked, also when no context was current at lockFocus (then there is no saved context to tell).
  BOOL mLocked = NO;
};
