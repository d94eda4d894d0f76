/*
 * Captures video from cameras and passes each sample to the caller's data procedure, without
 * writing a movie. A grabber owns its channels, and a channel holds an open device only from
 * preparation to release. The calls run in order: SGInitialize, SGSetDataRef, SGNewChannel and the
 * channel's settings, then SGStartRecord, which prepares the devices if SGPrepare has not. After
 * that SGIdle must be called repeatedly, since it does the reading, until SGStop or SGRelease
 * closes the devices. The grabber's state decides which calls are allowed, and device and input
 * can be chosen only while it is stopped.
 */
#include "SequenceGrabber.h"

#include "ComponentRegistry.h"
#include "FixMath.h"
#include "VideoCaptureDevice.h"
#include "VideoDigitizerRecord.h"

#include <CarbonCore/DriverServices.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace QuickTimeEngine;

namespace {

// Units per second of the times given to the data procedure.
constexpr TimeValue kTimeScale = 600;

class SequenceGrabber;

class VideoChannel;

// The channel's camera settings go to its prepared device; without one there is nothing to set.
class ChannelDigitizer : public VideoDigitizerRecord {
public:
  explicit ChannelDigitizer(VideoChannel* channel) : mChannel(channel) {}
  OSErr GetControl(VideoControl control, UInt16& outValue) override;
  OSErr SetControl(VideoControl control, UInt16 value) override;

private:
  VideoChannel* mChannel;
};

class VideoChannel : public ComponentInstanceRecord {
public:
  // The digitizer is a member that callers use as a component instance of its own, so it is
  // tracked for exactly as long as the channel exists.
  VideoChannel() : mDigitizer(this) { TrackInstance(&mDigitizer); }
  ~VideoChannel() override { UntrackInstance(&mDigitizer); }

  // Not owned: the grabber owns the channel and so outlives it. SGNewChannel sets this before the
  // channel is handed out.
  SequenceGrabber* mGrabber = nullptr;
  ChannelDigitizer mDigitizer;
  // The device is remembered by name and looked up in a fresh list at each use, because cameras
  // come and go.
  std::string mDeviceName;
  // Zero-based index into the inputs of the named device.
  int mInput = 0;
  Rect mBounds{};
  long mUsage = 0;
  long mRefCon = 0;
  UInt32 mSettingsState = 0;
  std::unique_ptr<VideoCaptureDevice> mDevice;  // while prepared
  // Filled by the device when it is prepared; a codecType of 0 means there is no format.
  VideoFormat mFormat;
};

class SequenceGrabber : public ComponentInstanceRecord {
public:
  enum class State { kStopped, kPrepared, kRecording };

  ~SequenceGrabber() override {
    // Devices are stopped first, then the channels are untracked while they still exist; the
    // vector frees them afterwards.
    Release();
    for (auto& channel : mChannels) UntrackInstance(channel.get());
  }

  // Works in any state: channels without a device are just reset, so error paths can call it after
  // a partial preparation.
  void Release() {
    for (auto& channel : mChannels) {
      if (channel->mDevice) channel->mDevice->Stop();
      channel->mDevice.reset();
      channel->mFormat = VideoFormat{};
    }
    mState = State::kStopped;
  }

  // Compares addresses without following the pointer, so it can be asked about a channel that has
  // already been freed.
  bool Owns(VideoChannel* channel) const {
    return std::any_of(mChannels.begin(), mChannels.end(), [&](const auto& c) { return c.get() == channel; });
  }

