// Sample buffers that carry a video frame as an image buffer rather than a block of bytes.
#pragma once

#include "CMFormatDescription.h"
#include "CMSampleBuffer.h"

#include <CoreVideo/CVPixelBuffer.h>

// A sample of one image buffer (retained by the sample), with its format description and timing.
OSStatus CMSampleBufferCreateForImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer, Boolean dataReady,
                                            void* makeDataReadyCallback, void* makeDataReadyRefcon,
                                            CMVideoFormatDescriptionRef formatDescription,
                                            const CMSampleTimingInfo* sampleTiming, CMSampleBufferRef* sampleBufferOut);
// The sample's image buffer, not retained; null for a sample of bytes.
CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef sbuf);
// A description of the buffer's size, with its pixel format as the codec type.
OSStatus CMVideoFormatDescriptionCreateForImageBuffer(CFAllocatorRef allocator, CVImageBufferRef imageBuffer,
                                                      CMVideoFormatDescriptionRef* formatDescriptionOut);
