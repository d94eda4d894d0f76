// A session on a synthetic camera delivers its frames as 640 x 480 BGRA buffers on the output's queue,
// on IOSurfaces when asked, with the camera's pixels.
#include <AVFoundation/AVFoundation.h>
#include <CoreVideo/CVPixelBufferIOSurface.h>
#include <QuickTime/SyntheticCamera.h>

#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// Keeps the first frame for inspection on the test's thread and notes the queue the delegate is
// called on.
class Receiver : public AVCaptureVideoDataOutputSampleBufferDelegate {
public:
  void captureOutput_didOutputSampleBuffer_fromConnection(AVCaptureOutput*, CMSampleBufferRef sample,
                                                          AVCaptureConnection*) override {
    std::lock_guard lock(mLock);
    // Only the first buffer is retained. It stays valid after the callback returns, and later
    // frames go back without being held.
    if (!mBuffer) mBuffer = CVPixelBufferRetain(CMSampleBufferGetImageBuffer(sample));
    mQueueLabel = dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL);
    mDone.notify_all();
  }
  // Returns at once if a frame has already come, otherwise blocks for up to 20 seconds and then
  // returns null. The reference remains the receiver's, so the buffer may be used only while the
  // receiver lives.
  CVPixelBufferRef Wait() {
    std::unique_lock lock(mLock);
    mDone.wait_for(lock, std::chrono::seconds(20), [this] { return mBuffer != nullptr; });
    return mBuffer;
  }
  ~Receiver() override { CVPixelBufferRelease(mBuffer); }
  // Written under mLock on the delegate's queue; the test reads it without the lock, once that
  // queue has been drained.
  std::string mQueueLabel;

private:
  std::mutex mLock;
  std::condition_variable mDone;
  CVPixelBufferRef mBuffer = nullptr;
};

}  // namespace

