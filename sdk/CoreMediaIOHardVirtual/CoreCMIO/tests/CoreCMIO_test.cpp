// The plug-in's objects in this process: the hardware layer's lists, the property table of the device and the
// stream, their refusals and states, and the frame memory that sample buffers keep.
#include <CoreCMIO/CameraInput.h>
#include <CoreCMIO/Device.h>
#include <CoreCMIO/HardwareVirtual.h>
#include <CoreCMIO/PlugIn.h>
#include <CoreCMIO/Stream.h>
#include <CoreMediaIO/CACFRunLoopTimer.h>

#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>
#include <Testing/TestSurface.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <optional>
#include <string>
#include <vector>

using namespace CMIO::DP::HardVirtual;

namespace {

// Surfaces of this test program only.
const Testing::TemporaryFolder sSurfaceFolder("lumivex-corecmio-surfaces");
// Defined after sSurfaceFolder because its constructor takes that folder's path. Objects of one
// source file are constructed in order of definition and destroyed in reverse, so the setting also
// goes away before the folder it names.
const Testing::ScopedEnvironment sSurfaceFolderSetting("LUMIVEX_IOSURFACE_DIR", sSurfaceFolder.path().c_str());

// Addresses the observer has been told of since the last clear. Object IDs are not kept, so a test
// can tell which property changed but not whether the device or the stream reported it. It is a
// global because the observer's callback is a captureless lambda and can reach nothing else.
std::vector<CMIOObjectPropertyAddress> gChanged;

// Brings up a whole plug-in through its factory for each test, the way a host would, and then
// reaches behind the C interface for the C++ objects. Tests can so compare what a client is told
// with what the objects do.
class PlugInFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Static because its address is handed over as the observer and has to stay valid after SetUp
    // returns.
    static const CMIOHardwareObserver observer{
        nullptr,
        [](void*, CMIOHardwarePlugInRef, CMIOObjectID, UInt32 count, const CMIOObjectPropertyAddress* addresses) {
          gChanged.insert(gChanged.end(), addresses, addresses + count);
        },
        nullptr};
    // Registered before the plug-in exists, and removed in TearDown only after the plug-in is
    // released, so notifications sent during setup and teardown still find an observer.
    CMIOHardwareSetObserver(&observer);
    mRef = static_cast<CMIOHardwarePlugInRef>(CMIO_PlugInFactory(nullptr, kCMIOHardwarePlugInTypeID));
    ASSERT_NE(mRef, nullptr);
    // The 2 becomes the plug-in's own object ID; tests that query the plug-in itself rather than
    // its device or stream pass the same number.
    ASSERT_EQ((*mRef)->InitializeWithObjectID(mRef, 2), noErr);
    mPlugIn = static_cast<PlugIn*>(CMIO::DP::PlugIn::FromInterface(mRef));
    ASSERT_EQ(mPlugIn->GetNumberDevices(), 1u);
    // The same GUID, written in lower case, begins the device UID that the property table test
    // expects.
    mDevice = &mPlugIn->GetDeviceByGUID(0xF00FEEEEB00BEEEEULL);
    mStream = static_cast<Stream*>(mDevice->GetStreamByIndex(true, 0));
    ASSERT_NE(mStream, nullptr);
    // Bringing the plug-in up may already have reported properties. Clearing last means a test
    // sees only what it causes itself.
    gChanged.clear();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion in SetUp has failed, so there may be no
    // plug-in to release here.
    if (mRef) {
      (*mRef)->Teardown(mRef);
      (*mRef)->Release(mRef);
    }
    CMIOHardwareSetObserver(nullptr);
  }

  // Reads one property in the global scope, element 0. The size defaults to that of T; passing
  // another one lets a test provoke the size check. When T is a Core Foundation reference, the
  // caller receives a reference it must release.
  template <class T>
  OSStatus Get(CMIOObjectID id, CMIOObjectPropertySelector selector, T& value, UInt32 size = sizeof(T)) {
    const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal, 0};
    UInt32 used = 0;
    return (*mRef)->ObjectGetPropertyData(mRef, id, &address, 0, nullptr, size, &used, &value);
  }
  // The size sent is that of T, so the argument's type has to be the property's own: a rate must
  // be a Float64 and a flag a UInt32, since an int literal in place of a Float64 would send 4
  // bytes rather than 8.
  template <class T>
  OSStatus Set(CMIOObjectID id, CMIOObjectPropertySelector selector, const T& value) {
    const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal, 0};
    return (*mRef)->ObjectSetPropertyData(mRef, id, &address, 0, nullptr, sizeof(T), &value);
  }
  // Returns "(none)" both when the property is refused and when it answers with a null string, so
  // a test using it can't tell these two apart.
  std::string GetString(CMIOObjectID id, CMIOObjectPropertySelector selector) {
    CFStringRef value = nullptr;
    if (Get(id, selector, value) != noErr || !value) return "(none)";
    char text[256] = {};
    CFStringGetCString(value, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(value);
    return text;
  }
  // Compares selectors only. Clear gChanged before the action under test, or an earlier
  // notification of the same property will satisfy the check.
  bool Changed(CMIOObjectPropertySelector selector) const {
    for (const auto& address : gChanged)
      if (address.mSelector == selector) return true;
    return false;
  }

  CMIOHardwarePlugInRef mRef = nullptr;
  PlugIn* mPlugIn = nullptr;
  Device* mDevice = nullptr;
  Stream* mStream = nullptr;
};

}  // namespace

// Types 13 and 99 both come back as type 10 with its 720 x 480 format. The caller therefore has to
// use the answered mFrameType and not the type it asked for.
TEST(HardwareVirtual, FormatTableAndRates) {
  struct Case {
    uint32_t type, answeredType, codec, width, height;
  };
  const Case cases[] = {{12, 12, 32, 1024, 768}, {13, 10, 32, 720, 480}, {0, 0, '2vuy', 720, 480},
                        {16, 16, '2vuy', 1024, 768}, {99, 10, 32, 720, 480}};
  for (const auto& c : cases) {
    const auto format = HardwareVirtual::FormatForFrameType(c.type);
    EXPECT_EQ(format.mFrameType, c.answeredType) << c.type;
    EXPECT_EQ(format.mCodec, c.codec) << c.type;
    EXPECT_EQ(format.mWidth, c.width) << c.type;
    EXPECT_EQ(format.mHeight, c.height) << c.type;
  }
}

