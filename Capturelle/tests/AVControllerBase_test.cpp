// The capture controller following devices that come and go, through the platform's own notifications:
// cameras are files in a private device folder (a stand-in probe reads each node's camera name from it),
// microphones come from a private ALSA configuration.
#include "../AVControllerCVPixelBufferOutput.h"

#include <CoreVideo/CVPixelBufferIOSurface.h>

#include <Testing/FileCameraNodes.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Text(NSString* string) { return string ? string->UTF8String() : "(nil)"; }

void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

std::vector<std::string> Texts(NSArray* strings) {
  std::vector<std::string> texts;
  for (NSUInteger i = 0; i < strings->count(); ++i)
    texts.push_back(Text(static_cast<NSString*>(strings->objectAtIndex(i))));
  return texts;
}

// A private device folder and ALSA configuration: a node file holding a name is a camera of that name, an
// empty one a node that does not capture; the configuration offers a default microphone or nothing.
class Devices {
public:
  explicit Devices(bool microphone)
      : mFolder("avcontroller"),
        mVideo("LUMIVEX_VIDEO_DEVICE_DIR", (mFolder.path() / "dev").c_str()),
        mSynthetic("LUMIVEX_SYNTHETIC_CAMERA", nullptr),
        mAlsa("ALSA_CONFIG_PATH", (mFolder.path() / "alsa.conf").c_str()) {
    std::filesystem::create_directory(mFolder.path() / "dev");
    SetMicrophone(microphone);
  }

  std::filesystem::path Node(int number) const { return mFolder.path() / "dev" / ("video" + std::to_string(number)); }
  void SetMicrophone(bool present) {
    WriteFile(mFolder.path() / "alsa.conf",
              present ? "pcm.default { type null\n hint { show on\n description \"Test Microphone\" } }\n" : "");
  }

private:
  Testing::TemporaryFolder mFolder;
  Testing::ScopedEnvironment mVideo, mSynthetic, mAlsa;
  Testing::FileCameraNodes mNodes;
};

NS::Ref<AVControllerBase> NewController() { return NS::Ref<AVControllerBase>::Adopt(AVControllerBase::new_()); }

}  // namespace

TEST(AVControllerBase, FollowsCamerasComingAndGoing) {
  Devices devices(false);
  WriteFile(devices.Node(0), "Camera A");
  NS::Ref<AVControllerBase> controller = NewController();
  controller->setDefaultInputDeviceSelections();
  EXPECT_EQ(Texts(controller->videoDeviceNames()), (std::vector<std::string>{"No Camera", "Camera A"}));
  EXPECT_EQ(Text(controller->selectedVideoDeviceName()), "Camera A");
  AVCaptureDevice* cameraA = controller->selectedVideoDevice();
  ASSERT_NE(cameraA, nullptr);

  WriteFile(devices.Node(1), "Camera B");
  ASSERT_TRUE(Testing::PumpUntil([&] { return controller->videoDevices()->count() == 2; }, 10))
      << "the new camera was not listed";
  EXPECT_EQ(Texts(controller->videoDeviceNames()), (std::vector<std::string>{"No Camera", "Camera A", "Camera B"}));
  EXPECT_EQ(controller->selectedVideoDevice(), cameraA);

  // The selected camera goes: it is deselected, and not selected again when it comes back.
  std::filesystem::remove(devices.Node(0));
  ASSERT_TRUE(Testing::PumpUntil([&] { return controller->videoDevices()->count() == 1; }, 10))
      << "the camera that went is still listed";
  EXPECT_EQ(controller->selectedVideoDevice(), nullptr);
  EXPECT_EQ(Text(controller->selectedVideoDeviceName()), "No Camera");
  EXPECT_EQ(controller->session()->inputs()->count(), 0u);
  EXPECT_EQ(Texts(controller->videoDeviceNames()), (std::vector<std::string>{"No Camera", "Camera B"}));
  WriteFile(devices.Node(0), "Camera A");
  ASSERT_TRUE(Testing::PumpUntil([&] { return controller->videoDevices()->count() == 2; }, 10));
  EXPECT_TRUE(controller->videoDevices()->containsObject(cameraA)) << "a camera that comes back is the same device";
  EXPECT_EQ(controller->selectedVideoDevice(), nullptr);

  // Once ended, the controller no longer follows.
  controller->endRecordingSession();
  WriteFile(devices.Node(2), "Camera C");
  Testing::PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(controller->videoDevices()->count(), 2u);
}

