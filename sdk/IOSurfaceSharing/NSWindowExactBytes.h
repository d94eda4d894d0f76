// The shared window of the window-pixel transport: a borderless window, never shown, shared read-only with
// the window server, whose view shows one image at 1:1 so that the server holds exactly its pixels.
#pragma once

#include <AppKit/AppKit.h>

class NSViewExactBytes : public NSView {
  NS_DECLARE_CLASS(NSViewExactBytes, NSView)

public:
  ~NSViewExactBytes() override;
  BOOL isOpaque() const override { return YES; }
  BOOL wantsDefaultClipping() const { return NO; }

  // Synchronised on the view; setting it redraws the view at once.
  CGImageRef imageDataWritten() const;
  CGImageRef imageDataWrittenCopy() const;  // retained
  void setImageDataWritten(CGImageRef image);
  void imageDataWrittenChanged();

  void drawRect(NSRect dirtyRect) override;
  void drawRect_imageDataRect_clearRect(NSRect dirtyRect, CGRect imageRect, BOOL clear);
  CGRect imageDataWrittenMaximumRect() const;
  CGRect boundsCG() const;

  // The view's pixels read back (owned by bitmapDataRead).
  CGImageRef imageDataRead();
  CGImageRef lastImageDataRead() const;
  NSBitmapImageRep* bitmapDataRead() const { return mBitmapDataRead; }
  CGRect imageDataRect() const { return mImageDataRect; }
  void setImageDataRect(CGRect rect) { mImageDataRect = rect; }

private:
  CGImageRef mImageDataWritten = nullptr;        // retained
  NSBitmapImageRep* mBitmapDataRead = nullptr;  // retained
  CGRect mImageDataRect{};
};

class NSWindowExactBytes : public NSWindow {
  NS_DECLARE_CLASS(NSWindowExactBytes, NSWindow)

public:
  ~NSWindowExactBytes() override;
  NSWindowExactBytes* initWithRawDataSizeBytes(uint32_t rawDataSizeBytes);
  NSWindowExactBytes* initWithContentRect(NSRect contentRect);
  static NSRect calculatedContentRectFromRawDataSizeBytes(uint32_t rawDataSizeBytes);
  static Class defaultViewDataClass();
  void createContentViewWithContentRect(NSRect contentRect);

  uint32_t rawDataSizeBytes() const { return mRawDataSizeBytes; }
  NSString* abstractWindowName() const { return title(); }
  void setAbstractWindowName(NSString* name) { setTitle(name); }
  static NSSet* keyPathsForValuesAffectingAbstractWindowName();
  NSViewExactBytes* viewExactBytes() const { return dynamic_cast<NSViewExactBytes*>(contentView()); }

  // Gives the image to the view and flushes the window; whether the view holds an image.
  BOOL writeImageData(CGImageRef image);

  CGWindowID quartzWindowID() const { return CGWindowID(windowNumber()); }
  CGImageRef copyWindowGlobalImage() const;
  CGImageRef copyWindowImage() const;
  CGImageRef copyWindowViewImage();

  // Window images through the window server (new references, or null).
  static CGImageRef createWindowImageWithWindowID(CGWindowID windowID);
  static CGImageRef createWindowImageWithWindowIDGrabberWindow(CGWindowID windowID);
  static CGImageRef createWindowImageWithWindowIDSimple(CGWindowID windowID);

  // The last window off the screen with that name (and owner name, when given); 0 when none. Only windows
  // of `ownerPID` count when it is not 0.
  static CGWindowID findGlobalWindowWithName_windowOwnerName(NSString* name, NSString* ownerName, pid_t ownerPID = 0);
  static CGWindowID findGlobalWindowWithName(NSString* name, pid_t ownerPID = 0);

private:
  uint32_t mRawDataSizeBytes = 0;
};

// CGWindowListCreateImageFromArray of that one window, opaque.
CGImageRef CGWindowCreateImageWithWindowID(CGWindowID windowID);

bool import_NSWindowExactBytes();
