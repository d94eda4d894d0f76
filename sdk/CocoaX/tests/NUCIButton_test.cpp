/*
 * Checks button faces by their pixels and buttons by the actions they send. The face tests ask
 * NUCIButtonImage for a face of a given class, size and state, then compare single pixels of its
 * bitmap with expected colours through PixelOf and ExpectColour; small subclasses replace one
 * drawing step to show which branch ran. The button tests connect an ActionCounter as target, play
 * a press and a release, and let the run loop turn before reading the count. Image names and
 * sBranches outlive a single case, so names are given back and the list is cleared before it is
 * read again.
 */
#include <CocoaX/CocoaQuartzUI/NUCIButton.h>

#include <Testing/ReportCapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Target for the buttons under test. The count keeps growing until the object goes, so a second,
// unwanted action shows as 2 instead of being lost in a flag.
class ActionCounter : public NSObject {
  NS_DECLARE_CLASS(ActionCounter, NSObject)
public:
  void clicked(id) { ++actions; }
  int actions = 0;
};

}  // namespace

// The string is what the tests pass to setAction, and the button reaches clicked through it. If
// the two spellings part, no action arrives and the counts stay 0.
NS_DEFINE_CLASS(ActionCounter, c) { c.method("clicked:", &ActionCounter::clicked); }

