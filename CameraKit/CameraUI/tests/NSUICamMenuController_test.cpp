#include <CameraUI/CamAvailablePopupButton.h>
#include <CameraUI/NSUICamMenuController.h>

#include <CoreQ/QCameraGrabCGContext.h>
#include <QuickTime/SyntheticCamera.h>
#include <QuickTime/VideoCaptureDevice.h>

#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sends the menu's choice on to the grabber, as the play controller does, and remembers the answers.
class CameraPanel : public NSObject {
  NS_DECLARE_CLASS(CameraPanel, NSObject)

public:
  void cameraDeviceInputChanged(id sender) {
    auto* menu = dynamic_cast<NSUICamMenuController*>(sender);
    answers.push_back(menu && grabber && menu->changeCameraGrabberDevice(grabber));
  }
  void camMenuControllerDidSelectCameraDeviceName(NSString* name) { named.push_back(name ? name->utf8() : "nil"); }
  QCameraGrabberBase* grabber = nullptr;
  std::vector<bool> answers;
  std::vector<std::string> named;
};

class ChangeCounter : public NSObject {
  NS_DECLARE_CLASS(ChangeCounter, NSObject)

public:
  void changed(NSNotification* n) { senders.push_back(n->object()); }
  std::vector<id> senders;
};

}  // namespace

NS_DEFINE_CLASS(CameraPanel, c) {
  c.method("cameraDeviceInputChanged:", &CameraPanel::cameraDeviceInputChanged);
  c.method("camMenuControllerDidSelectCameraDeviceName:", &CameraPanel::camMenuControllerDidSelectCameraDeviceName);
}
NS_DEFINE_CLASS(ChangeCounter, c) { c.method("changed:", &ChangeCounter::changed); }

namespace {

using InputIterator = QCameraGrabberBase::InputIterator;

std::string Text(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void SetName(Str63 name, const std::string& text) {
  name[0] = UInt8(text.size());
  std::memcpy(name + 1, text.data(), text.size());
}

// A frame has arrived once the middle row of the bitmap holds colour.
bool HasPicture(const QCameraGrabCGContext& grabber) {
  const auto& bitmap = grabber.mCamContext;
  if (!bitmap.mImageDataBytes) return false;
  const UInt8* row = bitmap.mImageDataBytes + size_t(bitmap.mImageHeight / 2) * bitmap.mImageRowBytes;
  for (size_t x = 0; x < bitmap.mImageWidth; ++x)
    if (row[x * 4 + 1] | row[x * 4 + 2] | row[x * 4 + 3]) return true;
  return false;
}

// "device|input" of the grabber's camera, "(none)" without one.
std::string Current(QCameraGrabberBase& grabber) {
  InputIterator it;
  return grabber.GetCurrentCamera(it) ? Text(it.deviceName) + "|" + Text(it.inputName) : "(none)";
}

// The titles of a menu: "-" a separator, "*" before an item that is on, "~" before a disabled one.
std::vector<std::string> Titles(NSMenu* menu) {
  std::vector<std::string> titles;
  for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
    NSMenuItem* item = menu->itemAtIndex(i);
    if (item->isSeparatorItem()) {
      titles.push_back("-");
      continue;
    }
    std::string t = item->state() == NSControlStateValueOn ? "*" : "";
    if (!item->isEnabled()) t += "~";
    titles.push_back(t + item->title()->utf8());
  }
  return titles;
}

// One camera panel: a camera menu ("Open..." and the anchor separator), its controller and its grabber.
struct Panel {
  NS::Ref<NSMenu> menu = NS::Ref<NSMenu>::Adopt(NSMenu::alloc()->initWithTitle("Camera"_ns));
  NS::Ref<NSUICamMenuController> controller = NS::Ref<NSUICamMenuController>::Adopt(NSUICamMenuController::new_());
  NS::Ref<CameraPanel> target = NS::Ref<CameraPanel>::Adopt(CameraPanel::new_());
  QCameraGrabCGContext grabber;

