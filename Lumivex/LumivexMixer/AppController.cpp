/*
 * Runs the application from start to quit: it registers classes and components, wakes two nibs,
 * restores preferences, drives the mixer from a repeating timer and shuts everything down.
 * import_AppController does the one-time set-up before the application object exists, and
 * awakeFromNib works in two stages told apart by flags. applicationDidFinishLaunching loads the
 * preferences, gives the mixer its output, starts it, and then starts the timer and the camera
 * publisher. The timer passes a phase of 0 to 2 to the mixer and about once a second saves the
 * preferences, which applicationWillTerminate does a last time. One table describes most
 * preferences for both loading and saving.
 */
#include "AppController.h"

#include "AppController_Commands.h"
#include "AppController_Messages.h"
#include "CameraPublisherProcess.h"

#include "MixController.h"
#include "XFadeController.h"

#include <CocoaX/CocoaFoundation/NSUIPersistentPrefs.h>
#include <CocoaX/UIParamMapping/NSUIBookmarksController.h>
#include <CocoaX/UIParamMapping/NSUIDesignCodes.h>
#include <CocoaX/UIParamMapping/NSUIParamMapping.h>
#include <CoreX/CoreMachDebugLog.h>
#include <LumivexQCamOutput/LumivexSharedCamera.h>
#include <LumivexQCamOutput/QCamOutputLockedWrite.h>
#include <QuickTime/Movies.h>

#include <algorithm>
#include <cstring>

using namespace AppControllerMessages;

