/*
 * Checks how aspect ratios compare and how rectangles are centred, inset, scaled and aligned, with
 * expected results worked out by hand. Rectangles are given as top, left, bottom, right, while
 * sizes put the width first. The alignment cases run against two outer rectangles of one size, so
 * a result measured from the origin instead of the outer's corner fails on the second.
 */
#include <CoreQ/QAspectRatio.h>
#include <CoreQ/QRect.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

namespace {

TEST(QAspectRatio, ComparesToTwoDecimals) {
  EXPECT_TRUE(QAspectRatio(1920, 1080) == QAspectRatio(16, 9));
  EXPECT_TRUE(QAspectRatio(1920, 1080).Is16x9());
  EXPECT_TRUE(QAspectRatio(4, 3).Is4x3());
  EXPECT_NEAR(QAspectRatio(-4, 3).Ratio(), 1.3333f, 1e-4);
  // Rounding to two decimals would tell these apart (1.34 against 1.33), yet they have to compare
  // equal.
  EXPECT_TRUE(QAspectRatio(1.339f, 1.0f) == QAspectRatio(1.331f, 1.0f));
  EXPECT_FALSE(QAspectRatio(1.34f, 1.0f) == QAspectRatio(1.33f, 1.0f));
  EXPECT_TRUE(QAspectRatio(3, 4).IsPortrait());
  EXPECT_TRUE(QAspectRatio(5, 4).IsLandscape());
  EXPECT_TRUE(QAspectRatio(QRect(10, 10, 20, 20)).IsSquare());
  // A Point holds v before h, so this is 640 wide and 480 high.
  EXPECT_TRUE(QAspectRatio(Point{480, 640}).Is4x3());
  EXPECT_TRUE(QAspectRatio(CGSizeMake(1280, 720)).Is16x9());

  Testing::ReportCapture reports;
  QAspectRatio zero(640, 0);
  EXPECT_EQ(zero.Ratio(), 1.0f);
  EXPECT_TRUE(reports.Quoted("inHeight!=0.0"));
  // A refused Construct leaves the earlier ratio of 2 / 1 in place.
  QAspectRatio kept(2, 1);
  EXPECT_FALSE(kept.Construct(5, 0));
  EXPECT_EQ(kept.Ratio(), 2.0f);
}

TEST(QRectPlacement, CentringInsettingAndScaling) {
  EXPECT_EQ(CenterRectInRect(QRect(0, 0, 480, 640), QRect(0, 0, 360, 640)), QRect(60, 0, 420, 640));
  // Odd differences round down: (100 - 11) / 2 gives 44 below top 100, and (100 - 21) / 2 gives 39
  // right of left 50.
  EXPECT_EQ(CenterRectInRect(QRect(100, 50, 200, 150), QRect(0, 0, 11, 21)), QRect(144, 89, 155, 110));
  QRect out;
  InsetToCenteredSize(out, QRect(0, 0, 100, 100), 51, 50);
  EXPECT_EQ(out, QRect(25, 24, 75, 76));  // an odd difference leaves one pixel more
  EXPECT_EQ(ScaleRectCentered(QRect(0, 0, 480, 640), 0.5f), QRect(120, 160, 360, 480));
}

TEST(QRectPlacement, AlignmentsMeasureFromTheOutersEdges) {
  const QSize size{100, 50};
  struct Case {
    int alignment;
    SInt16 top, left;  // relative to the outer rectangle's top left
  };
  // outer 640 x 480; margin 10; centred position (270, 215)
  const Case cases[] = {{0, 10, 10},   {1, 10, 530},  {2, 420, 10},  {3, 420, 530}, {4, 10, 270},
                        {5, 215, 10},  {6, 215, 530}, {7, 420, 270}, {8, 10, 10},   {-1, 10, 10}};
  for (const QRect& outer : {QRect(0, 0, 480, 640), QRect(100, 200, 580, 840)}) {
    for (const Case& k : cases) {
      const QRect r = AlignSizeInRect(outer, size, k.alignment, 10);
      EXPECT_EQ(r, QRect(SInt16(outer.top + k.top), SInt16(outer.left + k.left), SInt16(outer.top + k.top + 50),
                         SInt16(outer.left + k.left + 100)))
          << "alignment " << k.alignment << " outer at " << outer.left;
    }
  }
  // The inner rectangle gives its size, 100 x 50, and its own position plays no part.
  EXPECT_EQ(AlignRectInRect(QRect(0, 0, 480, 640), QRect(5, 5, 55, 105), 3, 0), QRect(430, 540, 480, 640));
}

}  // namespace
