// The output views: where the 4:3 picture goes for each video constraint and view shape, what a view in a
// window shows (the frame, the cleared border, the caption), double clicks, and the monitor panel's
// constraint choice. GL runs headless (Mesa's llvmpipe); views draw into their windows' backing stores.
#include "ColourOutput.h"

#include <LumivexCocoaUI/LumivexOutView.h>
#include <LumivexCocoaUI/QCamMonitorPanel.h>
#include <LumivexCocoaUI/QCamOutTextureController.h>
#include <LumivexCocoaUI/QCamOutTextureMatrixController.h>
#include <LumivexQCamOutput/QCamOutputBase.h>
#include <Testing/UserLibrary.h>

#include <AppKit/AppKit.h>
#include <CoreGraphics/CGBitmapContext.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

// A delegate that records which view reported a double click. The pointers are not retained and
// serve only for counting and comparing.
class ClickTaker : public NSObject {
  NS_DECLARE_CLASS(ClickTaker, NSObject)
public:
  void camDoubleClick_event(NSView* view, NSEvent*) { views.push_back(view); }
  std::vector<NSView*> views;
};

}  // namespace

// The view reaches its delegate by selector, so this string, with one colon for each argument, has
// to match the one the view sends.
NS_DEFINE_CLASS(ClickTaker, c) { c.method("camDoubleClick:event:", &ClickTaker::camDoubleClick_event); }

namespace {

template <class T>
NS::Ref<T> View(NSRect frame) {
  // initWithFrame hands back a reference that the caller owns; Adopt takes it over without adding
  // another, so the view goes when the last Ref does.
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

NS::Ref<NSWindow> Window(NSRect frame) {
  return NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      frame, NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
}

// Reads one pixel of what the window holds, without drawing first. The y here counts up from the
// bottom while the bitmap's rows run from the top: in a store of 100 rows, y 95 is row 4. The
// point must lie inside the store, as nothing checks it.
std::array<int, 3> WindowRGB(NSWindow* window, int x, int y) {
  CGContextRef c = window->backingStore();
  const size_t row = CGBitmapContextGetHeight(c) - 1 - size_t(y);
  const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c)) + row * CGBitmapContextGetBytesPerRow(c) +
                  size_t(x) * 4;
  // Pixels are stored B, G, R, A; the result is R, G, B.
  return {p[2], p[1], p[0]};
}

class OutView : public ::testing::Test {
protected:
  void SetUp() override { NSApplication::sharedApplication(); }
  // Lives as long as the fixture, so autoreleased objects last until the test's own locals are
  // gone.
  NS::AutoreleasePool mPool;
};

