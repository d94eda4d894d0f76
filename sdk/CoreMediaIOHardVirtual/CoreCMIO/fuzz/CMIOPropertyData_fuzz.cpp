// Property calls as a capture client makes them, with the client's sizes, qualifiers and payloads: every
// answer is a status, never a read or write outside the client's buffers, and nothing the plug-in hands out
// or keeps is lost.
#include <CoreCMIO/CameraInput.h>
#include <CoreCMIO/Device.h>
#include <CoreCMIO/PlugIn.h>
#include <CoreCMIO/Stream.h>

#include <CoreMediaIO/CAHostTimeBase.h>
#include <CoreMediaIO/CoreAudioTypes.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

using namespace CMIO::DP::HardVirtual;

namespace {

// Decodes the fuzz input into a series of client calls on one newly made plug-in: property
// queries, reads and writes, stream starts and stops, camera frames and queue drains. Small
// helpers build the address, qualifier and buffer for a call, Run chooses and issues the calls,
// and ReleaseAnswer gives back objects that a read returned. Run keeps one queue reference and one
// advancing frame time across its steps. The entry point sets the plug-in up before Run and tears
// it down after it. This table only steers the input towards known selectors, since Address also
// draws arbitrary ones.
const CMIOObjectPropertySelector kSelectors[] = {
    kCMIOObjectPropertyClass,
    kCMIOObjectPropertyOwner,
    kCMIOObjectPropertyName,
    kCMIOObjectPropertyManufacturer,
    kCMIOObjectPropertyOwnedObjects,
    kCMIODevicePropertyPlugIn,
    kCMIODevicePropertyDeviceUID,
    kCMIODevicePropertyModelUID,
    kCMIODevicePropertyTransportType,
    kCMIODevicePropertyDeviceIsAlive,
    kCMIODevicePropertyDeviceIsRunning,
    kCMIODevicePropertyDeviceIsRunningSomewhere,
    kCMIODevicePropertyHogMode,
    kCMIODevicePropertyStreams,
    kCMIODevicePropertyExcludeNonDALAccess,
    kCMIODevicePropertyDeviceMaster,
    kCMIODevicePropertyClientSyncDiscontinuity,
    kCMIODevicePropertySMPTETimeCallback,
    kCMIOStreamPropertyDirection,
    kCMIOStreamPropertyTerminalType,
    kCMIOStreamPropertyStartingChannel,
    kCMIOStreamPropertyLatency,
    kCMIOStreamPropertyFormatDescription,
    kCMIOStreamPropertyFormatDescriptions,
    kCMIOStreamPropertyFrameRate,
    kCMIOStreamPropertyFrameRates,
    kCMIOStreamPropertyNoDataTimeoutInMSec,
    kCMIOStreamPropertyDeviceSyncTimeoutInMSec,
    kCMIOStreamPropertyNoDataEventCount,
    kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback,
    kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio,
    kCMIOStreamPropertyClock,
    kCMIOStreamPropertyCanProcessDeckCommand,
    kCMIOStreamPropertyDeck,
    kCMIOStreamPropertyDeckFrameNumber,
    kCMIOStreamPropertyDeckDropness,
    kCMIOStreamPropertyDeckThreaded,
    kCMIOStreamPropertyDeckLocal,
    kCMIOStreamPropertyDeckCueing,
    kCMIOObjectPropertySelectorWildcard,
};

// Answers that hand the client a retained object, which the client releases.
bool AnswersAnObject(CMIOObjectPropertySelector selector) {
  // This list must match what the plug-in hands out: an object selector missing here would show up
  // as a leak, and a plain value listed here would be passed to CFRelease as if it were a pointer.
  switch (selector) {
    case kCMIOObjectPropertyName:
    case kCMIOObjectPropertyManufacturer:
    case kCMIODevicePropertyDeviceUID:
    case kCMIODevicePropertyModelUID:
    case kCMIOStreamPropertyFormatDescription:
    case kCMIOStreamPropertyFormatDescriptions:
    case kCMIOStreamPropertyClock:
      return true;
    default:
      return false;
  }
}

// Writes whose payload is an object reference: the client passes a real one (or none), never loose bytes.
bool TakesAnObject(CMIOObjectPropertySelector selector) { return selector == kCMIOStreamPropertyFormatDescription; }

// Client memory of exactly the size it claims, so that the sanitizer sees any access past it.
struct ClientBytes {
  std::vector<uint8_t> bytes;
  // Kept apart from the bytes so that a call can claim a nonzero size and still pass a null
  // pointer.
  bool null = false;
  const void* Pointer() const { return null ? nullptr : bytes.data(); }
  void* Pointer() { return null ? nullptr : bytes.data(); }
};

// Draws 2 and 3 both reach the default, so about half the sizes are multiples of four from 0 to
// 32. The others come from the fixed list or from anywhere in 0 to 96, which includes odd sizes
// such as 7.
UInt32 ClientSize(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: return input.PickValueInArray<UInt32>({0, 1, 2, 4, 8, 16, 24, 32, 64});
    case 1: return input.ConsumeIntegralInRange<UInt32>(0, 96);
    default: return input.ConsumeIntegralInRange<UInt32>(0, 8) * 4;
  }
}

