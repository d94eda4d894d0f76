/*
 * Drives a camera grabber with synthetic cameras chosen through an environment variable, on a
 * clock that moves only when a test moves it. A test names its cameras, opens and starts the
 * grabber, and calls Idle, which delivers a frame into the bitmap. The bitmap is then checked in
 * two ways: a band of light and dark blocks spells the frame number, and sampled pixels are
 * compared with the pattern of the expected input. State changes reported through a virtual hook
 * are collected as well, so the order of opening, preparing and closing can be compared.
 */
#include <CoreQ/QCameraGrabCGContext.h>
#include <QuickTime/SyntheticCamera.h>
#include <QuickTime/VideoCaptureDevice.h>

#include <Testing/ReportCapture.h>
#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using QuickTimeEngine::SyntheticCameraPixel;

namespace {

// In microseconds. Shared by the tests and not set back between them, so the time never runs
// backwards during a run.
std::atomic<UInt64> sNow{1000000000};

// A camera that remembers what it was told.
class Camera : public QCameraGrabCGContext {
public:
  void ChannelStateChanged(int state) override { mStates.push_back(state); }
  // Counts the calls and returns true so that the opening goes on.
  bool OnFrameBufferCreated() override {
    ++mFrameBuffersCreated;
    return true;
  }
  std::vector<int> mStates;
  int mFrameBuffersCreated = 0;
};

// Only the synthetic cameras a test asks for take part, on a clock the test moves.
class CameraGrabber : public ::testing::Test {
protected:
  // Clears the variable first, so that cameras set in the environment of the test run do not join
  // in.
  void SetUp() override {
    ::unsetenv(QuickTimeEngine::kSyntheticCameraVariable);
    SetMicrosecondsClock([] { return sNow.load(); });
  }
  void TearDown() override {
    // Takes the test's clock out again, so that it does not stay in use after the test.
    SetMicrosecondsClock({});
    ::unsetenv(QuickTimeEngine::kSyntheticCameraVariable);
  }
  // Takes a number of cameras such as "2" or a pixel format such as "yuyv". It may be called in
  // the middle of a test, which then acts like plugging a camera in.
  static void Cameras(const char* value) { ::setenv(QuickTimeEngine::kSyntheticCameraVariable, value, 1); }
  static void Advance(UInt64 microseconds) { sNow += microseconds; }

