// Boxes, and cells drawn and tracked by a view of their own: slider tick marks, picture buttons, segment
// widths.
#include "AppKitTestSupport.h"

#include <Testing/RenderedView.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace AppKitTest;
using Testing::Picture;
using Testing::RectText;
using Testing::Rendered;

namespace {

// Calls App() first so that the application exists before any view does. The returned reference
// takes over the one from alloc, and the cast restores the type that initWithFrame gives back as a
// base class.
template <class T>
NS::Ref<T> Make(NSRect frame) {
  App();
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// A view that draws one cell in a frame of its own and tracks it until the mouse goes up.
class CellHost : public NSView {
  NS_DECLARE_CLASS(CellHost, NSView)

public:
  void drawRect(NSRect) override {
    if (cell) cell->drawWithFrame_inView(cellFrame, this);
  }
  // Needs a cell to be set. Tracking runs inside this call and takes further events until the
  // button is released, even outside the frame, so the highlight is on for exactly that time.
  void mouseDown(NSEvent* event) override {
    cell->highlight_withFrame_inView(YES, cellFrame, this);
    cell->trackMouse_inRect_ofView_untilMouseUp(event, cellFrame, this, YES);
    cell->highlight_withFrame_inView(NO, cellFrame, this);
  }
  NSCell* cell = nullptr;  // kept by the test
  NSRect cellFrame{};
};

NS_DEFINE_CLASS(CellHost, c) {}

// Target that logs every action. The value is copied at the moment of sending, so values sent in
// the middle of a drag can be checked later; a sender that is no cell is logged without a value,
// which makes the two lists differ in length.
class CellActions : public NSObject {
  NS_DECLARE_CLASS(CellActions, NSObject)

public:
  void act(id sender) {
    senders.push_back(sender);
    if (auto* cell = dynamic_cast<NSCell*>(sender)) values.push_back(cell->doubleValue());
  }
  std::vector<id> senders;
  std::vector<double> values;
};

NS_DEFINE_CLASS(CellActions, c) { c.method("act:", &CellActions::act); }

// Plays a whole press in one call. The drags and the release are queued before the press is sent,
// because sending it enters the tracking loop, which would otherwise wait for a release that
// nobody posts. Without drags the release is at the pressed point, else at the last drag.
void Click(NSWindow* window, NSPoint at, const std::vector<NSPoint>& drags = {}) {
  for (NSPoint p : drags) Post(Mouse(NSEventTypeLeftMouseDragged, window, p));
  Post(Mouse(NSEventTypeLeftMouseUp, window, drags.empty() ? at : drags.back()));
  window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window, at));
  // Takes out whatever tracking left in the queue and drops it, so it can't disturb the next
  // click. The date in the past makes the call return at once when the queue is empty.
  while (App()->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(), NSDefaultRunLoopMode, YES)) {
  }
}

}  // namespace