namespace {

// The two rates belong together: 90 ticks a second over 30 frames a second makes 3 ticks per
// frame, the modulus used in appMasterTimeClock. Changing one means changing the others.
constexpr double kMixFramesPerSecond = 30.0;
constexpr NSTimeInterval kMasterTimerInterval_s = 1.0 / 90.0;

// The preferences of the camera views, the mixer and the title design, by the outlet path they are kept
// under. Numbers go through setIntValue:, texts through setStringValue:, slider texts through
// setDoubleValue:, colours through setColor4DParam:.
enum class PrefKind { Number, Text, SliderText, Color };
// An enumerator stands in for the object because the table is constant while the outlets are
// connected at run time; OwnerOf looks the object up when it is needed.
enum class PrefOwner { CameraViewA, CameraViewB, Mixer, TitleDesign };
// Only one default counts per row: number for PrefKind::Number, text for the other three kinds.
// The unused one is 0 or nullptr.
struct Pref {
  const char* key;
  PrefOwner owner;
  const char* control;  // the owner's outlet
  PrefKind kind;
  int number;
  const char* text;
};
// A row is both loaded and saved, so a new preference needs only a new row here. The key is just
// the name in the user defaults and is not parsed as a path; the control is found through owner
// and control. Changing a key leaves the value stored under the old one unread.
const Pref kPrefs[] = {
    {"_reflectCamViewA->_previewButton", PrefOwner::CameraViewA, "_previewButton", PrefKind::Number, 0, nullptr},
    {"_reflectCamViewA->_titleEnable", PrefOwner::CameraViewA, "_titleEnable", PrefKind::Number, 1, nullptr},
    {"_reflectCamViewA->_titleText", PrefOwner::CameraViewA, "_titleText", PrefKind::Text, 0, "CAM A TITLE"},
    {"_reflectCamViewB->_previewButton", PrefOwner::CameraViewB, "_previewButton", PrefKind::Number, 0, nullptr},
    {"_reflectCamViewB->_titleEnable", PrefOwner::CameraViewB, "_titleEnable", PrefKind::Number, 1, nullptr},
    {"_reflectCamViewB->_titleText", PrefOwner::CameraViewB, "_titleText", PrefKind::Text, 0, "CAM B TITLE"},
    {"_mixController_AB->_allowCameraConnections", PrefOwner::Mixer, "_allowCameraConnections", PrefKind::Number, 1,
     nullptr},
    {"_titleDesign->_heightSlider", PrefOwner::TitleDesign, "_heightSlider", PrefKind::SliderText, 0, "1.0"},
    {"_titleDesign->_blurSlider", PrefOwner::TitleDesign, "_blurSlider", PrefKind::SliderText, 0, "0.5"},
    {"_titleDesign->titleColorWell", PrefOwner::TitleDesign, "titleColorWell", PrefKind::Color, 0,
     "rgba(1.0,1.0,1.0,0.8)"},
    {"_titleDesign->backgroundColorWellA", PrefOwner::TitleDesign, "backgroundColorWellA", PrefKind::Color, 0,
     "rgba(0.0,0.0,1.0,0.33)"},
    {"_titleDesign->backgroundColorWellB", PrefOwner::TitleDesign, "backgroundColorWellB", PrefKind::Color, 0,
     "rgba(0.0,0.0,1.0,0.33)"},
};
// The result is nil while the outlet is not connected. The return after the switch is reached only
// by a value outside the enum.
id OwnerOf(const AppController* controller, PrefOwner owner) {
  switch (owner) {
    case PrefOwner::CameraViewA: return controller->reflectCamViewA();
    case PrefOwner::CameraViewB: return controller->reflectCamViewB();
    case PrefOwner::Mixer: return controller->mixController_AB();
    case PrefOwner::TitleDesign: return controller->titleDesign();
  }
  return nil;
}

// These two are kept outside the table because they are not simple control values: the title text
// is stored as an archive, and the transition is asked of the mixer.
const char* const kTitleTextViewKey = "_titleDesign->_titleTextView";
const char* const kMixTransitionKey = "mixTransition";

NSString* Text(const char* utf8) { return NSString::stringWithUTF8String(utf8); }

BOOL StoredFlag(NSString* key, BOOL byDefault) {
  // The cast turns a missing value, or one of another class such as a string, into null, and the
  // default is then used.
  auto* number = dynamic_cast<NSNumber*>(NSUserDefaults::standardUserDefaults()->objectForKey(key));
  return number ? number->boolValue() : byDefault;
}

void StoreFlag(NSString* key, BOOL flag) {
  NSUserDefaults* defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObject_forKey(NSNumber::numberWithBool(flag), key);
  // Written out at once because the loader flags are acted on only at the next start, when
  // AppControllerLoader reads them again.
  defaults->synchronize();
}

// The component registration before main, and the application's shared camera client.
struct AppControllerLoader {
  AppControllerLoader() {
    // The log output is chosen before the first message is written.
    CoreMachDebugLogSetUseLogger(kCoreLogOutputASL);
    NS::AutoreleasePool pool;
    // This call also runs initialize, so the classes are registered and EnterMovies has been
    // called before any component is registered. The pool is needed because this runs before the
    // application object exists.
    if (AppController::class_loadPanecatchVDIG()) {
      CoreMachDebugLog("Lumivex: loading Panecatch.VDIG.component\n");
      RegisterComponentName("Panecatch.VDIG.component");
    } else {
      CoreMachDebugLog("Lumivex: not loading Panecatch.VDIG.component\n");
    }
    if (AppController::class_loadVintrel()) {
      CoreMachDebugLog("Lumivex: loading Vintrel.component\n");
      RegisterComponentName("Vintrel.component");
    } else {
      CoreMachDebugLog("Lumivex: not loading Vintrel.component\n");
    }
  }
};
struct VintrelLoader {
  VintrelLoader() { CoreMachDebugLog("Lumivex::VintrelLoader\n"); }
};
struct SharedCameraClient {
  // The result is dropped; the call is made so that the shared client exists early.
  // applicationWillTerminate reaches it through the same function.
  SharedCameraClient() { LumivexSharedCamera(); }
};

}  // namespace

// Made in this order by the program's first call, before the application object exists. (Not as static
// objects: the platform's constants they read are made by static initialisers that run after them.)
bool import_AppController() {
  // Local statics are constructed the first time control passes them, in the order written, so
  // later calls do nothing but return true.
  static AppControllerLoader sAppControllerLoader;
  static VintrelLoader sVintrelLoader;
  static SharedCameraClient sSharedCameraClient;
  return true;
}

