#include "AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace AppKitTest;

namespace {

class FlippedView : public NSView {
  NS_DECLARE_CLASS(FlippedView, NSView)

public:
  BOOL isFlipped() const override { return YES; }
};

// Fills its bounds with a colour, and a 10 x 10 square at its bounds' origin corner with another, counting
// the passes.
class PaintedView : public NSView {
  NS_DECLARE_CLASS(PaintedView, NSView)

public:
  BOOL isFlipped() const override { return mFlipped; }
  void drawRect(NSRect dirty) override {
    ++draws;
    lastDirty = dirty;
    NSColor::colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1)->setFill();
    NSRectFill(bounds());
    NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1)->setFill();
    NSRectFill(NSMakeRect(0, 0, 10, 10));
    flippedContext = NSGraphicsContext::currentContext()->isFlipped();
    focus = NSView::focusView();
  }
  BOOL mFlipped = NO;
  int draws = 0;
  NSRect lastDirty{};
  BOOL flippedContext = NO;
  NSView* focus = nullptr;
};

}  // namespace

NS_DEFINE_CLASS(FlippedView, c) {}
NS_DEFINE_CLASS(PaintedView, c) {}

namespace {

template <class T>
NS::Ref<T> View(NSRect frame) {
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

TEST(ViewGeometry, PointsConvertThroughFlippedAndOffsetViews) {
  // content (unflipped, 400 x 300) > outer (flipped, at 50,40, 200 x 100) > inner (unflipped, at 10,20 in the
  // flipped outer, 40 x 30, bounds origin 5,5)
  auto window = MakeWindow(NSMakeRect(0, 0, 400, 300));
  auto outer = View<FlippedView>(NSMakeRect(50, 40, 200, 100));
  auto inner = View<NSView>(NSMakeRect(10, 20, 40, 30));
  inner->setBoundsOrigin(NSMakePoint(5, 5));
  window->contentView()->addSubview(outer);
  outer->addSubview(inner);

  struct Case {
    NSView* view;
    NSPoint local;
    NSPoint base;
  };
  const std::vector<Case> cases = {
      {outer, {0, 0}, {50, 140}},     // a flipped view's origin is its top left
      {outer, {0, 100}, {50, 40}},
      {outer, {200, 50}, {250, 90}},
      {inner, {5, 5}, {60, 90}},      // bounds origin at the bottom left of inner, which lies 20..50 down in outer
      {inner, {45, 35}, {100, 120}},
  };
  for (const auto& c : cases) {
    const NSPoint base = c.view->convertPoint_toView(c.local, nil);
    EXPECT_NEAR(base.x, c.base.x, 1e-9) << c.local;
    EXPECT_NEAR(base.y, c.base.y, 1e-9) << c.local;
    const NSPoint back = c.view->convertPoint_fromView(c.base, nil);
    EXPECT_NEAR(back.x, c.local.x, 1e-9);
    EXPECT_NEAR(back.y, c.local.y, 1e-9);
  }
  // Between siblings' descendants directly, and rectangles keep their extent.
  const NSPoint inOuter = outer->convertPoint_fromView(NSMakePoint(5, 5), inner);
  EXPECT_NEAR(inOuter.x, 10, 1e-9);
  EXPECT_NEAR(inOuter.y, 50, 1e-9);
  const NSRect r = inner->convertRect_toView(NSMakeRect(5, 5, 40, 30), outer);
  EXPECT_TRUE(NSEqualRects(r, NSMakeRect(10, 20, 40, 30))) << r;
  // The window's base coordinates and the screen's.
  window->setFrameOrigin(NSMakePoint(100, 200));
  EXPECT_TRUE(NSEqualPoints(window->convertBaseToScreen(NSMakePoint(50, 140)), NSMakePoint(150, 340)));
}

TEST(ViewGeometry, AutoresizingSharesTheChangeAmongFlexibleParts) {
  // A 100 x 100 superview grows to 200 x 150; the child starts at (10, 20, 30, 40).
  struct Case {
    NSAutoresizingMaskOptions mask;
    NSRect expected;
  };
  const std::vector<Case> cases = {
      {NSViewNotSizable, {{10, 20}, {30, 40}}},
      {NSViewMinXMargin | NSViewMinYMargin, {{110, 70}, {30, 40}}},
      {NSViewWidthSizable | NSViewHeightSizable, {{10, 20}, {130, 90}}},
      {NSViewMaxXMargin | NSViewMaxYMargin, {{10, 20}, {30, 40}}},
      // Margin and size share in proportion: 10 and 30 of 100 (left margin, width); 20, 40 of 50 vertically.
      {NSViewMinXMargin | NSViewWidthSizable, {{35, 20}, {105, 40}}},
      {NSViewMinYMargin | NSViewHeightSizable, {{10, 36.666666666666664}, {30, 73.333333333333329}}},
      // All three: in proportion to 10, 30 and 60.
      {NSViewMinXMargin | NSViewWidthSizable | NSViewMaxXMargin, {{20, 20}, {60, 40}}},
  };
  for (const auto& c : cases) {
    auto parent = View<NSView>(NSMakeRect(0, 0, 100, 100));
    auto child = View<NSView>(NSMakeRect(10, 20, 30, 40));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrameSize(NSMakeSize(200, 150));
    const NSRect f = child->frame();
    EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-9) << "mask " << c.mask;
    EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-9) << "mask " << c.mask;
    EXPECT_NEAR(f.size.width, c.expected.size.width, 1e-9) << "mask " << c.mask;
    EXPECT_NEAR(f.size.height, c.expected.size.height, 1e-9) << "mask " << c.mask;
  }
  // A superview that does not autoresize leaves its subviews alone.
  auto parent = View<NSView>(NSMakeRect(0, 0, 100, 100));
  auto child = View<NSView>(NSMakeRect(10, 20, 30, 40));
  child->setAutoresizingMask(NSViewWidthSizable);
  parent->addSubview(child);
  parent->setAutoresizesSubviews(NO);
  parent->setFrameSize(NSMakeSize(200, 150));
  EXPECT_TRUE(NSEqualRects(child->frame(), NSMakeRect(10, 20, 30, 40)));
}

