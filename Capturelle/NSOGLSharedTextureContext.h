// NSOGLSharedTextureContext: the program's one offscreen GL context (a 512 x 512 drawable in a borderless
// window), in which the frames' surfaces become textures. It shares its objects with the views' contexts
// (the root sharing context's group), and is made on the main thread, where it is used.
// NSOpenGLContext_ContextSharing: the pixel formats and sharing context that go with it.
#pragma once

#include <AppKit/AppKit.h>

#include <mutex>
#include <vector>

bool import_NSOGLSharedTextureContext();

class NSOGLSharedTextureContext : public NSObject {
  NS_DECLARE_CLASS(NSOGLSharedTextureContext, NSObject)

public:
  ~NSOGLSharedTextureContext() override;
  static NSRect defaultTargetRect();  // (0, 0, 512, 512)
  static NSOpenGLPixelFormat* defaultSharedPixelFormat();
  // Made on first use, on the main thread, and kept for the life of the process.
  static NSOGLSharedTextureContext* defaultSharedTextureContext();
  static NSOGLSharedTextureContext* sharedTextureContextWithTargetRect_pixelFormat(NSRect rect,
                                                                                    NSOpenGLPixelFormat* format);
  NSOGLSharedTextureContext* initWithTargetRect_pixelFormat(NSRect rect, NSOpenGLPixelFormat* format);

  NSRect openGLTargetRect() const { return mTargetRect; }
  void setOpenGLTargetRect(NSRect rect);
  void initializeOpenGLViewPortAndModelViewProjectionMatrices();
  NSOpenGLPixelFormat* pixelFormat() const { return mPixelFormat; }
  NSOpenGLContext* openGLContext() const { return mContext; }
  ::CGLContextObj CGLContextObj() const { return mContext ? mContext->CGLContextObj() : nullptr; }
  ::CGLPixelFormatObj CGLPixelFormatObj() const { return mPixelFormat ? mPixelFormat->CGLPixelFormatObj() : nullptr; }
  std::recursive_mutex& lock() { return mLock; }  // for users that share the context across threads

private:
  void createOpenGLContextAndSetToOpenGLView();
  NSOpenGLPixelFormat* mPixelFormat = nullptr;  // retained
  NSOpenGLContext* mContext = nullptr;          // retained
  NSRect mTargetRect{};
  NSWindow* mOffscreenWindow = nullptr;        // retained
  NSOpenGLView* mOffscreenOpenGLView = nullptr;  // retained
  std::recursive_mutex mLock;
};

namespace NSOpenGLContext_ContextSharing {
NSOpenGLPixelFormat* defaultSharedPixelFormat();
NSOpenGLPixelFormat* defaultSharedPixelFormat(BOOL pixelBuffer);
// The attribute list (0-ended) of the default shared pixel format.
std::vector<NSOpenGLPixelFormatAttribute> defaultSharedPixelFormatAttributes(BOOL pixelBuffer, uint32_t displayMask);
NSOpenGLContext* sharedContextOwnedByOffscreenWindow();
NSOpenGLContext* defaultSharedContext();
BOOL setSharedContext(NSOpenGLContext* context);
NSOpenGLContext* sharedContext();
}  // namespace NSOpenGLContext_ContextSharing
