/*
 * Ends a render with the GL call that a descriptor's kind selects, drops pending GL errors and
 * runs the descriptor's block. Logging comes first, and one atomic bit mask shared by the whole
 * process keeps it from repeating. The framebuffer helpers work as a pair on a struct the caller
 * owns: save fills it and restore reads it, both against the current context.
 */
#include "namespace_OpenGL_FlushFn.h"

#include <CoreX/CoreMachDebugLog.h>
#include <OpenGL/gl.h>

#include <atomic>

namespace {

const char* KindName(int32_t kind) {
  switch (kind) {
    case OpenGL_Flush_WithBlock: return "OpenGL_Flush_WithBlock";
    case OpenGL_Flush_FlushApple: return "OpenGL_Flush_FlushApple";
    case OpenGL_Flush_FlushGL: return "OpenGL_Flush_FlushGL";
    case OpenGL_Flush_FinishApple: return "OpenGL_Flush_FinishApple";
    case OpenGL_Flush_FinishGL: return "OpenGL_Flush_FinishGL";
    case OpenGL_Flush_SwapApple: return "OpenGL_Flush_SwapApple";
    case OpenGL_Flush_SwapGL: return "OpenGL_Flush_SwapGL";
  }
  return nullptr;
}

// A view flushes every frame: its line is written the first time each kind and in-flush value occurs.
bool FirstOccurrence(int32_t kind, bool inFlush) {
  static std::atomic<uint32_t> seen{0};
  // Two bits per kind, shifted up by one because the lowest kind is -1: WithBlock takes bits 0 and
  // 1, and SwapGL in flush takes (6 + 1) * 2 + 1 = 15.
  const uint32_t bit = 1u << ((kind + 1) * 2 + (inFlush ? 1 : 0));
  return !(seen.fetch_or(bit) & bit);
}

}  // namespace

void namespace_OpenGL_DrainErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

void namespace_OpenGL_FlushFn(const namespace_tagOpenGL_flush_fn* flush, bool inFlush) {
  if (!flush) return;
  const int32_t kind = flush->mFlushFn;
  // OpenGL_Flush_None and unknown kinds have no name, so they log nothing and never reach the
  // shift in FirstOccurrence.
  if (const char* name = KindName(kind); name && FirstOccurrence(kind, inFlush))
    CoreMachDebugLog("namespace_OpenGL_FlushFn:%s:in_flush:%d\n", name, inFlush ? 1 : 0);
  if (inFlush) {
    switch (kind) {
      case OpenGL_Flush_FlushApple: glFlushRenderAPPLE(); break;
      case OpenGL_Flush_FlushGL: glFlush(); break;
      case OpenGL_Flush_FinishApple: glFinishRenderAPPLE(); break;
      case OpenGL_Flush_FinishGL: glFinish(); break;
      case OpenGL_Flush_SwapApple:
      case OpenGL_Flush_SwapGL: glSwapAPPLE(); break;
    }
  }
  // Here the block is the flush, so it runs before the drain and its GL errors are dropped. For
  // the other kinds it runs after the drain, and errors it raises stay pending.
  if (kind == OpenGL_Flush_WithBlock && flush->mFlushBlock) flush->mFlushBlock(inFlush);
  namespace_OpenGL_DrainErrors();
  if (kind != OpenGL_Flush_WithBlock && flush->mFlushBlock) flush->mFlushBlock(inFlush);
}

void namespace_OpenGL_SaveFBOState(tagOpenGL_FBOState* state) {
  state->_saveFrameBufferObject = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &state->_saveFrameBufferObject);
  namespace_OpenGL_DrainErrors();
  glGetIntegerv(GL_VIEWPORT, state->_saveViewPort);
  namespace_OpenGL_DrainErrors();
}

void namespace_OpenGL_RestoreFBOState(const tagOpenGL_FBOState* state) {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(state->_saveFrameBufferObject));
  namespace_OpenGL_DrainErrors();
  glViewport(state->_saveViewPort[0], state->_saveViewPort[1], state->_saveViewPort[2], state->_saveViewPort[3]);
  namespace_OpenGL_DrainErrors();
}

bool import_namespace_OpenGL_FlushFn() { return true; }