TEST(ViewHierarchy, SubviewsFollowTheirSuperviewIntoWindowsAndHitTestingFindsTheDeepestVisible) {
  auto window = MakeWindow(NSMakeRect(0, 0, 200, 200));
  auto a = View<NSView>(NSMakeRect(0, 0, 100, 100));
  auto b = View<FlippedView>(NSMakeRect(20, 20, 60, 60));
  auto c = View<NSView>(NSMakeRect(0, 0, 10, 10));  // top left of flipped b: base (20, 70)..(30, 80)
  a->addSubview(b);
  b->addSubview(c);
  EXPECT_EQ(c->window(), nullptr);
  window->contentView()->addSubview(a);
  EXPECT_EQ(c->window(), window.get());
  EXPECT_EQ(c->nextResponder(), b.get());
  EXPECT_EQ(window->contentView()->nextResponder(), window.get());

  NSView* content = window->contentView();
  EXPECT_EQ(content->hitTest(NSMakePoint(25, 75)), c.get());
  EXPECT_EQ(content->hitTest(NSMakePoint(25, 30)), b.get());
  EXPECT_EQ(content->hitTest(NSMakePoint(90, 90)), a.get());
  EXPECT_EQ(content->hitTest(NSMakePoint(150, 150)), content);
  b->setHidden(YES);
  EXPECT_EQ(content->hitTest(NSMakePoint(25, 75)), a.get());
  b->setHidden(NO);

  a->removeFromSuperview();
  EXPECT_EQ(c->window(), nullptr);
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(content->subviews()->count(), 0u);
  // A view cannot become a subview of its own descendant.
  c->addSubview(a);
  EXPECT_EQ(a->superview(), nullptr);
}

TEST(ViewDrawing, MarkedViewsAreDrawnByTheNextPassOfTheMainRunLoop) {
  auto window = MakeWindow(NSMakeRect(0, 0, 100, 80));
  window->setBackgroundColor(NSColor::colorWithCalibratedRed_green_blue_alpha(0, 1, 0, 1));
  auto plain = View<PaintedView>(NSMakeRect(10, 10, 30, 30));
  auto flipped = View<PaintedView>(NSMakeRect(50, 10, 30, 30));
  flipped->mFlipped = YES;
  window->contentView()->addSubview(plain);
  window->contentView()->addSubview(flipped);
  window->orderFront(nil);  // shown with its content drawn
  EXPECT_EQ(plain->draws, 1);
  EXPECT_EQ(plain->focus, plain.get());
  EXPECT_TRUE(flipped->flippedContext);
  EXPECT_EQ(WindowPixel(window, 5, 5), (RGBA{0, 255, 0, 255}));     // background
  EXPECT_EQ(WindowPixel(window, 11, 11), (RGBA{255, 0, 0, 255}));   // plain: square at the bottom left
  EXPECT_EQ(WindowPixel(window, 11, 38), (RGBA{0, 0, 255, 255}));
  EXPECT_EQ(WindowPixel(window, 51, 38), (RGBA{255, 0, 0, 255}));   // flipped: square at the top left
  EXPECT_EQ(WindowPixel(window, 51, 11), (RGBA{0, 0, 255, 255}));

  // Marking waits for the run loop; the pass draws only what intersects the marked part.
  plain->setNeedsDisplayInRect(NSMakeRect(0, 0, 5, 5));
  EXPECT_EQ(plain->draws, 1);
  EXPECT_TRUE(plain->needsDisplay());
  Spin();
  EXPECT_EQ(plain->draws, 2);
  EXPECT_EQ(flipped->draws, 1);
  EXPECT_TRUE(NSEqualRects(plain->lastDirty, NSMakeRect(0, 0, 5, 5))) << plain->lastDirty;
  EXPECT_FALSE(plain->needsDisplay());

  // A hidden view is not drawn; its place shows what lies below.
  plain->setHidden(YES);
  Spin();
  EXPECT_EQ(WindowPixel(window, 11, 11), (RGBA{0, 255, 0, 255}));
}

TEST(ViewDrawing, BackingStoreAndCachesFollowTheBackingScale) {
  Screens retina({{NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 0, 1440, 875), 2.0}});
  auto window = MakeWindow(NSMakeRect(0, 0, 40, 20));
  auto view = View<PaintedView>(NSMakeRect(0, 0, 40, 20));
  window->contentView()->addSubview(view);
  window->display();
  ASSERT_NE(window->backingStore(), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(window->backingStore()), 80u);
  EXPECT_EQ(CGBitmapContextGetHeight(window->backingStore()), 40u);
  EXPECT_EQ(WindowPixel(window, 19, 19), (RGBA{255, 0, 0, 255}));  // the 10-point square is 20 pixels
  EXPECT_EQ(WindowPixel(window, 21, 21), (RGBA{0, 0, 255, 255}));

  NSBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->pixelsWide(), 80);
  view->cacheDisplayInRect_toBitmapImageRep(view->bounds(), rep);
  NSColor* corner = rep->colorAtX_y(0, 39);  // rows from the top: the bottom left
  EXPECT_DOUBLE_EQ(corner->redComponent(), 1.0);
  NSColor* top = rep->colorAtX_y(0, 0);
  EXPECT_DOUBLE_EQ(top->blueComponent(), 1.0);
}

}  // namespace
