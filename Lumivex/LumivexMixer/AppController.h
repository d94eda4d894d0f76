// AppController: the application's delegate and the owner of its timing. It builds the master output (the
// shared camera) when the main nib makes it, wires the mixer, cross-fader and monitor panel together when
// launching has finished, drives them from one 1/90 s timer in three phases (camera A, camera B, the mix),
// restores and saves the user's settings, and at quit leaves a black frame in the shared camera.
//
// Its collaborators are outlets set from the nibs and reached by message: an outlet that is not connected
// takes every message and does nothing, so the application runs (and publishes) with whatever is there.
#pragma once

#include <AppKit/AppKit.h>
#include <CoreX/CoreElapsedTime.h>
#include <memory>
#include <string>
#include <LumivexQCamOutput/QCamOutputCam.h>

// Links the controller in and does what comes before the application object: the logger, the component
// registration the user chose, the shared camera client. The program calls it first.
bool import_AppController();

class CameraPublisherProcess;

class AppController : public NSObject {
  NS_DECLARE_CLASS(AppController, NSObject)

public:
  AppController();
  ~AppController() override;
  id init() override;

  // Links and sets up the modules the controller builds on; runs once, at the class's first message.
  static void initialize();

  // Component flags, read and written straight in the user defaults; a change counts at the next start.
  static BOOL class_loadPanecatchVDIG();
  static BOOL class_loadVintrel();
  static void class_setLoadPanecatchVDIG(BOOL load);
  static void class_setLoadVintrel(BOOL load);
  BOOL loadPanecatchVDIG() const { return class_loadPanecatchVDIG(); }
  void setLoadPanecatchVDIG(BOOL load) { class_setLoadPanecatchVDIG(load); }
  BOOL loadVintrel() const { return class_loadVintrel(); }
  void setLoadVintrel(BOOL load) { class_setLoadVintrel(load); }

  // The camera documents go to: the selected segment of the target control (0 camera A, 1 camera B).
  NSInteger dropTarget() const;
  void setDropTarget(NSInteger target);
  id currentReflectorTarget() const;
  BOOL isAwake() const { return didAwakeFromMainMenuNib(); }

  void showPreferencesPanel(id sender);
  // The monitor panel lives in the second nib, so the main menu reaches it here: the panel back on the
  // screen (orderFront:, which lets its view take frames again), its output window opened or closed, and
  // that window full screen.
  void showMonitorPanel(id sender);
  void mixWindowToggle(id sender);
  void mixWindowToggleFullscreen(id sender);
  // Where the monitor panel opens: beside the main window, within the screen.
  void placeMonitorBesideMainWindow();
  void mixController_AB_Changed(id sender);

  // Nib loading and the application's notifications.
  void awakeFromNib();
  void awakeFromMainMenuNib();
  void applicationDidFinishLaunching(NSNotification* notification);
  void applicationWillTerminate(NSNotification* notification);
  void applicationDidBecomeActive(NSNotification* notification);
  void applicationDidResignActive(NSNotification* notification);
  BOOL applicationShouldTerminateAfterLastWindowClosed(NSApplication* application);

  void loadPreferences();
  void savePreferences();

  // The master clock's tick.
  void appMasterTimeClock(NSTimer* timer);

  // Documents and command texts.
  BOOL application_openFile(NSApplication* application, NSString* path);
  BOOL applicationCommandString(NSString* text);
  void fileOpen(id sender);
  void fileOpenA(id sender);
  void fileOpenB(id sender);
  void fileOpenCamera(id cameraView);

  // Help menu pages.
  void launchAppWebPageByID(NSString* page);
  void menuHelpApplicationHelp(id sender);
  void menuHelpCheckForUpdates(id sender);
  void menuHelpTechSupport(id sender);
  void menuHelpBlog(id sender);
  void menuHelpVisitDownloadsPage(id sender);