// The names are matched at run time, not by the compiler: "appMasterTimeClock:" here must be
// spelled as in startMasterTimer, or the timer's message finds no method.
NS_DEFINE_CLASS(AppController, c) {
  c.classMethod("class_loadPanecatchVDIG", &AppController::class_loadPanecatchVDIG);
  c.classMethod("class_loadVintrel", &AppController::class_loadVintrel);
  c.classMethod("class_setLoadPanecatchVDIG:", &AppController::class_setLoadPanecatchVDIG);
  c.classMethod("class_setLoadVintrel:", &AppController::class_setLoadVintrel);
  c.property("loadPanecatchVDIG", &AppController::loadPanecatchVDIG, &AppController::setLoadPanecatchVDIG);
  c.property("loadVintrel", &AppController::loadVintrel, &AppController::setLoadVintrel);
  c.property("dropTarget", &AppController::dropTarget, &AppController::setDropTarget);
  c.method("currentReflectorTarget", &AppController::currentReflectorTarget);
  c.method("isAwake", &AppController::isAwake);
  c.method("showPreferencesPanel:", &AppController::showPreferencesPanel);
  c.method("showMonitorPanel:", &AppController::showMonitorPanel);
  c.method("mixWindowToggle:", &AppController::mixWindowToggle);
  c.method("mixWindowToggleFullscreen:", &AppController::mixWindowToggleFullscreen);
  c.method("mixController_AB_Changed:", &AppController::mixController_AB_Changed);
  c.method("awakeFromNib", &AppController::awakeFromNib);
  c.method("awakeFromMainMenuNib", &AppController::awakeFromMainMenuNib);
  c.method("applicationDidFinishLaunching:", &AppController::applicationDidFinishLaunching);
  c.method("applicationWillTerminate:", &AppController::applicationWillTerminate);
  c.method("applicationDidBecomeActive:", &AppController::applicationDidBecomeActive);
  c.method("applicationDidResignActive:", &AppController::applicationDidResignActive);
  c.method("applicationShouldTerminateAfterLastWindowClosed:",
           &AppController::applicationShouldTerminateAfterLastWindowClosed);
  c.method("loadPreferences", &AppController::loadPreferences);
  c.method("savePreferences", &AppController::savePreferences);
  c.method("appMasterTimeClock:", &AppController::appMasterTimeClock);
  c.method("application:openFile:", &AppController::application_openFile);
  c.method("applicationCommandString:", &AppController::applicationCommandString);
  c.method("fileOpen:", &AppController::fileOpen);
  c.method("fileOpenA:", &AppController::fileOpenA);
  c.method("fileOpenB:", &AppController::fileOpenB);
  c.method("fileOpenCamera:", &AppController::fileOpenCamera);
  c.method("launchAppWebPageByID:", &AppController::launchAppWebPageByID);
  c.method("menuHelpApplicationHelp:", &AppController::menuHelpApplicationHelp);
  c.method("menuHelpCheckForUpdates:", &AppController::menuHelpCheckForUpdates);
  c.method("menuHelpTechSupport:", &AppController::menuHelpTechSupport);
  c.method("menuHelpBlog:", &AppController::menuHelpBlog);
  c.method("menuHelpVisitDownloadsPage:", &AppController::menuHelpVisitDownloadsPage);
  c.property("didAwakeFromMainMenuNib", &AppController::didAwakeFromMainMenuNib,
             &AppController::setDidAwakeFromMainMenuNib);
  c.property("didAwakeFromMoreObjectsNib", &AppController::didAwakeFromMoreObjectsNib,
             &AppController::setDidAwakeFromMoreObjectsNib);
  c.property("moreObjectsTopLevel", &AppController::moreObjectsTopLevel, &AppController::setMoreObjectsTopLevel);
  c.property("moreObjectsNib", &AppController::moreObjectsNib, &AppController::setMoreObjectsNib);
  c.property("_camWindow", &AppController::camWindow, &AppController::setCamWindow);
  c.property("_titleDesign", &AppController::titleDesign, &AppController::setTitleDesign);
  c.property("_mixMonitor", &AppController::mixMonitor, &AppController::setMixMonitor);
  c.property("_preferencesPanel", &AppController::preferencesPanel, &AppController::setPreferencesPanel);
  c.property("_targetCamera", &AppController::targetCamera, &AppController::setTargetCamera);
  c.property("_reflectCamViewA", &AppController::reflectCamViewA, &AppController::setReflectCamViewA);
  c.property("_reflectCamViewB", &AppController::reflectCamViewB, &AppController::setReflectCamViewB);
  c.property("_mixController_AB", &AppController::mixController_AB, &AppController::setMixController_AB);
  c.property("_fadeController", &AppController::fadeController, &AppController::setFadeController);
}

