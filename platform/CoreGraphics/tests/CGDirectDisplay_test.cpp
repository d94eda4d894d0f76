// The size is read once per process; ctest runs every case in a process of its own.
#include <CoreGraphics/CGDirectDisplay.h>

#include <Testing/ScopedEnvironment.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

namespace {

TEST(CGDirectDisplay, HeadlessMainDisplayHasTheDefaultSize) {
  // DISPLAY has to be out of the way before the first size query, since the process keeps what
  // that query finds.
  Testing::ScopedEnvironment noDisplay("DISPLAY", nullptr);
  const CGDirectDisplayID main = CGMainDisplayID();
  EXPECT_NE(main, 0u);
  EXPECT_EQ(CGDisplayPixelsWide(main), kCGHeadlessDisplayPixelsWide);
  EXPECT_EQ(CGDisplayPixelsHigh(main), kCGHeadlessDisplayPixelsHigh);
  EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(main), 1u);
  // An ID that is not the main display answers zero for both its width and its mask.
  EXPECT_EQ(CGDisplayPixelsWide(main + 1), 0u);
  EXPECT_EQ(CGDisplayIDToOpenGLDisplayMask(main + 1), 0u);
}

TEST(CGDirectDisplay, MainDisplayIsTheXScreen) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  // The server must be up before the first CGDisplay call; its screen is 800 x 600.
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  EXPECT_EQ(CGDisplayPixelsWide(CGMainDisplayID()), 800u);
  EXPECT_EQ(CGDisplayPixelsHigh(CGMainDisplayID()), 600u);
}

}  // namespace