// A camera never provides audio here; the default microphone is chosen only beside a camera.
TEST(AVControllerBase, AudioSelection) {
  struct Case {
    bool camera, microphone;
  } const cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.camera ? "camera" : "no camera") + (c.microphone ? ", microphone" : ", no microphone"));
    Devices devices(c.microphone);
    if (c.camera) WriteFile(devices.Node(0), "Camera A");
    NS::Ref<AVControllerBase> controller = NewController();
    controller->setDefaultInputDeviceSelections();
    EXPECT_EQ(controller->selectedVideoDevice() != nullptr, c.camera);
    EXPECT_FALSE(controller->selectedVideoDeviceProvidesAudio());
    EXPECT_EQ(controller->audioDevices()->count(), c.microphone ? 1u : 0u);
    AVCaptureDevice* audio = controller->selectedAudioDevice();
    EXPECT_EQ(audio != nullptr, c.camera && c.microphone);
    EXPECT_EQ(controller->session()->inputs()->count(), NSUInteger(c.camera) + NSUInteger(audio != nullptr));
    if (!audio) continue;
    EXPECT_EQ(Text(audio->localizedName()), "Test Microphone");
    EXPECT_TRUE(audio->hasMediaType(AVMediaTypeAudio));

    // The microphone goes; the next device event refreshes the lists and deselects it.
    devices.SetMicrophone(false);
    WriteFile(devices.Node(1), "Camera B");
    ASSERT_TRUE(Testing::PumpUntil([&] { return controller->selectedAudioDevice() == nullptr; }, 10));
    EXPECT_EQ(controller->audioDevices()->count(), 0u);
    EXPECT_EQ(controller->session()->inputs()->count(), 1u);
    EXPECT_NE(controller->selectedVideoDevice(), nullptr);
  }
}

// A device notification queued on the main queue may run after the controller has ended and gone.
TEST(AVControllerBase, NotificationQueuedPastTheControllersEnd) {
  Devices devices(false);
  NS::Ref<AVControllerBase> controller = NewController();
  NSNotificationCenter::defaultCenter()->postNotificationName_object(AVCaptureDeviceWasConnectedNotification, nil);
  controller->endRecordingSession();
  controller = nullptr;
  Testing::PumpUntil([] { return false; }, 0.2);
}

namespace {

class Recorder : public NSObject, public AVControllerBaseDelegate {
  NS_DECLARE_CLASS(Recorder, NSObject)

public:
  void recorder_imageBufferChanged(AVControllerBase*, CVImageBufferRef buffer) override {
    if (buffer) ++frames;
  }
  void recorder_recordingError(AVControllerBase*, NSError* error) override {
    if (error) errors.push_back(error->code());
  }
  std::atomic<int> frames{0};
  std::vector<NSInteger> errors;  // on the main thread
};

NS_DEFINE_CLASS(Recorder, c) {}

}  // namespace

// The running camera goes: the controller hears of it as an error, deselects the camera and stops showing
// frames.
TEST(AVControllerCVPixelBufferOutput, CameraGoingWhileRunning) {
  Devices devices(false);
  Testing::ScopedEnvironment synthetic("LUMIVEX_SYNTHETIC_CAMERA", "1");
  Testing::ScopedEnvironment named("LUMIVEX_SYNTHETIC_CAMERA_NAME", "Running Camera");
  NS::Ref<AVControllerCVPixelBufferOutput> controller =
      NS::Ref<AVControllerCVPixelBufferOutput>::Adopt(AVControllerCVPixelBufferOutput::new_());
  NS::Ref<Recorder> recorder = NS::Ref<Recorder>::Adopt(Recorder::new_());
  controller->setDelegate(recorder.get());
  controller->beginRecordingSession();
  EXPECT_EQ(Text(controller->selectedVideoDeviceName()), "Running Camera");
  ASSERT_TRUE(Testing::PumpUntil([&] { return recorder->frames > 2; }, 20)) << "no frames";
  EXPECT_EQ(controller->videoDimensions().width, 640);
  // The getter hands out a reference of the caller's own: it outlives newer frames and the controller.
  CVImageBufferRef held = controller->copyImageBuffer();
  ASSERT_NE(held, nullptr);
  const int heldAt = recorder->frames;
  ASSERT_TRUE(Testing::PumpUntil([&] { return recorder->frames > heldAt + 2; }, 20)) << "no newer frames";

  Testing::ScopedEnvironment gone("LUMIVEX_SYNTHETIC_CAMERA", nullptr);
  WriteFile(devices.Node(0), "");  // a node event: the devices are listed again
  ASSERT_TRUE(Testing::PumpUntil([&] { return controller->selectedVideoDevice() == nullptr; }, 10))
      << "the camera that went is still selected";
  EXPECT_EQ(controller->videoDevices()->count(), 0u);
  Testing::PumpUntil([&] { return !recorder->errors.empty(); }, 5);
  // Deselected first, the camera may be closed before the session noticed it went.
  for (NSInteger code : recorder->errors) EXPECT_EQ(code, AVErrorDeviceWasDisconnected);
  const int frames = recorder->frames;
  Testing::PumpUntil([] { return false; }, 0.3);
  EXPECT_LE(recorder->frames, frames + 1) << "frames after the camera went";
  controller->endRecordingSession();
  controller->setDelegate(nullptr);
  controller = nullptr;
  Testing::PumpUntil([] { return false; }, 0.1);
  EXPECT_EQ(CVPixelBufferGetWidth(held), 640u);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(held, 0), 0);
  const auto* row = static_cast<const unsigned char*>(CVPixelBufferGetBaseAddress(held));
  ASSERT_NE(row, nullptr);
  const size_t bytes = CVPixelBufferGetBytesPerRow(held) * CVPixelBufferGetHeight(held);
  EXPECT_TRUE(std::any_of(row, row + bytes, [](unsigned char b) { return b != 0; })) << "the held frame is blank";
  CVPixelBufferUnlockBaseAddress(held, 0);
  CVBufferRelease(held);
}
