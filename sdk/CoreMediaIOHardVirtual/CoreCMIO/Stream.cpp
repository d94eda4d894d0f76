/*
 * Turns camera frames into timed sample buffers on a fixed-size queue, and publishes the stream's
 * formats, rates, deck and clock. Initialize has to come before Start, because it fills the format
 * map and makes the clock that FrameArrived depends on. FrameArrived gives a frame its
 * presentation time, records that time beside the host time for AudioSyncTime, queues the buffer
 * and calls the client's proc. While the queue is full, lost frames are saved up as extra duration
 * for the next frame that fits.
 */
#include "Stream.h"

#include "Device.h"
#include "Trace.h"

#include <CoreMediaIO/CAHostTimeBase.h>
#include <CoreMediaIO/CoreAudioTypes.h>
#include <CoreVideo/CVPixelFormat.h>

#include <algorithm>
#include <atomic>

namespace CMIO::DP::HardVirtual {

using DPA::HardVirtual::FrameFormat;
using DPA::HardVirtual::FrameType;

namespace {

// The one flag that does not count as a break: the frame lasts longer, but the timeline runs on
// without a gap.
constexpr uint32_t kDurationExtended = kCMIOSampleBufferDiscontinuityFlag_DurationWasExtended;

// With only the extended bit set the answer is false; with DataWasDropped beside it, true.
bool IsDiscontinuous(uint32_t flags) { return (flags & ~kDurationExtended) != 0; }

// Listeners on these selectors decide whether the deck is polled; see PropertyListenerAdded and
// PropertyListenerRemoved.
bool IsDeckSelector(CMIOObjectPropertySelector selector) {
  switch (selector) {
    case kCMIOStreamPropertyDeck:
    case kCMIOStreamPropertyDeckFrameNumber:
    case kCMIOStreamPropertyDeckDropness:
    case kCMIOStreamPropertyDeckThreaded:
    case kCMIOStreamPropertyDeckLocal:
    case kCMIOStreamPropertyDeckCueing:
      return true;
    default:
      return false;
  }
}

// These two selectors are answered here without asking the base class, and both are read-only. The
// property methods below share this test so that they agree on it.
bool AnsweredByHardVirtualStream(CMIOObjectPropertySelector selector) {
  return selector == kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio ||
         selector == kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback;
}

const char* NameOf(const CMIOObjectPropertyAddress& address) {
  return CMIOObjectPropertyNameFromSelector(address.mSelector);
}

}  // namespace

Stream::Stream(CMIOStreamID streamID, CMIO::DP::PlugIn& plugIn, Device& owningDevice, bool isInput, UInt32 startingChannel)
    : CMIO::DP::Stream(streamID, plugIn, owningDevice, isInput, startingChannel),
      mDevice(owningDevice),
      mStreamName(CFSTR("Lumivex Mix Output")),
      mCameraInput(*this) {
  // The queue does not retain what it holds. Each buffer in it carries a reference that either the
  // client releases after taking it out, or this class releases when it empties the queue.
  ThrowIfError(CMSimpleQueueCreate(nullptr, kQueueCapacity, &mQueue));
  ResetTimingRecords();
  Trace("CMIO::DP::HardVirtual::Stream::Stream\n");
  // Gives the hardware a current format at once, so that AddAvailableFormatDescriptions can later
  // look it up.
  mDevice.GetHardware().DeviceSetFormatDescription(mDevice, isInput ? 'inpt' : 'outp', startingChannel,
                                                   CameraInput_Lumivex::sDefaultFormatDescription);
}

Stream::~Stream() {
  Trace("CMIO::DP::HardVirtual::Stream::~Stream\n");
  // The input stops before the queue is emptied; a frame arriving afterwards would be left in the
  // queue and leak.
  mCameraInput.StopInput();
  while (const void* buffer = CMSimpleQueueDequeue(mQueue)) CFRelease(buffer);
  // Gives up this stream's reference only. A client that got the queue from CopyBufferQueue still
  // holds its own.
  CFRelease(mQueue);
}

void Stream::Initialize() {
  Trace("CMIO::DP::HardVirtual::Stream::Initialize\n");
  CMIO::DP::Stream::Initialize();
  // Switched on before the formats go in, because each of them brings a list of rates.
  GetFormatList().SetFrameRatesSupported(true);
  AddAvailableFormatDescriptions();
  // The deck gets plain functions plus this stream as their argument; they cast the pointer back
  // to Stream.
  mDeck = new Property::Deck(*this, &StreamDeckOneShot, &TimeCodeOneShot, &DropnessOneShot, &ThreadedOneShot,
                             &LocalOneShot, &CueingOneShot, this);
  AddProperty(mDeck);
  mNoData = new Property::NoData(*this, 250, 0, 0);
  AddProperty(mNoData);
  // Makes a clock only if there is none yet. CMTimeMake(1, 10) sets the shortest interval between
  // time requests to a tenth of a second; the rate is smoothed over 100 events and 10 averages.
  if (!GetClock().GetClock()) {
    CFTypeRef clock = nullptr;
    const OSStatus status = CMIOStreamClockCreate(nullptr, CFSTR("CMIO::DP::HardVirtual::Stream"), this,
                                                  CMTimeMake(1, 10), 100, 10, &clock);
    // A success code with no clock counts as a failure too.
    ThrowIfNot(status == noErr && clock, kCMIOHardwareUnspecifiedError);
    GetClock().SetClock(clock);
    CFRelease(clock);
  }
}

void Stream::Teardown() {
  Trace("CMIO::DP::HardVirtual::Stream::Teardown\n");
  GetFormatList().RemoveAllAvailableFormats();
  // The format list is what keeps the map's descriptions alive, so the map is emptied together
  // with it.
  mFormats.clear();
  if (mDeck) {
    // Each property leaves the stream before it is deleted, and the pointer is then cleared
    // because other methods test it for null.
    RemoveProperty(mDeck);
    delete mDeck;
    mDeck = nullptr;
  }
  if (mNoData) {
    RemoveProperty(mNoData);
    delete mNoData;
    mNoData = nullptr;
  }
  if (CFTypeRef clock = GetClock().GetClock()) {
    // The clock is invalidated before it is let go, since another holder could keep it after its
    // source is gone.
    CMIOStreamClockInvalidate(clock);
    GetClock().SetClock(nullptr);
  }
  CMIO::DP::Stream::Teardown();
}

// Only traces; releasing the properties and the clock is left to Teardown.
void Stream::Finalize() { Trace("CMIO::DP::HardVirtual::Stream::Finalize\n"); }
void Stream::Unplug() { Trace("CMIO::DP::HardVirtual::Stream::Unplug\n"); }

// Formats and rates

void Stream::AddAvailableFormatDescriptions() {
  // Asks the hardware for its formats, builds a description for each and files it twice: in the
  // format list for clients, and in mFormats under its frame type for this class. Adds to what is
  // there, so RefreshAvailableFormatDescriptions clears both first.
  Trace("CMIO::DP::HardVirtual::Stream::AddAvailableFormatDescriptions\n");
  HardwareVirtual& hardware = mDevice.GetHardware();
  const CMIOObjectPropertyScope direction = IsInput() ? 'inpt' : 'outp';
  AutobotUnboundedArray<FrameFormat> formats;
  hardware.DeviceGetFormatDescriptions(mDevice, direction, GetStartingChannel(), formats);

  // One dictionary serves all the formats; only the format name is replaced on each pass.
  CFMutableDictionaryRef extensions =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // One field per frame means progressive video.
  const SInt32 fieldCount = 1;
  CFNumberRef fieldCountValue = CFNumberCreate(nullptr, kCFNumberSInt32Type, &fieldCount);
  CFDictionarySetValue(extensions, CFSTR("com.apple.cmio.format_extension.video.only_has_i_frames"),
                       kCFBooleanTrue);
  CFDictionarySetValue(extensions, kCVImageBufferFieldCountKey, fieldCountValue);
  CFDictionarySetValue(extensions, kCVImageBufferColorPrimariesKey, kCVImageBufferColorPrimaries_SMPTE_C);
  CFDictionarySetValue(extensions, kCVImageBufferTransferFunctionKey, kCVImageBufferTransferFunction_ITU_R_709_2);
  CFDictionarySetValue(extensions, kCVImageBufferYCbCrMatrixKey, kCVImageBufferYCbCrMatrix_ITU_R_601_4);
  // The dictionary has retained the number, so the local reference can go.
  CFRelease(fieldCountValue);

  try {
    for (uint32_t i = 0; i < formats.mArrayCount; ++i) {
      const FrameFormat format = formats[i];
      switch (format.mCodec) {
        case kCVPixelFormatType_32ARGB:
          CFDictionarySetValue(extensions, kCMFormatDescriptionExtension_FormatName, CFSTR("ARGB PixelBuffers"));
          break;
        case kCVPixelFormatType_422YpCbCr10:
          CFDictionarySetValue(extensions, kCMFormatDescriptionExtension_FormatName,
                               CFSTR("Component Video - CCIR-601 v210"));
          break;
        case kCVPixelFormatType_422YpCbCr8:
          CFDictionarySetValue(extensions, kCMFormatDescriptionExtension_FormatName,
                               CFSTR("Component Video - CCIR-601 uyvy"));
          break;
        default:
          // A codec without a name ends the whole listing; formats added before it stay in the
          // list.
          throw CAException(kCMIODeviceUnsupportedFormatError);
      }
      CMFormatDescriptionRef description = nullptr;
      ThrowIfError(CMVideoFormatDescriptionCreate(nullptr, format.mCodec, int32_t(format.mWidth),
                                                  int32_t(format.mHeight), extensions, &description));
      GetFormatList().AddAvailableFormat(description);
      // Keyed by frame type, so a type reported twice keeps the later description.
      mFormats[format.mFrameType] = {description, format};
      AutobotUnboundedArray<double> rates;
      hardware.DeviceGetFrameRates(mDevice, direction, GetStartingChannel(), format.mFrameType, rates);
      GetFormatList().SetFrameRates(description, rates.mArrayCount, rates.mArray);
      std::free(rates.mArray);
      CFRelease(description);  // the format list keeps it
    }
    // The hardware's current type may have no entry, and then no current format is set.
    auto current = mFormats.find(hardware.DeviceGetFormatDescription(mDevice, direction, GetStartingChannel()));
    if (current != mFormats.end()) GetFormatList().SetCurrentFormat(current->second.first, false);
    GetFormatList().SetCurrentFrameRate(hardware.DeviceGetFrameRate(mDevice, direction, GetStartingChannel()), false);
  } catch (...) {
    // The extensions and the format array are released on this path as well as on the normal one.
    CFRelease(extensions);
    std::free(formats.mArray);
    throw;
  }
  CFRelease(extensions);
  std::free(formats.mArray);
}

// Both stores are emptied and refilled before the four properties are announced, so a listener
// that reads back at once gets the new values.
void Stream::RefreshAvailableFormatDescriptions() {
  Trace("CMIO::DP::HardVirtual::Stream::RefreshAvailableFormatDescriptions\n");
  GetFormatList().RemoveAllAvailableFormats();
  mFormats.clear();
  AddAvailableFormatDescriptions();
  const CMIOObjectPropertyAddress changed[] = {
      GlobalAddress(kCMIOStreamPropertyFormatDescription), GlobalAddress(kCMIOStreamPropertyFormatDescriptions),
      GlobalAddress(kCMIOStreamPropertyFrameRate), GlobalAddress(kCMIOStreamPropertyFrameRates)};
  PropertiesChanged(4, changed);
}

// Changes the hardware only; the format list's current format is not touched here. The master
// check comes first, so even a request for the present format needs permission.
bool Stream::TellHardwareToSetFormatDescription(CMFormatDescriptionRef format) {
  Trace("CMIO::DP::HardVirtual::Stream::TellHardwareToSetFormatDescription\n");
  ThrowIfNot(mDevice.DeviceMasterIsOwnedBySelfOrIsFree(), kCMIODevicePermissionsError);
  CMFormatDescriptionRef current = GetFormatList().GetCurrentFormat();
  // Tested before the streaming check, so asking a running stream for the format it already has
  // succeeds.
  if (format == current || CMFormatDescriptionEqual(format, current)) return true;
  // A running input keeps its size: a new format is refused until the stream stops.
  ThrowIfNot(!Streaming(), kCMIOHardwareNotStoppedError);
  for (const auto& [frameType, entry] : mFormats) {
    // Compares contents and not pointers, because a client may pass a description it built itself.
    if (CMFormatDescriptionEqual(entry.first, format)) {
      mDevice.GetHardware().DeviceSetFormatDescription(mDevice, IsInput() ? 'inpt' : 'outp', GetStartingChannel(),
                                                       frameType);
      return true;
    }
  }
  throw CAException(OSStatus(0xE00002C0));
}

bool Stream::TellHardwareToSetFrameRate(Float64 rate) {
  Trace("CMIO::DP::HardVirtual::Stream::TellHardwareToSetFrameRate\n");
  ThrowIfNot(mDevice.DeviceMasterIsOwnedBySelfOrIsFree(), kCMIODevicePermissionsError);
  // An exact comparison. On a stream running at 30.0, a request for 30.0 succeeds and one for 25.0
  // is refused below.
  if (rate == GetFormatList().GetCurrentFrameRate()) return true;
  // The running input keeps its rate until the next start; accepting the rate now would report one that is
  // not in effect.
  ThrowIfNot(!Streaming(), kCMIOHardwareNotStoppedError);
  mDevice.GetHardware().DeviceSetFrameRate(mDevice, IsInput() ? 'inpt' : 'outp', GetStartingChannel(), rate);
  return true;
}

// Properties

bool Stream::HasProperty(const CMIOObjectPropertyAddress& address) const {
  CAMutex::Locker lock(mDevice.GetStateMutex());
  const bool answer = AnsweredByHardVirtualStream(address.mSelector) || CMIO::DP::Stream::HasProperty(address);
  if (answer) Trace("CMIO::DP::HardVirtual::Stream::HasProperty(%s) true\n", NameOf(address));
  return answer;
}

bool Stream::IsPropertySettable(const CMIOObjectPropertyAddress& address) const {
  CAMutex::Locker lock(mDevice.GetStateMutex());
  // The two selectors answered here cannot be set, and SetPropertyData refuses them to match.
  const bool answer =
      AnsweredByHardVirtualStream(address.mSelector) ? false : CMIO::DP::Stream::IsPropertySettable(address);
  if (answer) Trace("CMIO::DP::HardVirtual::Stream::IsPropertySettable(%s) true\n", NameOf(address));
  return answer;
}

// The sizes given here are the ones GetPropertyData insists on, so the two methods have to change
// together.
UInt32 Stream::GetPropertyDataSize(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                                   const void* qualifierData) const {
  CAMutex::Locker lock(mDevice.GetStateMutex());
  if (address.mSelector == kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio)
    return sizeof(CMTime);
  if (address.mSelector == kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback) return sizeof(UInt32);
  return CMIO::DP::Stream::GetPropertyDataSize(address, qualifierDataSize, qualifierData);
}

void Stream::GetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, UInt32& dataUsed, void* data) const {
  CAMutex::Locker lock(mDevice.GetStateMutex());
  Trace("CMIO::DP::HardVirtual::Stream::GetPropertyData(%s) true\n", NameOf(address));
  switch (address.mSelector) {
    case kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio: {
      // The audio time comes in through the qualifier and the video time goes out through data.
      // Both sizes must match exactly.
      ThrowIfNot(dataSize == sizeof(CMTime) && qualifierDataSize == sizeof(AudioTimeStamp) && qualifierData && data,
                 kCMIOHardwareBadPropertySizeError);
      AudioTimeStamp audio;
      // Copied out, and the answer copied in below, so that the caller's untyped buffers need no
      // particular alignment.
      std::memcpy(&audio, qualifierData, sizeof audio);
      // AudioSyncTime uses nothing but the host time, so a stamp without a valid one cannot be
      // answered.
      ThrowIfNot((audio.mFlags & kAudioTimeStampHostTimeValid) != 0, kCMIOHardwareUnspecifiedError);
      const CMTime answer = AudioSyncTime(audio);
      std::memcpy(data, &answer, sizeof answer);
      dataUsed = sizeof(CMTime);
      return;
    }
    case kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback:
      ThrowIfNot(dataSize == sizeof(UInt32), kCMIOHardwareBadPropertySizeError);
      Trace("CMIO::DP::HardVirtual::Stream::GetMinimumInFlightFramesForThrottledPlayback\n");
      // The same constant that GetLatency reports.
      return WritePropertyValue(dataSize, dataUsed, data, UInt32(CameraInputBase::kStreamLatencyInFrames));
    default:
      CMIO::DP::Stream::GetPropertyData(address, qualifierDataSize, qualifierData, dataSize, dataUsed, data);
  }
}

