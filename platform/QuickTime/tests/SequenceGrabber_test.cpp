/*
 * Drives the sequence grabber and its video channels through the public component calls and checks
 * what comes back. The fixture points the device folder at an empty temporary one, so cameras come
 * from an environment variable, a digitizer component registered by a test, or files standing in
 * for device nodes. A recording test creates a channel, sets bounds, data procedure and data
 * reference, starts, and then idles. Frames come back through DataProc into a Delivery whose
 * address travels as the reference constant. Two tests at the end cover the digitizer side: value
 * scaling, and the lifetime of a channel's digitizer.
 */
#include <QuickTime/ComponentDispatch.h>
#include <QuickTime/QuickTime.h>
#include <QuickTime/SyntheticCamera.h>
#include <QuickTime/VideoCaptureDevice.h>
#include <QuickTime/VideoDigitizer.h>

#include <Testing/ScopedEnvironment.h>
#include <Testing/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lists only the cameras a test asks for: no V4L2 device of the machine takes part.
class SequenceGrabber : public ::testing::Test {
protected:
  // The variable is cleared before the grabber opens, so a value inherited from the shell cannot
  // add cameras to a test that asked for none.
  void SetUp() override {
    ::unsetenv(QuickTimeEngine::kSyntheticCameraVariable);
    mGrabber = OpenDefaultComponent(SeqGrabComponentType, 0);
    ASSERT_NE(mGrabber, nullptr);
    ASSERT_EQ(SGInitialize(mGrabber), noErr);
  }
  void TearDown() override {
    CloseComponent(mGrabber);
    ::unsetenv(QuickTimeEngine::kSyntheticCameraVariable);
  }
  // Replaces any earlier value. A grabber that is already open follows the change, which is why
  // tests call this in mid-run to add or remove cameras.
  static void Cameras(const char* value) { ::setenv(QuickTimeEngine::kSyntheticCameraVariable, value, 1); }

  // Flattens the channel's device list to one string per device, "device|input|input", so that a
  // test compares the whole list, order included, in one expectation.
  std::vector<std::string> DeviceNames(SGChannel channel) {
    std::vector<std::string> names;
    SGDeviceList list = nullptr;
    EXPECT_EQ(SGGetChannelDeviceList(channel, sgDeviceListIncludeInputs, &list), noErr);
    // The list stays null if the call above failed; the check then skips the loop and the test
    // reports the error instead of crashing.
    for (short i = 0; list && i < (**list).count; ++i) {
      const SGDeviceName& device = (**list).entry[i];
      // Names are Pascal strings: byte 0 is the length and the text starts at byte 1, with no
      // terminator to rely on.
      std::string entry(reinterpret_cast<const char*>(device.name + 1), device.name[0]);
      for (short k = 0; device.inputs && k < (**device.inputs).count; ++k) {
        const auto& input = (**device.inputs).entry[k].name;
        entry += "|" + std::string(reinterpret_cast<const char*>(input + 1), input[0]);
      }
      names.push_back(entry);
    }
    EXPECT_EQ(SGDisposeDeviceList(mGrabber, list), noErr);
    return names;
  }

  // What DataProc saw last, plus the number of calls. A test sets `answer` to choose the result
  // that DataProc hands back to the grabber.
  struct Delivery {
    int calls = 0;
    long length = 0;
    std::vector<UInt8> head;
    SGChannel channel = nullptr;
    OSErr answer = noErr;
  };
  // Static because the grabber takes a plain function pointer; the Delivery is reached through
  // refCon, so it must outlive the recording.
  static OSErr DataProc(SGChannel c, Ptr p, long len, long* offset, long chRefCon, TimeValue time, short writeType,
                        long refCon) {
    auto* delivery = reinterpret_cast<Delivery*>(refCon);
    ++delivery->calls;
    delivery->length = len;
    delivery->channel = c;
    // Copies at most four bytes, fewer for a shorter sample, and keeps no pointer into the
    // grabber's buffer after returning.
    delivery->head.assign(p, p + std::min(len, 4L));
    return delivery->answer;
  }

