#include "NSOGLGlobalSurfaceTextureFBORenderingQueue.h"

NS_DEFINE_CLASS(NSOGLGlobalSurfaceTextureFBORenderingQueue, c) {
  c.classMethod("defaultSurfaceSizePixels", &NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfaceSizePixels);
  c.classMethod("defaultSurfacePixelFormat", &NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfacePixelFormat);
}

bool import_NSOGLGlobalSurfaceTextureFBORenderingQueue() {
  return import_NSOGLGlobalSurfaceTextureFBO() && import_IOSurfaceServerTextureQueue() &&
         NSOGLGlobalSurfaceTextureFBORenderingQueue::class_() != nullptr;
}

NSOGLGlobalSurfaceTextureFBORenderingQueue::~NSOGLGlobalSurfaceTextureFBORenderingQueue() { setSurfaceTextures(nil); }

id NSOGLGlobalSurfaceTextureFBORenderingQueue::init() { return NSObject::init(); }

NSSize NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfaceSizePixels() { return NSMakeSize(640.0, 480.0); }

OSType NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfacePixelFormat() { return 'BGRA'; }

Class NSOGLGlobalSurfaceTextureFBORenderingQueue::defaultSurfaceTextureClassFactory() {
  return NSOGLGlobalSurfaceTextureFBO::class_();
}

NSSize NSOGLGlobalSurfaceTextureFBORenderingQueue::surfaceSizePixels() const {
  return NS::Boxing<NSSize>::Unbox(getClass()->perform("defaultSurfaceSizePixels"_sel));
}

OSType NSOGLGlobalSurfaceTextureFBORenderingQueue::surfacePixelFormat() const {
  return OSType(NS::UnboxUnsigned(getClass()->perform("defaultSurfacePixelFormat"_sel)));
}

Class NSOGLGlobalSurfaceTextureFBORenderingQueue::surfaceTextureClassFactory() const {
  return defaultSurfaceTextureClassFactory();
}

BOOL NSOGLGlobalSurfaceTextureFBORenderingQueue::createSurfaceQueue() {
  setSurfaceTextures(IOSurfaceServerTextureQueue::bufferedOutputQueueWithTextureClass_surfaceSize_surfacePixelFormat(
      surfaceTextureClassFactory(), surfaceSizePixels(), surfacePixelFormat()));
  return surfaceTextures() != nil;
}

NSOGLGlobalSurfaceTextureFBO* NSOGLGlobalSurfaceTextureFBORenderingQueue::renderNextSurface() {
  IOSurfaceServerTextureQueue* ring = surfaceTextures();
  const uint32_t tries = ring && ring->queueCount() > 0 ? ring->queueCount() : 1;
  for (uint32_t i = 0; i < tries; ++i) {
    auto* texture = ring ? dynamic_cast<NSOGLGlobalSurfaceTextureFBO*>(ring->textureWithIndex(__nextSurfaceIndex)) : nil;
    ++__nextSurfaceIndex;
    if (!texture) return nil;
    // The write lock is a try: while a reader holds this surface, the next one is rendered instead.
    IOSurfaceRef surface = texture->surface();
    if (surface && IOSurfaceLock(surface, 0, nullptr) != kIOReturnSuccess) continue;
    texture->textureUpdateWithRenderSceneDelegate(__renderSceneDelegate);
    if (surface) IOSurfaceUnlock(surface, 0, nullptr);
    return texture;
  }
  return nil;
}

IOSurfaceServerTextureQueue* NSOGLGlobalSurfaceTextureFBORenderingQueue::surfaceTextures() const {
  NS::Synchronized monitor(this);
  return __surfaceTextures;
}

void NSOGLGlobalSurfaceTextureFBORenderingQueue::setSurfaceTextures(IOSurfaceServerTextureQueue* queue) {
  NS::Synchronized monitor(this);
  if (queue) queue->retain();
  if (__surfaceTextures) __surfaceTextures->release();
  __surfaceTextures = queue;
}