TEST(Box, ContentViewSitsInsideTheBorderBelowTheTitle) {
  auto box = Make<NSBox>(NSMakeRect(0, 0, 200, 100));
  EXPECT_STREQ(box->title()->UTF8String(), "Title");
  ASSERT_NE(box->contentView(), nil);
  EXPECT_EQ(box->contentView()->superview(), box.get());
  const CGFloat h = NSHeight(box->titleRect());
  ASSERT_GT(h, 0);
  // Coordinates rise from the bottom, so a title at the bottom moves the content up as well as
  // shortening it, and one at the top only shortens it. With a title 16 high the content is 88 -
  // 16 = 72 high in both cases.
  struct Case {
    NSTitlePosition position;
    CGFloat bottomCut, topCut;  // title room taken from the bounds, besides border and margins (6)
  } cases[] = {{NSNoTitle, 0, 0}, {NSAboveTop, 0, h}, {NSAtTop, 0, h}, {NSBelowTop, 0, h},
               {NSAboveBottom, h, 0}, {NSAtBottom, h, 0}, {NSBelowBottom, h, 0}};
  for (const Case& c : cases) {
    box->setTitlePosition(c.position);
    const NSRect content = box->contentView()->frame();
    EXPECT_EQ(RectText(content), RectText(NSMakeRect(6, 6 + c.bottomCut, 188, 88 - c.bottomCut - c.topCut)))
        << "title position " << c.position;
  }
  // No border: margins only.
  box->setTitlePosition(NSNoTitle);
  box->setBorderType(NSNoBorder);
  // The 6 of the cases above was a border of 1 and a margin of 5; without the border 200 - 2 x 5 =
  // 190 is left.
  EXPECT_EQ(RectText(box->contentView()->frame()), "5 5 190 90");
  // The content follows the box's size.
  box->setFrameSize(NSMakeSize(300, 50));
  EXPECT_EQ(RectText(box->contentView()->frame()), "5 5 290 40");
  // A frame made from a content frame gives that content frame back.
  box->setFrameFromContentFrame(NSMakeRect(20, 30, 100, 60));
  // The content frame is grown by the margin of 5 on each side: 20 - 5 = 15 and 100 + 10 = 110.
  EXPECT_EQ(RectText(box->frame()), "15 25 110 70");
  EXPECT_EQ(RectText(box->contentView()->frame()), "5 5 100 60");
}

TEST(Box, NewContentViewTakesTheOldOnesPlaceAndSizeToFitWrapsItsViews) {
  auto box = Make<NSBox>(NSMakeRect(10, 10, 200, 100));
  box->setTitlePosition(NSNoTitle);
  // Holds the old content view, which is still examined after the box has let go of it.
  NS::Ref<NSView> old(box->contentView());
  auto replacement = Make<NSView>(NSMakeRect(0, 0, 1, 1));
  box->setContentView(replacement.get());
  EXPECT_EQ(old->superview(), nil);
  EXPECT_EQ(replacement->superview(), box.get());
  EXPECT_EQ(RectText(replacement->frame()), "6 6 188 88");
  auto a = Make<NSView>(NSMakeRect(10, 20, 30, 40));
  auto b = Make<NSView>(NSMakeRect(50, 5, 10, 10));
  replacement->addSubview(a.get());
  replacement->addSubview(b.get());
  // The subviews cover 50 x 55, and 6 on each side makes 62 x 67. The box's origin moves by (10,
  // 5) as well, so the views keep their place in the surrounding view: 10 + 6 + 10 before and 20 +
  // 6 + 0 after.
  box->sizeToFit();
  // The views span (10, 5) ... (60, 60) of the content: the box shrinks around them.
  EXPECT_EQ(RectText(box->frame()), "20 15 62 67");
}

TEST(Box, ACustomBoxDrawsItsFillAndBorderColours) {
  auto box = Make<NSBox>(NSMakeRect(0, 0, 60, 40));
  box->setBoxType(NSBoxCustom);
  box->setTitlePosition(NSNoTitle);
  box->setFillColor(NSColor::colorWithCalibratedRed_green_blue_alpha(1, 0, 0, 1));
  box->setBorderColor(NSColor::colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1));
  box->setBorderWidth(2);
  Rendered drawn(box.get());
  EXPECT_GT(drawn.At(30, 20, 0), 200);  // red inside
  EXPECT_LT(drawn.At(30, 20, 2), 60);
  // Rows count from the top here, and row 1 is the inner one of the two that a border of width 2
  // covers.
  EXPECT_GT(drawn.At(30, 1, 2), 200);  // blue border along the top
  box->setTransparent(YES);
  Rendered none(box.get());
  EXPECT_EQ(none.At(30, 20, 3), 0);
}