ClientBytes ClientBuffer(FuzzedDataProvider& input, UInt32 size) {
  ClientBytes buffer;
  // About one buffer in sixteen is null. An exhausted input also yields 0 here, so buffers built
  // after the data runs out are null too.
  buffer.null = input.ConsumeIntegralInRange<int>(0, 15) == 0;
  // A heap block of its own even at size 0, so that any read through it is reported.
  buffer.bytes = input.ConsumeBytes<uint8_t>(size);
  // ConsumeBytes returns fewer bytes when the input runs short. The zero fill brings the block
  // back to the size the client will claim.
  buffer.bytes.resize(size);
  // Drops spare capacity, which would otherwise let a small overrun land in memory that belongs to
  // the block.
  buffer.bytes.shrink_to_fit();
  return buffer;
}

CMIOObjectPropertyAddress Address(FuzzedDataProvider& input) {
  CMIOObjectPropertyAddress address{};
  address.mSelector = input.ConsumeBool() ? input.PickValueInArray(kSelectors) : input.ConsumeIntegral<UInt32>();
  // The braced list is built before the pick, so the arbitrary scope uses up input even when a
  // fixed one is chosen. The element below works the same way.
  address.mScope = input.PickValueInArray<UInt32>({kCMIOObjectPropertyScopeGlobal, 'inpt', 'outp',
                                                  kCMIOObjectPropertyScopeWildcard, input.ConsumeIntegral<UInt32>()});
  address.mElement = input.PickValueInArray<UInt32>({kCMIOObjectPropertyElementMaster, 1,
                                                    kCMIOObjectPropertyElementWildcard,
                                                    input.ConsumeIntegral<UInt32>()});
  return address;
}

// A qualifier: mostly an audio time stamp (the one qualifier the stream reads), else loose bytes.
ClientBytes Qualifier(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) {
    // Zeroed first, so the fields not set below have a fixed value and a run can be repeated from
    // its input.
    AudioTimeStamp audio{};
    // The signed offset is added modulo 2^64, so a negative one gives a time before now. Half the
    // stamps thus lie within 2^31 ticks of the present, where frames can be near them, and the
    // others can be anywhere.
    audio.mHostTime = input.ConsumeBool() ? CAHostTimeBase::GetTheCurrentTime() + input.ConsumeIntegral<int32_t>()
                                          : input.ConsumeIntegral<UInt64>();
    // Arbitrary flags also cover stamps whose host time is present but not marked valid.
    audio.mFlags = input.ConsumeIntegral<UInt32>();
    ClientBytes qualifier;
    qualifier.bytes.resize(sizeof audio);
    std::memcpy(qualifier.bytes.data(), &audio, sizeof audio);
    return qualifier;
  }
  return ClientBuffer(input, ClientSize(input));
}