  bool mInitialized = false;
  SGDataUPP mDataProc = nullptr;
  long mDataProcRefCon = 0;
  bool mDontMakeMovie = false;
  CGrafPtr mGWorld = nullptr;
  GDHandle mGDevice = nullptr;
  State mState = State::kStopped;
  UInt64 mRecordStart = 0;
  std::vector<std::unique_ptr<VideoChannel>> mChannels;
};

OSErr ChannelDigitizer::GetControl(VideoControl control, UInt16& outValue) {
  outValue = 0;
  // Before preparation and after release there is no device, so the answer is digiUnimpErr with a
  // value of 0.
  return mChannel->mDevice ? mChannel->mDevice->GetControl(control, outValue) : OSErr(digiUnimpErr);
}

OSErr ChannelDigitizer::SetControl(VideoControl control, UInt16 value) {
  return mChannel->mDevice ? mChannel->mDevice->SetControl(control, value) : OSErr(digiUnimpErr);
}

SequenceGrabber* Grabber(SeqGrabComponent s) { return InstanceCast<SequenceGrabber>(s); }
VideoChannel* Channel(SGChannel c) { return InstanceCast<VideoChannel>(c); }

UInt64 NowMicroseconds() {
  UnsignedWide now{};
  Microseconds(&now);
  // The high word counts units of 2^32 microseconds: hi 1 and lo 5 make 4294967301.
  return UInt64(now.hi) << 32 | now.lo;
}

// Writes a length byte and then the text, with no terminator, so `out` needs maxLength + 1 bytes
// and maxLength may not exceed 255. A 70-byte name with a limit of 63 is cut to 63 bytes.
void CopyToPascal(const std::string& text, unsigned char* out, size_t maxLength) {
  const size_t length = std::min(text.size(), maxLength);
  out[0] = UInt8(length);
  std::memcpy(out + 1, text.data(), length);
}

// The result points into `devices`, so the caller must keep that vector alive while using it.
const VideoCaptureDeviceInfo* FindDevice(const std::vector<VideoCaptureDeviceInfo>& devices, const std::string& name) {
  for (const auto& device : devices)
    if (device.name == name) return &device;
  return nullptr;
}

// The channel is changed only once every step has succeeded; on an earlier return the local
// pointer destroys the opened device.
OSErr PrepareChannel(VideoChannel& channel) {
  const std::vector<VideoCaptureDeviceInfo> devices = ListVideoCaptureDevices();
  const VideoCaptureDeviceInfo* info = FindDevice(devices, channel.mDeviceName);
  if (!info) return noDeviceForChannel;  // unplugged since it was chosen
  // Checked again here because the device's inputs may differ from those listed when the input was
  // chosen.
  if (channel.mInput < 0 || size_t(channel.mInput) >= info->inputs.size()) return paramErr;
  std::unique_ptr<VideoCaptureDevice> device = info->open();
  if (!device) return noDeviceForChannel;
  // Only the size of the bounds reaches the device; it is 0 by 0 if SGSetChannelBounds was never
  // called.
  const int width = channel.mBounds.right - channel.mBounds.left;
  const int height = channel.mBounds.bottom - channel.mBounds.top;
  VideoFormat format;
  const OSErr err = device->Prepare(channel.mInput, width, height, format);
  if (err != noErr) return err;
  channel.mDevice = std::move(device);
  channel.mFormat = format;
  return noErr;
}

OSErr Prepare(SequenceGrabber& grabber) {
  if (!grabber.mInitialized) return paramErr;
  // Preparing twice closes the devices of the first time before opening them again.
  grabber.Release();
  for (auto& channel : grabber.mChannels) {
    const OSErr err = PrepareChannel(*channel);
    if (err != noErr) {
      // All or nothing: if the second of two channels fails, the first one's device is closed too.
      grabber.Release();
      return err;
    }
  }
  grabber.mState = SequenceGrabber::State::kPrepared;
  return noErr;
}

}  // namespace

namespace QuickTimeEngine {

void RegisterSequenceGrabberComponents() {
  RegisterComponentOpener(ComponentDescription{SeqGrabComponentType, 0, 'appl', 0, 0}, "Sequence Grabber",
                          "Captures video from cameras", [] {
                            // Each call makes a new grabber, so opened instances share no state.
                            return std::unique_ptr<ComponentInstanceRecord>(new SequenceGrabber);
                          });
}

}  // namespace QuickTimeEngine

ComponentResult SGInitialize(SeqGrabComponent s) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  // Opens no device; the flag only lets Prepare go ahead.
  grabber->mInitialized = true;
  return noErr;
}

