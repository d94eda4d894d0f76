/*
 * Keeps a ring of textures, each made on a new global surface, and hands them out by a running
 * index whose remainder by the queue count picks the slot. Initialization fills the ring through
 * the root sharing context, and replaceTextureWithIndex later swaps single slots. Two monitors are
 * used: the queue's own guards the array pointer, and the array's guards its contents.
 */
#include "IOSurfaceServerTextureQueue.h"

#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>

NS_DEFINE_CLASS(IOSurfaceServerTextureQueue, c) {}

bool import_IOSurfaceServerTextureQueue() {
  return import_NSOGLSharingContext() && import_IOSurfaceIPC() && IOSurfaceServerTextureQueue::class_() != nullptr;
}

IOSurfaceServerTextureQueue::~IOSurfaceServerTextureQueue() {
  setTextureClass(nullptr);
  setQueueCount(0);
  setQueueArray(nil);
}

IOSurfaceServerTextureQueue* IOSurfaceServerTextureQueue::initWithTextureClass_queueCount_surfaceSize_surfacePixelFormat(
    Class textureClass, uint32_t queueCount, NSSize surfaceSize, OSType pixelFormat) {
  if (!NSObject::init()) return nil;
  // The four fields are set before any texture is made, because newTextureOnNewSurface reads them.
  __textureClass = textureClass;
  __queueCount = queueCount;
  __surfaceSize = surfaceSize;
  __surfacePixelFormat = pixelFormat;
  // With a count of 0 no array exists, and both index methods return nil before they would divide
  // by it.
  if (queueCount != 0) {
    setQueueArray(NSMutableArray::arrayWithCapacity(queueCount));
    createQueueSurfacesWithSharedOpenGlContext(NSOGLSharingContext::rootSharingContext());
  }
  return this;
}

IOSurfaceServerTextureQueue* IOSurfaceServerTextureQueue::bufferedOutputQueueWithTextureClass_surfaceSize_surfacePixelFormat(
    Class textureClass, NSSize surfaceSize, OSType pixelFormat) {
  IOSurfaceServerTextureQueue* queue =
      alloc()->initWithTextureClass_queueCount_surfaceSize_surfacePixelFormat(textureClass, 3, surfaceSize, pixelFormat);
  return queue ? queue->autorelease() : nil;
}

IOSurfaceServerTextureQueue* IOSurfaceServerTextureQueue::doubleBufferedQueueWithTextureClass_surfaceSize_surfacePixelFormat(
    Class textureClass, NSSize surfaceSize, OSType pixelFormat) {
  IOSurfaceServerTextureQueue* queue =
      alloc()->initWithTextureClass_queueCount_surfaceSize_surfacePixelFormat(textureClass, 2, surfaceSize, pixelFormat);
  return queue ? queue->autorelease() : nil;
}

// The caller owns the texture returned and must release it; nil means that the surface, the class
// or the texture's init failed.
NSOGLTextureIOSurface* IOSurfaceServerTextureQueue::newTextureOnNewSurface(NSOpenGLContext* context) const {
  // Textures are made through their class, as +textureWithIOSurface: would.
  const bool makesTextures = __textureClass && __textureClass->isSubclassOfClass(NSOGLTextureIOSurface::class_());
  NS::AutoreleasePool pool;
  IOSurfaceRef surface = IOSurfaceIPC::globalSurfaceWithSizePixels_surfacePixelFormat(__surfaceSize, __surfacePixelFormat);
  if (!surface) return nil;
  NSOGLTextureIOSurface* texture = nil;
  {
    // The inner braces keep the context state only while the texture is made.
    OpenGL::CGLContextState current(context);
    texture = makesTextures ? dynamic_cast<NSOGLTextureIOSurface*>(__textureClass->alloc()) : nullptr;
    // init may return nil or another object, so its result replaces the allocated pointer.
    if (texture) texture = dynamic_cast<NSOGLTextureIOSurface*>(texture->initWithIOSurface(surface));
  }
  CFRelease(surface);  // the texture holds its own reference
  return texture;
}

void IOSurfaceServerTextureQueue::createQueueSurfacesWithSharedOpenGlContext(NSOpenGLContext* context) {
  for (uint32_t i = 0; i < __queueCount; ++i) {
    NSOGLTextureIOSurface* texture = newTextureOnNewSurface(context);
    // A failed texture leaves no gap, so the array can be shorter than the count: with 2 of 3
    // made, position 2 has no entry and lookups give nil.
    if (!texture) continue;
    if (NSMutableArray* array = queueArray()) {
      NS::Synchronized monitor(array);
      array->addObject(texture);
    }
    // The array holds its own reference, so the one from creation is given up.
    texture->release();
  }
}

NSOGLTextureIOSurface* IOSurfaceServerTextureQueue::replaceTextureWithIndex(uint32_t index) {
  NSMutableArray* array = queueArray();
  if (__queueCount == 0 || !array) return nil;
  // With 3 slots, index 7 maps to position 1.
  const uint32_t position = index % __queueCount;
  // Built before the array is locked, so readers do not wait for it, and a failure leaves the old
  // texture in place.
  NS::Ref<NSOGLTextureIOSurface> texture =
      NS::Ref<NSOGLTextureIOSurface>::Adopt(newTextureOnNewSurface(NSOGLSharingContext::rootSharingContext()));
  if (!texture) return nil;
  NS::Synchronized monitor(array);
  if (position >= array->count()) return nil;
  array->replaceObjectAtIndex_withObject(position, texture);
  return texture;
}

NSOGLTextureIOSurface* IOSurfaceServerTextureQueue::textureWithIndex(uint32_t index) const {
  if (__queueCount == 0) return nil;
  NSMutableArray* array = queueArray();
  if (!array) return nil;
  const uint32_t position = index % __queueCount;
  NS::Synchronized monitor(array);
  return position < array->count() ? dynamic_cast<NSOGLTextureIOSurface*>(array->objectAtIndex(position)) : nil;
}

// Returns a copy, which the caller can walk while slots are being replaced.
NSArray* IOSurfaceServerTextureQueue::surfaceTextures() const {
  NSMutableArray* array = queueArray();
  if (!array) return NSArray::array();
  NS::Synchronized monitor(array);
  return NSArray::arrayWithArray(array);
}

NSMutableArray* IOSurfaceServerTextureQueue::queueArray() const {
  NS::Synchronized monitor(this);
  return __queueArray;
}

void IOSurfaceServerTextureQueue::setQueueArray(NSMutableArray* array) {
  NS::Synchronized monitor(this);
  // Retained before the old array is released, so setting the same array again keeps it alive.
  if (array) array->retain();
  if (__queueArray) __queueArray->release();
  __queueArray = array;
}
