// Textures whose storage is a shared surface.
//
// Mesa cannot share texture memory with our surfaces (they are plain shared memory), so a bound
// texture keeps a copy, moved each way at the points where the pixels change hands:
// - CGLTexImageIOSurface2D fills the texture bound to `target` from the surface's memory and remembers
//   the binding in the context's share group; calling it again reads the surface again.
// - When a render into a framebuffer whose colour attachment is such a texture is flushed
//   (glFlushRenderAPPLE, glFinishRenderAPPLE, glSwapAPPLE or CGLFlushDrawable with that framebuffer
//   bound), the framebuffer's pixels are written into the surface under a surface lock, which advances
//   its seed; another process then reads the frame from the surface.
// Memory row r of the surface is texture row r (GL's row 0 is the surface's first row) both ways.
// A binding ends when its texture is deleted or bound to another surface; its surface is released then.
#pragma once

#include <OpenGL/CGLTypes.h>
#include <IOSurface/IOSurface.h>

// `format` and `type` describe the surface's pixels: GL_BGRA with GL_UNSIGNED_INT_8_8_8_8_REV (or
// GL_UNSIGNED_BYTE) for 'BGRA' surfaces, GL_RGBA likewise for 4-byte RGBA; width and height must fit
// the surface. kCGLBadValue for a size or format that does not fit, kCGLBadState when no texture is
// bound to `target`, kCGLBadContext without a context.
CGLError CGLTexImageIOSurface2D(CGLContextObj context, uint32_t target, uint32_t internalFormat, GLint32 width,
                                GLint32 height, uint32_t format, uint32_t type, IOSurfaceRef surface, uint32_t plane);
