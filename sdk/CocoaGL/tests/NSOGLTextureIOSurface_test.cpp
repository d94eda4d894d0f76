/*
 * Checks that a GL rectangle texture and the IOSurface behind it hold the same pixels, whichever
 * side writes them. RenderColour writes through GL and Byte reads the surface's memory directly;
 * one test goes the other way, filling the memory and reading it back with glGetTexImage. Further
 * tests hand the surface to a second process, swap it under a live texture, leave it out, and draw
 * into it with Quartz. Textures and surfaces are counted separately, so a surface the test created
 * needs its own CFRelease after the texture's release.
 */
#include <CocoaGL/CocoaOpenGL/NSOGLTextureIOSurface.h>
#include <CocoaGL/CocoaOpenGL/UIOSurfaceAPI.h>

#include "CocoaGLTestSupport.h"

#include <Testing/PipedProcess.h>

#include <string>

using CocoaGLTest::NewContext;

namespace {

class SurfaceTexture : public CocoaGLTest::CurrentContextTest {
protected:
  // Clears the texture through a framebuffer and flushes the render.
  static void RenderColour(NSOGLTextureIOSurface* texture, float red, float green, float blue) {
    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB,
                              texture->textureName(), 0);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    glViewport(0, 0, GLsizei(texture->textureWidth()), GLsizei(texture->textureHeight()));
    glClearColor(red, green, blue, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Byte and the reader process look at the memory without any GL call, so the clear has to be
    // submitted before this helper returns.
    glFlushRenderAPPLE();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
  }
  // The index is a byte offset into the whole allocation, not a pixel number. With BGRA pixels,
  // offset 0 is the first pixel's blue, 2 its red and 3 its alpha.
  static uint8_t Byte(IOSurfaceRef surface, size_t index) {
    return static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(surface))[index];
  }
};

TEST_F(SurfaceTexture, RenderInOneProcessIsReadByAnother) {
  // The surface is made globally shared because the reader process gets nothing but its ID to find
  // it by.
  IOSurfaceRef surface = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight_globalShared(640, 480, true);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(IOSurfaceGetPixelFormat(surface), uint32_t('BGRA'));
  EXPECT_EQ(IOSurfaceGetBytesPerElement(surface), 4u);
  // The managed use count is 1 while this texture lives and falls to 0 with its release, which the
  // test checks at both ends.
  NSOGLTextureIOSurface* texture = NSOGLTextureIOSurface::copyTextureWithIOSurfaceWithManagedUseCount(surface);
  EXPECT_EQ(texture->textureWidth(), 640u);
  EXPECT_EQ(texture->textureTarget(), uint32_t(GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_EQ(UIOSurfaceAPI::surfaceGetUseCount(surface), 1);

  // Green 0.5 is 127.5 of 255 and is stored as 128, so every pixel should read 0 128 255 255 in B
  // G R A order.
  RenderColour(texture, 1, 0.5f, 0);
  {
    // The positions are row first: 479,639 is the last pixel of a surface 640 wide and 480 high.
    // The texture must outlive this block, since the reader also reports the use count.
    Testing::PipedProcess reader(SURFACE_READER, {std::to_string(IOSurfaceGetID(surface)), "0,0", "479,639"});
    EXPECT_EQ(reader.ReadLine(), "0 128 255 255");
    EXPECT_EQ(reader.ReadLine(), "0 128 255 255");
    // The value is not compared, but the line must be consumed so that the next read gets the use
    // count.
    reader.ReadLine();  // seed
    EXPECT_EQ(reader.ReadLine(), "use 1");
    EXPECT_EQ(reader.Wait(), 0);
  }
  texture->release();
  EXPECT_EQ(UIOSurfaceAPI::surfaceGetUseCount(surface), 0);
  CFRelease(surface);
}

TEST_F(SurfaceTexture, ANewSurfaceIsWhatTheTextureRendersAndSamples) {
  // The two sizes differ in both directions, so width and height show whether the texture follows
  // the new surface.
  IOSurfaceRef first = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(8, 8);
  IOSurfaceRef second = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(4, 2);
  NSOGLTextureIOSurface* texture = NSOGLTextureIOSurface::alloc()->initWithIOSurface(first);
  EXPECT_EQ(UIOSurfaceAPI::surfaceGetUseCount(first), 0);  // not managed

  texture->setSurface(second);
  EXPECT_EQ(texture->surface(), second);
  EXPECT_EQ(texture->textureWidth(), 4u);
  EXPECT_EQ(texture->textureHeight(), 2u);
  // Blue is the channel at byte 0, so a single byte of each surface tells which one was rendered
  // to.
  RenderColour(texture, 0, 0, 1);
  EXPECT_EQ(Byte(second, 0), 255);  // blue reached the new surface
  EXPECT_EQ(Byte(first, 0), 0);     // and not the old one

  // What the CPU writes is what the texture samples once its flag is raised.
  EXPECT_TRUE(texture->setSurfacePixelsInitialValue(0x1FF));
  // Only the low byte of the value counts: 0x1FF fills with 0xFF. The loop runs over the
  // allocation size, so any row padding is included.
  for (size_t i = 0; i < IOSurfaceGetAllocSize(second); ++i) ASSERT_EQ(Byte(second, i), 0xFF) << i;
  texture->setTextureUpdateNeeded(YES);
  EXPECT_TRUE(texture->textureUpdate());
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture->textureName());
  std::vector<uint8_t> read(4 * 2 * 4);
  // A row is 4 pixels of 4 bytes, 16 in all, which meets GL's default pack alignment; the 32 bytes
  // of the buffer are therefore filled without gaps.
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_BYTE, read.data());
  EXPECT_EQ(read, std::vector<uint8_t>(read.size(), 0xFF));
  texture->release();
  CFRelease(first);
  CFRelease(second);
}