// Follows the count and the size separately. The second Allocate drops the two stored rates, so
// the count is 0 of 2; two adds fill it and a third aborts. After Allocate(3) and one add the
// count is 1 of 3, and reading index 1 aborts although memory for it exists.
TEST(AutobotUnboundedArray, ReallocationStartsEmptyAndReadsStopAtTheCount) {
  AutobotUnboundedArray<double> rates;
  rates.Allocate(3);
  rates.add(30.0);
  rates.add(25.0);
  rates.Allocate(2);
  EXPECT_EQ(rates.mArrayCount, 0u);
  rates.add(29.97);
  rates.add(30.0);
  EXPECT_EQ(rates[1], 30.0);
  // The statement of a death test runs in a child process, so the failed add leaves the array of
  // this process as it was.
  EXPECT_DEATH(rates.add(25.0), "mArrayCount<mArraySize");
  rates.Allocate(3);
  rates.add(1.0);
  EXPECT_DEATH(rates[1], "index<mArrayCount");
  std::free(rates.mArray);
}

// A fractional rate becomes a ratio over 1001: 29.97 gives 1001/30000 s, the exact NTSC frame
// duration, where a rounded 1/30 would drift by about one frame in a thousand.
TEST(FrameDurationForRate, KeepsTheRateExact) {
  struct Case {
    double rate;
    int64_t value;
    int32_t timescale;
  };
  const Case cases[] = {{30.0, 1, 30}, {25.0, 1, 25}, {29.97, 1001, 30000}, {59.94, 1001, 60000}};
  for (const auto& c : cases) {
    const CMTime duration = FrameDurationForRate(c.rate);
    EXPECT_EQ(duration.value, c.value) << c.rate;
    EXPECT_EQ(duration.timescale, c.timescale) << c.rate;
  }
}

TEST(CameraFrameBuffer, SampleBuffersKeepTheirPixelsWhileTheSourceIsRewrittenAndReuseMemoryOnlyAfterRelease) {
  auto pool = CameraFramePool::Create();
  std::vector<uint8_t> source(64, 0x11);
  CMFormatDescriptionRef format = nullptr;
  // 4 x 4 pixels of 4 bytes are the 64 bytes of the source, so the description and the data agree.
  ASSERT_EQ(CMVideoFormatDescriptionCreate(nullptr, 32, 4, 4, nullptr, &format), noErr);
  const CMSampleTimingInfo timing{CMTimeMake(1, 30), CMTimeMake(1, 30), kCMTimeInvalid};
  std::vector<CMSampleBufferRef> held;
  // The CameraFrameBuffer ends with each turn of the loop while its sample buffer is held on. The
  // same source memory is overwritten on the next turn, so the sample buffers can only pass if
  // they have pixels of their own.
  for (uint8_t value : {0x11, 0x22, 0x33}) {
    std::memset(source.data(), value, source.size());
    CameraFrameBuffer frame(pool);
    frame.mData = source.data();
    frame.mDataSize = source.size();
    held.push_back(frame.CreateSampleBuffer(format, timing, value, 0));
  }
  std::memset(source.data(), 0xEE, source.size());  // the next frame, drawn where the last one was
  EXPECT_EQ(pool->GetOutstandingCount(), 3u);
  // The held buffers must read 0x11, 0x22 and 0x33 in turn. If they shared the source's memory
  // they would read 0xEE, the value written last.
  uint8_t expected = 0x11;
  for (CMSampleBufferRef buffer : held) {
    char* data = nullptr;
    size_t length = 0;
    ASSERT_EQ(CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(buffer), 0, nullptr, &length, &data), noErr);
    ASSERT_EQ(length, 64u);
    EXPECT_EQ(uint8_t(data[0]), expected);
    EXPECT_EQ(uint8_t(data[63]), expected);
    expected = uint8_t(expected + 0x11);
  }
  // The pool outlives its input while buffers are held.
  pool.reset();
  // The test's own reference to the pool is gone by now, so the frame memory has to find its way
  // back without it.
  for (CMSampleBufferRef buffer : held) CFRelease(buffer);
  CFRelease(format);
}

TEST_F(PlugInFixture, PropertyTableOfThePlugInDeviceAndStream) {
  EXPECT_EQ(GetString(2, kCMIOObjectPropertyName), "com.q-u-o-r-v-e-l.Lumivex.CMIO.CMIOObjectPropertyName");
  CFStringRef tooSmall = nullptr;
  // Four bytes cannot hold a 64-bit pointer. The request has to be refused, not answered with half
  // a reference.
  EXPECT_EQ(Get(2, kCMIOObjectPropertyName, tooSmall, 4), kCMIOHardwareBadPropertySizeError);

  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  EXPECT_EQ(GetString(device, kCMIOObjectPropertyName), "Lumivex Mix Output");
  // rfind with position 0 tests for a prefix: it finds the text at index 0 or not at all. What
  // follows the prefix is left open.
  EXPECT_EQ(GetString(device, kCMIODevicePropertyDeviceUID).rfind("0xf00feeeeb00beeee-CMIO.", 0), 0u);
  EXPECT_EQ(GetString(device, kCMIODevicePropertyModelUID), "(none)");
  EXPECT_EQ(GetString(stream, kCMIOObjectPropertyName), "Lumivex Mix Output");

  struct UInt32Case {
    CMIOObjectID object;
    CMIOObjectPropertySelector selector;
    UInt32 value;
  };
  const UInt32Case values[] = {
      {device, kCMIODevicePropertyTransportType, 'pci '},
      {device, kCMIODevicePropertyDeviceIsAlive, 1},
      {device, kCMIODevicePropertyDeviceIsRunning, 0},
      {device, kCMIODevicePropertyDeviceIsRunningSomewhere, 0},
      {device, kCMIODevicePropertyExcludeNonDALAccess, 0},
      {stream, kCMIOStreamPropertyTerminalType, 0x200},
      {stream, kCMIOStreamPropertyLatency, 6},
      {stream, kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback, 6},
      {stream, kCMIOStreamPropertyNoDataTimeoutInMSec, 250},
      {stream, kCMIOStreamPropertyDeviceSyncTimeoutInMSec, 0},
      {stream, kCMIOStreamPropertyDeckDropness, 1},
      {stream, kCMIOStreamPropertyDeckThreaded, 1},
      {stream, kCMIOStreamPropertyDeckLocal, 1},
      {stream, kCMIOStreamPropertyDeckCueing, 0},
  };
  for (const auto& c : values) {
    // 0xFFFF is none of the expected values, so a getter that reports success without writing
    // anything fails the comparison below.
    UInt32 value = 0xFFFF;
    EXPECT_EQ(Get(c.object, c.selector, value), noErr) << CMIOObjectPropertyNameFromSelector(c.selector);
    EXPECT_EQ(value, c.value) << CMIOObjectPropertyNameFromSelector(c.selector);
  }
  pid_t master = 0;
  EXPECT_EQ(Get(device, kCMIODevicePropertyDeviceMaster, master), noErr);
  EXPECT_EQ(master, -1);
  // The property is a UInt32. Too large a size is refused as well as too small a one, so a client
  // with the wrong type doesn't get a half-filled value.
  UInt64 wrongSize = 0;
  EXPECT_EQ(Get(stream, kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback, wrongSize, 8),
            kCMIOHardwareBadPropertySizeError);

  // One element more than the stream has, so that the size check below shows the count reported by
  // the stream and not the room offered: 3 rates of 8 bytes make 24, out of 32.
  Float64 rates[4] = {};
  const CMIOObjectPropertyAddress ratesAddress{kCMIOStreamPropertyFrameRates, kCMIOObjectPropertyScopeGlobal, 0};
  UInt32 used = 0;
  ASSERT_EQ((*mRef)->ObjectGetPropertyData(mRef, stream, &ratesAddress, 0, nullptr, sizeof rates, &used, rates),
            noErr);
  ASSERT_EQ(used, 3 * sizeof(Float64));
  EXPECT_EQ(rates[0], 30.0);
  EXPECT_EQ(rates[1], 29.97);
  EXPECT_EQ(rates[2], 25.0);

  // The description arrives with a reference of its own, which is released at the end of the test
  // after it has been written back.
  CMFormatDescriptionRef format = nullptr;
  ASSERT_EQ(Get(stream, kCMIOStreamPropertyFormatDescription, format), noErr);
  EXPECT_EQ(CMFormatDescriptionGetMediaSubType(format), 32u);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(format).width, 1024);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(format).height, 768);
  // Setting the current format again, even as another equal description, is accepted.
  EXPECT_EQ(Set(stream, kCMIOStreamPropertyFormatDescription, format), noErr);
  CFRelease(format);
}