ComponentResult SGSetDataProc(SeqGrabComponent s, SGDataUPP proc, long refCon) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  // The procedure may be null: SGIdle then still reads samples but drops them.
  grabber->mDataProc = proc;
  grabber->mDataProcRefCon = refCon;
  return noErr;
}

ComponentResult SGSetDataRef(SeqGrabComponent s, Handle dataRef, OSType dataRefType, long whereFlags) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  // The flag must be set and dataRef null; other bits of whereFlags are ignored.
  if (!(whereFlags & seqGrabDontMakeMovie) || dataRef) return paramErr;  // no movie files here
  grabber->mDontMakeMovie = true;
  return noErr;
}

ComponentResult SGSetGWorld(SeqGrabComponent s, CGrafPtr gp, GDHandle gd) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  if (grabber->mState == SequenceGrabber::State::kRecording) return cantDoThatInCurrentMode;
  // Kept only for SGGetGWorld to answer; samples go to the data procedure and are not drawn here.
  grabber->mGWorld = gp;
  grabber->mGDevice = gd;
  return noErr;
}

ComponentResult SGGetGWorld(SeqGrabComponent s, CGrafPtr* gp, GDHandle* gd) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  if (gp) *gp = grabber->mGWorld;
  if (gd) *gd = grabber->mGDevice;
  return noErr;
}

ComponentResult SGNewChannel(SeqGrabComponent s, OSType channelType, SGChannel* ref) {
  if (ref) *ref = nullptr;
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  if (!ref) return paramErr;
  if (channelType != VideoMediaType) return couldntGetRequiredComponent;
  // Adding channels only while stopped ensures that in the prepared state every channel has a
  // device, which SGStartRecord relies on.
  if (grabber->mState != SequenceGrabber::State::kStopped) return cantDoThatInCurrentMode;
  const std::vector<VideoCaptureDeviceInfo> devices = ListVideoCaptureDevices();
  // The default is the first device with at least one input, so the channel's initial input 0
  // exists.
  auto first = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return !d.inputs.empty(); });
  if (first == devices.end()) return noDeviceForChannel;
  auto channel = std::make_unique<VideoChannel>();
  channel->mGrabber = grabber;
  channel->mDeviceName = first->name;
  TrackInstance(channel.get());
  *ref = channel.get();
  // Moving the owner into the vector leaves the channel at its address, so the reference just
  // given out stays good.
  grabber->mChannels.push_back(std::move(channel));
  return noErr;
}

ComponentResult SGDisposeChannel(SeqGrabComponent s, SGChannel c) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  VideoChannel* channel = Channel(c);
  // A channel that belongs to another grabber is refused as well.
  if (!channel || !grabber->Owns(channel)) return badSGChannel;
  if (channel->mDevice) channel->mDevice->Stop();
  // Must come before the erase, which destroys the channel and leaves `channel` dangling.
  UntrackInstance(channel);
  std::erase_if(grabber->mChannels, [&](const auto& p) { return p.get() == channel; });
  // With its last channel gone the grabber counts as stopped, so a new channel can be added;
  // otherwise the remaining ones carry on in the current state.
  if (grabber->mChannels.empty()) grabber->mState = SequenceGrabber::State::kStopped;
  return noErr;
}

ComponentResult SGPrepare(SeqGrabComponent s, Boolean prepareForPreview, Boolean prepareForRecord) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  if (grabber->mState == SequenceGrabber::State::kRecording) return cantDoThatInCurrentMode;
  // Preview and recording are prepared in the same way, so neither flag changes anything.
  return Prepare(*grabber);
}

ComponentResult SGRelease(SeqGrabComponent s) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  grabber->Release();
  return noErr;
}

