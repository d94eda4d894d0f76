/*
 * Checks how '2vuy' frames reach an OpenGL rectangle texture, first with the texture alone and
 * then through the controller that feeds it. Frames get known bytes and are converted to ARGB on
 * the CPU, and the texels read back from GL are compared with that conversion. Expected pixels are
 * taken before the frame's memory is freed or overwritten, so an upload that came too late would
 * not match. The texture tests use their fixture's current context; the controller tests make the
 * root sharing context current around their GL calls.
 */
#include <CocoaGL/CocoaOpenGL/NSOGLSharingContext.h>
#include <CocoaGL/CocoaOpenGL/namespace_OpenGL_CGLContextState.h>
#include <LumivexCocoaUI/NSOGL_2vuy_Texture.h>
#include <LumivexCocoaUI/QCamOutTextureController.h>

#include "CocoaGLTestSupport.h"

#include <cstring>
#include <vector>

namespace {

// A '2vuy' frame in memory of its own, rows `rowBytes` apart, every pair distinct.
struct Frame {
  std::vector<UInt8> memory;
  Q_2vuy_data data;
  Frame(int width, int height, size_t rowBytes, UInt8 seed = 0) : memory(rowBytes * size_t(height)) {
    // 37 and 224 have no common factor, so any 224 bytes in a row differ and a shifted or skipped
    // byte shows up. Seed 0 keeps the values in 16..239: byte 0 is 16, byte 1 is 53.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = UInt8(seed + 16 + (i * 37) % 224);
    data._Width = SInt16(width);
    data._Height = SInt16(height);
    data._RowBytes = rowBytes;
    // The record points into `memory`, so it is good only while this Frame lives and the vector is
    // not resized.
    data._PixelData = memory.data();
    data._PixelDataSize = memory.size();
  }
  // What the frame converters make of it, row by row from the top: A R G B.
  std::vector<UInt8> ARGB() const {
    std::vector<UInt8> argb(size_t(data._Width) * data._Height * 4);
    for (int r = 0; r < data._Height; ++r)
      Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(data.Row(r), argb.data() + size_t(r) * data._Width * 4, data._Width);
    return argb;
  }
};

// The texture's texels as A R G B, its row 0 first.
std::vector<UInt8> Texels(const NSOGLTextureBase* texture) {
  // Needs the context that owns the texture to be current. It reads what GL holds and asks for no
  // upload, so a missed upload shows as old texels.
  std::vector<UInt8> bgra(size_t(texture->textureWidth()) * texture->textureHeight() * 4);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture->textureName());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  std::vector<UInt8> argb(bgra.size());
  for (size_t i = 0; i < bgra.size(); i += 4) {
    // GL_BGRA with unsigned bytes arrives as B, G, R, A in memory; reversing each group of four
    // gives the converters' A, R, G, B.
    argb[i] = bgra[i + 3];
    argb[i + 1] = bgra[i + 2];
    argb[i + 2] = bgra[i + 1];
    argb[i + 3] = bgra[i];
  }
  return argb;
}

NS::Ref<NSOGL_2vuy_Texture> Texture(int width, int height, Q_2vuy_buffer* data = nullptr) {
  return NS::Ref<NSOGL_2vuy_Texture>::Adopt(
      NSOGL_2vuy_Texture::alloc()->initWithTextureTarget_textureWidth_textureHeight_textureData(
          GL_TEXTURE_RECTANGLE_ARB, uint32_t(width), uint32_t(height), data));
}

using TwoVuyTexture = CocoaGLTest::CurrentContextTest;

TEST_F(TwoVuyTexture, UploadsPaddedRowsAsTheFrameConvertersSeeThemAndKeepsNoPointerIntoTheFrame) {
  // Eight pixels need 16 bytes, so an upload that took the rows as packed would start row 1 six
  // bytes early, in the padding.
  auto frame = std::make_unique<Frame>(8, 4, 8 * 2 + 6);  // rows padded to 22 bytes
  const std::vector<UInt8> expected = frame->ARGB();
  auto texture = Texture(8, 4, &frame->data);
  EXPECT_TRUE(texture->textureUpdateNeeded());
  EXPECT_TRUE(texture->textureUpdate());
  EXPECT_FALSE(texture->textureUpdateNeeded());
  // The frame's memory may go as soon as the upload returns.
  frame.reset();
  EXPECT_EQ(Texels(texture), expected);
}