TEST(SliderCell, TickMarksAndTheValuesOnThem) {
  auto cell = NS::Ref<NSSliderCell>::Adopt(NSSliderCell::new_());
  cell->setMinValue(10);
  cell->setMaxValue(20);
  // No ticks leave the value alone, a single tick sits in the middle at 15, and two or more spread
  // from end to end. The pairs around 15 and 12.5 lie just beside the point halfway between two
  // ticks, where the choice flips.
  struct Case {
    NSInteger ticks;
    double value, closest;
  } cases[] = {{0, 13.3, 13.3}, {1, 11, 15}, {2, 14.9, 10}, {2, 15.1, 20}, {3, 12.4, 10}, {3, 12.6, 15}, {11, 13.6, 14}, {11, 20, 20}};
  for (const Case& c : cases) {
    cell->setNumberOfTickMarks(c.ticks);
    EXPECT_DOUBLE_EQ(cell->closestTickMarkValueToValue(c.value), c.closest) << c.ticks << " ticks, " << c.value;
  }
  cell->setNumberOfTickMarks(5);
  EXPECT_DOUBLE_EQ(cell->tickMarkValueAtIndex(0), 10);
  // Five ticks have four gaps of 2.5, so index 3 gives 10 + 3 x 2.5 = 17.5.
  EXPECT_DOUBLE_EQ(cell->tickMarkValueAtIndex(3), 17.5);
  EXPECT_DOUBLE_EQ(cell->tickMarkValueAtIndex(9), 20);  // past the end: the last
  // Unlike the value, which is held at the last tick, the rectangle for an index past the end is
  // empty.
  EXPECT_EQ(RectText(cell->rectOfTickMarkAtIndex(5)), "0 0 0 0");
  // Knob sizes by control size.
  for (auto [size, knob] : {std::pair{NSControlSizeRegular, 20.0}, {NSControlSizeSmall, 16.0}, {NSControlSizeMini, 12.0}}) {
    cell->setControlSize(size);
    EXPECT_EQ(cell->knobThickness(), knob);
  }
}

TEST(SliderCell, TracksInTheFrameItIsGivenAndKeepsToTicks) {
  // Without a title bar the content view fills the window, so points in the host can be used as
  // window points for the clicks.
  auto window = MakeWindow(NSMakeRect(0, 0, 300, 100), NSWindowStyleMaskBorderless);
  auto host = Make<CellHost>(NSMakeRect(0, 0, 300, 100));
  window->setContentView(host.get());
  auto cell = NS::Ref<NSSliderCell>::Adopt(NSSliderCell::new_());
  auto log = NS::Ref<CellActions>::Adopt(CellActions::new_());
  cell->setTarget(log.get());
  cell->setAction("act:"_sel);
  cell->setMaxValue(4);
  cell->setNumberOfTickMarks(5);
  cell->setAllowsTickMarkValuesOnly(YES);
  cell->setControlSize(NSControlSizeMini);
  host->cell = cell.get();
  host->cellFrame = NSMakeRect(100, 40, 80, 12);  // knob centre from 106 to 174: ticks every 17
  // Positions count from 106 in steps of 17: 150 gives 44 / 17 = 2.6 and goes to tick 3, a drag to
  // 131 gives 1.5 less a little and goes to tick 1. Drags to 300 and 0 are beyond the travel and
  // stop at its ends.
  struct Step {
    CGFloat x;
    std::vector<CGFloat> drags;
    double value;
  } steps[] = {{106, {}, 0}, {140, {}, 2}, {150, {}, 3}, {120, {300}, 4}, {160, {0}, 0}, {110, {131}, 1}};
  for (const Step& s : steps) {
    std::vector<NSPoint> drags;
    for (CGFloat x : s.drags) drags.push_back(NSMakePoint(x, 46));
    Click(window.get(), NSMakePoint(s.x, 46), drags);
    EXPECT_EQ(cell->doubleValue(), s.value) << "pressed at " << s.x;
  }
  // The ticks are the whole numbers 0 to 4, so a fraction anywhere in the log would mean that a
  // value was sent before it was moved to a tick.
  for (double v : log->values) EXPECT_EQ(v, double(long(v)));
  // Released away from the frame, the slider still sends its last value.
  const size_t sent = log->values.size();
  // The press alone would give 2; the drag leaves the frame both to the right and upwards, and the
  // value still follows to the maximum.
  Click(window.get(), NSMakePoint(140, 46), {NSMakePoint(200, 90)});
  EXPECT_GT(log->values.size(), sent);
  EXPECT_EQ(log->values.back(), 4);
}

