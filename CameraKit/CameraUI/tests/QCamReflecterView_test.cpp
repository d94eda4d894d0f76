/*
 * Runs a whole camera panel, without hardware, through grabbing, source switching, file opening,
 * drops, drawing and playback. The fixture builds the view, its play controller and their
 * controls, and Wire wakes them as a nib would. A test then begins a grab into a CountingOutput,
 * acts on the view or controller, and checks the source, the control states and the number of
 * commits. Source changes come back to the view through the main run loop, so a test has to run
 * the loop before it looks at controls that follow them. Pacing tests use a clock that they move
 * by hand.
 */
#include <CameraUI/CamAvailablePopupButton.h>
#include <CameraUI/QCamPlayController.h>
#include <CameraUI/QCamReflecterView.h>

#include <AppKit/AppKit.h>
#include <CarbonCore/CarbonEvents.h>
#include <CarbonCore/DriverServices.h>
#include <CocoaX/UICocoaControls/NSUIMovieSlider.h>
#include <CocoaX/UICocoaControls/NSUIScrubControl.h>
#include <CocoaX/UICocoaMenus/NSMenu_mutex.h>
#include <LumivexQCamOutput/QCamOutputBase.h>
#include <TestImages.h>
#include <TestMovieWriter.h>
#include <Testing/EventLoopPump.h>
#include <Testing/ModalAlerts.h>
#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TestPDF.h>
#include <Testing/UserLibrary.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using QuickTimeTest::TemporaryFolder;

namespace {

// The camera's output, counting commits.
class CountingOutput : public QCamOutputBuffer {
 public:
  CountingOutput() {
    Q_2vuy_format format;
    GetOutputFormat(format);
  }
  // Counts the call before handing it on, so a commit that the base class turns down is counted
  // too.
  bool SetReadBuffer(const Q_2vuy_buffer& data, bool notify) override {
    ++mCommits;
    return QCamOutputBuffer::SetReadBuffer(data, notify);
  }
  // Beginning a grab can commit as well, so tests that count later commits set this back to 0
  // first.
  int mCommits = 0;
};

template <class T>
NS::Ref<T> Make(NSRect frame = NSMakeRect(0, 0, 80, 20)) {
  // Creates the shared application on the first call and returns the same one afterwards, so it
  // exists before any view is made.
  NSApplication::sharedApplication();
  return NS::Ref<T>::Adopt(static_cast<T*>(T::alloc()->initWithFrame(frame)));
}

// The pacing clock in microseconds, starting at 1000 seconds. It is not set back between tests, so
// time only moves forward. Being atomic, it can be read from another thread while a test advances
// it.
std::atomic<UInt64> sNow{1000000000};

using Testing::RunFor;
using Testing::RunUntil;

// A camera panel as its nib makes it: the view, its play controller with buttons, a pop-up of sources
// (item 1 the live camera, item 3 a bundle resource), the four source buttons, the movie slider and
// scrub control. No hardware: only the synthetic cameras a test asks for.
class CameraPanelTest : public ::testing::Test {
 protected:
  // The device folder is an empty temporary one, so cameras attached to the machine stay out of
  // the tests, and the synthetic camera variable is cleared. A test that wants a camera sets the
  // variable again in its own scope.
  CameraPanelTest()
      : mDevices("LUMIVEX_VIDEO_DEVICE_DIR", mFolder.Path().c_str()), mSynthetic("LUMIVEX_SYNTHETIC_CAMERA", nullptr) {}

