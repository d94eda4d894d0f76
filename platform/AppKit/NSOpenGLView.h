// NSOpenGLView: a view that owns an NSOpenGLContext drawing into it. The context is made on first use
// with the view's pixel format, attached to the view, and sent prepareOpenGL once; reshape follows
// frame changes.
#pragma once

#include "NSOpenGL.h"
#include "NSView.h"

class NSOpenGLView : public NSView {
  NS_DECLARE_CLASS(NSOpenGLView, NSView)

public:
  ~NSOpenGLView() override;
  id initWithFrame(NSRect frame) override;  // the default pixel format
  virtual NSOpenGLView* initWithFrame_pixelFormat(NSRect frame, NSOpenGLPixelFormat* format);
  // Double-buffered, 24-bit colour, 16-bit depth; autoreleased.
  static NSOpenGLPixelFormat* defaultPixelFormat();

  NSOpenGLPixelFormat* pixelFormat() const { return mPixelFormat; }
  void setPixelFormat(NSOpenGLPixelFormat* format);  // retained
  NSOpenGLContext* openGLContext();
  void setOpenGLContext(NSOpenGLContext* context);  // retained; attached to this view
  void clearGLContext();
  virtual void prepareOpenGL() {}
  virtual void reshape() {}
  virtual void update();  // the context follows the view's size
  void setFrameSize(NSSize size) override;

private:
  NSOpenGLPixelFormat* mPixelFormat = nullptr;
  NSOpenGLContext* mContext = nullptr;
};