TEST(ButtonCell, PictureButtonsSizeDrawAndClickByTheirPictures) {
  auto up = Picture(16, 1, 0, 0), down = Picture(16, 0, 1, 0);
  auto cell = NS::Ref<NSButtonCell>::Adopt(static_cast<NSButtonCell*>(NSButtonCell::alloc()->initImageCell(up.get())));
  cell->setImagePosition(NSImageOnly);
  cell->setBordered(NO);
  EXPECT_EQ(cell->cellSize().width, 16);
  EXPECT_EQ(cell->cellSize().height, 16);
  cell->setBordered(YES);
  EXPECT_GT(cell->cellSize().width, 16);
  cell->setBordered(NO);
  cell->setAlternateImage(down.get());

  auto window = MakeWindow(NSMakeRect(0, 0, 100, 100), NSWindowStyleMaskBorderless);
  auto host = Make<CellHost>(NSMakeRect(0, 0, 100, 100));
  window->setContentView(host.get());
  host->cell = cell.get();
  host->cellFrame = NSMakeRect(10, 10, 16, 16);
  // Renders the host anew at each call and looks at the middle of the cell, 10 + 8 = 18. The
  // picture's rows count from the top, hence 100 - 18. Channel 1 is green, which only the
  // alternate picture has.
  auto green = [&] { return Rendered(host.get()).At(18, 100 - 18, 1) > 200; };
  // Lights by contents: the down picture while pressed.
  EXPECT_FALSE(green());
  cell->setCellAttribute_to(NSCellLightsByContents, 1);
  cell->setHighlighted(YES);
  EXPECT_TRUE(green());
  cell->setHighlighted(NO);
  // A toggle shows its on state by the alternate picture.
  cell->setButtonType(NSButtonTypeToggle);
  auto log = NS::Ref<CellActions>::Adopt(CellActions::new_());
  cell->setTarget(log.get());
  cell->setAction("act:"_sel);
  Click(window.get(), NSMakePoint(18, 18));
  EXPECT_EQ(cell->state(), NSControlStateValueOn);
  EXPECT_EQ(log->senders.size(), 1u);
  EXPECT_TRUE(green());
  // Tracked until the mouse went up but released outside: no click.
  Click(window.get(), NSMakePoint(18, 18), {NSMakePoint(80, 80)});
  // The state was already on, so a wrongly accepted click would have switched it off and added a
  // second sender.
  EXPECT_EQ(cell->state(), NSControlStateValueOn);
  EXPECT_EQ(log->senders.size(), 1u);
}

