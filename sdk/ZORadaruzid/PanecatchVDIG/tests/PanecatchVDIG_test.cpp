/*
 * Tests the window camera at two levels: the device class fed directly with made images, and the
 * built bundle loaded and driven through digitizer calls as a client would do it, with windows on
 * a virtual X display. Both read delivered frames of 640 x 480 pixels at 4 bytes each, so 2560
 * bytes a row and 1228800 in all. The component test needs its windows in place before it opens
 * the instance, then takes and gives back frames until the expected colours arrive.
 */
#include <PanecatchVDIG/GRABBER_CAM_DEVICE_ARGB.h>

#include <QuickTime/ComponentDispatch.h>
#include <QuickTime/VideoDigitizer.h>
#include <Testing/PipedProcess.h>
#include <Testing/XvfbDisplay.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The first byte of a Pascal string is its length; there is no terminator to rely on.
std::string Pascal(const unsigned char* text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

// The A,R,G,B bytes of a frame pixel (row 0 at the top) as one number.
uint32_t FramePixel(const char* frame, int x, int y) {
  // Pixel (320, 120), for example, starts at byte 120 * 2560 + 320 * 4 = 308480.
  const auto* p = reinterpret_cast<const uint8_t*>(frame) + size_t(y) * 2560 + size_t(x) * 4;
  // Built byte by byte, so opaque red reads as 0xFFFF0000 whatever the byte order of the host.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// An opaque black image, which stands out against the white surround; the caller releases it.
CGImageRef SolidImage(size_t width, size_t height) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, 0, space, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(space);
  CGContextSetRGBFillColor(context, 0, 0, 0, 1);
  CGContextFillRect(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
  CGImageRef image = CGBitmapContextCreateImage(context);
  CGContextRelease(context);
  return image;
}

// The last frame the camera delivered, kept as a JPEG ($PANECATCH_FRAME_JPEG, else panecatch-frame.jpg here).
void KeepFrame(const std::vector<uint8_t>& frame) {
  // A test that got no frame passes an empty vector; the image below must have all 480 rows behind
  // it.
  if (frame.size() != 1228800) return;
  const char* path = std::getenv("PANECATCH_FRAME_JPEG");
  CFDataRef data = CFDataCreate(nullptr, frame.data(), CFIndex(frame.size()));
  CGDataProviderRef provider = CGDataProviderCreateWithCFData(data);
  CFRelease(data);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // The image holds on to its provider and colour space, so the references made here can be
  // released at once.
  CGImageRef image = CGImageCreate(640, 480, 8, 32, 2560, space, kCGImageAlphaPremultipliedFirst, provider, nullptr,
                                   false, kCGRenderingIntentDefault);
  CGColorSpaceRelease(space);
  CGDataProviderRelease(provider);
  CFStringRef file = CFStringCreateWithCString(nullptr, path ? path : "panecatch-frame.jpg", kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, file, kCFURLPOSIXPathStyle, false);
  CGImageDestinationRef destination = CGImageDestinationCreateWithURL(url, CFSTR("public.jpeg"), 1, nullptr);
  if (destination) {
    CGImageDestinationAddImage(destination, image, nullptr);
    // The file is complete only once the destination is finalized, so this is where a failed write
    // shows.
    EXPECT_TRUE(CGImageDestinationFinalize(destination));
    CFRelease(destination);
  }
  CFRelease(url);
  CFRelease(file);
  CGImageRelease(image);
}

// The alpha byte is part of the comparison, so a pixel of the right colour that is not opaque
// fails too.
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

}  // namespace

// Where a window image lands in the frame: fitted, centred, on white.
TEST(PanecatchDevice, FitsTheImageIntoTheFrameOnWhite) {
  // The expected scale is the smaller of 640 / width and 480 / height. For 1280 x 480 that is 0.5,
  // which leaves (480 - 240) / 2 = 120 rows above the image. In the two banded cases the probes
  // sit on both sides of each edge, so a shift by one pixel fails.
  struct Case {
    size_t width, height;
    struct Probe {
      int x, y;
      uint32_t pixel;
    } probes[4];
  } cases[] = {
      // 640 x 240 in the middle, bands of 120 rows above and below.
      {1280, 480, {{320, 119, kWhite}, {320, 120, kBlack}, {320, 359, kBlack}, {320, 360, kWhite}}},
      // 320 x 480, bands of 160 columns at each side.
      {320, 480, {{159, 240, kWhite}, {160, 240, kBlack}, {479, 240, kBlack}, {480, 240, kWhite}}},
      {640, 480, {{0, 0, kBlack}, {639, 479, kBlack}, {320, 240, kBlack}, {1, 1, kBlack}}},
  };
  // One device serves all cases, so remains of an earlier image would show: (159, 240) is black in
  // the first case and must be white again in the second.
  GRABBER_CAM_DEVICE_ARGB device;
  ASSERT_TRUE(device.Connect());
  for (const auto& c : cases) {
    CGImageRef image = SolidImage(c.width, c.height);
    device.UpdateFrameContents(image);
    CGImageRelease(image);
    bool ready = false;
    char* frame = nullptr;
    long size = 0;
    ASSERT_EQ(device.GetFrame(&ready, &frame, &size), noErr);
    ASSERT_EQ(size, 1228800);
    for (const auto& probe : c.probes)
      EXPECT_EQ(FramePixel(frame, probe.x, probe.y), probe.pixel)
          << c.width << " x " << c.height << " at " << probe.x << "," << probe.y;
    device.ReleaseCompressBuffer(frame);
  }
  // Giving a frame back queues a grab, so the queues are drained before the device goes out of
  // scope.
  device.DrainQueues();
}

TEST(PanecatchDevice, AnswersBeforeConnectAndSurvivesAClientThatNeverGivesBack) {
  GRABBER_CAM_DEVICE_ARGB device;
  // The results start with values a failing call has to overwrite: true, a non-null pointer and 1.
  bool ready = true;
  char* frame = reinterpret_cast<char*>(1);
  long size = 1;
  EXPECT_EQ(device.GetFrame(&ready, &frame, &size), paramErr);
  EXPECT_FALSE(ready);
  EXPECT_EQ(frame, nullptr);
  EXPECT_EQ(size, 0);
  Str255 name;
  device.GetDeviceName(name, 7);
  // Without an owner for the input the name is the prefix alone, and the call still fills the
  // string.
  EXPECT_EQ(Pascal(name), "Panecatch: ");

  ASSERT_TRUE(device.Connect());
  // Two frames taken without giving the first back: no one waits for ever, the device still goes away.
  ASSERT_EQ(device.GetFrame(&ready, &frame, &size), noErr);
  ASSERT_EQ(device.GetFrame(&ready, &frame, &size), noErr);
  // The counter goes by frames handed out, so the one never given back counts as well.
  EXPECT_EQ(device.FrameCounter(), 2);
  device.ReleaseCompressBuffer(nullptr);  // queues a grab, gives nothing back
  device.DrainQueues();
  EXPECT_EQ(device.GrabsInFlight(), 0);
}

TEST(PanecatchComponent, AWindowOfAnotherProgramBecomesACameraInput) {
  if (!Testing::XvfbDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  Testing::XvfbDisplay display;
  ASSERT_TRUE(display.Ready());
  // The arguments are owner, x, y, width and height. The program prints its window id only after
  // the server has answered it, so reading that line also waits for the window to be mapped and
  // painted.
  Testing::PipedProcess program(PANECATCH_TEST_WINDOW, {"Panetest", "50", "60", "320", "240"});
  const uint32_t window = uint32_t(std::stoul(program.ReadLine()));
  ASSERT_NE(window, 0u);
  // Beside it: a dock (an excluded owner) and a window its owner does not share.
  const uint32_t dock = display.MakeWindow({.y = 570, .width = 800, .height = 30, .className = "Dock"});
  const uint32_t secret = display.MakeWindow({.x = 500, .className = "Secret"});
  // A sharing state of 0 keeps the owner off the list, which takes only windows with a state above
  // 0.
  display.SetCardinal(secret, "_LUMIVEX_WINDOW_SHARING_STATE", 0);
  display.SetClientLists({dock, secret, window}, {window, secret, dock});

  // The component from its bundle, through its exported dispatch entry.
  void* module = ::dlopen(PANECATCH_VDIG_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto entry = reinterpret_cast<ComponentRoutineUPP>(::dlsym(module, "PanecatchVDIG_ComponentDispatch"));
  ASSERT_NE(entry, nullptr);
  ComponentDescription description{videoDigitizerComponentType, 'pane', 'quor', 0, 0};
  ASSERT_NE(RegisterComponent(&description, entry, 0, nullptr, nullptr, nullptr), nullptr);
  // Opening makes and connects the device; the windows it should find are already on the display.
  ComponentInstance ci = OpenDefaultComponent(videoDigitizerComponentType, 'pane');
  ASSERT_NE(ci, nullptr);

  short last = -1;
  // The call gives the highest input index, not a count: one input gives 0, hence the <= in the
  // loop.
  ASSERT_EQ(VDGetNumberOfInputs(ci, &last), noErr);
  std::vector<std::string> names;
  for (short input = 0; input <= last; ++input) {
    Str255 name;
    ASSERT_EQ(VDGetInputName(ci, input, name), noErr);
    names.push_back(Pascal(name));
  }
  // Comparing the whole list also proves that Dock and Secret were left out.
  EXPECT_EQ(names, std::vector<std::string>{"Panecatch: Panetest"});
  ASSERT_EQ(VDSetInput(ci, 0), noErr);
  short chosen = -1;
  ASSERT_EQ(VDGetInput(ci, &chosen), noErr);
  EXPECT_EQ(chosen, 0);
  // The handle starts with no bytes, and the fields are read from it right after the call, which
  // therefore has to size it.
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  ASSERT_EQ(VDGetImageDescription(ci, desc), noErr);
  EXPECT_EQ((*desc)->cType, OSType('raw '));
  EXPECT_EQ((*desc)->dataSize, 1228800);
  DisposeHandle(reinterpret_cast<Handle>(desc));

  // Frames come at the pace they are given back; each shows the grab the release before started.
  uint32_t left = 0, right = 0;
  std::vector<uint8_t> shown;
  // The window is grabbed asynchronously, so early frames may not show it yet; the deadline turns
  // a picture that never comes into a failure instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    UInt8 queued = 0;
    Ptr data = nullptr;
    long size = 0;
    ASSERT_EQ(VDCompressOneFrameAsync(ci), noErr);
    ASSERT_EQ(VDCompressDone(ci, &queued, &data, &size, nullptr), noErr);
    // The frame is fetched within the compress call itself, so it is waiting by the time done is
    // asked.
    ASSERT_EQ(queued, 1);
    ASSERT_EQ(size, 1228800);
    // 320 x 240 fills 640 x 480 at twice the size: red on the left, blue on the right.
    left = FramePixel(data, 100, 240);
    // At twice the size the colours meet at column 320; column 540 comes from source column 270,
    // well clear of the seam, as 100 comes from 50.
    right = FramePixel(data, 540, 240);
    // Copied before the release, after which the buffer belongs to the device again and may be
    // refilled.
    shown.assign(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
    ASSERT_EQ(VDReleaseCompressBuffer(ci, data), noErr);
    if (left == kRed && right == kBlue) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // After a timeout these report the colours of the last frame taken.
  EXPECT_EQ(left, kRed);
  EXPECT_EQ(right, kBlue);
  KeepFrame(shown);
  EXPECT_EQ(CloseComponent(ci), noErr);
  // The end of its input is what makes the window program leave its loop and return 0; bad
  // arguments or a failed connection return other codes.
  program.CloseInput();
  EXPECT_EQ(program.Wait(), 0);
}
