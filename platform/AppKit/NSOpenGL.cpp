#include "NSOpenGL.h"

#include <vector>

NS_DEFINE_CLASS(NSOpenGLPixelFormat, c) {}

NS_DEFINE_CLASS(NSOpenGLContext, c) {
  c.classMethod("currentContext", &NSOpenGLContext::currentContext);
  c.classMethod("clearCurrentContext", &NSOpenGLContext::clearCurrentContext);
  c.method("makeCurrentContext", &NSOpenGLContext::makeCurrentContext);
  c.method("flushBuffer", &NSOpenGLContext::flushBuffer);
}

NSOpenGLPixelFormat::~NSOpenGLPixelFormat() { CGLReleasePixelFormat(mFormat); }

NSOpenGLPixelFormat* NSOpenGLPixelFormat::initWithAttributes(const NSOpenGLPixelFormatAttribute* attributes) {
  if (!init()) return nil;
  std::vector<CGLPixelFormatAttribute> list;
  for (const NSOpenGLPixelFormatAttribute* at = attributes; at && *at; ++at)
    list.push_back(CGLPixelFormatAttribute(*at));
  list.push_back(CGLPixelFormatAttribute(0));
  GLint32 screens = 0;
  if (CGLChoosePixelFormat(list.data(), &mFormat, &screens) != kCGLNoError || !mFormat) {
    release();
    return nil;
  }
  return this;
}

NSOpenGLPixelFormat* NSOpenGLPixelFormat::initWithCGLPixelFormatObj(::CGLPixelFormatObj format) {
  if (!init()) return nil;
  if (!format) {
    release();
    return nil;
  }
  mFormat = CGLRetainPixelFormat(format);
  return this;
}

namespace {
// The context made current through makeCurrentContext on this thread (not retained: it is answered
// only while its CGL context is current, which the thread holds).
thread_local NSOpenGLContext* tCurrentContext = nullptr;
}  // namespace

NSOpenGLContext::~NSOpenGLContext() {
  if (tCurrentContext == this) tCurrentContext = nullptr;
  CGLReleaseContext(mContext);
}

NSOpenGLContext* NSOpenGLContext::initWithFormat_shareContext(NSOpenGLPixelFormat* format, NSOpenGLContext* share) {
  if (!init()) return nil;
  if (!format || CGLCreateContext(format->CGLPixelFormatObj(), share ? share->mContext : nullptr, &mContext) !=
                     kCGLNoError) {
    release();
    return nil;
  }
  return this;
}

NSOpenGLContext* NSOpenGLContext::initWithCGLContextObj(::CGLContextObj context) {
  if (!init()) return nil;
  if (!context) {
    release();
    return nil;
  }
  mContext = CGLRetainContext(context);
  return this;
}

NSOpenGLPixelFormat* NSOpenGLContext::pixelFormat() const {
  NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithCGLPixelFormatObj(CGLGetPixelFormat(mContext));
  return format ? format->autorelease() : nil;
}

void NSOpenGLContext::makeCurrentContext() {
  if (CGLSetCurrentContext(mContext) == kCGLNoError) tCurrentContext = this;
}

NSOpenGLContext* NSOpenGLContext::currentContext() {
  if (tCurrentContext && tCurrentContext->mContext == CGLGetCurrentContext()) return tCurrentContext;
  return nil;
}

void NSOpenGLContext::clearCurrentContext() {
  CGLSetCurrentContext(nullptr);
  tCurrentContext = nullptr;
}

void NSOpenGLContext::flushBuffer() { CGLFlushDrawable(mContext); }

void NSOpenGLContext::setValues_forParameter(const GLint32* values, NSOpenGLContextParameter parameter) {
  CGLSetParameter(mContext, CGLContextParameter(parameter), values);
}

void NSOpenGLContext::getValues_forParameter(GLint32* values, NSOpenGLContextParameter parameter) const {
  CGLGetParameter(mContext, CGLContextParameter(parameter), values);
}
