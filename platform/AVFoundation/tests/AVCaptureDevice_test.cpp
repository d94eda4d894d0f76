// Devices coming and going: cameras in a private device folder (its nodes probed by a stand-in that reads
// each node's camera name from the file), a synthetic camera taken away under a running session, and the
// ALSA capture devices of a private ALSA configuration.
#include <AVFoundation/AVFoundation.h>

#include <Testing/FileCameraNodes.h>
#include <Testing/RunLoopPump.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A nil string becomes readable text, so a comparison fails with a message instead of constructing
// a std::string from null.
std::string Text(NSString* string) { return string ? string->UTF8String() : "(nil)"; }

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// text is in the file when the function returns.
void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// A device folder of regular files named like V4L2 nodes: a file holding a name is a camera of that
// name, an empty one a node that does not capture.
class DeviceFolder {
public:
  DeviceFolder() : mFolder("avdevices"), mVariable("LUMIVEX_VIDEO_DEVICE_DIR", mFolder.path().c_str()) {}
  const std::filesystem::path& path() const { return mFolder.path(); }

private:
  // The order matters: the folder must exist before mVariable takes its path, and destruction in
  // reverse restores the environment before the folder goes.
  Testing::TemporaryFolder mFolder;
  Testing::ScopedEnvironment mVariable;
  Testing::FileCameraNodes mNodes;
};

// The connect and disconnect notifications as observers on the main queue see them.
class Announcements {
public:
  // The connection state and the thread are recorded as the notification arrives, because the
  // device may have changed again by the time a test looks.
  struct Seen {
    bool connected;
    AVCaptureDevice* device;  // retained by `mKeep`
    bool deviceConnected;
    bool onMainThread;
  };

  // Registers one observer for each of the two notifications. The blocks capture this, so the
  // object must stay in place while registered, and it must exist before the change a test waits
  // for.
  Announcements() : mKeep(NS::Ref<NSMutableArray>::Adopt(NSMutableArray::new_())) {
    for (bool connected : {true, false}) {
      NSString* name = connected ? AVCaptureDeviceWasConnectedNotification : AVCaptureDeviceWasDisconnectedNotification;
      mTokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
          name, nil, NSOperationQueue::mainQueue(), [this, connected](NSNotification* note) {
            auto* device = dynamic_cast<AVCaptureDevice*>(note->object());
            ASSERT_NE(device, nullptr);
            // Keeps the device alive for the life of this object, so later pointer comparisons
            // cannot match a new device at a reused address.
            mKeep->addObject(device);
            mSeen.push_back({connected, device, bool(device->isConnected()), bool(NSThread::isMainThread())});
          }));
    }
  }
  ~Announcements() {
    for (id token : mTokens) NSNotificationCenter::defaultCenter()->removeObserver(token);
  }

  // The next announcement that the device named `name` came (or went), waiting for it on the main run loop.
  std::optional<Seen> Next(const std::string& name, bool connected) {
    // Reads on from where the last call stopped and leaves mRead just past the match. After "A
    // came, B came", asking for B consumes both entries, and asking for A then waits for a new
    // arrival. Without a match before the pump gives up, the result is empty.
    std::optional<Seen> found;
    Testing::PumpUntil(
        [&] {
          for (; mRead < mSeen.size() && !found; ++mRead)
            if (Text(mSeen[mRead].device->localizedName()) == name && mSeen[mRead].connected == connected)
              found = mSeen[mRead];
          return found.has_value();
        },
        10);
    return found;
  }

private:
  NS::Ref<NSMutableArray> mKeep;
  std::vector<id> mTokens;
  std::vector<Seen> mSeen;
  // Index of the first entry in mSeen that no call has examined yet.
  size_t mRead = 0;
};

bool Lists(NSString* mediaType, AVCaptureDevice* device) {
  return AVCaptureDevice::devicesWithMediaType(mediaType)->containsObject(device);
}

}  // namespace

