/*
 * Drives a real application controller through launch, clock ticks, preferences, documents,
 * command texts, help actions and quitting, with recording fakes in place of its collaborators.
 * Most tests clear the shared log, perform one step and compare the log with the exact lines
 * expected, so an extra, missing or reordered message fails. The fixture gives each test its own
 * preferences folder, while one camera sandbox serves the whole process. Ticks are mostly called
 * directly, and the clock's start time is moved back to avoid real waiting. The component tests at
 * the end need no fixture, and one of them runs in a child process.
 */
#include "AppControllerFakes.h"

#include "OutputTestSupport.h"

#include <LumivexMixer/AppController.h>
#include <Testing/ChildTest.h>
#include <Testing/ModalAlerts.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/UserLibrary.h>
#include <asl/asl_observer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using fakes::Log;
namespace fs = std::filesystem;

namespace {

// The shared camera of this test process: its file, semaphores and QuickTime folders are private.
test::CameraSandbox& Camera() {
  // The lambda runs once, at the first call. The sandbox is not deleted, so it outlasts every
  // fixture that uses it.
  static test::CameraSandbox* sandbox = [] {
    auto* s = new test::CameraSandbox;
    s->Export();
    return s;
  }();
  return *sandbox;
}

// Drops each line that contains the text anywhere, whichever object logged it.
std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& message) {
  std::vector<std::string> kept;
  for (const auto& line : log)
    if (line.find(message) == std::string::npos) kept.push_back(line);
  return kept;
}

class AppControllerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Sandbox, application and preferences folder come before Make(), so that the controller is
    // created with all three in place.
    Camera();
    NSApplication::sharedApplication();
    mPrefs = std::make_unique<Testing::UserLibrary>("lumivex-app-prefs");
    Make();
  }
  void TearDown() override {
    // The controller goes while its preferences folder still exists.
    Drop();
    mPrefs.reset();
  }

  // A controller wired to a fresh set of stand-ins, as the nibs wire it.
  void Make() {
    // new_ returns an owned reference for the controller and for each fake; Drop() gives them
    // back.
    mApp = AppController::new_();
    mA = fakes::AppFakeCameraView::new_();
    mA->name = "A";
    mB = fakes::AppFakeCameraView::new_();
    mB->name = "B";
    mMixer = fakes::AppFakeMixer::new_();
    mMixer->name = "mixer";
    mFader = fakes::AppFakeFader::new_();
    mFader->name = "fader";
    mTitles = fakes::AppFakeTitleDesign::new_();
    mTitles->name = "titles";
    mMonitor = fakes::AppFakeMonitor::new_();
    mMonitor->name = "monitor";
    mApp->setReflectCamViewA(mA);
    mApp->setReflectCamViewB(mB);
    mApp->setMixController_AB(mMixer);
    mApp->setFadeController(mFader);
    mApp->setTitleDesign(mTitles);
    mApp->setMixMonitor(mMonitor);
    // Whatever the wiring itself logged is discarded, so a test begins with an empty log.
    Log().clear();
  }
  void Drop() {
    // The run loop keeps a scheduled timer alive, and the timer its target. Without this the
    // release below would not end the controller, and its ticks would go on into the next test.
    if (mApp->masterTimer()) mApp->masterTimer()->invalidate();  // it holds the controller
    // The controller is first in the list, so it is released while the objects wired to it still
    // exist.
    for (NSObject* o : std::initializer_list<NSObject*>{mApp, mA, mB, mMixer, mFader, mTitles, mMonitor}) o->release();
  }
  NSNotification* Note(NSString* name) { return NSNotification::notificationWithName_object(name, NSApp); }

  std::unique_ptr<Testing::UserLibrary> mPrefs;
  AppController* mApp = nullptr;
  fakes::AppFakeCameraView* mA = nullptr;
  fakes::AppFakeCameraView* mB = nullptr;
  fakes::AppFakeMixer* mMixer = nullptr;
  fakes::AppFakeFader* mFader = nullptr;
  fakes::AppFakeTitleDesign* mTitles = nullptr;
  fakes::AppFakeMonitor* mMonitor = nullptr;
};