  Testing::TemporaryFolder mFolder{"grabber"};  // the only video devices there are: none
  // Must stay below mFolder: members are initialised in declaration order, and this one needs the
  // folder's path. Both exist before SetUp opens the grabber.
  Testing::ScopedEnvironment mDevices{"LUMIVEX_VIDEO_DEVICE_DIR", mFolder.path().c_str()};
  SeqGrabComponent mGrabber = nullptr;
};

TEST_F(SequenceGrabber, SyntheticCamerasExistOnlyWhenAskedFor) {
  SGChannel channel = nullptr;
  EXPECT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noDeviceForChannel) << "no camera at all";
  EXPECT_EQ(channel, nullptr);

  struct Case {
    const char* value;
    std::vector<std::string> devices;
  };
  // A number asks for that many cameras, a list for one per known format. The three entries of the
  // last case give two cameras, numbered without a gap for the unknown one.
  const Case cases[] = {
      {"1", {"Synthetic Camera|Synthetic Camera Bars|Synthetic Camera Stripes"}},
      {"2",
       {"Synthetic Camera|Synthetic Camera Bars|Synthetic Camera Stripes",
        "Synthetic Camera 2|Synthetic Camera 2 Bars|Synthetic Camera 2 Stripes"}},
      {"uyvy, nonsense,MJPEG", {"Synthetic Camera|Synthetic Camera Bars|Synthetic Camera Stripes",
                               "Synthetic Camera 2|Synthetic Camera 2 Bars|Synthetic Camera 2 Stripes"}},
  };
  for (const Case& c : cases) {
    Cameras(c.value);
    ASSERT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noErr) << c.value;
    EXPECT_EQ(DeviceNames(channel), c.devices) << c.value;
    EXPECT_EQ(SGDisposeChannel(mGrabber, channel), noErr);
  }
  // Zero behaves like the unset variable at the top of the test: no camera, so no channel.
  Cameras("0");
  EXPECT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noDeviceForChannel);
}

TEST_F(SequenceGrabber, RecordsEachFormatThroughTheDataProcedure) {
  struct Case {
    const char* value;
    OSType codecType;
    SInt32 dataSize;
    std::vector<UInt8> head;  // of every sample
  };
  // Uncompressed frames take two bytes a pixel, 320 * 2 * 240 = 153600 bytes. JPEG frames vary in
  // length, so their description gives 0 and the length check below is skipped.
  const Case cases[] = {
      // The first frame's counter band is black: Y 16, Cb and Cr 128.
      {"yuyv", kYUVSPixelFormat, 320 * 2 * 240, {16, 128, 16, 128}},
      {"uyvy", k2vuyPixelFormat, 320 * 2 * 240, {128, 16, 128, 16}},
      {"mjpeg", kMotionJPEGOpenDMLCodecType, 0, {0xFF, 0xD8, 0xFF}},
  };
  for (const Case& c : cases) {
    Cameras(c.value);
    SGChannel channel = nullptr;
    ASSERT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noErr);
    // A Rect runs top, left, bottom, right, so this is 240 rows of 320 pixels.
    Rect bounds{0, 0, 240, 320};
    ASSERT_EQ(SGSetChannelBounds(channel, &bounds), noErr);
    Handle description = NewHandle(0);
    // The handle starts empty, and the call fills it once the channel is prepared; before that
    // there is no format to describe.
    EXPECT_EQ(SGGetChannelSampleDescription(channel, description), seqGrabInfoNotAvailable) << "not prepared";
    Delivery delivery;
    ASSERT_EQ(SGSetDataProc(mGrabber, DataProc, reinterpret_cast<long>(&delivery)), noErr);
    // Recording must be told not to make a movie. Without this flag SGStartRecord fails with
    // paramErr, as the next test shows.
    ASSERT_EQ(SGSetDataRef(mGrabber, nullptr, 0, seqGrabDontMakeMovie), noErr);
    // The two flags are preview and record, in that order: this prepares for recording only.
    ASSERT_EQ(SGPrepare(mGrabber, false, true), noErr);

    ASSERT_EQ(SGGetChannelSampleDescription(channel, description), noErr);
    // Refers into the handle's block, so every use of d has to come before DisposeHandle.
    const ImageDescription& d = **reinterpret_cast<ImageDescriptionHandle>(description);
    EXPECT_EQ(d.cType, c.codecType) << c.value;
    EXPECT_EQ(d.width, 320);
    EXPECT_EQ(d.height, 240);
    EXPECT_EQ(d.dataSize, c.dataSize) << c.value;
    DisposeHandle(description);

    EXPECT_EQ(SGIdle(mGrabber), noErr);
    EXPECT_EQ(delivery.calls, 0) << "nothing arrives before recording";
    ASSERT_EQ(SGStartRecord(mGrabber), noErr);
    // Each idle must deliver exactly one frame, so after pass i the count is i; a skipped or
    // doubled frame shows up at once.
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(SGIdle(mGrabber), noErr);
      EXPECT_EQ(delivery.calls, i) << "a new frame on every idle";
    }
    EXPECT_EQ(delivery.channel, channel);
    // Compares only as many bytes as the case lists: three for JPEG, although DataProc kept four.
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), delivery.head.begin())) << c.value;
    if (c.dataSize) {
      EXPECT_EQ(delivery.length, c.dataSize);
    }

    // An arbitrary value, so that the result of SGIdle can only have come from DataProc.
    delivery.answer = -1234;
    EXPECT_EQ(SGIdle(mGrabber), -1234) << "the data procedure's error ends the idle";
    // The device cannot be changed while recording, not even to the one already in use. \x10 is
    // the length, 16.
    EXPECT_EQ(SGSetChannelDevice(channel, const_cast<StringPtr>(reinterpret_cast<ConstStringPtr>("\x10Synthetic Camera"))),
              cantDoThatInCurrentMode);
    EXPECT_EQ(SGStop(mGrabber), noErr);
    // Reset after the stop, so that a count of 0 proves that the next idle delivered nothing.
    delivery.calls = 0;
    EXPECT_EQ(SGIdle(mGrabber), noErr);
    EXPECT_EQ(delivery.calls, 0) << "stopped";
    EXPECT_EQ(SGDisposeChannel(mGrabber, channel), noErr);
  }
}