void Stream::SetPropertyData(const CMIOObjectPropertyAddress& address, UInt32 qualifierDataSize,
                             const void* qualifierData, UInt32 dataSize, const void* data) {
  ThrowIfNot(mDevice.HogModeIsOwnedBySelfOrIsFree(), kCMIODevicePermissionsError);
  Trace("CMIO::DP::HardVirtual::Stream::SetPropertyData(%s)\n", NameOf(address));
  CAMutex::Locker lock(mDevice.GetStateMutex());
  // The pair from AnsweredByHardVirtualStream is read-only, so writing it is an illegal operation
  // and does not reach the base class.
  ThrowIfNot(!AnsweredByHardVirtualStream(address.mSelector), kCMIOHardwareIllegalOperationError);
  CMIO::DP::Stream::SetPropertyData(address, qualifierDataSize, qualifierData, dataSize, data);
}

void Stream::PropertyListenerAdded(const CMIOObjectPropertyAddress& address) {
  Trace("CMIO::DP::HardVirtual::Stream::PropertyListenerAdded(%s)\n", NameOf(address));
  CMIO::DP::Stream::PropertyListenerAdded(address);
  Trace("CMIO::DP::HardVirtual::static IsDeckPropertyAddress\n");
  if (!IsDeckSelector(address.mSelector)) return;
  // The list holds addresses, not listeners: an address added twice is stored once.
  const bool known = std::any_of(mDeckListeners.begin(), mDeckListeners.end(), [&](const auto& listed) {
    return listed.mSelector == address.mSelector && listed.mScope == address.mScope &&
           listed.mElement == address.mElement;
  });
  if (!known) mDeckListeners.push_back(address);
  // A listener on a deck property turns polling off. The deck is null before Initialize and after
  // Teardown, and then only the address is kept.
  if (mDeck && mDeck->NeedsPolling()) {
    Trace("DP::HardVirtual::Stream::PropertyListenerAdded calling StartDeckThreads\n");
    mDeck->SetNeedsPolling(false);
  }
}

