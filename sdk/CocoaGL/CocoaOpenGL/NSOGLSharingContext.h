// The root sharing context, the default pixel formats and a pool of six shared offscreen contexts
// handed out in turn.
#pragma once

#include "NSOGLOffscreenContextBase.h"

class NSArray;

class NSOGLSharingContext : public NSOpenGLContext {
  NS_DECLARE_CLASS(NSOGLSharingContext, NSOpenGLContext)

public:
  static NSOpenGLContext* rootSharingContext();
  static NSOpenGLContext* defaultSharedContext() { return rootSharingContext(); }
  static NSOpenGLPixelFormat* defaultSharedPixelFormat();
  static NSOpenGLPixelFormat* defaultTexturePixelFormat();
  static NSOpenGLPixelFormat* defaultSharedPixelFormat(bool pbuffer);

  // A no-backing context of role 2 for the display; owned by the caller.
  static NSOGLOffscreenContextWithCGLNoBacking* createOffscreenContextObject(CGDirectDisplayID display);
  static NSOGLOffscreenContextWithCGLNoBacking* offscreenContextObject();  // autoreleased

  // Members 0, 1, ... 5, 0, ... of the pool (built on the first call); the root when there is none.
  static NSOpenGLContext* offscreenPoolContext();
  // The pool's members (nil before the first offscreenPoolContext).
  static NSArray* offscreenPool();
};

bool import_NSOGLSharingContext();