// ---- Launching and the clock

TEST_F(AppControllerTest, LaunchWiresTheMixerAndAppliesTheStoredTransitionAfterItStarts) {
  // Stored before the launch, and different from the 0 that the fake mixer falls back to on
  // mixStart:.
  NSUserDefaults::standardUserDefaults()->setObject_forKey(NSNumber::numberWithInt(4), "mixTransition"_ns);
  mApp->applicationDidFinishLaunching(Note(NSApplicationDidFinishLaunchingNotification));
  // The transition appears twice: once with the other preferences, and again after mixStart: has
  // reset it. The colours are the defaults, as nothing but the transition was stored. Only camera
  // view A is asked to load preferences.
  const std::vector<std::string> expected = {
      "A loadPreferences",
      "titleColorWell setColor4DParam: 'rgba(1.0,1.0,1.0,0.8)'",
      "backgroundColorWellA setColor4DParam: 'rgba(0.0,0.0,1.0,0.33)'",
      "backgroundColorWellB setColor4DParam: 'rgba(0.0,0.0,1.0,0.33)'",
      "mixer setTransition: 4",
      "mixer allowCameraConnectionsChanged:",
      "mixer mixStart: 30",
      "mixer setTransition: 4",
      "monitor applicationDidFinishLaunching:",
      "mixer applicationDidFinishLaunching:",
  };
  EXPECT_EQ(Log(), expected);
  // The mixer's start selects the cross-fade; the stored choice still wins.
  EXPECT_EQ(mMixer->transition(), 4);
  // Both slots of the shared camera are mapped.
  EXPECT_EQ(mApp->masterOutputFormat()._Width, 640);
  EXPECT_EQ(mApp->masterOutputFormat()._Height, 480);
  ASSERT_NE(mApp->masterTimer(), nullptr);
  // The rate is 90 ticks a second: three phases for each of the 30 frames passed to mixStart:.
  EXPECT_NEAR(mApp->masterTimer()->timeInterval(), 1.0 / 90, 1e-9);
}

TEST_F(AppControllerTest, TicksGoThroughTheThreePhasesAndHousekeepOncePerSecond) {
  mApp->applicationDidFinishLaunching(Note(NSApplicationDidFinishLaunchingNotification));
  Log().clear();
  // Starts the second afresh, so no housekeeping lines fall among the four ticks.
  mApp->masterTimeClock().Start();
  // Four ticks show the wrap: the phase is advanced before use, giving 1, 2, 0 and then 1 again.
  // The fader is called after the mixer on each of them, whatever the phase.
  for (int i = 0; i < 4; ++i) mApp->appMasterTimeClock(nil);
  EXPECT_EQ(Log(), (std::vector<std::string>{"mixer mixTimerTick: 1", "fader fastTimerTick", "mixer mixTimerTick: 2",
                                             "fader fastTimerTick", "mixer mixTimerTick: 0", "fader fastTimerTick",
                                             "mixer mixTimerTick: 1", "fader fastTimerTick"}));
  struct Case {
    double elapsed_s;
    bool housekeeping;
  };
  // One case just short of a second, one just past it and one right after a start. The 0.9 leaves
  // a tenth of a second for both calls on a slow machine.
  for (const Case c : {Case{0.9, false}, Case{1.0005, true}, Case{0.0, false}}) {
    Log().clear();
    // Moves the start into the past instead of sleeping: for 1.0005 it lies 1,000,500 microseconds
    // before now.
    mApp->masterTimeClock().mStartTime = CoreElapsedTime::NowMicroseconds() - c.elapsed_s * 1e6;
    mApp->appMasterTimeClock(nil);
    mApp->appMasterTimeClock(nil);  // right after: never twice within a second
    // Removes the lines each tick writes, leaving those of the housekeeping. One set is expected
    // from two ticks, so the first must have restarted the second.
    const auto housekeeping = Without(Without(Log(), "mixTimerTick"), "fastTimerTick");
    const std::vector<std::string> expected =
        c.housekeeping ? std::vector<std::string>{"mixer oneSecondTimer", "monitor mixUpdated", "A savePreferences",
                                                  "monitor savePreferences"}
                       : std::vector<std::string>{};
    EXPECT_EQ(housekeeping, expected) << c.elapsed_s;
  }
}