TEST_F(SequenceGrabber, ChannelsChooseDevicesAndInputsByName) {
  Cameras("2");
  SGChannel channel = nullptr;
  ASSERT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noErr);
  Str255 device, input;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  short number = -1;
  ASSERT_EQ(SGGetChannelDeviceAndInputNames(channel, device, input, &number), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(device + 1), device[0]), "Synthetic Camera");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(input + 1), input[0]), "Synthetic Camera Bars");
  EXPECT_EQ(number, 0);

  Str63 second = "\x12Synthetic Camera 2";
  ASSERT_EQ(SGSetChannelDevice(channel, second), noErr);
  // Inputs count from 0: bars are 0, stripes 1. The refused 2 on the next line must leave input 1
  // selected, which the names read afterwards confirm.
  ASSERT_EQ(SGSetChannelDeviceInput(channel, 1), noErr);
  EXPECT_EQ(SGSetChannelDeviceInput(channel, 2), paramErr);
  ASSERT_EQ(SGGetChannelDeviceAndInputNames(channel, device, input, &number), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(input + 1), input[0]), "Synthetic Camera 2 Stripes");
  EXPECT_EQ(number, 1);
  SGDeviceList list = nullptr;
  ASSERT_EQ(SGGetChannelDeviceList(channel, sgDeviceListIncludeInputs, &list), noErr);
  // Both selections are zero-based indexes: the second camera, and within its entry the second
  // input.
  EXPECT_EQ((**list).selectedIndex, 1);
  EXPECT_EQ((**(**list).entry[1].inputs).selectedIndex, 1);
  SGDisposeDeviceList(mGrabber, list);

  // No data reference was set in this test, so the channel still stands for recording to a movie.
  EXPECT_EQ(SGStartRecord(mGrabber), paramErr) << "movie files are never written";
  Str63 unknown = "\x0ENo Such Camera";
  EXPECT_EQ(SGSetChannelDevice(channel, unknown), noDeviceForChannel);
  Str63 prefix = "\x09Synthetic";
  EXPECT_EQ(SGSetChannelDevice(channel, prefix), noDeviceForChannel) << "names match whole";

  // A camera unplugged after it was chosen cannot be prepared.
  Cameras("1");
  // The channel still holds the second camera, as the two refused names did not replace it, and
  // with the variable at "1" that camera no longer exists.
  EXPECT_EQ(SGPrepare(mGrabber, false, true), noDeviceForChannel);
  SeqGrabComponent other = OpenDefaultComponent(SeqGrabComponentType, 0);
  EXPECT_EQ(SGDisposeChannel(other, channel), badSGChannel) << "not the other grabber's channel";
  CloseComponent(other);
}