  Panel() {
    menu->addItemWithTitle_action_keyEquivalent("Open..."_ns, nullptr, ""_ns);
    NSMenuItem* anchor = NSMenuItem::separatorItem();
    menu->addItem(anchor);
    controller->setCameraMenuSeparator(anchor);
    controller->setTarget(target);
    controller->setAction("cameraDeviceInputChanged:"_sel);
    target->grabber = &grabber;
  }
  OSErr Open() {
    const OSErr err = grabber.OpenInitialize(QRect{0, 0, 240, 320}, k32ARGBPixelFormat, nullptr);
    return err != noErr ? err : grabber.StartRecord();
  }
  std::vector<std::string> Titles() { return ::Titles(menu); }
  // Chooses the item of that title as the user does.
  bool Choose(const std::string& title) {
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
      if (menu->itemAtIndex(i)->title()->utf8() == title) {
        menu->performActionForItemAtIndex(i);
        return true;
      }
    return false;
  }
};

// Only synthetic cameras and the fake V4L2 nodes a test makes take part.
class CameraMenu : public ::testing::Test {
protected:
  void SetUp() override {
    ::unsetenv(QuickTimeEngine::kSyntheticCameraVariable);
    ::unsetenv(QuickTimeEngine::kSyntheticCameraNameVariable);
    NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
        mChanges, "changed:"_sel, NSUICamMenuController_AvailableCamerasChangedNotification, nil);
  }
  void TearDown() override {
    NSNotificationCenter::defaultCenter()->removeObserver(mChanges);
    QuickTimeEngine::SetVideoNodeProbeForTesting(nullptr);
    ::unsetenv(QuickTimeEngine::kSyntheticCameraVariable);
    ::unsetenv(QuickTimeEngine::kSyntheticCameraNameVariable);
  }
  static void Cameras(const char* value) { ::setenv(QuickTimeEngine::kSyntheticCameraVariable, value, 1); }
  static void Model(const char* name) { ::setenv(QuickTimeEngine::kSyntheticCameraNameVariable, name, 1); }
  // A V4L2 node in the device folder: "name|input|input..." (the probe reads it; nothing opens it).
  void Node(const std::string& file, const std::string& description) {
    std::ofstream(mFolder.path() / file) << description;
    QuickTimeEngine::SetVideoNodeProbeForTesting(
        [](const std::string& path, std::string* name, std::vector<std::string>* inputs) {
          std::ifstream in(path);
          std::getline(in, *name, '|');
          inputs->clear();
          for (std::string input; std::getline(in, input, '|');) inputs->push_back(input);
          return !name->empty();
        });
  }

  Testing::TemporaryFolder mFolder{"camera-menu"};
  Testing::ScopedEnvironment mDevices{"LUMIVEX_VIDEO_DEVICE_DIR", mFolder.path().c_str()};
  NS::Ref<ChangeCounter> mChanges = NS::Ref<ChangeCounter>::Adopt(ChangeCounter::new_());
};

TEST_F(CameraMenu, TheMenuListsTheInputsAfterItsAnchorAndMarksTheOneInUse) {
  Cameras("2");
  Panel p;
  ASSERT_EQ(p.Open(), noErr);
  p.controller->updateForCameraGrabber(&p.grabber);
  EXPECT_EQ(p.Titles(), (std::vector<std::string>{"Open...", "-", "No Camera", "-", "*Synthetic Camera Bars",
                                                  "Synthetic Camera Stripes", "Synthetic Camera 2 Bars",
                                                  "Synthetic Camera 2 Stripes"}));
  EXPECT_STREQ(p.controller->cameraDeviceInputName()->UTF8String(), "Synthetic Camera Bars");
  EXPECT_EQ(p.controller->cachedCammeraGrabber(), &p.grabber);

  // Stopped, the grabber has no channel: "No Camera" is marked and the inputs are listed unmarked.
  ASSERT_TRUE(p.grabber.StopCamera());
  p.controller->updateForCameraGrabber(&p.grabber);
  EXPECT_EQ(p.Titles(), (std::vector<std::string>{"Open...", "-", "*No Camera", "-", "Synthetic Camera Bars",
                                                  "Synthetic Camera Stripes", "Synthetic Camera 2 Bars",
                                                  "Synthetic Camera 2 Stripes"}));
  EXPECT_STREQ(p.controller->cameraDeviceInputName()->UTF8String(), "No Camera");
}

