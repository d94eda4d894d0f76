// NSOpenGLPixelFormat and NSOpenGLContext: thin objects over a CGL pixel format and context
// (<OpenGL/OpenGL.h>). Contexts render into framebuffer objects; a view shows what it reads back.
#pragma once

#include <Foundation/NSObject.h>
#include <OpenGL/OpenGL.h>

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

  void flushBuffer();  // CGLFlushDrawable
  void update() {}     // there is no window drawable to follow
  void setValues_forParameter(const GLint32* values, NSOpenGLContextParameter parameter);
  void getValues_forParameter(GLint32* values, NSOpenGLContextParameter parameter) const;

private:
  ::CGLContextObj mContext = nullptr;
};
