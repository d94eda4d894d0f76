/*
 * Wraps CGL pixel formats and contexts in reference-counted objects and copies what a context has
 * drawn into the window its view sits in. setView() and update() give the drawable its size; the
 * client makes the context current, draws, and calls flushBuffer(), which ends in showInView()
 * writing into the window's backing store. A per-thread pointer links CGL's current context back
 * to its wrapper object. createTexture_fromView_internalFormat() goes the other way, from a view's
 * drawing to a texture.
 */
#include "NSOpenGL.h"

#include "NSView.h"
#include "NSWindow.h"

#include "NSBitmapImageRep.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <OpenGL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

NS_DEFINE_CLASS(NSOpenGLPixelFormat, c) {}

NS_DEFINE_CLASS(NSOpenGLContext, c) {
  c.classMethod("currentContext", &NSOpenGLContext::currentContext);
  c.classMethod("clearCurrentContext", &NSOpenGLContext::clearCurrentContext);
  c.method("makeCurrentContext", &NSOpenGLContext::makeCurrentContext);
  c.method("flushBuffer", &NSOpenGLContext::flushBuffer);
}

NSOpenGLPixelFormat::~NSOpenGLPixelFormat() { CGLReleasePixelFormat(mFormat); }

// A null list is handled like an empty one: CGL then gets just the terminating 0.
NSOpenGLPixelFormat* NSOpenGLPixelFormat::initWithAttributes(const NSOpenGLPixelFormatAttribute* attributes) {
  if (!init()) return nil;
  std::vector<CGLPixelFormatAttribute> list;
  for (const NSOpenGLPixelFormatAttribute* at = attributes; at && *at; ++at)
    list.push_back(CGLPixelFormatAttribute(*at));
  list.push_back(CGLPixelFormatAttribute(0));
  GLint32 screens = 0;
  // CGL can report success and still hand back no format when nothing matches, so both the error
  // and the pointer are tested. On failure release() gives up the reference from alloc(), so the
  // caller has nothing to free.
  if (CGLChoosePixelFormat(list.data(), &mFormat, &screens) != kCGLNoError || !mFormat) {
    release();
    return nil;
  }
  return this;
}

NSOpenGLPixelFormat* NSOpenGLPixelFormat::initWithCGLPixelFormatObj(::CGLPixelFormatObj format) {
  if (!init()) return nil;
  if (!format) {
    release();
    return nil;
  }
  // This reference is the one the destructor releases; the caller keeps its own.
  mFormat = CGLRetainPixelFormat(format);
  return this;
}

namespace {
// The context made current through makeCurrentContext on this thread (not retained: it is answered
// only while its CGL context is current, which the thread holds).
thread_local NSOpenGLContext* tCurrentContext = nullptr;
}  // namespace

NSOpenGLContext::~NSOpenGLContext() {
  // The pointer is not retained, so it has to go with the object, or currentContext() on this
  // thread would read freed memory.
  if (tCurrentContext == this) tCurrentContext = nullptr;
  if (mView) clearDrawable();  // only the drawable it made for its view
  CGLReleaseContext(mContext);
}

NSOpenGLContext* NSOpenGLContext::initWithFormat_shareContext(NSOpenGLPixelFormat* format, NSOpenGLContext* share) {
  if (!init()) return nil;
  // The format is needed only for this call and is not retained; pixelFormat() later asks CGL for
  // it instead.
  if (!format || CGLCreateContext(format->CGLPixelFormatObj(), share ? share->mContext : nullptr, &mContext) !=
                     kCGLNoError) {
    release();
    return nil;
  }
  return this;
}

NSOpenGLContext* NSOpenGLContext::initWithCGLContextObj(::CGLContextObj context) {
  if (!init()) return nil;
  if (!context) {
    release();
    return nil;
  }
  mContext = CGLRetainContext(context);
  return this;
}

NSOpenGLPixelFormat* NSOpenGLContext::pixelFormat() const {
  // Each call builds a new wrapper, so two results for one context are different objects around
  // the same CGL format. Compare the CGL formats, not these pointers.
  NSOpenGLPixelFormat* format = NSOpenGLPixelFormat::alloc()->initWithCGLPixelFormatObj(CGLGetPixelFormat(mContext));
  return format ? format->autorelease() : nil;
}

void NSOpenGLContext::makeCurrentContext() {
  // If CGL refuses the switch, the old pointer stays, matching the context that is still current.
  if (CGLSetCurrentContext(mContext) == kCGLNoError) tCurrentContext = this;
}

NSOpenGLContext* NSOpenGLContext::currentContext() {
  // Code calling CGLSetCurrentContext directly changes the context without touching
  // tCurrentContext, so the pointer counts only while CGL agrees with it.
  if (tCurrentContext && tCurrentContext->mContext == CGLGetCurrentContext()) return tCurrentContext;
  return nil;
}

void NSOpenGLContext::clearCurrentContext() {
  CGLSetCurrentContext(nullptr);
  tCurrentContext = nullptr;
}

