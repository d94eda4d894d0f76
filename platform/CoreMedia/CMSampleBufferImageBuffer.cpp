/*
 * Carries a video frame in a sample buffer that has no block buffer. Creation makes a one-sample
 * buffer and then stores the frame as an attachment under a key private to this code; the getter
 * looks up the same key. Creation requires a format description, which can be made beforehand from
 * the frame's own size and pixel format.
 */
#include "CMSampleBufferImageBuffer.h"

namespace {

// The image buffer travels as an attachment of the sample, which keeps it.
const CFStringRef kImageBufferAttachment = CFSTR("LumivexImageBuffer");

}  // namespace

OSStatus CMSampleBufferCreateForImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer, Boolean dataReady,
                                            void* makeDataReadyCallback, void* makeDataReadyRefcon,
                                            CMVideoFormatDescriptionRef formatDescription,
                                            const CMSampleTimingInfo* sampleTiming, CMSampleBufferRef* sampleBufferOut) {
  if (!sampleBufferOut) return kCMSampleBufferError_RequiredParameterMissing;
  *sampleBufferOut = nullptr;
  if (!imageBuffer || !formatDescription || !sampleTiming) return kCMSampleBufferError_RequiredParameterMissing;
  // One sample with one timing entry and no size entry, so the total sample size of such a buffer
  // is 0.
  OSStatus status = CMSampleBufferCreate(allocator, nullptr, dataReady, makeDataReadyCallback, makeDataReadyRefcon,
                                         formatDescription, 1, 1, sampleTiming, 0, nullptr, sampleBufferOut);
  if (status != 0) return status;
  // The attachment takes its own reference, so the caller still owns the one it came with.
  CMSetAttachment(*sampleBufferOut, kImageBufferAttachment, imageBuffer, kCMAttachmentMode_ShouldNotPropagate);
  return 0;
}

CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef sbuf) {
  CFTypeRef value = sbuf ? CMGetAttachment(sbuf, kImageBufferAttachment, nullptr) : nullptr;
  // Keys match by text and CMSetAttachment takes values of any type, so the type is checked before
  // the cast. A null value must be caught first, since CFGetTypeID needs an object.
  if (!value || CFGetTypeID(value) != CVPixelBufferGetTypeID()) return nullptr;
  return static_cast<CVImageBufferRef>(const_cast<void*>(value));
}

OSStatus CMVideoFormatDescriptionCreateForImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer,
                                                      CMVideoFormatDescriptionRef* formatDescriptionOut) {
  if (!formatDescriptionOut) return kCMSampleBufferError_RequiredParameterMissing;
  *formatDescriptionOut = nullptr;
  if (!imageBuffer) return kCMSampleBufferError_RequiredParameterMissing;
  // The sizes are narrowed to the signed 32-bit fields of the description, which refuses negative
  // values.
  return CMVideoFormatDescriptionCreate(allocator, CVPixelBufferGetPixelFormatType(imageBuffer),
                                        int32_t(CVPixelBufferGetWidth(imageBuffer)),
                                        int32_t(CVPixelBufferGetHeight(imageBuffer)), nullptr, formatDescriptionOut);
}