// ---- Class side

void AppController::initialize() {
  // The initialiser of a local static runs once, even with several threads, so the class methods
  // and init can all call this and whichever comes first does the work. EnterMovies is paired with
  // ExitMovies in applicationWillTerminate.
  static const bool once = [] {
    VERIFY(import_NSUIDesignCodes());
    VERIFY(import_NSUIParamMapping());
    VERIFY(import_NSUIBookmarksController());
    VERIFY(import_NSUIPersistentPrefs());
    VERIFY(import_AppControllerMessages());
    VERIFY(import_AppControllerCommands());
    VERIFY(import_MixController());
    VERIFY(import_XFadeController());
    EnterMovies();
    return true;
  }();
  (void)once;
}

BOOL AppController::class_loadPanecatchVDIG() {
  // The class side can be used before any instance exists, so it cannot count on init having done
  // the set-up.
  initialize();
  return StoredFlag("loadPanecatchVDIG"_ns, NO);
}

BOOL AppController::class_loadVintrel() {
  initialize();
  // Without a stored choice this component is loaded, while Panecatch.VDIG is not.
  return StoredFlag("loadVintrel"_ns, YES);
}

void AppController::class_setLoadPanecatchVDIG(BOOL load) { StoreFlag("loadPanecatchVDIG"_ns, load); }
void AppController::class_setLoadVintrel(BOOL load) { StoreFlag("loadVintrel"_ns, load); }

// ---- Construction

AppController::AppController() { _masterOutputFormat = Q_2vuy_format{0, 0, 0, Q_2vuy_format::kPixelFormat_2vuy}; }

id AppController::init() {
  initialize();
  if (!NSObject::init()) return nil;
  // Starts the one-second measure used by appMasterTimeClock. If launching takes longer than a
  // second, the first tick already does the once-a-second work.
  _masterTimeClock.Start();
  return this;
}

AppController::~AppController() {
  // Only for an object that goes away without applicationWillTerminate, which does the same and
  // sets mTimer to null so that the timer is not released twice.
  if (mTimer) {
    mTimer->invalidate();
    mTimer->release();
  }
  if (_moreObjectsTopLevel) _moreObjectsTopLevel->release();
  if (_moreObjectsNib) _moreObjectsNib->release();
}

void AppController::setMoreObjectsTopLevel(NSArray* objects) {
  // The new array is retained before the old one is released, so setting the same array again
  // cannot free it in between.
  if (objects) objects->retain();
  if (_moreObjectsTopLevel) _moreObjectsTopLevel->release();
  _moreObjectsTopLevel = objects;
}

void AppController::setMoreObjectsNib(NSNib* nib) {
  // Retains first, as in setMoreObjectsTopLevel. awakeFromNib relies on this reference when it
  // gives up its own right after the call.
  if (nib) nib->retain();
  if (_moreObjectsNib) _moreObjectsNib->release();
  _moreObjectsNib = nib;
}

// ---- Small operations

NSInteger AppController::dropTarget() const { return _targetCamera ? _targetCamera->selectedSegment() : 0; }

void AppController::setDropTarget(NSInteger target) {
  if (_targetCamera) _targetCamera->setSelectedSegment(target);
}

// Segment 0 is view A and higher segments are view B. A segmented control without a selection
// reports -1, which also gives A, as does a missing control.
id AppController::currentReflectorTarget() const { return dropTarget() <= 0 ? _reflectCamViewA : _reflectCamViewB; }

void AppController::showPreferencesPanel(id) {
  if (_preferencesPanel) _preferencesPanel->makeKeyAndOrderFront(this);
}

void AppController::showMonitorPanel(id sender) { Send(_mixMonitor, "orderFront:"_sel, sender); }
void AppController::mixWindowToggle(id sender) { Send(_mixMonitor, "mixWindowToggle:"_sel, sender); }
void AppController::mixWindowToggleFullscreen(id sender) { Send(_mixMonitor, "mixWindowToggleFullscreen:"_sel, sender); }

