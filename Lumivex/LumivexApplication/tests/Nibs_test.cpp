// The application's nibs: every class exists, every action and binding reaches something that answers it,
// every localisable text is bound to the language table, and loading the main nib (which loads
// "MoreObjects") connects every outlet and action the controllers are specified with.
#include "LumivexNibClasses.h"

#include <AppKit/AppKit.h>
#include <CameraUI/CamAvailablePopupButton.h>
#include <CameraUI/NSUICamMenuController.h>
#include <CameraUI/QCamPlayController.h>
#include <CameraUI/QCamReflecterView.h>
#include <CocoaX/CocoaGraphics/NSUIMaskImageViewController.h>
#include <CocoaX/CocoaQuartzUI/NUCIButton.h>
#include <CocoaX/UICocoaControls/NSUIMovieSlider.h>
#include <CocoaX/UICocoaControls/NSUIScrubControl.h>
#include <LumivexCocoaUI/LumiReflecterView.h>
#include <LumivexCocoaUI/LumiTitleDesign.h>
#include <LumivexCocoaUI/LumivexOutView.h>
#include <LumivexCocoaUI/LumivexWindow.h>
#include <LumivexCocoaUI/MixMonitorPanel.h>
#include <LumivexCocoaUI/NUColorWellWithTransparency.h>
#include <LumivexCocoaUI/UILocalLanguageController.h>
#include <LumivexMixer/AppController.h>
#include <LumivexMixer/MixController.h>
#include <LumivexMixer/XFadeController.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the nib as a plain property list, so the two ApplicationNibs tests can look at its entries
// without making a single object. A nib absent from the main bundle, data that does not parse and
// a root that is not a dictionary all come back as nil, which the callers assert against.
NSDictionary* NibFile(const char* name) {
  NSString* path = NSBundle::mainBundle()->pathForResource_ofType(NSString::fromUTF8(name), "nib"_ns);
  NSData* data = path ? NSData::dataWithContentsOfFile(path) : nil;
  return data ? dynamic_cast<NSDictionary*>(NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
                    data, 0, nullptr, nullptr))
              : nil;
}

// A missing key and a value of another type both give the empty string, so callers can read an
// optional entry and test it with empty() instead of checking for nil first.
std::string Text(id value) {
  auto* s = dynamic_cast<NSString*>(value);
  return s ? s->utf8() : "";
}

// The classes the nibs name, linked as the program links them.
void ImportClasses() { ASSERT_TRUE(import_LumivexNibClasses()); }

// The first item of the menu or its submenus that sends the action.
NSMenuItem* FindMenuItem(NSMenu* menu, const char* action) {
  // The recursion passes an item's submenu unchecked, so a null menu has to end the loop at once;
  // that is the usual case, an item that opens nothing.
  for (NSInteger i = 0; menu && i < menu->numberOfItems(); ++i) {
    NSMenuItem* item = menu->itemAtIndex(i);
    // The item is compared before its submenu is searched, so the search runs depth first in the
    // order of the menu, and of two items with the same action the earlier one is returned.
    if (item->action() == NSSelectorFromString(NSString::fromUTF8(action))) return item;
    if (NSMenuItem* found = FindMenuItem(item->submenu(), action)) return found;
  }
  return nil;
}

