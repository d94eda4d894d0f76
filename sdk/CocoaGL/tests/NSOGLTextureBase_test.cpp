/*
 * Checks a texture object's creation, uploads and deletion against live OpenGL state. The upload
 * tests raise the texture's update-needed flag, call an upload method, and expect either YES with
 * the flag lowered or NO with the flag still raised. Where pixels matter, they are read back
 * through a temporary framebuffer as BGRA and compared with values written by hand or converted
 * separately. The tests rely on the fixture's mContext being current, so those that switch
 * contexts put it back before reading pixels or asking about names in its share group.
 */
#include <CocoaGL/CocoaOpenGL/NSOGLTextureBase.h>

#include "CocoaGLTestSupport.h"

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSOpenGL.h>
#include <AppKit/NSView.h>
#include <CoreG/Q_2vuy_row.h>
#include <Testing/ReportCapture.h>

#include <cstdlib>
#include <cstring>

using CocoaGLTest::NewContext;

namespace {

// Its lower half red, its upper half blue (not flipped: y grows upward).
class HalvesView : public NSView {
  NS_DECLARE_CLASS(HalvesView, NSView)

public:
  void drawRect(NSRect) override {
    // The split follows the bounds at drawing time: for an 8 x 4 view the red rectangle spans y 0
    // to 2 and the blue one y 2 to 4.
    const NSRect b = bounds();
    NSColor::colorWithDeviceRed_green_blue_alpha(1, 0, 0, 1)->setFill();
    NSRectFill(NSMakeRect(0, 0, b.size.width, b.size.height / 2));
    NSColor::colorWithDeviceRed_green_blue_alpha(0, 0, 1, 1)->setFill();
    NSRectFill(NSMakeRect(0, b.size.height / 2, b.size.width, b.size.height / 2));
  }
};
NS_DEFINE_CLASS(HalvesView, c) {}

class TextureBase : public CocoaGLTest::CurrentContextTest {
protected:
  // Returns an object the caller owns through alloc and init, so the test must release it.
  static NSOGLTextureBase* Texture(uint32_t target, uint32_t width, uint32_t height) {
    return NSOGLTextureBase::alloc()->initWithTextureTarget_textureWidth_textureHeight(target, width, height);
  }
  // The texture's pixels as BGRA bytes, read through a framebuffer, GL's row 0 first.
  static std::vector<uint8_t> ReadThroughFramebuffer(NSOGLTextureBase* texture) {
    // Needs the texture's context current. It leaves framebuffer 0 bound rather than restoring an
    // earlier binding, so a caller with its own framebuffer must bind it again.
    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    // The attachment uses the texture's own target, which lets one helper serve both rectangle and
    // two-dimensional textures; 0 is the mipmap level.
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, texture->textureTarget(),
                              texture->textureName(), 0);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    auto pixels = CocoaGLTest::ReadBGRA(0, 0, int(texture->textureWidth()), int(texture->textureHeight()));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    return pixels;
  }
};

