// Skins: views that draw a picture (usually the bundle's PDF named after the window's title) as the
// window's whole appearance, and the transparent borderless windows that take the picture's outline.
#pragma once

#include <AppKit/AppKit.h>
#include <CocoaX/UICocoaWindows/NSAlphaWindow.h>

bool import_PDFSkinView();
bool import_PDFSkinWindow();

class PDFSkinView : public NSView {
  NS_DECLARE_CLASS(PDFSkinView, NSView)
public:
  ~PDFSkinView() override;
  id initWithFrame(NSRect frame) override;
  virtual id initView();
  NSImage* skinImage() const { return mPDFSkinImage; }
  // The application's picture of that name (held); NO and no skin when there is none.
  BOOL setResourceImage(NSString* name);
  // The picture named by the window's title; NO without a window or a title.
  BOOL setResourceImageFromWindowTitle();
  void awakeFromNib() override;
  // Clears the view, draws the skin at its natural size from the origin, and renews the shadow.
  void drawRect(NSRect dirtyRect) override;

protected:
  void clearSkin();
  NSImage* mPDFSkinImage = nullptr;
};

// The skin scaled into the whole view.
class PDFSkinViewScaled : public PDFSkinView {
  NS_DECLARE_CLASS(PDFSkinViewScaled, PDFSkinView)
public:
  void drawRect(NSRect dirtyRect) override;
};

class PDFSkinAboutBoxView : public PDFSkinView {
  NS_DECLARE_CLASS(PDFSkinAboutBoxView, PDFSkinView)
public:
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }
};

// Moves by dragging and resizes from its corner; may become key.
class PDFSkinWindow : public NSAlphaWindowWithShadow {
  NS_DECLARE_CLASS(PDFSkinWindow, NSAlphaWindowWithShadow)
public:
  id initWithContentRect_styleMask_backing_defer(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                                                 BOOL defer) override;
  BOOL canBecomeKeyWindow() const override { return YES; }
  void mouseDown(NSEvent* event) override;
};

// Hides on a single click.
class PDFSkinAboutBox : public PDFSkinWindow {
  NS_DECLARE_CLASS(PDFSkinAboutBox, PDFSkinWindow)
};