  BOOL didAwakeFromMainMenuNib() const { return _didAwakeFromMainMenuNib; }
  void setDidAwakeFromMainMenuNib(BOOL flag) { _didAwakeFromMainMenuNib = flag; }
  BOOL didAwakeFromMoreObjectsNib() const { return _didAwakeFromMoreObjectsNib; }
  void setDidAwakeFromMoreObjectsNib(BOOL flag) { _didAwakeFromMoreObjectsNib = flag; }
  NSArray* moreObjectsTopLevel() const { return _moreObjectsTopLevel; }
  void setMoreObjectsTopLevel(NSArray* objects);
  NSNib* moreObjectsNib() const { return _moreObjectsNib; }
  void setMoreObjectsNib(NSNib* nib);

  // Outlets (not retained).
  NSWindow* camWindow() const { return _camWindow; }
  void setCamWindow(NSWindow* window) { _camWindow = window; }
  id titleDesign() const { return _titleDesign; }
  void setTitleDesign(id design) { _titleDesign = design; }
  id mixMonitor() const { return _mixMonitor; }
  void setMixMonitor(id monitor) { _mixMonitor = monitor; }
  NSPanel* preferencesPanel() const { return _preferencesPanel; }
  void setPreferencesPanel(NSPanel* panel) { _preferencesPanel = panel; }
  NSSegmentedControl* targetCamera() const { return _targetCamera; }
  void setTargetCamera(NSSegmentedControl* control) { _targetCamera = control; }
  id reflectCamViewA() const { return _reflectCamViewA; }
  void setReflectCamViewA(id view) { _reflectCamViewA = view; }
  id reflectCamViewB() const { return _reflectCamViewB; }
  void setReflectCamViewB(id view) { _reflectCamViewB = view; }
  id mixController_AB() const { return _mixController_AB; }
  void setMixController_AB(id mixer) { _mixController_AB = mixer; }
  id fadeController() const { return _fadeController; }
  void setFadeController(id fader) { _fadeController = fader; }

  // For the tests: the clock's phase and start, the master output.
  int masterMixTick() const { return _masterMix_AB_Tick; }
  CoreElapsedTime& masterTimeClock() { return _masterTimeClock; }
  NSTimer* masterTimer() const { return mTimer; }
  QCamOutFinal& masterOutput() { return _masterOutput; }
  const Q_2vuy_format& masterOutputFormat() const { return _masterOutputFormat; }

private:
  void startMasterTimer();
  void commitBlackFrame();
  // Says why the master output has no shared camera (AppController_SharedCamera.cpp).
  void reportClosedSharedCamera();
  // The settings as the controls, the mixer and the monitor hold them now, into the user defaults, which
  // write what changed: once a second and at quit, so that a crash loses at most the last second's.
  void keepPreferences();
  void startCameraPublisher();
  void cameraPublisherSaid(const std::string& line);

  NSWindow* _camWindow = nullptr;
  id _titleDesign = nullptr;
  id _mixMonitor = nullptr;
  NSPanel* _preferencesPanel = nullptr;
  NSSegmentedControl* _targetCamera = nullptr;
  id _reflectCamViewA = nullptr;
  id _reflectCamViewB = nullptr;
  id _mixController_AB = nullptr;
  id _fadeController = nullptr;
  NSTimer* mTimer = nullptr;  // retained
  int _masterMix_AB_Tick = 0;
  NS::Ref<NSNumber> mPhaseNumbers[3];  // the ticks' arguments, made once rather than at 90 ticks a second
  QCamOutFinal _masterOutput;
  Q_2vuy_format _masterOutputFormat;
  CoreElapsedTime _masterTimeClock;
  BOOL _didAwakeFromMainMenuNib = NO;
  BOOL _didAwakeFromMoreObjectsNib = NO;
  NSArray* _moreObjectsTopLevel = nullptr;  // retained
  NSNib* _moreObjectsNib = nullptr;         // retained
  std::unique_ptr<CameraPublisherProcess> mCameraPublisher;  // the mix as a PipeWire camera, launch to quit
};

// The address a Help page is opened at: the redirect endpoint of the product's web site (the user default
// "ProductWebSite" followed by "/redirect.php") with the page word, the version and the bundle word; nil when
// no web site is set.
NSString* AppWebPageAddress(NSString* page);
// The download pages (the user default "ProductDownloadsPage"); nil when none is set.
NSString* AppDownloadsPageAddress();
