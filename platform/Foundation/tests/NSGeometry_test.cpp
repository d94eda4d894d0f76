/*
 * Checks rectangle, point and size arithmetic, their text forms, and their passage through NSValue
 * and key-value boxing. Tables of inputs run through the same expectations, with edge and empty
 * cases picked out, and the last test boxes values and selectors and unboxes them again.
 */
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Geometry, RectanglesRoundTripThroughTheirStringsAndValues) {
  // The fractions .5 and .25 are exact in binary, so exact comparison after the trip through text
  // is fair.
  const std::vector<NSRect> rects = {{{0, 0}, {0, 0}}, {{-10.5, 20}, {300, 0.25}}, {{1e6, -3}, {7, 9}}};
  for (const NSRect& r : rects) {
    EXPECT_TRUE(NSEqualRects(NSRectFromString(NSStringFromRect(r)), r)) << NSStringFromRect(r)->utf8();
    NSValue* value = NSValue::valueWithRect(r);
    EXPECT_TRUE(NSEqualRects(value->rectValue(), r));
    EXPECT_TRUE(value->isEqual(NSValue::valueWithRect(r)));
    // Values of different kinds are unequal even when the point is the rectangle's own origin.
    EXPECT_FALSE(value->isEqual(NSValue::valueWithPoint(r.origin)));
  }
  EXPECT_EQ(NSStringFromRect(NSMakeRect(1, 2, 3, 4))->utf8(), "{{1, 2}, {3, 4}}");
  // Missing numbers read as zero; text around the numbers is skipped.
  EXPECT_TRUE(NSEqualRects(NSRectFromString("{{5, 6}}"_ns), NSMakeRect(5, 6, 0, 0)));
  // A nil string reads as the zero point and does not raise.
  EXPECT_TRUE(NSEqualPoints(NSPointFromString(nil), NSZeroPoint));
  EXPECT_TRUE(NSEqualSizes(NSSizeFromString("{ 12 , 7.5 }"_ns), NSMakeSize(12, 7.5)));
}

// For the 10 by 10 rectangle, y = 0 is inside only when flipped and y = 10 only when unflipped, so
// of two stacked rectangles just one claims a point on the shared edge.
TEST(Geometry, PointsLieInRectanglesByTheirMinimumEdgesAndFlippingDecidesTheTopRow) {
  const NSRect r = NSMakeRect(0, 0, 10, 10);
  struct Case {
    NSPoint p;
    bool unflipped, flipped;
  };
  const std::vector<Case> cases = {
      {{0, 5}, true, true},     {{10, 5}, false, false},  // the left edge belongs, the right does not
      {{5, 0}, false, true},    {{5, 10}, true, false},   // bottom and top depend on flipping
      {{5, 5}, true, true},     {{-1, 5}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bool(NSMouseInRect(c.p, r, NO)), c.unflipped) << c.p.x << "," << c.p.y;
    EXPECT_EQ(bool(NSMouseInRect(c.p, r, YES)), c.flipped) << c.p.x << "," << c.p.y;
  }
  // An empty rectangle does not contain even its own origin.
  EXPECT_FALSE(NSPointInRect(NSMakePoint(0, 0), NSZeroRect));
  // Unions ignore empty rectangles; disjoint ones intersect in nothing.
  EXPECT_TRUE(NSEqualRects(NSUnionRect(NSZeroRect, r), r));
  // The union spans the gap too: from (0, 0) to the far corner (25, 25).
  EXPECT_TRUE(NSEqualRects(NSUnionRect(r, NSMakeRect(20, 20, 5, 5)), NSMakeRect(0, 0, 25, 25)));
  EXPECT_TRUE(NSEqualRects(NSIntersectionRect(r, NSMakeRect(20, 20, 5, 5)), NSZeroRect));
  // The sides grow outwards to whole numbers: 0.5 to 1.5 becomes 0 to 2.
  EXPECT_TRUE(NSEqualRects(NSIntegralRect(NSMakeRect(0.5, 0.5, 1, 1)), NSMakeRect(0, 0, 2, 2)));
}

TEST(Geometry, GeometryAndSelectorsTravelThroughKeyValueCoding) {
  // NSValue's own accessors by key.
  NSValue* value = NSValue::valueWithSize(NSMakeSize(3, 4));
  NSValue* size = dynamic_cast<NSValue*>(value->valueForKey("sizeValue"_ns));
  ASSERT_NE(size, nullptr);
  EXPECT_TRUE(NSEqualSizes(size->sizeValue(), NSMakeSize(3, 4)));
  EXPECT_STREQ(size->objCType(), "{CGSize=dd}");
  EXPECT_THROW(NS::Boxing<NSRect>::Unbox(value), NS::Exception);  // a size is no rectangle
  EXPECT_THROW(NS::Boxing<NSPoint>::Unbox(nil), NS::Exception);
  const SEL selector = "doThis:withThat:"_sel;
  // The selector must come back as the same SEL, compared with ==; a null one boxes to nil.
  EXPECT_EQ(NS::Boxing<SEL>::Unbox(NS::Boxing<SEL>::Box(selector)), selector);
  EXPECT_EQ(NS::Boxing<SEL>::Box(nullptr), nullptr);
}

}  // namespace