TEST(AVCaptureDevice, CamerasComingAndGoingAreAnnouncedOnTheMainThread) {
  // With the synthetic camera switched off, the files in the folder are the only cameras, which
  // makes the counts below exact.
  Testing::ScopedEnvironment noSynthetic("LUMIVEX_SYNTHETIC_CAMERA", nullptr);
  DeviceFolder folder;
  // Created before the first listing, so the observers are in place when the watch starts.
  Announcements announcements;
  WriteFile(folder.path() / "video1", "Present Camera");
  NSArray* first = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);  // starts the watch
  ASSERT_EQ(first->count(), 1u);
  auto* present = static_cast<AVCaptureDevice*>(first->objectAtIndex(0));

  WriteFile(folder.path() / "video3", "Arriving Camera");
  // The observers run on the main queue, so nothing is recorded until Next pumps the main run
  // loop.
  std::optional<Announcements::Seen> came = announcements.Next("Arriving Camera", true);
  ASSERT_TRUE(came) << "no announcement of the new camera";
  EXPECT_TRUE(came->connected);
  EXPECT_TRUE(came->deviceConnected);
  EXPECT_TRUE(came->onMainThread);
  EXPECT_TRUE(came->device->hasMediaType(AVMediaTypeVideo));
  EXPECT_FALSE(came->device->hasMediaType(AVMediaTypeAudio));
  EXPECT_TRUE(Lists(AVMediaTypeVideo, came->device));
  // Looking the device up by its identifier must give the very same object, not an equal copy.
  EXPECT_EQ(AVCaptureDevice::deviceWithUniqueID(came->device->uniqueID()), came->device);

  // A node that does not capture is no device.
  WriteFile(folder.path() / "video4", "");
  std::filesystem::remove(folder.path() / "video3");
  std::optional<Announcements::Seen> went = announcements.Next("Arriving Camera", false);
  ASSERT_TRUE(went) << "no announcement of the camera that went";
  EXPECT_FALSE(went->connected);
  EXPECT_EQ(went->device, came->device);
  EXPECT_FALSE(went->deviceConnected);
  EXPECT_TRUE(went->onMainThread);
  EXPECT_FALSE(Lists(AVMediaTypeVideo, came->device));
  // Only Present Camera is left: video3 has been removed and the empty video4 was never counted.
  EXPECT_EQ(AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo)->count(), 1u);
  NSError* error = nullptr;
  // A device object outlives its camera, but making an input from it now fails with an error
  // instead of giving an input that cannot run.
  EXPECT_EQ(AVCaptureDeviceInput::deviceInputWithDevice_error(came->device, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), AVErrorDeviceNotConnected);

  // Back again: the same object, connected.
  WriteFile(folder.path() / "video3", "Arriving Camera");
  std::optional<Announcements::Seen> back = announcements.Next("Arriving Camera", true);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->connected);
  // The pointer comparison is meaningful because the announcements have kept the first object
  // alive since it came.
  EXPECT_EQ(back->device, came->device);
  EXPECT_TRUE(came->device->isConnected());

  // The whole folder going takes its cameras with it.
  std::filesystem::remove_all(folder.path());
  // No file is removed singly here; the camera still has to be announced as gone when its folder
  // disappears.
  std::optional<Announcements::Seen> gone = announcements.Next("Present Camera", false);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->connected);
  EXPECT_EQ(gone->device, present);
  EXPECT_FALSE(present->isConnected());
}

namespace {

class FrameCounter : public AVCaptureVideoDataOutputSampleBufferDelegate {
public:
  void captureOutput_didOutputSampleBuffer_fromConnection(AVCaptureOutput*, CMSampleBufferRef,
                                                          AVCaptureConnection*) override {
    ++frames;
  }
  // Raised on the delegate's queue and read by the test on the main thread, hence atomic.
  std::atomic<int> frames{0};
};

}  // namespace