TEST_F(CameraMenu, WithoutAnyCameraTheMenuSaysSo) {
  Panel p;
  Testing::ReportCapture reports;
  EXPECT_NE(p.Open(), noErr);
  p.controller->updateForCameraGrabber(&p.grabber);
  EXPECT_EQ(p.Titles(), (std::vector<std::string>{"Open...", "-", "*No Camera", "-", "~No camera found"}));
  // A grabber that was never opened, or none at all, reads the same.
  Panel fresh;
  fresh.controller->updateForCameraGrabber(nullptr);
  EXPECT_EQ(fresh.Titles(), (std::vector<std::string>{"Open...", "-", "*No Camera", "-", "~No camera found"}));
}

TEST_F(CameraMenu, InputsOfOurOwnOutputDevicesAreNeverListed) {
  // The device plug-in's camera, a capture card showing our output on one input, and a camera.
  Node("video0", "Lumivex Mix Output|Camera");
  Node("video1", "Capture Card|Composite|Program (Lumivex)");
  Cameras("1");
  Panel p;
  // Opened on the synthetic camera itself: the fake nodes cannot be opened.
  InputIterator synthetic;
  synthetic.device = 2;
  SetName(synthetic.deviceName, "Synthetic Camera");
  synthetic.input = 1;
  SetName(synthetic.inputName, "Synthetic Camera Stripes");
  ASSERT_EQ(p.grabber.OpenInitialize(QRect{0, 0, 240, 320}, k32ARGBPixelFormat, &synthetic), noErr);
  p.controller->updateForCameraGrabber(&p.grabber);
  EXPECT_EQ(p.Titles(), (std::vector<std::string>{"Open...", "-", "No Camera", "-", "Composite",
                                                  "Synthetic Camera Bars", "*Synthetic Camera Stripes"}));
}

TEST_F(CameraMenu, WithThePlaceholderFlagNoCameraTakesTheAnchorsPlaceOnce) {
  Cameras("1");
  Panel p;
  ASSERT_EQ(p.Open(), noErr);
  p.controller->setRemoveCameraMenuSeparatorPlaceholder(YES);
  for (int rebuild = 0; rebuild < 3; ++rebuild) {
    p.controller->updateForCameraGrabber(&p.grabber);
    EXPECT_EQ(p.Titles(), (std::vector<std::string>{"Open...", "No Camera", "-", "*Synthetic Camera Bars",
                                                    "Synthetic Camera Stripes"}))
        << "rebuild " << rebuild;
    EXPECT_STREQ(p.controller->cameraMenuSeparator()->title()->UTF8String(), "No Camera");
  }
}

