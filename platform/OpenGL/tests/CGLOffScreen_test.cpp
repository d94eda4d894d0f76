/*
 * Checks the drawables a context can have besides a plain one: caller memory, a p-buffer and an
 * IOSurface named by its id. The tests share a pattern, red with GL's bottom row green, which
 * tells a correct copy from an upside-down one. They paint it into framebuffer 0, then flush or
 * read back and look at single pixels, counting rows from the top. Retain counts and id lookups
 * show when a context takes hold of its drawable and when it lets go.
 */
#include "CGLTestSupport.h"

#include <future>
#include <thread>

using namespace CGLTest;

namespace {

// Fills the drawable red with its bottom row (GL's row 0) green; alpha as given.
void PaintRedOverGreenRow(int width, int height, float alpha) {
  // Framebuffer 0 stands for the context's drawable, so the same painting works for the three
  // kinds tested here.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glViewport(0, 0, width, height);
  glClearColor(1, 0, 0, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // glClear ignores the viewport but obeys the scissor box, which is what keeps the green to one
  // row.
  glScissor(0, 0, width, 1);
  glClearColor(0, 1, 0, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

// Four bytes of one pixel in memory order, with y counted from the first row in memory. With
// 28-byte rows, x = 2 and y = 2 give offset 2 x 28 + 2 x 4 = 64.
std::vector<uint8_t> PixelAt(const uint8_t* base, size_t rowBytes, int x, int y) {
  const uint8_t* at = base + size_t(y) * rowBytes + size_t(x) * 4;
  return {at[0], at[1], at[2], at[3]};
}

// Opaque colours in B, G, R, A order.
const std::vector<uint8_t> kRed = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255};

TEST(CGLOffScreen, FlushCopiesTheDrawableIntoCallerMemoryTopRowFirst) {
  const int width = 5, height = 3;
  // 5 x 4 + 8 = 28 bytes. The sum has to stay a multiple of 4, because rows that are not whole
  // pixels are refused.
  const size_t rowBytes = width * 4 + 8;  // padded rows
  // The 7 marks bytes that nobody has written: it shows both that glFlush copied nothing and that
  // the padding survives a copy.
  std::vector<uint8_t> memory(rowBytes * height, 7);
  CGLContextObj context = NewContext();
  ASSERT_EQ(CGLSetOffScreen(context, width, height, GLint32(rowBytes), memory.data()), kCGLNoError);
  GLint32 w = 0, h = 0, r = 0;
  void* base = nullptr;
  ASSERT_EQ(CGLGetOffScreen(context, &w, &h, &r, &base), kCGLNoError);
  EXPECT_EQ(std::vector<GLint32>({w, h, r}), std::vector<GLint32>({width, height, GLint32(rowBytes)}));
  EXPECT_EQ(base, memory.data());
  {
    Current current(context);
    PaintRedOverGreenRow(width, height, 1);
    glFlush();
    EXPECT_EQ(memory[0], 7) << "only a flush of the drawable copies";
    ASSERT_EQ(CGLFlushDrawable(context), kCGLNoError);
    EXPECT_EQ(PixelAt(memory.data(), rowBytes, 0, 0), kRed);
    EXPECT_EQ(PixelAt(memory.data(), rowBytes, width - 1, 1), kRed);
    EXPECT_EQ(PixelAt(memory.data(), rowBytes, 2, height - 1), kGreen) << "GL's bottom row comes last";
    // Byte 20 is the first one after the five pixels of the top row.
    EXPECT_EQ(memory[width * 4], 7) << "the padding is left alone";

    // The vendor flushes copy too, also with a framebuffer object bound.
    glClearColor(0, 0, 1, 1);
    // Framebuffer 0 is still bound from the painting, so the drawable itself turns blue before the
    // framebuffer object below takes over the binding.
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLuint framebuffer = FramebufferOn(GL_TEXTURE_2D, texture);
    // The 1 x 1 framebuffer object is bound now, yet the drawable's blue has to arrive in memory.
    // The pixel checked lies in the row that was green before.
    glFlushRenderAPPLE();
    EXPECT_EQ(PixelAt(memory.data(), rowBytes, 0, height - 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &texture);

    // Once detached, flushes leave the memory alone.
    ASSERT_EQ(CGLSetOffScreen(context, 0, 0, 0, nullptr), kCGLNoError);
    // A new marker, so a copy made after detaching would show as a change from 9.
    std::fill(memory.begin(), memory.end(), 9);
    glFinishRenderAPPLE();
    EXPECT_EQ(memory[0], 9);
    ASSERT_EQ(CGLGetOffScreen(context, &w, &h, &r, &base), kCGLNoError);
    EXPECT_EQ(base, nullptr);
  }
  CGLReleaseContext(context);
}

// The sizes are checked against 4-byte pixels: a width of 4 needs rows of at least 16 bytes, so 12
// is too short, and 18 is long enough but not a multiple of 4.
TEST(CGLOffScreen, RefusesMemoryThatDoesNotFit) {
  CGLContextObj context = NewContext();
  std::vector<uint8_t> memory(64);
  const struct {
    GLint32 width, height, rowBytes;
    void* base;
    CGLError expected;
  } cases[] = {
      {4, 2, 12, memory.data(), kCGLBadValue},   // rows shorter than the width
      {4, 2, 18, memory.data(), kCGLBadValue},   // rows not whole pixels
      {0, 2, 16, memory.data(), kCGLBadValue},   // no width
      {-4, 2, 16, memory.data(), kCGLBadValue},  // negative
      {4, 2, 16, nullptr, kCGLBadAddress},       // a size without memory
  };
  for (const auto& c : cases)
    EXPECT_EQ(CGLSetOffScreen(context, c.width, c.height, c.rowBytes, c.base), c.expected)
        << c.width << "x" << c.height << " rows " << c.rowBytes;
  EXPECT_EQ(CGLSetOffScreen(nullptr, 4, 2, 16, memory.data()), kCGLBadContext);

  // Only the thread that draws with it may change it.
  std::promise<void> made, done;
  std::thread other([&] {
    CGLSetCurrentContext(context);
    EXPECT_EQ(CGLSetOffScreen(context, 4, 2, 16, memory.data()), kCGLNoError);
    // Signalled after the other thread has made the context current and set the memory, so the
    // refusal below cannot run too early. That thread then keeps the context current until it is
    // told to finish.
    made.set_value();
    done.get_future().wait();
    CGLSetCurrentContext(nullptr);
  });
  made.get_future().wait();
  EXPECT_EQ(CGLSetOffScreen(context, 4, 2, 16, memory.data()), kCGLBadContext);
  done.set_value();
  // Joining first makes sure that the other thread has given up the context before it is released.
  other.join();
  CGLReleaseContext(context);
}

// Two contexts that share no objects with each other are given the same p-buffer; one paints and
// the other reads the result. Each context set on it adds a reference to the creator's, hence 3.
TEST(CGLPBuffer, ContextsSetOnOnePBufferDrawIntoTheSameBuffer) {
  CGLPBufferObj pbuffer = nullptr;
  ASSERT_EQ(CGLCreatePBuffer(4, 2, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, 0, &pbuffer), kCGLNoError);
  GLint32 width = 0, height = 0, maxLevel = -1;
  uint32_t target = 0, internalFormat = 0;
  ASSERT_EQ(CGLDescribePBuffer(pbuffer, &width, &height, &target, &internalFormat, &maxLevel), kCGLNoError);
  EXPECT_EQ(std::vector<uint32_t>({uint32_t(width), uint32_t(height), target, internalFormat, uint32_t(maxLevel)}),
            std::vector<uint32_t>({4, 2, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, 0}));

  CGLContextObj painter = NewContext(), reader = NewContext();
  ASSERT_EQ(CGLSetPBuffer(painter, pbuffer, 0, 0, 0), kCGLNoError);
  ASSERT_EQ(CGLSetPBuffer(reader, pbuffer, 0, 0, 0), kCGLNoError);
  EXPECT_EQ(CGLGetPBufferRetainCount(pbuffer), 3u);
  CGLPBufferObj set = nullptr;
  // The 9s must be overwritten. The single sum below then checks that face, level and screen are
  // all 0.
  uint32_t face = 9;
  GLint32 level = 9, screen = 9;
  ASSERT_EQ(CGLGetPBuffer(painter, &set, &face, &level, &screen), kCGLNoError);
  EXPECT_EQ(set, pbuffer);
  EXPECT_EQ(face + uint32_t(level) + uint32_t(screen), 0u);
  GLint32 drawableWidth = 0, drawableHeight = 0;
  CGLGetDrawableSize(painter, &drawableWidth, &drawableHeight);
  // Packs both sizes into one number: 4 x 10 + 2 = 42.
  EXPECT_EQ(drawableWidth * 10 + drawableHeight, 42);
  {
    Current current(painter);
    PaintRedOverGreenRow(4, 2, 0.5f);  // RGBA keeps alpha
    // Completes the painting before another context reads the same buffer; the order of commands
    // is not otherwise guaranteed between contexts.
    glFinish();
  }
  {
    Current current(reader);
    std::vector<uint8_t> pixels(4 * 2 * 4, 0);
    ASSERT_EQ(CGLReadDrawablePixels(reader, 0, 0, 4, 2, pixels.data(), 16), kCGLNoError);
    EXPECT_EQ(PixelAt(pixels.data(), 16, 0, 0), (std::vector<uint8_t>{0, 0, 255, 128}));
    EXPECT_EQ(PixelAt(pixels.data(), 16, 3, 1), (std::vector<uint8_t>{0, 255, 0, 128}));
  }
  // Another drawable lets the p-buffer go.
  ASSERT_EQ(CGLSetDrawableSize(reader, 2, 2), kCGLNoError);
  EXPECT_EQ(CGLGetPBufferRetainCount(pbuffer), 2u);
  CGLReleaseContext(painter);
  EXPECT_EQ(CGLGetPBufferRetainCount(pbuffer), 1u);
  CGLReleaseContext(reader);
  // The creator's reference is the last one left, as both contexts have dropped theirs by now.
  EXPECT_EQ(CGLDestroyPBuffer(pbuffer), kCGLNoError);
}

// Tries sizes, targets and formats at creation, then tests which face, level and screen a context
// may select on those that were made. For 64 x 64, level 6 is the last possible one, since 64
// halved six times is 1.
TEST(CGLPBuffer, RefusesWhatItCannotMake) {
  const struct {
    GLint32 width, height;
    uint32_t target, internalFormat;
    GLint32 maxLevel;
    CGLError expected;
  } cases[] = {
      {64, 64, GL_TEXTURE_2D, GL_RGB, 6, kCGLNoError},
      {8, 8, GL_TEXTURE_CUBE_MAP, GL_RGBA, 0, kCGLNoError},
      {8, 4, GL_TEXTURE_CUBE_MAP, GL_RGBA, 0, kCGLBadValue},  // faces are square
      {8, 4, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, 1, kCGLBadValue},  // rectangles have no levels
      {8, 4, GL_TEXTURE_3D, GL_RGBA, 0, kCGLBadEnumeration},
      {8, 4, GL_TEXTURE_2D, GL_LUMINANCE, 0, kCGLBadEnumeration},
      {0, 4, GL_TEXTURE_2D, GL_RGBA, 0, kCGLBadValue},
  };
  for (const auto& c : cases) {
    CGLPBufferObj pbuffer = nullptr;
    EXPECT_EQ(CGLCreatePBuffer(c.width, c.height, c.target, c.internalFormat, c.maxLevel, &pbuffer), c.expected)
        << c.width << "x" << c.height << " target 0x" << std::hex << c.target;
    EXPECT_EQ(pbuffer != nullptr, c.expected == kCGLNoError);
    // Refused rows have nothing to select from and end here.
    if (!pbuffer) continue;
    CGLContextObj context = NewContext();
    // Faces only on cube maps, levels up to the last, screen 0 only.
    const bool cube = c.target == GL_TEXTURE_CUBE_MAP;
    // The wrong kind of face for the target: none on a cube map, or a cube face on a plain
    // texture.
    EXPECT_EQ(CGLSetPBuffer(context, pbuffer, cube ? 0 : GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 0), kCGLBadValue);
    // From here on the face is right, so the refusals come from one level too many and then from
    // screen 1. The final call differs from the last refusal in the screen alone and must succeed.
    EXPECT_EQ(CGLSetPBuffer(context, pbuffer, cube ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Y : 0, c.maxLevel + 1, 0),
              kCGLBadValue);
    EXPECT_EQ(CGLSetPBuffer(context, pbuffer, cube ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Y : 0, c.maxLevel, 1),
              kCGLBadValue);
    EXPECT_EQ(CGLSetPBuffer(context, pbuffer, cube ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Y : 0, c.maxLevel, 0),
              kCGLNoError);
    CGLReleaseContext(context);
    CGLReleasePBuffer(pbuffer);
  }
}

// Found by its id: a global surface, or a private one of this process (the memory-texture offscreen kind's).
TEST(CGLSurfaceTexture, TheSurfaceBecomesTheDrawableAndFlushesReachIt) {
  for (const bool global : {true, false}) {
    SCOPED_TRACE(global ? "global surface" : "private surface");
    CFMutableDictionaryRef properties =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // No row size is given, so IOSurface picks one. The pixel checks below therefore ask the
    // surface for it instead of assuming 3 x 4 = 12.
    const long values[] = {3, 2, 4, long('BGRA')};
    const CFStringRef keys[] = {kIOSurfaceWidth, kIOSurfaceHeight, kIOSurfaceBytesPerElement, kIOSurfacePixelFormat};
    for (int i = 0; i < 4; ++i) {
      CFNumberRef number = CFNumberCreate(nullptr, kCFNumberLongType, &values[i]);
      CFDictionarySetValue(properties, keys[i], number);
      CFRelease(number);
    }
    CFDictionarySetValue(properties, kIOSurfaceIsGlobal, global ? kCFBooleanTrue : kCFBooleanFalse);
    IOSurfaceRef surface = IOSurfaceCreate(properties);
    CFRelease(properties);
    ASSERT_NE(surface, nullptr);
    CGLContextObj context = NewContext();
    const GLint32 unknown[4] = {GLint32(IOSurfaceGetID(surface) + 1000), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, 0};
    EXPECT_EQ(CGLSetParameter(context, kCGLCPSurfaceTexture, unknown), kCGLBadValue);
    // The parameter is a block of four values that starts with the surface's id, followed by the
    // texture target and the internal format.
    const GLint32 block[4] = {GLint32(IOSurfaceGetID(surface)), GL_TEXTURE_RECTANGLE_ARB, GL_RGBA, 0};
    ASSERT_EQ(CGLSetParameter(context, kCGLCPSurfaceTexture, block), kCGLNoError);
    GLint32 answered[4] = {};
    CGLGetParameter(context, kCGLCPSurfaceTexture, answered);
    EXPECT_EQ(answered[0], block[0]);
    const uint32_t seed = IOSurfaceGetSeed(surface);
    {
      Current current(context);
      PaintRedOverGreenRow(3, 2, 1);
      glFlushRenderAPPLE();
    }
    // The seed was read after the surface was attached, so the change comes from the painting and
    // flush.
    EXPECT_NE(IOSurfaceGetSeed(surface), seed);
    IOSurfaceLock(surface, kIOSurfaceLockReadOnly, nullptr);
    const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface));
    EXPECT_EQ(PixelAt(base, IOSurfaceGetBytesPerRow(surface), 2, 0), kRed);
    EXPECT_EQ(PixelAt(base, IOSurfaceGetBytesPerRow(surface), 0, 1), kGreen);
    IOSurfaceUnlock(surface, kIOSurfaceLockReadOnly, nullptr);
    // The context holds the surface until it lets the drawable go, so its id is found until then.
    const IOSurfaceID id = IOSurfaceGetID(surface);
    // Drops the test's own reference; from here the surface lives through the context's.
    CFRelease(surface);
    IOSurfaceRef held = IOSurfaceLookup(id);
    EXPECT_NE(held, nullptr);
    // A lookup returns a reference that the caller owns. Keeping it would hold the surface alive
    // and make the final lookup succeed.
    if (held) CFRelease(held);
    // A block of zeros detaches the surface. With the context's reference gone none is left, so
    // the id must no longer be found.
    const GLint32 none[4] = {0, 0, 0, 0};
    EXPECT_EQ(CGLSetParameter(context, kCGLCPSurfaceTexture, none), kCGLNoError);
    EXPECT_EQ(IOSurfaceLookup(id), nullptr);
    CGLReleaseContext(context);
  }
}

}  // namespace