// Each row is one write and the status it must return. The rows run in order on the same plug-in,
// so the reads after the loop see what the accepted writes left behind, and that the refused ones
// changed nothing.
TEST_F(PlugInFixture, WritesAreTakenOnlyWhereTheyHaveAnEffect) {
  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  struct Case {
    const char* what;
    CMIOObjectID object;
    CMIOObjectPropertySelector selector;
    Float64 rate;
    UInt32 flag;
    OSStatus status;
  };
  const Case cases[] = {
      {"supported rate", stream, kCMIOStreamPropertyFrameRate, 25.0, 0, noErr},
      {"unsupported rate", stream, kCMIOStreamPropertyFrameRate, 24.0, 0, kCMIODeviceUnsupportedFormatError},
      {"exclude-non-DAL that cannot be had", device, kCMIODevicePropertyExcludeNonDALAccess, 0, 1,
       kCMIOHardwareUnsupportedOperationError},
      {"exclude-non-DAL as it is", device, kCMIODevicePropertyExcludeNonDALAccess, 0, 0, noErr},
      {"no-data timeout", stream, kCMIOStreamPropertyNoDataTimeoutInMSec, 0, 500, noErr},
      {"latency", stream, kCMIOStreamPropertyLatency, 0, 3, kCMIOHardwareIllegalOperationError},
  };
  for (const auto& c : cases) {
    // The branch picks the type as well as the value, because Set takes the data size from it: 8
    // bytes for a rate, 4 for a flag. The other field of the row is ignored.
    const OSStatus status = c.selector == kCMIOStreamPropertyFrameRate ? Set(c.object, c.selector, c.rate)
                                                                       : Set(c.object, c.selector, c.flag);
    EXPECT_EQ(status, c.status) << c.what;
  }
  Float64 rate = 0;
  EXPECT_EQ(Get(stream, kCMIOStreamPropertyFrameRate, rate), noErr);
  // Still 25, from the first row: the refused 24 has not replaced it.
  EXPECT_EQ(rate, 25.0);
  UInt32 exclude = 7;
  EXPECT_EQ(Get(device, kCMIODevicePropertyExcludeNonDALAccess, exclude), noErr);
  EXPECT_EQ(exclude, 0u);

  // Another process holding hog mode: no stream property may be written.
  const pid_t other = getpid() + 1;
  // The process ID only has to differ from this process's own; no such process needs to exist.
  EXPECT_EQ(Set(device, kCMIODevicePropertyHogMode, other), noErr);
  // The rate is one the stream offers and the stream is stopped, so nothing but the foreign owner
  // is left as a reason to refuse.
  EXPECT_EQ(Set(stream, kCMIOStreamPropertyFrameRate, Float64(30.0)), kCMIODevicePermissionsError);
}

TEST_F(PlugInFixture, RunningStateAndUnplugAreReportedAsTheyAre) {
  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  // A stream ID the device doesn't have is refused. The start that follows still reports a change
  // of the running state, so the refused one did not set it.
  EXPECT_EQ((*mRef)->DeviceStartStream(mRef, device, 12345), kCMIOHardwareBadStreamError);
  ASSERT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);
  EXPECT_TRUE(Changed(kCMIODevicePropertyDeviceIsRunning));
  UInt32 running = 0, somewhere = 0;
  Get(device, kCMIODevicePropertyDeviceIsRunning, running);
  Get(device, kCMIODevicePropertyDeviceIsRunningSomewhere, somewhere);
  EXPECT_EQ(running, 1u);
  EXPECT_EQ(somewhere, 1u);
  // A rate change while running would not take effect until a restart: refused.
  EXPECT_EQ(Set(stream, kCMIOStreamPropertyFrameRate, Float64(25.0)), kCMIOHardwareNotStoppedError);
  gChanged.clear();
  // Starting a running stream succeeds but changes nothing, and so must not notify. Stopping a
  // stopped one is held to the same rule further down.
  EXPECT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);
  EXPECT_FALSE(Changed(kCMIODevicePropertyDeviceIsRunning));

  ASSERT_EQ((*mRef)->DeviceStopStream(mRef, device, stream), noErr);
  Get(device, kCMIODevicePropertyDeviceIsRunning, running);
  Get(device, kCMIODevicePropertyDeviceIsRunningSomewhere, somewhere);
  EXPECT_EQ(running, 0u);
  EXPECT_EQ(somewhere, 0u);
  gChanged.clear();
  EXPECT_EQ((*mRef)->DeviceStopStream(mRef, device, stream), noErr);
  EXPECT_FALSE(Changed(kCMIODevicePropertyDeviceIsRunning));

  // The device object outlives its unplugging and goes on answering: it announces the change and
  // then reads as not alive.
  mDevice->Unplug();
  EXPECT_TRUE(Changed(kCMIODevicePropertyDeviceIsAlive));
  UInt32 alive = 1;
  Get(device, kCMIODevicePropertyDeviceIsAlive, alive);
  EXPECT_EQ(alive, 0u);
}

