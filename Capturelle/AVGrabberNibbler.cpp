/*
 * Starts and stops its controller's capture and shows the frames in an OpenGL view and an image
 * view. Frames come in on the capture queue through recorder_imageBufferChanged, which moves them
 * to the main queue, where showFrame wraps the frame's IOSurface as a texture and asks for a
 * redraw; renderScene_drawableRect later draws that texture. Errors pass straight on to the
 * grabber's own delegate. awakeFromNibbler has to connect the controller to this object before
 * frames or errors can arrive.
 */
#include "AVGrabberNibbler.h"

#include "NSOGLSharedTextureContext.h"

#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <CoreVideo/CVPixelBufferIOSurface.h>

bool import_AVGrabberNibbler() {
  return import_NSUIViewNibbler() && import_AVControllerCVPixelBufferOutput() && import_CIImageDisplayView() &&
         import_NSOGLSharedTextureContext() && AVGrabberNibbler::class_() != nullptr;
}

NS_DEFINE_CLASS(AVGrabberNibbler, c) {
  c.property("openGLView", &AVGrabberNibbler::openGLView, &AVGrabberNibbler::setOpenGLView);
  c.property("imageDisplayView", &AVGrabberNibbler::imageDisplayView, &AVGrabberNibbler::setImageDisplayView);
  c.property("avController", &AVGrabberNibbler::avController);
  c.method("beginRecordingSession", &AVGrabberNibbler::beginRecordingSession);
  c.method("endRecordingSession", &AVGrabberNibbler::endRecordingSession);
}

AVGrabberNibbler::~AVGrabberNibbler() {
  // The controller does not retain its delegate, so it must forget this object before it goes.
  if (AVControllerCVPixelBufferOutput* controller = avController()) controller->setDelegate(nil);
  if (mOpenGLView) mOpenGLView->setRenderSceneDelegate(nullptr);
  if (mSurfaceTexture) {
    OpenGL::CGLContextState state(NSOpenGLContext_ContextSharing::sharedContext());
    mSurfaceTexture->release();
  }
}

id AVGrabberNibbler::initWithCoder(NSCoder* coder) {
  if (!NSUIViewNibbler::initWithCoder(coder)) return nil;
  mSurfaceTexture = nullptr;
  return this;
}

void AVGrabberNibbler::setOpenGLView(NSUIOGLOrthoUnitView* view) {
  mOpenGLView = view;
  if (mOpenGLView) mOpenGLView->setRenderSceneDelegate(this);
}

AVControllerCVPixelBufferOutput* AVGrabberNibbler::avController() const {
  return dynamic_cast<AVControllerCVPixelBufferOutput*>(nibblerController());
}

void AVGrabberNibbler::awakeFromNibbler() {
  if (AVControllerCVPixelBufferOutput* controller = avController()) controller->setDelegate(this);
  if (mOpenGLView) mOpenGLView->setRenderSceneDelegate(this);
}

void AVGrabberNibbler::beginRecordingSession() {
  AVControllerCVPixelBufferOutput* controller = avController();
  if (!controller) return;
  // Must precede the controller's start, which builds the output from these settings. The empty
  // IOSurface dictionary asks for surface-backed buffers with default properties; without it
  // showFrame may find no surface to make a texture from.
  controller->setVideoCaptureDataOutputPixelBufferSettings(NSDictionary::dictionaryWithObjectsAndKeys({
      {NSNumber::numberWithUnsignedInt(kCVPixelFormatType_32BGRA), NSString::fromCFString(kCVPixelBufferPixelFormatTypeKey)},
      {NSNumber::numberWithBool(YES), NSString::fromCFString(kCVPixelBufferOpenGLCompatibilityKey)},
      {NSDictionary::dictionary(), NSString::fromCFString(kCVPixelBufferIOSurfacePropertiesKey)},
  }));
  controller->beginRecordingSession();
}

void AVGrabberNibbler::endRecordingSession() {
  if (AVControllerCVPixelBufferOutput* controller = avController()) controller->endRecordingSession();
}

void AVGrabberNibbler::updateIOSurfaceTexture(IOSurfaceRef surface) {
  {
    // The shared context is the main thread's, and the texture is made and let go there.
    NSAutoreleasePool* pool = NSAutoreleasePool::new_();
    OpenGL::CGLContextState state(NSOpenGLContext_ContextSharing::sharedContext());
    NSOGLTextureIOSurface* texture = NSOGLTextureIOSurface::textureWithIOSurface(surface);
    if (texture) {
      // The retain carries the texture past the pool drain below.
      texture->retain();
      texture->setFlipVertical(YES);  // the frame's first row is its top
    }
    // The old texture goes while the shared context is still current. If no new one could be made,
    // the field becomes null and renderScene_drawableRect draws nothing.
    if (mSurfaceTexture) mSurfaceTexture->release();
    mSurfaceTexture = texture;
    pool->drain();
  }
  if (mOpenGLView) mOpenGLView->setNeedsDisplay(YES);
}

void AVGrabberNibbler::recorder_imageBufferChanged(AVControllerBase*, CVImageBufferRef imageBuffer) {
  if (!imageBuffer) return;
  // The controller drops its reference right after this call, so the queued block needs its own;
  // the retain of this object likewise keeps it alive until the block has run.
  CVBufferRetain(imageBuffer);
  retain();
  dispatch_async(dispatch_get_main_queue(), [this, imageBuffer] {
    showFrame(imageBuffer);
    CVBufferRelease(imageBuffer);
    // Comes last, since it may destroy this object.
    release();
  });
}

void AVGrabberNibbler::showFrame(CVImageBufferRef buffer) {
  // A buffer without a surface leaves the previous texture showing, and the image view is still
  // updated.
  if (IOSurfaceRef surface = CVPixelBufferGetIOSurface(buffer)) updateIOSurfaceTexture(surface);
  if (CIImage* image = CIImage::imageWithCVImageBuffer(buffer))
    if (mImageDisplayView) mImageDisplayView->setInputImage(image);
}

void AVGrabberNibbler::recorder_recordingError(AVControllerBase* recorder, NSError* error) {
  if (auto* role = dynamic_cast<AVControllerBaseDelegate*>(delegate())) role->recorder_recordingError(recorder, error);
}

BOOL AVGrabberNibbler::renderScene_drawableRect(id, NSRect drawableRect) {
  if (!mSurfaceTexture || !mOpenGLView) return NO;
  // The frame itself, in the view's context (which shares the texture's group).
  mOpenGLView->renderDrawQuad_texture(drawableRect, mSurfaceTexture);
  return YES;
}
