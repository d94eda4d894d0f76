#include <CocoaX/UICocoaViews/NSUIRetroBox.h>
#include <CocoaX/UICocoaViews/NSView_CellAttachments.h>

#include <Testing/RenderedView.h>
#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace NSView_NSViewCellAttachments;
using Testing::Picture;
using Testing::RectText;
using Testing::Rendered;

namespace {

// The conditions of the VERIFY reports, in order.
std::vector<std::string> Conditions(const Testing::ReportCapture& reports) {
  std::vector<std::string> conditions;
  for (const std::string& text : reports.VerifyLines()) {
    const std::string prefix = "VERIFY FAILED: ";
    const size_t start = text.find(prefix), end = text.find(" in sdk/");
    if (start != std::string::npos && end != std::string::npos)
      conditions.push_back(text.substr(start + prefix.size(), end - start - prefix.size()));
  }
  return conditions;
}

NS::Ref<NSWindow> MakeWindow(NSRect frame) {
  NSApplication::sharedApplication();
  return NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      frame, NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
}

NS::Ref<NSUIRetroBox> MakeBox(NSRect frame) {
  NSApplication::sharedApplication();
  return NS::Ref<NSUIRetroBox>::Adopt(static_cast<NSUIRetroBox*>(NSUIRetroBox::alloc()->initWithFrame(frame)));
}

NSEvent* Mouse(NSEventType type, NSWindow* window, NSPoint location) {
  return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
      type, location, 0, NSEvent::systemUptime(), window->windowNumber(), nil, 0, 1, 1.0f);
}

// A click at `at` (window coordinates), the release queued before the press is handled, with drags before it.
void Click(NSWindow* window, NSPoint at, const std::vector<NSPoint>& drags = {}) {
  for (NSPoint p : drags) NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseDragged, window, p), NO);
  const NSPoint up = drags.empty() ? at : drags.back();
  NSApp->postEvent_atStart(Mouse(NSEventTypeLeftMouseUp, window, up), NO);
  window->sendEvent(Mouse(NSEventTypeLeftMouseDown, window, at));
  // A view that does not track leaves the rest queued: drop it, so that the next click starts clean.
  while (NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskAny, NSDate::distantPast(),
                                                                 NSDefaultRunLoopMode, YES)) {
  }
}

std::vector<std::string> Frames(NSUIRetroBox* box) {
  std::vector<std::string> frames;
  for (const auto& pair : box->attachments().mCellArray) frames.push_back(RectText(pair.frame()));
  return frames;
}

class RetroActionLog : public NSObject {
  NS_DECLARE_CLASS(RetroActionLog, NSObject)

public:
  void pressed(id sender) { senders.push_back(sender); }
  void moved(id sender) {
    senders.push_back(sender);
    if (auto* cell = dynamic_cast<NSCell*>(sender)) values.push_back(cell->doubleValue());
  }
  std::vector<id> senders;
  std::vector<double> values;
};

NS_DEFINE_CLASS(RetroActionLog, c) {
  c.method("pressed:", &RetroActionLog::pressed);
  c.method("moved:", &RetroActionLog::moved);
}

// A box whose own actions are recorded (the box is the target of the cells it makes).
class LoggingRetroBox : public NSUIRetroBox {
  NS_DECLARE_CLASS(LoggingRetroBox, NSUIRetroBox)

public:
  void pressed(id sender) { senders.push_back(sender); }
  std::vector<id> senders;
};

NS_DEFINE_CLASS(LoggingRetroBox, c) { c.method("pressed:", &LoggingRetroBox::pressed); }

// The view behind the box: what the box passes on reaches it.
class RetroMouseSink : public NSView {
  NS_DECLARE_CLASS(RetroMouseSink, NSView)

public:
  void mouseDown(NSEvent* event) override { ++downs; }
  int downs = 0;
};

NS_DEFINE_CLASS(RetroMouseSink, c) {}

}  // namespace