TEST_F(AppControllerTest, TheClockKeepsTickingWhileMenusSlidersAndPanelsTrack) {
  mApp->applicationDidFinishLaunching(Note(NSApplicationDidFinishLaunchingNotification));
  // A timer scheduled in the default mode alone would stand still while a menu or slider is
  // tracked or a modal panel is open, and the picture with it. Each mode is therefore run by
  // itself.
  for (NSString* mode : {NSDefaultRunLoopMode, NSEventTrackingRunLoopMode, NSModalPanelRunLoopMode}) {
    Log().clear();
    // Counts the mixer's ticks as the difference between the full log and the log without them.
    const auto ticks = [] { return Log().size() - Without(Log(), "mixTimerTick").size(); };
    // Short runs in that mode only, until three ticks came; a loaded machine may run them late.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ticks() < 3 && std::chrono::steady_clock::now() < deadline) CFRunLoopRunInMode(mode->CFString(), 0.1, false);
    // A lower bound, since one short run may deliver more than three ticks.
    EXPECT_GE(ticks(), 3u) << mode->utf8();
  }
}

// ---- Preferences

TEST_F(AppControllerTest, WithoutStoredPreferencesTheControlsTakeTheirDefaults) {
  // Called without a launch, so no timer and no mixer start are involved; the preferences folder
  // is new and holds no settings.
  mApp->loadPreferences();
  for (fakes::AppFakeCameraView* v : {mA, mB}) {
    EXPECT_EQ(v->previewButton()->intValue(), 0);
    EXPECT_EQ(v->titleEnable()->intValue(), 1);
  }
  // The default title differs per camera, so a mix-up of the two views would show here.
  EXPECT_EQ(mA->titleText()->stringValue()->utf8(), "CAM A TITLE");
  EXPECT_EQ(mB->titleText()->stringValue()->utf8(), "CAM B TITLE");
  EXPECT_EQ(mMixer->allowCameraConnections()->intValue(), 1);
  EXPECT_DOUBLE_EQ(mTitles->heightSlider()->doubleValue(), 1.0);
  EXPECT_DOUBLE_EQ(mTitles->blurSlider()->doubleValue(), 0.5);
  EXPECT_EQ(mTitles->titleColorWell()->color4DParam()->utf8(), "rgba(1.0,1.0,1.0,0.8)");
  EXPECT_EQ(mTitles->backgroundColorWellB()->color4DParam()->utf8(), "rgba(0.0,0.0,1.0,0.33)");
}

