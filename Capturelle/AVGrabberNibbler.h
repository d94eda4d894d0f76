// AVGrabberNibbler: the capture helper's view. Its nib holds the capture controller (whose delegate it
// is), an OpenGL view that draws each frame from the frame's IOSurface as a texture, and a Core Image
// view that draws the same frame.
#pragma once

#include "AVControllerCVPixelBufferOutput.h"
#include "CIImageDisplayView.h"

#include <CocoaGL/CocoaOpenGL/NSOGLTextureIOSurface.h>
#include <CocoaGL/CocoaOpenGL/protocol_NSOGLRenderSceneDelegate.h>
#include <CocoaGL/CocoaOpenGLUserInterface/NSUIOGLOrthoUnitView.h>
#include <CocoaX/UICocoaViews/NSUIViewNibbler.h>

bool import_AVGrabberNibbler();

class AVGrabberNibbler : public NSUIViewNibbler,
                         public AVControllerBaseDelegate,
                         public protocol_NSOGLRenderSceneDelegate {
  NS_DECLARE_CLASS(AVGrabberNibbler, NSUIViewNibbler)

public:
  ~AVGrabberNibbler() override;
  id initWithCoder(NSCoder* coder) override;

  NSUIOGLOrthoUnitView* openGLView() const { return mOpenGLView; }
  void setOpenGLView(NSUIOGLOrthoUnitView* view);  // outlet
  CIImageDisplayView* imageDisplayView() const { return mImageDisplayView; }
  void setImageDisplayView(CIImageDisplayView* view) { mImageDisplayView = view; }  // outlet
  NSOGLTextureIOSurface* surfaceTexture() const { return mSurfaceTexture; }
  AVControllerCVPixelBufferOutput* avController() const;

  void beginRecordingSession();
  void endRecordingSession();
  void updateIOSurfaceTexture(IOSurfaceRef surface);

  void recorder_imageBufferChanged(AVControllerBase* recorder, CVImageBufferRef imageBuffer) override;
  void recorder_recordingError(AVControllerBase* recorder, NSError* error) override;
  BOOL renderScene_drawableRect(id renderer, NSRect drawableRect) override;
  void awakeFromNibbler() override;

private:
  void showFrame(CVImageBufferRef buffer);  // main thread
  NSUIOGLOrthoUnitView* mOpenGLView = nullptr;        // outlets: the nib's objects
  CIImageDisplayView* mImageDisplayView = nullptr;
  NSOGLTextureIOSurface* mSurfaceTexture = nullptr;   // retained
};
