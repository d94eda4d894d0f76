/*
 * Exercises relocatable memory handles, 16.16 fixed-point arithmetic and rectangle geometry. The
 * handle tests follow a block through resizing, locking, copying and appending. Resize errors are
 * reported through MemError, which holds the result of the latest call and so is read straight
 * after it.
 */
#include <QuickTime/QuickTime.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Handles, ResizeKeepsContentAndReportsThroughMemError) {
  Handle h = NewHandleClear(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*h)[i], 0);
  std::memcpy(*h, "abcd", 4);
  SetHandleSize(h, 1 << 20);  // large enough to move the block
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 1 << 20);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  SetHandleSize(h, 2);
  EXPECT_EQ(GetHandleSize(h), 2);
  // A refused size leaves the block as it was, so the size below is still 2.
  SetHandleSize(h, -1);
  EXPECT_EQ(MemError(), paramErr);
  EXPECT_EQ(GetHandleSize(h), 2);
  DisposeHandle(h);

  EXPECT_EQ(NewHandle(-5), nullptr);
  EXPECT_EQ(MemError(), paramErr);
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  EXPECT_EQ(MemError(), nilHandleErr);
  // A handle of size zero is valid and its master pointer is not null, unlike the null handle a
  // failed NewHandle returns.
  Handle empty = NewHandle(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(*empty, nullptr);
  DisposeHandle(empty);
}

TEST(Handles, LockStateRoundTrips) {
  Handle h = NewHandle(8);
  EXPECT_EQ(HGetState(h), 0);
  HLock(h);
  const SInt8 locked = HGetState(h);
  EXPECT_TRUE(locked & kHandleLockedMask);
  HUnlock(h);
  EXPECT_FALSE(HGetState(h) & kHandleLockedMask);
  // Restoring a saved state brings the lock back even though the handle was unlocked in between.
  HSetState(h, locked);
  EXPECT_EQ(HGetState(h), locked);
  DisposeHandle(h);
}

TEST(Handles, CopiesAreIndependent) {
  const char text[] = "0123456789";
  Handle a = nullptr;
  // Ten bytes leave out the terminating zero of the text.
  ASSERT_EQ(PtrToHand(text, &a, 10), noErr);
  Handle b = a;
  // Replaces b, so far the same handle as a, with a new handle holding a copy.
  ASSERT_EQ(HandToHand(&b), noErr);
  ASSERT_NE(a, b);
  (*b)[0] = 'X';
  EXPECT_EQ((*a)[0], '0');
  ASSERT_EQ(PtrAndHand("ab", b, 2), noErr);
  EXPECT_EQ(GetHandleSize(b), 12);
  EXPECT_EQ(std::memcmp(*b, "X123456789ab", 12), 0);
  ASSERT_EQ(HandAndHand(b, b), noErr);  // appending to itself reads the bytes before they move
  EXPECT_EQ(std::memcmp(*b + 12, "X123456789ab", 12), 0);
  EXPECT_EQ(PtrToHand(nullptr, &a, 3), paramErr);
  DisposeHandle(a);
  DisposeHandle(b);
}

TEST(FixedPoint, ConversionsRoundAndSaturate) {
  struct Case {
    double x;
    Fixed fixed;
  };
  // A Fixed is the value times 65536: 72 gives 0x480000 and 0.5 gives 0x8000. Values out of range
  // stop at the largest or smallest Fixed instead of wrapping.
  const Case cases[] = {{1.0, 0x10000}, {72.0, 0x480000}, {-1.5, -0x18000}, {0.5, 0x8000}, {1e12, 0x7FFFFFFF},
                        {-1e12, Fixed(0x80000000)}};
  for (const auto& c : cases) EXPECT_EQ(X2Fix(c.x), c.fixed) << c.x;
  EXPECT_DOUBLE_EQ(Fix2X(0x18000), 1.5);
  EXPECT_EQ(Long2Fix(3), 3 * fixed1);
  // The whole part of a Fixed ends at 32767, so 70000 saturates.
  EXPECT_EQ(Long2Fix(70000), kFixedMax);
  EXPECT_EQ(Fix2Long(0x18000), 2);
  // Halves round away from zero: 1.5 becomes 2 and -1.5 becomes -2.
  EXPECT_EQ(Fix2Long(-0x18000), -2);
  EXPECT_EQ(FixMul(X2Fix(1.5), X2Fix(-2.0)), X2Fix(-3.0));
  EXPECT_EQ(FixDiv(X2Fix(3.0), X2Fix(2.0)), X2Fix(1.5));
  EXPECT_EQ(FixDiv(fixed1, 0), kFixedMax);
  EXPECT_EQ(FixRatio(1, 4), X2Fix(0.25));
}

TEST(QuickDrawRects, IntersectionsAndOffsets) {
  Rect a, b, s;
  SetRect(&a, 0, 0, 100, 50);  // left, top, right, bottom
  EXPECT_EQ(a.right, 100);
  EXPECT_EQ(a.bottom, 50);
  SetRect(&b, 50, 40, 200, 300);
  EXPECT_TRUE(SectRect(&a, &b, &s));
  EXPECT_EQ(s.top, 40);
  EXPECT_EQ(s.left, 50);
  EXPECT_EQ(s.bottom, 50);
  EXPECT_EQ(s.right, 100);
  OffsetRect(&b, 100, 100);
  // The move puts b at left 150 and top 140, clear of a, and the result must then be emptied.
  EXPECT_FALSE(SectRect(&a, &b, &s));
  EXPECT_TRUE(EmptyRect(&s));
  // A Point gives the vertical coordinate first. Bottom and right are exclusive, so v = 49 is
  // inside a height of 50 and v = 50 is not.
  EXPECT_TRUE(PtInRect(Point{49, 99}, &a));
  EXPECT_FALSE(PtInRect(Point{50, 99}, &a));
}

}  // namespace
