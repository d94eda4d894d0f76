/*
 * Gives a view its own GL context and drives each frame through a fixed sequence. Both
 * initialisers end in initInstance, which creates the context, renders and then starts listening
 * for frame changes. A draw request goes from drawRect to renderScene and on to renderScene_,
 * which locks the context and calls the begin, self and end hooks. The context and pixel format
 * are retained members replaced only through their setters, and a null context turns rendering
 * into a no-op.
 */
#include "NSUIOGLCGContextView.h"

#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <OpenGL/gl.h>

// The notification centre finds handleReshapeViewport: by its selector, so it has to be registered
// here for frame changes to arrive.
NS_DEFINE_CLASS(NSUIOGLCGContextView, c) {
  c.method("handleReshapeViewport:", &NSUIOGLCGContextView::handleReshapeViewport_);
  c.method("applicationWillTerminate:", &NSUIOGLCGContextView::applicationWillTerminate_);
  c.method("renderScene", &NSUIOGLCGContextView::renderScene);
}

namespace {
constexpr NSOpenGLContextParameter kSwapInterval = 222;
}

NSUIOGLCGContextView::~NSUIOGLCGContextView() {
  // Unregistered first, so that no frame notification can reach a view that is being torn down.
  NSNotificationCenter::defaultCenter()->removeObserver(this);
  setGlContext(nil);
  setPixelFormat(nil);
}

id NSUIOGLCGContextView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  initInstance();
  return this;
}

id NSUIOGLCGContextView::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  initInstance();
  return this;
}

void NSUIOGLCGContextView::initInstance() {
  setPixelFormat(nil);
  setGlContext(nil);
  // A fresh descriptor starts as OpenGL_Flush_FlushApple, so the plain view has to switch that
  // off; flushBuffer in renderSceneEnd_ then presents the frame.
  setFlushFunction(OpenGL_Flush_None);
  setRenderSceneEndFlushOpenGLContext(YES);
  createGLContext();
  // This already calls the virtual render hooks, so a subclass sees them before the rest of its
  // own initialiser has run.
  renderSceneInit();
  NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(this, "handleReshapeViewport:"_sel,
                                                                          NSViewFrameDidChangeNotification, this);
}

void NSUIOGLCGContextView::createGLContext() {
  setPixelFormat(NSOGLSharingContext::defaultSharedPixelFormat());
  // No context is made without a pixel format; while there is none, renderContext is null and
  // renders return early.
  if (!mPixelFormat) return;
  NSOpenGLContext* context = NSOpenGLContext::alloc()->initWithFormat_shareContext(mPixelFormat, glSharingContext());
  setGlContext(context);
  if (context) {
    context->release();  // the view holds it
    initializeGLContext();
  }
}

NSOpenGLContext* NSUIOGLCGContextView::glSharingContext() { return NSOGLSharingContext::rootSharingContext(); }

void NSUIOGLCGContextView::initializeGLContext() {
  const GLint32 interval = 1;
  if (mGlContext) mGlContext->setValues_forParameter(&interval, kSwapInterval);
}

CGLContextObj NSUIOGLCGContextView::renderContext() { return mGlContext ? mGlContext->CGLContextObj() : nullptr; }

void NSUIOGLCGContextView::drawRect(NSRect) { renderScene(); }

void NSUIOGLCGContextView::renderScene() {
  if (renderContext()) renderScene_(YES);
}

void NSUIOGLCGContextView::renderSceneInit() {
  renderSceneReshape();
  renderScene();
}

void NSUIOGLCGContextView::renderScene_(BOOL updateFlush) {
  CGLContextObj context = renderContext();
  if (!context) return;
  CGLLockContext(context);
  {
    // The begin and end hooks select the context themselves and leave it selected; this guard is
    // what gives the caller its own context back.
    OpenGL::CGLContextState guard(mGlContext);
    renderSceneBegin();
    namespace_OpenGL_DrainErrors();
    renderSceneSelf();
    namespace_OpenGL_DrainErrors();
    renderSceneEnd_(updateFlush);
    // Unlocked while the guard is still alive, so the lock is gone before the previous context
    // becomes current again.
    CGLUnlockContext(context);
  }
}