// A synthetic camera taken away while a session reads it: the session reports it once and hands out no
// further frame.
TEST(AVCaptureDevice, SessionReportsItsCameraGoing) {
  Testing::ScopedEnvironment synthetic("LUMIVEX_SYNTHETIC_CAMERA", "1");
  // A name of its own lets Next pick this camera's announcements out from others.
  Testing::ScopedEnvironment named("LUMIVEX_SYNTHETIC_CAMERA_NAME", "Vanishing Camera");
  // Starts without nodes, so the synthetic camera is the only one, and gives the test a watched
  // place to create a node later.
  DeviceFolder folder;
  Announcements announcements;
  AVCaptureDevice* camera = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Text(camera->localizedName()), "Vanishing Camera");

  NS::Ref<AVCaptureSession> session = NS::Ref<AVCaptureSession>::Adopt(AVCaptureSession::new_());
  std::vector<NSError*> errors;
  // Runs on the main queue, the thread that also reads errors, so the vector needs no lock. A
  // missing or wrong error object is stored as null rather than skipped, so the checks below catch
  // it. The error is retained because the session releases its own reference after posting.
  auto keepError = [&](NSNotification* note) {
    errors.push_back(dynamic_cast<NSError*>(note->userInfo()->objectForKey(AVCaptureSessionErrorKey)));
    if (errors.back()) errors.back()->retain();
  };
  id token = NSNotificationCenter::defaultCenter()->addObserverForName_object_queue_usingBlock(
      AVCaptureSessionRuntimeErrorNotification, session.get(), NSOperationQueue::mainQueue(), keepError);
  session->addInput(AVCaptureDeviceInput::deviceInputWithDevice_error(camera, nullptr));
  NS::Ref<AVCaptureVideoDataOutput> output = NS::Ref<AVCaptureVideoDataOutput>::Adopt(AVCaptureVideoDataOutput::new_());
  FrameCounter counter;
  dispatch_queue_t queue = dispatch_queue_create("Video Capture Queue", DISPATCH_QUEUE_SERIAL);
  output->setSampleBufferDelegate_queue(&counter, queue);
  session->addOutput(output);
  session->startRunning();
  // At least three frames must arrive first, so that the camera is known to be in use when it is
  // taken away.
  EXPECT_TRUE(Testing::PumpUntil([&] { return counter.frames > 2; }, 20)) << "no frames from the camera";

  // The camera goes; a node event makes the devices be listed again.
  Testing::ScopedEnvironment gone("LUMIVEX_SYNTHETIC_CAMERA", nullptr);
  // The empty file causes the event without adding a camera of its own.
  WriteFile(folder.path() / "video0", "");
  std::optional<Announcements::Seen> went = announcements.Next("Vanishing Camera", false);
  ASSERT_TRUE(went);
  EXPECT_FALSE(went->connected);
  EXPECT_EQ(went->device, camera);
  EXPECT_TRUE(Testing::PumpUntil([&] { return !errors.empty(); }, 10)) << "the session did not report the camera";
  // On a serial queue dispatch_sync returns only after the blocks queued before it have run.
  dispatch_sync(queue, [] {});  // frames handed over before the report have arrived
  const int before = counter.frames;
  // The condition is never true, so the main loop is pumped for the full time and a late frame or
  // a second error has the chance to show up.
  Testing::PumpUntil([] { return false; }, 0.4);
  dispatch_sync(queue, [] {});
  EXPECT_EQ(counter.frames, before) << "frames after the camera went";
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_NE(errors[0], nullptr);
  EXPECT_EQ(Text(errors[0]->domain()), Text(AVFoundationErrorDomain));
  EXPECT_EQ(errors[0]->code(), AVErrorDeviceWasDisconnected);
  // Losing the camera does not end the session: its thread keeps waiting for a configuration
  // change until stopRunning.
  EXPECT_TRUE(session->isRunning());

  session->stopRunning();
  // The output does not retain its delegate, so the pointer to the counter on this stack is
  // cleared before the counter goes.
  output->setSampleBufferDelegate_queue(nullptr, nullptr);
  dispatch_release(queue);
  NSNotificationCenter::defaultCenter()->removeObserver(token);
  // Balances the retains made in keepError.
  for (NSError* error : errors)
    if (error) error->release();
}

