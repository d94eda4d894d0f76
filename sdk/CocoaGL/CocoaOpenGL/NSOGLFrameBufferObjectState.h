// One EXT framebuffer object with a depth renderbuffer, the binding and viewport saved while rendering
// into it, and a blocker against nested renders. The drawable form adds a colour renderbuffer.
// Every operation works on the context current on the calling thread and drains GL errors.
#pragma once

#include "namespace_OpenGL_FlushFn.h"

#include <cstdint>

constexpr uint32_t kNSOGLNoName = 0xFFFFFFFFu;

struct NSOGLFrameBufferObjectState {
  uint32_t mDrawableWidth = 0;
  uint32_t mDrawableHeight = 0;
  uint32_t mFrameBufferName = kNSOGLNoName;
  uint32_t mDepthBufferName = kNSOGLNoName;
  uint32_t mIsComplete = 0;  // the last glCheckFramebufferStatusEXT answer
  tagOpenGL_FBOState mStateFBO;
  uint32_t mRecursionBlocker = 0;  // 1 while rendering

  void Reset();
  bool IsValid() const;
  bool CheckIsComplete();
  bool Bind();
  bool Begin();
  bool End(bool flush);
  void Clear(float red, float green, float blue, float alpha);
  void SetupOrthoView(bool clear);
  bool DeleteDepthBuffer();
};
typedef NSOGLFrameBufferObjectState NSOGLTextureFBOState;

struct NSOGLDrawableFBOState : NSOGLFrameBufferObjectState {
  uint32_t mRenderBufferName = kNSOGLNoName;

  void InitDrawable();
  bool ConstructDrawable(uint32_t width, uint32_t height);
  bool BeginDrawable();
  bool EndDrawable(bool flush);
  bool DestructDrawable();

private:
  bool DeleteDrawableBuffers();
};

bool import_NSOGLFrameBufferObjectState();