// Listeners are counted by distinct address. Adding the same address twice gives a count of 1, so
// a single removal empties the set and polling resumes. Counting calls instead would leave polling
// off here.
TEST_F(PlugInFixture, DeckListenersStopThePollingUntilTheLastGoes) {
  const CMIOObjectPropertyAddress timecode{kCMIOStreamPropertyDeckFrameNumber, kCMIOObjectPropertyScopeGlobal, 0};
  EXPECT_TRUE(mStream->IsDeckPolling());
  mStream->PropertyListenerAdded(timecode);
  mStream->PropertyListenerAdded(timecode);
  EXPECT_FALSE(mStream->IsDeckPolling());
  EXPECT_EQ(mStream->GetDeckListenerCount(), 1u);
  mStream->PropertyListenerRemoved(timecode);
  EXPECT_TRUE(mStream->IsDeckPolling());
}

TEST(CMIOPlugInFactory, AnswersOnlyForTheCoreMediaIOType) {
  // An arbitrary UUID that is not the CoreMediaIO plug-in type. The null type below gets the same
  // null answer, not a crash.
  CFUUIDRef other = CFUUIDGetConstantUUIDWithBytes(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(CMIO_PlugInFactory(nullptr, other), nullptr);
  EXPECT_EQ(CMIO_PlugInFactory(nullptr, nullptr), nullptr);
}

namespace {

// Hands the stream one 4 x 4 frame at a host time (nanoseconds), as a camera-input tick does.
void Arrive(Stream& stream, uint64_t hostTime, uint32_t flags = 0) {
  static std::vector<uint8_t> pixels(64, 0x5A);
  CameraFrameBuffer frame;
  // The stream accepts only frames of the type it currently offers. It doesn't check the pixels
  // against that type's dimensions, so 64 bytes are enough to stand for a frame.
  frame.mFrameType = CameraInput_Lumivex::sDefaultFormatDescription;
  frame.mData = pixels.data();
  frame.mDataSize = pixels.size();
  frame.mHostTime = hostTime;
  frame.mDiscontinuityFlags = flags;
  // Every frame claims the same presentation time of 1/30 s. The steps the tests find between
  // buffers therefore come from the stream, which derives them from the host time.
  frame.mTiming = {CMTimeMake(1, 30), CMTimeMake(1, 30), kCMTimeInvalid};
  stream.FrameArrived(frame);
}

// A thirtieth of a second, cut to whole nanoseconds. Over the 34 frames used below the loss is
// about 11 ns, far too little to move a frame to another time slot.
constexpr uint64_t kFrameNanos = 33333333;

}  // namespace

// The queue holds 30 buffers. Frames 0 to 29 fill it, 30 to 32 find it full and are dropped, and
// frame 33 arrives after it has been emptied. That next buffer must cover the gap, so that a
// client sees one long frame and not a hole in the timeline.
TEST_F(PlugInFixture, AFullQueueDropsFramesAndTheNextBufferCarriesTheirTime) {
  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  CMSimpleQueueRef queue = nullptr;
  ASSERT_EQ((*mRef)->StreamCopyBufferQueue(mRef, stream, nullptr, nullptr, &queue), noErr);
  ASSERT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);  // its timer never fires: no run loop runs
  const uint64_t start = 1000 * 1000000000ULL;
  for (int i = 0; i < 30; ++i) Arrive(*mStream, start + i * kFrameNanos);
  EXPECT_EQ(CMSimpleQueueGetCount(queue), 30);
  for (int i = 30; i < 33; ++i) Arrive(*mStream, start + i * kFrameNanos);  // dropped
  EXPECT_EQ(CMSimpleQueueGetCount(queue), 30);

  std::vector<CMSampleBufferRef> taken;
  // Dequeuing passes the queue's reference to the caller, so each buffer is released at the end of
  // the test. An empty queue returns null and ends the loop.
  while (auto buffer = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue))))
    taken.push_back(buffer);
  Arrive(*mStream, start + 33 * kFrameNanos);
  auto merged = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)));
  ASSERT_NE(merged, nullptr);

  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(taken[i]), i);
    EXPECT_EQ(CMIOSampleBufferGetDiscontinuityFlags(taken[i]), 0u);
    if (i) {
      const CMTime step = CMTimeSubtract(CMSampleBufferGetPresentationTimeStamp(taken[i]),
                                         CMSampleBufferGetPresentationTimeStamp(taken[i - 1]));
      EXPECT_EQ(CMTimeCompare(step, CMTimeMake(1, 30)), 0) << i;
    }
  }
  // Sequence numbers count delivered buffers, not arrived frames: the 34th frame is number 30,
  // directly after 29.
  EXPECT_EQ(CMIOSampleBufferGetSequenceNumber(merged), 30u);
  EXPECT_EQ(CMIOSampleBufferGetDiscontinuityFlags(merged), uint32_t(kCMIOSampleBufferDiscontinuityFlag_DurationWasExtended));
  // Three dropped frames and its own make 4/30 s. It starts one frame after the last buffer taken,
  // in the slot of the first dropped frame, so the timeline stays without gaps.
  EXPECT_EQ(CMTimeCompare(CMSampleBufferGetDuration(merged), CMTimeMake(4, 30)), 0);
  EXPECT_EQ(CMTimeCompare(CMSampleBufferGetPresentationTimeStamp(merged),
                          CMTimeAdd(CMSampleBufferGetPresentationTimeStamp(taken.back()), CMTimeMake(1, 30))),
            0);
  SInt64 hostTime = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CMGetAttachment(merged, kCMIOSampleBufferAttachmentKey_HostTime, nullptr)),
                   kCFNumberSInt64Type, &hostTime);
  // The host time is likewise that of frame 30, the first one dropped, although the pixels arrived
  // with frame 33. Host and presentation time keep describing the same moment.
  EXPECT_EQ(uint64_t(hostTime), start + 30 * kFrameNanos);
  auto smpte = static_cast<CFDataRef>(CMGetAttachment(merged, kCMIOSampleBufferAttachmentKey_SMPTETime, nullptr));
  ASSERT_NE(smpte, nullptr);
  SMPTETime time;
  // Copied out because the bytes of a CFData carry no promise of alignment for the struct. The
  // attachment belongs to the buffer and is not released here.
  std::memcpy(&time, CFDataGetBytePtr(smpte), sizeof time);
  EXPECT_EQ(time.mType, kSMPTETimeType30);
  EXPECT_EQ(time.mFlags, kSMPTETimeValid);
  EXPECT_EQ(time.mCounter, 0u);

  // A discontinuity restarts the timeline on the host clock, never behind what was delivered.
  Arrive(*mStream, start + 34 * kFrameNanos, kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity);
  auto resynced = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)));
  ASSERT_NE(resynced, nullptr);
  EXPECT_GT(CMTimeCompare(CMSampleBufferGetPresentationTimeStamp(resynced),
                          CMSampleBufferGetPresentationTimeStamp(merged)), 0);

  for (auto buffer : taken) CFRelease(buffer);
  CFRelease(merged);
  CFRelease(resynced);
  CFRelease(queue);
  (*mRef)->DeviceStopStream(mRef, device, stream);
}