TEST(RetroBox, StartsWithTheKitsColoursAndConstants) {
  auto box = MakeBox(NSMakeRect(0, 0, 200, 100));
  EXPECT_FLOAT_EQ(box->boxBorderColor().red, 0.6f);
  EXPECT_FLOAT_EQ(box->boxBorderColor().alpha, 0.462f);
  EXPECT_FLOAT_EQ(box->boxFillColor().green, 0.1f);
  EXPECT_FLOAT_EQ(box->boxFillColor().alpha, 0.1f);
  EXPECT_EQ(box->leftButtonX(), 4);
  EXPECT_FALSE(box->isOpaque());
  EXPECT_FALSE(box->preservesContentDuringLiveResize());
  EXPECT_EQ(NSUIRetroBox::borderWidth(), 1);
  EXPECT_EQ(NSUIRetroBox::constAttachmentsMargin(), 2);
  EXPECT_EQ(NSUIRetroBox::constTitleMargin(), 2);
  EXPECT_EQ(NSUIRetroBox::constButtonCellMargin(), 4);
  EXPECT_EQ(NSClassFromString("NSUIRetroBox"_ns), NSUIRetroBox::class_());
  // The shared title attributes: one dictionary, bold 9-point system font.
  NSDictionary* a = NSUIRetroBox::titleTextAttributes();
  ASSERT_NE(a, nil);
  EXPECT_EQ(a, box->instance_titleTextAttributes());
  auto* font = dynamic_cast<NSFont*>(a->objectForKey(NSFontAttributeName));
  ASSERT_NE(font, nil);
  EXPECT_EQ(font->pointSize(), 9);
  EXPECT_TRUE(import_NSUIRetroBox());
  EXPECT_TRUE(import_NSViewCellAttachments());
}

