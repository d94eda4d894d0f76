// A fixed ring of two or three textures, each on a global surface of its own, made once and reused, so
// the surfaces' global ids stay the same while the ring lives.
#pragma once

#include <IOSurfaceSharing/IOSurfaceIPC.h>

#include <CocoaGL/CocoaOpenGL/NSOGLTextureIOSurface.h>

class NSOpenGLContext;

class IOSurfaceServerTextureQueue : public NSObject {
  NS_DECLARE_CLASS(IOSurfaceServerTextureQueue, NSObject)

public:
  ~IOSurfaceServerTextureQueue() override;
  // `textureClass`: NSOGLTextureIOSurface or a subclass. A count of 0 makes no ring.
  IOSurfaceServerTextureQueue* initWithTextureClass_queueCount_surfaceSize_surfacePixelFormat(Class textureClass,
                                                                                             uint32_t queueCount,
                                                                                             NSSize surfaceSize,
                                                                                             OSType pixelFormat);
  static IOSurfaceServerTextureQueue* bufferedOutputQueueWithTextureClass_surfaceSize_surfacePixelFormat(
      Class textureClass, NSSize surfaceSize, OSType pixelFormat);  // three, autoreleased
  static IOSurfaceServerTextureQueue* doubleBufferedQueueWithTextureClass_surfaceSize_surfacePixelFormat(
      Class textureClass, NSSize surfaceSize, OSType pixelFormat);  // two, autoreleased

  // Makes a surface and its texture for every position, with `context` current; a position whose
  // surface or texture cannot be made stays empty (the ring is shorter).
  void createQueueSurfacesWithSharedOpenGlContext(NSOpenGLContext* context);
  // The texture at index modulo the count; nil for a ring of 0 and for an empty position.
  NSOGLTextureIOSurface* textureWithIndex(uint32_t index) const;
  // Puts a texture on a new surface (made as the ring's are) in the place of the one at index modulo
  // the count, for a surface that can no longer be shared; answers the new texture, or nil (the old one
  // stays) when none can be made.
  NSOGLTextureIOSurface* replaceTextureWithIndex(uint32_t index);
  NSArray* surfaceTextures() const;  // a copy, autoreleased

  uint32_t queueCount() const { return __queueCount; }
  void setQueueCount(uint32_t count) { __queueCount = count; }
  Class textureClass() const { return __textureClass; }
  void setTextureClass(Class textureClass) { __textureClass = textureClass; }
  NSMutableArray* queueArray() const;
  void setQueueArray(NSMutableArray* array);
  NSSize surfaceSize() const { return __surfaceSize; }
  OSType surfacePixelFormat() const { return __surfacePixelFormat; }

private:
  // A new surface and its texture (owned by the caller), made with the root sharing context current.
  NSOGLTextureIOSurface* newTextureOnNewSurface(NSOpenGLContext* context) const;

  NSMutableArray* __queueArray = nullptr;
  uint32_t __queueCount = 0;
  Class __textureClass = nullptr;
  NSSize __surfaceSize{};
  OSType __surfacePixelFormat = 0;
};

bool import_IOSurfaceServerTextureQueue();