// Checks the nib files as data: class names are looked up in the runtime and selectors are asked
// of the classes. A misspelt name is therefore reported by nib and class, before the loading tests
// would trip over it.
TEST(ApplicationNibs, EveryClassActionAndBindingResolves) {
  ImportClasses();
  NS::AutoreleasePool pool;
  struct Nib {
    // The file does not say here what class its owner has, so each nib is paired with the class
    // whose methods its "File's Owner" connections must find.
    const char* name;
    const char* owner;
  };
  for (const Nib nib : {Nib{"MainMenu", "NSApplication"}, Nib{"MoreObjects", "AppController"},
                        Nib{"UILocalizationPanel", "UILocalizationPanelController"},
                        Nib{"UILocalizationNibbler", "UILocalizationNibbler"},
                        Nib{"LumivexPlugInsNibbler", "LumivexPlugInsNibbler"}}) {
    SCOPED_TRACE(nib.name);
    NSDictionary* file = NibFile(nib.name);
    ASSERT_NE(file, nil);
    // Connections may point at these two names without an entry under "objects", so the map starts
    // with them. Without the first, connections to the owner would be skipped below as unknown
    // ends instead of being checked.
    std::map<std::string, std::string> classes = {{"File's Owner", nib.owner}, {"Application", "NSApplication"}};
    for (id entry : *static_cast<NSArray*>(file->objectForKey("objects"_ns))) {
      auto* object = static_cast<NSDictionary*>(entry);
      const std::string cls = Text(object->objectForKey("class"_ns));
      // A missing class is noted and the loop goes on, so one run lists all of them. The name is
      // recorded all the same; a connection that leads to it then stops the test at the assertion
      // below.
      EXPECT_NE(NSClassFromString(NSString::fromUTF8(cls)), nullptr) << cls;
      classes[Text(object->objectForKey("id"_ns))] = cls;
    }
    for (id entry : *static_cast<NSArray*>(file->objectForKey("connections"_ns))) {
      auto* connection = static_cast<NSDictionary*>(entry);
      // An end reached through a key path ("File's Owner._mixController_AB") is checked by loading.
      if (!classes.count(Text(connection->objectForKey("destination"_ns)))) continue;
      // The count() test above must come first: operator[] on an unknown destination would add it
      // with an empty class name, and the class assertion would then fail for an end that is left
      // to the loading tests.
      const std::string destination = classes[Text(connection->objectForKey("destination"_ns))];
      Class cls = NSClassFromString(NSString::fromUTF8(destination));
      ASSERT_NE(cls, nullptr) << destination;
      if (id action = connection->objectForKey("action"_ns)) {
        // The question is put to the class about its instances, so no controller or view has to be
        // created to know that the action would be answered.
        EXPECT_TRUE(cls->instancesRespondToSelector(NSSelectorFromString(static_cast<NSString*>(action))))
            << destination << " " << Text(action);
      }
      // The language table answers every key path: its texts are looked up by key path, not by property.
      if (id keyPath = destination == "UILocalLanguageController" ? nil : connection->objectForKey("keyPath"_ns)) {
        // The whole key path is taken as one selector, so this passes for a single property with a
        // getter of the same name. A path of several steps, such as "a.b", would be looked up as a
        // method called "a.b" and fail.
        EXPECT_TRUE(cls->instancesRespondToSelector(NSSelectorFromString(static_cast<NSString*>(keyPath))))
            << destination << " " << Text(keyPath);
      }
    }
  }
}

// The main nib loaded as the program loads it (it loads "MoreObjects"), in a sandbox of its own.
class MainNib : public ::testing::Test {
protected:
  // The classes are imported before the nib is instantiated, because the nib finds them by name.
  // The controller is not made here: the nib makes it and connects it as the application's
  // delegate, which is where it is picked up. A failed assertion here keeps the test body from
  // running, but TearDown still runs.
  void SetUp() override {
    ImportClasses();
    app = NSApplication::sharedApplication();
    NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle("MainMenu"_ns, nil);
    ASSERT_NE(nib, nil);
    NSArray* made = nil;
    ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(app, &made));
    // The fixture keeps the array of top level objects, so the windows and controllers made by the
    // nib stay alive for the whole test body.
    objects = made;
    // Balances the alloc above; the objects made from the nib do not need it any more.
    nib->release();
    controller = dynamic_cast<AppController*>(app->delegate());
    ASSERT_NE(controller.get(), nullptr);
  }
  void TearDown() override {
    // The language table and the application are shared by the whole process, so both are reset
    // even after a failed test. Otherwise the next test would start with translated titles, or
    // with the delegate of a fixture that is gone.
    UILocalLanguageController::language()->setSettingsDictionary(nil);
    app->setDelegate(nil);
    // Named semaphores stay in the system after the process ends, so the two names under this stem
    // are removed: for process 4242 they are LumivexNibs_4242_0 and LumivexNibs_4242_1. The result
    // is ignored, since a name that was not created is no failure.
    for (int n = 0; n < 2; ++n) sem_unlink((stem + "_" + std::to_string(n)).c_str());
  }

  // The order of these members matters. The folder and the stem come before the environment
  // variables that are set from them. Destruction runs backwards: the nib's objects are let go
  // first, then the pool is drained, then the controller goes, and the variables and folders last,
  // so the controller still has its sandbox while it is torn down.
  Testing::TemporaryFolder sandbox{"lumivex-nibs"};
  Testing::UserLibrary user{"lumivex-nibs-user"};
  // The process id keeps test processes that run at the same time from sharing semaphores.
  std::string stem = "LumivexNibs_" + std::to_string(getpid());
  Testing::ScopedEnvironment camera{"LUMIVEX_SHARED_CAMERA_FOLDER", sandbox.path().c_str()};
  Testing::ScopedEnvironment semaphores{"LUMIVEX_SHARED_CAMERA_SEMAPHORES", stem.c_str()};
  NS::Ref<AppController> controller;  // outlives the nib's controls, which are bound to it
  NS::AutoreleasePool pool;
  NSApplication* app = nullptr;
  NS::Ref<NSArray> objects;
};