// Constraint 0 leaves the rectangle alone, 1 keeps its width and works out the height, and 2 keeps
// its height and works out the width. For 800 x 400 under 1, a picture 800 wide is 600 high, which
// is 1.5 view heights, so y starts at -0.75. Under 2, a picture 400 high is 533 wide, or two
// thirds of the view. The centre stays at 0 in each case.
TEST_F(OutView, ThePictureKeeps4To3InEveryViewShapeUnderEachConstraint) {
  const struct {
    CGFloat width, height;
    int constraint;
    NSRect picture;
  } cases[] = {
      // A 4:3 view is filled whatever the constraint.
      {640, 480, 0, {{-0.5, -0.5}, {1, 1}}},
      {640, 480, 1, {{-0.5, -0.5}, {1, 1}}},
      {640, 480, 2, {{-0.5, -0.5}, {1, 1}}},
      // 2:1: fitted by the height the picture takes the middle two thirds; by the width it overflows.
      {800, 400, 0, {{-0.5, -0.5}, {1, 1}}},
      {800, 400, 1, {{-0.5, -0.75}, {1, 1.5}}},
      {800, 400, 2, {{-1.0 / 3, -0.5}, {2.0 / 3, 1}}},
      // 1:2.
      {300, 600, 1, {{-0.5, -0.1875}, {1, 0.375}}},
      {300, 600, 2, {{-4.0 / 3, -0.5}, {8.0 / 3, 1}}},
      // A view without height has no shape to fit to: the rectangle stays.
      {640, 0, 1, {{-0.5, -0.5}, {1, 1}}},
      {640, 0, 2, {{-0.5, -0.5}, {1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " constraint " << c.constraint);
    auto view = View<QCamOutView>(NSMakeRect(0, 0, c.width, c.height));
    view->setRenderTimer(nil);
    // A new view fits by height; the tests below that set no constraint rely on this.
    EXPECT_EQ(view->constrainVideo(), 2);
    view->setConstrainVideo(c.constraint);
    const NSRect r = view->aspectRatioCorrectedBounds(NSMakeRect(-0.5, -0.5, 1, 1));
    EXPECT_NEAR(r.origin.x, c.picture.origin.x, 1e-6);
    EXPECT_NEAR(r.origin.y, c.picture.origin.y, 1e-6);
    EXPECT_NEAR(r.size.width, c.picture.size.width, 1e-6);
    EXPECT_NEAR(r.size.height, c.picture.size.height, 1e-6);
  }
}

// A 200 x 100 output view in a window, drawing a one-colour master frame through a matrix panel.
struct ViewInWindow {
  // The 2:1 shape is deliberate: a 4:3 picture 100 high is about 133 wide, which leaves a cleared
  // strip of about 33 on each side for the tests to look at.
  NS::Ref<NSWindow> window = Window(NSMakeRect(100, 100, 200, 100));
  NS::Ref<QCamOutTextureController> textures = NS::Ref<QCamOutTextureController>::Adopt(QCamOutTextureController::new_());
  NS::Ref<QCamOutTextureMatrixController> matrix = NS::Ref<QCamOutTextureMatrixController>::Adopt(
      static_cast<QCamOutTextureMatrixController*>(QCamOutTextureMatrixController::alloc()->initWithFrame(NSMakeRect(0, 0, 1, 1))));
  NS::Ref<NSButton> enabled = NS::Ref<NSButton>::Adopt(static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 1, 1))));
  NS::Ref<NSSlider> scale = NS::Ref<NSSlider>::Adopt(static_cast<NSSlider*>(NSSlider::alloc()->initWithFrame(NSMakeRect(0, 0, 1, 1))));
  NS::Ref<LumivexOutView> view = View<LumivexOutView>(NSMakeRect(0, 0, 200, 100));
  std::array<int, 3> colour{};

  ViewInWindow() {
    // Without the render timer no clock redraws the view, so a check sees the drawing that the
    // test itself asked for.
    view->setRenderTimer(nil);
    textures->awakeFromNib();
    scale->setMinValue(0);
    scale->setMaxValue(1);
    scale->setDoubleValue(0.5);  // unscaled (a panel without the slider halves the picture)
    matrix->setOutletMatrixScaleSlider(scale);
    matrix->setOutletTextureEnabled(enabled);
    enabled->setState(NSControlStateValueOn);
    view->setTextureController(textures);
    view->setTextureMatrixController(matrix);
    window->setContentView(view);
    // Mid grey, a little green: Y 128, Cb 100, Cr 110.
    Q_2vuy_format format;
    format._Width = 640;
    format._Height = 480;
    // Two bytes for each pixel: 640 * 2 = 1280, with no padding.
    format._RowBytes = 1280;
    Q_2vuy_data frame;
    frame.AllocateBuffer(format);
    frame.CopyPixelsFromColor(128, 100, 110);
    textures->updateTextureData(frame);
    // The frame can be freed at once because updateTextureData keeps its own copy of the pixels.
    frame.FreeBuffer();
    // One pair in memory order Cb, Y, Cr, Y. Passing it through the frame converter gives the
    // expected colour by the same arithmetic as a frame, so no RGB values need to be worked out by
    // hand.
    const UInt8 pair[4] = {100, 128, 110, 128};
    UInt8 argb[8];
    Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(pair, argb, 2);
    colour = {argb[1], argb[2], argb[3]};
  }
  std::array<int, 3> At(int x, int y) {
    // Draws afresh for each sample, so a constraint or switch changed just before takes effect
    // without a separate redraw.
    view->renderScene();
    return WindowRGB(window, x, y);
  }
};