TEST(SegmentedControl, SegmentsTakeTheirWidthsAndTheRestIsShared) {
  auto control = Make<NSSegmentedControl>(NSMakeRect(0, 0, 300, 24));
  control->setSegmentCount(3);
  // A width of 0 means an equal share of what the fixed ones leave: (300 - 50) / 2 = 125. Fixed
  // widths are not stretched, so three of 90 leave 30 unused, and when they exceed the control the
  // share is 0 rather than negative.
  struct Case {
    std::vector<CGFloat> widths;
    std::vector<std::string> rects;
  } cases[] = {
      {{0, 0, 0}, {"0 0 100 24", "100 0 100 24", "200 0 100 24"}},
      {{50, 0, 0}, {"0 0 50 24", "50 0 125 24", "175 0 125 24"}},
      {{90, 90, 90}, {"0 0 90 24", "90 0 90 24", "180 0 90 24"}},
      {{200, 200, 0}, {"0 0 200 24", "200 0 200 24", "400 0 0 24"}},
  };
  for (const Case& c : cases) {
    for (NSInteger i = 0; i < 3; ++i) control->setWidth_forSegment(c.widths[size_t(i)], i);
    std::vector<std::string> rects;
    for (NSInteger i = 0; i < 3; ++i) rects.push_back(RectText(control->segmentedCell()->rectForSegment_inFrame(i, control->bounds())));
    EXPECT_EQ(rects, c.rects);
  }
  EXPECT_EQ(RectText(control->segmentedCell()->rectForSegment_inFrame(3, control->bounds())), "0 0 0 0");
  // A negative width is stored as 0, which puts the segment back among those that share.
  control->setWidth_forSegment(-5, 0);
  EXPECT_EQ(control->widthForSegment(0), 0);
  control->setWidth_forSegment(10, 7);  // no such segment: nothing
  EXPECT_EQ(control->widthForSegment(7), 0);

  // A click lands in the segment under it; the images are kept and let go with their segments.
  auto window = MakeWindow(NSMakeRect(0, 0, 300, 24), NSWindowStyleMaskBorderless);
  window->setContentView(control.get());
  // The other two get (300 - 40) / 2 = 130 each, so the borders are at 40 and 170; the clicks at
  // 169 and 171 fall on either side of the second.
  for (NSInteger i = 0; i < 3; ++i) control->setWidth_forSegment(i == 0 ? 40 : 0, i);
  for (auto [x, segment] : {std::pair{30.0, 0}, {45.0, 1}, {169.0, 1}, {171.0, 2}}) {
    Click(window.get(), NSMakePoint(x, 12));
    EXPECT_EQ(control->selectedSegment(), segment) << "click at " << x;
    EXPECT_TRUE(control->isSelectedForSegment(segment));
  }
  auto picture = Picture(8, 0, 0, 1);
  // Counts are compared with this base, since how many references the picture starts with doesn't
  // matter.
  const NSUInteger base = picture->retainCount();
  control->setImage_forSegment(picture.get(), 2);
  EXPECT_EQ(control->imageForSegment(2), picture.get());
  EXPECT_EQ(picture->retainCount(), base + 1);
  Rendered drawn(control.get());
  // Drops segment 2, which holds the picture and was selected by the last click. Its reference
  // must go, including any taken while drawing, and the selection falls back to none.
  control->setSegmentCount(2);
  EXPECT_EQ(picture->retainCount(), base);
  EXPECT_EQ(control->selectedSegment(), -1);
}

TEST(Box, ANibsBoxKeepsItsViewsWhereTheyWereInsideItsContentView) {
  App();
  auto nib = NS::Ref<NSNib>::Adopt(NSNib::alloc()->initWithNibNamed_bundle("TestBox"_ns, nil));
  ASSERT_TRUE(nib);
  NSArray* top = nil;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(nil, &top));
  // Holds the array, and through it the box and its views, for the checks below.
  NS::Ref<NSArray> keep(top);
  ASSERT_EQ(top->count(), 1u);
  auto* box = dynamic_cast<NSBox*>(top->objectAtIndex(0));
  ASSERT_NE(box, nil);
  EXPECT_STREQ(box->title()->UTF8String(), "Output");
  EXPECT_EQ(box->titlePosition(), NSNoTitle);
  EXPECT_EQ(box->boxType(), NSBoxCustom);  // out of range: the last kind
  EXPECT_EQ(RectText(box->contentView()->frame()), "11 5 178 90");
  ASSERT_EQ(box->contentView()->subviews()->count(), 1u);
  auto* button = dynamic_cast<NSButton*>(box->contentView()->subviews()->objectAtIndex(0));
  ASSERT_NE(button, nil);
  EXPECT_EQ(RectText(button->frame()), "19 35 80 24");
  // The content view is the box's one direct subview: the button sits inside it, and no second
  // content view was left beside it.
  EXPECT_EQ(box->subviews()->count(), 1u);
}
