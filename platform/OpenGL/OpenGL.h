// CGL: contexts, pixel formats, the current context of a thread and context locks, on EGL with Mesa.
//
// - Contexts made with a share context share its objects (textures, framebuffers, programs): they
//   form one share group, as EGL share contexts do.
// - The current context is a per-thread setting. The thread holds a reference to its current context
//   until it makes another current or ends. EGL refuses to make a context current on two threads at
//   once: CGLSetCurrentContext of a context that is current on another thread answers
//   kCGLBadContext, leaves this thread's current context as it was, and says so once on standard error.
// - CGLLockContext is a recursive lock per context: it nests on one thread and excludes other threads.
// - Pixel formats keep their attributes; every context renders into framebuffer objects (there is no
//   window drawable), so colour, depth and buffering attributes are accepted and answered back.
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

// The thread's GL work is submitted (glFlush); surface-backed framebuffers are written back.
CGLError CGLFlushDrawable(CGLContextObj context);

const char* CGLErrorString(CGLError error);

#include <OpenGL/CGLDrawable.h>
#include <OpenGL/CGLIOSurface.h>