TEST_F(AppControllerTest, WhatQuittingSavesIsRestoredAtTheNextStart) {
  mApp->applicationDidFinishLaunching(Note(NSApplicationDidFinishLaunchingNotification));
  // Each value changed from here on differs from its default, so a default cannot pass for a
  // restored setting.
  mA->titleText()->setStringValue("Studio left"_ns);
  mB->titleEnable()->setIntValue(0);
  mB->previewButton()->setIntValue(1);
  mMixer->allowCameraConnections()->setIntValue(0);
  // Set on the field, as if the mixer had changed it by itself; the save has to ask the mixer for
  // it.
  mMixer->mTransition = 3;
  mTitles->heightSlider()->setDoubleValue(2.25);
  // Zero is a stored value like others. Treating it as absent would bring back the default of 0.5.
  mTitles->blurSlider()->setDoubleValue(0);
  mTitles->backgroundColorWellA()->setColor4DParam("rgba(1.0000,0.0000,0.0000,0.5000)"_ns);
  mTitles->titleTextView()->setString("Live from the studio"_ns);
  mApp->applicationWillTerminate(Note(NSApplicationWillTerminateNotification));

  // The next start reads the file again.
  Drop();
  // Discards the shared defaults object, so the values checked below must come from what quitting
  // wrote, not from memory.
  NSUserDefaults::resetStandardUserDefaults();
  Make();
  mApp->applicationDidFinishLaunching(Note(NSApplicationDidFinishLaunchingNotification));
  EXPECT_EQ(mA->titleText()->stringValue()->utf8(), "Studio left");
  // The title of B was left alone, and the save at quitting must bring it back unchanged too.
  EXPECT_EQ(mB->titleText()->stringValue()->utf8(), "CAM B TITLE");
  EXPECT_EQ(mB->titleEnable()->intValue(), 0);
  EXPECT_EQ(mB->previewButton()->intValue(), 1);
  EXPECT_EQ(mMixer->allowCameraConnections()->intValue(), 0);
  // Survives mixStart:, which sets the fake mixer to 0 during the second launch.
  EXPECT_EQ(mMixer->transition(), 3);
  EXPECT_DOUBLE_EQ(mTitles->heightSlider()->doubleValue(), 2.25);
  EXPECT_DOUBLE_EQ(mTitles->blurSlider()->doubleValue(), 0);
  EXPECT_EQ(mTitles->backgroundColorWellA()->color4DParam()->utf8(), "rgba(1.0000,0.0000,0.0000,0.5000)");
  EXPECT_EQ(mTitles->titleTextView()->string()->utf8(), "Live from the studio");
}

// The settings reach the user defaults (which write them soon) at each housekeeping, not only at quit.
TEST_F(AppControllerTest, HousekeepingKeepsTheSettingsAsTheyAreNow) {
  mApp->applicationDidFinishLaunching(Note(NSApplicationDidFinishLaunchingNotification));
  mA->titleText()->setStringValue("Studio left"_ns);
  mMixer->mTransition = 3;
  // With 1.5 seconds elapsed, the single tick below is due for housekeeping.
  mApp->masterTimeClock().mStartTime = CoreElapsedTime::NowMicroseconds() - 1.5e6;
  mApp->appMasterTimeClock(nil);
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  // The key spells out the path to the control. These names are the stored format: changing one
  // would lose the setting users already have.
  EXPECT_EQ(defaults->stringForKey("_reflectCamViewA->_titleText"_ns)->utf8(), "Studio left");
  EXPECT_EQ(defaults->integerForKey("mixTransition"_ns), 3);
}

TEST_F(AppControllerTest, StoredValuesOfTheWrongKindGiveTheDefaults) {
  NSUserDefaults* d = NSUserDefaults::standardUserDefaults();
  // Converting this text to a number would give 0 and switch the title off; the default of 1 is
  // expected instead.
  d->setObject_forKey("not a number"_ns, "_reflectCamViewA->_titleEnable"_ns);
  // User defaults can hand out a number as a string, which would make the title "5". The stored
  // type has to be checked to get the default.
  d->setObject_forKey(NSNumber::numberWithInt(5), "_reflectCamViewA->_titleText"_ns);
  d->setObject_forKey("not an archive"_ns, "_titleDesign->_titleTextView"_ns);
  d->setObject_forKey(NSData::dataWithBytes_length("junk", 4), "_titleDesign->_heightSlider"_ns);
  // The title text has no default to fall back on, so an unreadable archive must leave the view's
  // present text alone.
  mTitles->titleTextView()->setString("kept"_ns);
  mApp->loadPreferences();
  EXPECT_EQ(mA->titleEnable()->intValue(), 1);
  EXPECT_EQ(mA->titleText()->stringValue()->utf8(), "CAM A TITLE");
  EXPECT_EQ(mTitles->titleTextView()->string()->utf8(), "kept");
  EXPECT_DOUBLE_EQ(mTitles->heightSlider()->doubleValue(), 1.0);
}

// ---- Quitting