TEST_F(TwoVuyTexture, RecordsThatCannotFillTheTextureAreRefusedAndLeaveItsContents) {
  Frame good(8, 4, 16);
  auto texture = Texture(8, 4, &good.data);
  ASSERT_TRUE(texture->textureUpdate());
  const std::vector<UInt8> shown = Texels(texture);

  // Each record fails in one way: too few columns, too few rows, a row step below the 16 bytes a
  // row needs, 48 bytes of memory where 64 are needed, and no pixels.
  Frame narrow(6, 4, 12), short_(8, 2, 16), tinyRows(8, 4, 16);
  tinyRows.data._RowBytes = 1;
  Frame cut(8, 4, 16);
  cut.data._PixelDataSize = 16 * 3;  // its memory ends a row early
  Frame noPixels(8, 4, 16);
  noPixels.data._PixelData = nullptr;
  for (Frame* bad : {&narrow, &short_, &tinyRows, &cut, &noPixels}) {
    texture->setTextureData(&bad->data);
    EXPECT_TRUE(texture->textureUpdateNeeded());
    EXPECT_FALSE(texture->textureUpdate());
    // A refused record also clears the flag, so it is tried once and not again at each draw.
    EXPECT_FALSE(texture->textureUpdateNeeded());
    EXPECT_EQ(Texels(texture), shown);
  }
  texture->setTextureData(nullptr);
  EXPECT_FALSE(texture->textureUpdate());
}

// The output texture lives in the root sharing context.
class OutTextureController : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests may use the texture
    // without checking it.
    ASSERT_TRUE(NSOGLSharingContext::rootSharingContext());
    controller = NS::Ref<QCamOutTextureController>::Adopt(QCamOutTextureController::new_());
    controller->awakeFromNib();
    ASSERT_TRUE(controller->currentTexture());
  }
  std::vector<UInt8> Shown() {
    OpenGL::CGLContextState guard(NSOGLSharingContext::rootSharingContext());
    return Texels(controller->currentTexture());
  }
  NS::Ref<QCamOutTextureController> controller;
};

TEST_F(OutTextureController, StartsBlackFlippedAndShowsACopiedFrameAfterTheCallerReusesItsBuffer) {
  NSOGL_2vuy_Texture* texture = controller->currentTexture();
  EXPECT_EQ(texture->textureWidth(), 640u);
  EXPECT_EQ(texture->textureHeight(), 480u);
  EXPECT_TRUE(texture->flipVertical());
  // Bytes run Cb, Y, Cr, Y, so index 1 is the first pixel's luma.
  EXPECT_EQ(controller->currentTextureData()._PixelData[1], 0);  // luma 0, chroma 128: black

  Frame frame(640, 480, 1280, 3);
  const std::vector<UInt8> expected = frame.ARGB(), original = frame.memory;
  controller->updateTextureData(frame.data);
  // Overwriting the caller's buffer shows that both the texture and the controller's own record
  // hold the earlier bytes.
  std::memset(frame.memory.data(), 0x80, frame.memory.size());
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(std::memcmp(controller->currentTextureData()._PixelData, original.data(), original.size()), 0);
}

TEST_F(OutTextureController, AFrameTexturedInPlaceIsUploadedAtOnceAndItsBufferNeverReadAgain) {
  auto frame = std::make_unique<Frame>(640, 480, 1280, 9);
  const std::vector<UInt8> expected = frame->ARGB();
  controller->updateTextureData_copyDataBeforeTexturing(frame->data, NO);
  // Freed with no draw in between: with NO for the copy, the upload has to be finished when the
  // call returns.
  frame.reset();
  // A later update (a view asking for one) finds no pixels and keeps what is shown.
  controller->currentTexture()->setTextureUpdateNeeded(YES);
  {
    OpenGL::CGLContextState guard(NSOGLSharingContext::rootSharingContext());
    EXPECT_FALSE(controller->currentTexture()->textureUpdate());
  }
  EXPECT_EQ(Shown(), expected);
}

}  // namespace
