// NSImageRep: one representation of an image, with a size in points and a size in pixels. Bitmaps
// (NSBitmapImageRep.h) are the representations this stand-in has.
#pragma once

#include "NSGraphics.h"

class NSImageRep : public NSObject {
  NS_DECLARE_CLASS(NSImageRep, NSObject)

public:
  NSSize size() const { return mSize; }
  void setSize(NSSize size) { mSize = size; }
  NSInteger pixelsWide() const { return mPixelsWide; }
  NSInteger pixelsHigh() const { return mPixelsHigh; }
  NSInteger bitsPerSample() const { return mBitsPerSample; }
  BOOL hasAlpha() const { return mHasAlpha; }
  BOOL isOpaque() const { return !mHasAlpha; }
  NSString* colorSpaceName() const { return mColorSpaceName; }

  // Draws the rep with its size at the origin (or into the rectangle) of the current context; NO when
  // there is no current context or nothing to draw.
  virtual BOOL draw();
  BOOL drawAtPoint(NSPoint point);
  BOOL drawInRect(NSRect rect);
  // The pixels as a Quartz image, owned by the rep (nil when there are none).
  virtual CGImageRef CGImage() const { return nullptr; }

protected:
  NSSize mSize{};
  NSInteger mPixelsWide = 0;
  NSInteger mPixelsHigh = 0;
  NSInteger mBitsPerSample = 0;
  BOOL mHasAlpha = NO;
  NSString* mColorSpaceName = nullptr;  // one of the constant names
};
