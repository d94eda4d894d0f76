// The GL of our CGL contexts: Mesa's desktop GL (compatibility profile) with its extension prototypes,
// and the few vendor entry points and tokens the system's code uses, answered on Mesa with the same
// visible result:
// - glFlushRenderAPPLE flushes, glFinishRenderAPPLE finishes and glSwapAPPLE flushes (contexts render
//   into framebuffer objects, there is no buffer to swap); each writes a surface-backed framebuffer
//   back into its surface (<OpenGL/CGLIOSurface.h>).
// - GL_UNPACK_CLIENT_STORAGE_APPLE is not known to Mesa: the GL copies the pixels at upload, which is
//   what a caller that keeps its buffer valid sees too. Setting it raises GL_INVALID_ENUM.
// - '2vuy' pixels (GL_YCBCR_422_APPLE) are converted to BGRA by the caller before upload, with the
//   frame converters' coefficients; Mesa's own YCbCr decoding uses other ones.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#ifndef GL_UNPACK_CLIENT_STORAGE_APPLE
#define GL_UNPACK_CLIENT_STORAGE_APPLE 0x85B2
#endif
#ifndef GL_YCBCR_422_APPLE
#define GL_YCBCR_422_APPLE 0x85B9
#endif
#ifndef GL_UNSIGNED_SHORT_8_8_APPLE
#define GL_UNSIGNED_SHORT_8_8_APPLE 0x85BA
#endif
#ifndef GL_UNSIGNED_SHORT_8_8_REV_APPLE
#define GL_UNSIGNED_SHORT_8_8_REV_APPLE 0x85BB
#endif

extern "C" {
void glFlushRenderAPPLE();
void glFinishRenderAPPLE();
void glSwapAPPLE();
}
