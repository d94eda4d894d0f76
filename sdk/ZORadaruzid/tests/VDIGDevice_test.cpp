// The digitizer device base, the shared camera's device and the digitizer dispatch through the
// Component Manager, over a shared camera file of the test's own.
#include "SharedCameraFrames.h"
#include "SharedCameraTestSupport.h"

#include <LumivexVDIG/MY_LIL_DEVICE.h>
#include <ZORadaruzid/T_config_VDIG_device/T_VDIG_component.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using test::SemaphoreStem;
using test::TemporaryFolder;

// The sizes depend on each other: 640 pixels of 4 bytes make a row of 2560, and 480 such rows make
// 1228800. Change one and the rest must follow.
struct config_Test_VDIG {
  static constexpr const char* kDeviceName = "Test Camera";
  static constexpr OSType kPixelFormat = 'raw ';
  static constexpr SInt32 kPixelSizeBytes = 4;
  static constexpr SInt32 kFrameWidthPixels = 640;
  static constexpr SInt32 kFrameHeightPixels = 480;
  static constexpr SInt32 kFrameRowBytes = 2560;
  static constexpr SInt32 kFrameInputFormat = 4;
  static constexpr SInt32 kFrameSizeBytes = 1228800;
};
using TestDevice = T_config_VDIG_device<config_Test_VDIG>;

// Byte 0 of a Str255 is its length and no terminator is promised, so the string is built from a
// pointer and a count.
std::string Pascal(const Str255 name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }

TEST(VDIGDeviceBase, AnswersItsGeometryAndKeepsItsNameInItsBuffer) {
  TestDevice device;
  // Starting at -1 makes the zeros below proof that the call wrote top and left.
  Rect rect{-1, -1, -1, -1};
  device.GetMaxSrcRectFromDevice(&rect);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.bottom, 480);
  EXPECT_EQ(rect.right, 640);

  Str255 name;
  device.SetDeviceNameSuffix(" (Lumivex)");
  ASSERT_EQ(device.GetDeviceName(name, 0), noErr);
  EXPECT_EQ(Pascal(name), "Test Camera (Lumivex)");
  // The bare name and this suffix come to 11 + 200 = 211 characters, well past the 67 that remain.
  device.SetDeviceNameSuffix(std::string(200, 'x').c_str());
  EXPECT_EQ(std::strlen(device.DeviceName()), 67u) << "cut to what the buffer holds";

  // Compression is turned on and the long suffix left in place, so the checks after Connect show
  // that it starts from the plain name and a zero flag.
  EXPECT_EQ(device.SetCompressionOnOff(1), noErr);
  EXPECT_TRUE(device.Connect());
  EXPECT_STREQ(device.DeviceName(), "Test Camera");
  EXPECT_EQ(device.CompressionOnOff(), 0u);
  EXPECT_EQ(device.FrameCounter(), 0);
}

// A shared camera of the test's own: the writer's view (which makes the file) and a reader's.
class SharedCameraDevice : public ::testing::Test {
protected:
  // Every view made here shares one path and one semaphore stem, which is how separate objects
  // come to see the same camera.
  std::unique_ptr<SharedGWorldMemory> Make() const {
    return std::make_unique<SharedGWorldMemory>(mFile.c_str(), mStem.stem().c_str());
  }
  // Writes a counter frame into slot n and publishes it.
  void Publish(int n, uint32_t counter) {
    // The view has to be open before a slot is asked for, and the slot is filled before it is made
    // current, so a reader is not pointed at a half-written frame. A failed ASSERT leaves only
    // this helper, not the calling test.
    ASSERT_TRUE(mWriter->IsOpenWriteView());
    char* slot = mWriter->GetWriteBuffer_N(n);
    test::FillCounterFrame(slot, SharedGWorldMemory::kFrameSizeBytes, counter);
    ASSERT_TRUE(mWriter->SetCurrentWriteBuffer(slot));
  }
  // The frame the device hands out: its counter, -1 for the card, -2 for none.
  static long Take(MY_LIL_DEVICE& device, ComponentResult* result = nullptr) {
    // Each value starts as the opposite of what a failed call must leave, so the checks for false,
    // null and 0 catch outputs that were not touched.
    bool ready = true;
    char* frame = reinterpret_cast<char*>(1);
    long size = -1;
    const ComponentResult err = device.GetFrame(&ready, &frame, &size);
    if (result) *result = err;
    if (err != noErr) {
      EXPECT_FALSE(ready);
      EXPECT_EQ(frame, nullptr);
      EXPECT_EQ(size, 0);
      return -2;
    }
    EXPECT_TRUE(ready);
    // 640 x 480 pixels at 2 bytes each; the card has this size too.
    EXPECT_EQ(size, 614400);
    uint32_t counter = 0;
    // The card carries no counter, so it has to return before the whole-frame check.
    if (device.HandedOutCard()) return -1;
    EXPECT_TRUE(test::CounterOfWholeFrame(frame, size_t(size), counter));
    return long(counter);
  }