TEST_F(MainNib, TheMainNibConnectsTheControllerAndLoadsTheSecondNibOnce) {
  EXPECT_TRUE(controller->didAwakeFromMainMenuNib());
  EXPECT_TRUE(controller->didAwakeFromMoreObjectsNib());
  // Outlets are read by name through key-value coding, so a plain list of names covers outlets of
  // any type, and a failure names the one that is nil.
  for (const char* outlet : {"_camWindow", "_titleDesign", "_preferencesPanel", "_targetCamera", "_reflectCamViewA",
                             "_reflectCamViewB", "_mixController_AB", "_fadeController"})
    EXPECT_NE(controller->valueForKey(NSString::fromUTF8(outlet)), nil) << outlet;
  // The monitor panel of the second nib reaches the mixer of the first and back; the camera views feed
  // its levels panel.
  auto* monitor = dynamic_cast<MixMonitorPanel*>(controller->mixMonitor());
  auto* mixer = dynamic_cast<MixController*>(controller->mixController_AB());
  // Both casts give null when the nib made an object of another class, and the lines below call
  // through them.
  ASSERT_TRUE(monitor && mixer);
  // The two objects come from different nibs, so the link is checked from both ends: one direction
  // can be connected while the other is forgotten.
  EXPECT_EQ(mixer->mixMonitorPanel(), static_cast<id>(monitor));
  EXPECT_EQ(monitor->mixController(), static_cast<id>(mixer));
  // Panel and mixer must hold the very same button, not two alike: a click in the panel then
  // changes the button that the mixer has as its own outlet.
  EXPECT_EQ(monitor->allowNewCameraConnectionsOptionButton(), mixer->allowCameraConnections());
  EXPECT_EQ(monitor->singleBufferedOutputOptionButton(), mixer->fastBufferingMode());
  for (const char* outlet : {"textureController", "mixWindow", "mixMonitorView", "mixWindowView", "_mixWindowConstraint",
                             "surfaceSharingController", "textureMatrixController",
                             "applyTextureMatrixToIOSurfaceBroadcastButton"})
    EXPECT_NE(monitor->valueForKey(NSString::fromUTF8(outlet)), nil) << outlet;
  for (auto* view : {controller->reflectCamViewA(), controller->reflectCamViewB()})
    EXPECT_NE(dynamic_cast<LumiReflecterView*>(view)->histogramView, nullptr);
  EXPECT_EQ(controller->targetCamera()->segmentCount(), 2);
  // Segments count from 0, so index 1 is the second of the two.
  EXPECT_EQ(controller->targetCamera()->labelForSegment(1)->utf8(), "Camera B");

  // Each camera panel: its skin, its play controller's camera menu, sources pop-up and adjustment controls.
  const std::pair<id, const char*> panels[] = {{controller->reflectCamViewA(), "CameraA"},
                                               {controller->reflectCamViewB(), "CameraB"}};
  // Both panels have the same structure, so a connection crossed between them would still be
  // non-null. The skin name and the comparison of the menu's target with this panel's own play
  // controller are what tell A from B.
  for (auto [view, skin] : panels) {
    auto* panel = dynamic_cast<QCamReflecterView*>(view);
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->camImagePDF(), skin);
    QCamPlayController* play = panel->_camController;
    ASSERT_NE(play, nullptr) << skin;
    ASSERT_NE(play->_cameraMenuController, nullptr) << skin;
    // A separator that belongs to a menu shows that the camera menu itself was connected, not just
    // the outlet to its separator.
    EXPECT_NE(play->_cameraMenuController->cameraMenuSeparator()->menu(), nil) << skin;
    EXPECT_EQ(play->_cameraMenuController->target(), play) << skin;
    ASSERT_NE(play->mAvailablePopupButton, nullptr) << skin;
    // Tag 0 marks the one entry that is a word to translate; in the test of localisable texts
    // below, nonzero tags in such a pop-up mark names of resources.
    EXPECT_EQ(play->mAvailablePopupButton->availableMenuItem()->tag(), 0) << skin;
    for (const char* control : {"_EnabledButton", "_ResetButton", "_BrightnessSlider", "_ContrastSlider", "_GammaSlider",
                                "_BlackLevelSlider", "_WhiteLevelSlider", "_SaturationSlider", "_LowLightButton"})
      EXPECT_NE(play->valueForKey(NSString::fromUTF8(control)), nil) << skin << " " << control;
  }

  // The title design's text: a large bold face, centred, white, and the design told of every edit.
  auto* titleDesign = dynamic_cast<LumiTitleDesign*>(controller->titleDesign());
  ASSERT_NE(titleDesign, nullptr);
  NSTextView* text = titleDesign->_titleTextView;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->string()->utf8(), "$(TITLE)");
  EXPECT_EQ(text->font()->fontName()->utf8(), "DejaVu Sans Bold");
  EXPECT_EQ(text->font()->pointSize(), 56);
  EXPECT_EQ(text->alignment(), NSTextAlignmentCenter);
  // With components from 0 to 1 the sum reaches 3 only for 1 + 1 + 1, which is white; yellow, for
  // example, gives 2.
  EXPECT_EQ(text->textColor()->redComponent() + text->textColor()->greenComponent() + text->textColor()->blueComponent(), 3);
  EXPECT_EQ(text->delegate(), titleDesign);
}