void AppController::applicationDidBecomeActive(NSNotification*) {
  Send(_reflectCamViewA, "setActivePreview:"_sel, NSNumber::numberWithBool(YES));
  Send(_reflectCamViewB, "setActivePreview:"_sel, NSNumber::numberWithBool(YES));
}

void AppController::applicationDidResignActive(NSNotification*) {
  Send(_reflectCamViewA, "setActivePreview:"_sel, NSNumber::numberWithBool(NO));
  Send(_reflectCamViewB, "setActivePreview:"_sel, NSNumber::numberWithBool(NO));
}

// Closing the last window therefore quits the application, and the final saving happens in
// applicationWillTerminate.
BOOL AppController::applicationShouldTerminateAfterLastWindowClosed(NSApplication*) { return YES; }

void AppController::mixController_AB_Changed(id) { AppLog("mixController_AB_Changed\n"_ns); }

// ---- Nibs

void AppController::awakeFromNib() {
  // A nib's owner is sent awakeFromNib too, so this method runs again while MoreObjects is
  // instantiated below. The flag is set before that: otherwise the nested call would take this
  // branch again and load the nib without end. Calls after the second do nothing.
  if (!didAwakeFromMainMenuNib()) {
    setDidAwakeFromMainMenuNib(YES);
    AppLog("AppController::awakeFromNib 1\n"_ns);
    awakeFromMainMenuNib();
    NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle("MoreObjects"_ns, NSBundle::mainBundle());
    if (!VERIFY(nib)) return;
    setMoreObjectsNib(nib);
    // Gives back the reference from alloc; the property's own reference keeps the nib alive for
    // the lines below.
    nib->release();
    NSArray* objects = nil;
    // Keeping the array keeps the nib's top-level objects alive as long as this controller.
    if (VERIFY(nib->instantiateWithOwner_topLevelObjects(this, &objects))) setMoreObjectsTopLevel(objects);
  } else if (!didAwakeFromMoreObjectsNib()) {
    setDidAwakeFromMoreObjectsNib(YES);
    AppLog("AppController::awakeFromNib 2\n"_ns);
    placeMonitorBesideMainWindow();
  }
}

void AppController::placeMonitorBesideMainWindow() {
  // The outlet is untyped, so the cast also covers an object that is not a window; the panel is
  // then left where it is.
  auto* panel = dynamic_cast<NSWindow*>(_mixMonitor);
  NSScreen* screen = _camWindow ? _camWindow->screen() : nil;
  if (!panel || !screen) return;
  // Right of the main window, tops level; on a screen too small for both it stays on the screen, over the
  // main window, rather than opening where nobody can reach it.
  const NSRect visible = screen->visibleFrame(), main = _camWindow->frame(), frame = panel->frame();
  constexpr CGFloat kGap = 16;
  // With a visible width of 1440 and a panel 400 wide, a main window ending at 900 puts the panel
  // at 916. One ending at 1300 would give 1316, which is cut to 1440 - 400 = 1040 and overlaps the
  // window. The outer max keeps the left edge visible when the panel is wider than the screen.
  const CGFloat x = std::max(visible.origin.x, std::min(NSMaxX(main) + kGap, NSMaxX(visible) - frame.size.width));
  // Coordinates grow upwards, so the top may not lie lower than the panel's height above the
  // bottom of the visible area. With a visible area of 0 to 900, a main window whose top is at 300
  // and a panel 500 high, the top becomes 500, not 300.
  const CGFloat top = std::max(visible.origin.y + frame.size.height, std::min(NSMaxY(main), NSMaxY(visible)));
  panel->setFrameTopLeftPoint(NSMakePoint(x, top));
}

void AppController::awakeFromMainMenuNib() {
  AppLog("AppController::awakeFromMainMenuNib\n"_ns);
  const struct {
    id view;
    const char* name;
    const char* skin;
  } views[] = {{_reflectCamViewA, "_reflectCamViewA", "CameraA"}, {_reflectCamViewB, "_reflectCamViewB", "CameraB"}};
  for (const auto& v : views) {
    // A missing view is reported by its outlet name and skipped, so the other view still gets its
    // image.
    if (!v.view) {
      AppLog("VerifyNSObject %@\n"_ns, Text(v.name));
      _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, v.name);
      continue;
    }
    Send(v.view, "setCamImagePDF:"_sel, Text(v.skin));
  }
}

