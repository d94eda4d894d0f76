// The CGL pixel formats chosen for the main display, and offscreen drawables: a CGL context of their
// own, optionally with a framebuffer object of their size. The root of all sharing is one such
// framebuffer-object drawable of 256 x 256, made on first use.
#pragma once

#include <CoreGraphics/CGDirectDisplay.h>
#include <OpenGL/OpenGL.h>

#include <cstdint>

namespace Apple_CGL {

// Role 0: the shared format; 2: it for the display; 3: that with p-buffers (any other role: 2).
// Owned by the caller; null when no format can be chosen.
CGLPixelFormatObj ChoosePixelFormatForDisplayRole(CGDirectDisplayID display, int32_t role);
// Chosen once for the main display and kept for the life of the process (borrowed).
CGLPixelFormatObj GetMainDisplayPixelFormatForRole0();
CGLPixelFormatObj GetMainDisplayPixelFormatForRole2();
CGLPixelFormatObj GetMainDisplayPixelFormatForRole3();

class OffscreenDrawable {
public:
  OffscreenDrawable() = default;
  virtual ~OffscreenDrawable();
  OffscreenDrawable(const OffscreenDrawable&) = delete;
  OffscreenDrawable& operator=(const OffscreenDrawable&) = delete;

  // A new context of the format (the role-0 format when null) sharing with `share`; the drawable holds
  // exactly one reference to it.
  virtual bool Create(float width, float height, CGLContextObj share, CGLPixelFormatObj format);
  virtual bool MakeCurrent();
  virtual bool BeginDrawing(bool clear);
  virtual bool EndDrawing(bool flush);
  virtual void Clear(float red, float green, float blue, float alpha);
  virtual void SetupOrthoViewport(bool clear);

  // Holds `context` (retained: it comes from outside) instead of the one held, which is released after
  // being made not current on this thread.
  void SetContext(CGLContextObj context);
  bool LockAndBeginDrawing(bool clear);
  bool EndDrawingAndUnlock(bool flush);

  CGLContextObj context() const { return mContext; }
  int32_t width() const { return mWidth; }
  int32_t height() const { return mHeight; }

protected:
  void Hold(CGLContextObj context, bool retain);

  CGLContextObj mContext = nullptr;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
};

class OffscreenDrawableFBO : public OffscreenDrawable {
public:
  OffscreenDrawableFBO() = default;
  OffscreenDrawableFBO(float width, float height);
  ~OffscreenDrawableFBO() override;

  // The context, then a framebuffer with colour and depth renderbuffers of the size; leaves the
  // context current and its framebuffer bound.
  bool Create(float width, float height, CGLContextObj share, CGLPixelFormatObj format) override;
  bool BeginDrawing(bool clear) override;
  bool EndDrawing(bool flush) override;

  uint32_t framebuffer() const { return mFramebuffer; }

private:
  uint32_t mFramebuffer = 0xFFFFFFFFu;
  uint32_t mColorRenderbuffer = 0xFFFFFFFFu;
  uint32_t mDepthRenderbuffer = 0xFFFFFFFFu;
};

// The root drawable's context, made on the first call (which leaves it current on the calling thread).
CGLContextObj GetRootDrawableContext();
bool IsFramebufferObjectSupported();

}  // namespace Apple_CGL