// The property turns an audio host time into a presentation time on the video's timeline. It has
// three answers, all without an error: invalid while stopped, indefinite while running without a
// frame yet, and a real time once a frame has arrived.
TEST_F(PlugInFixture, AudioSyncTimeFollowsTheNewestFrame) {
  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  const CMIOObjectPropertyAddress address{kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio,
                                          kCMIOObjectPropertyScopeGlobal, 0};
  const uint64_t frameHost = 2000 * 1000000000ULL;
  // The audio timestamp travels as the qualifier of the property, and the answer as its data.
  // Passing 0 for the flags marks the host time as not valid, which is an error and not one of the
  // three answers.
  auto ask = [&](uint64_t audioHost, CMTime& answer, UInt32 flags = kAudioTimeStampHostTimeValid) {
    AudioTimeStamp audio{};
    audio.mHostTime = audioHost;
    audio.mFlags = flags;
    UInt32 used = 0;
    return (*mRef)->ObjectGetPropertyData(mRef, stream, &address, sizeof audio, &audio, sizeof answer, &used,
                                          &answer);
  };
  CMTime answer{};
  ASSERT_EQ(ask(frameHost, answer), noErr);
  EXPECT_FALSE(CMTIME_IS_VALID(answer));  // stopped
  ASSERT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);
  ASSERT_EQ(ask(frameHost, answer), noErr);
  EXPECT_TRUE(CMTIME_IS_INDEFINITE(answer));  // no frame yet
  EXPECT_EQ(ask(frameHost, answer, 0), kCMIOHardwareUnspecifiedError);

  Arrive(*mStream, frameHost);
  // The queue is asked for only after the frame arrived, yet the frame is in it: the stream owns
  // the queue and fills it whether or not a client has taken a reference.
  CMSimpleQueueRef queue = nullptr;
  (*mRef)->StreamCopyBufferQueue(mRef, stream, nullptr, nullptr, &queue);
  auto buffer = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)));
  ASSERT_NE(buffer, nullptr);
  const CMTime pts = CMSampleBufferGetPresentationTimeStamp(buffer);
  ASSERT_EQ(ask(frameHost, answer), noErr);
  EXPECT_EQ(CMTimeCompare(answer, pts), 0);
  ASSERT_EQ(ask(frameHost - 50000000, answer), noErr);  // 50 ms earlier: 1.5 frames round to 2
  EXPECT_EQ(CMTimeCompare(answer, CMTimeSubtract(pts, CMTimeMake(2, 30))), 0);
  CFRelease(buffer);
  CFRelease(queue);
  (*mRef)->DeviceStopStream(mRef, device, stream);
}

namespace {

// Starts an input at 30 frames a second and stops it when the scope ends. A failed ASSERT returns
// from the test early, and the destructor stops the input on that path too.
template <class Input>
struct StartedInput {
  StartedInput(Stream& stream, CGSize size) : input(stream) { input.StartInput(size, 30.0); }
  ~StartedInput() { input.StopInput(); }
  Input input;
};

}  // namespace

TEST_F(PlugInFixture, TestPatternFramesCarryTheFrameTypeOfTheirPixels) {
  struct Case {
    bool yuv;
    CGSize size;
    bool delivered;
    uint32_t frameType;
    uint64_t dataSize;
  };
  // Sizes without a frame type, such as 800 x 600, must yield no frame. Delivery has its own field
  // because 0 is a real frame type, that of 720 x 480 '2vuy'. The data sizes show rows without
  // padding.
  const Case cases[] = {
      {false, {1024, 768}, true, 12, 1024 * 768 * 4}, {false, {640, 480}, true, 11, 640 * 480 * 4},
      {true, {1024, 768}, true, 16, 1024 * 768 * 2},  {true, {640, 480}, true, 15, 640 * 480 * 2},
      {true, {720, 480}, true, 0, 720 * 480 * 2},     {false, {800, 600}, false, 0, 0},
      {true, {0, 0}, false, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.yuv ? "2vuy " : "ARGB ") + std::to_string(int(c.size.width)) + "x" +
                             std::to_string(int(c.size.height));
    // The input's type is known only at run time, so there is one optional for each and just one
    // gets filled. Both live to the end of the loop body, which keeps the reference below valid.
    std::optional<StartedInput<CameraInput_ARGB>> argb;
    std::optional<StartedInput<CameraInput_2vuy>> yuv;
    CameraInput_ARGB& input = c.yuv ? static_cast<CameraInput_ARGB&>(yuv.emplace(*mStream, c.size).input)
                                    : argb.emplace(*mStream, c.size).input;
    CameraFrameBuffer frame;
    ASSERT_EQ(input.GetNextCameraImage(frame), c.delivered) << what;
    if (!c.delivered) continue;
    EXPECT_EQ(frame.mFrameType, c.frameType) << what;
    const auto format = HardwareVirtual::FormatForFrameType(frame.mFrameType);
    EXPECT_EQ(format.mCodec, c.yuv ? uint32_t('2vuy') : 32u) << what;
    EXPECT_EQ(format.mWidth, uint32_t(c.size.width)) << what;
    EXPECT_EQ(frame.mDataSize, c.dataSize) << what;

    // Black corners, white inside the ellipse above the text.
    const auto* pixels = static_cast<const uint8_t*>(frame.mData);
    const size_t pixelBytes = c.yuv ? 2 : 4, rowBytes = size_t(c.size.width) * pixelBytes;
    const uint8_t* corner = pixels;
    // The middle of the row a quarter of the way down. For 1024 x 768 ARGB that is 192 x 4096 +
    // 512 x 4 = 788480 bytes in. Half of each '2vuy' width here is even, so the address falls on
    // the Cb byte that begins a pair of pixels.
    const uint8_t* inside = pixels + size_t(c.size.height / 4) * rowBytes + size_t(c.size.width / 2) * pixelBytes;
    if (c.yuv) {
      // The limits leave room for video-range luma, where black is 16 and white 235. The 128 below
      // is neutral chroma, so the inside is white and not tinted.
      EXPECT_LT(corner[1], 32) << what;  // Cb Y Cr Y
      EXPECT_GT(inside[1], 200) << what;
      EXPECT_NEAR(inside[0], 128, 2) << what;
    } else {
      EXPECT_EQ(corner[0], 0xff) << what;
      // OR-ing the three colour bytes gives 0 only if all are 0. The AND below gives 0xff only if
      // all four bytes are 0xff.
      EXPECT_EQ(corner[1] | corner[2] | corner[3], 0) << what;
      EXPECT_EQ(inside[0] & inside[1] & inside[2] & inside[3], 0xff) << what;
    }
  }
}