namespace {

// Gives queued or delayed work a chance to run: five turns of at most 0.01 s, so about 0.05 s of
// waiting. A count read without it could miss an action that is sent from the run loop after the
// release has returned.
void RunMainLoopBriefly() {
  for (int i = 0; i < 5; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
}

class FaceTest : public ::testing::Test {
protected:
  // The application object comes first because the tests use controls, windows and the event
  // queue. The pool then collects autoreleased objects, such as faces the tests never release
  // themselves, until TearDown.
  void SetUp() override {
    NSApplication::sharedApplication();
    mPool = NSAutoreleasePool::new_();
  }
  void TearDown() override { mPool->release(); }
  NSAutoreleasePool* mPool = nullptr;
};

// The colour of a face's pixel, x from the left and y from the bottom; nil without a bitmap.
NSColor* PixelOf(NSImage* face, long x, long y) {
  // A nil face, or one whose best representation is not a bitmap, gives nil, which ExpectColour
  // reports as a failure instead of crashing.
  auto* rep = face ? dynamic_cast<NSBitmapImageRep*>(face->bestRepresentation()) : nil;
  // Bitmap rows count from the top, so y is turned over: in a face 96 high, y 48 from the bottom
  // is row 96 - 1 - 48 = 47.
  return rep ? rep->colorAtX_y(x, rep->pixelsHigh() - 1 - y) : nil;
}

// Colour components from 0 to 1, not multiplied by alpha: the off grey is 0.8 with alpha 0.9.
struct Expected {
  double red, green, blue, alpha;
};

// A nil colour ends this helper, not the calling test, so a table loop goes on to its next row.
// The text in where is the only thing that tells which row failed.
void ExpectColour(NSColor* c, Expected e, const char* where) {
  ASSERT_NE(c, nil) << where;
  // 0.03 is about 8 steps of an 8-bit component, enough for rounding and colour conversion yet
  // well below the gap between the shading samples 0.31 and 0.49.
  const double tolerance = 0.03;
  EXPECT_NEAR(c->alphaComponent(), e.alpha, tolerance) << where;
  // A fully clear pixel has no meaningful colour, so its other components are not compared.
  if (e.alpha == 0) return;
  EXPECT_NEAR(c->redComponent(), e.red, tolerance) << where;
  EXPECT_NEAR(c->greenComponent(), e.green, tolerance) << where;
  EXPECT_NEAR(c->blueComponent(), e.blue, tolerance) << where;
}

}  // namespace

// Samples one pixel per row of a table. Pairs of rows carry the meaning: the same corner is clear
// on a round face and painted on a square one, and the hardware face is darker at 0.85 of its
// height than at 0.15.
TEST_F(FaceTest, FacesDrawTheirShapesLightsAndShadingAtTwoSizes) {
  NSColor* tint = NSColor::colorForControlTint(NSColor::currentControlTint());
  // Read from the current control tint at run time, so the row for the lit round face holds
  // whichever tint the system is set to.
  const Expected blueTint{tint->redComponent(), tint->greenComponent(), tint->blueComponent(), 1};
  struct Case {
    const char* what;
    Class face;
    double side;
    NSInteger state;
    double x, y;  // as fractions of the side, from the bottom left
    Expected colour;
  };
  // Fractions let rows of different sides be compared. A fraction is cut down to a whole pixel:
  // 0.7815 of 96 is 75.02, so pixel 75, and 0.02 of 96 is 1.92, so pixel 1, inside the clear
  // margin.
  const Case cases[] = {
      {"round, on: the tint", NUCIRoundButtonImage::class_(), 96, 1, 0.5, 0.5, blueTint},
      {"round, off: grey 0.8 at 0.9", NUCIRoundButtonImage::class_(), 96, 0, 0.5, 0.5, {0.8, 0.8, 0.8, 0.9}},
      {"round, off, small", NUCIRoundButtonImage::class_(), 40, 0, 0.5, 0.5, {0.8, 0.8, 0.8, 0.9}},
      {"round: the margin stays clear", NUCIRoundButtonImage::class_(), 96, 0, 0.02, 0.02, {0, 0, 0, 0}},
      {"round: the ellipse leaves the corner", NUCIRoundButtonImage::class_(), 96, 1, 0.12, 0.12, {0, 0, 0, 0}},
      {"rectangle, off: fills to its corner", NUCIButtonImage::class_(), 96, 0, 0.08, 0.08, {0.8, 0.8, 0.8, 0.9}},
      {"hardware: shaded darker at the top", NU70sHardwareButtonImage::class_(), 96, 0, 0.5, 0.85, {0.31, 0.31, 0.31, 1}},
      {"hardware: lighter at the bottom", NU70sHardwareButtonImage::class_(), 96, 0, 0.5, 0.15, {0.49, 0.49, 0.49, 1}},
      {"hardware, on: the same shading", NU70sHardwareButtonImage::class_(), 96, 1, 0.5, 0.85, {0.31, 0.31, 0.31, 1}},
      {"hardware, small: shaded inside", NU70sHardwareButtonImage::class_(), 48, 0, 0.5, 0.25, {0.47, 0.47, 0.47, 1}},
      // The mask of the whole face is laid over the drawn square, so the shading stops short of the
      // outline and leaves a ring of the erase grey.
      {"hardware, small: the erase ring", NU70sHardwareButtonImage::class_(), 48, 0, 0.5, 0.15, {0.35, 0.35, 0.35, 1}},
      {"green LED, on", NU70sHardwareButtonImageWithGreenLED::class_(), 96, 1, 0.7815, 0.7815, {0.1, 0.85, 0.1, 1}},
      {"green LED, on, small", NU70sHardwareButtonImageWithGreenLED::class_(), 48, 1, 0.70, 0.70, {0.1, 0.85, 0.1, 1}},
      {"record LED, on", NU70sHardwareRecordButtonImage::class_(), 96, 1, 0.5, 0.5, {0.85, 0.1, 0.1, 1}},
      {"record LED, off: grey over the shading", NU70sHardwareRecordButtonImage::class_(), 96, 0, 0.5, 0.5, {0.35, 0.35, 0.35, 1}},
      {"square record LED reaches its corner", NU70sHardwareRecordButtonImageWithSquareLED::class_(), 96, 1, 0.33, 0.33, {0.85, 0.1, 0.1, 1}},
  };
  for (const Case& c : cases) {
    // The picture name is the same for each row, so the rows differ in class, side and state
    // alone, and the colours expected are those of the face's own drawing.
    NUCIButtonImage* face =
        NUCIButtonImage::imageNamed_sizePixels_forState(c.face, "NoSuchPicture"_ns, NSMakeSize(c.side, c.side), c.state);
    ASSERT_NE(face, nil) << c.what;
    ExpectColour(PixelOf(face, long(c.x * c.side), long(c.y * c.side)), c.colour, c.what);
  }
}

// Asks classes for their drawing parameters through a prototype object, without drawing a face.
// The two radius calls show the corner growing in a step, from 8 at 61.74 to 12 at 65.66.
TEST_F(FaceTest, ClassParametersAndGeometry) {
  EXPECT_FLOAT_EQ(NUCIRoundRectButtonImage::roundRectCornerRadiusForButtonSizePixels(CGSizeMake(61.74, 61.74)), 8);
  EXPECT_FLOAT_EQ(NUCIRoundRectButtonImage::roundRectCornerRadiusForButtonSizePixels(CGSizeMake(65.66, 65.66)), 12);
  // Adopt takes over the reference that classPrototype hands out, so the prototype is released
  // when the test ends.
  auto hardware = NS::Ref<NUCIButtonImage>::Adopt(NUCIButtonImage::classPrototype(NU70sHardwareButtonImage::class_()));
  EXPECT_EQ(hardware->filterWithDefaultsForState(0), nil);
  // State 1 has a glow and state 0 has none, which is why the nil check comes before any value of
  // the filter is read.
  CIFilter* glow = hardware->filterWithDefaultsForState(1);
  ASSERT_NE(glow, nil);
  EXPECT_TRUE(glow->name()->isEqualToString("CIBloom"_ns));
  EXPECT_FLOAT_EQ(dynamic_cast<NSNumber*>(glow->valueForKey(kCIInputRadiusKey))->floatValue(), 1.1f);
  EXPECT_FLOAT_EQ(dynamic_cast<NSNumber*>(glow->valueForKey(kCIInputIntensityKey))->floatValue(), 0.9f);
  EXPECT_FLOAT_EQ(hardware->backgroundImageOpacityForState(1), 0.77f);
  EXPECT_FLOAT_EQ(hardware->recommendedSquishiness(), 0.75f);
  auto led = NS::Ref<NUCIButtonImage>::Adopt(NUCIButtonImage::classPrototype(NU70sHardwareButtonImageWithGreenLED::class_()));
  // The rectangle is a 96 face with 5.37 taken off every side. The LED's centre comes out at 68.21
  // + 13.64 / 2 = 75.03, which is 0.7815 of 96, the point sampled for the green LED in the drawing
  // test.
  CGRect at = led->lightEmittingDiodePositionForRect(CGRectMake(5.37, 5.37, 85.26, 85.26));
  EXPECT_NEAR(at.origin.x, 68.21, 0.01);
  EXPECT_NEAR(at.size.width, 13.64, 0.01);
  // A class that is not a button image has no prototype; the answer is nil, not an object of the
  // wrong type.
  EXPECT_EQ(NUCIButtonImage::classPrototype(NSView::class_()), nil);
}

namespace {
// A face that fails in the middle of drawing, at a moment when the drawing context has already
// been switched to the face's bitmap.
class ThrowingFace : public NUCIButtonImage {
  NS_DECLARE_CLASS(ThrowingFace, NUCIButtonImage)
public:
  void drawBackgroundShape_rect_forState(CGContextRef, CGRect, NSInteger) override {
    NSException::raise_format(NSInternalInconsistencyException, "drawing failed"_ns);
  }
};
}  // namespace
NS_DEFINE_CLASS(ThrowingFace, c) {}

TEST_F(FaceTest, FaceDrawingGivesBackFocusAndContextEvenWhenItThrows) {
  // A face whose picture step raises: the exception is logged, the face comes back, and the context that
  // was current before is current again with nothing left locked.
  struct Probe {
    static NSGraphicsContext* current() { return NSGraphicsContext::currentContext(); }
  };
  // Taken before any face is made. The later checks compare the pointer itself, so an equal but
  // different context would not pass.
  NSGraphicsContext* before = Probe::current();
  Testing::ReportCapture reports;
  NUCIButtonImage* face = NUCIButtonImage::imageNamed_sizePixels_forState(
      ThrowingFace::class_(), "x"_ns, NSMakeSize(32, 32), 0);
  ASSERT_NE(face, nil);
  EXPECT_EQ(Probe::current(), before);
  // The next face draws normally into a fresh bitmap.
  NUCIButtonImage* next = NUCIButtonImage::imageNamed_sizePixels_forState(NUCIButtonImage::class_(), nil,
                                                                          NSMakeSize(32, 32), 0);
  // Pixel 16, 16 is the middle of the 32 x 32 face. The off grey there shows that the failed
  // drawing left no state behind that spoils the next one.
  ExpectColour(PixelOf(next, 16, 16), {0.8, 0.8, 0.8, 0.9}, "after");
  EXPECT_EQ(Probe::current(), before);
}


namespace {
// Faces that replace one branch of the centre picture with a flat colour and note which branch ran.
std::vector<std::string> sBranches;

// Paints into whatever context is current, so it works inside a face's drawing step or between
// lockFocus and unlockFocus, and has nothing to paint into elsewhere. Its own alpha is 1; any
// transparency seen later comes from the caller.
void FillFlat(CGRect rect, CGFloat r, CGFloat g, CGFloat b) {
  CGContextRef c = NSGraphicsContext::currentContext()->CGContext();
  CGContextSetRGBFillColor(c, r, g, b, 1);
  CGContextFillRect(c, rect);
}

// Red marks the PDF branch. The image branch is inherited unchanged, so an image name given to
// this class must still show its picture and leave sBranches empty.
class PDFBranchFace : public NU70sHardwareButtonImage {
  NS_DECLARE_CLASS(PDFBranchFace, NU70sHardwareButtonImage)
public:
  void drawPDFImageNamedURL_withinRect(CFURLRef url, CGRect rect) override {
    // The note tells a missing URL apart from a found one, so a face that reached this branch
    // without locating the PDF fails the comparison with "pdf".
    sBranches.push_back(url ? "pdf" : "pdf without URL");
    FillFlat(rect, 1, 0, 0);
  }
};

// The counterpart in blue: it replaces the bundle image branch and inherits the PDF one. The noted
// name shows that the name reaches the override unchanged.
class ImageBranchFace : public NU70sHardwareButtonImage {
  NS_DECLARE_CLASS(ImageBranchFace, NU70sHardwareButtonImage)
public:
  void drawBundleImageNamed_withinRect(NSString* name, CGRect rect) override {
    sBranches.push_back(std::string("image ") + name->UTF8String());
    FillFlat(rect, 0, 0, 1);
  }
};

class ImageBranchKnob : public NUCIControlImage {
  NS_DECLARE_CLASS(ImageBranchKnob, NUCIControlImage)
public:
  // Ignores the state and goes straight to the picture by name. The inherited
  // drawImageNamed_withinRect has to choose the branch and call the override below, or nothing is
  // noted and nothing is painted.
  void drawInRect_forState(CGRect rect, NSInteger) override { drawImageNamed_withinRect("FaceTestPicture"_ns, rect); }
  void drawBundleImageNamed_withinRect(NSString* name, CGRect rect) override {
    sBranches.push_back(std::string("knob image ") + name->UTF8String());
    FillFlat(rect, 0, 0, 1);
  }
};
}  // namespace
// The bodies are empty because these overrides are reached as C++ virtual calls; unlike clicked,
// they need no selector.
NS_DEFINE_CLASS(PDFBranchFace, c) {}
NS_DEFINE_CLASS(ImageBranchFace, c) {}
NS_DEFINE_CLASS(ImageBranchKnob, c) {}

// Shows that each branch can be replaced on its own. The expected centre follows from the mix: red
// at 0.77 over a middle grey of about 0.4 gives 0.77 + 0.23 * 0.4 = 0.86 for red and 0.09 for the
// others, within the tolerance of the 0.84 and 0.09 in the table.
TEST_F(FaceTest, SubclassesReplaceThePDFOrTheImageBranchOfTheCentrePicture) {
  // A green picture registered by name, and "PresetRadial", a PDF of the test program's bundle.
  auto green = NS::Ref<NSImage>::Adopt(NSImage::alloc()->initWithSize(NSMakeSize(96, 96)));
  // FillFlat paints into the current context, so the picture must hold the focus while it runs.
  green->lockFocus();
  FillFlat(CGRectMake(0, 0, 96, 96), 0, 1, 0);
  green->unlockFocus();
  // Registration fails when the name is already taken, so a name left over from another test stops
  // this one here.
  ASSERT_TRUE(green->setName("FaceTestPicture"_ns));
  struct Case {
    const char* what;
    Class face;
    const char* name;
    const char* branch;  // what the override noted; "" when it did not run
    Expected centre;     // a flat fill at 0.77 over the shaded face, or the picture
  };
  const Case cases[] = {
      {"PDF name, PDF branch replaced", PDFBranchFace::class_(), "PresetRadial", "pdf", {0.84, 0.09, 0.09, 1}},
      {"image name, image branch replaced", ImageBranchFace::class_(), "FaceTestPicture", "image FaceTestPicture",
       {0.09, 0.09, 0.84, 1}},
      // Composited source-in: the picture takes the face's place where the face is painted.
      {"image name, PDF branch replaced: the image still shows", PDFBranchFace::class_(), "FaceTestPicture", "",
       {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    // Must come before the face is made, since the overrides add their notes while it is being
    // drawn.
    sBranches.clear();
    NUCIButtonImage* face = NUCIButtonImage::imageNamed_sizePixels_forState(c.face, NSString::stringWithUTF8String(c.name),
                                                                            NSMakeSize(96, 96), 0);
    ASSERT_NE(face, nil) << c.what;
    // An empty branch text stands for an empty list. Comparing whole lists also catches a branch
    // that ran twice.
    EXPECT_EQ(sBranches, *c.branch ? std::vector<std::string>{c.branch} : std::vector<std::string>{}) << c.what;
    ExpectColour(PixelOf(face, 48, 48), c.centre, c.what);
  }
  // A PDF name with the image branch replaced keeps the PDF: not a flat blue.
  sBranches.clear();
  NSColor* pdf = PixelOf(NUCIButtonImage::imageNamed_sizePixels_forState(ImageBranchFace::class_(), "PresetRadial"_ns,
                                                                         NSMakeSize(96, 96), 0), 48, 48);
  EXPECT_TRUE(sBranches.empty());
  ASSERT_NE(pdf, nil);
  // The PDF's own colour is not fixed here; the check just rules out the override's result, about
  // 0.84 blue with 0.09 red, for which both comparisons would be true.
  EXPECT_FALSE(pdf->blueComponent() > 0.8 && pdf->redComponent() < 0.2);

  // Control faces take the same overrides.
  sBranches.clear();
  NUCIControlImage* knob = NUCIControlImage::imageWithSize_forState(ImageBranchKnob::class_(), NSMakeSize(24, 24), 1);
  ASSERT_NE(knob, nil);
  EXPECT_EQ(sBranches, std::vector<std::string>{"knob image FaceTestPicture"});
  // The knob shows pure blue, without the 0.77 mix of the button faces, because its drawInRect
  // paints nothing beneath the picture.
  ExpectColour(PixelOf(knob, 12, 12), {0, 0, 1, 1}, "knob");
  // Gives the name back, so that a later lookup or registration of it does not meet this picture.
  green->setName(nil);
}

namespace {

// The two results together tell how a release was handled: one action with the state On is a real
// click, one action with the state still Off is the action sent without a click.
struct ReleaseCase {
  const char* what;
  Class button;
  NSButtonType type;
  NSPoint release;  // in the 100 x 40 button
  int actions;
  NSControlStateValue stateAfter;
};

}  // namespace

// Plays press and release by direct calls, without events. Height does not matter for a click but
// width does: in a button 100 wide, y 400 still clicks while x 150 does not.
TEST_F(FaceTest, AReleaseSendsTheActionExactlyOnce) {
  const ReleaseCase cases[] = {
      {"release over the button clicks, which acts once", NUCISquishyButton::class_(), NSButtonTypePushOnPushOff, {50, 20}, 1, NSControlStateValueOn},
      {"far above but within its width still clicks", NUCISquishyButton::class_(), NSButtonTypePushOnPushOff, {50, 400}, 1, NSControlStateValueOn},
      {"to the right: no click, the action alone", NUCISquishyButton::class_(), NSButtonTypePushOnPushOff, {150, 20}, 1, NSControlStateValueOff},
      {"a square hardware button acts without clicking", NU70sHardwareSquareButton::class_(), NSButtonTypePushOnPushOff, {50, 20}, 1, NSControlStateValueOff},
      {"its LED kind clicks as the plain button does", NU70sHardwareSquareButtonWithGreenLED::class_(), NSButtonTypePushOnPushOff, {50, 20}, 1, NSControlStateValueOn},
  };
  for (const ReleaseCase& c : cases) {
    auto button = NS::Ref<NUCISquishyButton>::Adopt(
        dynamic_cast<NUCISquishyButton*>(NS::Alloc(c.button)->init()));
    ASSERT_TRUE(button) << c.what;
    button->setFrame(NSMakeRect(0, 0, 100, 40));
    // With the push-on push-off type of these rows a click turns the state from Off to On, which
    // makes it visible apart from the action.
    button->setButtonType(c.type);
    auto counter = NS::Ref<ActionCounter>::Adopt(ActionCounter::new_());
    button->setTarget(counter);
    button->setAction("clicked:"_sel);
    button->setSquishyEnabled(YES);
    // Nothing captured: a release does nothing.
    button->endMouseDownBehaviourWithPoint(c.release);
    RunMainLoopBriefly();
    EXPECT_EQ(counter->actions, 0) << c.what;
    // Starts the capture that the next release needs; the same release a few lines above, without
    // it, sent nothing.
    button->beginMouseDownBehaviourWithImage_event(CIImage::emptyImage(), nil);
    EXPECT_TRUE(button->isMouseDownCaptured());
    button->endMouseDownBehaviourWithPoint(c.release);
    EXPECT_FALSE(button->isMouseDownCaptured());
    // The loop turns before the count is read, so an action sent late is included and a doubled
    // one shows as 2.
    RunMainLoopBriefly();
    EXPECT_EQ(counter->actions, c.actions) << c.what;
    EXPECT_EQ(button->state(), c.stateAfter) << c.what;
  }
}

// A quick click on a busy main thread: its release is dispatched before the capture loop has started. The
// click acts at once, not when the next click's release reaches the waiting loop.
TEST_F(FaceTest, AClickReleasedBeforeTheCaptureLoopStartsActsAtOnce) {
  // Covers both ways a release can act: the plain square kind sends the action without clicking,
  // the LED kind clicks.
  for (Class kind : {NU70sHardwareSquareButton::class_(), NU70sHardwareSquareButtonWithGreenLED::class_()}) {
    SCOPED_TRACE(kind->name());
    auto window = NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 200, 100), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
    auto button = NS::Ref<NUCISquishyButton>::Adopt(dynamic_cast<NUCISquishyButton*>(NS::Alloc(kind)->init()));
    button->setFrame(NSMakeRect(0, 0, 100, 40));
    button->setSquishyEnabled(YES);
    window->contentView()->addSubview(button);
    auto counter = NS::Ref<ActionCounter>::Adopt(ActionCounter::new_());
    button->setTarget(counter);
    button->setAction("clicked:"_sel);
    // The point 50, 20 is the middle of the button, which sits at the origin of the content view.
    // Timestamps are taken at each call, so the release is never older than the press.
    auto mouse = [&](NSEventType type) {
      return NSEvent::mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
          type, NSMakePoint(50, 20), 0, NSEvent::systemUptime(), window->windowNumber(), nil, 0, 1, 1.0f);
    };
    // Both events are sent with no run loop turn between them, which is what puts the release
    // ahead of the capture loop.
    window->sendEvent(mouse(NSEventTypeLeftMouseDown));
    window->sendEvent(mouse(NSEventTypeLeftMouseUp));
    // A loop still waiting for a release gets one later; by then the click must have acted.
    bool late = false;
    // The timer keeps a stuck loop from hanging the test: after 3 s it posts the release such a
    // loop waits for and sets late, so the failure is reported as a late click.
    NSTimer* safety = NSTimer::scheduledTimerWithTimeInterval_repeats_block(3.0, NO, [&](NSTimer*) {
      late = true;
      NSApp->postEvent_atStart(mouse(NSEventTypeLeftMouseUp), NO);
    });
    // Ends as soon as the action arrives. Its limit, 1000 turns of up to 0.01 s or about 10 s, can
    // outlast the 3 s timer.
    for (int i = 0; i < 1000 && counter->actions == 0; ++i) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.01, false);
    EXPECT_EQ(counter->actions, 1);
    EXPECT_FALSE(late) << "the click acted only at a later release";
    EXPECT_FALSE(button->isMouseDownCaptured());
    // The timer's block refers to locals of this pass, so it must not fire after the pass has
    // ended.
    safety->invalidate();
    // Events left in the queue would otherwise be taken as input by the next kind of button.
    NSApp->discardEventsMatchingMask_beforeEvent(NSEventMaskAny, nil);
  }
}