TEST_F(AppControllerTest, QuittingStopsInOrderAndLeavesABlackFrame) {
  mApp->applicationDidFinishLaunching(Note(NSApplicationDidFinishLaunchingNotification));
  // A white frame first, so that black is seen to be written.
  Q_2vuy_buffer frame;
  // Writes and publishes a frame as the mixer would. Filling every byte with 235 makes it differ
  // from black in both luma and chroma.
  ASSERT_TRUE(mApp->masterOutput().GetWriteBuffer(frame));
  std::memset(frame._PixelData, 235, frame._PixelDataSize);
  ASSERT_TRUE(mApp->masterOutput().SetReadBuffer(frame, false));
  // The link exists while the application runs; seen here, its absence after quitting shows a
  // removal.
  EXPECT_TRUE(fs::is_symlink(mPrefs->path() / "QuickTime" / "Lumivex.VDIG.component"));
  Log().clear();

  mApp->applicationWillTerminate(Note(NSApplicationWillTerminateNotification));
  const std::vector<std::string> expected = {"monitor applicationWillTerminate:", "mixer mixEnd", "A savePreferences"};
  // Stops the test here if the log is too short, since the range below takes three lines from its
  // start.
  ASSERT_GE(Log().size(), expected.size());
  // Compares the first three lines only: the monitor and the mixer stop before the settings are
  // saved. What follows in the log is left open.
  EXPECT_EQ(std::vector<std::string>(Log().begin(), Log().begin() + 3), expected);
  // Cleared by quitting, which also makes Drop() skip its invalidate.
  EXPECT_EQ(mApp->masterTimer(), nullptr);
  EXPECT_FALSE(fs::exists(mPrefs->path() / "QuickTime" / "Lumivex.VDIG.component"));

  // Readers of the file see black: luma 0, chroma 128, in the published slot.
  const auto bytes = test::ReadBytes(Camera().CameraFile());
  const int slot = Camera().PublishedSlot();
  // A negative slot would mean that no frame is published, and the offset below would have no
  // meaning.
  ASSERT_GE(slot, 0);
  const size_t offset = slot == 0 ? SharedGWorldMemory::kBuffer0Offset : SharedGWorldMemory::kBuffer1Offset;
  size_t wrong = 0;
  // In 2vuy the bytes alternate between chroma and luma, so even offsets must hold 128 and odd
  // ones 0, over 640 x 480 pixels of two bytes. Mismatches are counted, so a failure reports one
  // number instead of up to 614,400 lines.
  for (size_t i = 0; i < 640 * 480 * 2; ++i) wrong += bytes[offset + i] != ((i & 1) ? 0 : 128);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("mixTransition"_ns), 0);
}

// ---- Documents and command texts

TEST_F(AppControllerTest, CommandTextsDriveTitlesMixerAndFaderInTheirOrder) {
  // Fixes the decimal point, so that 0.25 and 0.5 read the same on any machine.
  Testing::ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
  struct Case {
    const char* text;
    std::vector<std::string> calls;
  };
  // The small cases fix the reading rules. A start of 0 sends nothing, and a longer key is not
  // taken for the shorter one it begins with. Text that is no number, like "yes" or "half", counts
  // as 0 but is still sent. An enabled value of 0.5 means on, so it must not be cut to an integer
  // first. A transition of 9 is passed on unchanged. updateTitle: comes last, once per camera
  // touched, even where both title and switch were set.
  const std::vector<Case> cases = {
      {"", {}},
      {"mixer.fade.start=1;", {"fader crossFadeNow:"}},
      {"mixer.fade.start=0;\r\nmixer.fade.start.extra=1;", {}},
      {"mixer.fade.transition=9;", {"mixer Command_setTransitionNumber: 9"}},
      {"camera.A.title.enabled=yes;", {"A setTitleEnabled: 0", "A updateTitle:"}},
      {"camera.A.title.enabled=0.5;", {"A setTitleEnabled: 1", "A updateTitle:"}},
      // Written in any order, applied titles first, then the fader, the transition and the start.
      {"mixer.fade.start=1;\r\nmixer.fade.transition=2;\r\nmixer.fade.slider=0.25;\r\ncamera.B.title.enabled=1;\r\n"
       "camera.B.title.text=Guest;\r\ncamera.A.title.enabled=0;\r\ncamera.A.title.text=Host;",
       {"A setTitle: 'Host'", "A setTitleEnabled: 0", "B setTitle: 'Guest'", "B setTitleEnabled: 1",
        "mixer Command_setCrossfadeSlider: 0.25", "mixer Command_setTransitionNumber: 2", "fader crossFadeNow:",
        "A updateTitle:", "B updateTitle:"}},
      {"mixer.fade.slider=half;", {"mixer Command_setCrossfadeSlider: 0"}},
  };
  for (const Case& c : cases) {
    Log().clear();
    // Texts without a usable command, the empty one included, are accepted as well.
    EXPECT_TRUE(mApp->applicationCommandString(NSString::fromUTF8(c.text))) << c.text;
    EXPECT_EQ(Log(), c.calls) << c.text;
  }
}