TEST_F(PlugInFixture, TestPatternTicksCountFramesIntoHeldSampleBuffers) {
  CMSimpleQueueRef queue = nullptr;
  ASSERT_EQ((*mRef)->StreamCopyBufferQueue(mRef, mStream->GetObjectID(), nullptr, nullptr, &queue), noErr);
  {
    // The inner scope destroys the input before the buffers are read, which shows that they hold
    // on to their memory without it. The ticks are called by hand and the device is not started.
    StartedInput<CameraInput_ARGB> argb(*mStream, {1024, 768});
    ASSERT_TRUE(argb.input.SendNextCameraImage());
    ASSERT_TRUE(argb.input.SendNextCameraImage());
  }
  ASSERT_EQ(CMSimpleQueueGetCount(queue), 2);
  auto first = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)));
  auto second = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)));
  // Borrowed from the first buffer: it is not released here and must not be used after that buffer
  // is.
  CMFormatDescriptionRef format = CMSampleBufferGetFormatDescription(first);
  EXPECT_EQ(CMFormatDescriptionGetMediaSubType(format), 32u);
  EXPECT_EQ(CMVideoFormatDescriptionGetDimensions(format).width, 1024);
  char *a = nullptr, *b = nullptr;
  size_t aLength = 0, bLength = 0;
  ASSERT_EQ(CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(first), 0, nullptr, &aLength, &a), noErr);
  ASSERT_EQ(CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(second), 0, nullptr, &bLength, &b), noErr);
  ASSERT_EQ(aLength, size_t(1024 * 768 * 4));
  ASSERT_EQ(bLength, aLength);
  // "FRAME 0" and "FRAME 1", each kept by its own buffer after the input is gone.
  EXPECT_NE(std::memcmp(a, b, aLength), 0);
  CFRelease(first);
  CFRelease(second);

  // A '2vuy' frame is not passed off as the ARGB format the stream offers.
  {
    StartedInput<CameraInput_2vuy> yuv(*mStream, {1024, 768});
    yuv.input.SendNextCameraImage();
  }
  // The two ARGB buffers were dequeued above, so a count of 0 means that the '2vuy' frame added
  // nothing.
  EXPECT_EQ(CMSimpleQueueGetCount(queue), 0);
  CFRelease(queue);
}

// Runs one stream through gaps, a refused frame, a host clock that steps back and a restart. The
// rule throughout is that presentation times strictly increase, whatever the host times do.
TEST_F(PlugInFixture, PresentationTimesFollowTheHostClockAndNeverGoBackAfterAResync) {
  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  CMSimpleQueueRef queue = nullptr;
  ASSERT_EQ((*mRef)->StreamCopyBufferQueue(mRef, stream, nullptr, nullptr, &queue), noErr);
  ASSERT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);
  const uint64_t start = 3000 * 1000000000ULL;
  enum Step { kFrame, kRestart };
  enum { kNo, kYes, kEither };
  struct Case {
    const char* what;
    Step step;
    int frames;  // host time, in frames after the start
    uint32_t flags;
    uint32_t frameType;
    bool delivered;
    int jumps;  // more than one frame after the previous buffer: kNo, kYes or kEither
    uint32_t carriedFlags;
  };
  // Going from host frame 2 to 6 must show as a jump. The frame of type 16 is refused, and the
  // next one delivered carries the discontinuity in its place. Going back to host frame 3 must
  // still give a later time, by one frame. After the restart only the direction is checked, not
  // the distance.
  const Case cases[] = {
      {"first", kFrame, 0, 0, 12, true, kNo, 0},
      {"next", kFrame, 1, 0, 12, true, kNo, 0},
      {"next", kFrame, 2, 0, 12, true, kNo, 0},
      {"three frames missing", kFrame, 6, 0, 12, true, kYes, 0},
      {"a frame of a format the stream does not offer", kFrame, 7, 0, 16, false, kNo, 0},
      {"the same tick again", kFrame, 7, 0, 12, true, kNo, kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity},
      {"discontinuity with an earlier host time", kFrame, 3, kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity,
       12, true, kNo, kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity},
      {"next", kFrame, 4, 0, 12, true, kNo, 0},
      {"stop and start", kRestart, 0, 0, 0, false, kNo, 0},
      {"first after the restart, at an old host time", kFrame, 1, 0, 12, true, kEither, 0},
  };
  std::vector<uint8_t> pixels(64, 0x5A);
  CMTime previous = kCMTimeInvalid;
  for (const auto& c : cases) {
    // A restart delivers nothing, and previous is deliberately kept: the first buffer after it is
    // compared with the last one before it.
    if (c.step == kRestart) {
      ASSERT_EQ((*mRef)->DeviceStopStream(mRef, device, stream), noErr);
      ASSERT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);
      continue;
    }
    CameraFrameBuffer frame;
    frame.mFrameType = c.frameType;
    frame.mData = pixels.data();
    frame.mDataSize = pixels.size();
    // Multiplying before dividing keeps the rounding below a nanosecond for each frame, so it
    // doesn't add up over the rows.
    frame.mHostTime = start + uint64_t(c.frames) * 1000000000ULL / 30;
    frame.mDiscontinuityFlags = c.flags;
    frame.mTiming = {CMTimeMake(1, 30), CMTimeMake(1, 30), kCMTimeInvalid};
    mStream->FrameArrived(frame);
    auto buffer = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)));
    ASSERT_EQ(buffer != nullptr, c.delivered) << c.what;
    if (!buffer) continue;
    const CMTime pts = CMSampleBufferGetPresentationTimeStamp(buffer);
    EXPECT_EQ(pts.timescale, 30) << c.what;
    // Tests only the flags the row names. Other flags may be set, and a row with 0 accepts any.
    EXPECT_EQ(CMIOSampleBufferGetDiscontinuityFlags(buffer) & c.carriedFlags, c.carriedFlags) << c.what;
    if (CMTIME_IS_VALID(previous)) {
      const CMTime step = CMTimeSubtract(pts, previous);
      EXPECT_GT(CMTimeCompare(step, kCMTimeZero), 0) << c.what;
      if (c.jumps != kEither) {
        // With a timescale of 30 the times are whole frames, so a step above zero and not above
        // 1/30 s is exactly one frame.
        EXPECT_EQ(CMTimeCompare(step, CMTimeMake(1, 30)) > 0, c.jumps == kYes) << c.what;
      }
    }
    previous = pts;
    CFRelease(buffer);
  }
  CFRelease(queue);
  (*mRef)->DeviceStopStream(mRef, device, stream);
}