// The ALSA capture devices: the default route and each card's capture PCM, none without them.
TEST(AVCaptureDevice, AudioDevicesFromALSA) {
  Testing::TemporaryFolder folder("avdevices-alsa");
  const std::filesystem::path withMicrophone = folder.path() / "microphone.conf";
  const std::filesystem::path empty = folder.path() / "empty.conf";
  // PCMs of type null need no sound hardware. Both entries carry a hint, but only the default one
  // is expected to become a device.
  WriteFile(withMicrophone, "pcm.default { type null\n hint { show on\n description \"Test Microphone\" } }\n"
                            "pcm.speaker { type null\n hint { show on\n description \"Test Speaker\" } }\n");
  WriteFile(empty, "");
  Testing::ScopedEnvironment synthetic("LUMIVEX_SYNTHETIC_CAMERA", "1");
  // No camera can come from a folder that does not exist, which leaves the synthetic one as the
  // only video device.
  Testing::ScopedEnvironment noFolder("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent");
  Announcements announcements;

  // Declared outside the blocks because the second one checks what happens to this same object
  // once the configuration no longer has it.
  AVCaptureDevice* microphone = nullptr;
  {
    Testing::ScopedEnvironment config("ALSA_CONFIG_PATH", withMicrophone.c_str());
    NSArray* audio = AVCaptureDevice::devicesWithMediaType(AVMediaTypeAudio);
    ASSERT_EQ(audio->count(), 1u) << "only the default route; a plug-in is no device";
    microphone = static_cast<AVCaptureDevice*>(audio->objectAtIndex(0));
    EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio), microphone);
    EXPECT_EQ(Text(microphone->uniqueID()), "default");
    EXPECT_EQ(Text(microphone->localizedName()), "Test Microphone");
    EXPECT_TRUE(microphone->hasMediaType(AVMediaTypeAudio));
    EXPECT_FALSE(microphone->hasMediaType(AVMediaTypeVideo));
    EXPECT_FALSE(microphone->hasMediaType(AVMediaTypeMuxed));
    EXPECT_EQ(AVCaptureDevice::devicesWithMediaType(AVMediaTypeMuxed)->count(), 0u);
    NSArray* all = AVCaptureDevice::devices();
    EXPECT_TRUE(all->containsObject(microphone));
    EXPECT_EQ(all->count(), 2u) << "the synthetic camera and the microphone";

    // One video and one audio input at a time.
    NS::Ref<AVCaptureSession> session = NS::Ref<AVCaptureSession>::Adopt(AVCaptureSession::new_());
    AVCaptureDeviceInput* audioInput = AVCaptureDeviceInput::deviceInputWithDevice_error(microphone, nullptr);
    ASSERT_NE(audioInput, nullptr);
    ASSERT_TRUE(session->canAddInput(audioInput));
    session->addInput(audioInput);
    // A new input object on the same microphone is refused, because the session compares media
    // types and not inputs.
    EXPECT_FALSE(session->canAddInput(AVCaptureDeviceInput::deviceInputWithDevice_error(microphone, nullptr)));
    AVCaptureDeviceInput* videoInput = AVCaptureDeviceInput::deviceInputWithDevice_error(
        AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr);
    // The session holds only audio so far, so a video input still fits; together they make the two
    // inputs counted below.
    ASSERT_TRUE(session->canAddInput(videoInput));
    session->addInput(videoInput);
    EXPECT_EQ(session->inputs()->count(), 2u);
    // An audio device has no camera to open and must answer with null.
    EXPECT_EQ(microphone->openCamera(), nullptr);
  }
  {
    // The first block's setting has been undone by now; this file defines no PCM, so even the
    // default route is missing.
    Testing::ScopedEnvironment config("ALSA_CONFIG_PATH", empty.c_str());
    EXPECT_EQ(AVCaptureDevice::devicesWithMediaType(AVMediaTypeAudio)->count(), 0u);
    EXPECT_FALSE(microphone->isConnected());
    // The device already reads as disconnected, but the announcement reaches the observer only
    // when the main queue is pumped.
    std::optional<Announcements::Seen> went = announcements.Next("Test Microphone", false);
    ASSERT_TRUE(went);
    EXPECT_FALSE(went->connected);
    EXPECT_EQ(went->device, microphone);
  }
}
