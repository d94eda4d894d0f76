// CGL's types: contexts, pixel formats, p-buffers, their attributes and error codes.
//
// On Linux a context is an EGL context of the desktop GL compatibility profile on Mesa, made on the
// surfaceless platform, so it needs no display and runs on llvmpipe headless. There is one virtual
// screen (0) on one display.
#pragma once

#include <cstdint>

namespace CGLRuntime {
class Context;
class PixelFormat;
class PBuffer;
}  // namespace CGLRuntime

typedef CGLRuntime::Context* CGLContextObj;
typedef CGLRuntime::PixelFormat* CGLPixelFormatObj;
typedef CGLRuntime::PBuffer* CGLPBufferObj;
typedef int32_t GLint32;

typedef enum CGLError : int32_t {
  kCGLNoError = 0,
  kCGLBadAttribute = 10000,
  kCGLBadProperty = 10001,
  kCGLBadPixelFormat = 10002,
  kCGLBadRendererInfo = 10003,
  kCGLBadContext = 10004,
  kCGLBadDrawable = 10005,
  kCGLBadDisplay = 10006,
  kCGLBadState = 10007,
  kCGLBadValue = 10008,
  kCGLBadMatch = 10009,
  kCGLBadEnumeration = 10010,
  kCGLBadOffScreen = 10011,
  kCGLBadFullScreen = 10012,
  kCGLBadWindow = 10013,
  kCGLBadAddress = 10014,
  kCGLBadCodeModule = 10015,
  kCGLBadAlloc = 10016,
  kCGLBadConnection = 10017,
} CGLError;

// Pixel-format attributes. Those marked "value" are followed by a number in the list.
typedef enum CGLPixelFormatAttribute : int32_t {
  kCGLPFADoubleBuffer = 5,
  kCGLPFAColorSize = 8,   // value
  kCGLPFAAlphaSize = 11,  // value
  kCGLPFADepthSize = 12,  // value
  kCGLPFAStencilSize = 13,  // value
  kCGLPFAOffScreen = 53,
  kCGLPFANoRecovery = 72,
  kCGLPFAAccelerated = 73,
  kCGLPFABackingStore = 76,
  kCGLPFADisplayMask = 84,  // value
  kCGLPFAPBuffer = 90,
} CGLPixelFormatAttribute;

// Context parameters (CGLSetParameter) and switches (CGLEnable). Values are kept per context and
// answered back; those with a visible effect say so.
typedef enum CGLContextParameter : int32_t {
  kCGLCPSwapInterval = 222,
  // Four values: surface id, texture target, internal format, 0. The surface becomes the context's
  // drawable (id 0: none); flushes copy it there, top row first, under a surface lock.
  kCGLCPSurfaceTexture = 228,
  kCGLCPSurfaceBackingSize = 304,  // two values: width and height of the drawable while 305 is enabled
} CGLContextParameter;

typedef enum CGLContextEnable : int32_t {
  kCGLCESurfaceBackingSize = 305,
} CGLContextEnable;