  // The name is a Pascal string: byte 0 holds the length and the text follows without a
  // terminating zero.
  static std::string InputName(const QSGDeviceList::InputIterator& it) {
    return std::string(reinterpret_cast<const char*>(it.inputName + 1), it.inputName[0]);
  }
  static std::string Current(Camera& camera) {
    QSGDeviceList::InputIterator it;
    return camera.GetCurrentCamera(it) ? InputName(it) : "(none)";
  }
  // Puts the bytes together as alpha, red, green, blue whatever the byte order of the machine: FF
  // 10 20 30 gives 0xFF102030. Rows are stepped by the row bytes, which may exceed 4 * width.
  static UInt32 Pixel(const Camera& camera, int x, int y) {
    const UInt8* p = camera.mCamContext.mImageDataBytes + size_t(y) * camera.mCamContext.mImageRowBytes + x * 4;
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
  }
  // The frame number in the counter band of a picture `scale` times smaller than the camera's.
  static UInt32 FrameNumber(const Camera& camera) {
    // The band has 16 blocks across the width, the highest bit first, and is read in row 3 at the
    // middle of each block. At a width of 640 the blocks are 40 wide and read at 20, 60 and so on;
    // at 320 they are 20 wide and read at 10, 30 and so on.
    const int width = int(camera.mCamContext.mImageWidth);
    UInt32 number = 0;
    for (int block = 0; block < 16; ++block) {
      const UInt32 p = Pixel(camera, block * width / 16 + width / 32, 3);
      // Bright green means 1. Comparing with the middle value leaves room for colour conversion
      // and compression. Frame 2 has just block 14 bright.
      number = number << 1 | (((p >> 8) & 0xFF) > 128 ? 1 : 0);
    }
    return number;
  }
  // Compares the frame buffer with the pattern of `input` at frame `frame`, away from the edges
  // of the pattern's areas, where scaling and compression blur.
  static int Mismatches(const Camera& camera, int input, UInt32 frame, int cameraWidth, int cameraHeight,
                        int tolerance) {
    const int width = int(camera.mCamContext.mImageWidth), height = int(camera.mCamContext.mImageHeight);
    // Camera pixels for one bitmap pixel: 640 over 320 gives 2, so bitmap column 6 is compared
    // with camera column 12.
    const double sx = double(cameraWidth) / width, sy = double(cameraHeight) / height;
    int mismatches = 0, compared = 0;
    // A coarse grid keeps this quick: 69 rows of 128 samples at 640 x 480, and 35 rows of 64 at
    // 320 x 240.
    for (int y = 1; y < height; y += 7)
      for (int x = 1; x < width; x += 5) {
        const int cx = int(x * sx), cy = int(y * sy);
        const UInt32 expected = SyntheticCameraPixel(input, frame, cx, cy, cameraWidth, cameraHeight);
        // A sample counts only when the pattern has one colour within 10 camera pixels to the
        // left, right, above and below. Positions beyond the picture are clamped to its edge.
        bool flat = true;
        for (int d = -10; d <= 10 && flat; d += 2)
          flat = SyntheticCameraPixel(input, frame, std::clamp(cx + d, 0, cameraWidth - 1), cy, cameraWidth,
                                      cameraHeight) == expected &&
                 SyntheticCameraPixel(input, frame, cx, std::clamp(cy + d, 0, cameraHeight - 1), cameraWidth,
                                      cameraHeight) == expected;
        if (!flat) continue;
        ++compared;
        const UInt32 got = Pixel(camera, x, y);
        // Blue, green and red; alpha is left out.
        for (int shift = 0; shift < 24; shift += 8)
          if (std::abs(int((got >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance) {
            ++mismatches;
            // A pixel is counted once, however many of its channels are off.
            break;
          }
      }
    // Guards against a pass without evidence: if nearly all samples were skipped as not flat, 0
    // mismatches would mean nothing.
    EXPECT_GT(compared, 500);
    return mismatches;
  }

  Testing::TemporaryFolder mFolder{"camera"};  // the only video devices there are: none
  // Must stay below the folder: members are constructed in order, and this one needs the folder's
  // path.
  Testing::ScopedEnvironment mDevices{"LUMIVEX_VIDEO_DEVICE_DIR", mFolder.path().c_str()};
  // In the order top, left, bottom, right, so 480 rows of 640 pixels.
  const QRect kVGA{0, 0, 480, 640};
};

TEST_F(CameraGrabber, ListsTheDevicesAndInputsItCanOpen) {
  Cameras("2");
  Camera camera;
  ASSERT_EQ(camera.OpenInitialize(kVGA, k32ARGBPixelFormat, nullptr), noErr);
  ASSERT_EQ(camera.StartRecord(), noErr);
  EXPECT_EQ(camera.mStates, (std::vector<int>{kCameraChannelOpening, kCameraChannelPrepared}));

  const std::vector<std::string> expected = {"Synthetic Camera Bars", "Synthetic Camera Stripes",
                                             "Synthetic Camera 2 Bars", "Synthetic Camera 2 Stripes"};
  // Builds the list anew on each call, so the same check serves while recording and after the
  // stop.
  auto names = [&] {
    std::vector<std::string> seen;
    QSGDeviceList list;
    if (!camera.GetCameraInputList(list)) return seen;
    QSGDeviceList::InputIterator it;
    for (bool more = list.GetFirstInput(it); more; more = list.GetNextInput(it)) seen.push_back(InputName(it));
    return seen;
  };
  EXPECT_EQ(names(), expected);
  // Two cameras with two inputs each.
  EXPECT_EQ(camera.GetCameraInputCount(), 4);
  EXPECT_EQ(Current(camera), "Synthetic Camera Bars") << "the grabber's default camera";

  // Stopped, the component lists through a channel of its own.
  ASSERT_TRUE(camera.StopCamera());
  EXPECT_EQ(camera.mVideoChannel, nullptr);
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(camera.GetCameraInputCount(), 0) << "no channel, no active list";
}

TEST_F(CameraGrabber, DeliversFramesOfThePatternIntoTheBitmap) {
  // The allowed difference in a colour channel. It is small for the uncompressed formats, where
  // colour conversion rounds, and larger for JPEG, which loses detail.
  struct Case {
    const char* format;
    int tolerance;
  };
  const Case cases[] = {{"yuyv", 3}, {"uyvy", 3}, {"mjpeg", 12}};
  for (const Case& c : cases) {
    Cameras(c.format);
    Camera camera;
    ASSERT_EQ(camera.OpenInitialize(kVGA, k32ARGBPixelFormat, nullptr), noErr) << c.format;
    ASSERT_EQ(camera.StartRecord(), noErr);
    // One frame for each call, numbered from 0, so the third call leaves frame 2 in the bitmap.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(camera.Idle(), noErr) << c.format;
    EXPECT_EQ(FrameNumber(camera), 2u) << c.format;
    EXPECT_EQ(Mismatches(camera, 0, 2, 640, 480, c.tolerance), 0) << c.format;
    EXPECT_EQ(Pixel(camera, 100, 100) >> 24, 0xFFu) << "opaque";
  }
}

TEST_F(CameraGrabber, ScalesTheCamerasFramesToTheFrameBuffer) {
  Cameras("1");
  Camera camera;
  // Set before the opening, which must not replace it with the smaller size of the frame buffer.
  camera.mVDIGRequestRect = kVGA;  // kept: the camera is asked for 640 x 480
  ASSERT_EQ(camera.OpenInitialize(QRect(0, 0, 240, 320), k32ARGBPixelFormat, nullptr), noErr);
  EXPECT_EQ(camera.mVDIGRequestRect, kVGA);
  ASSERT_EQ(camera.StartRecord(), noErr);
  EXPECT_EQ(camera.mCameraImageDesc.GetWidth(), 640);
  ASSERT_EQ(camera.Idle(), noErr);
  EXPECT_EQ(camera.mCamContext.mImageWidth, 320u);
  EXPECT_EQ(FrameNumber(camera), 0u);
  // Twice the tolerance of an unscaled picture, since halving the size mixes neighbouring pixels.
  EXPECT_EQ(Mismatches(camera, 0, 0, 640, 480, 6), 0);
}

TEST_F(CameraGrabber, SwitchesCamerasAroundTheWholeList) {
  Cameras("2");
  Camera camera;
  ASSERT_EQ(camera.OpenInitialize(kVGA, k32ARGBPixelFormat, nullptr), noErr);
  ASSERT_EQ(camera.StartRecord(), noErr);
  struct Step {
    bool next;
    const char* current;
    // Bars are input 0 and Stripes input 1 of either camera, so the picture proves which input
    // delivers, apart from the name that is reported.
    int input;  // the pattern now delivered
  };
  const Step steps[] = {
      {true, "Synthetic Camera Stripes", 1},  {true, "Synthetic Camera 2 Bars", 0},
      {true, "Synthetic Camera 2 Stripes", 1}, {true, "Synthetic Camera Bars", 0},  // past the last: the first
      {false, "Synthetic Camera 2 Stripes", 1},                                     // before the first: the last
      {false, "Synthetic Camera 2 Bars", 0},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(s.next ? camera.UseNextCamera() : camera.UsePrevCamera()) << s.current;
    EXPECT_EQ(Current(camera), s.current);
    ASSERT_EQ(camera.Idle(), noErr);
    // The number begins at 0 again even for a camera used before, because a switch opens it anew.
    EXPECT_EQ(FrameNumber(camera), 0u) << "a newly opened camera";
    EXPECT_EQ(Mismatches(camera, s.input, 0, 640, 480, 3), 0) << s.current;
  }

  // By name, as the camera menu does.
  QSGDeviceList::InputIterator wanted;
  ASSERT_TRUE(camera.FindCameraInputNamed(wanted, "Synthetic Camera Stripes"));
  ASSERT_EQ(camera.SwitchToCamera(wanted), noErr);
  EXPECT_TRUE(camera.IsThisTheCurrentCamera(wanted));
  // The whole name has to match; a leading part of it is not enough.
  EXPECT_FALSE(camera.FindCameraInputNamed(wanted, "Synthetic Camera Strip"));

  // The current camera again changes nothing: it keeps recording.
  QSGDeviceList::InputIterator current;
  ASSERT_TRUE(camera.GetCurrentCamera(current));
  // Takes frame 0 of the camera just switched to, so that frame 1 below shows that the refused
  // switch did not restart it.
  ASSERT_EQ(camera.Idle(), noErr);
  EXPECT_EQ(camera.SwitchToCamera(current), paramErr);
  ASSERT_EQ(camera.Idle(), noErr);
  EXPECT_EQ(FrameNumber(camera), 1u) << "the same camera, its next frame";
}

// Opening, listing and switching cameras ask for the device list many times; each device node is
// still opened once, and again only when it changes.
TEST_F(CameraGrabber, OpeningAndSwitchingProbeEachDeviceNodeOnce) {
  // Probes counted by file name. The probe installed below writes to this map by reference, so it
  // must be removed before the map goes.
  std::map<std::string, int> probes;
  QuickTimeEngine::SetVideoNodeProbeForTesting([&](const std::string& path, std::string*, std::vector<std::string>*) {
    ++probes[fs::path(path).filename().string()];
    return false;  // nodes that are no capture devices: the synthetic cameras are the ones used
  });
  // Declared after the map and therefore destroyed before it.
  struct ProbeReset {
    ~ProbeReset() { QuickTimeEngine::SetVideoNodeProbeForTesting(nullptr); }
  } reset;  // also when an assertion ends the test early
  // An empty file is enough to be found as a node in the device folder; the probe above decides
  // what it is.
  std::ofstream(mFolder.path() / "video0");
  std::ofstream(mFolder.path() / "video1");
  Cameras("2");
  {
    Camera camera;
    ASSERT_EQ(camera.OpenInitialize(kVGA, k32ARGBPixelFormat, nullptr), noErr);
    ASSERT_EQ(camera.StartRecord(), noErr);
    ASSERT_TRUE(camera.UseNextCamera());
    ASSERT_TRUE(camera.UsePrevCamera());
    QSGDeviceList::InputIterator wanted;
    ASSERT_TRUE(camera.FindCameraInputNamed(wanted, "Synthetic Camera 2 Stripes"));
    ASSERT_EQ(camera.SwitchToCamera(wanted), noErr);
    EXPECT_EQ(camera.GetCameraInputCount(), 4);
    // One probe for each node after an opening, three switches, a search by name and a count.
    EXPECT_EQ(probes, (std::map<std::string, int>{{"video0", 1}, {"video1", 1}}));

    std::ofstream(mFolder.path() / "video5");  // plugged in
    ASSERT_TRUE(camera.UseNextCamera());
    // The new node is probed once, and the two known ones are not probed again although the folder
    // has changed.
    EXPECT_EQ(probes, (std::map<std::string, int>{{"video0", 1}, {"video1", 1}, {"video5", 1}}));
  }
}

TEST_F(CameraGrabber, RetriesTheOpeningWhileNoCameraExists) {
  Camera camera;
  Testing::ReportCapture reports;
  EXPECT_EQ(camera.OpenInitialize(kVGA, k32ARGBPixelFormat, nullptr), noDeviceForChannel);
  // The buffer stays after the failed opening, and it is what makes Idle go on trying.
  EXPECT_TRUE(camera.HasFrameBuffer());
  EXPECT_EQ(camera.mStates, std::vector<int>{kCameraChannelClosed});

  Advance(1000000);  // exactly one period: not yet
  EXPECT_EQ(camera.Idle(), noErr);
  EXPECT_EQ(camera.mStates.size(), 1u);
  // An attempt needs more than 1000000 microseconds since the last one, so this is the first
  // moment at which one is made.
  Advance(1);  // past it: one attempt, whose failure is told
  EXPECT_EQ(camera.Idle(), noDeviceForChannel);
  EXPECT_EQ(camera.mStates.size(), 2u);
  Advance(999999);  // not again within the next period
  EXPECT_EQ(camera.Idle(), noErr);
  EXPECT_EQ(camera.mStates.size(), 2u);

  Cameras("1");  // plugged in
  // 999999 + 2 makes 1000001 since the failed attempt, just past the period.
  Advance(2);
  EXPECT_EQ(camera.Idle(), noErr);
  // The two zeros are the failed attempts. The attempt that succeeds reports opening and prepared
  // within a single Idle.
  EXPECT_EQ(camera.mStates, (std::vector<int>{0, 0, kCameraChannelOpening, kCameraChannelPrepared}));
  EXPECT_EQ(FrameNumber(camera), 0u) << "opened, recording and delivering at once";
  ASSERT_EQ(camera.Idle(), noErr);
  EXPECT_EQ(FrameNumber(camera), 1u);

  // Closed, there is no frame buffer and nothing to retry for.
  camera.CloseCamera();
  EXPECT_FALSE(camera.HasFrameBuffer());
  Advance(10000000);
  EXPECT_EQ(camera.Idle(), noErr);
  // Ten periods later the count is unchanged: neither the close nor the Idle after it reported a
  // state.
  EXPECT_EQ(camera.mStates.size(), 4u);
}

TEST_F(CameraGrabber, OpensAgainFromWhateverIsMissing) {
  Cameras("1");
  Camera camera;
  // No component: everything is opened and recording starts.
  EXPECT_FALSE(camera.CreateFrameBuffer(kVGA, k2vuyPixelFormat)) << "ARGB frame buffers only";
  EXPECT_FALSE(camera.HasFrameBuffer());
  ASSERT_TRUE(camera.CreateFrameBuffer(kVGA, k32ARGBPixelFormat));
  // Remembered to tell a buffer that was kept from one that was allocated anew.
  const UInt8* pixels = camera.mCamContext.mImageDataBytes;
  // A null camera means no particular one, which leaves the choice to the grabber.
  ASSERT_EQ(camera.OpenCamera(nullptr), noErr);
  EXPECT_EQ(camera.mCamContext.mImageDataBytes, pixels) << "a matching frame buffer is kept";
  // The hook is called again by the opening even though the buffer is the same, so an override
  // must cope with repeated calls.
  EXPECT_GE(camera.mFrameBuffersCreated, 2);
  ASSERT_EQ(camera.Idle(), noErr);
  EXPECT_EQ(FrameNumber(camera), 0u);

  // Stopped: the channel is gone, the component stays; opening again records again.
  ASSERT_TRUE(camera.StopCamera());
  EXPECT_TRUE(camera.IsOpen());
  EXPECT_EQ(camera.StopRecord(), paramErr) << "nothing left to stop is not a success";
  EXPECT_FALSE(camera.StopCamera());
  ASSERT_EQ(camera.OpenCamera(nullptr), noErr);
  ASSERT_EQ(camera.Idle(), noErr);
  // The count starts over, which shows that a new channel was opened.
  EXPECT_EQ(FrameNumber(camera), 0u);
}

TEST_F(CameraGrabber, ACameraThatCannotBeChosenIsAFailure) {
  Cameras("1");
  Camera camera;
  Testing::ReportCapture reports;
  QSGDeviceList::InputIterator missing;
  // A Pascal string again: the length 7, then the 7 letters without a terminator.
  missing.deviceName[0] = 7;
  std::memcpy(missing.deviceName + 1, "Unknown", 7);
  EXPECT_EQ(camera.OpenInitialize(kVGA, k32ARGBPixelFormat, &missing), noDeviceForChannel);
  EXPECT_EQ(camera.mVideoChannel, nullptr) << "not the default camera instead";
  // Opening is reported first because a camera does exist; with none at all, only the closed state
  // is reported.
  EXPECT_EQ(camera.mStates, (std::vector<int>{kCameraChannelOpening, kCameraChannelClosed}));
  // With the component open and no channel, the failure reaches the caller too.
  EXPECT_EQ(camera.OpenCamera(&missing), noDeviceForChannel);
  EXPECT_EQ(camera.mVideoChannel, nullptr);

  // The data callback finds its object through a pointer handed in by the caller; without one it
  // reports the failure and returns an error.
  EXPECT_EQ(QSequenceGrabber::StaticDataProc(nullptr, nullptr, 0, nullptr, 0, 0, 0, 0), paramErr);
  EXPECT_TRUE(reports.Quoted("refCon_pThis"));
}

}  // namespace