  // Order matters: mFile is built from mFolder, and Make() reads mFile and mStem. Destruction runs
  // backwards, so both views are gone before the folder and the stem.
  TemporaryFolder mFolder;
  SemaphoreStem mStem;
  test::fs::path mFile = mFolder.path() / "camera.tmp";
  std::unique_ptr<SharedGWorldMemory> mWriter = Make();
  std::unique_ptr<SharedGWorldMemory> mReader = Make();
};

TEST_F(SharedCameraDevice, HandsOutTheCardUntilAFrameIsPublishedThenCopiesOfTheNewest) {
  MY_LIL_DEVICE device(*mReader);
  ASSERT_TRUE(device.Connect());
  EXPECT_EQ(Take(device), -1) << "no file yet";
  ASSERT_TRUE(mWriter->IsOpenWriteView());
  EXPECT_EQ(Take(device), -1) << "a file without a frame";

  bool ready = false;
  char* card = nullptr;
  long size = 0;
  // Called directly rather than through Take, because the card's address is needed for the
  // comparison at the end.
  ASSERT_EQ(device.GetFrame(&ready, &card, &size), noErr);
  const std::vector<char> cardBytes(card, card + size);
  // Were the card one flat value, every byte would equal byte 1 and the count would reach size.
  EXPECT_NE(std::count(cardBytes.begin(), cardBytes.end(), cardBytes[1]), size) << "the card shows its text";

  Publish(1, 7);
  EXPECT_EQ(Take(device), 7);
  Publish(0, 8);
  EXPECT_EQ(Take(device), 8);
  // Three cards (two through Take, one direct) and two published frames: cards count as well.
  EXPECT_EQ(device.FrameCounter(), 5);
  EXPECT_NE(device.GetSharedMemoryOrFrameBufferPtr(), card) << "a slot, not the device's own frame";
}

TEST_F(SharedCameraDevice, HandsOutTheCardWhileConnectionsAreOff) {
  MY_LIL_DEVICE device(*mReader);
  device.Connect();
  Publish(0, 3);
  EXPECT_EQ(Take(device), 3);
  // Frame 3 stays published throughout. Only the limit changes, so the same counter comes back
  // below without another Publish.
  ASSERT_TRUE(mWriter->SetAllowCameraConnections(UInt32(SharedGWorldMemory::kAllowNoConnections)));
  EXPECT_EQ(Take(device), -1);
  ASSERT_TRUE(mWriter->SetAllowCameraConnections(2));
  EXPECT_EQ(Take(device), 3) << "a limit of two still admits this reader";
}

TEST_F(SharedCameraDevice, GivesUpOnASlotHeldElsewhereInsteadOfWaitingForever) {
  MY_LIL_DEVICE device(*mReader);
  device.Connect();
  Publish(1, 5);
  // A third view of the same camera takes the lock on the current slot, so the device's own reader
  // cannot get it.
  std::unique_ptr<SharedGWorldMemory> holder = Make();
  ASSERT_TRUE(holder->OpenReadWriteView());
  ASSERT_TRUE(holder->LockFrameBufferPtr(holder->GetCurrentReadBuffer()));
  ComponentResult err = noErr;
  EXPECT_EQ(Take(device, &err), -2);
  EXPECT_EQ(err, paramErr);
  ASSERT_TRUE(holder->UnLockFrameBufferPtr(holder->GetCurrentReadBuffer()));
  // The failed attempt used nothing up: once the slot is unlocked the same frame 5 is delivered.
  EXPECT_EQ(Take(device), 5);
}