// Texts that are names, not words, and so stay as they are in every language.
const std::map<std::string, std::set<std::string>> kNames = {
    {"MainMenu", {"appItem" /* the program's name */, "camWindow" /* titled with the program's name */}},
    {"LumivexPlugInsNibbler", {"payload0Name", "payload1Name", "payload2Name", "payload3Name", "payload4Name"}},
};

// A base class counts as a kind of itself. An unknown or empty class name is of no kind, so it
// gives false here, and the first test is the one that reports it.
bool IsKindOf(const std::string& cls, Class base) {
  Class c = NSClassFromString(NSString::fromUTF8(cls));
  return c && c->isSubclassOfClass(base);
}

// Every text a nib shows: button, cell, menu item and window titles, labels (text fields that are not
// edited), segment labels. Hardware-look buttons are left out (their title names their picture), and so are
// menu items whose title names a picture or a resource (the sources pop-ups, the mask presets).
TEST(ApplicationNibs, EveryLocalisableTextIsBoundToTheLanguageTable) {
  // Works in passes, and their order matters: collect the objects and the language tables, then
  // the bindings and the senders whose titles are names, then widen those names to whole pop-ups,
  // and only then demand a binding for each text that is left.
  ImportClasses();
  NS::AutoreleasePool pool;
  for (const char* name : {"MainMenu", "MoreObjects", "UILocalizationPanel", "UILocalizationNibbler", "LumivexPlugInsNibbler"}) {
    SCOPED_TRACE(name);
    NSDictionary* file = NibFile(name);
    ASSERT_NE(file, nil);
    std::map<std::string, NSDictionary*> entries;
    std::set<std::string> language;  // ids of the language table
    for (id entry : *static_cast<NSArray*>(file->objectForKey("objects"_ns))) {
      auto* object = static_cast<NSDictionary*>(entry);
      entries[Text(object->objectForKey("id"_ns))] = object;
      if (IsKindOf(Text(object->objectForKey("class"_ns)), UILocalLanguageController::class_()))
        language.insert(Text(object->objectForKey("id"_ns)));
    }
    std::map<std::string, std::set<std::string>> bound;  // id -> bindings to the language table
    std::set<std::string> names = kNames.count(name) ? kNames.at(name) : std::set<std::string>{};
    for (id entry : *static_cast<NSArray*>(file->objectForKey("connections"_ns))) {
      auto* c = static_cast<NSDictionary*>(entry);
      const std::string source = Text(c->objectForKey("source"_ns)), action = Text(c->objectForKey("action"_ns));
      // A binding counts only when it leads to a language table; a title bound to some other
      // object would still not follow the language.
      if (c->objectForKey("binding"_ns) && language.count(Text(c->objectForKey("destination"_ns))))
        bound[source].insert(Text(c->objectForKey("binding"_ns)));
      // Senders of these two actions have titles that are used as names, so translating them would
      // break the lookup. They must be in the set before the menus are walked, because a menu is
      // recognised as a sources pop-up by a member already listed.
      if (action == "selectSourceByName:" || action == "setImageNamedBySenderTitle:") names.insert(source);
    }
    // In a sources pop-up every item with a tag but 0 names a resource; only the first takes the action in
    // the nib, the others get it when the pop-up wakes.
    for (const auto& [ident, menu] : entries) {
      // Objects without an "items" array give null here, so members stays empty; none_of is true
      // for an empty list and the object is passed over.
      auto* items = dynamic_cast<NSArray*>(menu->objectForKey("items"_ns));
      std::vector<std::string> members;
      // A reference is the object's id behind one leading character; dropping that gives the key
      // used in entries and names.
      for (NSUInteger i = 0; items && i < items->count(); ++i) members.push_back(Text(items->objectAtIndex(i)).substr(1));
      if (std::none_of(members.begin(), members.end(), [&](const std::string& m) { return names.count(m) > 0; })) continue;
      // Take items tagged 0, 1 and 2 where the one tagged 1 has the action: it is already exempt,
      // the one tagged 2 joins it here, and the one tagged 0 must still be bound. An item without
      // a tag is treated like tag 0.
      for (const auto& m : members)
        if (auto* tag = dynamic_cast<NSNumber*>(entries[m]->objectForKey("tag"_ns)); tag && tag->integerValue() != 0)
          names.insert(m);
    }
    int texts = 0;
    for (id entry : *static_cast<NSArray*>(file->objectForKey("objects"_ns))) {
      auto* object = static_cast<NSDictionary*>(entry);
      const std::string ident = Text(object->objectForKey("id"_ns)), cls = Text(object->objectForKey("class"_ns));
      if (names.count(ident)) continue;
      const bool separator = object->objectForKey("separatorItem"_ns) != nil;
      // An entry without "editable" counts as not edited, so a text field is taken for a label
      // unless the nib says otherwise.
      const bool edited = object->objectForKey("editable"_ns) && NS::UnboxBool(object->objectForKey("editable"_ns));
      std::vector<std::string> needs;
      // Labels, title and value exclude one another, in that order. A control with two labels
      // needs "segment.0.label" and "segment.1.label", and its title, if it has one, is not asked
      // for.
      if (auto* labels = dynamic_cast<NSArray*>(object->objectForKey("labels"_ns))) {
        for (NSUInteger i = 0; i < labels->count(); ++i) needs.push_back("segment." + std::to_string(i) + ".label");
      } else if (!Text(object->objectForKey("title"_ns)).empty() && !separator &&
                 !IsKindOf(cls, NUCIButton::class_()) && !IsKindOf(cls, NSMenu::class_())) {
        // A menu's own title is left out above because the item that opens the menu carries the
        // binding; the test of retitling below shows that the text reaches the submenu too.
        needs.push_back("title");
      } else if (!Text(object->objectForKey("stringValue"_ns)).empty() && IsKindOf(cls, NSTextField::class_()) && !edited) {
        needs.push_back("value");
      }
      // A tool tip is asked for in addition to whatever the chain above found, so a button with a
      // title and a tool tip needs two bindings.
      if (auto* properties = dynamic_cast<NSDictionary*>(object->objectForKey("properties"_ns)))
        if (properties->objectForKey("toolTip"_ns)) needs.push_back("toolTip");
      for (const auto& binding : needs) {
        // An element with no binding at all gets an empty set from bound[ident], and so fails. The
        // dot in the suffix comparison keeps whole steps apart: "x.title" satisfies "title", while
        // "subtitle" does not.
        ++texts;
        // A segment's binding is named by its whole key path, which ends with "segment.<n>.label".
        const bool found = std::any_of(bound[ident].begin(), bound[ident].end(),
                                       [&](const std::string& b) { return b == binding || b.ends_with("." + binding); });
        EXPECT_TRUE(found) << ident << " (" << cls << ") shows a text its " << binding
                           << " binding to the language table would give";
      }
    }
    // Guards against passing for nothing: if the keys read above stopped matching the nib format,
    // no text would be found and no check would run.
    EXPECT_GT(texts, 0);
  }
}

