// Offscreen contexts: a pixel format for a display and a sharing role, a CGL context (sharing with the
// root for role 2), and the backing kinds the application uses (none; a framebuffer object). Read-back
// of the current context's pixels into a Quartz image.
#pragma once

#include "NSOGLFrameBufferObjectState.h"

#include <AppKit/NSOpenGL.h>
#include <CoreGraphics/CGDirectDisplay.h>
#include <CoreGraphics/CGImage.h>
#include <CoreGraphics/CGImageDestination.h>
#include <Foundation/NSGeometry.h>

enum : int32_t {
  kNSOGLSharingRoleOwn = 1,   // a context of its own
  kNSOGLSharingRoleRoot = 2,  // shares objects with the root
};

class NSOGLOffscreenContextBase : public NSObject {
  NS_DECLARE_CLASS(NSOGLOffscreenContextBase, NSObject)

public:
  ~NSOGLOffscreenContextBase() override;

  static NSOpenGLContext* rootSharedOpenGLContext();
  static NSOpenGLPixelFormat* sharedOpenGLPixelFormat();    // format 0
  static NSOpenGLPixelFormat* defaultTexturePixelFormat();  // format 2
  static NSOpenGLPixelFormat* defaultPBufferPixelFormat();  // format 3
  static NSSize displaySizePixels(CGDirectDisplayID display);
  static NSRect defaultOpenGLTargetRect();

  // The receiving class's format (both arguments ignored); borrowed.
  virtual CGLPixelFormatObj pixelFormatObjForDisplay_offscreenContextRole(CGDirectDisplayID display, int32_t role);

  id init() override;  // the main display, role 1
  NSOGLOffscreenContextBase* initWithMainDisplayID();
  virtual NSOGLOffscreenContextBase* initWithDisplayID_openGLSharingContextRole(CGDirectDisplayID display, int32_t role);

  CGLPixelFormatObj openGLPixelFormatObj() const;
  void setOpenGLPixelFormatObj(CGLPixelFormatObj format);
  NSOpenGLPixelFormat* openGLPixelFormat() const { return mPixelFormat; }
  CGDirectDisplayID openGLDisplayID() const { return mDisplayID; }
  int32_t openGLSharingContextRole() const { return mRole; }
  bool openGLSharingContext() const { return mRole != 0; }
  virtual NSOpenGLContext* openGLContext() const { return nil; }

  // Half the display in each direction, from the origin.
  NSRect openGLTargetRect() const;

  // The current context's pixels as a new image (top row first), owned by the caller; NULL when no
  // context is current or memory runs out.
  static CGImageRef copyCGImageWithReadPixelsWithSizePixels_flushBufferGL(NSSize size, bool flush);
  // One image into a file of the type (kUTTypeJPEG); false for no image or a file not written.
  static bool writeCGImageRef_toFileSystemPath_imageUTType(CGImageRef image, NSString* path, CFStringRef type);
  // The current context's pixels (flushed) into a file; false when no context is current.
  static bool readPixelsImageSize_andWriteToFileSystemPath_imageUTType(NSSize size, NSString* path, CFStringRef type);

protected:
  std::mutex mMutex;

private:
  CGLPixelFormatObj mPixelFormatObj = nullptr;  // retained
  NSOpenGLPixelFormat* mPixelFormat = nil;      // retained
  CGDirectDisplayID mDisplayID = 0;
  int32_t mRole = 0;
};

class NSOGLOffscreenContextBaseCGL : public NSOGLOffscreenContextBase {
  NS_DECLARE_CLASS(NSOGLOffscreenContextBaseCGL, NSOGLOffscreenContextBase)

public:
  ~NSOGLOffscreenContextBaseCGL() override;

  NSOGLOffscreenContextBase* initWithDisplayID_openGLSharingContextRole(CGDirectDisplayID display,
                                                                        int32_t role) override;
  // A new context of the format sharing with rootGLContextObj, with its backing; owned by the caller.
  virtual CGLContextObj copyNewOffscreenCGLContextObject(CGLPixelFormatObj format);
  virtual NSOpenGLContext* rootGLContext() const;
  CGLContextObj rootGLContextObj() const;

  CGLContextObj openGLContextObj() const;
  // Keeps the context and wraps it; setting null keeps the previous NSOpenGLContext.
  void setOpenGLContextObj(CGLContextObj context);
  NSOpenGLContext* openGLContext() const override { return mContext; }

  void reshapeOpenGLContext();
  void reshapeOpenGLContext(NSRect rect);
  CGImageRef copyCGImageWithReadPixels(bool flush);
  bool readPixelsAndWriteToFileSystemPath_imageUTType(NSString* path, CFStringRef type);
  bool readPixelsAndWriteToFileSystemPath_kUTTypeJPEG(NSString* path);

private:
  CGLContextObj mContextObj = nullptr;  // retained
  NSOpenGLContext* mContext = nil;      // retained
};

class NSOGLOffscreenContextWithCGLNoBacking : public NSOGLOffscreenContextBaseCGL {
  NS_DECLARE_CLASS(NSOGLOffscreenContextWithCGLNoBacking, NSOGLOffscreenContextBaseCGL)

public:
  CGLPixelFormatObj pixelFormatObjForDisplay_offscreenContextRole(CGDirectDisplayID display, int32_t role) override;
};

class NSOGLOffscreenContextWithCGLDrawableFBO : public NSOGLOffscreenContextBaseCGL {
  NS_DECLARE_CLASS(NSOGLOffscreenContextWithCGLDrawableFBO, NSOGLOffscreenContextBaseCGL)

public:
  ~NSOGLOffscreenContextWithCGLDrawableFBO() override;
  CGLContextObj copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) override;
  const NSOGLDrawableFBOState& drawableState() const { return mDrawable; }

private:
  NSOGLDrawableFBOState mDrawable;
};

bool import_NSOGLOffscreenContextBase();
