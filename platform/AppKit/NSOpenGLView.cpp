/*
 * Keeps one retained context per view, made when openGLContext() is first asked for and a pixel
 * format is set. Every change of context passes through setOpenGLContext() and clearGLContext(),
 * which keep attachment and reference count in step, and a resize is handed on to the drawable.
 */
#include "NSOpenGLView.h"

NS_DEFINE_CLASS(NSOpenGLView, c) {
  c.property("pixelFormat", &NSOpenGLView::pixelFormat, &NSOpenGLView::setPixelFormat);
  c.property("openGLContext", &NSOpenGLView::openGLContext, &NSOpenGLView::setOpenGLContext);
}

NSOpenGLView::~NSOpenGLView() {
  clearGLContext();
  if (mPixelFormat) mPixelFormat->release();
}

id NSOpenGLView::initWithFrame(NSRect frame) { return initWithFrame_pixelFormat(frame, defaultPixelFormat()); }

NSOpenGLView* NSOpenGLView::initWithFrame_pixelFormat(NSRect frame, NSOpenGLPixelFormat* format) {
  if (!NSView::initWithFrame(frame)) return nil;
  setPixelFormat(format);
  return this;
}

NSOpenGLPixelFormat* NSOpenGLView::defaultPixelFormat() {
  const NSOpenGLPixelFormatAttribute attributes[] = {kCGLPFADoubleBuffer, kCGLPFAColorSize, 24, kCGLPFADepthSize,
                                                     16, 0};
  NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithAttributes(attributes);
  return format ? format->autorelease() : nil;
}

void NSOpenGLView::setPixelFormat(NSOpenGLPixelFormat* format) {
  // Retaining first keeps the format alive when the same one is set again. A context that already
  // exists is unaffected.
  if (format) format->retain();
  if (mPixelFormat) mPixelFormat->release();
  mPixelFormat = format;
}

NSOpenGLContext* NSOpenGLView::openGLContext() {
  if (!mContext && mPixelFormat) {
    NSOpenGLContext* context = NSOpenGLContext::alloc()->initWithFormat_shareContext(mPixelFormat, nil);
    if (context) {
      // Stored before prepareOpenGL() runs, so an override that calls openGLContext() gets this
      // context instead of making another.
      setOpenGLContext(context);
      context->release();
      mContext->makeCurrentContext();
      prepareOpenGL();
    }
  }
  return mContext;
}

void NSOpenGLView::setOpenGLContext(NSOpenGLContext* context) {
  if (context == mContext) return;
  if (context) context->retain();
  clearGLContext();
  mContext = context;
  if (mContext) mContext->setView(this);
}

void NSOpenGLView::clearGLContext() {
  if (!mContext) return;
  // The context may have been attached to a different view since; its drawable is then left alone.
  if (mContext->view() == this) mContext->clearDrawable();
  mContext->release();
  mContext = nullptr;
}

void NSOpenGLView::update() {
  if (mContext) mContext->update();
}

void NSOpenGLView::setFrameSize(NSSize size) {
  // The order matters: update() reads the new bounds, and reshape() then finds the drawable
  // already resized.
  NSView::setFrameSize(size);
  update();
  reshape();
}