// What the Parts have the controllers connected to in the main nibs: outlets by name, and the target and
// action each control sends.
TEST_F(MainNib, EveryOutletAndActionTheControllersAreSpecifiedWithIsConnected) {
  auto* mixer = dynamic_cast<MixController*>(controller->mixController_AB());
  auto* fader = dynamic_cast<XFadeController*>(controller->fadeController());
  ASSERT_TRUE(mixer && fader);
  // One row for each object, with the names of the outlets it must have; the owner string is there
  // for the failure message.
  struct Outlets {
    const char* owner;
    NSObject* object;
    std::vector<const char*> names;
  };
  std::vector<Outlets> outlets = {
      {"MixController", mixer,
       {"crossFadeSliderView", "_allowCameraConnections", "_fastBufferingMode", "_mixCamViewA", "_mixCamViewB",
        "_titleDesign", "_mixVerticalSlider", "_mixRamp", "_mixStep", "_mixWipe", "_mixTwoUp", "_mixPIP",
        "_mixGradient", "_mixMaskController", "_mixMonitorPanel"}},
      {"XFadeController", fader,
       {"_fadeNowMenuItem", "_fadeNormalMenuItem", "_fadeLeftMenuItem", "_fadeRightMenuItem", "_switchLeftMenuItem",
        "_switchRightMenuItem", "crossFadeSliderView", "_fadeLeftButton", "_fadeRightButton", "_mixController"}},
      {"NSUIMaskImageViewController", mixer->mixMaskController(),
       {"outletContrastSlider", "outletBrightnessSlider", "outletInvertButton", "outletImageView"}},
      {"LumiTitleDesign", static_cast<NSObject*>(controller->titleDesign()),
       {"_titleTextView", "_heightSlider", "_blurSlider", "titleColorWell", "backgroundColorWellA",
        "backgroundColorWellB"}},
  };
  for (id view : {controller->reflectCamViewA(), controller->reflectCamViewB()}) {
    auto* camera = dynamic_cast<LumiReflecterView*>(view);
    // The rows below read the camera's members while they are being built, so a view of another
    // class has to stop the test here.
    ASSERT_NE(camera, nullptr);
    outlets.push_back({"LumiReflecterView", camera,
                       {"_camController", "_previewButton", "_movieSlider", "_sourceNone", "_sourceImage", "_sourceLive",
                        "_sourceMovie", "_scrubControl", "_titleText", "_titleDesign", "_titleEnable",
                        "titleBackgroundColorWell"}});
    outlets.push_back({"QCamPlayController", camera->_camController,
                       {"_cameraMenuController", "mAvailablePopupButton", "_playButton", "_pauseButton",
                        "_loopedButton"}});
    outlets.push_back({"NSUIScrubControl", camera->_scrubControl, {"_grossSlider"}});
  }
  for (const auto& o : outlets) {
    // Catches an object that is itself missing before its outlets are asked for; the rows are
    // filled from getters and casts that may give null.
    ASSERT_NE(o.object, nullptr) << o.owner;
    for (const char* name : o.names) EXPECT_NE(o.object->valueForKey(NSString::fromUTF8(name)), nil) << o.owner << " " << name;
  }
  auto* mask = dynamic_cast<NSUIMaskImageViewController*>(mixer->mixMaskController());
  EXPECT_NE(mask->outletImageView()->outletPresets(), nullptr);
  // The mask editor is shown, in the main window.
  EXPECT_FALSE(mask->isHiddenOrHasHiddenAncestor());
  // A view that was left out of the window would have no window at all, so this also shows that
  // the editor was placed.
  EXPECT_EQ(mask->window(), controller->camWindow());
  EXPECT_GE(mask->outletImageView()->frame().size.width, 160);

  // Controls: whom they tell, and with what.
  struct Sends {
    const char* control;
    id sender;
    id target;
    const char* action;
  };
  // Menu items are found by their action, so for them the comparison of the action cannot fail
  // once an item is found; what is really tested is that the item exists and whom it tells. For
  // the sliders, buttons and views both comparisons count.
  std::vector<Sends> sends = {
      {"crossFadeSlow menu item", FindMenuItem(app->mainMenu(), "crossFadeSlow:"), fader, "crossFadeSlow:"},
      {"fadeLeftSlow menu item", FindMenuItem(app->mainMenu(), "fadeLeftSlow:"), fader, "fadeLeftSlow:"},
      {"fadeRightSlow menu item", FindMenuItem(app->mainMenu(), "fadeRightSlow:"), fader, "fadeRightSlow:"},
      {"monitor menu item", FindMenuItem(app->mainMenu(), "showMonitorPanel:"), controller.get(), "showMonitorPanel:"},
      {"output window menu item", FindMenuItem(app->mainMenu(), "mixWindowToggle:"), controller.get(),
       "mixWindowToggle:"},
      {"full screen menu item", FindMenuItem(app->mainMenu(), "mixWindowToggleFullscreen:"), controller.get(),
       "mixWindowToggleFullscreen:"},
      {"mask brightness", mask->outletBrightnessSlider(), mask, "imageChanged:"},
      {"mask contrast", mask->outletContrastSlider(), mask, "imageChanged:"},
      {"mask invert", mask->outletInvertButton(), mask, "imageChanged:"},
      {"mask editor", mask, mixer, "mixModeMaskChanged:"},
  };
  // Both cameras must tell themselves: a control of camera A whose target is camera B has the
  // right action and fails on the target.
  for (id view : {controller->reflectCamViewA(), controller->reflectCamViewB()}) {
    auto* camera = dynamic_cast<LumiReflecterView*>(view);
    sends.push_back({"movie slider", camera->_movieSlider, camera, "movieSliderChanged:"});
    sends.push_back({"scrub control", camera->_scrubControl, camera, "movieScrubControlChanged:"});
    sends.push_back({"title field", camera->_titleText, camera, "titleTextChanged:"});
  }
  for (NSButton* button : {mixer->mixRamp(), mixer->mixStep(), mixer->mixWipe(), mixer->mixTwoUp(), mixer->mixPIP(),
                           mixer->mixGradient()})
    sends.push_back({"transition button", button, mixer, "mixModeButtonChanged:"});
  for (const auto& s : sends) {
    // Stops at a control that was not found. The check of key equivalents further down relies on
    // this, as it uses the slow fade items without testing them again.
    ASSERT_NE(s.sender, nil) << s.control;
    // Target and action are read by key because the senders are of unrelated classes, menu items,
    // controls and views among them, with no common type that offers both.
    EXPECT_EQ(s.sender->valueForKey("target"_ns), s.target) << s.control;
    id action = s.sender->valueForKey("action"_ns);
    // A control without an action gives nil, which is turned into a null selector instead of being
    // unboxed; it then differs from the expected one and is reported under the control's name.
    EXPECT_EQ(action ? NS::Boxing<SEL>::Unbox(action) : nullptr, NSSelectorFromString(NSString::fromUTF8(s.action)))
        << s.control;
  }
  // The slow fades have keys; the title fields can be typed into and tell the camera as the user types.
  for (const char* action : {"crossFadeSlow:", "fadeLeftSlow:", "fadeRightSlow:"})
    EXPECT_EQ(FindMenuItem(app->mainMenu(), action)->keyEquivalent()->length(), 1u) << action;
  for (id view : {controller->reflectCamViewA(), controller->reflectCamViewB()}) {
    NSTextField* field = dynamic_cast<LumiReflecterView*>(view)->_titleText;
    EXPECT_TRUE(field->isEditable());
    EXPECT_TRUE(field->isContinuous());
  }
}