// A digitizer component as a program registers one: two inputs, each a flat 64 x 48 '2vuy' frame of its own
// bytes. It offers no input while it is switched off, so that it leaves no device behind for later tests.
namespace FakeDigitizer {

// Read by every instance on each count of inputs, so switching it changes the device list without
// unregistering the component.
bool sOn = false;
const char* const kInputs[] = {"Fake: One", "Fake: Two"};

// One per open of the component. It owns the frame, so the pointer handed out for a frame stays
// valid until the component is closed.
struct Instance {
  short input = 0;
  std::vector<UInt8> frame = std::vector<UInt8>(64 * 48 * 2);
};

// The storage handle holds just a pointer to the Instance. Null storage gives null, because
// Dispatch calls this before it knows which selector it has.
Instance* Of(Handle storage) { return storage ? *reinterpret_cast<Instance**>(*storage) : nullptr; }

ComponentResult Dispatch(ComponentParameters* p, Handle storage) {
  Instance* self = Of(storage);
  // Parameters arrive as integers in the order of the call's arguments after the instance; this
  // reads number n as a pointer.
  auto pointer = [&](int n) { return reinterpret_cast<void*>(p->params[n]); };
  switch (p->what) {
    case kComponentOpenSelect: {
      // The Instance has a vector member, so it is made with new and only its address goes into
      // the handle. Close has to free both.
      Handle h = NewHandle(sizeof(Instance*));
      *reinterpret_cast<Instance**>(*h) = new Instance;
      SetComponentInstanceStorage(static_cast<ComponentInstance>(pointer(0)), h);
      return noErr;
    }
    case kComponentCloseSelect:
      delete self;
      DisposeHandle(storage);
      return noErr;
    // The answer is the highest input index, not a count: 1 means inputs 0 and 1, and -1 means
    // none.
    case kVDGetNumberOfInputsSelect:
      *static_cast<short*>(pointer(0)) = sOn ? 1 : -1;
      return noErr;
    case kVDGetInputNameSelect: {
      // The mask keeps the index inside the two-name array whatever number is passed.
      const char* name = kInputs[p->params[0] & 1];
      auto* out = static_cast<StringPtr>(pointer(1));
      // Builds a Pascal string: "Fake: One" gives length 9 followed by its 9 characters.
      out[0] = UInt8(std::strlen(name));
      std::memcpy(out + 1, name, out[0]);
      return noErr;
    }
    case kVDSetInputSelect:
      self->input = short(p->params[0]);
      return noErr;
    case kVDGetImageDescriptionSelect: {
      auto* d = static_cast<ImageDescription*>(pointer(0));
      d->cType = k2vuyPixelFormat;
      d->width = 64;
      d->height = 48;
      d->depth = 16;
      return noErr;
    }
    // Accepted without work, since the frame is made when the caller asks whether compression is
    // done.
    case kVDSetCompressionOnOffSelect:
    case kVDCompressOneFrameAsyncSelect:
    case kVDReleaseCompressBufferSelect:
      return noErr;
    case kVDCompressDoneSelect:
      // Every byte names the selected input, 0x40 for the first and 0x41 for the second, so the
      // receiver can tell which one it got.
      std::fill(self->frame.begin(), self->frame.end(), UInt8(0x40 + self->input));
      *static_cast<UInt8*>(pointer(0)) = 1;
      *static_cast<Ptr*>(pointer(1)) = reinterpret_cast<Ptr>(self->frame.data());
      *static_cast<long*>(pointer(2)) = long(self->frame.size());
      return noErr;
  }
  return badComponentSelector;
}

}  // namespace FakeDigitizer

