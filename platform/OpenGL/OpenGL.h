// CGL: contexts, pixel formats, the current context of a thread and context locks, on EGL with Mesa.
//
// - Contexts made with a share context share its objects (textures, framebuffers, programs): they
//   form one share group, as EGL share contexts do.
// - The current context is a per-thread setting. The thread holds a reference to its current context
//   until it makes another current or ends. EGL refuses to make a context current on two threads at
//   once: CGLSetCurrentContext of a context that is current on another thread answers
//   kCGLBadContext, leaves this thread's current context as it was, and says so once on standard error.
// - CGLLockContext is a recursive lock per context: it nests on one thread and excludes other threads.
// - Pixel formats keep their attributes; a context renders into framebuffer objects, or into a drawable
//   (its own, caller memory, a p-buffer or a surface), so colour, depth and buffering attributes are
//   accepted and answered back.
//   kCGLPFADisplayMask must name the one display (mask 1), else no format is chosen.
#pragma once

#include <OpenGL/CGLTypes.h>

// Pixel formats. CGLChoosePixelFormat answers a null format and 0 screens when none matches.
CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attributes, CGLPixelFormatObj* pixelFormat,
                              GLint32* virtualScreens);
CGLPixelFormatObj CGLRetainPixelFormat(CGLPixelFormatObj pixelFormat);
void CGLReleasePixelFormat(CGLPixelFormatObj pixelFormat);
uint32_t CGLGetPixelFormatRetainCount(CGLPixelFormatObj pixelFormat);
CGLError CGLDescribePixelFormat(CGLPixelFormatObj pixelFormat, GLint32 screen, CGLPixelFormatAttribute attribute,
                                GLint32* value);

// Contexts. The new context is owned by the caller; `share` (or null) names the share group to join.
CGLError CGLCreateContext(CGLPixelFormatObj pixelFormat, CGLContextObj share, CGLContextObj* context);
CGLContextObj CGLRetainContext(CGLContextObj context);
void CGLReleaseContext(CGLContextObj context);
uint32_t CGLGetContextRetainCount(CGLContextObj context);
CGLError CGLDestroyContext(CGLContextObj context);  // the creator's release
CGLPixelFormatObj CGLGetPixelFormat(CGLContextObj context);
// True when both contexts are in one share group.
bool CGLContextsShareObjects(CGLContextObj a, CGLContextObj b);

CGLContextObj CGLGetCurrentContext();
CGLError CGLSetCurrentContext(CGLContextObj context);

CGLError CGLLockContext(CGLContextObj context);
CGLError CGLUnlockContext(CGLContextObj context);

CGLError CGLSetParameter(CGLContextObj context, CGLContextParameter parameter, const GLint32* values);
CGLError CGLGetParameter(CGLContextObj context, CGLContextParameter parameter, GLint32* values);
CGLError CGLEnable(CGLContextObj context, CGLContextEnable setting);
CGLError CGLDisable(CGLContextObj context, CGLContextEnable setting);
CGLError CGLIsEnabled(CGLContextObj context, CGLContextEnable setting, GLint32* enabled);

CGLError CGLSetVirtualScreen(CGLContextObj context, GLint32 screen);  // only screen 0
CGLError CGLGetVirtualScreen(CGLContextObj context, GLint32* screen);

// Memory-backed contexts: framebuffer 0 renders into a drawable of the size (with alpha), whose pixels
// every flush (CGLFlushDrawable, glFlushRenderAPPLE, glFinishRenderAPPLE, glSwapAPPLE) copies into
// `baseAddress` as B,G,R,A bytes, rows `rowBytes` apart, the TOP row first (as bitmap memory lies and
// as the drawable reads back). The memory must stay valid until the context is given another drawable
// or none (null address and 0 x 0). kCGLBadValue for a size or row length that does not fit,
// kCGLBadContext while the context is current on another thread.
CGLError CGLSetOffScreen(CGLContextObj context, GLint32 width, GLint32 height, GLint32 rowBytes, void* baseAddress);
CGLError CGLGetOffScreen(CGLContextObj context, GLint32* width, GLint32* height, GLint32* rowBytes,
                         void** baseAddress);

// P-buffers: a drawable of their own that contexts render into once it is set on them (framebuffer 0).
// Target GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE_ARB (max level 0) or GL_TEXTURE_CUBE_MAP (square);
// internal format GL_RGB or GL_RGBA (alpha kept). A context holds a reference to the p-buffer set on
// it; setting one replaces the context's other drawable. Face and level are kept and answered back:
// the p-buffer has one colour buffer.
CGLError CGLCreatePBuffer(GLint32 width, GLint32 height, uint32_t target, uint32_t internalFormat, GLint32 maxLevel,
                          CGLPBufferObj* pbuffer);
CGLPBufferObj CGLRetainPBuffer(CGLPBufferObj pbuffer);
void CGLReleasePBuffer(CGLPBufferObj pbuffer);
uint32_t CGLGetPBufferRetainCount(CGLPBufferObj pbuffer);
CGLError CGLDestroyPBuffer(CGLPBufferObj pbuffer);  // the creator's release
CGLError CGLDescribePBuffer(CGLPBufferObj pbuffer, GLint32* width, GLint32* height, uint32_t* target,
                            uint32_t* internalFormat, GLint32* maxLevel);
CGLError CGLSetPBuffer(CGLContextObj context, CGLPBufferObj pbuffer, uint32_t face, GLint32 level, GLint32 screen);
CGLError CGLGetPBuffer(CGLContextObj context, CGLPBufferObj* pbuffer, uint32_t* face, GLint32* level,
                       GLint32* screen);

// The thread's GL work is submitted (glFlush); surface-backed framebuffers and memory or surface
// drawables are written back.
CGLError CGLFlushDrawable(CGLContextObj context);

const char* CGLErrorString(CGLError error);

#include <OpenGL/CGLDrawable.h>
#include <OpenGL/CGLIOSurface.h>
