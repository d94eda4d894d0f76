// Copies, channel swizzles, vertical flips and resampling between frames, through vImage.
// Destination first; each answers true on success. Frames that do not hold every row of their
// format, or whose pixel size is unknown, are refused before any pixel is touched.
#pragma once

#include <Accelerate/Accelerate.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferMemory.h>

namespace UVideoFrameBuffer {

// B G R A in memory becomes A R G B: each 4-byte pixel reversed.
extern const uint8_t kPermute_BGRA_to_ARGB_ChannelMap[4];

// A vImage description of a frame; for '2vuy' each Cb Y0 Cr Y1 pair is one 32-bit element.
vImage_Buffer ImageBuffer(const Data& frame);

// Same width, height and row bytes.
bool XXXX_FrameHasCorrectFormatForCopying(const Format& a, const Format& b);
// Same width, height, row bytes and pixel format.
bool BGRA_FrameHasCorrectFormatForCopying(const Format& source, const Format& destination);
// A 'BGRA' source and a destination with the same pixel size (from their pixel formats).
bool BGRA_FrameHasCorrectFormatForCopyingOrResizing(const Format& source, const Format& destination);

// Copies exactly the destination's byte size; the source must hold at least as many bytes.
bool XXXX_CopySameBufferSizeBytes_XXXX(Data& destination, const Data& source);
bool XXXX_ExactCopySameSizeTo_XXXX(Data& destination, const Data& source);
// Exact copy for equal formats, else a high-quality scale.
bool XXXX_CopyOrBilinearResample_XXXX(Data& destination, Memory& scratch, const Data& source);
// Scales the source onto the destination; `scratch` is grown to vImage's temporary size as needed.
bool XXXX_BilinearResample_XXXX_vImage(Data& destination, Memory& scratch, const Data& source);
bool BGRA_CopySwizzleSameSizeTo_ARGB_vImage(Data& destination, const Data& source);
// Vertical flip with the BGRA-to-ARGB permute, row by row; the destination may not be larger
// than the source in either dimension.
bool XXXX_InvertedCopySwizzleSameSizeTo_ARGB_vImage(Data& destination, const Data& source);
bool BGRA_InvertedCopySwizzleSameSizeTo_ARGB_vImage(Data& destination, const Data& source);
// Flip and permute into `flipped` (sized like the source by the caller), then scale onto the
// destination.
bool BGRA_InvertedResizeSwizzleTo_ARGB_vImage(Data& destination, Memory& scratch, const Data& source,
                                              Data& flipped);
// A 'BGRA' surface is flipped, reversed to ARGB and scaled to the destination (flipped and
// reversed only, when the formats are equal); any other surface is byte-copied when its width,
// height and row bytes are the destination's.
bool BGRA_CopyOrResizeFrameSurface(Data& destination, Memory& scratch, const Data& source, Data& flipped);

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferCopy();