void Stream::PropertyListenerRemoved(const CMIOObjectPropertyAddress& address) {
  Trace("CMIO::DP::HardVirtual::Stream::PropertyListenerRemoved(%s)\n", NameOf(address));
  CMIO::DP::Stream::PropertyListenerRemoved(address);
  Trace("CMIO::DP::HardVirtual::static IsDeckPropertyAddress\n");
  if (!IsDeckSelector(address.mSelector)) return;
  mDeckListeners.erase(std::remove_if(mDeckListeners.begin(), mDeckListeners.end(),
                                      [&](const auto& listed) {
                                        return listed.mSelector == address.mSelector &&
                                               listed.mScope == address.mScope &&
                                               listed.mElement == address.mElement;
                                      }),
                       mDeckListeners.end());
  // With the last deck address gone, polling is turned on again.
  if (mDeckListeners.empty() && mDeck) mDeck->SetNeedsPolling(true);
}

// Getters and hooks

CFStringRef Stream::CopyStreamName() const {
  Trace("CMIO::DP::HardVirtual::Stream::CopyStreamName\n");
  // The caller owns the returned reference and releases it.
  return static_cast<CFStringRef>(CFRetain(mStreamName));
}
UInt32 Stream::GetTerminalType() const {
  Trace("CMIO::DP::HardVirtual::Stream::GetTerminalType\n");
  return 0x200;
}
UInt32 Stream::GetLatency() const {
  Trace("CMIO::DP::HardVirtual::Stream::GetLatency\n");
  return CameraInputBase::kStreamLatencyInFrames;
}
void Stream::SetNoDataTimeout(UInt32 milliseconds) {
  Trace("CMIO::DP::HardVirtual::Stream::SetNoDataTimeout\n");
  // This and the other setters and deck commands below address the hardware as 'inpt', whatever
  // the direction of the stream.
  mDevice.GetHardware().DeviceSetNoDataTimeout(mDevice, 'inpt', GetStartingChannel(), milliseconds);
}
void Stream::SetDeviceSyncTimeout(UInt32 milliseconds) {
  Trace("CMIO::DP::HardVirtual::Stream::SetDeviceSyncTimeout\n");
  mDevice.GetHardware().DeviceSetDeviceSyncTimeout(mDevice, 'inpt', GetStartingChannel(), milliseconds);
}
void Stream::SetEndOfData(UInt32 endOfData) {
  Trace("CMIO::DP::HardVirtual::Stream::SetEndOfData\n");
  mDevice.GetHardware().DeviceSetEndOfData(mDevice, 'inpt', GetStartingChannel(), endOfData);
}
void Stream::DeckPlay() {
  Trace("CMIO::DP::HardVirtual::Stream::DeckPlay\n");
  mDevice.GetHardware().DeviceDeckPlay(mDevice, 'inpt', GetStartingChannel());
}
void Stream::DeckStop() {
  Trace("CMIO::DP::HardVirtual::Stream::DeckStop\n");
  mDevice.GetHardware().DeviceDeckStop(mDevice, 'inpt', GetStartingChannel());
}
void Stream::DeckJog(SInt32 speed) {
  Trace("CMIO::DP::HardVirtual::Stream::DeckJog\n");
  mDevice.GetHardware().DeviceDeckJog(mDevice, 'inpt', GetStartingChannel(), speed);
}
void Stream::DeckCueTo(Float64 frameNumber, Boolean playOnCue) {
  Trace("CMIO::DP::HardVirtual::Stream::DeckCueTo\n");
  mDevice.GetHardware().DeviceDeckCueTo(mDevice, 'inpt', GetStartingChannel(), frameNumber, playOnCue);
}