// The dispatch through the Component Manager, over a device on a camera the test sets.
SharedGWorldMemory* sDispatchCamera = nullptr;
// Gives the device a constructor without arguments, taking the camera from the global instead. The
// global must be set before an instance is made, as it is dereferenced here.
struct DispatchDevice : MY_LIL_DEVICE {
  DispatchDevice() : MY_LIL_DEVICE(*sDispatchCamera) {}
};
ComponentResult DispatchEntry(ComponentParameters* params, Handle storage) {
  return T_VDIG_component<DispatchDevice>::Dispatch(params, storage);
}

TEST_F(SharedCameraDevice, ACaptureClientReadsFramesThroughTheDispatch) {
  sDispatchCamera = mReader.get();
  ComponentDescription description{videoDigitizerComponentType, 'test', 'quor', 0, 0};
  ASSERT_NE(RegisterComponent(&description, DispatchEntry, 0, nullptr, nullptr, nullptr), nullptr);
  // The third argument asks for registration beyond this process, which is refused with null.
  EXPECT_EQ(RegisterComponent(&description, DispatchEntry, 1, nullptr, nullptr, nullptr), nullptr)
      << "only for this process";
  ComponentInstance ci = OpenDefaultComponent(videoDigitizerComponentType, 'test');
  ASSERT_NE(ci, nullptr);

  Rect rect{};
  ASSERT_EQ(VDGetMaxSrcRect(ci, 0, &rect), noErr);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 480);
  Str255 name;
  ASSERT_EQ(VDGetInputName(ci, 0, name), noErr);
  EXPECT_EQ(Pascal(name), "Built-in iSight");
  // The handle starts empty, so the call has to size it before filling in the description.
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  ASSERT_EQ(VDGetImageDescription(ci, desc), noErr);
  EXPECT_EQ((*desc)->cType, OSType('2vuy'));
  EXPECT_EQ((*desc)->width, 640);
  EXPECT_EQ((*desc)->height, 480);
  EXPECT_EQ((*desc)->dataSize, 614400);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  EXPECT_EQ(VDSetCompressionOnOff(ci, true), noErr);
  EXPECT_EQ(ComponentFunctionImplemented(ci, kVDCompressDoneSelect), 1);
  // An unknown selector is answered the same way twice: 0 when asked about, badComponentSelector
  // when called.
  EXPECT_EQ(ComponentFunctionImplemented(ci, 0x7000), 0);
  EXPECT_EQ(CallComponentDispatch(ci, 0x7000, {}), badComponentSelector);

  // One grab is a start followed by a completion check. The count starts at 9 so that a 1 can only
  // have come from the call.
  const auto grab = [&](Ptr* data, long* size) {
    UInt8 queued = 9;
    if (VDCompressOneFrameAsync(ci) != noErr) return false;
    if (VDCompressDone(ci, &queued, data, size, nullptr) != noErr) return false;
    return queued == 1;
  };
  Ptr data = nullptr;
  long size = 0;
  ASSERT_TRUE(grab(&data, &size));
  EXPECT_EQ(size, 614400);
  EXPECT_EQ(VDReleaseCompressBuffer(ci, data), noErr);
  Publish(0, 42);
  ASSERT_TRUE(grab(&data, &size));
  uint32_t counter = 0;
  EXPECT_TRUE(test::CounterOfWholeFrame(data, size_t(size), counter));
  EXPECT_EQ(counter, 42u);
  UInt8 queued = 9;
  // No new compress was started since the last grab, so there is nothing to hand over.
  ASSERT_EQ(VDCompressDone(ci, &queued, &data, &size, nullptr), noErr);
  EXPECT_EQ(queued, 0) << "a frame is handed out once";

  EXPECT_EQ(CloseComponent(ci), noErr);
  EXPECT_EQ(VDCompressOneFrameAsync(ci), badComponentInstance) << "a closed instance";
  Rect ignored;
  EXPECT_EQ(VDGetMaxSrcRect(nullptr, 0, &ignored), badComponentInstance);
  // The camera belongs to the fixture and dies with it, so the global must not keep pointing at
  // it.
  sDispatchCamera = nullptr;
}

}  // namespace