// ---- Launching and the master clock

void AppController::applicationDidFinishLaunching(NSNotification* notification) {
  AppLog("AppController::applicationDidFinishLaunching: %@\n"_ns, notification);
  // The preferences come first because the next message has the mixer act on its camera
  // connections setting, whose control has to hold the stored value by then.
  loadPreferences();
  Send(_mixController_AB, "allowCameraConnectionsChanged:"_sel, this);
  // A failure is reported but does not stop the launch; the mixer is started all the same.
  if (!_masterOutput.GetOutputFormat(_masterOutputFormat)) reportClosedSharedCamera();
  // The mixer is given its output before mixStart:, so that it has somewhere to write from its
  // first frame.
  SetMasterOut(_mixController_AB, &_masterOutput);
  Send(_mixController_AB, "mixStart:"_sel, NSNumber::numberWithDouble(kMixFramesPerSecond));
  // mixStart: selects the cross-fade; the user's stored transition is applied after it, so that it counts.
  Send(_mixController_AB, "setTransition:"_sel,
       NSUserDefaultLoadKind(kMixTransitionKey, NSNumber::numberWithInt(0)).get());
  // The tick is advanced before it is used, so the first phase sent is 1, followed by 2 and 0.
  _masterMix_AB_Tick = 0;
  startMasterTimer();
  Send(_mixMonitor, "applicationDidFinishLaunching:"_sel, notification);
  Send(_mixController_AB, "applicationDidFinishLaunching:"_sel, notification);
  startCameraPublisher();
}

// After the sharing server is up, so that the publisher's first look finds the application running.
void AppController::startCameraPublisher() {
  NSBundle* bundle = NSBundle::mainBundle();
  if (!bundle) return;
  const std::string helper = bundle->bundlePath()->utf8() + "/Contents/Helpers/CMIOCaptureHost";
  NSString* plugIns = bundle->builtInPlugInsPath();
  const std::string plugIn = (plugIns ? plugIns->utf8() : std::string()) + "/Lumivex.CMIO";
  // The callback holds a plain pointer to this object, which is why applicationWillTerminate
  // destroys the publisher first, while everything the callback uses is still there.
  mCameraPublisher = std::make_unique<CameraPublisherProcess>([this](const std::string& line) {
    cameraPublisherSaid(line);
  });
  std::string error;
  // A failed start is not fatal. Its message takes the same way as a line from the running
  // publisher, into the log and, if a status can be read from it, to the monitor panel.
  if (!mCameraPublisher->Start(helper, plugIn, error)) {
    mCameraPublisher.reset();
    cameraPublisherSaid("camera not published: " + error);
  }
}

void AppController::cameraPublisherSaid(const std::string& line) {
  NSLog("Lumivex: %@\n"_ns, NSString::fromUTF8(line));
  // Every line is logged, but only a line that carries a status changes what the monitor shows.
  const std::string status = CameraPublisherProcess::StatusOfLine(line);
  if (!status.empty()) Send(_mixMonitor, "setCameraStatus:"_sel, NSString::fromUTF8(status));
}

void AppController::startMasterTimer() {
  const NSTimeInterval timerInterval_s = kMasterTimerInterval_s;
  // This constructor only creates the timer; it runs once it is added to a run loop below.
  mTimer = NSTimer::timerWithTimeInterval_target_selector_userInfo_repeats(timerInterval_s, this,
                                                                           "appMasterTimeClock:"_sel, nil, YES);
  if (!mTimer) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__,
                             " code : mTimer = [[NSTimer scheduledTimerWithTimeInterval:timerInterval_s target:self "
                             "selector:@selector(appMasterTimeClock:) userInfo:nil repeats:YES] retain]");
    return;
  }
  // mTimer owns this reference until applicationWillTerminate or the destructor releases it.
  mTimer->retain();
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  // A timer fires only in the modes it was added to. With the default mode alone, mixing would
  // stand still while a modal panel is open or a slider or menu is being tracked.
  for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
    loop->addTimer_forMode(mTimer, mode);
}

