// NSGraphicsContext: the Cocoa face of a Quartz context. Each thread has a current context, into which
// NSRectFill, NSColor's set and images draw; +saveGraphicsState / +restoreGraphicsState keep a per-thread
// stack of contexts together with their Quartz graphics states.
#pragma once

#include "NSGraphics.h"

class CIContext;
class NSBitmapImageRep;
class NSWindow;

class NSGraphicsContext : public NSObject {
  NS_DECLARE_CLASS(NSGraphicsContext, NSObject)

public:
  ~NSGraphicsContext() override;

  static NSGraphicsContext* currentContext();
  static void setCurrentContext(NSGraphicsContext* context);
  static BOOL currentContextDrawingToScreen();
  // Saves the graphics state of the current context and pushes the context; restore pops it, restores its
  // graphics state and makes it current again.
  static void saveGraphicsState();
  static void restoreGraphicsState();

  // A context drawing into the rep's pixels (8-bit RGB with premultiplied alpha, or grey); nil for a
  // layout Quartz cannot draw into (planar, 24 bits a pixel, alpha not premultiplied).
  static NSGraphicsContext* graphicsContextWithBitmapImageRep(NSBitmapImageRep* rep);
  static NSGraphicsContext* graphicsContextWithGraphicsPort_flipped(void* graphicsPort, BOOL flipped);
  static NSGraphicsContext* graphicsContextWithCGContext_flipped(CGContextRef context, BOOL flipped);
  // The context of a window's backing store (windows make theirs).
  static NSGraphicsContext* graphicsContextWithWindow(NSWindow* window);

  void* graphicsPort() const { return mContext; }
  CGContextRef CGContext() const { return mContext; }
  BOOL isFlipped() const { return mFlipped; }
  BOOL isDrawingToScreen() const { return mDrawingToScreen; }
  // -saveGraphicsState / -restoreGraphicsState (the class methods have the names): the Quartz state only.
  void instance_saveGraphicsState();
  void instance_restoreGraphicsState();
  void flushGraphics() { CGContextFlush(mContext); }
  // The Core Image context that draws into this context's Quartz context, made on first use.
  ::CIContext* CIContext();

  NSCompositingOperation compositingOperation() const { return mOperation; }
  void setCompositingOperation(NSCompositingOperation operation);
  NSImageInterpolation imageInterpolation() const { return mInterpolation; }
  void setImageInterpolation(NSImageInterpolation interpolation);
  BOOL shouldAntialias() const { return mAntialias; }
  void setShouldAntialias(BOOL antialias);

private:
  friend class NSWindow;  // makes its backing store's context, drawing to the screen
  static NSGraphicsContext* make(CGContextRef context, BOOL flipped, BOOL screen);
  CGContextRef mContext = nullptr;  // retained
  NSBitmapImageRep* mBitmap = nullptr;  // retained: the pixels under the context
  ::CIContext* mCIContext = nullptr;  // retained
  BOOL mFlipped = NO;
  BOOL mDrawingToScreen = NO;
  BOOL mAntialias = YES;
  NSCompositingOperation mOperation = NSCompositingOperationSourceOver;
  NSImageInterpolation mInterpolation = NSImageInterpolationDefault;
};