ComponentResult SGStartRecord(SeqGrabComponent s) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  if (!grabber->mDontMakeMovie) return paramErr;
  // A second start changes nothing, so the times of a running recording do not jump back to 0.
  if (grabber->mState == SequenceGrabber::State::kRecording) return noErr;
  if (grabber->mState != SequenceGrabber::State::kPrepared) {
    const OSErr err = Prepare(*grabber);
    if (err != noErr) return err;
  }
  for (auto& channel : grabber->mChannels) {
    // The device is never null here: Prepare gave one to every channel, and none can have been
    // added since.
    const OSErr err = channel->mDevice->Start();
    if (err != noErr) {
      // Also stops the channels already started and returns the grabber to the stopped state.
      grabber->Release();
      return err;
    }
  }
  // Taken once, after every device has started, so all channels count time from the same zero.
  grabber->mRecordStart = NowMicroseconds();
  grabber->mState = SequenceGrabber::State::kRecording;
  return noErr;
}

// Reads at most one sample per channel in each call, on the caller's thread. An error from a
// device or from the data procedure ends the pass, and the channels after it wait for the next
// call.
ComponentResult SGIdle(SeqGrabComponent s) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  if (grabber->mState != SequenceGrabber::State::kRecording) return noErr;
  // The data procedure may dispose channels: walk a snapshot and check each one is still there.
  std::vector<VideoChannel*> channels;
  for (auto& channel : grabber->mChannels) channels.push_back(channel.get());
  for (VideoChannel* channel : channels) {
    // The order matters: the channel may already be freed, so ownership is settled before it is
    // touched. A missing device means the procedure stopped or released the grabber during this
    // pass.
    if (!grabber->Owns(channel) || !channel->mDevice) continue;
    VideoSample sample;
    const OSErr err = channel->mDevice->ReadSample(sample);
    if (err != noErr) return err;
    if (!sample.data || !grabber->mDataProc) continue;
    const UInt64 elapsed = NowMicroseconds() - grabber->mRecordStart;
    // Multiplying before dividing keeps the fraction of a second: 2500000 microseconds become 1500
    // units. The cap at INT32_MAX is reached after about 41 days.
    const TimeValue time = TimeValue(std::min<UInt64>(elapsed * kTimeScale / 1000000, INT32_MAX));
    // The procedure gets this as 0 for each sample, and what it writes there is ignored.
    long offset = 0;
    // The sample is passed where it lies, without a copy; the const is cast away only because the
    // procedure's parameter type is Ptr.
    const OSErr result = grabber->mDataProc(channel, reinterpret_cast<Ptr>(const_cast<UInt8*>(sample.data)),
                                            long(sample.size), &offset, channel->mRefCon, time, seqGrabWriteAppend,
                                            grabber->mDataProcRefCon);
    if (result != noErr) return result;
    // Has to come before the next round, which would read the grabber's channels again; after a
    // close the handle no longer leads to this grabber.
    if (Grabber(s) != grabber) return noErr;  // closed by its own data procedure
  }
  return noErr;
}

ComponentResult SGStop(SeqGrabComponent s) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  // Closes the devices as SGRelease does, so the next SGStartRecord prepares them anew.
  grabber->Release();
  return noErr;
}

ComponentResult SGSetChannelBounds(SGChannel c, const Rect* bounds) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  if (!bounds || EmptyRect(bounds)) return paramErr;
  // Accepted in any state but read only during preparation, so a change while recording applies
  // from the next one.
  channel->mBounds = *bounds;
  return noErr;
}

ComponentResult SGGetChannelBounds(SGChannel c, Rect* bounds) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  if (!bounds) return paramErr;
  *bounds = channel->mBounds;
  return noErr;
}

ComponentResult SGSetChannelUsage(SGChannel c, long usage) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  channel->mUsage = usage;
  return noErr;
}

ComponentResult SGSetChannelRefCon(SGChannel c, long refCon) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  channel->mRefCon = refCon;
  return noErr;
}

ComponentResult SGSetChannelSettingsStateChanging(SGChannel c, UInt32 inFlags) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  // Exactly one of the two values: 0 and the combination 3 are refused.
  if (inFlags != 1 && inFlags != 2) return paramErr;
  channel->mSettingsState = inFlags;
  return noErr;
}

ComponentResult SGChangedSource(SeqGrabComponent s, SGChannel c) {
  SequenceGrabber* grabber = Grabber(s);
  if (!grabber) return badComponentInstance;
  VideoChannel* channel = Channel(c);
  if (!channel || !grabber->Owns(channel)) return badSGChannel;
  return noErr;
}