void AppController::appMasterTimeClock(NSTimer*) {
  // Runs through 0, 1, 2 and back to 0; one round of three ticks lasts 1/30 s, one frame of the
  // mix.
  _masterMix_AB_Tick = (_masterMix_AB_Tick + 1) % 3;
  // The number for each phase is made on first use and kept, which avoids creating a new object 90
  // times a second.
  NS::Ref<NSNumber>& phase = mPhaseNumbers[_masterMix_AB_Tick];
  if (!phase) phase = NSNumber::numberWithInt(_masterMix_AB_Tick);
  Send(_mixController_AB, "mixTimerTick:"_sel, phase.get());
  // The message is optional: a fade controller without this method is passed over.
  if (_fadeController && _fadeController->respondsToSelector("fastTimerTick"_sel))
    _fadeController->performSelector("fastTimerTick"_sel);
  if (_masterTimeClock.ElapsedMicroseconds() > 1000000.0) {
    // The clock restarts from now rather than moving on by exactly one second, so the period is
    // slightly longer than a second, and a delay does not lead to several catch-up rounds.
    _masterTimeClock.Start();
    Send(_mixController_AB, "oneSecondTimer"_sel);
    Send(_mixMonitor, "mixUpdated"_sel);
    keepPreferences();
  }
}

// ---- Quitting

void AppController::commitBlackFrame() {
  // Under the slot's lock like every frame; a slot a reader keeps past the wait sends the frame to the other.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Each pass asks for a slot afresh. If neither can be written, the method ends without a black
    // frame, so quitting is never held up for longer than the two waits.
    QCamOutputLockedWrite write(_masterOutput);
    if (!write.IsWritable()) continue;
    const Q_2vuy_buffer& frame = write.Buffer();
    // The loops below write 2 * _Width bytes into each of _Height rows, so a buffer that fails
    // this check is left alone and nothing is committed.
    if (!frame.HoldsItsRows()) return;
    for (int y = 0; y < frame._Height; ++y) {
      UInt8* row = frame.Row(y);
      for (int x = 0; x < frame._Width; ++x) {
        // In 2vuy two pixels share their colour bytes in the order Cb Y Cr Y: x = 0 writes bytes 0
        // (Cb) and 1 (Y), x = 1 writes bytes 2 (Cr) and 3 (Y). A chroma of 128 means no colour.
        row[2 * x] = 128;    // Cb or Cr
        row[2 * x + 1] = 0;  // Y
      }
    }
    write.Commit(false);
    return;
  }
}

void AppController::applicationWillTerminate(NSNotification* notification) {
  AppLog("AppController::applicationWillTerminate\n"_ns);
  mCameraPublisher.reset();  // the camera leaves PipeWire before the surfaces stop
  Send(_mixMonitor, "applicationWillTerminate:"_sel, notification);
  // The mix ends before commitBlackFrame below, so that black can stay as the last frame in the
  // output.
  Send(_mixController_AB, "mixEnd"_sel);
  // The timer's last save may be up to about a second old, so the final state is saved again and
  // then written out.
  keepPreferences();
  NSUserDefaults::standardUserDefaults()->synchronize();
  commitBlackFrame();
  if (mTimer) {
    mTimer->invalidate();
    mTimer->release();
    // Tells the destructor that the timer has already been given back.
    mTimer = nullptr;
  }
  ExitMovies();
  LumivexSharedCamera().InstallLocalLibraryQuickTime(LUMIVEX_Uninstall);
}

// ---- Preferences

void AppController::keepPreferences() {
  savePreferences();
  // Without a mixer or an answer from it, 0 is stored, the same value the loading code falls back
  // on.
  id transition = _mixController_AB ? Send(_mixController_AB, "transition"_sel) : nil;
  NSUserDefaultSaveObject(transition ? transition : NSNumber::numberWithInt(0), kMixTransitionKey);
  Send(_mixMonitor, "savePreferences"_sel);
}