TEST_F(AppControllerTest, CommandNumbersFollowTheUsersLocale) {
  Testing::ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
  // With a German locale the comma is the decimal separator, so "0,5" must arrive as 0.5 and not
  // as 0.
  mApp->applicationCommandString("mixer.fade.slider=0,5;"_ns);
  EXPECT_EQ(Log(), std::vector<std::string>{"mixer Command_setCrossfadeSlider: 0.5"});
}

TEST_F(AppControllerTest, OpenedDocumentsGoToTheTargetCameraOrAreReadAsCommands) {
  Testing::TemporaryFolder folder("lumivex-documents");
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream(folder.path() / name) << text;
    return NSString::fromUTF8((folder.path() / name).string());
  };
  NSString* command = write("show.txt", "camera.B.title.text=Hello;");
  // Same content, but an upper-case extension: it goes to the camera as a document, so the check
  // for command files is case-sensitive.
  NSString* capitals = write("show.TXT", "camera.B.title.text=Hello;");
  NSString* unreadable = write("locked.txt", "camera.B.title.text=Hello;");
  // Takes away every permission; the reading must fail unless the tests run as root.
  chmod((folder.path() / "locked.txt").c_str(), 0);
  // Byte E9 is an accented e in Latin-1. In UTF-8 it would open a three-byte sequence, which the
  // following "t" breaks.
  NSString* notUtf8 = write("latin.txt", "camera.B.title.text=\xE9t\xE9;");
  NSString* missing = NSString::fromUTF8((folder.path() / "missing.txt").string());
  // Empty is enough, as the fake view logs the path without reading the file.
  NSString* movie = write("clip.mov", "");

  auto* target = dynamic_cast<NSSegmentedControl*>(
      NSSegmentedControl::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20))->autorelease());
  // Segment 0 stands for camera A and segment 1 for camera B.
  target->setSegmentCount(2);
  mApp->setTargetCamera(target);
  // NSApp->openFile below reaches the controller as the application's delegate, and the reply it
  // returns is checked as well.
  NSApp->setDelegate(mApp);
  struct Case {
    NSString* path;
    NSInteger target;
    BOOL viewOpens;
    NSApplicationDelegateReply reply;
    std::vector<std::string> calls;
  };
  const bool root = geteuid() == 0;  // root reads any file
  // Command files act on the camera named in their text, not on the drop target. Other files go to
  // the target's view, whose answer decides the reply. A file that is missing, locked or not UTF-8
  // fails with no message sent.
  const std::vector<Case> cases = {
      {command, 1, YES, NSApplicationDelegateReplySuccess, {"B setTitle: 'Hello'", "B updateTitle:"}},
      {capitals, 0, YES, NSApplicationDelegateReplySuccess, {"A openFile: '" + capitals->utf8() + "'"}},
      {movie, 1, YES, NSApplicationDelegateReplySuccess, {"B openFile: '" + movie->utf8() + "'"}},
      {movie, 0, NO, NSApplicationDelegateReplyFailure, {"A openFile: '" + movie->utf8() + "'"}},
      {missing, 0, YES, NSApplicationDelegateReplyFailure, {}},
      {notUtf8, 0, YES, NSApplicationDelegateReplyFailure, {}},
      {unreadable, 0, YES, root ? NSApplicationDelegateReplySuccess : NSApplicationDelegateReplyFailure,
       root ? std::vector<std::string>{"B setTitle: 'Hello'", "B updateTitle:"} : std::vector<std::string>{}},
  };
  for (const Case& c : cases) {
    Log().clear();
    mApp->setDropTarget(c.target);
    // Both views give the same answer, so a choice of the wrong view shows up in the log rather
    // than in the reply.
    mA->opens = mB->opens = c.viewOpens;
    EXPECT_EQ(NSApp->openFile(c.path), c.reply) << c.path->utf8();
    EXPECT_EQ(Log(), c.calls) << c.path->utf8();
  }
  // NSApp outlives the test and does not retain its delegate; left set, it would point to a
  // released controller.
  NSApp->setDelegate(nil);
}

