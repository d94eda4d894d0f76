// Channel reordering of 32-bit, four-channel pixels.
#pragma once

#include <Accelerate/vImage_Types.h>

// Each destination pixel's channel i becomes the source pixel's channel permuteMap[i] (each 0..3).
// The destination's width and height are processed; the source must be at least that large.
// Source and destination may be the same buffer. Flags: kvImageDoNotTile, or none.
vImage_Error vImagePermuteChannels_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            const uint8_t permuteMap[4], vImage_Flags flags);