ComponentResult SGSetChannelDevice(SGChannel c, StringPtr name) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  if (!name) return paramErr;
  // An open device would no longer match the channel's name, so the choice has to wait until the
  // grabber is stopped.
  if (channel->mGrabber->mState != SequenceGrabber::State::kStopped) return cantDoThatInCurrentMode;
  // The name is a Pascal string: the first byte is the length and the text follows.
  const std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
  const std::vector<VideoCaptureDeviceInfo> devices = ListVideoCaptureDevices();
  if (!FindDevice(devices, wanted)) return noDeviceForChannel;
  channel->mDeviceName = wanted;
  // The old index belonged to the previous device and may not exist on this one.
  channel->mInput = 0;
  return noErr;
}

ComponentResult SGSetChannelDeviceInput(SGChannel c, short input) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  if (channel->mGrabber->mState != SequenceGrabber::State::kStopped) return cantDoThatInCurrentMode;
  const std::vector<VideoCaptureDeviceInfo> devices = ListVideoCaptureDevices();
  const VideoCaptureDeviceInfo* info = FindDevice(devices, channel->mDeviceName);
  if (!info) return noDeviceForChannel;
  // With two inputs, 0 and 1 are accepted. PrepareChannel repeats the check against the list of
  // that moment.
  if (input < 0 || size_t(input) >= info->inputs.size()) return paramErr;
  channel->mInput = input;
  return noErr;
}

// Builds a list that the caller owns and frees with SGDisposeDeviceList. Device and input names
// are cut to 63 bytes, and inputs are included only when the flag asks for them.
ComponentResult SGGetChannelDeviceList(SGChannel c, long selectionFlags, SGDeviceList* list) {
  if (list) *list = nullptr;
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  if (!list) return paramErr;
  const std::vector<VideoCaptureDeviceInfo> devices = ListVideoCaptureDevices();
  // The record counts in a short, hence the limit of 32767.
  const size_t count = std::min<size_t>(devices.size(), 32767);
  // The header up to `entry` plus one slot per device: three devices take the offset and three
  // entries, and an empty list still gets one slot.
  const Size size = Size(offsetof(SGDeviceListRecord, entry) + std::max<size_t>(count, 1) * sizeof(SGDeviceName));
  // Cleared memory matters: entries not filled yet have null handles, which SGDisposeDeviceList
  // skips.
  auto result = reinterpret_cast<SGDeviceList>(NewHandleClear(size));
  if (!result) return memFullErr;
  (**result).count = short(count);
  (**result).selectedIndex = -1;
  for (size_t i = 0; i < count; ++i) {
    SGDeviceName& entry = (**result).entry[i];
    CopyToPascal(devices[i].name, entry.name, 63);
    // The index stays -1 when the channel's device is not connected at the moment.
    if (devices[i].name == channel->mDeviceName) (**result).selectedIndex = short(i);
    if (!(selectionFlags & sgDeviceListIncludeInputs)) continue;
    const size_t inputCount = std::min<size_t>(devices[i].inputs.size(), 32767);
    const Size inputSize =
        Size(offsetof(SGDeviceInputListRecord, entry) + std::max<size_t>(inputCount, 1) * sizeof(SGDeviceInputName));
    auto inputs = reinterpret_cast<SGDeviceInputList>(NewHandleClear(inputSize));
    if (!inputs) {
      // The count already covers all devices, but entries not reached are still zero, so only the
      // input lists made so far are freed.
      SGDisposeDeviceList(channel->mGrabber, result);
      return memFullErr;
    }
    (**inputs).count = short(inputCount);
    (**inputs).selectedIndex = devices[i].name == channel->mDeviceName ? short(channel->mInput) : 0;
    for (size_t k = 0; k < inputCount; ++k) CopyToPascal(devices[i].inputs[k], (**inputs).entry[k].name, 63);
    (**result).entry[i].inputs = inputs;
  }
  *list = result;
  return noErr;
}