namespace {

// What the client hears from the stream's queue while another thread stops it.
struct QueueWatch {
  std::atomic<int> delivered{0};
  // Set once DeviceStopStream has returned. A callback that finds it true was delivered too late
  // and counts in afterStop.
  std::atomic<bool> stopped{false};
  std::atomic<int> afterStop{0};
};

}  // namespace

// A client that starts the stream on one thread, whose run loop then delivers the frames, and stops it on
// another while the ticks run. Each stop ends the ticks: nothing is delivered once it has returned, and no tick
// runs on a timer that is gone.
TEST_F(PlugInFixture, StartOnOneThreadAndStopOnAnother) {
  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  // Its address is the callback's refCon, so it has to outlive the last delivery. It ends with the
  // test body, before TearDown, when the stream has been stopped.
  QueueWatch watch;
  CMSimpleQueueRef queue = nullptr;
  ASSERT_EQ((*mRef)->StreamCopyBufferQueue(
                mRef, stream,
                [](CMIOStreamID, void*, void* refCon) {
                  auto* heard = static_cast<QueueWatch*>(refCon);
                  ++heard->delivered;
                  if (heard->stopped) ++heard->afterStop;
                },
                &watch, &queue),
            noErr);
  constexpr int kRounds = 40;
  // Round numbers by which the two threads take turns: started says which round may be stopped,
  // stops which one has been.
  std::atomic<int> started{0}, stops{0};
  std::thread stopper([&] {
    for (int round = 1; round <= kRounds; ++round) {
      // Once this round's stream delivers, stop it from here while the client's run loop ticks.
      while (started < round || watch.delivered == 0) std::this_thread::yield();
      // An EXPECT and not an ASSERT: returning from the lambda early would leave stops behind, and
      // the other thread would wait for it without end.
      EXPECT_EQ((*mRef)->DeviceStopStream(mRef, device, stream), noErr);
      // Must come before stops is advanced. Once stops reaches the round, the other thread clears
      // stopped for the next one; in the opposite order this store could land after that and make
      // the next round's frames count as late.
      watch.stopped = true;
      stops = round;
    }
  });
  for (int round = 1; round <= kRounds; ++round) {
    // Both are reset before started is advanced. The stopper looks at started first, so it cannot
    // take the previous round's deliveries for this round's and stop too early.
    watch.delivered = 0;
    watch.stopped = false;
    ASSERT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);
    started = round;
    while (stops < round) {
      // The stream's timer runs on the run loop of the thread that started it, so frames come only
      // while this call runs. The short passes let the loop see stops soon, and draining between
      // them keeps the queue from filling up.
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.005, false);
      while (const void* buffer = CMSimpleQueueDequeue(queue)) CFRelease(buffer);
    }
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.005, false);  // a pass that would run a tick left behind
  }
  stopper.join();
  EXPECT_EQ(watch.afterStop, 0);
  EXPECT_FALSE(mStream->Streaming());
  while (const void* buffer = CMSimpleQueueDequeue(queue)) CFRelease(buffer);
  CFRelease(queue);
}

// The inputs' timer fires also when the descriptor it watches turns readable, between its own ticks (an hour
// apart here): once per arming, never after it has stopped firing, and it leaves the descriptor and the run loop
// as it found them.
TEST(CACFRunLoopTimer, FiresOncePerArmingWhenItsDescriptorTurnsReadable) {
  // A run loop belongs to its thread. A new thread has one with nothing else in it, which is what
  // gives the results below, above all the final "finished", their meaning.
  std::thread([] {
    struct Counting : CACFRunLoopTimer {
      Counting() : CACFRunLoopTimer(CFAbsoluteTimeGetCurrent() + 3600, 3600) {}
      void Fire() override { ++fires; }
      int fires = 0;
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Returns as soon as a source has been handled; the 30 seconds only limit a failing run. The
    // brief variant is for cases where nothing should happen, and waits its full time.
    auto runUntilHandled = [] { return CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, true); };
    auto runBriefly = [] { return CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true); };
    char byte = 0;
    {
      Counting timer;
      ASSERT_TRUE(timer.IsValid());
      timer.FireWhenReadable(fds[0]);
      EXPECT_EQ(runBriefly(), kCFRunLoopRunTimedOut) << "nothing to read yet";
      ASSERT_EQ(write(fds[1], "a", 1), 1);
      EXPECT_EQ(runUntilHandled(), kCFRunLoopRunHandledSource);
      EXPECT_EQ(timer.fires, 1);
      EXPECT_EQ(runBriefly(), kCFRunLoopRunTimedOut) << "not armed again: the unread byte fires nothing";
      EXPECT_EQ(timer.fires, 1);

      // The old byte has to be read before arming again. Otherwise the descriptor would already be
      // readable and the timer would fire for "a" instead of "b".
      ASSERT_EQ(read(fds[0], &byte, 1), 1);
      timer.FireWhenReadable(fds[0]);
      ASSERT_EQ(write(fds[1], "b", 1), 1);
      EXPECT_EQ(runUntilHandled(), kCFRunLoopRunHandledSource);
      EXPECT_EQ(timer.fires, 2);

      ASSERT_EQ(read(fds[0], &byte, 1), 1);
      timer.FireWhenReadable(fds[0]);
      timer.StopFiring();
      ASSERT_EQ(write(fds[1], "c", 1), 1);
      // The result is not checked, because a stopped timer may leave the run loop with or without
      // something to wait for. Only the unchanged count matters.
      runUntilHandled();
      EXPECT_EQ(timer.fires, 2) << "stopped";
    }
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished) << "nothing left behind";
    // This reads the "c" written after the stop: the descriptor is open and nobody has taken its
    // data.
    EXPECT_EQ(read(fds[0], &byte, 1), 1) << "the descriptor stays open";
    close(fds[0]);
    close(fds[1]);
  }).join();
}