  // Only builds and connects the panel. Waking it is left to Wire, so a test can also work with a
  // separate view that has no controls.
  void SetUp() override {
    view = Make<QCamReflecterView>(NSMakeRect(0, 0, 320, 240));
    controller = Make<QCamPlayController>(NSMakeRect(0, 0, 200, 100));
    play = Make<NSButton>();
    pause = Make<NSButton>();
    loop = Make<NSButton>();
    popup = Make<CamAvailablePopupButton>();
    for (const char* title : {"Sources", "Live Camera", "-", "Test Card"}) popup->addItemWithTitle(NSString::stringWithUTF8String(title));
    popup->itemAtIndex(kCamAvail_AvailableItem)->setTag(0);
    popup->itemAtIndex(kCamAvail_FirstItem)->setTag(1);
    // The outlets are plain pointers. The fixture's own references keep the controls alive while
    // the view and the controller use them.
    controller->_playButton = play.get();
    controller->_pauseButton = pause.get();
    controller->_loopedButton = loop.get();
    controller->mAvailablePopupButton = popup.get();
    for (auto* button : {&none, &image, &live, &movie}) *button = Make<NSButton>();
    slider = Make<NSUIMovieSlider>();
    scrub = Make<NSUIScrubControl>();
    view->_camController = controller.get();
    view->_sourceNone = none.get();
    view->_sourceImage = image.get();
    view->_sourceLive = live.get();
    view->_sourceMovie = movie.get();
    view->_movieSlider = slider.get();
    view->_scrubControl = scrub.get();
    // Movies opened in a test therefore loop unless the test switches this off.
    loop->setState(NSControlStateValueOn);
  }

  // Source changes reach the view through the main run loop: they are delivered while its controls live.
  void TearDown() override { RunFor(0.02); }

  // The controller wakes first, before the view that refers to it through _camController.
  void Wire() {
    controller->awakeFromNib();
    view->awakeFromNib();
  }

  QCamReflecter& Source() { return *view->camReflecter(); }

  std::string File(const char* name) const { return mFolder.File(name); }

