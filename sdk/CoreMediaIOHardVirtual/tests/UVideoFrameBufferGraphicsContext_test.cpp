// The placeholder-card frame: built at a size, erased, text drawn into it and read back as 'ARGB'
// rows from the top.
#include <CoreMediaIOHardVirtual/UVideoFrameBufferGraphicsContext.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using UVideoFrameBuffer::GraphicsContext;

namespace {

// A, R, G, B of column x of row y counted from the top.
const uint8_t* Pixel(const GraphicsContext& frame, int x, int y) {
  return static_cast<const uint8_t*>(frame.GetPixelAtPoint(x, y));
}

// Grey levels as 8-bit values, within the rasteriser's rounding.
bool NearGrey(const uint8_t* p, double grey) {
  const double v = grey * 255;
  return std::abs(p[1] - v) <= 1 && p[1] == p[2] && p[2] == p[3];
}
constexpr double kBackground = 0.05, kText = 0.1;

bool AllPixels(const GraphicsContext& frame, uint8_t alpha, double grey) {
  for (int y = 0; y < frame.mPixelHeight; ++y)
    for (int x = 0; x < frame.mPixelWidth; ++x) {
      const uint8_t* p = Pixel(frame, x, y);
      if (p[0] != alpha || !NearGrey(p, grey)) return false;
    }
  return true;
}

// The box, in top-down frame coordinates, of the pixels that differ from the top-left pixel.
struct Box {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // right and bottom exclusive
  double CentreX() const { return (left + right) / 2.0; }
  double CentreY() const { return (top + bottom) / 2.0; }
  bool Empty() const { return left > right; }
};
Box InkBox(const GraphicsContext& frame) {
  const uint32_t background = *static_cast<const uint32_t*>(frame.GetPixelAtPoint(0, 0));
  Box box;
  for (int y = 0; y < frame.mPixelHeight; ++y)
    for (int x = 0; x < frame.mPixelWidth; ++x)
      if (*static_cast<const uint32_t*>(frame.GetPixelAtPoint(x, y)) != background) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

}  // namespace

TEST(GraphicsContext, ConstructedAtASizeAndErased) {
  GraphicsContext frame;
  EXPECT_TRUE(frame.IsEmpty());
  ASSERT_TRUE(frame.Construct(CGSizeMake(320.7, 240.2)));
  EXPECT_EQ(frame.mPixelWidth, 320);
  EXPECT_EQ(frame.mPixelHeight, 240);
  EXPECT_EQ(frame.mPixelFormat, UVideoFrameBuffer::kPixelFormat_ARGB);
  EXPECT_EQ(frame.mPixelRowBytes, 1280);
  EXPECT_EQ(frame.mFrameBufferDataSizeBytes, 1280u * 240);
  // Erased to the default background, opaque grey 0.05.
  EXPECT_TRUE(AllPixels(frame, 255, kBackground));

  frame.EraseBackgroundTransparent();
  EXPECT_TRUE(AllPixels(frame, 0, 0));
  frame.EraseBackground();
  EXPECT_TRUE(AllPixels(frame, 255, kBackground));

  // Built again at another size, then released.
  ASSERT_TRUE(frame.Construct(CGSizeMake(64, 48)));
  EXPECT_EQ(frame.mPixelRowBytes, 256);
  EXPECT_TRUE(AllPixels(frame, 255, kBackground));
  frame.Destruct();
  EXPECT_TRUE(frame.IsEmpty());
  EXPECT_EQ(frame.mPixelFormat, UVideoFrameBuffer::kPixelFormat_none);
  frame.EraseBackground();  // nothing to draw into
  frame.DrawTextCentered("x");
}

TEST(GraphicsContext, SizesWithoutPixelsAreRefused) {
  const CGSize sizes[] = {CGSizeMake(0, 240),     CGSizeMake(320, 0),   CGSizeMake(0.9, 0.9),
                          CGSizeMake(-320, -240), CGSizeMake(NAN, 240), CGSizeMake(320, 1e12)};
  for (CGSize size : sizes) {
    GraphicsContext frame;
    ASSERT_TRUE(frame.Construct(CGSizeMake(8, 8)));
    EXPECT_FALSE(frame.Construct(size)) << size.width << " x " << size.height;
    EXPECT_TRUE(frame.IsEmpty());
  }
}

TEST(GraphicsContext, TextCentredAndInTheLowerThird) {
  GraphicsContext frame;
  ASSERT_TRUE(frame.Construct(CGSizeMake(640, 480)));

  frame.DrawTextCentered("Lumivex");
  Box box = InkBox(frame);
  ASSERT_FALSE(box.Empty());
  EXPECT_NEAR(box.CentreX(), 320, 1.5);
  EXPECT_NEAR(box.CentreY(), 240, 1.5);
  EXPECT_GT(box.bottom - box.top, 30);  // the 72-point default size
  // The default text colour, opaque grey 0.1, over the background.
  const uint8_t* ink = nullptr;
  for (int x = box.left; x < box.right && !ink; ++x)
    for (int y = box.top; y < box.bottom && !ink; ++y)
      if (NearGrey(Pixel(frame, x, y), kText)) ink = Pixel(frame, x, y);
  ASSERT_NE(ink, nullptr);
  EXPECT_EQ(ink[0], 255);

  frame.EraseBackground();
  frame.DrawTextCenteredLowerThird("Lumivex Mix Output");
  box = InkBox(frame);
  ASSERT_FALSE(box.Empty());
  // Centred in the bottom third of the picture (rows 320 to 480 from the top).
  EXPECT_NEAR(box.CentreX(), 320, 1.5);
  EXPECT_NEAR(box.CentreY(), 480 - 480 * 0.3333 / 2, 1.5);
  EXPECT_GE(box.top, 320);
}

TEST(GraphicsContext, BusyFrameIsLeftAlone) {
  GraphicsContext frame;
  ASSERT_TRUE(frame.Construct(CGSizeMake(32, 32)));
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, done = false;
  std::thread holder([&] {
    frame.LockFrameBuffer();
    std::unique_lock lock(mutex);
    held = true;
    changed.notify_all();
    changed.wait(lock, [&] { return done; });
    frame.UnlockFrameBuffer();
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held; });
  }
  frame.EraseBackgroundTransparent();
  frame.DrawTextCentered("busy");
  EXPECT_TRUE(AllPixels(frame, 255, kBackground));
  EXPECT_FALSE(frame.Construct(CGSizeMake(16, 16)));
  frame.Destruct();  // busy: keeps its memory
  EXPECT_FALSE(frame.IsEmpty());
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  changed.notify_all();
  holder.join();
  frame.EraseBackgroundTransparent();
  EXPECT_TRUE(AllPixels(frame, 0, 0));
}
