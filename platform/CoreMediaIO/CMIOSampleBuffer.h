// Sample buffers as CoreMediaIO streams hand them out: a CoreMedia sample buffer carrying a sequence number,
// discontinuity flags and the host-time and SMPTE attachments.
#pragma once

#include <CoreMediaIO/CMIOHardware.h>

enum : UInt32 {
  kCMIOSampleBufferNoDiscontinuities = 0,
  kCMIOSampleBufferDiscontinuityFlag_UnknownDiscontinuity = 1u << 0,
  kCMIOSampleBufferDiscontinuityFlag_DataWasDropped = 1u << 6,
  kCMIOSampleBufferDiscontinuityFlag_DurationWasExtended = 1u << 15,
};

extern const CFStringRef kCMIOSampleBufferAttachmentKey_HostTime;
extern const CFStringRef kCMIOSampleBufferAttachmentKey_SMPTETime;
extern const CFStringRef kCMIOSampleBufferAttachmentKey_SequenceNumber;
extern const CFStringRef kCMIOSampleBufferAttachmentKey_DiscontinuityFlags;

OSStatus CMIOSampleBufferCreate(CFAllocatorRef allocator, CMBlockBufferRef dataBuffer,
                                CMFormatDescriptionRef formatDescription, UInt32 numSamples,
                                UInt32 numSampleTimingEntries, const CMSampleTimingInfo* sampleTimingArray,
                                UInt32 numSampleSizeEntries, const size_t* sampleSizeArray, UInt64 sequenceNumber,
                                UInt32 discontinuityFlags, CMSampleBufferRef* sBufOut);
UInt64 CMIOSampleBufferGetSequenceNumber(CMSampleBufferRef sbuf);
UInt32 CMIOSampleBufferGetDiscontinuityFlags(CMSampleBufferRef sbuf);

// Stream clocks: map the host clock to a stream's presentation timeline from posted timing events.
OSStatus CMIOStreamClockCreate(CFAllocatorRef allocator, CFStringRef name, const void* sourceIdentifier,
                               CMTime getTimeCallMinimumInterval, UInt32 numberOfEventsForRateSmoothing,
                               UInt32 numberOfAveragesForRateSmoothing, CFTypeRef* clock);
OSStatus CMIOStreamClockPostTimingEvent(CMTime eventTime, UInt64 hostTime, Boolean resynchronize, CFTypeRef clock);
// Host time (host-clock units) to the stream's timeline, at timescale 1,000,000,000: the newest event's time plus
// the host time elapsed since it; before any event, the host time itself.
CMTime CMIOStreamClockConvertHostTimeToDeviceTime(UInt64 hostTime, CFTypeRef clock);
OSStatus CMIOStreamClockInvalidate(CFTypeRef clock);