// Called by the deck with the pointer given in Initialize, so the argument has to be a live
// Stream.
CMIOStreamDeck Stream::StreamDeckOneShot(void* stream) {
  Trace("CMIO::DP::HardVirtual::Stream::StreamDeckOneShot\n");
  auto* self = static_cast<Stream*>(stream);
  return self->mDevice.GetHardware().DeviceGetDeck(self->mDevice, 'inpt', self->GetStartingChannel());
}
Float64 Stream::TimeCodeOneShot(void* stream) {
  Trace("CMIO::DP::HardVirtual::Stream::TimeCodeOneShot\n");
  auto* self = static_cast<Stream*>(stream);
  return self->mDevice.GetHardware().DeviceGetDeckTimecode(self->mDevice, 'inpt', self->GetStartingChannel());
}
// A fixed answer that needs no stream, as in the two functions after it.
UInt32 Stream::DropnessOneShot(void*) {
  Trace("CMIO::DP::HardVirtual::Stream::DropnessOneShot\n");
  return 1;
}
UInt32 Stream::ThreadedOneShot(void*) {
  Trace("CMIO::DP::HardVirtual::Stream::ThreadedOneShot\n");
  return 1;
}
UInt32 Stream::LocalOneShot(void*) {
  Trace("CMIO::DP::HardVirtual::Stream::LocalOneShot\n");
  return 1;
}
UInt32 Stream::CueingOneShot(void* stream) {
  Trace("CMIO::DP::HardVirtual::Stream::CueingOneShot\n");
  auto* self = static_cast<Stream*>(stream);
  return self->mDevice.GetHardware().DeviceGetDeckCueing(self->mDevice, 'inpt', self->GetStartingChannel());
}