// Announcements far faster than the stream's rate (one every 5 ms at 30 frames a second): the live input sends
// them on as they come, but never faster than the rate, so that presentation times keep to the host clock; and
// the newest one always goes out in the end.
TEST_F(PlugInFixture, AnnouncedFramesGoOutNoFasterThanTheRateAndTheNewestAlwaysArrives) {
  UDPNetwork::Socket server;  // the private network's protocol port: no other process announces here
  ASSERT_TRUE(server.Open(UDPNetwork::IPAddress(UDPNetwork::IPAddress::kLoopbackAddress, 30200), true));
  IOSurfaceRef surface = Testing::CreateSurface(1024, 768, 4, UVideoFrameBuffer::kPixelFormat_raw, true);
  ASSERT_NE(surface, nullptr);
  const CMIOObjectID device = mDevice->GetObjectID(), stream = mStream->GetObjectID();
  CMSimpleQueueRef queue = nullptr;
  ASSERT_EQ((*mRef)->StreamCopyBufferQueue(mRef, stream, nullptr, nullptr, &queue), noErr);
  ASSERT_EQ((*mRef)->DeviceStartStream(mRef, device, stream), noErr);

  struct Delivered {
    uint64_t hostTime;
    uint8_t level;  // first byte: the announced level, 0xff (opaque alpha) on the card
  };
  std::vector<Delivered> delivered;
  // Runs the client's loop for 5 ms and collects what was delivered. It is the test's only clock:
  // one call after each announcement gives their spacing, and 6000 calls make the 30-second limit
  // of the waiting loops.
  auto runAndTake = [&] {
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.005, false);
    while (auto buffer = static_cast<CMSampleBufferRef>(const_cast<void*>(CMSimpleQueueDequeue(queue)))) {
      SInt64 hostTime = 0;
      CFNumberGetValue(
          static_cast<CFNumberRef>(CMGetAttachment(buffer, kCMIOSampleBufferAttachmentKey_HostTime, nullptr)),
          kCFNumberSInt64Type, &hostTime);
      char* bytes = nullptr;
      CMBlockBufferGetDataPointer(CMSampleBufferGetDataBuffer(buffer), 0, nullptr, nullptr, &bytes);
      // Missing data is recorded as 0, which lies outside the announced levels of 1 to 60 and so
      // can't be taken for one.
      delivered.push_back({uint64_t(hostTime), bytes ? uint8_t(bytes[0]) : uint8_t(0)});
      CFRelease(buffer);
    }
  };
  // The input's first tick binds its client and pings the server: then the server knows where to announce.
  UDPNetwork::IPAddress client;
  uint8_t ping[UDPLoopBackMessageData::kReceiveCapacity];
  for (int i = 0; i < 6000 && !server.ReceiveDatagram(client, ping, sizeof ping); ++i) runAndTake();
  // ReceiveDatagram fills in the sender's address. A port still 0 means that no datagram came
  // within the limit.
  ASSERT_NE(client.m_port, 0) << "the input never pinged";

  constexpr int kAnnouncements = 60;
  for (int level = 1; level <= kAnnouncements; ++level) {
    IOSurfaceLock(surface, 0, nullptr);
    // Only the first byte is read back, so filling the first 4096 bytes is enough. The surface is
    // unlocked before the announcement goes out, so the level is in place when the input looks.
    // All announcements share this surface, so a frame taken late shows a newer level and some
    // levels are not seen.
    std::memset(IOSurfaceGetBaseAddress(surface), level, 4096);
    IOSurfaceUnlock(surface, 0, nullptr);
    const UDPLoopBackMessageData cast(UDPLoopBackMessageData::MessageType_ServerDataCast, IOSurfaceGetID(surface),
                                      uint64_t(level), "");
    ASSERT_TRUE(server.Send(client, cast.GetMessageData(), cast.sendMessageDataSize()));
    runAndTake();
  }
  for (int i = 0; i < 6000 && (delivered.empty() || delivered.back().level != kAnnouncements); ++i) runAndTake();
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.back().level, kAnnouncements) << "the newest announcement never went out";

  // Each delivery moves the schedule on by a frame, so over any stretch at most one frame per frame duration
  // goes out (and a little leeway for the first).
  const double frameNanos = 1e9 / 30;
  const double stretch = double(delivered.back().hostTime - delivered.front().hostTime);
  // For example, 60 announcements at 5 ms take 300 ms, which is 9 frame durations, so at most 12
  // deliveries may fall into such a stretch. Passing each announcement on at once would give about
  // 60.
  EXPECT_LE(double(delivered.size()), stretch / frameNanos + 3) << delivered.size() << " frames in " << stretch / 1e6
                                                                  << " ms";
  int announced = 0;
  // Counts the frames that show an announced level and leaves out those of the card, whose first
  // byte is 0xff. At least two are required, so that the newest one alone does not pass.
  for (const auto& d : delivered) announced += d.level >= 1 && d.level <= kAnnouncements;
  EXPECT_GE(announced, 2);
  for (size_t i = 1; i < delivered.size(); ++i) EXPECT_GE(delivered[i].hostTime, delivered[i - 1].hostTime);

  // Stopping comes first: with the ticks ended nothing refills the queue while it is drained, and
  // the input is done with the surface before that is released.
  ASSERT_EQ((*mRef)->DeviceStopStream(mRef, device, stream), noErr);
  while (const void* buffer = CMSimpleQueueDequeue(queue)) CFRelease(buffer);
  CFRelease(queue);
  CFRelease(surface);
}