// Choosing a language retitles every kind of bound element: labels, button and cell titles, segment labels,
// tool tips, window titles, menu items and the menus they open.
TEST_F(MainNib, ALanguageRetitlesEveryKindOfBoundElement) {
  auto* mixer = dynamic_cast<MixController*>(controller->mixController_AB());
  auto* monitor = dynamic_cast<MixMonitorPanel*>(controller->mixMonitor());
  auto* camera = dynamic_cast<LumiReflecterView*>(controller->reflectCamViewA());
  ASSERT_TRUE(mixer && monitor && camera);
  // The item is looked up by its English title, so this must happen before the language is
  // changed; the pointer is kept because the title will no longer match afterwards.
  NSMenuItem* mixerItem = app->mainMenu()->itemWithTitle("Mixer"_ns);
  ASSERT_NE(mixerItem, nil);
  NSButtonCell* fill = dynamic_cast<NSButtonCell*>(monitor->mixWindowConstraintMatrix()->cellWithTag(0));
  ASSERT_NE(fill, nil);
  struct Element {
    const char* keyPath;
    const char* english;
    // A function and not a stored string, since each text is read three times: before the change,
    // under the new language and after the return to English.
    std::function<std::string()> shown;
  };
  const std::vector<Element> elements = {
      {"mainWindow.source.preview.title", "Preview", [&] { return camera->_previewButton->title()->utf8(); }},
      {"mainWindow.documents.target.segment.1.label", "Camera B",
       [&] { return controller->targetCamera()->labelForSegment(1)->utf8(); }},
      {"mainWindow.source.play.toolTip", "Play", [&] { return camera->_camController->_playButton->toolTip()->utf8(); }},
      {"monitor.window.title", "Lumivex Monitor", [&] { return monitor->title()->utf8(); }},
      {"monitor.constraint.fill.title", "Fill", [&] { return fill->title()->utf8(); }},
      {"menu.mixer.title", "Mixer", [&] { return mixerItem->submenu()->title()->utf8(); }},
      {"menu.mixer.slowFade.title", "Slow Fade",
       [&] { return FindMenuItem(app->mainMenu(), "crossFadeSlow:")->title()->utf8(); }},
  };
  NSMutableDictionary* language = NSMutableDictionary::dictionary();
  for (const auto& e : elements) {
    // The English text is checked first, so that a later difference can be put down to the
    // dictionary. The entry made for it is the same text behind a tilde:
    // "monitor.constraint.fill.title" maps to "~Fill", which no untranslated element shows.
    EXPECT_EQ(e.shown(), e.english) << e.keyPath;
    language->setObject_forKey(NSString::fromUTF8(std::string("~") + e.english), NSString::fromUTF8(e.keyPath));
  }
  // No event loop runs between this call and the check, so the elements must have been retitled by
  // the time it returns.
  UILocalLanguageController::language()->setSettingsDictionary(language);
  for (const auto& e : elements) EXPECT_EQ(e.shown(), std::string("~") + e.english) << e.keyPath;
  // Without a dictionary the elements must go back to English, which shows that the original texts
  // were not lost when they were replaced.
  UILocalLanguageController::language()->setSettingsDictionary(nil);
  for (const auto& e : elements) EXPECT_EQ(e.shown(), e.english) << e.keyPath;
}

}  // namespace