TEST_F(CameraMenu, ChoosingFromTheMenuSwitchesStopsAndReopensTheCamera) {
  Cameras("2");
  Panel p;
  p.controller->setDelegate(p.target);
  ASSERT_EQ(p.Open(), noErr);
  p.controller->updateForCameraGrabber(&p.grabber);

  ASSERT_TRUE(p.Choose("Synthetic Camera 2 Stripes"));
  EXPECT_EQ(p.target->answers, std::vector<bool>{true});
  EXPECT_EQ(Current(p.grabber), "Synthetic Camera 2|Synthetic Camera 2 Stripes");
  EXPECT_EQ(p.Titles().back(), "*Synthetic Camera 2 Stripes");
  EXPECT_EQ(mChanges->senders, std::vector<id>{p.controller.get()});

  // The input in use again: nothing to do, nothing posted.
  ASSERT_TRUE(p.Choose("Synthetic Camera 2 Stripes"));
  EXPECT_EQ(p.target->answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(mChanges->senders.size(), 1u);

  // "No Camera" stops the camera and keeps it from opening itself again.
  ASSERT_TRUE(p.Choose("No Camera"));
  EXPECT_EQ(p.target->answers.back(), true);
  EXPECT_EQ(p.grabber.mVideoChannel, nullptr);
  EXPECT_FALSE(p.grabber.mAutoOpenCameraPluggedIn);
  EXPECT_FLOAT_EQ(p.grabber.mAutoOpenRetrySeconds, 1.0f);
  EXPECT_EQ(p.Titles()[2], "*No Camera");

  // From no camera, the chosen input opens.
  ASSERT_TRUE(p.Choose("Synthetic Camera Stripes"));
  EXPECT_EQ(p.target->answers.back(), true);
  EXPECT_EQ(Current(p.grabber), "Synthetic Camera|Synthetic Camera Stripes");
  EXPECT_EQ(mChanges->senders.size(), 3u);

  // Next and previous walk the inputs and rebuild the menu.
  EXPECT_TRUE(p.controller->useNextCameraGrabberDevice(&p.grabber));
  EXPECT_EQ(Current(p.grabber), "Synthetic Camera 2|Synthetic Camera 2 Bars");
  EXPECT_STREQ(p.controller->cameraDeviceInputName()->UTF8String(), "Synthetic Camera 2 Bars");
  EXPECT_TRUE(p.controller->usePrevCameraGrabberDevice(&p.grabber));
  EXPECT_EQ(Current(p.grabber), "Synthetic Camera|Synthetic Camera Stripes");
  EXPECT_EQ(p.Titles()[5], "*Synthetic Camera Stripes");

  // The delegate hears of each selection from the main run loop, not while the menu is busy.
  const size_t heard = p.target->named.size();
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  ASSERT_GT(p.target->named.size(), heard);
  EXPECT_EQ(p.target->named.back(), "Synthetic Camera Stripes");
}

TEST_F(CameraMenu, TwoCamerasOfOneModelFeedAAndBEachFromItsOwnMenu) {
  Cameras("2");
  Model("Desk Camera");
  Panel a, b;
  ASSERT_EQ(a.Open(), noErr);
  ASSERT_EQ(b.Open(), noErr);
  a.controller->updateForCameraGrabber(&a.grabber);
  b.controller->updateForCameraGrabber(&b.grabber);
  // Both grabbers start on the default camera; the inputs of one name show their device.
  EXPECT_EQ(b.Titles(), (std::vector<std::string>{"Open...", "-", "No Camera", "-",
                                                  "*Desk Camera Bars (Desk Camera)", "Desk Camera Stripes (Desk Camera)",
                                                  "Desk Camera Bars (Desk Camera #2)",
                                                  "Desk Camera Stripes (Desk Camera #2)"}));

  // B takes the second camera's input of the same name as A's.
  ASSERT_TRUE(b.Choose("Desk Camera Bars (Desk Camera #2)"));
  EXPECT_EQ(b.target->answers, std::vector<bool>{true});
  EXPECT_EQ(Current(b.grabber), "Desk Camera #2|Desk Camera Bars");
  EXPECT_EQ(Current(a.grabber), "Desk Camera|Desk Camera Bars");
  EXPECT_STREQ(b.controller->cameraDeviceInputName()->UTF8String(), "Desk Camera Bars");
  EXPECT_STREQ(b.controller->cameraDeviceName()->UTF8String(), "Desk Camera #2");
  EXPECT_EQ(b.Titles()[6], "*Desk Camera Bars (Desk Camera #2)");
  // A's menu followed B's change and still marks its own camera.
  EXPECT_EQ(a.Titles()[4], "*Desk Camera Bars (Desk Camera)");
  EXPECT_EQ(a.Titles()[6], "Desk Camera Bars (Desk Camera #2)");

  // Both deliver frames, each from its own device.
  for (Panel* p : {&a, &b}) {
    bool framed = false;
    for (int tick = 0; tick < 200 && !framed; ++tick) {
      ASSERT_EQ(p->grabber.Idle(), noErr);
      framed = HasPicture(p->grabber);
      if (!framed) usleep(5000);
    }
    EXPECT_TRUE(framed);
  }

  // A can go over to the second camera's other input while B keeps its own.
  ASSERT_TRUE(a.Choose("Desk Camera Stripes (Desk Camera #2)"));
  EXPECT_EQ(Current(a.grabber), "Desk Camera #2|Desk Camera Stripes");
  EXPECT_EQ(Current(b.grabber), "Desk Camera #2|Desk Camera Bars");
}

TEST_F(CameraMenu, ReportsWhatIsMissing) {
  Testing::ReportCapture reports;
  Panel p;
  EXPECT_EQ(p.controller->cameraDeviceInputName(), nullptr);
  EXPECT_EQ(reports.Containing("_cameraDeviceInputName"), 1u);
  EXPECT_FALSE(p.controller->changeCameraGrabberDevice(&p.grabber));
  // An anchor outside any menu.
  NS::Ref<NSMenuItem> loose = NS::Ref<NSMenuItem>::Adopt(NSMenuItem::new_());
  p.controller->setCameraMenuSeparator(loose);
  p.controller->updateForCameraGrabber(&p.grabber);
  EXPECT_EQ(reports.Containing(" code : cameraMenu"), 1u);
}

TEST(CamAvailablePopupButton, TheFirstSourceItemWiresTheOthers) {
  struct Case {
    const char* what;
    std::vector<const char*> items;  // "-" a separator
    std::vector<bool> wired;         // per item after the first source item
    std::vector<const char*> reports;
  } cases[] = {
      {"sources after the first one", {"Sources", "Camera", "-", "Clip A", "Clip B", "-", "Clip C"}, {true, false, true}, {}},
      {"only the first source", {"Sources", "Camera", "-", "Clip A"}, {}, {}},
      {"no source item", {"Sources", "Camera", "-"}, {}, {"[self itemAtIndex:kCamAvail_FirstItem]", " code : firstSourceItem"}},
  };
  for (const auto& c : cases) {
    Testing::ReportCapture reports;
    auto popUp = NS::Ref<CamAvailablePopupButton>::Adopt(
        static_cast<CamAvailablePopupButton*>(CamAvailablePopupButton::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20))));
    for (const char* title : c.items) {
      if (std::string(title) == "-") popUp->menu()->addItem(NSMenuItem::separatorItem());
      else popUp->addItemWithTitle(NSString::stringWithUTF8String(title));
    }
    auto target = NS::Ref<CameraPanel>::Adopt(CameraPanel::new_());
    if (popUp->numberOfItems() > kCamAvail_FirstItem) {
      popUp->itemAtIndex(kCamAvail_FirstItem)->setTarget(target);
      popUp->itemAtIndex(kCamAvail_FirstItem)->setAction("cameraDeviceInputChanged:"_sel);
      EXPECT_STREQ(popUp->availableMenuItem()->title()->UTF8String(), "Camera") << c.what;
    }
    popUp->awakeFromNib();
    for (size_t i = 0; i < c.wired.size(); ++i) {
      NSMenuItem* item = popUp->itemAtIndex(kCamAvail_FirstItem + 1 + NSInteger(i));
      EXPECT_EQ(item->target() == target.get() && item->action() == "cameraDeviceInputChanged:"_sel, c.wired[i])
          << c.what << ", item " << i;
    }
    const auto lines = reports.VerifyLines();
    ASSERT_EQ(lines.size(), c.reports.size()) << c.what;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.reports[i]), std::string::npos) << lines[i];
  }
}

}  // namespace