TEST(RetroBox, AttachedCellsRunLeftToRightAndSitBelowTheTopEdge) {
  auto up = Picture(16, 1, 0, 0);
  struct Case {
    const char* name;
    NSRect box;
    std::vector<char> adds;  // b: button cell, s: 5-position slider, a: a 30 x 10 picture cell as it is
    std::vector<std::string> added, laidOut;
    float leftButtonX;
  } cases[] = {
      {"two buttons", {{0, 0}, {200, 100}}, {'b', 'b'}, {"4 76 16 16", "24 76 16 16"}, {"4 82 16 16", "24 82 16 16"}, 44},
      // The slider is maximum x 20 wide and 12 high; its layout goes by the cell's own (mini) height of 13.
      {"slider", {{0, 0}, {200, 100}}, {'s'}, {"4 90 80 12"}, {"4 85 80 12"}, 84},
      {"button, slider, button", {{0, 0}, {300, 60}}, {'b', 's', 'b'},
       {"4 36 16 16", "24 50 80 12", "104 36 16 16"}, {"4 42 16 16", "24 45 80 12", "104 42 16 16"}, 124},
      {"plain cell", {{0, 0}, {120, 40}}, {'a', 'b'}, {"4 30 30 10", "34 16 16 16"}, {"4 28 30 10", "34 22 16 16"}, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto box = MakeBox(c.box);
    for (char add : c.adds) {
      if (add == 'b') {
        box->addPushButton_withAction(up.get(), sel_registerName("pressed:"));
      } else if (add == 's') {
        box->addIntSliderCell_withAction(5, sel_registerName("moved:"));
      } else {
        auto cell = NS::Ref<NSCell>::Adopt(static_cast<NSCell*>(NSCell::alloc()->initImageCell(Picture(10, 0, 0, 1).get())));
        cell->image()->setSize(NSMakeSize(30, 10));
        box->addAttachmentCell(cell.get());
      }
    }
    EXPECT_EQ(Frames(box.get()), c.added);
    EXPECT_EQ(box->leftButtonX(), c.leftButtonX);
    Rendered drawn(box.get());  // drawing lays the cells out against the top edge
    EXPECT_EQ(Frames(box.get()), c.laidOut);
  }
}

TEST(RetroBox, SliderCellsKeepToTheirPositions) {
  auto box = MakeBox(NSMakeRect(0, 0, 200, 100));
  NSSliderCell* slider = box->addIntSliderCell_withAction(5, sel_registerName("moved:"));
  ASSERT_NE(slider, nil);
  EXPECT_EQ(slider->minValue(), 0);
  EXPECT_EQ(slider->maxValue(), 4);
  EXPECT_EQ(slider->numberOfTickMarks(), 5);
  EXPECT_TRUE(slider->allowsTickMarkValuesOnly());
  EXPECT_TRUE(slider->isContinuous());
  EXPECT_EQ(slider->tickMarkPosition(), 1);
  EXPECT_EQ(slider->controlSize(), NSControlSizeMini);
  EXPECT_EQ(slider->target(), box.get());
  EXPECT_EQ(slider->intValue(), 0);
  for (double v : {0.0, 0.4, 1.6, 2.5, 3.49, 4.0}) EXPECT_EQ(slider->closestTickMarkValueToValue(v), std::round(v)) << v;

  Testing::ReportCapture reports;
  EXPECT_EQ(box->addSliderCell(nil), nil);
  EXPECT_EQ(Conditions(reports), std::vector<std::string>{"sliderCell"});
  EXPECT_EQ(box->attachments().mCellArray.size(), 1u);
}

TEST(RetroBox, PictureButtonsFromTheFactory) {
  auto up = Picture(16, 1, 0, 0), down = Picture(16, 0, 1, 0);
  auto box = MakeBox(NSMakeRect(0, 0, 200, 100));
  NSButtonCell* push = box->addPushButton_withDownImage_withAction(up.get(), down.get(), sel_registerName("pressed:"));
  NSButtonCell* toggle = box->addPushOnOffButton_withDownImage_withAction(up.get(), down.get(), sel_registerName("pressed:"));
  NSButtonCell* plain = box->addPushButton_withAction(up.get(), sel_registerName("pressed:"));
  EXPECT_EQ(push->buttonType(), NSButtonTypeMomentaryPushIn);
  EXPECT_EQ(toggle->buttonType(), NSButtonTypeToggle);
  for (NSButtonCell* cell : {push, toggle, plain}) {
    EXPECT_EQ(cell->bezelStyle(), NSBezelStyleShadowlessSquare);
    EXPECT_EQ(cell->imagePosition(), NSImageOnly);
    EXPECT_FALSE(cell->isBordered());
    EXPECT_FALSE(cell->isBezeled());
    EXPECT_EQ(cell->title()->length(), 0u);
    EXPECT_EQ(cell->image(), up.get());
    EXPECT_EQ(cell->target(), box.get());
    EXPECT_EQ(cell->action(), sel_registerName("pressed:"));
    EXPECT_EQ(box->attachmentOrigin(cell).x, cell == push ? 4 : cell == toggle ? 24 : 44);
  }
  EXPECT_EQ(push->alternateImage(), down.get());
  EXPECT_EQ(push->highlightsBy(), NSNoCellMask);
  EXPECT_EQ(push->cellAttribute(NSCellLightsByContents), 1);
  EXPECT_EQ(plain->alternateImage(), nil);
  EXPECT_NE(plain->highlightsBy(), NSNoCellMask);
  auto stranger = NS::Ref<NSButtonCell>::Adopt(NSButtonCell::new_());
  EXPECT_TRUE(NSEqualPoints(box->attachmentOrigin(stranger.get()), NSZeroPoint));
}

TEST(RetroBox, DrawsAFaintFillInsideAThinFrame) {
  auto box = MakeBox(NSMakeRect(0, 0, 200, 100));
  box->setTitle(""_ns);
  Rendered plain(box.get());
  const int kAlpha = 3;
  // The fill: grey 0.1 at alpha 0.1 inside (1, 1, 198, 98); the frame strokes that rectangle's edge at 0.462.
  EXPECT_NEAR(plain.At(100, 50, kAlpha), 0.1 * 255, 2);
  EXPECT_EQ(plain.At(100, 50, 0), plain.At(100, 50, 1));
  EXPECT_GT(plain.At(1, 50, kAlpha), plain.At(100, 50, kAlpha) + 40);   // on the frame's line
  EXPECT_GT(plain.At(100, 98, kAlpha), plain.At(100, 50, kAlpha) + 40);  // bottom edge (top-left origin)
  EXPECT_NEAR(plain.At(0, 50, kAlpha), 0.462 * 255 / 2, 6);             // half the line falls outside the fill
  // No fill: the inside stays clear; no frame: the edge has the fill alone.
  box->setBoxFillColor({0.1f, 0.1f, 0.1f, 0});
  Rendered unfilled(box.get());
  EXPECT_EQ(unfilled.At(100, 50, kAlpha), 0);
  EXPECT_GT(unfilled.At(1, 50, kAlpha), 40);
  box->setBoxFillColor({0.1f, 0.1f, 0.1f, 0.1f});
  box->setBoxBorderColor({0.6f, 0.6f, 0.6f, 0});
  Rendered unframed(box.get());
  EXPECT_EQ(unframed.At(0, 50, kAlpha), 0);
  EXPECT_NEAR(unframed.At(2, 50, kAlpha), 0.1 * 255, 2);
}

TEST(RetroBox, TitleSitsAtTheTopRightAndIsCutToTheBox) {
  auto box = MakeBox(NSMakeRect(0, 0, 200, 100));
  NSDictionary* a = NSUIRetroBox::titleTextAttributes();
  box->setTitle("Levels"_ns);
  const NSSize s = NSString_NSStringDrawing::sizeWithAttributes("Levels"_ns, a);
  const NSRect r = box->titleTextRect(box->bounds());
  EXPECT_DOUBLE_EQ(r.size.width, s.width + 1);
  EXPECT_DOUBLE_EQ(NSMaxX(r), 198);  // 2 points from the right edge
  EXPECT_DOUBLE_EQ(r.origin.y, 100 - s.height - 2);
  EXPECT_EQ(NSUIRetroBox::titleFittingWidth("Levels"_ns, a, r.size.width), "Levels"_ns);

  NSString* wide = "A title far wider than the little box that holds it"_ns;
  box->setFrameSize(NSMakeSize(80, 40));
  box->setTitle(wide);
  const NSRect cut = box->titleTextRect(box->bounds());
  EXPECT_DOUBLE_EQ(cut.size.width, 70);
  EXPECT_DOUBLE_EQ(cut.origin.x, 8);
  NSString* shown = NSUIRetroBox::titleFittingWidth(wide, a, cut.size.width);
  EXPECT_LT(shown->length(), wide->length());
  EXPECT_TRUE(shown->hasSuffix("\u2026"_ns));
  EXPECT_TRUE(wide->hasPrefix(shown->substringToIndex(shown->length() - 1)));
  EXPECT_LE(NSString_NSStringDrawing::sizeWithAttributes(shown, a).width, 70);
  Rendered drawn(box.get());  // and it draws
}

TEST(RetroBox, ClickOnAButtonCellSendsItsActionElseTheClickGoesOn) {
  auto window = MakeWindow(NSMakeRect(0, 0, 300, 200));
  auto sink = NS::Ref<RetroMouseSink>::Adopt(static_cast<RetroMouseSink*>(RetroMouseSink::alloc()->initWithFrame(NSMakeRect(0, 0, 300, 200))));
  window->setContentView(sink.get());
  auto box = NS::Ref<LoggingRetroBox>::Adopt(
      static_cast<LoggingRetroBox*>(LoggingRetroBox::alloc()->initWithFrame(NSMakeRect(50, 50, 200, 100))));
  sink->addSubview(box.get());
  auto up = Picture(16, 1, 0, 0), down = Picture(16, 0, 1, 0);
  NSButtonCell* push = box->addPushButton_withDownImage_withAction(up.get(), down.get(), sel_registerName("pressed:"));
  NSButtonCell* toggle = box->addPushOnOffButton_withDownImage_withAction(up.get(), down.get(), sel_registerName("pressed:"));
  Rendered laidOut(box.get());
  // The push button at (4, 82, 16, 16) in the box: window (54 ... 70, 132 ... 148).
  Click(window.get(), NSMakePoint(60, 140));
  ASSERT_EQ(box->senders.size(), 1u);
  EXPECT_EQ(box->senders[0], push);
  EXPECT_FALSE(push->isHighlighted());
  EXPECT_EQ(sink->downs, 0);
  // Released outside the cell: tracked until the mouse went up, no action.
  Click(window.get(), NSMakePoint(60, 140), {NSMakePoint(150, 100)});
  EXPECT_EQ(box->senders.size(), 1u);
  EXPECT_EQ(sink->downs, 0);
  // The toggle turns on and shows its down picture.
  Click(window.get(), NSMakePoint(80, 140));
  ASSERT_EQ(box->senders.size(), 2u);
  EXPECT_EQ(box->senders[1], toggle);
  EXPECT_EQ(toggle->state(), NSControlStateValueOn);
  Rendered on(box.get());
  EXPECT_GT(on.At(31, 10, 1), 200);  // green at the toggle's centre (top-left origin: y 100 - 90)
  EXPECT_LT(on.At(31, 10, 0), 60);
  EXPECT_GT(on.At(11, 10, 0), 200);  // the push button shows its red up picture
  // Outside every cell: the box passes the click on.
  Click(window.get(), NSMakePoint(150, 80));
  EXPECT_EQ(sink->downs, 1);
  EXPECT_EQ(box->senders.size(), 2u);
}

TEST(RetroBox, TickMarkSliderTracksToTheNearestTick) {
  auto window = MakeWindow(NSMakeRect(0, 0, 300, 200));
  auto box = MakeBox(NSMakeRect(50, 50, 200, 100));
  window->contentView()->addSubview(box.get());
  auto log = NS::Ref<RetroActionLog>::Adopt(RetroActionLog::new_());
  NSSliderCell* slider = box->addIntSliderCell_withAction(5, sel_registerName("moved:"));
  slider->setTarget(log.get());
  Rendered laidOut(box.get());
  const NSRect frame = box->attachments().mCellArray[0].mFrame;
  ASSERT_EQ(RectText(frame), "4 85 80 12");
  // The mini knob is 12 wide: its centre runs from box x 10 to 78, ticks at 10, 27, 44, 61, 78 (window x + 50).
  const CGFloat y = 50 + 91;
  struct Step {
    CGFloat x;                  // window x of the press
    std::vector<CGFloat> drags;
    double value;               // where the slider ends
  } steps[] = {
      {60, {}, 0},           // box x 10: the first tick
      {77, {}, 1},           // box x 27
      {88, {}, 2},           // box x 38: nearer 44 than 27
      {60, {96, 140}, 4},    // dragged to 46, then beyond the end
      {100, {58, 20}, 0},    // dragged back past the start
      {77, {95}, 2},         // box x 45: nearest 44
      {77, {103}, 3},        // box x 53: nearer 61 than 44
  };
  for (const Step& s : steps) {
    log->values.clear();
    std::vector<NSPoint> drags;
    for (CGFloat x : s.drags) drags.push_back(NSMakePoint(x, y));
    Click(window.get(), NSMakePoint(s.x, y), drags);
    EXPECT_EQ(slider->doubleValue(), s.value) << "pressed at " << s.x;
    ASSERT_FALSE(log->values.empty());
    for (double v : log->values) EXPECT_EQ(v, std::round(v)) << "every value sent is a tick's";
    EXPECT_EQ(log->senders.back(), slider);
  }
}

TEST(CellAttachments, EntriesHoldTheirCellsAndReportMissingOnes) {
  auto cell = NS::Ref<NSCell>::Adopt(NSCell::new_());
  const NSUInteger base = cell->retainCount();
  {
    NSViewCellAttachments attachments;
    cellAttachmentsAdd_cell_origin_size(nil, &attachments, cell.get(), NSMakePoint(3, 4), NSMakeSize(10, 20));
    EXPECT_EQ(cell->retainCount(), base + 1);
    NSViewCellAttachments::Pair copy = attachments.mCellArray[0];
    EXPECT_EQ(cell->retainCount(), base + 2);
    copy = copy;  // assigning an entry to itself keeps its cell
    EXPECT_EQ(cell->retainCount(), base + 2);
    copy = NSViewCellAttachments::Pair();
    EXPECT_EQ(cell->retainCount(), base + 1);
    EXPECT_EQ(RectText(copy.frame()), "0 0 0 0");  // no cell, no frame
    EXPECT_TRUE(NSEqualPoints(cellAttachmentsOrigin_cell(nil, &attachments, cell.get()), NSMakePoint(3, 4)));
  }
  EXPECT_EQ(cell->retainCount(), base);

  // An entry without a cell is reported and skipped when drawing and tracking.
  auto window = MakeWindow(NSMakeRect(0, 0, 100, 100));
  auto view = NS::Ref<NSView>::Adopt(static_cast<NSView*>(NSView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100))));
  window->contentView()->addSubview(view.get());
  NSViewCellAttachments attachments;
  cellAttachmentsAdd_cell_origin_size(view.get(), &attachments, nil, NSMakePoint(0, 0), NSMakeSize(50, 50));
  Testing::ReportCapture reports;
  cellAttachmentsDraw_withRect(view.get(), &attachments, view->bounds());
  NSEvent* down = Mouse(NSEventTypeLeftMouseDown, window.get(), NSMakePoint(10, 10));
  EXPECT_FALSE(cellAttachmentsMouseDown_withEvent(view.get(), &attachments, down));
  EXPECT_EQ(Conditions(reports), (std::vector<std::string>{"cell", "cell"}));
}