TEST_F(SequenceGrabber, RegisteredDigitizerComponentsAreDevicesWithTheirInputs) {
  Handle name = NewHandle(0);
  // Fifteen bytes are the length byte and 14 characters. The literal is split because F is a hex
  // digit and would otherwise be read as part of the \x escape.
  PtrAndHand("\x0E" "Fake Digitizer", name, 15);
  ComponentDescription description{videoDigitizerComponentType, 'fake', 'test', 0, 0};
  ASSERT_NE(RegisterComponent(&description, FakeDigitizer::Dispatch, 0, name, nullptr, nullptr), nullptr);
  // Disposed straight after registering; the name still has to appear in the device list below.
  DisposeHandle(name);
  FakeDigitizer::sOn = true;
  Cameras("1");
  SGChannel channel = nullptr;
  ASSERT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noErr);
  EXPECT_EQ(DeviceNames(channel), (std::vector<std::string>{"Synthetic Camera|Synthetic Camera Bars|Synthetic Camera Stripes",
                                                             "Fake Digitizer|Fake: One|Fake: Two"}))
      << "after the cameras";

  // Its second input, recorded: the digitizer's frames come through the data procedure.
  Str63 device = "\x0E" "Fake Digitizer";
  ASSERT_EQ(SGSetChannelDevice(channel, device), noErr);
  ASSERT_EQ(SGSetChannelDeviceInput(channel, 1), noErr);
  // Asks for 640 x 480, but the digitizer only has 64 x 48; the description below must report the
  // digitizer's own width.
  Rect bounds{0, 0, 480, 640};
  ASSERT_EQ(SGSetChannelBounds(channel, &bounds), noErr);
  Delivery delivery;
  ASSERT_EQ(SGSetDataProc(mGrabber, DataProc, reinterpret_cast<long>(&delivery)), noErr);
  ASSERT_EQ(SGSetDataRef(mGrabber, nullptr, 0, seqGrabDontMakeMovie), noErr);
  // Started without SGPrepare: starting prepares the channel itself, so the sample description is
  // available right after.
  ASSERT_EQ(SGStartRecord(mGrabber), noErr);
  Handle sample = NewHandle(0);
  ASSERT_EQ(SGGetChannelSampleDescription(channel, sample), noErr);
  EXPECT_EQ((**reinterpret_cast<ImageDescriptionHandle>(sample)).cType, k2vuyPixelFormat);
  EXPECT_EQ((**reinterpret_cast<ImageDescriptionHandle>(sample)).width, 64);
  DisposeHandle(sample);
  ASSERT_EQ(SGIdle(mGrabber), noErr);
  EXPECT_EQ(delivery.calls, 1);
  EXPECT_EQ(delivery.length, 64 * 48 * 2);
  EXPECT_EQ(delivery.head, (std::vector<UInt8>{0x41, 0x41, 0x41, 0x41})) << "the second input's frame";
  EXPECT_EQ(SGStop(mGrabber), noErr);
  EXPECT_EQ(SGDisposeChannel(mGrabber, channel), noErr);

  // A digitizer that counts no inputs (a window grabber with no program to offer) is no device.
  FakeDigitizer::sOn = false;
  ASSERT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noErr);
  EXPECT_EQ(DeviceNames(channel), (std::vector<std::string>{"Synthetic Camera|Synthetic Camera Bars|Synthetic Camera Stripes"}));
}