void NSOpenGLContext::flushBuffer() {
  // After a failed flush the window keeps the picture it had.
  if (CGLFlushDrawable(mContext) == kCGLNoError) showInView();
}

void NSOpenGLContext::update() {
  if (!mView || !mContext) return;
  GLint32 backingSize = 0;
  GLint32 size[4] = {};
  CGLIsEnabled(mContext, kCGLCESurfaceBackingSize, &backingSize);
  if (backingSize) {
    CGLGetParameter(mContext, kCGLCPSurfaceBackingSize, size);
  } else {
    const NSRect bounds = mView->bounds();
    // Sizes are in points and cut to whole numbers: a view 100.6 wide gets 100 pixels, a negative
    // size gets 0. The window's scale is not applied, so at scale 2 the 100 pixels are stretched
    // over 200 by showInView().
    size[0] = GLint32(std::max<CGFloat>(bounds.size.width, 0));
    size[1] = GLint32(std::max<CGFloat>(bounds.size.height, 0));
  }
  // One empty side makes the whole drawable empty, and showInView() then returns before copying.
  if (size[0] <= 0 || size[1] <= 0) size[0] = size[1] = 0;
  CGLSetDrawableSize(mContext, size[0], size[1]);
}

void NSOpenGLContext::setView(NSView* view) {
  // Has to be stored before update(), which does nothing without a view.
  mView = view;
  if (view) update();
  else clearDrawable();
}

void NSOpenGLContext::clearDrawable() {
  // With the view gone, later calls to update() and showInView() return early until setView()
  // attaches one again.
  mView = nullptr;
  if (mContext) CGLSetDrawableSize(mContext, 0, 0);
}

GLint32 NSOpenGLContext::currentVirtualScreen() const {
  GLint32 screen = 0;
  CGLGetVirtualScreen(mContext, &screen);
  return screen;
}

// The drawable covers the view's frame in the window (its bottom row at the frame's bottom, whether the
// view is flipped or not), clipped to what of the view is visible.
void NSOpenGLContext::showInView() {
  NSWindow* window = mView ? mView->window() : nil;
  if (!window || !window->graphicsContext()) return;
  CGContextRef backing = window->backingStore();
  GLint32 drawableWidth = 0, drawableHeight = 0;
  CGLGetDrawableSize(mContext, &drawableWidth, &drawableHeight);
  if (!backing || drawableWidth <= 0 || drawableHeight <= 0) return;

  const CGFloat scale = window->backingScaleFactor();
  const NSRect frame = mView->convertRect_toView(mView->bounds(), nil);
  const NSRect visible = mView->convertRect_toView(mView->visibleRect(), nil);
  const long backingWidth = long(CGBitmapContextGetWidth(backing));
  const long backingHeight = long(CGBitmapContextGetHeight(backing));
  const size_t rowBytes = CGBitmapContextGetBytesPerRow(backing);
  auto* data = static_cast<uint8_t*>(CGBitmapContextGetData(backing));
  // Device pixels, y upward from the backing store's bottom row.
  const double originX = frame.origin.x * scale, originY = frame.origin.y * scale;
  const double width = frame.size.width * scale, height = frame.size.height * scale;
  // A device pixel is covered when its centre lies within the edges. A left edge at 10.3 gives
  // ceil(9.8) = 10, as centre 10.5 is inside; one at 10.7 gives ceil(10.2) = 11. The upper limits
  // are exclusive: a right edge at 20.7 gives 21, so pixel 20 is the last. Clamping to the backing
  // store keeps the writes below inside its memory.
  const long x0 = std::max(0L, long(std::ceil(std::max(originX, visible.origin.x * scale) - 0.5)));
  const long y0 = std::max(0L, long(std::ceil(std::max(originY, visible.origin.y * scale) - 0.5)));
  const long x1 = std::min(backingWidth, long(std::floor(std::min(originX + width, NSMaxX(visible) * scale) + 0.5)));
  const long y1 = std::min(backingHeight, long(std::floor(std::min(originY + height, NSMaxY(visible) * scale) + 0.5)));
  if (!data || x1 <= x0 || y1 <= y0) return;

  const long left = long(std::lround(originX)), bottom = long(std::lround(originY));
  // floor() matches the truncation in update(), so a 100.6 wide view at scale 1 still counts as
  // the same size as its 100 pixel drawable.
  if (long(std::floor(width)) == drawableWidth && long(std::floor(height)) == drawableHeight) {
    // One drawable pixel a device pixel: read straight into the backing store, no copy between.
    const long cx0 = x0, cy0 = y0;
    // Rounding can make the covered area a pixel larger than the drawable: width 100.6 from 0
    // gives x1 = 101, cut here to 100 so that no column outside the drawable is read.
    const long cx1 = std::min(x1, left + drawableWidth), cy1 = std::min(y1, bottom + drawableHeight);
    if (cx1 <= cx0 || cy1 <= cy0 || cx0 < left || cy0 < bottom) return;
    // Memory starts with the top row while y counts from the bottom, so row y lies at
    // backingHeight - 1 - y. With a height of 100 and cy1 = 30, the top copied row is y = 29, at
    // memory row 70. A pixel takes 4 bytes.
    uint8_t* top = data + size_t(backingHeight - cy1) * rowBytes + size_t(cx0) * 4;
    CGLReadDrawablePixels(mContext, GLint32(cx0 - left), GLint32(cy0 - bottom), GLint32(cx1 - cx0), GLint32(cy1 - cy0),
                          top, rowBytes);
  } else {
    // Another size (a scaled window, a fixed backing size): nearest drawable pixel per device pixel.
    const size_t sourceRowBytes = size_t(drawableWidth) * 4;
    // The buffer is a member, so its memory is reused from one flush to the next.
    mScaledPixels.resize(sourceRowBytes * size_t(drawableHeight));
    if (CGLReadDrawablePixels(mContext, 0, 0, drawableWidth, drawableHeight, mScaledPixels.data(), sourceRowBytes) !=
        kCGLNoError)
      return;
    // Each device pixel's centre is mapped into the drawable. With height 100 at origin 0 and a
    // drawable 50 high, y = 99 gives 0.5 * 50 / 100 = 0.25, source row 0 (the top), and y = 0
    // gives 49.75, row 49. The clamp guards against rounding past either end.
    for (long y = y0; y < y1; ++y) {
      // Source rows are top first.
      const long sy =
          std::clamp(long((originY + height - (y + 0.5)) * drawableHeight / height), 0L, long(drawableHeight) - 1);
      auto* out = reinterpret_cast<uint32_t*>(data + size_t(backingHeight - 1 - y) * rowBytes);
      const auto* in = reinterpret_cast<const uint32_t*>(mScaledPixels.data() + size_t(sy) * sourceRowBytes);
      for (long x = x0; x < x1; ++x) {
        const long sx = std::clamp(long((x + 0.5 - originX) * drawableWidth / width), 0L, long(drawableWidth) - 1);
        out[x] = in[sx];
      }
    }
  }
  // Back from device pixels to window points, so just the rectangle that was written is flushed.
  window->flushWindowRect(NSMakeRect(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale));
}

