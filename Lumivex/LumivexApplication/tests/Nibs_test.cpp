// The application's nibs: every class exists, every action and binding reaches something that answers it,
// and loading the main nib (which loads "MoreObjects") connects every outlet of the application controller.
#include "LumivexNibClasses.h"

#include <AppKit/AppKit.h>
#include <CameraUI/CamAvailablePopupButton.h>
#include <CameraUI/NSUICamMenuController.h>
#include <CameraUI/QCamPlayController.h>
#include <CameraUI/QCamReflecterView.h>
#include <LumivexCocoaUI/LumiReflecterView.h>
#include <LumivexCocoaUI/LumiTitleDesign.h>
#include <LumivexCocoaUI/LumivexOutView.h>
#include <LumivexCocoaUI/LumivexWindow.h>
#include <LumivexCocoaUI/MixMonitorPanel.h>
#include <LumivexCocoaUI/NUColorWellWithTransparency.h>
#include <LumivexMixer/AppController.h>
#include <LumivexMixer/MixController.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/UserLibrary.h>

#include <gtest/gtest.h>

#include <semaphore.h>
#include <unistd.h>

#include <map>
#include <string>

namespace {

NSDictionary* NibFile(const char* name) {
  NSString* path = NSBundle::mainBundle()->pathForResource_ofType(NSString::fromUTF8(name), "nib"_ns);
  NSData* data = path ? NSData::dataWithContentsOfFile(path) : nil;
  return data ? dynamic_cast<NSDictionary*>(NSPropertyListSerialization::propertyListFromData_mutabilityOption_format_errorDescription(
                    data, 0, nullptr, nullptr))
              : nil;
}

std::string Text(id value) {
  auto* s = dynamic_cast<NSString*>(value);
  return s ? s->utf8() : "";
}

// The classes the nibs name, linked as the program links them.
void ImportClasses() { ASSERT_TRUE(import_LumivexNibClasses()); }

TEST(ApplicationNibs, EveryClassActionAndBindingResolves) {
  ImportClasses();
  NS::AutoreleasePool pool;
  struct Nib {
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
    std::map<std::string, std::string> classes = {{"File's Owner", nib.owner}, {"Application", "NSApplication"}};
    for (id entry : *static_cast<NSArray*>(file->objectForKey("objects"_ns))) {
      auto* object = static_cast<NSDictionary*>(entry);
      const std::string cls = Text(object->objectForKey("class"_ns));
      EXPECT_NE(NSClassFromString(NSString::fromUTF8(cls)), nullptr) << cls;
      classes[Text(object->objectForKey("id"_ns))] = cls;
    }
    for (id entry : *static_cast<NSArray*>(file->objectForKey("connections"_ns))) {
      auto* connection = static_cast<NSDictionary*>(entry);
      // An end reached through a key path ("File's Owner._mixController_AB") is checked by loading.
      if (!classes.count(Text(connection->objectForKey("destination"_ns)))) continue;
      const std::string destination = classes[Text(connection->objectForKey("destination"_ns))];
      Class cls = NSClassFromString(NSString::fromUTF8(destination));
      ASSERT_NE(cls, nullptr) << destination;
      if (id action = connection->objectForKey("action"_ns)) {
        EXPECT_TRUE(cls->instancesRespondToSelector(NSSelectorFromString(static_cast<NSString*>(action))))
            << destination << " " << Text(action);
      }
      // The language table answers every key path: its texts are looked up by key path, not by property.
      if (id keyPath = destination == "UILocalLanguageController" ? nil : connection->objectForKey("keyPath"_ns)) {
        EXPECT_TRUE(cls->instancesRespondToSelector(NSSelectorFromString(static_cast<NSString*>(keyPath))))
            << destination << " " << Text(keyPath);
      }
    }
  }
}

TEST(ApplicationNibs, TheMainNibConnectsTheControllerAndLoadsTheSecondNibOnce) {
  Testing::TemporaryFolder sandbox("lumivex-nibs");
  Testing::UserLibrary user("lumivex-nibs-user");
  Testing::ScopedEnvironment camera("LUMIVEX_SHARED_CAMERA_FOLDER", sandbox.path().c_str());
  Testing::ScopedEnvironment semaphores("LUMIVEX_SHARED_CAMERA_SEMAPHORES", ("LumivexNibs_" + std::to_string(getpid())).c_str());
  ImportClasses();
  NS::Ref<AppController> controller;  // outlives the nib's controls, which are bound to it
  NS::AutoreleasePool pool;
  NSApplication* app = NSApplication::sharedApplication();
  NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle("MainMenu"_ns, nil);
  ASSERT_NE(nib, nil);
  NSArray* objects = nil;
  ASSERT_TRUE(nib->instantiateWithOwner_topLevelObjects(app, &objects));
  nib->release();
  controller = dynamic_cast<AppController*>(app->delegate());
  ASSERT_NE(controller.get(), nullptr);
  EXPECT_TRUE(controller->didAwakeFromMainMenuNib());
  EXPECT_TRUE(controller->didAwakeFromMoreObjectsNib());
  for (const char* outlet : {"_camWindow", "_titleDesign", "_preferencesPanel", "_targetCamera", "_reflectCamViewA",
                             "_reflectCamViewB", "_mixController_AB", "_fadeController"})
    EXPECT_NE(controller->valueForKey(NSString::fromUTF8(outlet)), nil) << outlet;
  // The monitor panel of the second nib reaches the mixer of the first and back; the camera views feed
  // its levels panel.
  auto* monitor = dynamic_cast<MixMonitorPanel*>(controller->mixMonitor());
  auto* mixer = dynamic_cast<MixController*>(controller->mixController_AB());
  ASSERT_TRUE(monitor && mixer);
  EXPECT_EQ(mixer->mixMonitorPanel(), static_cast<id>(monitor));
  EXPECT_EQ(monitor->mixController(), static_cast<id>(mixer));
  EXPECT_EQ(monitor->allowNewCameraConnectionsOptionButton(), mixer->allowCameraConnections());
  EXPECT_EQ(monitor->singleBufferedOutputOptionButton(), mixer->fastBufferingMode());
  for (const char* outlet : {"textureController", "mixWindow", "mixMonitorView", "mixWindowView", "_mixWindowConstraint",
                             "surfaceSharingController", "textureMatrixController",
                             "applyTextureMatrixToIOSurfaceBroadcastButton"})
    EXPECT_NE(monitor->valueForKey(NSString::fromUTF8(outlet)), nil) << outlet;
  for (auto* view : {controller->reflectCamViewA(), controller->reflectCamViewB()})
    EXPECT_NE(dynamic_cast<LumiReflecterView*>(view)->histogramView, nullptr);
  EXPECT_EQ(controller->targetCamera()->segmentCount(), 2);
  EXPECT_EQ(controller->targetCamera()->labelForSegment(1)->utf8(), "Camera B");

  // Each camera panel: its skin, its play controller's camera menu, sources pop-up and adjustment controls.
  const std::pair<id, const char*> panels[] = {{controller->reflectCamViewA(), "CameraA"},
                                               {controller->reflectCamViewB(), "CameraB"}};
  for (auto [view, skin] : panels) {
    auto* panel = dynamic_cast<QCamReflecterView*>(view);
    ASSERT_NE(panel, nullptr);
    EXPECT_STREQ(panel->camImagePDF(), skin);
    QCamPlayController* play = panel->_camController;
    ASSERT_NE(play, nullptr) << skin;
    ASSERT_NE(play->_cameraMenuController, nullptr) << skin;
    EXPECT_NE(play->_cameraMenuController->cameraMenuSeparator()->menu(), nil) << skin;
    EXPECT_EQ(play->_cameraMenuController->target(), play) << skin;
    ASSERT_NE(play->mAvailablePopupButton, nullptr) << skin;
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
  EXPECT_EQ(text->textColor()->redComponent() + text->textColor()->greenComponent() + text->textColor()->blueComponent(), 3);
  EXPECT_EQ(text->delegate(), titleDesign);
  app->setDelegate(nil);
  for (int n = 0; n < 2; ++n) sem_unlink(("LumivexNibs_" + std::to_string(getpid()) + "_" + std::to_string(n)).c_str());
}

}  // namespace
