// CMSampleBuffer: one sample's data (a block buffer), format, timing and attachments.
#pragma once

#include <CoreMedia/CMBlockBuffer.h>
#include <CoreMedia/CMFormatDescription.h>
#include <CoreMedia/CMTime.h>

namespace CM { class SampleBuffer; }
// Not const, unlike the format description handle, because attachments can be changed after
// creation.
typedef CM::SampleBuffer* CMSampleBufferRef;
// Only sample buffers can bear attachments here.
typedef CMSampleBufferRef CMAttachmentBearerRef;
// Signed, so a negative count can be passed in; creation refuses it.
typedef CFIndex CMItemCount;

CFTypeID CMSampleBufferGetTypeID();
// The buffer keeps its own references to the block buffer and the format description.
OSStatus CMSampleBufferCreate(CFAllocatorRef allocator, CMBlockBufferRef dataBuffer, Boolean dataReady,
                              void* makeDataReadyCallback, void* makeDataReadyRefcon,
                              CMFormatDescriptionRef formatDescription, CMItemCount numSamples,
                              CMItemCount numSampleTimingEntries, const CMSampleTimingInfo* sampleTimingArray,
                              CMItemCount numSampleSizeEntries, const size_t* sampleSizeArray,
                              CMSampleBufferRef* sampleBufferOut);
// Borrowed from the sample buffer, and null when it was created without one. Retain it to keep it
// longer than the sample buffer.
CMBlockBufferRef CMSampleBufferGetDataBuffer(CMSampleBufferRef sbuf);
CMFormatDescriptionRef CMSampleBufferGetFormatDescription(CMSampleBufferRef sbuf);
CMItemCount CMSampleBufferGetNumSamples(CMSampleBufferRef sbuf);
size_t CMSampleBufferGetTotalSampleSize(CMSampleBufferRef sbuf);
// Invalid for a null buffer as well as for one created without timing, so test the time before
// using it.
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef sbuf);
CMTime CMSampleBufferGetDecodeTimeStamp(CMSampleBufferRef sbuf);
CMTime CMSampleBufferGetDuration(CMSampleBufferRef sbuf);
// sampleIndex must be from 0 up to one less than the number of samples; otherwise the output is
// not written.
OSStatus CMSampleBufferGetSampleTimingInfo(CMSampleBufferRef sbuf, CMItemCount sampleIndex,
                                           CMSampleTimingInfo* timingInfoOut);

typedef uint32_t CMAttachmentMode;
// The mode is stored beside the value and replaced along with it when the same key is set again.
enum : CMAttachmentMode { kCMAttachmentMode_ShouldNotPropagate = 0, kCMAttachmentMode_ShouldPropagate = 1 };

// Attachments are retained by the bearer; CMGetAttachment answers a borrowed value.
void CMSetAttachment(CMAttachmentBearerRef target, CFStringRef key, CFTypeRef value, CMAttachmentMode mode);
// The mode output is optional and is not written when the key is absent, so check the result for
// null before reading it.
CFTypeRef CMGetAttachment(CMAttachmentBearerRef target, CFStringRef key, CMAttachmentMode* attachmentModeOut);
void CMRemoveAttachment(CMAttachmentBearerRef target, CFStringRef key);
