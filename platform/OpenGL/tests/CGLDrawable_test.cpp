#include "CGLTestSupport.h"

#include <future>
#include <thread>

using namespace CGLTest;

namespace {

TEST(CGLDrawable, FramebufferZeroDrawsIntoTheDrawableAndReadsBackTopFirst) {
  CGLContextObj context = NewContext();
  ASSERT_EQ(CGLSetDrawableSize(context, 8, 4), kCGLNoError);
  {
    Current current(context);
    glViewport(0, 0, 8, 4);
    glClearColor(1, 0, 0, 0);  // alpha does not survive: the drawable is opaque
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 1);  // GL's bottom row
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    // Into the middle of a wider buffer: rows 16 bytes apart plus a spare column.
    std::vector<uint8_t> pixels(4 * (9 * 4), 7);
    ASSERT_EQ(CGLReadDrawablePixels(context, 0, 0, 8, 4, pixels.data(), 9 * 4), kCGLNoError);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 3 * 36, pixels.begin() + 3 * 36 + 4),
              (std::vector<uint8_t>{0, 255, 0, 255}));  // the bottom row comes last
    EXPECT_EQ(pixels[32], 7);                            // the spare column is left alone
    // A part: the bottom-right 2 x 1.
    std::vector<uint8_t> part(8, 0);
    ASSERT_EQ(CGLReadDrawablePixels(context, 6, 0, 2, 1, part.data(), 8), kCGLNoError);
    EXPECT_EQ(part, (std::vector<uint8_t>{0, 255, 0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(CGLReadDrawablePixels(context, 6, 0, 3, 1, part.data(), 12), kCGLBadDrawable);

    // A new size while current takes effect at once.
    ASSERT_EQ(CGLSetDrawableSize(context, 2, 2), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), context);
    glViewport(0, 0, 2, 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> small(16, 0);
    ASSERT_EQ(CGLReadDrawablePixels(context, 0, 0, 2, 2, small.data(), 8), kCGLNoError);
    EXPECT_EQ(small[12], 255);
    GLint32 width = 0, height = 0;
    CGLGetDrawableSize(context, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
  }
  // Not while another thread has it current; removed with 0 x 0.
  std::promise<void> made, done;
  std::thread other([&] {
    CGLSetCurrentContext(context);
    made.set_value();
    done.get_future().wait();
    CGLSetCurrentContext(nullptr);
  });
  made.get_future().wait();
  EXPECT_EQ(CGLSetDrawableSize(context, 4, 4), kCGLBadContext);
  done.set_value();
  other.join();
  EXPECT_EQ(CGLSetDrawableSize(context, 0, 0), kCGLNoError);
  EXPECT_EQ(CGLSetDrawableSize(context, 0, 3), kCGLBadValue);
  std::vector<uint8_t> none(16, 0);
  {
    Current current(context);
    EXPECT_EQ(CGLReadDrawablePixels(context, 0, 0, 1, 1, none.data(), 4), kCGLBadDrawable);
  }
  CGLReleaseContext(context);
}

}  // namespace