bool Near(std::array<int, 3> a, std::array<int, 3> b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

TEST_F(OutView, AViewShowsTheFrameInItsPictureRectangleWithTheCaptionAcrossTheTop) {
  ViewInWindow v;
  const std::array<int, 3> black{0, 0, 0};
  // Fitted by the height (the default): the frame in the middle two thirds, the sides cleared.
  EXPECT_TRUE(Near(v.At(100, 50), v.colour));
  // The picture spans x from about 33 to 167, so 60 lies inside it while 10 and 190 fall in the
  // cleared strips.
  EXPECT_TRUE(Near(v.At(60, 50), v.colour));
  EXPECT_EQ(v.At(10, 50), black);
  EXPECT_EQ(v.At(190, 50), black);
  // Unconstrained, the frame fills the view; the caption's translucent blue band lies over its top 15 %.
  v.view->setConstrainVideo(0);
  EXPECT_TRUE(Near(v.At(5, 50), v.colour));
  // The band covers the top 15 of the 100 rows, so y 95 is in it and y 80, sampled below, is under
  // it. Blending with blue raises the blue channel and pulls red and green down.
  const std::array<int, 3> band = v.At(5, 95);
  EXPECT_GT(band[2], v.colour[2]);
  EXPECT_LT(band[0], v.colour[0] - 20);
  EXPECT_LT(band[1], v.colour[1] - 20);
  EXPECT_TRUE(Near(v.At(5, 80), v.colour));
  // The texture switched off: nothing over the cleared background.
  v.enabled->setState(NSControlStateValueOff);
  EXPECT_EQ(v.At(100, 50), black);
}

// The colour a view shows of an output's frame.
std::array<int, 3> ShownColour(ColourOutput& output, UInt8 y, UInt8 cb, UInt8 cr) {
  const auto argb = output.Show(y, cb, cr);
  // Drops the alpha byte at index 0.
  return {argb[1], argb[2], argb[3]};
}

// The monitor's view draws the output's new frames only while its window is seen: hidden (unmapped or
// minimised on a desktop), it draws nothing, and seen again it shows the frame of that moment at once.
TEST_F(OutView, TheMonitorDrawsNewFramesOnlyWhileItsWindowIsSeen) {
  Testing::UserLibrary library("lumivex-monitor-seen");
  ViewInWindow v;
  auto panel = NS::Ref<QCamMonitorPanel>::Adopt(static_cast<QCamMonitorPanel*>(
      QCamMonitorPanel::alloc()->initWithContentRect_styleMask_backing_defer(
          NSMakeRect(100, 100, 200, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
  // A window releases itself on close by default; the Ref already owns this one, so that would be
  // one release too many.
  panel->setReleasedWhenClosed(NO);
  // Gives the first window another content view, so that the output view can move to the panel.
  v.window->setContentView(View<NSView>(NSMakeRect(0, 0, 200, 100)));
  panel->setContentView(v.view);
  panel->setTextureController(v.textures);
  panel->setMixMonitorView(v.view);
  panel->awakeFromNib();
  panel->orderFront(nil);
  // The drawing checks mean nothing unless the panel starts out visible, so the test stops here if
  // it does not.
  ASSERT_TRUE(panel->occlusionState() & NSWindowOcclusionStateVisible);

  ColourOutput output;
  const std::array<int, 3> first = ShownColour(output, 81, 90, 240);
  panel->setCamOutput(&output);
  panel->mixUpdated();
  EXPECT_TRUE(Near(WindowRGB(panel, 100, 50), first));

  panel->backendDidChangeOcclusion(NO);  // the desktop took the window off the screen
  EXPECT_FALSE(panel->occlusionState() & NSWindowOcclusionStateVisible);
  const std::array<int, 3> second = ShownColour(output, 145, 54, 34);
  // If both colours looked alike, the checks for the old and the new frame could not be told
  // apart.
  ASSERT_FALSE(Near(second, first));
  // The new frame is announced while the panel is hidden. The backing store must keep the first
  // colour, which shows that the drawing was skipped.
  panel->mixUpdated();
  EXPECT_TRUE(Near(WindowRGB(panel, 100, 50), first)) << "the hidden view drew";

  // No mixUpdated() follows, so the second colour can come only from the view drawing itself when
  // it is seen again.
  panel->backendDidChangeOcclusion(YES);
  EXPECT_TRUE(Near(WindowRGB(panel, 100, 50), second)) << "the view seen again shows an old frame";
  panel->setMixMonitorView(nil);
  panel->close();
}

TEST_F(OutView, OnlyADoubleClickIsHandedOnToTheDelegateOrElseTheWindow) {
  auto view = View<QCamOutView>(NSMakeRect(0, 0, 40, 30));
  view->setRenderTimer(nil);
  auto taker = NS::Ref<ClickTaker>::Adopt(ClickTaker::new_());
  view->setDelegate(taker);
  // Builds a left mouse-up with the given click count; the count is what tells a single click from
  // a double one.
  auto click = [&](NSInteger count) {
    return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
        NSEventTypeLeftMouseUp, NSMakePoint(5, 5), 0, 0, 0, nil, 0, count, 1);
  };
  view->mouseUp(click(1));
  EXPECT_TRUE(taker->views.empty());
  view->mouseUp(click(2));
  ASSERT_EQ(taker->views.size(), 1u);
  // The delegate is told which view was clicked, so one delegate can serve several views.
  EXPECT_EQ(taker->views[0], view.get());

  // Without a delegate the window takes it: the monitor panel's own view opens the separate window.
  auto panel = NS::Ref<QCamMonitorPanel>::Adopt(static_cast<QCamMonitorPanel*>(
      QCamMonitorPanel::alloc()->initWithContentRect_styleMask_backing_defer(NSMakeRect(0, 0, 40, 30), NSWindowStyleMaskTitled,
                                                                            NSBackingStoreBuffered, NO)));
  auto mixWindow = NS::Ref<NSUIFullScreenWindow>::Adopt(static_cast<NSUIFullScreenWindow*>(
      NSUIFullScreenWindow::alloc()->initWithContentRect_styleMask_backing_defer(NSMakeRect(0, 0, 64, 48), NSWindowStyleMaskTitled,
                                                                                NSBackingStoreBuffered, NO)));
  // With the delegate gone the view has to turn to its window, so the panel must hold the view
  // before the next click.
  view->setDelegate(nil);
  panel->setContentView(view);
  panel->setMixMonitorView(view);
  panel->setMixWindow(mixWindow);
  // A count of 3 is taken like a double click. The action toggles: this click shows the mix window
  // and the next one hides it.
  view->mouseUp(click(3));
  EXPECT_TRUE(mixWindow->isVisible());
  view->mouseUp(click(2));
  EXPECT_FALSE(mixWindow->isVisible());
  // Still one entry, from the first part: the old delegate was not called again.
  EXPECT_EQ(taker->views.size(), 1u);
}

TEST_F(OutView, TheMonitorRestoresTheConstraintTagOrTag1AndGivesItToBothViews) {
  Testing::UserLibrary library("lumivex-constraint");
  auto panel = NS::Ref<QCamMonitorPanel>::Adopt(static_cast<QCamMonitorPanel*>(
      QCamMonitorPanel::alloc()->initWithContentRect_styleMask_backing_defer(NSMakeRect(0, 0, 40, 30), NSWindowStyleMaskTitled,
                                                                            NSBackingStoreBuffered, NO)));
  auto matrix = NS::Ref<NSMatrix>::Adopt(NSMatrix::alloc()->initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(
      NSMakeRect(0, 0, 90, 20), NSRadioModeMatrix, NSButtonCell::class_(), 1, 3));
  // Each cell's tag is the constraint number itself, so the selected tag can go straight to the
  // views.
  for (NSInteger tag = 0; tag < 3; ++tag) matrix->cellAtRow_column(0, tag)->setTag(tag);
  auto monitorView = View<QCamOutView>(NSMakeRect(0, 0, 40, 30));
  auto windowView = View<QCamOutView>(NSMakeRect(0, 0, 40, 30));
  for (QCamOutView* v : {monitorView.get(), windowView.get()}) {
    v->setRenderTimer(nil);
    // Set to NO so that the YES found on the window's view after awakeFromNib() must have come
    // from the panel.
    v->setClearDrawableBeforeRender(NO);
  }
  // Connected as the nib connects them, by key.
  panel->setValue_forKey(matrix, "_mixWindowConstraint"_ns);
  panel->setValue_forKey(monitorView, "mixMonitorView"_ns);
  panel->setValue_forKey(windowView, "mixWindowView"_ns);
  panel->awakeFromNib();
  // With no choice stored the panel picks tag 1, and both views leave their own default of 2.
  EXPECT_EQ(matrix->selectedTag(), 1);
  EXPECT_EQ(monitorView->constrainVideo(), 1);
  EXPECT_EQ(windowView->constrainVideo(), 1);
  EXPECT_TRUE(windowView->clearDrawableBeforeRender());
  // The mix window has not been opened, so its view takes no updates yet.
  EXPECT_FALSE(windowView->allowCamUpdates());

  matrix->selectCellWithTag(0);
  // Selecting a cell from code sends no action, so the test sends the one a click would have sent.
  panel->performSelector_withObject("mixWindowConstraintChanged:"_sel, matrix);
  EXPECT_EQ(windowView->constrainVideo(), 0);
  panel->applicationWillTerminate(nil);
  auto* stored = dynamic_cast<NSNumber*>(NSUserDefaults::standardUserDefaults()->objectForKey("_mixWindowConstraint"_ns));
  ASSERT_TRUE(stored);
  // The stored value is the tag itself, kept as a number; the 0 also differs from the fallback of
  // 1, so restoring it below cannot be mistaken for the fallback.
  EXPECT_EQ(stored->intValue(), 0);

  // Moves the selection away from the stored 0; waking the panel again has to bring it back and
  // pass it to the view.
  matrix->selectCellWithTag(2);
  panel->awakeFromNib();
  EXPECT_EQ(matrix->selectedTag(), 0);
  EXPECT_EQ(monitorView->constrainVideo(), 0);
}

}  // namespace

namespace {

TEST_F(OutView, ClosingAWindowStopsItsViewsUpdatesAndShowingThemAgainResumesThem) {
  Testing::UserLibrary library("lumivex-monitor-windows");
  auto panel = NS::Ref<QCamMonitorPanel>::Adopt(static_cast<QCamMonitorPanel*>(
      QCamMonitorPanel::alloc()->initWithContentRect_styleMask_backing_defer(NSMakeRect(0, 0, 40, 30), NSWindowStyleMaskTitled,
                                                                            NSBackingStoreBuffered, NO)));
  auto mixWindow = NS::Ref<NSUIFullScreenWindow>::Adopt(static_cast<NSUIFullScreenWindow*>(
      NSUIFullScreenWindow::alloc()->initWithContentRect_styleMask_backing_defer(NSMakeRect(0, 0, 64, 48), NSWindowStyleMaskTitled,
                                                                                NSBackingStoreBuffered, NO)));
  // Both windows are closed and then asked about again, so closing must not release them while the
  // Refs still own them.
  panel->setReleasedWhenClosed(NO);
  mixWindow->setReleasedWhenClosed(NO);
  auto monitorView = View<QCamOutView>(NSMakeRect(0, 0, 40, 30));
  auto windowView = View<QCamOutView>(NSMakeRect(0, 0, 64, 48));
  for (QCamOutView* v : {monitorView.get(), windowView.get()}) v->setRenderTimer(nil);
  panel->setMixMonitorView(monitorView);
  panel->setMixWindowView(windowView);
  panel->setMixWindow(mixWindow);
  // Comes after the views and the mix window are connected, so that the panel finds them when it
  // wakes.
  panel->awakeFromNib();

  panel->performSelector_withObject("mixWindowOpen:"_sel, nil);
  EXPECT_TRUE(mixWindow->isVisible());
  EXPECT_TRUE(windowView->allowCamUpdates());
  // Closes the window directly rather than through a panel action, so the panel has to notice the
  // closing itself to stop the view's updates.
  mixWindow->close();
  EXPECT_FALSE(windowView->allowCamUpdates());

  // Goes by selector, as a menu item or button would call it, and must turn on the monitor view's
  // updates as well as show the panel.
  panel->performSelector_withObject("orderFront:"_sel, nil);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(monitorView->allowCamUpdates());
  panel->close();
  EXPECT_FALSE(monitorView->allowCamUpdates());
  // Showing and closing the panel leaves the mix window's view alone: it has been off since its
  // own window closed.
  EXPECT_TRUE(windowView->allowCamUpdates() == NO);
}

}  // namespace