// Drives the filter's inputs through the button and reads them back from the same filter object,
// so a button that made a new filter on a change would fail here.
TEST_F(FaceTest, PressFilterFollowsSizeAmountAndPointer) {
  auto button = NS::Ref<NUCISquishyButton>::Adopt(static_cast<NUCISquishyButton*>(NUCISquishyButton::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 40))));
  EXPECT_EQ(button->buttonDownFilter(), nil) << "made in code: no filter";
  button->createButtonDownFilter();
  CIFilter* bump = button->buttonDownFilter();
  ASSERT_NE(bump, nil);
  auto number = [&](NSString* key) { return dynamic_cast<NSNumber*>(bump->valueForKey(key))->doubleValue(); };
  EXPECT_DOUBLE_EQ(number(kCIInputScaleKey), -0.25);
  EXPECT_DOUBLE_EQ(number(kCIInputRadiusKey), 0.0) << "amount 0 until set";
  button->setSquishyAmountNormal(1.0f);
  // For this 100 x 40 button the full amount gives a radius of 24.75, and the amount scales it:
  // 0.75 * 24.75 = 18.5625.
  EXPECT_DOUBLE_EQ(number(kCIInputRadiusKey), 24.75);
  button->setSquishyAmountNormal(0.75f);
  EXPECT_DOUBLE_EQ(number(kCIInputRadiusKey), 18.5625);
  // The dent stays within the middle tenth.
  button->setButtonDownFilterInputCenterPointNormalCoordinates(NSMakePoint(0, 1));
  CIVector* centre = dynamic_cast<CIVector*>(bump->valueForKey(kCIInputCenterKey));
  // The asked point 0, 1 is a far corner but moves the centre by a twentieth of each side: 50 - 5
  // = 45 across and 20 + 2 = 22 up.
  EXPECT_NEAR(centre->X(), 45, 1e-9);
  EXPECT_NEAR(centre->Y(), 22, 1e-9);
}

