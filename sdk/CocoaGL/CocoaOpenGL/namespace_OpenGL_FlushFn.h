// The end-of-render flush of a view, and saving and restoring the framebuffer binding and viewport
// around a render into a framebuffer object.
#pragma once

#include <cstdint>
#include <functional>

enum : int32_t {
  OpenGL_Flush_WithBlock = -1,  // the block is the flush
  OpenGL_Flush_None = 0,
  OpenGL_Flush_FlushApple = 1,
  OpenGL_Flush_FlushGL = 2,
  OpenGL_Flush_FinishApple = 3,
  OpenGL_Flush_FinishGL = 4,
  OpenGL_Flush_SwapApple = 5,
  OpenGL_Flush_SwapGL = 6,
};

// A flush kind and an extra action run at the end of every flush (given the in-flush flag). The
// descriptor owns its copy of the action.
struct namespace_tagOpenGL_flush_fn {
  int32_t mFlushFn = OpenGL_Flush_FlushApple;
  std::function<void(bool)> mFlushBlock;
};
typedef namespace_tagOpenGL_flush_fn FlushFn;

// Flushes the current context as the descriptor says (the GL call only when inFlush), drains the GL
// errors and runs the block exactly once. Each kind and in-flush value is logged once per process, not
// once per frame.
void namespace_OpenGL_FlushFn(const namespace_tagOpenGL_flush_fn* flush, bool inFlush);

struct tagOpenGL_FBOState {
  int32_t _saveFrameBufferObject = 0;
  int32_t _saveViewPort[4] = {};
};

// Drain every GL error (they are dropped).
void namespace_OpenGL_DrainErrors();
void namespace_OpenGL_SaveFBOState(tagOpenGL_FBOState* state);
void namespace_OpenGL_RestoreFBOState(const tagOpenGL_FBOState* state);

bool import_namespace_OpenGL_FlushFn();
