// Resampling of 32-bit, four-channel pixels; each channel is filtered on its own.
#pragma once

#include <Accelerate/vImage_Types.h>

// Scales the whole source onto the whole destination, with a separable filter: a tent
// (bilinear, widening to an area average when shrinking), or a Lanczos window of radius 3 with
// kvImageHighQualityResampling. Edge pixels are extended outwards. Equal sizes with the Lanczos
// window copy the pixels unchanged.
// With kvImageGetTempBufferSize nothing is scaled and the answer is the size in bytes of the
// temporary buffer the same call needs (the buffers' pixel pointers may then be null). Without a
// temporary buffer one is allocated for the call. Source and destination must not overlap.
// Flags: kvImageDoNotTile, kvImageEdgeExtend, kvImageHighQualityResampling, kvImageGetTempBufferSize.
vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                  vImage_Flags flags);