TEST_F(SurfaceTexture, WithoutASurfaceThereIsNoTexture) {
  // A null surface still yields an object; its getters answer zero or null and its pixel
  // operations fail.
  NSOGLTextureIOSurface* texture = NSOGLTextureIOSurface::alloc()->initWithIOSurface(nullptr);
  ASSERT_NE(texture, nil);
  EXPECT_EQ(texture->surface(), nullptr);
  EXPECT_EQ(texture->textureName(), 0u);
  EXPECT_EQ(texture->textureWidth(), 0u);
  EXPECT_FALSE(texture->setSurfacePixelsInitialValue(1));
  EXPECT_EQ(texture->createSurfacePixelsCGContext(), nullptr);
  texture->release();

  // A bind the GL refuses is reported: no texture is bound when the surface is offered.
  IOSurfaceRef surface = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(2, 2);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  NSOGLTextureIOSurface* probe = NSOGLTextureIOSurface::alloc()->initWithIOSurface(surface);
  // Clears the binding again in case init left its own texture bound; the update below must meet
  // texture 0.
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  EXPECT_FALSE(probe->textureUpdateWithSurface());
  probe->release();
  CFRelease(surface);
}

TEST_F(SurfaceTexture, QuartzContextDrawsIntoTheLockedSurface) {
  NSOGLCGContextTextureIOSurface* texture =
      NSOGLCGContextTextureIOSurface::textureContextWithTextureWidth_textureHeight_globalSharedSurface(4, 4, false);
  ASSERT_NE(texture, nil);
  // This reference is the one the release at the end gives back.
  texture->retain();
  EXPECT_EQ(texture->size().width, 4);
  // Fills with a nonzero value first, so the zeros found below can only come from the erase.
  texture->setSurfacePixelsInitialValue(0x7F);
  EXPECT_TRUE(texture->eraseTransparent());
  for (size_t i = 0; i < IOSurfaceGetAllocSize(texture->surface()); ++i) ASSERT_EQ(Byte(texture->surface(), i), 0);

  CGContextRef context = texture->lockSurfacePixelsCGContext();
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(texture->tryLock());  // the texture's lock is recursive and held
  // Undoes only the tryLock above. The lock taken together with the context lasts until
  // unlockSurfacePixelsCGContext.
  texture->unlock();
  CGContextSetRGBFillColor(context, 1, 0, 0, 1);
  CGContextFillRect(context, CGRectMake(0, 0, 4, 4));
  texture->unlockSurfacePixelsCGContext(context);
  EXPECT_EQ(Byte(texture->surface(), 2), 255);  // B G R A: red
  EXPECT_EQ(Byte(texture->surface(), 3), 255);
  texture->release();
}

// A context keeps the surface it was made over locked and retained; giving it back unlocks and releases that
// surface, also when the texture has taken another one meanwhile, which stays as the texture holds it.
TEST_F(SurfaceTexture, AContextGivesBackTheSurfaceItLocked) {
  IOSurfaceRef first = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(4, 4);
  IOSurfaceRef second = NSOGLTextureIOSurface::surfaceWithSurfaceWidth_surfaceHeight(4, 4);
  ASSERT_TRUE(first && second);
  NSOGLTextureIOSurface* texture = NSOGLTextureIOSurface::alloc()->initWithIOSurface(first);
  ASSERT_NE(texture, nil);
  CGContextRef context = texture->createSurfacePixelsCGContext();
  ASSERT_NE(context, nullptr);
  texture->setSurface(second);
  // Counted after the swap, so the texture's own reference is included and destroying the context
  // must leave the number unchanged.
  const CFIndex secondReferences = CFGetRetainCount(second);
  texture->destroySurfacePixelsCGContext(context);

  // The swap dropped the texture's reference to the first surface, so only the one from its
  // creation may remain.
  EXPECT_EQ(CFGetRetainCount(first), 1) << "the context's reference to its surface is given back";
  // Unlocking serves as a probe: it is refused when no lock is outstanding, while success would
  // mean that the context had left one behind.
  EXPECT_EQ(IOSurfaceUnlock(first, 0, nullptr), kIOReturnNotPermitted) << "its surface is still locked";
  EXPECT_EQ(CFGetRetainCount(second), secondReferences) << "the texture's surface lost a reference";
  EXPECT_EQ(IOSurfaceUnlock(second, 0, nullptr), kIOReturnNotPermitted) << "the texture's surface was unlocked";
  texture->release();
  CFRelease(first);
  CFRelease(second);
}

}  // namespace