void ReleaseAnswer(const CMIOObjectPropertyAddress& address, OSStatus status, UInt32 used, const ClientBytes& data) {
  // Only a successful answer of exactly one pointer is read as an object. The caller has already
  // checked that used is no larger than the buffer, so the copy below stays inside it.
  if (status != noErr || !AnswersAnObject(address.mSelector) || data.null || used != sizeof(CFTypeRef)) return;
  CFTypeRef object = nullptr;
  std::memcpy(&object, data.bytes.data(), sizeof object);
  // CFRelease crashes on null, and a successful answer may still hold no object.
  if (object) CFRelease(object);
}

void Run(FuzzedDataProvider& input, CMIOHardwarePlugInRef ref, PlugIn& plugIn, Device& device, Stream& stream) {
  const CMIOObjectID ids[] = {plugIn.GetObjectID(), device.GetObjectID(), stream.GetObjectID()};
  const uint64_t start = CAHostTimeBase::ConvertToNanos(CAHostTimeBase::GetTheCurrentTime());
  // Nanoseconds, and only ever added to, so frame times can repeat but not go back.
  uint64_t frameTime = start;
  std::vector<uint8_t> pixels(64, 0x5A);
  CMSimpleQueueRef queue = nullptr;

  // The step limit bounds the time of one run however long the input is.
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    // About one call in eight goes to an arbitrary ID, which exercises the answers for unknown
    // objects.
    const CMIOObjectID object = input.ConsumeIntegralInRange<int>(0, 7) == 0 ? input.ConsumeIntegral<UInt32>()
                                                                             : input.PickValueInArray(ids);
    // Property reads and writes hold two of the nine values each, so they are drawn twice as often
    // as the other calls.
    switch (input.ConsumeIntegralInRange<int>(0, 8)) {
      case 0: {
        const CMIOObjectPropertyAddress address = Address(input);
        (*ref)->ObjectHasProperty(ref, object, &address);
        Boolean settable = false;
        (*ref)->ObjectIsPropertySettable(ref, object, &address, &settable);
        break;
      }
      case 1: {
        const CMIOObjectPropertyAddress address = Address(input);
        ClientBytes qualifier = Qualifier(input);
        UInt32 size = 0;
        (*ref)->ObjectGetPropertyDataSize(ref, object, &address, UInt32(qualifier.bytes.size()), qualifier.Pointer(),
                                          &size);
        break;
      }
      case 2:
      case 3: {
        const CMIOObjectPropertyAddress address = Address(input);
        ClientBytes qualifier = Qualifier(input);
        const UInt32 size = ClientSize(input);
        ClientBytes data = ClientBuffer(input, size);
        UInt32 used = 0;
        // The qualifier's size is passed as it stands even when its pointer is null, so the two
        // can disagree.
        const OSStatus status = (*ref)->ObjectGetPropertyData(
            ref, object, &address, UInt32(qualifier.bytes.size()), qualifier.Pointer(), size, &used, data.Pointer());
        if (status == noErr && used > size) __builtin_trap();  // claimed more than the client's buffer
        ReleaseAnswer(address, status, used, data);
        break;
      }
      case 4:
      case 5: {
        const CMIOObjectPropertyAddress address = Address(input);
        ClientBytes qualifier = Qualifier(input);
        // When the second draw is false for an object selector, neither branch runs and the step
        // writes nothing: loose bytes would be used as a pointer.
        if (TakesAnObject(address.mSelector) && input.ConsumeBool()) {
          CMFormatDescriptionRef format = nullptr;
          const CMVideoCodecType codec = input.PickValueInArray<CMVideoCodecType>({32, '2vuy', 'v210'});
          // 1024 by 768 with codec 32 is the format the device lists. Zero and negative sizes try
          // descriptions that creation may refuse.
          const int32_t width = input.PickValueInArray<int32_t>({1024, 720, 640, 0, -1});
          const int32_t height = input.PickValueInArray<int32_t>({768, 480, 0, -1});
          // If this is skipped or fails, format stays null and the write passes a null reference
          // with the full pointer size.
          if (input.ConsumeBool()) CMVideoFormatDescriptionCreate(nullptr, codec, width, height, nullptr, &format);
          (*ref)->ObjectSetPropertyData(ref, object, &address, UInt32(qualifier.bytes.size()), qualifier.Pointer(),
                                        sizeof format, &format);
          // The client drops its reference straight after the call, so a stream that keeps the
          // format needs one of its own.
          if (format) CFRelease(format);
        } else if (!TakesAnObject(address.mSelector)) {
          const UInt32 size = ClientSize(input);
          ClientBytes data = ClientBuffer(input, size);
          (*ref)->ObjectSetPropertyData(ref, object, &address, UInt32(qualifier.bytes.size()), qualifier.Pointer(),
                                        size, data.Pointer());
        }
        break;
      }
      case 6:
        // Starts and stops come in any order, so a stop without a start or two starts in a row are
        // covered. When the second draw is false, the same ID is passed as both device and stream.
        if (input.ConsumeBool())
          (*ref)->DeviceStartStream(ref, object, input.ConsumeBool() ? stream.GetObjectID() : object);
        else
          (*ref)->DeviceStopStream(ref, object, input.ConsumeBool() ? stream.GetObjectID() : object);
        break;
      case 7: {
        // A tick of the camera input, up to two seconds on, so that time answers have frames to follow.
        frameTime += input.ConsumeIntegralInRange<uint64_t>(0, 2000000000);
        CameraFrameBuffer frame;
        frame.mFrameType = CameraInput_Lumivex::sDefaultFormatDescription;
        frame.mData = pixels.data();
        frame.mDataSize = pixels.size();
        frame.mHostTime = frameTime;
        frame.mDiscontinuityFlags = input.ConsumeBool() ? 0 : input.ConsumeIntegral<UInt32>();
        // A rate of zero has no frame duration, so 30 stands in until the camera input reports a
        // positive rate.
        const CMTime duration = FrameDurationForRate(stream.GetCameraInput().GetFrameRate() > 0
                                                         ? stream.GetCameraInput().GetFrameRate()
                                                         : 30.0);
        // The fields are duration, presentation time and decode time. Frames at one rate all carry
        // the same presentation time, for example 1/30 at 30, and only mHostTime tells them apart.
        frame.mTiming = {duration, duration, kCMTimeInvalid};
        // The test comes after the frame is built, so a tick uses the same input whether or not
        // the stream is running.
        if (stream.Streaming()) stream.FrameArrived(frame);
        break;
      }
      case 8:
        // Asked for again on later steps while it is still null, since the drawn object may not be
        // a stream.
        if (!queue) (*ref)->StreamCopyBufferQueue(ref, object, nullptr, nullptr, &queue);
        if (queue)
          while (const void* buffer = CMSimpleQueueDequeue(queue)) CFRelease(buffer);
        break;
    }
  }
  // Must come before the caller's Teardown, so that the client holds no queue when the plug-in
  // goes away.
  if (queue) CFRelease(queue);
}

}  // namespace

