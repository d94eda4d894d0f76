/*
 * Puts a GL view in an offscreen window and gives it a context that shares textures with the root
 * sharing context's group. Initialising retains a pixel format, makes the window and view, then
 * attaches one process-wide context, which later instances reuse, and sets its viewport and
 * matrices. The namespace functions at the end supply the pixel format and hand out that context,
 * unless setSharedContext has put another in its place.
 */
#include "NSOGLSharedTextureContext.h"

#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CoreGraphics/CGDirectDisplay.h>
#include <OpenGL/gl.h>

bool import_NSOGLSharedTextureContext() { return import_NSOGLSharingContext() && NSOGLSharedTextureContext::class_(); }

NS_DEFINE_CLASS(NSOGLSharedTextureContext, c) {}

namespace {

NSOpenGLContext* sSharedContext = nullptr;  // setSharedContext:, retained

}  // namespace

NSOGLSharedTextureContext::~NSOGLSharedTextureContext() {
  if (mOffscreenOpenGLView) mOffscreenOpenGLView->release();
  if (mOffscreenWindow) mOffscreenWindow->release();
  if (mContext) mContext->release();
  if (mPixelFormat) mPixelFormat->release();
}

NSRect NSOGLSharedTextureContext::defaultTargetRect() { return NSMakeRect(0, 0, 512, 512); }

NSOpenGLPixelFormat* NSOGLSharedTextureContext::defaultSharedPixelFormat() {
  return NSOpenGLContext_ContextSharing::defaultSharedPixelFormat();
}

NSOGLSharedTextureContext* NSOGLSharedTextureContext::defaultSharedTextureContext() {
  // Made where it is used: GL contexts belong to the thread that makes them current.
  static NSOGLSharedTextureContext* const context =
      NSOGLSharedTextureContext::alloc()->initWithTargetRect_pixelFormat(defaultTargetRect(), defaultSharedPixelFormat());
  return context;
}

NSOGLSharedTextureContext* NSOGLSharedTextureContext::sharedTextureContextWithTargetRect_pixelFormat(
    NSRect rect, NSOpenGLPixelFormat* format) {
  NSOGLSharedTextureContext* context = alloc()->initWithTargetRect_pixelFormat(rect, format);
  return context ? context->autorelease() : nil;
}

NSOGLSharedTextureContext* NSOGLSharedTextureContext::initWithTargetRect_pixelFormat(NSRect rect,
                                                                                    NSOpenGLPixelFormat* format) {
  if (!NSObject::init()) return nil;
  // Either way one reference is owned here: a given format is retained at once, the view's default
  // by the next line.
  mPixelFormat = format ? format->retain() : NSOpenGLView::defaultPixelFormat();
  if (mPixelFormat && !format) mPixelFormat->retain();
  mTargetRect = rect;
  mOffscreenWindow = static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      rect, NSWindowStyleMaskBorderless, NSBackingStoreNonretained, NO));
  // Without a format there is no view, and without a view or window no context; the object is
  // still returned, with openGLContext() null.
  if (mPixelFormat)
    mOffscreenOpenGLView = NSOpenGLView::alloc()->initWithFrame_pixelFormat(rect, mPixelFormat);
  if (mOffscreenOpenGLView && mOffscreenWindow) {
    mOffscreenWindow->contentView()->addSubview(mOffscreenOpenGLView);
    createOpenGLContextAndSetToOpenGLView();
  }
  return this;
}

void NSOGLSharedTextureContext::createOpenGLContextAndSetToOpenGLView() {
  if (!mOffscreenOpenGLView || !mOffscreenWindow || !mPixelFormat) return;
  // One context per process, in the views' share group so that its textures show in them.
  static NSOpenGLContext* const processContext =
      NSOpenGLContext::alloc()->initWithFormat_shareContext(mPixelFormat, NSOGLSharingContext::rootSharingContext());
  // The static above is initialised once, so later instances get the context made with the first
  // caller's format, whatever format they pass.
  if (!processContext) return;
  mOffscreenOpenGLView->setOpenGLContext(processContext);
  // The static keeps its own reference; this one is given back by the destructor.
  mContext = processContext->retain();
  initializeOpenGLViewPortAndModelViewProjectionMatrices();
}

void NSOGLSharedTextureContext::setOpenGLTargetRect(NSRect rect) {
  mTargetRect = rect;
  if (mOffscreenWindow) mOffscreenWindow->setContentSize(rect.size);
  if (mOffscreenOpenGLView) mOffscreenOpenGLView->setFrame(rect);
  initializeOpenGLViewPortAndModelViewProjectionMatrices();
}

// Leaves the context current on the calling thread. As instances share one context, the viewport
// and matrices in force are those of the last caller.
void NSOGLSharedTextureContext::initializeOpenGLViewPortAndModelViewProjectionMatrices() {
  if (!mContext) return;
  mContext->makeCurrentContext();
  GLint width = GLint(mTargetRect.size.width), height = GLint(mTargetRect.size.height);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // One unit is one pixel, with the origin at the bottom left: at the default size x and y run
  // from 0 to 512. The mapping sits in the modelview matrix while the projection stays identity,
  // so code that resets the modelview loses it.
  glOrtho(0, width, 0, height, -1, 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

namespace NSOpenGLContext_ContextSharing {

std::vector<NSOpenGLPixelFormatAttribute> defaultSharedPixelFormatAttributes(BOOL pixelBuffer, uint32_t displayMask) {
  // The mask and the three sizes are each followed by their value; the other attributes are flags
  // that stand alone.
  std::vector<NSOpenGLPixelFormatAttribute> attributes{
      kCGLPFADisplayMask, displayMask, kCGLPFAColorSize, 24, kCGLPFAAlphaSize, 8, kCGLPFADepthSize, 16,
      kCGLPFANoRecovery, kCGLPFADoubleBuffer, kCGLPFAAccelerated, kCGLPFABackingStore};
  // Must go in before the 0, which ends the list for its reader.
  if (pixelBuffer) attributes.push_back(kCGLPFAPBuffer);
  attributes.push_back(0);
  return attributes;
}

NSOpenGLPixelFormat* defaultSharedPixelFormat() { return defaultSharedPixelFormat(NO); }

NSOpenGLPixelFormat* defaultSharedPixelFormat(BOOL pixelBuffer) {
  std::vector<NSOpenGLPixelFormatAttribute> attributes =
      defaultSharedPixelFormatAttributes(pixelBuffer, CGDisplayIDToOpenGLDisplayMask(CGMainDisplayID()));
  NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithAttributes(attributes.data());
  return format ? format->autorelease() : nil;
}

NSOpenGLContext* sharedContextOwnedByOffscreenWindow() {
  static NSOpenGLContext* cached = nullptr;
  // Not retained here: the default texture context lives as long as the process and holds the
  // reference.
  if (!cached) cached = NSOGLSharedTextureContext::defaultSharedTextureContext()->openGLContext();
  return cached;
}

NSOpenGLContext* defaultSharedContext() { return sharedContextOwnedByOffscreenWindow(); }

// Null removes the override and returns NO; sharedContext() then falls back to the offscreen
// context.
BOOL setSharedContext(NSOpenGLContext* context) {
  if (context) context->retain();
  if (sSharedContext) sSharedContext->release();
  sSharedContext = context;
  return sSharedContext != nil;
}

NSOpenGLContext* sharedContext() { return sSharedContext ? sSharedContext : defaultSharedContext(); }

}  // namespace NSOpenGLContext_ContextSharing