TEST(AVCaptureSession, SyntheticCameraFrames) {
  // Two entries give two synthetic cameras, and the first one listed has to be the default device.
  Testing::ScopedEnvironment cameras("LUMIVEX_SYNTHETIC_CAMERA", "uyvy,mjpeg");
  Testing::ScopedEnvironment folder("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent");
  NSArray* devices = AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo);
  ASSERT_EQ(devices->count(), 2u);
  EXPECT_EQ(std::string(static_cast<AVCaptureDevice*>(devices->objectAtIndex(0))->localizedName()->UTF8String()),
            "Synthetic Camera");
  EXPECT_EQ(AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), devices->objectAtIndex(0));

  // Two cameras, each with and without surfaces, make four separate sessions.
  for (NSUInteger index : {0u, 1u}) {
    for (bool surfaces : {true, false}) {
      SCOPED_TRACE(std::to_string(index) + (surfaces ? " on surfaces" : " in memory"));
      NS::Ref<AVCaptureSession> session = NS::Ref<AVCaptureSession>::Adopt(AVCaptureSession::new_());
      NSError* error = nullptr;
      AVCaptureDeviceInput* input = AVCaptureDeviceInput::deviceInputWithDevice_error(
          static_cast<AVCaptureDevice*>(devices->objectAtIndex(index)), &error);
      ASSERT_NE(input, nullptr);
      session->addInput(input);
      // Set before the start, so the camera opens at 640 x 480 at once and not at the 1280 x 720
      // of the initial preset; the first frame kept therefore has the tested size.
      session->setSessionPreset(AVCaptureSessionPreset640x480);
      NS::Ref<AVCaptureVideoDataOutput> output = NS::Ref<AVCaptureVideoDataOutput>::Adopt(AVCaptureVideoDataOutput::new_());
      // The presence of the key is the request for IOSurfaces; an empty dictionary as its value is
      // enough.
      if (surfaces)
        output->setVideoSettings(NSDictionary::dictionaryWithObject_forKey(
            NSDictionary::dictionary(), NSString::fromCFString(kCVPixelBufferIOSurfacePropertiesKey)));
      Receiver receiver;
      dispatch_queue_t queue = dispatch_queue_create("Video Capture Queue", DISPATCH_QUEUE_SERIAL);
      output->setSampleBufferDelegate_queue(&receiver, queue);
      ASSERT_TRUE(session->canAddOutput(output));
      session->addOutput(output);
      // Active already before the start, since the session has its video input when the output is
      // added.
      EXPECT_TRUE(output->connectionWithMediaType(AVMediaTypeVideo)->isActive());
      session->startRunning();
      CVPixelBufferRef buffer = receiver.Wait();
      ASSERT_NE(buffer, nullptr);
      // The delegate is cleared first, then the capture thread is stopped, then the queue is
      // drained. After that no callback can reach the receiver on this stack, and its members can
      // be read without a lock.
      output->setSampleBufferDelegate_queue(nullptr, nullptr);
      session->stopRunning();
      dispatch_sync(queue, [] {});  // the last hand-over has ended
      dispatch_release(queue);
      EXPECT_EQ(receiver.mQueueLabel, "Video Capture Queue");
      EXPECT_EQ(CVPixelBufferGetWidth(buffer), 640u);
      EXPECT_EQ(CVPixelBufferGetHeight(buffer), 480u);
      EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer), kCVPixelFormatType_32BGRA);
      EXPECT_EQ(CVPixelBufferGetIOSurface(buffer) != nullptr, surfaces);
      // Below the frame counter, the bars of input 0 at the first frame's pixels (JPEG within a margin).
      ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
      const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
      size_t rowBytes = CVPixelBufferGetBytesPerRow(buffer);
      int near = 0, checked = 0;
      // Samples x at 40, 120 and so on up to 600: eight points, the centres of eight columns 80
      // pixels wide.
      for (int x = 40; x < 640; x += 80) {
        int y = 300;
        // Four bytes a pixel in the order blue, green, red, alpha. At x = 120 the pixel starts 480
        // bytes into row 300; rows are rowBytes apart, which may be more than 640 * 4.
        const uint8_t* p = base + y * rowBytes + x * 4;
        // The bars move: compare with any of the first frames' colours at this point.
        bool match = false;
        // Each point is matched by itself, so the eight need not agree on one frame number.
        for (UInt32 frame = 0; frame < 64 && !match; ++frame) {
          UInt32 argb = QuickTimeEngine::SyntheticCameraPixel(0, frame, x, y, 640, 480);
          // Takes the channels out of a 32-bit ARGB value: 0xFF102030 gives red 16, green 32 and
          // blue 48, compared with bytes 2, 1 and 0 of the pixel.
          int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
          match = std::abs(p[2] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[0] - b) < 40;
        }
        near += match;
        ++checked;
      }
      CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
      // With eight points checked, seven must match.
      EXPECT_GE(near, checked - 1) << "the frame does not show the camera's bars";
    }
  }
}

namespace {

// The frame numbers the synthetic camera writes into its frames' top band; they start again from 0 when
// the camera is opened again.
class FrameNumbers : public AVCaptureVideoDataOutputSampleBufferDelegate {
public:
  void captureOutput_didOutputSampleBuffer_fromConnection(AVCaptureOutput*, CMSampleBufferRef sample,
                                                          AVCaptureConnection*) override {
    CVPixelBufferRef buffer = CMSampleBufferGetImageBuffer(sample);
    CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    // Reads the row halfway down the counter band, away from its upper and lower edges.
    const auto* row = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer)) +
                      CVPixelBufferGetBytesPerRow(buffer) * (QuickTimeEngine::kSyntheticCounterBandHeight / 2);
    const size_t width = CVPixelBufferGetWidth(buffer);
    UInt32 number = 0;
    for (int bit = 0; bit < QuickTimeEngine::kSyntheticCounterBits; ++bit) {
      // The centre of the bit's cell when the width is split into equal cells. If there were 16
      // bits, a width of 640 would give x = 20 for the first and 60 for the second. The formula
      // scales with the width, so it also holds after the preset changes.
      const size_t x = (2 * bit + 1) * width / (2 * QuickTimeEngine::kSyntheticCounterBits);
      // The green byte decides the bit, and the leftmost cell is the most significant: bright,
      // dark, bright as the last three cells gives binary 101, which is 5.
      number = number << 1 | (row[x * 4 + 1] > 128 ? 1 : 0);
    }
    CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    // Taken only after the pixels are read, so a test thread asking for the count does not wait
    // for the decoding.
    std::lock_guard lock(mLock);
    mNumbers.push_back(number);
  }
  size_t Count() {
    std::lock_guard lock(mLock);
    return mNumbers.size();
  }
  // Waits for `more` frames beyond those seen so far; true when every frame's number was above the last.
  bool Ascending(size_t more) {
    const size_t target = Count() + more;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls without holding mLock in between, since the delegate needs it to add numbers. After 20
    // seconds it stops, and the expectation below reports the shortage.
    while (Count() < target && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard lock(mLock);
    EXPECT_GE(mNumbers.size(), target) << "too few frames";
    // Checks the whole history and not just the new frames. The numbers 5, 6, 0 fail at 0, and
    // each later call would fail there too, so a test can expect a reopening only as its last
    // step.
    for (size_t i = 1; i < mNumbers.size(); ++i)
      if (mNumbers[i] <= mNumbers[i - 1]) return false;
    return true;
  }

private:
  std::mutex mLock;
  std::vector<UInt32> mNumbers;
};

}  // namespace