TEST_F(AppControllerTest, TheOpenPanelOffersTheMediaTypesAndOpensTheChoiceInTheCamera) {
  // The headless panel answers with this path at once, so no one has to click.
  AppKit::ScriptHeadlessOpenPanel({"/films/clip one.mov"});
  mApp->fileOpenB(nil);
  EXPECT_EQ(Log(), std::vector<std::string>{"B openFile: '/films/clip one.mov'"});
  const auto request = AppKit::LastHeadlessOpenPanelRequest();
  ASSERT_TRUE(request);
  // The list is compared whole and in order, with both spellings of a type where both are offered.
  EXPECT_EQ(request->allowedFileTypes,
            (std::vector<std::string>{"mov", "mp4", "MP4", "m4v", "avi", "wmv", "flv", "dv", "pdf", "PDF", "png",
                                      "PNG", "jpg", "JPG", "jpeg", "JPEG"}));
  Log().clear();
  // No chosen path stands for cancelling, after which no camera may get a message.
  AppKit::ScriptHeadlessOpenPanel({});  // cancelled
  mApp->fileOpen(nil);
  EXPECT_TRUE(Log().empty());

  // A file the camera cannot open is shown in an alert, where the user chose it.
  Testing::ModalAlerts alerts;
  mB->opens = NO;
  AppKit::ScriptHeadlessOpenPanel({"/films/broken.mov"});
  mApp->fileOpenB(nil);
  EXPECT_EQ(Log(), std::vector<std::string>{"B openFile: '/films/broken.mov'"});
  // Ends the test here if no alert came, before the first one is read.
  ASSERT_EQ(alerts.shown.size(), 1u);
  // Position 0 means the alert begins with this sentence, with the file's name but not its folder;
  // the text after the line break is left open.
  EXPECT_EQ(alerts.shown[0].find("\"broken.mov\" could not be opened.\n"), 0u) << alerts.shown[0];
}

// ---- Help pages

TEST_F(AppControllerTest, HelpPagesAreAddressedThroughTheRedirect) {
  // Has to come before the site is stored in the next line.
  EXPECT_EQ(AppWebPageAddress("help"_ns), nil);  // no web site set: nothing is opened
  // The trailing slash must not be doubled in the addresses below. The next test stores the site
  // without one and expects the same form.
  NSUserDefaults::standardUserDefaults()->setObject_forKey("https://www.example.invalid/"_ns, "ProductWebSite"_ns);
  for (const char* page : {"help", "updates", "support", "blog"})
    EXPECT_EQ(AppWebPageAddress(NSString::fromUTF8(page))->utf8(),
              std::string("https://www.example.invalid/redirect.php?page=") + page + "&version=2.0.8&bundle=Lumivex");
}

