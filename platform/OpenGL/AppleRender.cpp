// The vendor flush entry points, on Mesa.
#include "CGLRuntime.h"

#include <OpenGL/gl.h>

extern "C" {

void glFlushRenderAPPLE() {
  glFlush();
  CGLRuntime::WriteBackBoundSurface();
  CGLRuntime::WriteBackDrawableTarget();
}

void glFinishRenderAPPLE() {
  glFinish();
  CGLRuntime::WriteBackBoundSurface();
  CGLRuntime::WriteBackDrawableTarget();
}

// Contexts draw into framebuffer objects: there is no back buffer to present.
void glSwapAPPLE() {
  glFlush();
  CGLRuntime::WriteBackBoundSurface();
  CGLRuntime::WriteBackDrawableTarget();
}

}