// Device nodes faked in the test's folder: a node whose file holds a name is a camera of that
// name; an empty file is a node that is no capture device. Every probe is counted.
class SequenceGrabberNodes : public SequenceGrabber {
protected:
  void SetUp() override {
    SequenceGrabber::SetUp();
    // The probe captures this fixture, so TearDown removes it before the fixture is destroyed.
    QuickTimeEngine::SetVideoNodeProbeForTesting(
        [this](const std::string& path, std::string* name, std::vector<std::string>* inputs) {
          ++mProbes[fs::path(path).filename().string()];
          std::ifstream in(path);
          std::getline(in, *name);
          // No inputs are reported, and the device is then listed with a single input called
          // "Camera".
          inputs->clear();
          return !name->empty();
        });
  }
  void TearDown() override {
    QuickTimeEngine::SetVideoNodeProbeForTesting(nullptr);
    SequenceGrabber::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // next call looks. Writing to an existing node replaces its content.
  void Node(const std::string& file, const std::string& name) { std::ofstream(mFolder.path() / file) << name; }

  // Keyed by file name without the folder, and failed probes count too.
  std::map<std::string, int> mProbes;
};

TEST_F(SequenceGrabberNodes, ProbesEachNodeOnceAndFollowsHotPlug) {
  Node("video0", "Fake Camera");
  Node("video7", "");          // no capture device
  Node("videos", "Not A Node");  // not a video node's name
  SGChannel channel = nullptr;
  ASSERT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noErr);
  EXPECT_EQ(DeviceNames(channel), std::vector<std::string>{"Fake Camera|Camera"});
  // What a camera menu asks for one change of camera.
  Str255 device, input;
  EXPECT_EQ(SGGetChannelDeviceAndInputNames(channel, device, input, nullptr), noErr);
  Str63 name = "\x0B" "Fake Camera";
  EXPECT_EQ(SGSetChannelDevice(channel, name), noErr);
  EXPECT_EQ(SGSetChannelDeviceInput(channel, 0), noErr);
  EXPECT_EQ(DeviceNames(channel), std::vector<std::string>{"Fake Camera|Camera"});
  // Two listings and a change of camera cost one probe per node. The refusal of video7 is
  // remembered as well, and "videos" is never opened.
  EXPECT_EQ(mProbes, (std::map<std::string, int>{{"video0", 1}, {"video7", 1}}));

  // Plugged in: listed at once, and only the new node is opened.
  Node("video2", "Second Camera");
  EXPECT_EQ(DeviceNames(channel), (std::vector<std::string>{"Fake Camera|Camera", "Second Camera|Camera"}));
  EXPECT_EQ(mProbes, (std::map<std::string, int>{{"video0", 1}, {"video2", 1}, {"video7", 1}}));

  // A node whose permissions come after it (as udev gives them) is probed again then.
  Node("video7", "Late Camera");
  // The name is written first, so the probe that this change brings about finds it.
  fs::permissions(mFolder.path() / "video7", fs::perms::owner_all);
  EXPECT_EQ(DeviceNames(channel),
            (std::vector<std::string>{"Fake Camera|Camera", "Second Camera|Camera", "Late Camera|Camera"}));
  EXPECT_EQ(mProbes["video7"], 2);

  // Unplugged: gone from the list, and the channel's camera can no longer be prepared.
  fs::remove(mFolder.path() / "video0");
  EXPECT_EQ(DeviceNames(channel), (std::vector<std::string>{"Second Camera|Camera", "Late Camera|Camera"}));
  EXPECT_EQ(SGPrepare(mGrabber, false, true), noDeviceForChannel);
  // Removing a node causes no probe of the others.
  EXPECT_EQ(mProbes, (std::map<std::string, int>{{"video0", 1}, {"video2", 1}, {"video7", 2}}));

  // Plugged in again under the same node: a new device, probed anew.
  Node("video0", "Fake Camera");
  EXPECT_EQ(DeviceNames(channel).front(), "Fake Camera|Camera");
  EXPECT_EQ(mProbes["video0"], 2);
  EXPECT_EQ(SGDisposeChannel(mGrabber, channel), noErr);
}

TEST_F(SequenceGrabberNodes, AFolderThatGoesAndComesBackIsProbedAnew) {
  const fs::path folder = mFolder.path() / "dev";
  // Overrides the fixture's folder for this test with one that does not exist yet.
  Testing::ScopedEnvironment devices{"LUMIVEX_VIDEO_DEVICE_DIR", folder.c_str()};
  Cameras("1");
  SGChannel channel = nullptr;
  ASSERT_EQ(SGNewChannel(mGrabber, VideoMediaType, &channel), noErr);
  EXPECT_EQ(DeviceNames(channel).size(), 1u) << "no folder: the synthetic camera only";
  fs::create_directory(folder);
  Node("dev/video1", "Fake Camera");
  // Cameras from nodes are listed ahead of the synthetic one, so the front entry is the node's.
  EXPECT_EQ(DeviceNames(channel).front(), "Fake Camera|Camera");
  fs::remove_all(folder);
  EXPECT_EQ(DeviceNames(channel).size(), 1u);
  fs::create_directory(folder);
  // Same path as before but another name: a remembered result would still answer "Fake Camera".
  Node("dev/video1", "Other Camera");
  EXPECT_EQ(DeviceNames(channel).front(), "Other Camera|Camera");
  EXPECT_EQ(mProbes["video1"], 2);
  EXPECT_EQ(SGDisposeChannel(mGrabber, channel), noErr);
}

}  // namespace