void NSUIOGLCGContextView::renderSceneBegin() {
  CGLSetCurrentContext(renderContext());
  namespace_OpenGL_DrainErrors();
}

BOOL NSUIOGLCGContextView::renderSceneEnd_(BOOL updateFlush) {
  // Selected again because renderSceneSelf may have left another context current, and the flush
  // acts on whichever one is current.
  CGLSetCurrentContext(renderContext());
  namespace_OpenGL_FlushFn(&_flushFunction, updateFlush);
  // With updateFlush NO neither the GL flush nor the buffer swap happens, though the flush block
  // still runs and is told false.
  if (updateFlush && _renderSceneEndFlushOpenGLContext && mGlContext) mGlContext->flushBuffer();
  return updateFlush;
}

void NSUIOGLCGContextView::handleReshapeViewport_(NSNotification*) { renderSceneReshape(); }

void NSUIOGLCGContextView::setGLContextBackingDimensions(NSSize size) {
  CGLContextObj context = renderContext();
  if (!context) return;
  // The casts drop fractions: a size of 100.7 by 50.2 becomes 100 by 50.
  const GLint32 dimensions[2] = {GLint32(size.width), GLint32(size.height)};
  CGLSetParameter(context, kCGLCPSurfaceBackingSize, dimensions);
  CGLEnable(context, kCGLCESurfaceBackingSize);
}

NSArray* NSUIOGLCGContextView::rendererNames() {
  NSMutableArray* names = NSMutableArray::array();
  if (!mGlContext || !mPixelFormat) return names;
  const GLint32 screens = mPixelFormat->numberOfVirtualScreens();
  // glGetString answers for the current context, so this one must be current while its virtual
  // screens are stepped through.
  OpenGL::CGLContextState guard(mGlContext);
  for (GLint32 screen = 0; screen < screens; ++screen) {
    mGlContext->setCurrentVirtualScreen(screen);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (NSString* name = NSString::stringWithUTF8String(renderer ? renderer : "")) names->addObject(name);
  }
  return names;
}

void NSUIOGLCGContextView::setRendererIndex(unsigned index) {
  if (mGlContext) mGlContext->setCurrentVirtualScreen(GLint32(index));
}

void NSUIOGLCGContextView::lockFocus() {
  NSView::lockFocus();
  if (!mGlContext) return;
  if (mGlContext->view() != this) mGlContext->setView(this);
  mGlContext->makeCurrentContext();
}

void NSUIOGLCGContextView::viewDidMoveToWindow() {
  if (!mGlContext) return;
  // Entering a window attaches the context. Leaving one detaches it, but only if it still draws
  // here, so a context since given to another view keeps its drawable.
  if (window()) {
    if (mGlContext->view() != this) mGlContext->setView(this);
  } else if (mGlContext->view() == this) {
    mGlContext->clearDrawable();
  }
}

void NSUIOGLCGContextView::setGlContext(NSOpenGLContext* context) {
  if (context == mGlContext) return;
  // The new context is retained before the old one is released, and the old one loses its drawable
  // only when that drawable is this view.
  if (context) context->retain();
  if (mGlContext) {
    if (mGlContext->view() == this) mGlContext->clearDrawable();
    mGlContext->release();
  }
  mGlContext = context;
}

void NSUIOGLCGContextView::setPixelFormat(NSOpenGLPixelFormat* format) {
  if (format == mPixelFormat) return;
  if (format) format->retain();
  if (mPixelFormat) mPixelFormat->release();
  mPixelFormat = format;
}

// Stops only the frame-change notifications, and with them the reshape renders; the destructor
// removes whatever other observations remain.
void NSUIOGLCGContextView::applicationWillTerminate_(NSNotification*) {
  NSNotificationCenter::defaultCenter()->removeObserver_name_object(this, NSViewFrameDidChangeNotification, this);
}

bool import_NSUIOGLCGContextView() { return import_NSObject_NSOGLDrawable() && import_NSOGLSharingContext(); }