void NSOpenGLContext::setValues_forParameter(const GLint32* values, NSOpenGLContextParameter parameter) {
  // Passed straight to CGL. After changing the backing size, call update() to have the drawable's
  // size worked out again; this method does not do so.
  CGLSetParameter(mContext, CGLContextParameter(parameter), values);
}

void NSOpenGLContext::getValues_forParameter(GLint32* values, NSOpenGLContextParameter parameter) const {
  CGLGetParameter(mContext, CGLContextParameter(parameter), values);
}

void NSOpenGLContext::createTexture_fromView_internalFormat(uint32_t target, NSView* view, uint32_t internalFormat) {
  if (!mContext || !view) return;
  const NSRect bounds = view->bounds();
  // Fractions of a point are dropped, and a view less than one point wide or high leaves the
  // texture as it was.
  const auto width = NSInteger(bounds.size.width), height = NSInteger(bounds.size.height);
  if (width <= 0 || height <= 0) return;
  NSBitmapImageRep* rep =
      NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
          width, height, 4, YES, NSDeviceRGBColorSpace, 0);
  if (!rep) return;
  rep->setSize(NSMakeSize(CGFloat(width), CGFloat(height)));
  // The view draws before the current context is looked up below, so the context restored at the
  // end is the one current once that drawing is done.
  view->cacheDisplayInRect_toBitmapImageRep(NSMakeRect(bounds.origin.x, bounds.origin.y, CGFloat(width),
                                                       CGFloat(height)),
                                            rep);
  // The rep's rows run top-down; GL's row 0 is the bottom.
  const size_t rowBytes = size_t(width) * 4;
  std::vector<uint8_t> rows(rowBytes * size_t(height));
  // Row 0 of 3 goes to row 2, and so on. The source is stepped by bytesPerRow(), which may include
  // padding, while the destination is packed tightly.
  for (NSInteger row = 0; row < height; ++row)
    std::memcpy(rows.data() + size_t(height - 1 - row) * rowBytes,
                rep->bitmapData() + size_t(row) * size_t(rep->bytesPerRow()), rowBytes);
  rep->release();

  ::CGLContextObj previous = CGLRetainContext(CGLGetCurrentContext());
  if (previous == mContext || CGLSetCurrentContext(mContext) == kCGLNoError) {
    // These settings belong to the client's context, so they are saved here and put back after the
    // upload.
    GLint alignment = 4, rowLength = 0, unpackBuffer = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    // With an unpack buffer bound, GL would take rows.data() as an offset into that buffer instead
    // of a memory address.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A row length left by the client would make GL step through the rows by the wrong distance; 0
    // means rows as wide as the image.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(target, 0, GLint(internalFormat), GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
    // The switch goes through CGL alone and leaves tCurrentContext untouched, so currentContext()
    // answers as it did before.
    if (previous != mContext) CGLSetCurrentContext(previous);
  }
  CGLReleaseContext(previous);
}