// Configurations that leave the camera and the preset alone (the device lists refreshed, a microphone
// added) do not open the camera again; a new preset does.
TEST(AVCaptureSession, CameraKeepsRunningThroughConfigurationsThatLeaveItAlone) {
  Testing::ScopedEnvironment cameras("LUMIVEX_SYNTHETIC_CAMERA", "1");
  Testing::ScopedEnvironment folder("LUMIVEX_VIDEO_DEVICE_DIR", "/nonexistent");
  Testing::TemporaryFolder temporary("avsession-alsa");
  const std::string config = (temporary.path() / "alsa.conf").string();
  // The stream is a temporary and closes with this statement, so the configuration is complete
  // before the audio devices are listed.
  std::ofstream(config) << "pcm.default { type null\n hint { show on\n description \"Test Microphone\" } }\n";
  Testing::ScopedEnvironment alsa("ALSA_CONFIG_PATH", config.c_str());
  AVCaptureDevice* microphone = AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeAudio);
  ASSERT_NE(microphone, nullptr);

  NS::Ref<AVCaptureSession> session = NS::Ref<AVCaptureSession>::Adopt(AVCaptureSession::new_());
  session->addInput(AVCaptureDeviceInput::deviceInputWithDevice_error(
      AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), nullptr));
  // Chosen before the start; once the session runs, setting it would reopen the camera and restart
  // the numbers.
  session->setSessionPreset(AVCaptureSessionPreset640x480);
  NS::Ref<AVCaptureVideoDataOutput> output = NS::Ref<AVCaptureVideoDataOutput>::Adopt(AVCaptureVideoDataOutput::new_());
  FrameNumbers numbers;
  dispatch_queue_t queue = dispatch_queue_create("Video Capture Queue", DISPATCH_QUEUE_SERIAL);
  output->setSampleBufferDelegate_queue(&numbers, queue);
  session->addOutput(output);
  session->startRunning();
  EXPECT_TRUE(numbers.Ascending(3));

  // Nothing changes between the two calls, so the commit has nothing to publish and the numbers
  // must go on rising.
  session->beginConfiguration();
  session->commitConfiguration();
  EXPECT_TRUE(numbers.Ascending(3)) << "an empty configuration opened the camera again";
  session->beginConfiguration();
  // An audio input updates the connections but does not count as a change of the video side, so
  // the commit leaves the camera open.
  session->addInput(AVCaptureDeviceInput::deviceInputWithDevice_error(microphone, nullptr));
  session->commitConfiguration();
  EXPECT_TRUE(numbers.Ascending(3)) << "adding a microphone opened the camera again";
  EXPECT_EQ(session->inputs()->count(), 2u);

  // Made outside a begin/commit pair, so it takes effect without a commit. The camera is opened
  // again and its numbers fall back, for example from 12 to 0, which is why Ascending must now be
  // false.
  session->setSessionPreset(AVCaptureSessionPreset1280x720);
  EXPECT_FALSE(numbers.Ascending(3)) << "a new preset did not open the camera again";

  // Detach, stop and drain in this order, so that no callback uses numbers after the test returns.
  output->setSampleBufferDelegate_queue(nullptr, nullptr);
  session->stopRunning();
  dispatch_sync(queue, [] {});
  dispatch_release(queue);
}
