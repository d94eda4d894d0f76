// An offscreen context drawing into a p-buffer of the target size (rectangle texture target, RGBA).
#pragma once

#include "NSOGLOffscreenContextBase.h"

class NSOGLOffscreenContextWithCGLPBufferBacking : public NSOGLOffscreenContextBaseCGL {
  NS_DECLARE_CLASS(NSOGLOffscreenContextWithCGLPBufferBacking, NSOGLOffscreenContextBaseCGL)

public:
  ~NSOGLOffscreenContextWithCGLPBufferBacking() override;

  CGLPixelFormatObj pixelFormatObjForDisplay_offscreenContextRole(CGDirectDisplayID display, int32_t role) override;
  CGLContextObj copyNewOffscreenCGLContextObject(CGLPixelFormatObj format) override;

  // Makes the p-buffer (none made before) and sets it on the context.
  bool createOffscreenCGLPBufferObject(CGLContextObj context);
  // Sets the p-buffer on the context for its virtual screen.
  bool selectOpenGLContextPBuffer(CGLContextObj context);

  CGLPBufferObj openGLPBufferObj() const { return mPBuffer; }

private:
  CGLPBufferObj mPBuffer = nullptr;  // owned
};

bool import_NSOGLOffscreenContextWithCGLPBufferBacking();