  // Has to stay above mDevices: members are initialised in declaration order, and mDevices takes
  // its path from this folder.
  TemporaryFolder mFolder;
  Testing::ScopedEnvironment mDevices;
  Testing::ScopedEnvironment mSynthetic;
  NS::Ref<QCamReflecterView> view;
  NS::Ref<QCamPlayController> controller;
  NS::Ref<NSButton> play, pause, loop, none, image, live, movie;
  NS::Ref<CamAvailablePopupButton> popup;
  NS::Ref<NSUIMovieSlider> slider;
  NS::Ref<NSUIScrubControl> scrub;
};

// ---- grabbing and pacing

class PacingTest : public CameraPanelTest {
 protected:
  // With the clock replaced, time stands still for the pacing code until Advance is called.
  void SetUp() override {
    CameraPanelTest::SetUp();
    SetMicrosecondsClock([] { return sNow.load(); });
  }
  // The test clock is taken away before the base class runs the main loop, so that run does not
  // see the frozen time.
  void TearDown() override {
    SetMicrosecondsClock({});
    CameraPanelTest::TearDown();
  }
  static void Advance(UInt64 microseconds) { sNow += microseconds; }
};

TEST_F(PacingTest, GrabTicksComeAtTheSourcesRateInHundredthsOfASecond) {
  struct Case {
    const char* what;
    const char* cameras;  // LUMIVEX_SYNTHETIC_CAMERA
    double frameRate;
    UInt64 tooEarly, due;  // microseconds after the last tick
  };
  const Case cases[] = {
      {"a playing camera at 30: 3 hundredths", "1", 30, 29999, 30000},
      {"no camera: 8 a second, 12 hundredths", nullptr, 30, 119999, 120000},
      {"a rate of 0 paces as without a camera", nullptr, 0, 119999, 120000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Testing::ScopedEnvironment cameras("LUMIVEX_SYNTHETIC_CAMERA", c.cameras);
    // A new view for each case, so neither the source nor the time of the last tick carries over.
    auto panel = Make<QCamReflecterView>(NSMakeRect(0, 0, 320, 240));
    // The shared camera: a still goes there at every tick (a private buffer gets it only when it changed).
    struct SharedCameraOutput : CountingOutput {
      bool IsSharedCameraOutput() override { return true; }
    } output;
    const OSStatus status = panel->cameraGrabBegin_frameRate_activeCamera(&output, c.frameRate, YES);
    EXPECT_EQ(status == noErr, c.cameras != nullptr);
    // Drops the commits made while the grab began, so that only ticks are counted from here.
    output.mCommits = 0;
    // The second round shows that the interval is measured from the last tick: the same wait, one
    // microsecond short, is again too early.
    for (int round = 0; round < 2; ++round) {
      Advance(c.tooEarly);
      panel->cameraGrabTimer_(NO);
      EXPECT_EQ(output.mCommits, round);
      Advance(c.due - c.tooEarly);
      panel->cameraGrabTimer_(NO);
      EXPECT_EQ(output.mCommits, round + 1);
    }
    // A forced call always ticks and starts the interval again.
    panel->cameraGrabTimer_(YES);
    // No time has passed since the tick of the second round, so this commit is due to the forced
    // call alone.
    EXPECT_EQ(output.mCommits, 3);
    Advance(c.tooEarly);
    panel->cameraGrabTimer_(NO);
    EXPECT_EQ(output.mCommits, 3);
    // The output is declared after the panel and so is destroyed before it. The grab has to end
    // while the output still exists.
    panel->cameraGrabEnd();
  }
}

TEST_F(CameraPanelTest, GrabBeginOpensTheCameraAndPlaysOrFallsBackToTheImage) {
  Wire();
  CountingOutput output;
  // The fixture offers no camera, so opening fails. The error is returned, yet the view still has
  // a usable source, the image.
  const OSStatus failed = view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  EXPECT_NE(failed, noErr) << "no camera";
  EXPECT_EQ(Source().GetSource(), kReflecterSourceImage);
  EXPECT_EQ(Source().mCamView, view.get());

  Testing::ScopedEnvironment cameras("LUMIVEX_SYNTHETIC_CAMERA", "1");
  // A second view, because the first has already begun its grab without a camera.
  auto panel = Make<QCamReflecterView>(NSMakeRect(0, 0, 320, 240));
  EXPECT_EQ(panel->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES), noErr);
  EXPECT_EQ(panel->camReflecter()->GetSource(), kReflecterSourceCamera);
  EXPECT_EQ(panel->camReflecter()->GetPlayState(), 1);
  panel->cameraGrabEnd();
}

// ---- source buttons and source changes

TEST_F(CameraPanelTest, SourceButtonsAreExclusiveAndMapToSourceKinds) {
  Wire();
  struct Case {
    NSButton* button;
    SInt32 kind;
  };
  // None comes last because the check after the loop expects it to be the button still selected.
  for (const Case& c : {Case{image.get(), kReflecterSourceImage}, Case{live.get(), kReflecterSourceCamera},
                        Case{movie.get(), kReflecterSourceMovie}, Case{none.get(), kReflecterSourceNone}}) {
    view->setCamReflecterSourceButton_(c.kind);
    EXPECT_EQ(view->camReflecterSourceButton(), c.kind);
    // Looks at all four buttons each time, so a button left on from the previous case fails the
    // test.
    for (NSButton* b : {none.get(), image.get(), live.get(), movie.get()})
      EXPECT_EQ(b->state(), b == c.button ? NSControlStateValueOn : NSControlStateValueOff);
  }
  Testing::ReportCapture reports;
  view->setSourceButton_(slider.get());
  EXPECT_EQ(reports.VerifyLines().size(), 1u);
  EXPECT_EQ(view->camReflecterSourceButton(), kReflecterSourceNone) << "a control that is no button changes nothing";
}

TEST_F(CameraPanelTest, TheSourceTellsTheViewOfEverySwitch) {
  Wire();
  CountingOutput output;
  view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  QuickTimeTest::TestMovie five;
  ASSERT_TRUE(QuickTimeTest::WriteTestMovie(File("five.mov"), five));
  ASSERT_TRUE(view->openFile_(NSString::stringWithUTF8String(File("five.mov").c_str())));
  RunFor(0.05);  // the message comes through the main run loop
  EXPECT_EQ(view->camReflecterSourceButton(), kReflecterSourceMovie);
  EXPECT_FALSE(slider->isHidden());
  EXPECT_FALSE(scrub->isHidden());
  EXPECT_FALSE(loop->isHidden());

  // The button already selected re-selects nothing.
  output.mCommits = 0;
  // Pressing the button of the current source must leave the movie open, not close or reload it.
  view->cameraSourceButtonChanged_(movie.get());
  EXPECT_TRUE(Source().mMovieOffscreen.IsOpen());

  view->cameraSourceButtonChanged_(none.get());
  // The source has switched by now, but the movie controls are hidden only when the message
  // arrives through the run loop.
  RunFor(0.05);
  EXPECT_EQ(Source().GetSource(), kReflecterSourceNone);
  EXPECT_TRUE(slider->isHidden());
  EXPECT_TRUE(scrub->isHidden());
  EXPECT_TRUE(loop->isHidden());
  EXPECT_GT(output.mCommits, 0) << "no source writes black at once";
}

// ---- opening files

TEST_F(CameraPanelTest, FilesOpenByTheirSuffix) {
  Wire();
  CountingOutput output;
  view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  QuickTimeTest::TestMovie five;
  ASSERT_TRUE(QuickTimeTest::WriteTestMovie(File("clip.MOV"), five));
  // The same movie is written under both names, so only the spelling of the suffix can explain a
  // different result.
  ASSERT_TRUE(QuickTimeTest::WriteTestMovie(File("clip.Mov"), five));
  Testing::WriteTestPDF(File("page.PDF"));
  TestImages::WriteFile(mFolder.Path(), "picture.tiff",
                        TestImages::EncodeFile('TIFF', TestImages::Quarters(64, 48)));
  struct Case {
    const char* file;
    BOOL opened;
    SInt32 kind;
  };
  // The order matters, since a case starts with the source the previous one left. The picture is
  // opened just before the two failures, which must both leave the image source in place.
  const Case cases[] = {
      {"clip.MOV", YES, kReflecterSourceMovie},
      {"page.PDF", YES, kReflecterSourceImage},
      {"picture.tiff", YES, kReflecterSourceImage},
      // Taken for a raster image, which it is not; the source keeps the picture it showed.
      {"clip.Mov", NO, kReflecterSourceImage},
      {"missing.mov", NO, kReflecterSourceImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Marks the live camera item before each attempt, so both outcomes can be seen: a file that
    // opens clears the mark, and one that fails leaves it.
    NSMenu_mutex_NSMenu::selectExclusive(popup->menu(), popup->itemAtIndex(kCamAvail_FirstItem));
    Testing::ReportCapture reports;
    EXPECT_EQ(view->openFile_(NSString::stringWithUTF8String(File(c.file).c_str())), c.opened);
    EXPECT_EQ(Source().GetSource(), c.kind);
    if (c.opened) {
      for (NSInteger i = 0; i < popup->numberOfItems(); ++i)
        EXPECT_EQ(popup->itemAtIndex(i)->state(), NSControlStateValueOff) << "no item stays marked";
    } else {
      EXPECT_EQ(popup->itemAtIndex(kCamAvail_FirstItem)->state(), NSControlStateValueOn);
      bool named = false;
      // Other reports may come along with a failure; one line naming the failed check is enough.
      for (const std::string& line : reports.VerifyLines()) named |= line.find("code : success") != std::string::npos;
      EXPECT_TRUE(named);
    }
  }
}

TEST_F(CameraPanelTest, DroppedFilesOpenAsSourcesAndFailedDropsAreRefused) {
  // The drop is delivered through a window, so the view needs one. The content has the same size
  // as the view, which puts the drop point 160, 120 at its centre.
  auto window = NS::Ref<NSWindow>::Adopt(static_cast<NSWindow*>(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, 320, 240), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, NO)));
  window->contentView()->addSubview(view.get());
  Wire();
  CountingOutput output;
  view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  Testing::WriteTestPDF(File("drop.pdf"));
  auto board = [](const std::string& url) {
    NSPasteboard* b = NSPasteboard::pasteboardWithName(NSDragPboard);
    // The drag pasteboard is shared by name. Declaring the types clears what the previous case
    // left on it.
    b->declareTypes_owner(NSArray::arrayWithObjects({NSURLPboardType}), nil);
    b->setString_forType(NSString::stringWithUTF8String(url.c_str()), NSURLPboardType);
    return b;
  };
  struct Case {
    const char* what;
    std::string url;
    id source;
    NSDragOperation result;
    SInt32 kind;  // afterwards
    const char* alert;  // what the user is told once the drop is over
  };
  // The drop from the view onto itself answers Copy but opens nothing: its file is missing, and
  // the same file from elsewhere raises the alert in the next case.
  const Case cases[] = {
      {"a PDF file", "file://" + File("drop.pdf"), nil, NSDragOperationCopy, kReflecterSourceImage, nullptr},
      {"from the view onto itself", "file://" + File("missing.png"), view.get(), NSDragOperationCopy,
       kReflecterSourceImage, nullptr},
      {"a file that is not there", "file://" + File("missing.png"), nil, NSDragOperationNone, kReflecterSourceImage,
       "\"missing.png\" could not be opened.\nThe file does not exist.\n"},
      {"not a file", "http://example.org/a.png", nil, NSDragOperationNone, kReflecterSourceImage, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Testing::ModalAlerts alerts;
    EXPECT_EQ(AppKit::DeliverDrop(window.get(), {160, 120}, board(c.url), c.source, NSDragOperationCopy), c.result);
    EXPECT_EQ(Source().GetSource(), c.kind);
    EXPECT_FALSE(view->dropHighlight());
    // The alert is shown only after the drop has returned, so the run loop has to turn before the
    // list is read.
    RunFor(0.05);
    EXPECT_EQ(alerts.shown, c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
  }
  // The fixture keeps the view longer than this local window lives, so the view leaves the window
  // first.
  view->removeFromSuperview();
}

// ---- drawing

TEST_F(CameraPanelTest, ThePreviewShowsTheSourceUprightAndADragOutlinesTheView) {
  Wire();
  CountingOutput output;
  view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  // The picture is twice the size of the view in both directions, so it is drawn at half size and
  // each coloured quarter covers 160 by 120 points.
  TestImages::WriteFile(mFolder.Path(), "quarters.png", TestImages::EncodeFile('PNGf', TestImages::Quarters(640, 480)));
  ASSERT_TRUE(view->openFile_(NSString::stringWithUTF8String(File("quarters.png").c_str())));
  view->cameraGrabTimer();
  // Top row first: the rep's rows run top to bottom.
  auto render = [&] {
    NSBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    view->cacheDisplayInRect_toBitmapImageRep(view->bounds(), rep);
    return rep;
  };
  auto rgb = [](NSBitmapImageRep* rep, int x, int y) {
    NSUInteger p[4] = {};
    rep->getPixel_atX_y(p, x, y);
    return (UInt32(p[0]) << 16) | (UInt32(p[1]) << 8) | UInt32(p[2]);
  };
  // Allows each channel to be off by up to 12, to leave room for scaling and colour conversion.
  // 0xF60505 still counts as red, with differences of 9, 5 and 5, while a channel off by 13 does
  // not.
  auto near = [](UInt32 a, UInt32 b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
  };

  // Preview off: black (no "CameraIn" artwork in the test bundle).
  NSBitmapImageRep* off = render();
  EXPECT_EQ(rgb(off, 160, 120), 0x000000u);

  view->setActivePreview_(YES);
  NSBitmapImageRep* on = render();
  struct Probe {
    int x, y;
    UInt32 rgb;
  };
  // The points lie well inside the quarters, away from the edges at x 160 and y 120. A picture
  // drawn upside down would swap red with blue and green with white.
  for (const Probe& p : {Probe{40, 40, 0xFF0000}, Probe{280, 40, 0x00FF00}, Probe{40, 200, 0x0000FF},
                         Probe{280, 200, 0xFFFFFF}})
    EXPECT_TRUE(near(rgb(on, p.x, p.y), p.rgb)) << p.x << "," << p.y << ": " << std::hex << rgb(on, p.x, p.y);

  // A drag over the view outlines it 6 points wide in the control tint; the picture inside stays.
  view->setDropHighlight_(YES);
  NSBitmapImageRep* dragged = render();
  EXPECT_FALSE(near(rgb(dragged, 1, 120), 0xFF0000));
  // This point is 40 points in from both edges, beyond the 6 points of the outline, so it must
  // still show the picture.
  EXPECT_TRUE(near(rgb(dragged, 40, 40), 0xFF0000));
  view->setDropHighlight_(NO);
}

// ---- play controller

TEST_F(CameraPanelTest, PauseStopsAMovieAndPlayRestartsItWithTheLoopSetting) {
  Wire();
  CountingOutput output;
  view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  QuickTimeTest::TestMovie five;
  ASSERT_TRUE(QuickTimeTest::WriteTestMovie(File("five.mov"), five));
  ASSERT_TRUE(view->openFile_(NSString::stringWithUTF8String(File("five.mov").c_str())));
  QCamOffscreenMovie& player = Source().mMovieOffscreen;
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(player.IsLooping()) << "the loop check box is on";
  // Waits for the first drawn frame, so that the pause is tested on a movie that is really
  // drawing.
  ASSERT_TRUE(RunUntil([&] { return output.mCommits > 0; }));

  controller->playPauseButtonChanged_(pause.get());
  EXPECT_EQ(controller->playStateButton(), 0);
  EXPECT_EQ(pause->state(), NSControlStateValueOn);
  EXPECT_EQ(play->state(), NSControlStateValueOff);
  EXPECT_FALSE(player.IsPlaying());
  // Taken after the pause. Running the loop for 0.3 seconds must not add a single commit to it.
  const int written = output.mCommits;
  RunFor(0.3);
  EXPECT_EQ(output.mCommits, written);

  // The setting changes while the movie is paused and has to hold once play starts it again.
  loop->setState(NSControlStateValueOff);
  controller->loopControlChanged_(loop.get());
  controller->playPauseButtonChanged_(play.get());
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_FALSE(player.IsLooping());
  // A looping movie would start over, so reaching the end shows that the new setting took effect.
  EXPECT_TRUE(RunUntil([&] { return IsMovieDone(player.GetMovie()); }));
}

// Asked before a mix, a playing movie draws the frame due at that moment into the output, however long ago its
// own 0.01 s timer ran; a source that is not a movie draws nothing for it.
TEST_F(CameraPanelTest, TheMixersMovieTaskDrawsTheFrameDueNow) {
  Wire();
  CountingOutput output;
  view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  // Clears the commits from beginning the grab, so the check below sees only what the movie task
  // does with an image source.
  output.mCommits = 0;
  view->cameraMovieTask();
  EXPECT_EQ(output.mCommits, 0) << "no movie";
  QuickTimeTest::TestMovie tenASecond;
  // At ten frames a second, 50 frames last 5 seconds, so the movie is far from its end during the
  // three short waits below.
  tenASecond.frames = 50;
  ASSERT_TRUE(QuickTimeTest::WriteTestMovie(File("ten.mov"), tenASecond));
  ASSERT_TRUE(view->openFile_(NSString::stringWithUTF8String(File("ten.mov").c_str())));
  ASSERT_TRUE(RunUntil([&] { return output.mCommits > 0; }));
  // The run loop does not run here, so the movie's timer does not: only the task draws.
  for (int frame = 0; frame < 3; ++frame) {
    const int written = output.mCommits;
    // A frame lasts 100 milliseconds, so after 110 a new one is due and the task must commit
    // exactly once.
    std::this_thread::sleep_for(std::chrono::milliseconds(110));  // the next frame is due
    view->cameraMovieTask();
    EXPECT_EQ(output.mCommits, written + 1) << frame;
  }
  view->cameraGrabSetCamOutput_(nullptr);  // the movie plays on after the output has gone
}

TEST_F(CameraPanelTest, TheLiveCameraItemWithoutACameraSelectsNoSource) {
  Wire();
  CountingOutput output;
  view->cameraGrabBegin_frameRate_activeCamera(&output, 30, YES);
  Source().CloseCamera();
  controller->selectAvailable_(nil);
  EXPECT_EQ(NSPopUpButton_mutex_NSMenu::exclusiveSelection(popup.get()), popup->itemAtIndex(kCamAvail_AvailableItem));
  EXPECT_EQ(Source().GetSource(), kReflecterSourceNone);
  // The controller still shows play, even though there is no source to be played.
  EXPECT_EQ(controller->playStateButton(), 1);
}

// With no item marked (after a file was opened) the pop-up's first item stands for the selection: here the
// "Sources" item of tag 0, the camera source, which without a camera is none.
TEST_F(CameraPanelTest, WithNoItemMarkedTheFirstItemIsTheSelection) {
  Wire();
  Testing::WriteTestPDF(File("page.pdf"));
  ASSERT_TRUE(view->openFile_(NSString::stringWithUTF8String(File("page.pdf").c_str())));
  ASSERT_EQ(Source().GetSource(), kReflecterSourceImage);
  // Going from the image to no source in this way is a normal outcome, so it must not leave a
  // report.
  Testing::ReportCapture reports;
  controller->reflectAvailablePopupState();
  EXPECT_TRUE(reports.VerifyLines().empty());
  EXPECT_EQ(Source().GetSource(), kReflecterSourceNone);
}

TEST_F(CameraPanelTest, TheLoopSettingIsKeptInTheUserDefaults) {
  Testing::UserLibrary library;
  Wire();
  controller->loadPreferences();
  EXPECT_EQ(loop->intValue(), 1) << "looping by default";
  loop->setIntValue(0);
  // Saving and loading go through the view although the loop button belongs to the controller, so
  // this also checks that the view passes both calls on.
  view->savePreferences();
  // Switched on again before loading, so a 0 afterwards can only have come from the stored
  // setting.
  loop->setIntValue(1);
  view->loadPreferences();
  EXPECT_EQ(loop->intValue(), 0);
}

// A suffix counts when it is all lower or all upper case; mixed case such as Mov or Pdf does not
// match. The last path has no dot, so a file merely named mov is not a movie.
TEST(QCamPlayControllerSuffixes, MovieAndPDFSuffixesAreExact) {
  struct Case {
    const char* path;
    BOOL movie, pdf;
  };
  for (const Case& c : {Case{"/a/b.mov", YES, NO}, Case{"/a/b.MP4", YES, NO}, Case{"/a/b.Mov", NO, NO},
                        Case{"/a/b.pdf", NO, YES}, Case{"/a/b.PDF", NO, YES}, Case{"/a/b.Pdf", NO, NO},
                        Case{"/a/b.tiff", NO, NO}, Case{"/a/mov", NO, NO}}) {
    NSString* path = NSString::stringWithUTF8String(c.path);
    EXPECT_EQ(QCamPlayController::isMovieFile_(path), c.movie) << c.path;
    EXPECT_EQ(QCamPlayController::isPDFFile_(path), c.pdf) << c.path;
  }
}

}  // namespace
