/*
 * Attaches a sequence number and discontinuity flags to media sample buffers, and keeps clocks
 * that turn host times into device times. The numbers travel as attachments under the keys below,
 * so the getters work on any sample buffer and give 0 where nothing is attached. A clock remembers
 * the last posted pair of device time and host time, and conversion measures from that pair.
 * Posting, converting and invalidating lock the clock's mutex, so they may come from different
 * threads.
 */
#include "CMIOSampleBuffer.h"

#include <CoreFoundation/CFRuntime.h>

#include <mutex>

// CMIOSampleBufferCreate does not set this one; whoever stamps the frame must attach it.
const CFStringRef kCMIOSampleBufferAttachmentKey_HostTime = CFSTR("com.lumivex.cmio.buffer_attachment.host_time");
const CFStringRef kCMIOSampleBufferAttachmentKey_SMPTETime = CFSTR("com.lumivex.cmio.buffer_attachment.smpte_time");
const CFStringRef kCMIOSampleBufferAttachmentKey_SequenceNumber =
    CFSTR("com.lumivex.cmio.buffer_attachment.sequence_number");
const CFStringRef kCMIOSampleBufferAttachmentKey_DiscontinuityFlags =
    CFSTR("com.lumivex.cmio.buffer_attachment.discontinuity_flags");

OSStatus CMIOSampleBufferCreate(CFAllocatorRef allocator, CMBlockBufferRef dataBuffer,
                                CMFormatDescriptionRef formatDescription, UInt32 numSamples,
                                UInt32 numSampleTimingEntries, const CMSampleTimingInfo* sampleTimingArray,
                                UInt32 numSampleSizeEntries, const size_t* sampleSizeArray, UInt64 sequenceNumber,
                                UInt32 discontinuityFlags, CMSampleBufferRef* sBufOut) {
  const OSStatus status =
      CMSampleBufferCreate(allocator, dataBuffer, true, nullptr, nullptr, formatDescription, numSamples,
                           numSampleTimingEntries, sampleTimingArray, numSampleSizeEntries, sampleSizeArray, sBufOut);
  // On failure there is no buffer to attach anything to, so the status goes back before *sBufOut
  // is used.
  if (status != noErr) return status;
  // CFNumber has no unsigned types, so the bits are stored as signed and cast back on reading.
  // Flags of 0xFFFFFFFF are stored as -1 and read back as 4294967295.
  const SInt64 sequence = SInt64(sequenceNumber);
  const SInt32 flags = SInt32(discontinuityFlags);
  CFNumberRef sequenceValue = CFNumberCreate(nullptr, kCFNumberSInt64Type, &sequence);
  CFNumberRef flagsValue = CFNumberCreate(nullptr, kCFNumberSInt32Type, &flags);
  CMSetAttachment(*sBufOut, kCMIOSampleBufferAttachmentKey_SequenceNumber, sequenceValue,
                  kCMAttachmentMode_ShouldPropagate);
  CMSetAttachment(*sBufOut, kCMIOSampleBufferAttachmentKey_DiscontinuityFlags, flagsValue,
                  kCMAttachmentMode_ShouldPropagate);
  // The buffer keeps its own references to the attached values, so the local ones are given up.
  CFRelease(sequenceValue);
  CFRelease(flagsValue);
  return noErr;
}

UInt64 CMIOSampleBufferGetSequenceNumber(CMSampleBufferRef sbuf) {
  SInt64 value = 0;
  auto number = static_cast<CFNumberRef>(CMGetAttachment(sbuf, kCMIOSampleBufferAttachmentKey_SequenceNumber, nullptr));
  // A missing attachment leaves 0, which a caller cannot tell from a stored 0.
  if (number) CFNumberGetValue(number, kCFNumberSInt64Type, &value);
  return UInt64(value);
}

UInt32 CMIOSampleBufferGetDiscontinuityFlags(CMSampleBufferRef sbuf) {
  SInt32 value = 0;
  auto number =
      static_cast<CFNumberRef>(CMGetAttachment(sbuf, kCMIOSampleBufferAttachmentKey_DiscontinuityFlags, nullptr));
  if (number) CFNumberGetValue(number, kCFNumberSInt32Type, &value);
  return UInt32(value);
}

namespace {

class StreamClock final : public CF::Object {
public:
  static CFTypeID Type() {
    // A function-local static registers the type once, even when two threads create their first
    // clocks together.
    static const CFTypeID type = CF::RegisterType("CMIOStreamClock");
    return type;
  }
  StreamClock() : Object(Type()) {}

  std::mutex mMutex;
  bool mHasEvent = false;
  // Set by CMIOStreamClockInvalidate and not cleared again. It blocks new events, while conversion
  // goes on from the last one.
  bool mInvalid = false;
  CMTime mEventTime = kCMTimeInvalid;
  UInt64 mEventHostTime = 0;
};

// Callers test the result for null before they lock the mutex.
StreamClock* AsClock(CFTypeRef clock) {
  return const_cast<StreamClock*>(CF::Cast<StreamClock>(clock, StreamClock::Type()));
}

}  // namespace

OSStatus CMIOStreamClockCreate(CFAllocatorRef, CFStringRef, const void*, CMTime, UInt32, UInt32, CFTypeRef* clock) {
  if (!clock) return kCMIOHardwareIllegalOperationError;
  *clock = new StreamClock;
  return kCMIOHardwareNoError;
}

OSStatus CMIOStreamClockPostTimingEvent(CMTime eventTime, UInt64 hostTime, Boolean, CFTypeRef clock) {
  StreamClock* c = AsClock(clock);
  if (!c) return kCMIOHardwareBadObjectError;
  std::lock_guard lock(c->mMutex);
  if (c->mInvalid) return kCMIOHardwareNotRunningError;
  // Checked before anything is written, so a rejected time leaves the previous event in force.
  if (!CMTIME_IS_NUMERIC(eventTime)) return kCMIOHardwareIllegalOperationError;
  c->mHasEvent = true;
  c->mEventTime = eventTime;
  c->mEventHostTime = hostTime;
  return kCMIOHardwareNoError;
}

CMTime CMIOStreamClockConvertHostTimeToDeviceTime(UInt64 hostTime, CFTypeRef clock) {
  StreamClock* c = AsClock(clock);
  if (!c) return kCMTimeInvalid;
  std::lock_guard lock(c->mMutex);
  // Until a first event is posted, the host time passes through unchanged, counted in nanoseconds.
  if (!c->mHasEvent) return CMTimeMake(SInt64(hostTime), 1000000000);
  const CMTime base = CMTimeConvertScale(c->mEventTime, 1000000000, kCMTimeRoundingMethod_RoundHalfAwayFromZero);
  // With an event of 0.5 s posted at host time 2000000000, host time 2033000000 gives 500000000 +
  // 33000000, or 0.533 s. The signed subtraction lets a host time before the event give an earlier
  // device time.
  return CMTimeMake(base.value + (SInt64(hostTime) - SInt64(c->mEventHostTime)), 1000000000);
}

OSStatus CMIOStreamClockInvalidate(CFTypeRef clock) {
  StreamClock* c = AsClock(clock);
  if (!c) return kCMIOHardwareBadObjectError;
  std::lock_guard lock(c->mMutex);
  c->mInvalid = true;
  return kCMIOHardwareNoError;
}