// Control values run from 0 to 65535 across the device's minimum to maximum. 32768 is about half,
// so -64 to 64 gives 0, and 0 to 100 in steps of 10 gives 50. In the other direction 300 is held
// to the maximum 255, giving 65535.
TEST(VideoDigitizer, SettingsSpreadOverTheDevicesOwnRange) {
  using namespace QuickTimeEngine;
  struct Case {
    UInt16 value;
    long minimum, maximum, step, device;
  };
  // A range the device reports empty or reversed gives its minimum, never a division by zero.
  for (const Case& c : {Case{0, 0, 255, 1, 0}, Case{65535, 0, 255, 1, 255}, Case{32768, -64, 64, 1, 0},
                        Case{32768, 0, 100, 10, 50}, Case{40000, 5, 5, 1, 5}, Case{40000, 10, 0, 1, 10}}) {
    EXPECT_EQ(VideoControlToDeviceValue(c.value, c.minimum, c.maximum, c.step), c.device) << c.value;
  }
  EXPECT_EQ(VideoControlFromDeviceValue(255, 0, 255), 65535);
  EXPECT_EQ(VideoControlFromDeviceValue(300, 0, 255), 65535);
  EXPECT_EQ(VideoControlFromDeviceValue(7, 7, 7), 0);
}

TEST(VideoDigitizer, AChannelsDigitizerReachesItsCameraOnlyWhilePrepared) {
  Testing::ScopedEnvironment cameras(QuickTimeEngine::kSyntheticCameraVariable, "1");
  SeqGrabComponent grabber = OpenDefaultComponent(SeqGrabComponentType, 0);
  ASSERT_NE(grabber, nullptr);
  ASSERT_EQ(SGInitialize(grabber), noErr);
  SGChannel channel = nullptr;
  ASSERT_EQ(SGNewChannel(grabber, VideoMediaType, &channel), noErr);
  // The digitizer can be fetched before preparing; calls on it fail until the channel has a
  // camera.
  VideoDigitizerComponent digitizer = SGGetVideoDigitizerComponent(channel);
  ASSERT_NE(digitizer, nullptr);
  unsigned short value = 1234;
  EXPECT_EQ(VDSetContrast(digitizer, &value), digiUnimpErr) << "no camera before the channel is prepared";
  ASSERT_EQ(SGSetChannelUsage(channel, seqGrabRecord), noErr);
  const Rect bounds{0, 0, 480, 640};
  ASSERT_EQ(SGSetChannelBounds(channel, &bounds), noErr);
  ASSERT_EQ(SGPrepare(grabber, false, true), noErr);
  EXPECT_EQ(VDSetContrast(digitizer, &value), noErr);
  unsigned short read = 0;
  EXPECT_EQ(VDGetContrast(digitizer, &read), noErr);
  EXPECT_EQ(read, 1234);
  ComponentDescription description{};
  EXPECT_NE(GetComponentInfo(reinterpret_cast<Component>(digitizer), &description, nullptr, nullptr, nullptr), noErr)
      << "not a registered component, so never an IIDC camera";
  EXPECT_EQ(SGGetVideoDigitizerComponent(nullptr), nullptr);
  SGDisposeChannel(grabber, channel);
  // The digitizer belongs to the channel, so a kept reference must get an error once the channel
  // is disposed.
  EXPECT_EQ(VDGetContrast(digitizer, &read), badComponentInstance) << "gone with its channel";
  CloseComponent(grabber);
}