// Start, stop, queue

void Stream::ResetTimingRecords() {
  // Leaves both records unusable, so AudioSyncTime answers indefinite until the next frame. The
  // index returns to 0, and the first frame is therefore written to record 1.
  for (auto& record : mTimingRecords) {
    record.mPresentationTime = kCMTimeInvalid;
    record.mHostTime = 0;
    record.mValid.store(false);
  }
  mTimingIndex.store(0);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

// All timing state is reset before StartInput, because frames can arrive from then on.
void Stream::Start() {
  Trace("CMIO::DP::HardVirtual::Stream::Start\n");
  ThrowIfNot(mDevice.HogModeIsOwnedBySelfOrIsFree(), kCMIODevicePermissionsError);
  ThrowIfNot(!Streaming(), kCMIOHardwareNotStoppedError);
  // An invalid time stamp makes the first frame open a new timeline. mLastPresentationTime is kept
  // on purpose of order: PresentationTimeForFrame uses it so that a restarted stream does not go
  // back behind times already delivered.
  mTimingInfo = kCMTimingInfoInvalid;
  mResync = true;
  ResetTimingRecords();
  mDiscontinuityFlags = 0;
  mDevice.GetHardware().DeviceStartStream(mDevice, 'inpt', GetStartingChannel());
  const Float64 rate = GetFormatList().GetCurrentFrameRate();
  // Used only when the default format is missing from the map.
  CGSize size{1024, 768};
  auto format = mFormats.find(CameraInput_Lumivex::sDefaultFormatDescription);
  if (format != mFormats.end())
    size = CGSize{CGFloat(format->second.second.mWidth), CGFloat(format->second.second.mHeight)};
  mCameraInput.StartInput(size, rate);
  // Set last, so if StartInput throws the stream is still marked as stopped.
  SetStreaming(true);
}

void Stream::Stop() {
  Trace("CMIO::DP::HardVirtual::Stream::Stop\n");
  // Stopping a stopped stream does nothing.
  if (!Streaming()) return;
  mDevice.GetHardware().DeviceStopStream(mDevice, 'inpt', GetStartingChannel());
  // The input stops first so that nothing is added while the queue is emptied. Buffers the client
  // has not taken are released undelivered.
  mCameraInput.StopInput();
  while (const void* buffer = CMSimpleQueueDequeue(mQueue)) CFRelease(buffer);
  ResetTimingRecords();
  SetStreaming(false);
}

CMSimpleQueueRef Stream::CopyBufferQueue(CMIODeviceStreamQueueAlteredProc proc, void* refCon) {
  Trace("CMIO::DP::HardVirtual::Stream::CopyBufferQueue\n");
  // One client at a time: a new proc replaces the one before, and null turns the callback off.
  mQueueAlteredProc = proc;
  mQueueAlteredRefCon = refCon;
  // The caller gets its own reference and has to release it.
  CFRetain(mQueue);
  return mQueue;
}

// Frame delivery

void Stream::FrameArrivedButQueueIsFull(CameraFrameBase& frame) {
  // Decides what becomes of a frame with no room. After a break it is only marked as dropped;
  // otherwise its duration is saved. If two frames of 1/30 s are lost, 2/30 is saved, and the next
  // frame that fits lasts 3/30.
  const uint32_t flags = mDiscontinuityFlags | frame.mDiscontinuityFlags;
  if (IsDiscontinuous(flags)) {
    mDiscontinuityFlags = flags | kCMIOSampleBufferDiscontinuityFlag_DataWasDropped;
  } else if (mDroppedHostTime == 0) {
    // Zero means that nothing is saved. The first lost frame gives the start of the gap, and later
    // ones add only their length.
    mDroppedHostTime = frame.mHostTime;
    mDroppedTiming = frame.mTiming;
  } else {
    mDroppedTiming.duration = CMTimeAdd(mDroppedTiming.duration, frame.mTiming.duration);
  }
}

void Stream::FrameArrivedDoExtendTimingInformation(CameraFrameBase& frame) {
  // The frame takes over the first lost frame's host time and timing, so it covers the gap from
  // its start. The saved values are cleared only once a buffer is queued; if this frame fails, its
  // duration stays in the sum for the next one.
  frame.mHostTime = mDroppedHostTime;
  mDroppedTiming.duration = CMTimeAdd(mDroppedTiming.duration, frame.mTiming.duration);
  frame.mTiming = mDroppedTiming;
  frame.mDiscontinuityFlags |= kDurationExtended;
}

CMTime Stream::PresentationTimeForFrame(const CameraFrameBase& frame, bool discontinuous) {
  // Weighs two candidates for the frame's time: fromHost, where the clock puts it, and next, the
  // end of the frame before. The frame's duration supplies the time base for both.
  const CMTime duration = frame.mTiming.duration;
  const int32_t timescale = duration.timescale;
  // The frame's host time on the clock's timeline, at the frame's time base, on a whole frame.
  CMTime fromHost = CMIOStreamClockConvertHostTimeToDeviceTime(CAHostTimeBase::ConvertFromNanos(frame.mHostTime),
                                                               GetClock().GetClock());
  // Rounding down keeps the frame from landing later than its host time.
  fromHost = CMTimeConvertScale(fromHost, timescale, kCMTimeRoundingMethod_RoundTowardNegativeInfinity);
  // With a duration of 1001/30000, a host time of 3001500 has a remainder of 502 and becomes
  // 3000998, which is frame 2998. The test for a positive duration also prevents a division by
  // zero.
  if (CMTIME_IS_NUMERIC(fromHost) && duration.value > 0) fromHost.value -= fromHost.value % duration.value;
  // The conversion may mark the time as rounded; the mark is removed so that it does not pass into
  // later sums.
  fromHost.flags &= ~kCMTimeFlags_HasBeenRounded;

  CMTime next = kCMTimeInvalid;
  // The previous frame's own duration counts: 9009 plus 1001 gives 10010. After Start that
  // duration is invalid, and this frame's duration takes its place. With no earlier frame at all,
  // next stays invalid.
  if (CMTIME_IS_NUMERIC(mLastPresentationTime) && CMTIME_IS_NUMERIC(mTimingInfo.duration))
    next = CMTimeConvertScale(CMTimeAdd(mLastPresentationTime, mTimingInfo.duration), timescale,
                              kCMTimeRoundingMethod_RoundHalfAwayFromZero);
  else if (CMTIME_IS_NUMERIC(mLastPresentationTime))
    next = CMTimeConvertScale(CMTimeAdd(mLastPresentationTime, duration), timescale,
                              kCMTimeRoundingMethod_RoundHalfAwayFromZero);

  const bool continuous = CMTIME_IS_VALID(mTimingInfo.presentationTimeStamp) && !discontinuous;
  // The exact opposite of continuous; FrameArrived passes it to the clock as its sign to
  // resynchronize.
  mResync = discontinuous || !CMTIME_IS_VALID(mTimingInfo.presentationTimeStamp);
  CMTime pts;
  // With next at 10010, a host time of 9009 still gives 10010, while 12012 means frames are
  // missing and is taken as it stands.
  if (continuous)
    // One frame on, unless frames went missing: then where the host clock says.
    pts = CMTimeCompare(fromHost, next) > 0 ? fromHost : next;
  else
    // A new timeline follows the host clock, but never goes back behind what was delivered.
    pts = CMTIME_IS_NUMERIC(next) && CMTimeCompare(fromHost, next) < 0 ? next : fromHost;
  // Only traced; the time is returned and used all the same.
  if (!CMTIME_IS_NUMERIC(pts))
    Trace("CMIO::DP::HardVirtual::Stream::FrameArrived: presentationTimeStamp is not numeric\n");
  return pts;
}

void Stream::FrameArrived(CameraFrameBase& frame) {
  // Checked before the saved time is used, so the gap keeps growing until a frame finds room.
  if (CMSimpleQueueGetFullness(mQueue) >= 1.0f) return FrameArrivedButQueueIsFull(frame);
  if (mDroppedHostTime != 0) FrameArrivedDoExtendTimingInformation(frame);
  // Flags add up over frames that failed or were dropped, and go out with the next buffer that is
  // queued.
  mDiscontinuityFlags |= frame.mDiscontinuityFlags;
  try {
    // A frame that cannot be wrapped takes no place on the timeline.
    auto format = mFormats.find(frame.mFrameType);
    ThrowIfNot(format != mFormats.end(), kCMIODeviceUnsupportedFormatError);
    const CMTime pts = PresentationTimeForFrame(frame, IsDiscontinuous(mDiscontinuityFlags));
    // PresentationTimeForFrame reads the previous frame's values from these fields, so they are
    // overwritten only after it has run.
    mTimingInfo.presentationTimeStamp = pts;
    mTimingInfo.duration = frame.mTiming.duration;
    // No separate decode time: the frames are delivered in presentation order.
    mTimingInfo.decodeTimeStamp = kCMTimeInvalid;
    mLastPresentationTime = pts;

    const uint32_t previous = mTimingIndex.load();
    // Flips between records 0 and 1. The new one is filled, then marked valid, and only then is
    // the old one withdrawn, so from the first frame on a reader can find a valid record at each
    // step.
    const uint32_t next = previous ^ 1;
    mTimingRecords[next].mPresentationTime = pts;
    mTimingRecords[next].mHostTime = frame.mHostTime;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    mTimingRecords[next].mValid.store(true);
    mTimingIndex.store(next);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    mTimingRecords[previous].mValid.store(false);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    // Tells the clock that this presentation time belongs to this host time. Frames carry
    // nanoseconds, and the clock wants host ticks.
    CMIOStreamClockPostTimingEvent(pts, CAHostTimeBase::ConvertFromNanos(frame.mHostTime), mResync,
                                   GetClock().GetClock());
    mResync = false;
    // Starts again at 0 after the largest value.
    mSequenceNumber = mSequenceNumber == ~uint64_t(0) ? 0 : mSequenceNumber + 1;

    CMSampleBufferRef buffer = frame.CreateSampleBuffer(format->second.first, mTimingInfo, mSequenceNumber,
                                                        mDiscontinuityFlags);
    const SInt64 hostTime = SInt64(frame.mHostTime);
    CFNumberRef hostTimeValue = CFNumberCreate(nullptr, kCFNumberSInt64Type, &hostTime);
    // Marked to propagate, so the attachment goes along when the buffer is copied. The value is
    // the frame's host time in nanoseconds.
    CMSetAttachment(buffer, kCMIOSampleBufferAttachmentKey_HostTime, hostTimeValue, kCMAttachmentMode_ShouldPropagate);
    CFRelease(hostTimeValue);

    SMPTETime smpte{};
    // The deck's timecode is taken as a frame count at 30 per second, so 1800 stands for one
    // minute. Without a deck the count is 0.
    smpte.mCounter = UInt32(mDeck ? mDeck->GetTimecode() : 0.0);
    smpte.mType = kSMPTETimeType30;
    smpte.mFlags = kSMPTETimeValid;
    CMIO::SMPTETimeBase::CalculateSMPTE_HMSFsFromCounter(smpte, false);
    // If the data cannot be made, the buffer goes out without a timecode.
    if (CFDataRef smpteValue = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(&smpte), sizeof smpte)) {
      CMSetAttachment(buffer, kCMIOSampleBufferAttachmentKey_SMPTETime, smpteValue, kCMAttachmentMode_ShouldPropagate);
      CFRelease(smpteValue);
    }
    // On success the buffer's reference passes to the queue and whoever takes it out; on failure
    // it is released here.
    const OSStatus status = CMSimpleQueueEnqueue(mQueue, buffer);
    if (status != noErr) {
      CFRelease(buffer);
      throw CAException(status);
    }
    // Cleared only now, so that a failed frame leaves its flags and saved time for the next one.
    mDiscontinuityFlags = 0;
    mDroppedHostTime = 0;
    // Comes last, so the client finds the buffer already in the queue.
    if (mQueueAlteredProc) mQueueAlteredProc(GetObjectID(), buffer, mQueueAlteredRefCon);
  } catch (...) {
    // The error ends here. The flag counts as a break, so the next frame opens a new timeline and
    // resynchronizes the clock.
    mDiscontinuityFlags |= kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity;
  }
}