TEST_F(TextureBase, CoordinateRangesFollowTargetAndFlips) {
  // Rectangle textures are addressed in texels, so their ranges end at 640 and 480, while
  // GL_TEXTURE_2D coordinates are normalised and end at 1. A flip exchanges minimum and maximum on
  // one axis: vertical turns T 0..480 into 480..0 and leaves S alone.
  NSOGLTextureBase* rectangle = Texture(GL_TEXTURE_RECTANGLE_ARB, 640, 480);
  NSOGLTextureBase* square = Texture(GL_TEXTURE_2D, 64, 64);
  EXPECT_NE(rectangle->textureName(), kNSOGLTextureNoName);
  EXPECT_TRUE(glIsTexture(rectangle->textureName()));
  struct Case {
    NSOGLTextureBase* texture;
    BOOL flipVertical, flipHorizontal;
    float sMin, sMax, tMin, tMax;
  } cases[] = {
      {rectangle, NO, NO, 0, 640, 0, 480},
      {rectangle, YES, NO, 0, 640, 480, 0},
      {rectangle, NO, YES, 640, 0, 0, 480},
      {square, NO, NO, 0, 1, 0, 1},
      {square, YES, YES, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    // Both flips are set for every case because the cases share two textures, and a flip left from
    // the case before would otherwise carry over.
    c.texture->setFlipVertical(c.flipVertical);
    c.texture->setFlipHorizontal(c.flipHorizontal);
    EXPECT_EQ(c.texture->textureCoordSMin(), c.sMin);
    EXPECT_EQ(c.texture->textureCoordSMax(), c.sMax);
    EXPECT_EQ(c.texture->textureCoordTMin(), c.tMin);
    EXPECT_EQ(c.texture->textureCoordTMax(), c.tMax);
  }
  // A fresh texture is transparent black and up to date.
  EXPECT_FALSE(square->textureUpdateNeeded());
  EXPECT_EQ(ReadThroughFramebuffer(square), std::vector<uint8_t>(64 * 64 * 4, 0));
  rectangle->release();
  square->release();

  // Another target makes no GL object.
  NSOGLTextureBase* other = Texture(0x1234, 8, 8);
  EXPECT_EQ(other->textureName(), kNSOGLTextureNoName);
  other->release();
}

// A '2vuy' frame (and the same frame as 'yuvs'), rows padded, read back equals the frame converter's ARGB.
TEST_F(TextureBase, FrameUploadMatchesTheFrameConverter) {
  const int width = 16, height = 5;
  // Two bytes per pixel plus 12 of padding gives 44 bytes a row, 220 in all. The padding gets
  // random bytes too, so an upload that ignored the row length would take them for pixels from row
  // 1 on.
  const size_t rowBytes = width * 2 + 12;
  std::vector<uint8_t> frame(rowBytes * height), yuvs(rowBytes * height);
  // A fixed seed repeats the same byte sequence from run to run with a given C library, so a
  // failing pixel can be reproduced.
  std::srand(7);
  for (auto& b : frame) b = uint8_t(std::rand());
  // Swapping the bytes of each pair turns one layout into the other. Running straight through the
  // padding is harmless because 44 is a multiple of 4, so every row starts on a new four-byte
  // group.
  for (size_t i = 0; i + 3 < frame.size(); i += 4) {  // Cb Y0 Cr Y1 -> Y0 Cb Y1 Cr
    yuvs[i] = frame[i + 1];
    yuvs[i + 1] = frame[i];
    yuvs[i + 2] = frame[i + 3];
    yuvs[i + 3] = frame[i + 2];
  }
  // Tightly packed, unlike the source: row 1 starts at byte 64 here but at byte 44 in the frame.
  std::vector<uint8_t> expected(size_t(width) * height * 4);  // A R G B
  for (int row = 0; row < height; ++row)
    Q_2vuy_row::Row_2vuy_to_ARGB_C(frame.data() + row * rowBytes, expected.data() + row * width * 4, width);

  struct Case {
    const char* name;
    const uint8_t* pixels;
    uint32_t format;
  } cases[] = {{"2vuy", frame.data(), '2vuy'}, {"yuvs", yuvs.data(), 'yuvs'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSOGLTextureBase* texture = Texture(GL_TEXTURE_RECTANGLE_ARB, width, height);
    // A fresh texture already has the flag down, so it is raised first; otherwise the check after
    // the upload would prove nothing.
    texture->setTextureUpdateNeeded(YES);
    ASSERT_TRUE(texture->textureUpdateFrom_2vuy_data_rowBytes_pixelFormat(c.pixels, rowBytes, c.format));
    EXPECT_FALSE(texture->textureUpdateNeeded());
    const auto read = ReadThroughFramebuffer(texture);  // B G R A
    // The two layouts are byte-reversed, so blue at bgra[0] pairs with argb[3]. Colours may differ
    // by 1 for rounding in the conversion, but alpha must be exactly opaque. A reported p of 18
    // means row 1, column 2.
    for (int p = 0; p < width * height; ++p) {
      const uint8_t* argb = &expected[p * 4];
      const uint8_t* bgra = &read[p * 4];
      ASSERT_NEAR(bgra[0], argb[3], 1) << p;
      ASSERT_NEAR(bgra[1], argb[2], 1) << p;
      ASSERT_NEAR(bgra[2], argb[1], 1) << p;
      ASSERT_EQ(bgra[3], 255) << p;
    }
    texture->release();
  }
}

TEST_F(TextureBase, FrameUploadsThatDoNotHappenSayNo) {
  // Two rows of 8 pixels at 2 bytes each: 32 bytes, so 16 is the shortest valid row and 14 falls
  // one pixel short.
  std::vector<uint8_t> frame(8 * 2 * 2, 128);
  NSOGLTextureBase* square = Texture(GL_TEXTURE_2D, 8, 2);
  NSOGLTextureBase* rectangle = Texture(GL_TEXTURE_RECTANGLE_ARB, 8, 2);
  // Each case departs in one respect from an upload of this frame that would be accepted, so the
  // refusal can be put down to that respect.
  struct Case {
    const char* name;
    NSOGLTextureBase* texture;
    const void* pixels;
    size_t rowBytes;
    uint32_t format;
  } cases[] = {
      {"two-dimensional texture", square, frame.data(), 16, '2vuy'},
      {"null pixels", rectangle, nullptr, 16, '2vuy'},
      {"no row bytes", rectangle, frame.data(), 0, '2vuy'},
      {"rows shorter than the texture", rectangle, frame.data(), 14, '2vuy'},
      {"another pixel format", rectangle, frame.data(), 16, 'BGRA'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.texture->setTextureUpdateNeeded(YES);
    EXPECT_FALSE(c.texture->textureUpdateFrom_2vuy_data_rowBytes_pixelFormat(c.pixels, c.rowBytes, c.format));
    EXPECT_TRUE(c.texture->textureUpdateNeeded());
  }
  // The rectangle's flag is still raised from the last refused case, so finding it lowered after
  // the second call shows that the accepted upload did it.
  EXPECT_FALSE(rectangle->textureUpdateFrom_2vuy_data_PBO_pixelFormat(frame.data(), 'BGRA'));
  EXPECT_TRUE(rectangle->textureUpdateFrom_2vuy_data_PBO_pixelFormat(frame.data(), '2vuy'));
  EXPECT_FALSE(rectangle->textureUpdateNeeded());
  // Without a current context nothing is uploaded.
  CGLSetCurrentContext(nullptr);
  // Raised again because the upload just above lowered it; a refusal must leave it as it was.
  rectangle->setTextureUpdateNeeded(YES);
  EXPECT_FALSE(rectangle->textureUpdateFrom_2vuy_data_rowBytes_pixelFormat(frame.data(), 16, '2vuy'));
  EXPECT_TRUE(rectangle->textureUpdateNeeded());
  CGLSetCurrentContext(mContext);
  square->release();
  rectangle->release();
}

// 2 x 2 bitmaps of each layout, rows padded; read back as B G R A.
TEST_F(TextureBase, BitmapLayoutsDecideTheUploadFormat) {
  struct Case {
    const char* name;
    // Samples are 8 bits wide throughout. Grey is repeated into B, G and R, and layouts without
    // alpha must read back as 255: grey 9 with alpha 200 becomes 9 9 9 200, and grey 5 alone
    // becomes 5 5 5 255.
    int bitsPerPixel, samplesPerPixel;
    BOOL hasAlpha;
    NSBitmapFormat format;
    // Includes padding, marked 0xEE in the data and absent from the expected pixels. The 7-byte
    // RGB rows are the awkward case: GL's unpack row length counts whole 3-byte pixels and its
    // alignments are 1, 2, 4 or 8, so no such setting describes that stride.
    int rowBytes;
    std::vector<uint8_t> rows;      // rowBytes x 2
    std::vector<uint8_t> expected;  // B G R A for the four pixels, GL row 0 first
  } cases[] = {
      {"RGBA", 32, 4, YES, 0, 8, {10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4, 5, 6, 7, 8},
       {30, 20, 10, 40, 70, 60, 50, 80, 3, 2, 1, 4, 7, 6, 5, 8}},
      {"ARGB", 32, 4, YES, NSBitmapFormatAlphaFirst, 8, {40, 10, 20, 30, 80, 50, 60, 70, 4, 1, 2, 3, 8, 5, 6, 7},
       {30, 20, 10, 40, 70, 60, 50, 80, 3, 2, 1, 4, 7, 6, 5, 8}},
      {"grey and alpha, padded", 16, 2, YES, 0, 6, {9, 200, 19, 100, 0xEE, 0xEE, 29, 50, 39, 25, 0xEE, 0xEE},
       {9, 9, 9, 200, 19, 19, 19, 100, 29, 29, 29, 50, 39, 39, 39, 25}},
      {"alpha and grey, padded", 16, 2, YES, NSBitmapFormatAlphaFirst, 6,
       {200, 9, 100, 19, 0xEE, 0xEE, 50, 29, 25, 39, 0xEE, 0xEE},
       {9, 9, 9, 200, 19, 19, 19, 100, 29, 29, 29, 50, 39, 39, 39, 25}},
      {"RGB, odd padding", 24, 3, NO, 0, 7, {1, 2, 3, 4, 5, 6, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE},
       {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}},
      {"grey", 8, 1, NO, 0, 4, {5, 6, 0xEE, 0xEE, 7, 8, 0xEE, 0xEE}, {5, 5, 5, 255, 6, 6, 6, 255, 7, 7, 7, 255, 8, 8, 8, 255}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needs writable pointers, which is why the loop takes its cases by non-const reference.
    unsigned char* planes[1] = {c.rows.data()};
    NSBitmapImageRep* bitmap =
        NSBitmapImageRep::alloc()
            ->initWithBitmapDataPlanes_pixelsWide_pixelsHigh_bitsPerSample_samplesPerPixel_hasAlpha_isPlanar_colorSpaceName_bitmapFormat_bytesPerRow_bitsPerPixel(
                planes, 2, 2, 8, c.samplesPerPixel, c.hasAlpha, NO,
                c.samplesPerPixel < 3 ? NSCalibratedWhiteColorSpace : NSCalibratedRGBColorSpace, c.format, c.rowBytes,
                c.bitsPerPixel);
    ASSERT_NE(bitmap, nil);
    NSOGLTextureBase* texture = Texture(GL_TEXTURE_2D, 2, 2);
    texture->setTextureUpdateNeeded(YES);
    EXPECT_TRUE(texture->textureUpdateFromBitmapData(bitmap));
    EXPECT_FALSE(texture->textureUpdateNeeded());
    // Bitmap and texture are both 2 x 2, so the comparison is exact, with no scaling involved.
    EXPECT_EQ(ReadThroughFramebuffer(texture), c.expected);
    texture->release();
    bitmap->release();
  }
}

TEST_F(TextureBase, UnsupportedPixelLayoutsAreRefused) {
  // Created before the uploads so that the reports they cause are captured.
  Testing::ReportCapture reports;
  NSOGLTextureBase* texture = Texture(GL_TEXTURE_2D, 2, 2);
  // 16 bytes a row hold two pixels even at 64 bits each, and two such rows fit in 64 bytes, so the
  // refusals in the loop come from the layout and not from a lack of data.
  std::vector<uint8_t> pixels(64, 1);
  struct Case {
    int bitsPerPixel, samplesPerPixel;
    BOOL hasAlpha;
  } cases[] = {{16, 2, NO}, {64, 4, YES}, {48, 3, NO}};
  for (const auto& c : cases) {
    texture->setTextureUpdateNeeded(YES);
    EXPECT_FALSE(texture->textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(
        pixels.data(), 16, c.bitsPerPixel, c.samplesPerPixel, c.hasAlpha));
    EXPECT_TRUE(texture->textureUpdateNeeded());
  }
  // Counts the lines that contain the text, one per refused layout. It is taken before the two
  // calls below, so whatever they report does not enter the total.
  size_t zeroReports = 0;
  for (const auto& line : reports.VerifyLines()) zeroReports += line.find(" code : 0") != std::string::npos;
  EXPECT_EQ(zeroReports, 3u);
  // Rows shorter than the texture are not read past.
  EXPECT_FALSE(texture->textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(pixels.data(), 4,
                                                                                                  32, 4, YES));
  // Here 8 bytes a row is enough for two 32-bit pixels, leaving the null pointer as the only
  // reason to refuse.
  EXPECT_FALSE(texture->textureUpdateFromPixelData_rowBytes_bitsPerPixel_samplesPerPixel_hasAlpha(nullptr, 8, 32, 4,
                                                                                                  YES));
  texture->release();
}

// A texture goes in the share group it was made in, whatever context is current then.
TEST_F(TextureBase, IsDeletedInItsOwnShareGroup) {
  NSOGLTextureBase* texture = Texture(GL_TEXTURE_2D, 4, 4);
  // Kept aside because the object can no longer be asked once it is released.
  const GLuint name = texture->textureName();
  CGLContextObj stranger = NewContext();
  CGLSetCurrentContext(stranger);
  GLuint theirs = 0;
  while (theirs < name) glGenTextures(1, &theirs);  // the stranger's texture of the same number
  // Names are generated until the number matches; if the driver skipped past it, the test stops
  // here, since without equal numbers a deletion in the wrong context would go unnoticed.
  ASSERT_EQ(theirs, name);
  // A generated name only counts as a texture for glIsTexture once it has been bound.
  glBindTexture(GL_TEXTURE_2D, theirs);
  texture->release();
  EXPECT_EQ(CGLGetCurrentContext(), stranger);
  // The same number is asked about twice: here in the stranger's group, where the texture must
  // survive, and then under mContext, where it must be gone.
  EXPECT_TRUE(glIsTexture(name));
  CGLSetCurrentContext(mContext);
  EXPECT_FALSE(glIsTexture(name));
  CGLReleaseContext(stranger);

  // With no context current it is deleted all the same, and its context does not stay current.
  NSOGLTextureBase* orphan = Texture(GL_TEXTURE_2D, 4, 4);
  const GLuint orphanName = orphan->textureName();
  CGLSetCurrentContext(nullptr);
  orphan->release();
  EXPECT_EQ(CGLGetCurrentContext(), nullptr);
  // glIsTexture needs a current context, and it must be one from the group the texture belonged
  // to.
  CGLSetCurrentContext(mContext);
  EXPECT_FALSE(glIsTexture(orphanName));
}

// A 4 x 4 bitmap (top half red, bottom half blue) scaled onto 8 x 8 textures by both resize paths: the
// corners keep their colours, bitmap row 0 stays texture row 0 as in the same-size upload.
TEST_F(TextureBase, BitmapsOfAnotherSizeAreScaledToTheTexture) {
  NSBitmapImageRep* bitmap =
      NSBitmapImageRep::alloc()->initWithPixelsWide_pixelsHigh_samplesPerPixel_hasAlpha_colorSpaceName_bitmapFormat(
          4, 4, 4, YES, NSDeviceRGBColorSpace, 0);
  ASSERT_NE(bitmap, nil);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Steps by the bitmap's own bytesPerRow, which may be larger than the 16 bytes that four
      // pixels need.
      uint8_t* at = bitmap->bitmapData() + y * bitmap->bytesPerRow() + x * 4;
      const uint8_t rgba[4] = {uint8_t(y < 2 ? 255 : 0), 0, uint8_t(y < 2 ? 0 : 255), 255};
      std::memcpy(at, rgba, 4);
    }
  // In B G R A order, as read back, whereas the bitmap is filled as R G B A.
  const std::vector<uint8_t> red = {0, 0, 255, 255}, blue = {255, 0, 0, 255};
  using Upload = BOOL (NSOGLTextureBase::*)(NSBitmapImageRep*);
  // Both methods share one signature, so the same checks run on each through a member pointer.
  const Upload uploads[] = {&NSOGLTextureBase::textureUpdateFromBitmapData,
                            &NSOGLTextureBase::textureUpdateFromBitmapDataResize_NewVersionDoesNotWorkWithMasks};
  for (Upload upload : uploads) {
    NSOGLTextureBase* texture = Texture(GL_TEXTURE_RECTANGLE_ARB, 8, 8);
    texture->setTextureUpdateNeeded(YES);
    EXPECT_TRUE((texture->*upload)(bitmap));
    EXPECT_FALSE(texture->textureUpdateNeeded());
    const auto pixels = ReadThroughFramebuffer(texture);
    auto at = [&](int x, int y) { return std::vector<uint8_t>(pixels.begin() + (y * 8 + x) * 4,
                                                              pixels.begin() + (y * 8 + x) * 4 + 4); };
    // The samples lie in rows 0, 1, 6 and 7, away from the colour edge at row 4, where scaling may
    // blend red and blue.
    EXPECT_EQ(at(0, 0), red);
    EXPECT_EQ(at(7, 1), red);
    EXPECT_EQ(at(0, 7), blue);
    EXPECT_EQ(at(7, 6), blue);
    texture->release();
  }
  bitmap->release();
}

TEST_F(TextureBase, ViewContentsAreUploadedUprightOnTheGivenContext) {
  auto* view = static_cast<HalvesView*>(HalvesView::alloc()->initWithFrame(NSMakeRect(0, 0, 8, 4)));
  NSOpenGLContext* context = NSOpenGLContext::alloc()->initWithCGLContextObj(mContext);
  NSOGLTextureBase* texture = Texture(GL_TEXTURE_RECTANGLE_ARB, 8, 4);
  texture->setTextureUpdateNeeded(YES);

  // Another context current meanwhile is current again afterwards.
  CGLContextObj other = NewContext(mContext);
  CGLSetCurrentContext(other);
  // The texture's context is passed in and is not the current one, so the method has to switch to
  // it and back.
  EXPECT_TRUE(texture->textureUpdateFromViewContents_textureContext(view, context));
  EXPECT_EQ(CGLGetCurrentContext(), other);
  EXPECT_FALSE(texture->textureUpdateNeeded());
  CGLSetCurrentContext(mContext);
  const auto pixels = ReadThroughFramebuffer(texture);
  // The first four bytes are pixel (0, 0) and the last four are pixel (7, 3), so the pair shows
  // red at the bottom and blue at the top.
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}))
      << "GL's row 0 is the view's bottom";
  EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{255, 0, 0, 255}));

  // Bounds that are not the texture's whole size, or no context: nothing.
  texture->setTextureUpdateNeeded(YES);
  view->setFrameSize(NSMakeSize(7.5, 4));
  view->setBoundsSize(NSMakeSize(7.5, 4));
  EXPECT_FALSE(texture->textureUpdateFromViewContents_textureContext(view, context));
  // The bounds match the texture again, so the nil context alone must cause the next refusal.
  view->setBoundsSize(NSMakeSize(8, 4));
  EXPECT_FALSE(texture->textureUpdateFromViewContents_textureContext(view, nil));
  EXPECT_TRUE(texture->textureUpdateNeeded());

  texture->release();
  context->release();
  view->release();
  CGLReleaseContext(other);
}

}  // namespace
