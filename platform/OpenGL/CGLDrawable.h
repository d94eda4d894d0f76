// A context's own drawable: the window-like buffer that framebuffer 0 renders into while the context
// is current (an EGL pbuffer, opaque RGB with depth and stencil). A context has none until it is given
// a size; then it is what a view's context draws into and what the window shows (AppKit reads it back).
#pragma once

#include <OpenGL/CGLTypes.h>

#include <cstddef>

// Gives the context a drawable of that size (0 x 0 removes it); the content starts undefined. A context
// that is current on another thread answers kCGLBadContext and keeps its drawable; on this thread the new
// drawable is current at once. The same size again changes nothing.
CGLError CGLSetDrawableSize(CGLContextObj context, GLint32 width, GLint32 height);
CGLError CGLGetDrawableSize(CGLContextObj context, GLint32* width, GLint32* height);

// Reads the part (x, y, width, height) of the drawable, y upward from its bottom row as in GL, into
// `pixels` as B,G,R,A bytes with alpha 255, rows `rowBytes` apart and the TOP row first (as bitmap memory
// lies). The context must be current on this thread; the framebuffer bindings and pixel-store state
// are put back. kCGLBadDrawable without a drawable or for a part outside it.
CGLError CGLReadDrawablePixels(CGLContextObj context, GLint32 x, GLint32 y, GLint32 width, GLint32 height,
                               void* pixels, size_t rowBytes);