// The placeholder's text keeps fontconfig's caches for the life of the process: the build's sanitiser defaults
// (cmake/SanitizerDefaults.cpp) leave them out of the leaks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  auto ref = static_cast<CMIOHardwarePlugInRef>(CMIO_PlugInFactory(nullptr, kCMIOHardwarePlugInTypeID));
  // Setup does not depend on the input, so a failure here is trapped as an error and not passed
  // over as a rejected input.
  if (!ref) __builtin_trap();
  if ((*ref)->InitializeWithObjectID(ref, 2) != noErr) __builtin_trap();
  auto* plugIn = static_cast<PlugIn*>(CMIO::DP::PlugIn::FromInterface(ref));
  Device& device = plugIn->GetDeviceByGUID(CameraInput_Lumivex::kDeviceGUID);
  // Index 0 among the input streams. The cast is unchecked and relies on the device creating its
  // streams as this plug-in's Stream.
  auto* stream = static_cast<Stream*>(device.GetStreamByIndex(true, 0));
  if (!stream) __builtin_trap();
  // The device and stream are borrowed from the plug-in, so they may be used only until the
  // Teardown that follows.
  Run(input, ref, *plugIn, device, *stream);
  (*ref)->Teardown(ref);
  (*ref)->Release(ref);
  return 0;
}
