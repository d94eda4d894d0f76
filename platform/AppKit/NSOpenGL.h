// NSOpenGLPixelFormat and NSOpenGLContext: thin objects over a CGL pixel format and context
// (<OpenGL/OpenGL.h>). A context attached to a view (setView:) has a drawable of the view's size
// (<OpenGL/CGLDrawable.h>), which framebuffer 0 renders into; flushBuffer puts what it holds into the
// view's place in the window's backing store (opaque, like a GL surface above the window's content,
// covering the view's subviews until they draw again) and has the display show it.
#pragma once

#include <Foundation/NSObject.h>
#include <OpenGL/OpenGL.h>

#include <vector>

class NSView;

typedef uint32_t NSOpenGLPixelFormatAttribute;  // the kCGLPFA values
typedef int32_t NSOpenGLContextParameter;       // the kCGLCP values

class NSOpenGLPixelFormat : public NSObject {
  NS_DECLARE_CLASS(NSOpenGLPixelFormat, NSObject)

public:
  ~NSOpenGLPixelFormat() override;
  // A 0-ended attribute list; nil when no format matches.
  NSOpenGLPixelFormat* initWithAttributes(const NSOpenGLPixelFormatAttribute* attributes);
  // Keeps a reference to the format; nil for a null one.
  NSOpenGLPixelFormat* initWithCGLPixelFormatObj(CGLPixelFormatObj format);
  ::CGLPixelFormatObj CGLPixelFormatObj() const { return mFormat; }
  GLint32 numberOfVirtualScreens() const { return mFormat ? 1 : 0; }

private:
  ::CGLPixelFormatObj mFormat = nullptr;
};

class NSOpenGLContext : public NSObject {
  NS_DECLARE_CLASS(NSOpenGLContext, NSObject)

public:
  ~NSOpenGLContext() override;
  // A new CGL context sharing with `share` (or none); nil when CGL makes none.
  NSOpenGLContext* initWithFormat_shareContext(NSOpenGLPixelFormat* format, NSOpenGLContext* share);
  // Keeps a reference to the context; nil for a null one.
  NSOpenGLContext* initWithCGLContextObj(CGLContextObj context);

  ::CGLContextObj CGLContextObj() const { return mContext; }
  NSOpenGLPixelFormat* pixelFormat() const;  // autoreleased

  void makeCurrentContext();
  // The context made current on this thread through makeCurrentContext, while its CGL context is
  // still the current one; nil otherwise.
  static NSOpenGLContext* currentContext();
  static void clearCurrentContext();

  // CGLFlushDrawable; then, attached to a view in a window, the drawable is shown in the view's place.
  void flushBuffer();
  // The drawable follows the view's bounds (whole pixels), or the CGL backing size while that is enabled.
  void update();
  NSView* view() const { return mView; }
  // Attaches the view (not retained: the view owns its context and detaches it) and sizes the drawable.
  void setView(NSView* view);
  void clearDrawable();  // detached, no drawable
  void setCurrentVirtualScreen(GLint32 screen) { CGLSetVirtualScreen(mContext, screen); }
  GLint32 currentVirtualScreen() const;
  // The view's contents (its bounds at one pixel a point, drawn now) become the image of the texture bound
  // to `target` on this context, in `internalFormat`; the view's bottom row is the texture's row 0, so the
  // texture shows the view upright. Another context current on this thread is current again afterwards.
  void createTexture_fromView_internalFormat(uint32_t target, NSView* view, uint32_t internalFormat);
  void setValues_forParameter(const GLint32* values, NSOpenGLContextParameter parameter);
  void getValues_forParameter(GLint32* values, NSOpenGLContextParameter parameter) const;

private:
  void showInView();
  ::CGLContextObj mContext = nullptr;
  NSView* mView = nullptr;
  std::vector<uint8_t> mScaledPixels;  // the drawable read back when it is shown at another size
};
