// NSUIOGLCGContextView: a view with its own GL context (the shared pixel format, sharing objects with
// the root context) and a fixed render sequence: begin, self, end, under the context's CGL lock, ending
// with the view's flush and flushBuffer, which shows the frame in the window. Subclasses draw in
// renderSceneSelf and follow size changes in renderSceneReshape.
#pragma once

#include <AppKit/AppKit.h>
#include <CocoaGL/CocoaOpenGL/NSObject_NSOGLDrawable.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_FlushFn.h>

#include <functional>

class NSUIOGLCGContextView : public NSView, public protocol_NSOGLRenderContext, public protocol_NSOGLRenderBounds {
  NS_DECLARE_CLASS(NSUIOGLCGContextView, NSView)

public:
  ~NSUIOGLCGContextView() override;
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  // Makes the context and renders once; follows the view's frame changes.
  virtual void initInstance();
  virtual void createGLContext();
  virtual NSOpenGLContext* glSharingContext();
  // Buffer swaps wait for the display refresh.
  virtual void initializeGLContext();

  CGLContextObj renderContext() override;  // null without a context
  NSRect renderBounds() override { return bounds(); }

  void drawRect(NSRect dirtyRect) override;
  void renderScene();
  void renderSceneInit();
  virtual void renderScene_(BOOL updateFlush);
  virtual void renderSceneBegin();
  virtual void renderSceneSelf() {}
  virtual void renderSceneReshape() {}
  virtual void renderSceneSwapBuffers() {}
  virtual BOOL renderSceneEnd_(BOOL updateFlush);
  void handleReshapeViewport_(NSNotification* notification);

  void setGLContextBackingDimensions(NSSize size);
  // The renderer of each virtual screen, in order; the context stays on the last screen.
  NSArray* rendererNames();
  void setRendererIndex(unsigned index);
  // NSView's, then the context draws for this view and is made current.
  void lockFocus();
  // Our windows draw views without lockFocus: the context takes its view when the view enters a window.
  void viewDidMoveToWindow() override;

  int32_t flushFunction() const { return _flushFunction.mFlushFn; }
  void setFlushFunction(int32_t kind) { _flushFunction.mFlushFn = kind; }
  const std::function<void(bool)>& flushBlock() const { return _flushFunction.mFlushBlock; }
  void setFlushBlock(std::function<void(bool)> block) { _flushFunction.mFlushBlock = std::move(block); }
  BOOL renderSceneEndFlushOpenGLContext() const { return _renderSceneEndFlushOpenGLContext; }
  void setRenderSceneEndFlushOpenGLContext(BOOL flush) { _renderSceneEndFlushOpenGLContext = flush; }
  NSOpenGLContext* glContext() const { return mGlContext; }
  void setGlContext(NSOpenGLContext* context);  // retained
  NSOpenGLPixelFormat* pixelFormat() const { return mPixelFormat; }
  void setPixelFormat(NSOpenGLPixelFormat* format);  // retained

  void applicationWillTerminate_(NSNotification* notification);

private:
  FlushFn _flushFunction;
  BOOL _renderSceneEndFlushOpenGLContext = NO;
  NSOpenGLContext* mGlContext = nullptr;
  NSOpenGLPixelFormat* mPixelFormat = nullptr;
};

bool import_NSUIOGLCGContextView();