ComponentResult SGDisposeDeviceList(SeqGrabComponent s, SGDeviceList list) {
  // The grabber is only checked for being valid; the list is not tied to the one that made it.
  if (!Grabber(s)) return badComponentInstance;
  if (!list) return noErr;
  if (*list) {
    for (short i = 0; i < (**list).count; ++i) {
      SGDeviceName& entry = (**list).entry[i];
      if (entry.inputs) {
        // Inner handles go first, because the only references to them lie inside the blocks freed
        // after them.
        for (short k = 0; k < (**entry.inputs).count; ++k)
          if ((**entry.inputs).entry[k].icon) DisposeHandle((**entry.inputs).entry[k].icon);
        DisposeHandle(reinterpret_cast<Handle>(entry.inputs));
      }
      if (entry.icon) DisposeHandle(entry.icon);
    }
  }
  DisposeHandle(reinterpret_cast<Handle>(list));
  return noErr;
}

ComponentResult SGGetChannelDeviceAndInputNames(SGChannel c, Str255 outDeviceName, Str255 outInputName,
                                                short* outInputNumber) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  std::string inputName;
  const std::vector<VideoCaptureDeviceInfo> devices = ListVideoCaptureDevices();
  // For a device that has been unplugged the stored name is still answered, with an empty input
  // name.
  if (const VideoCaptureDeviceInfo* info = FindDevice(devices, channel->mDeviceName))
    if (size_t(channel->mInput) < info->inputs.size()) inputName = info->inputs[size_t(channel->mInput)];
  if (outDeviceName) CopyToPascal(channel->mDeviceName, outDeviceName, 255);
  if (outInputName) CopyToPascal(inputName, outInputName, 255);
  if (outInputNumber) *outInputNumber = short(channel->mInput);
  return noErr;
}

ComponentResult SGGetChannelSampleDescription(SGChannel c, Handle sampleDesc) {
  VideoChannel* channel = Channel(c);
  if (!channel) return badSGChannel;
  if (!sampleDesc) return paramErr;
  // The format is known only between preparation and release.
  if (!channel->mDevice || channel->mFormat.codecType == 0) return seqGrabInfoNotAvailable;
  const VideoFormat& format = channel->mFormat;
  // The caller's handle is resized and its old contents are replaced.
  SetHandleSize(sampleDesc, sizeof(ImageDescription));
  if (MemError() != noErr) return memFullErr;
  // Dereferenced only after the resize, which may have moved the block.
  auto& d = *reinterpret_cast<ImageDescription*>(*sampleDesc);
  d = ImageDescription{};
  d.idSize = sizeof(ImageDescription);
  d.cType = format.codecType;
  d.width = SInt16(format.width);
  d.height = SInt16(format.height);
  // Fixed has 16 fraction bits, so 72 dpi is stored as 0x00480000.
  d.hRes = d.vRes = Long2Fix(72);
  d.dataSize = SInt32(std::min<long>(format.frameBytes, INT32_MAX));
  d.frameCount = 1;
  d.depth = 24;
  // -1 says that there is no color table.
  d.clutID = -1;
  // Uncompressed rows that are not packed carry their length, as every reader of rows expects.
  if (format.rowBytes && format.codecType != k2vuyPixelFormat && format.codecType != kYUVSPixelFormat) {
    const SInt32 rowBytes = SInt32(format.rowBytes);
    auto desc = reinterpret_cast<ImageDescriptionHandle>(sampleDesc);
    ICMImageDescriptionSetProperty(desc, kQTPropertyClass_ImageDescription, kICMImageDescriptionPropertyID_RowBytes,
                                   sizeof rowBytes, &rowBytes);
  }
  return noErr;
}

VideoDigitizerComponent SGGetVideoDigitizerComponent(SGChannel c) {
  VideoChannel* channel = Channel(c);
  // Points into the channel, so it ends with the channel and is not the caller's to free. It can
  // be fetched before preparation, but its controls answer digiUnimpErr until then.
  return channel ? &channel->mDigitizer : nullptr;
}
