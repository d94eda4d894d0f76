// The vendor flush entry points, on Mesa.
#include "CGLRuntime.h"

#include <OpenGL/gl.h>

extern "C" {

void glFlushRenderAPPLE() {
  glFlush();
  CGLRuntime::WriteBackBoundSurface();
}

void glFinishRenderAPPLE() {
  glFinish();
  CGLRuntime::WriteBackBoundSurface();
}

// Contexts draw into framebuffer objects: there is no back buffer to present.
void glSwapAPPLE() {
  glFlush();
  CGLRuntime::WriteBackBoundSurface();
}

}