void AppController::loadPreferences() {
  if (!import_NSUIParamMapping()) _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, " code : import_NSUIParamMapping()");
  Send(_reflectCamViewA, "loadPreferences"_sel);
  for (const Pref& p : kPrefs) {
    id control = Outlet(OwnerOf(this, p.owner), p.control);
    // A control that is not connected is skipped; savePreferences skips it too, so its stored
    // value survives.
    if (!control) continue;
    auto* asControl = dynamic_cast<NSControl*>(control);
    switch (p.kind) {
      case PrefKind::Number: {
        NS::Ref<NSNumber> n = NSUserDefaultLoadKind(p.key, NSNumber::numberWithInt(p.number));
        if (asControl) asControl->setIntValue(n->intValue());
        break;
      }
      case PrefKind::Text: {
        NS::Ref<NSString> s = NSUserDefaultLoadKind(p.key, Text(p.text));
        if (asControl) asControl->setStringValue(s);
        break;
      }
      case PrefKind::SliderText: {
        // The position is kept as text and converted here, so a stored "0.5" sets the slider to
        // 0.5; setIntValue: would lose the fraction.
        NS::Ref<NSString> s = NSUserDefaultLoadKind(p.key, Text(p.text));
        if (asControl) asControl->setDoubleValue(s->doubleValue());
        break;
      }
      case PrefKind::Color:
        // Sent to the outlet itself rather than through asControl, so a colour well is asked for
        // this selector and need not be an NSControl.
        Send(control, "setColor4DParam:"_sel, NSUserDefaultLoadKind(p.key, Text(p.text)).get());
        break;
    }
  }
  // There is no default: null means that no text was ever saved, and the text view then keeps the
  // content from its nib.
  NS::Ref<NSData> archived = NSUserDefaultLoadKind(kTitleTextViewKey, static_cast<NSData*>(nullptr));
  if (auto* textView = dynamic_cast<NSTextView*>(Outlet(_titleDesign, "_titleTextView")); textView && archived) {
    NSAttributedString* text = nil;
    // An archive that cannot be read throws. That is caught so the launch goes on; text stays nil
    // and the view ends up empty. Decoding is limited to attributed strings, so an object of
    // another class is not accepted.
    try {
      NS::Ref<NSKeyedUnarchiver> reader =
          NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(archived));
      text = dynamic_cast<NSAttributedString*>(
          reader->decodeObjectOfClasses_forKey({NSAttributedString::class_()}, "root"_ns));
    } catch (const NS::Exception&) {
      VERIFY(!"the stored title text is a keyed archive");
    }
    // Cleared first, because the stored text is appended and would otherwise follow what the view
    // already shows.
    textView->setString(""_ns);
    if (text) textView->textStorage()->appendAttributedString(text);
  }
  Send(_mixController_AB, "setTransition:"_sel,
       NSUserDefaultLoadKind(kMixTransitionKey, NSNumber::numberWithInt(0)).get());
}

void AppController::savePreferences() {
  Send(_reflectCamViewA, "savePreferences"_sel);
  for (const Pref& p : kPrefs) {
    id control = Outlet(OwnerOf(this, p.owner), p.control);
    if (!control) continue;
    auto* asControl = dynamic_cast<NSControl*>(control);
    switch (p.kind) {
      case PrefKind::Number:
        if (asControl) NSUserDefaultSaveObject(NSNumber::numberWithInt(asControl->intValue()), p.key);
        break;
      // Both kinds are stored as the control's string; only loading tells them apart.
      case PrefKind::Text:
      case PrefKind::SliderText:
        if (asControl && asControl->stringValue()) NSUserDefaultSaveObject(asControl->stringValue(), p.key);
        break;
      case PrefKind::Color:
        // Without a colour from the control nothing is written, and the value stored earlier
        // stays.
        if (id text = Send(control, "color4DParam"_sel)) NSUserDefaultSaveObject(text, p.key);
        break;
    }
  }
  if (auto* textView = dynamic_cast<NSTextView*>(Outlet(_titleDesign, "_titleTextView"))) {
    // The text storage is the view's live, mutable object. Its copy is a plain attributed string,
    // the class loadPreferences accepts when it decodes.
    NS::Ref<NSAttributedString> text =
        NS::Ref<NSAttributedString>::Adopt(static_cast<NSAttributedString*>(textView->textStorage()->copy()));
    // The archiver files its root object under the key "root", which is the key loadPreferences
    // decodes. If archiving gives no data, the earlier text stays stored.
    if (NSData* data = NSKeyedArchiver::archivedDataWithRootObject(text)) NSUserDefaultSaveObject(data, kTitleTextViewKey);
  }
}
