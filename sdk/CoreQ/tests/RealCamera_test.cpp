// A manual check on a machine with a camera: disabled in the normal run, started by hand (see
// platform/QuickTime/README.md).
#include <CoreQ/QCameraGrabCGContext.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Counts the frames that the base class handled without an error, so the test can wait for real
// pictures.
class CountingCamera : public QCameraGrabCGContext {
public:
  OSErr OnThisDataProc(SGChannel channel, Ptr data, long length, long* offset, long chRefCon, TimeValue time,
                       short writeType) override {
    const OSErr err = QCameraGrabCGContext::OnThisDataProc(channel, data, length, offset, chRefCon, time, writeType);
    if (err == noErr) ++mFrames;
    return err;
  }
  int mFrames = 0;
};

// The DISABLED_ prefix makes GoogleTest skip this unless disabled tests are asked for.
TEST(RealCamera, DISABLED_ListsAndGrabs) {
  ::unsetenv("LUMIVEX_VIDEO_DEVICE_DIR");
  CountingCamera camera;
  ASSERT_EQ(camera.OpenInitialize(QRect(0, 0, 480, 640), k32ARGBPixelFormat, nullptr), noErr) << "no camera opened";
  QSGDeviceList list;
  ASSERT_TRUE(camera.GetCameraInputList(list));
  QSGDeviceList::InputIterator it;
  for (bool more = list.GetFirstInput(it); more; more = list.GetNextInput(it)) std::printf("%s", it.Description());
  if (camera.GetCurrentCamera(it)) std::printf("current: %s", it.Description());

  ASSERT_EQ(camera.StartRecord(), noErr);
  // The codec is a four character code, printed from its highest byte down.
  const OSType codec = camera.mCameraImageDesc.GetCodecType();
  std::printf("samples: '%c%c%c%c' %d x %d\n", char(codec >> 24), char(codec >> 16), char(codec >> 8), char(codec),
              camera.mCameraImageDesc.GetWidth(), camera.mCameraImageDesc.GetHeight());
  // A camera that delivers nothing ends the loop after five seconds and fails the count below,
  // instead of hanging the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (camera.mFrames < 10 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(camera.Idle(), noErr);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(camera.mFrames, 10) << "frames within five seconds";

  const char* path = "/tmp/lumivex-camera.ppm";
  if (FILE* out = std::fopen(path, "wb")) {
    // The header's 640 x 480 must agree with the rectangle given to OpenInitialize, because the
    // loops below run over the context's own size.
    std::fprintf(out, "P6\n640 480\n255\n");
    // Pixels are four bytes with alpha first, so the + 1 skips alpha and three bytes of red, green
    // and blue follow, as P6 wants. Stepping by the row bytes leaves out padding.
    for (unsigned long y = 0; y < camera.mCamContext.mImageHeight; ++y)
      for (unsigned long x = 0; x < camera.mCamContext.mImageWidth; ++x)
        std::fwrite(camera.mCamContext.mImageDataBytes + y * camera.mCamContext.mImageRowBytes + x * 4 + 1, 1, 3, out);
    std::fclose(out);
    std::printf("last frame: %s\n", path);
  }
}

}  // namespace