TEST_F(AppControllerTest, EachHelpActionOpensItsOnePage) {
  Testing::TemporaryFolder bin("lumivex-opener");
  const auto record = bin.path() / "opened";
  // A small script in place of the system's opener writes each argument it gets on a line of its
  // own, so no browser starts.
  std::ofstream(bin.path() / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << record.string() << "\n";
  chmod((bin.path() / "xdg-open").c_str(), 0700);
  // The script's folder goes in front, so it is found before a real opener; the rest of PATH
  // stays, so that other programs are still found.
  Testing::ScopedEnvironment path("PATH", (bin.path().string() + ":" + std::getenv("PATH")).c_str());
  NSUserDefaults::standardUserDefaults()->setObject_forKey("https://www.example.invalid"_ns, "ProductWebSite"_ns);
  NSUserDefaults::standardUserDefaults()->setObject_forKey("https://downloads.example.invalid/"_ns,
                                                          "ProductDownloadsPage"_ns);
  const std::vector<std::pair<const char*, std::string>> actions = {
      {"menuHelpApplicationHelp:", "https://www.example.invalid/redirect.php?page=help&version=2.0.8&bundle=Lumivex"},
      {"menuHelpCheckForUpdates:", "page=updates&"},
      {"menuHelpTechSupport:", "page=support&"},
      {"menuHelpBlog:", "page=blog&"},
      {"menuHelpVisitDownloadsPage:", "https://downloads.example.invalid/"},
  };
  for (const auto& [action, expected] : actions) {
    // Without this the loop below would read the address left by the previous action.
    fs::remove(record);
    // Sent by name, as a menu item sends it, so a missing registration of the selector fails too.
    mApp->performSelector_withObject(NSSelectorFromString(NSString::fromUTF8(action)), nil);
    std::string opened;
    // The opener runs as a separate process, so the file appears some time later. Polls every 10
    // ms for up to about 5 seconds and stops at the first non-empty line.
    for (int i = 0; i < 500 && opened.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(record);
      std::getline(in, opened);
    }
    // A search within the line: the first case gives the whole address, the others just the part
    // that tells the pages apart.
    EXPECT_NE(opened.find(expected), std::string::npos) << opened;
  }
}

// ---- Components chosen before the application starts

TEST(AppControllerComponents, TheStoredChoiceDecidesWhatIsRegisteredAndBothAreLogged) {
  Testing::UserLibrary prefs("lumivex-app-components");
  // The two flags get opposite values, so that swapping them could not go unnoticed.
  AppController::class_setLoadPanecatchVDIG(YES);
  AppController::class_setLoadVintrel(NO);
  EXPECT_TRUE(AppController::class_loadPanecatchVDIG());
  EXPECT_FALSE(AppController::class_loadVintrel());
  // A fresh process reads the file the flags were written to at once.
  EXPECT_EQ(Testing::RunTestInChild("AppControllerComponents.DISABLED_ChildLogsItsChoice",
                                    {"LUMIVEX_USER_LIBRARY=" + prefs.path().string()}),
            0);
}

// The prefix keeps this out of ordinary runs. The test above starts it by its full name, with the
// folder holding the flags in the environment.
TEST(AppControllerComponents, DISABLED_ChildLogsItsChoice) {
  std::vector<std::string> lines;
  // Has to be in place before the import, which logs the choice while it runs.
  asl::SetObserver([&](const asl::Message& m) { lines.push_back(m.text); });
  import_AppController();
  // The observer refers to the local vector, so it is removed before that goes out of scope.
  asl::SetObserver({});
  // Each line as logged, with the newline the logger adds.
  auto has = [&](const char* text) {
    // Compares whole lines, not parts of them.
    return std::find(lines.begin(), lines.end(), std::string(text) + "\n") != lines.end();
  };
  EXPECT_TRUE(has("Lumivex: loading Panecatch.VDIG.component"));
  EXPECT_TRUE(has("Lumivex: not loading Vintrel.component"));
  EXPECT_FALSE(has("Lumivex: loading Vintrel.component"));
  EXPECT_TRUE(has("Lumivex::VintrelLoader"));
  // Hands the result to the parent, which sees just the exit status and expects 0.
  if (::testing::Test::HasFailure()) std::exit(1);
}

}  // namespace