// Gives the video time that belongs to an audio host time: invalid when the stream is stopped,
// indefinite while no frame has been recorded, otherwise worked out from a recorded frame.
CMTime Stream::AudioSyncTime(const AudioTimeStamp& audio) const {
  if (!Streaming()) return kCMTimeInvalid;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  struct Copy {
    CMTime time;
    uint64_t hostTime;
    bool usable;
  } records[2];
  // Both records are copied first, and the choice is made from the copies, because FrameArrived
  // may be replacing one meanwhile.
  for (int i = 0; i < 2; ++i) {
    records[i].time = mTimingRecords[i].mPresentationTime;
    records[i].hostTime = mTimingRecords[i].mHostTime;
    // The flag alone is not enough; the time has to be valid as well.
    records[i].usable = mTimingRecords[i].mValid.load() && CMTIME_IS_VALID(records[i].time);
  }
  const uint64_t audioNanos = CAHostTimeBase::ConvertToNanos(audio.mHostTime);
  if (!records[0].usable && !records[1].usable) {
    Trace("Sample::Stream::GetPropertyData kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio: "
          "waiting on audio ht %lld\n",
          (long long)audio.mHostTime);
    return kCMTimeIndefinite;
  }
  // Takes the only usable record, or the later one when FrameArrived is between marking the new
  // and withdrawing the old.
  const Copy& chosen = !records[0].usable                        ? records[1]
                       : !records[1].usable                      ? records[0]
                       : records[0].hostTime > records[1].hostTime ? records[0]
                                                                 : records[1];
  if (audioNanos == chosen.hostTime) return chosen.time;
  // Both host times in nanoseconds before they are compared.
  const uint64_t difference = audioNanos > chosen.hostTime ? audioNanos - chosen.hostTime : chosen.hostTime - audioNanos;
  // The smaller time was subtracted from the larger because the values are unsigned. With a frame
  // at 10010/30000 and audio 50000000 ns later, the difference is 1500 and the answer 11510; for
  // audio as much earlier it is 8510.
  const CMTime d = CMTimeConvertScale(CMTimeMake(SInt64(difference), 1000000000), chosen.time.timescale,
                                      kCMTimeRoundingMethod_RoundHalfAwayFromZero);
  return audioNanos < chosen.hostTime ? CMTimeSubtract(chosen.time, d) : CMTimeAdd(chosen.time, d);
}

}  // namespace CMIO::DP::HardVirtual