// Follows a button from its image name to the filtered picture for a state, first with a plain
// button that has no filters, then with a hardware one that has a filter for the on state.
TEST_F(FaceTest, ImageButtonBuildsItsFacesByNameAndDrawsTheStateThroughItsFilters) {
  Testing::ReportCapture reports;
  auto plain = NS::Ref<NUCIButton>::Adopt(static_cast<NUCIButton*>(NUCIButton::alloc()->initWithFrame(NSMakeRect(0, 0, 64, 32))));
  plain->setButtonImageName("Record"_ns);
  ASSERT_NE(plain->buttonOffImage(), nil);
  ASSERT_NE(plain->buttonOnImage(), nil);
  EXPECT_EQ(plain->buttonOnStateFilter(), nil);
  // The cell must show the very object the button holds, or the on state would draw a different
  // face from the one reported.
  EXPECT_EQ(plain->buttonCell()->alternateImage(), plain->buttonOnImage());
  NSImage* first = plain->buttonOffImage();
  plain->setButtonImageName("RECORD"_ns);
  EXPECT_EQ(plain->buttonOffImage(), first) << "same name in other letters: nothing rebuilt";
  plain->setFrameSize(NSMakeSize(80, 40));
  EXPECT_EQ(plain->buttonOffImage(), first) << "resizing keeps the faces";
  // No filter: the face itself, upside down for the flipped view.
  CIImage* off = plain->filteredButtonImageForState(0);
  ASSERT_NE(off, nil);
  // The frame is 80 x 40 by now, yet the image is still 64 x 32, because the faces were kept from
  // before the resize.
  EXPECT_TRUE(CGRectEqualToRect(off->extent(), CGRectMake(0, 0, 64, 32)));

  auto square = NS::Ref<NU70sHardwareSquareButton>::Adopt(
      static_cast<NU70sHardwareSquareButton*>(NU70sHardwareSquareButton::alloc()->initWithFrame(NSMakeRect(0, 0, 48, 48))));
  square->setButtonImageName("Play"_ns);
  ASSERT_NE(square->buttonOnStateFilter(), nil);
  CIImage* on = square->filteredButtonImageForState(1);
  ASSERT_NE(on, nil);
  // A filter can spread an image beyond its edges; the exact 48 x 48 shows that nothing outside
  // the frame is kept.
  EXPECT_TRUE(CGRectEqualToRect(on->extent(), CGRectMake(0, 0, 48, 48))) << "cropped to the frame";
  EXPECT_EQ(square->buttonOffStateFilter(), nil);
  EXPECT_FLOAT_EQ(square->squishyAmountNormal(), 0.75f);

  // A missing name is reported and changes nothing.
  square->setButtonCellImages(nil);
  EXPECT_EQ(reports.Containing("imageName"), 1u);
  EXPECT_FALSE(NUCIButton::clearButtonCellAttributes(nil));
}
