/*
 * Moves pixels between frames in three ways: a plain byte copy, a vImage channel permute with or
 * without a vertical flip, and a vImage scale. BGRA_CopyOrResizeFrameSurface chooses among them by
 * comparing the two formats. Each vImage path passes HasImageElements before it describes the
 * frames with ImageBuffer. Scaling takes its working memory from a scratch frame the caller keeps,
 * which grows only when too small, so repeated scales can reuse it. Nothing here takes a frame's
 * lock, so the caller must keep the pixels in place during a call.
 */
#include "UVideoFrameBufferCopy.h"

#include <cstring>

namespace UVideoFrameBuffer {

const uint8_t kPermute_BGRA_to_ARGB_ChannelMap[4] = {3, 2, 1, 0};

namespace {

// A vImage element is four bytes: 32-bit pixels, or '2vuy' pixel pairs.
bool HasImageElements(const Data& frame) {
  // vImage trusts the dimensions it is given, so a frame whose memory is shorter than its format
  // must stop here.
  if (!frame.CoversFormat()) return false;
  // ImageBuffer halves the width of '2vuy' frames; an odd width of 5 would become 2 pairs and lose
  // the last pixel.
  if (frame.mPixelFormat == kPixelFormat_2vuy) return frame.mPixelWidth % 2 == 0;
  return frame.PixelSizeBytes() == 4;
}

bool GrowScratch(Memory& scratch, const Format& format, vImage_Error tempSize, bool growWhenNoneNeeded) {
  // vImage answers the size and its error codes in the same value; the errors are the negative
  // ones.
  if (tempSize < 0) return false;
  const bool tooSmall = scratch.IsEmpty() || scratch.mFrameBufferDataSizeBytes < uint64_t(tempSize);
  // When vImage needs no bytes, an empty scratch is still constructed if growWhenNoneNeeded is
  // set, because the answer below depends on the scratch being non-empty.
  if ((tempSize > 0 || growWhenNoneNeeded) && tooSmall)
    scratch.ConstructWithFormatAndMinimumDataSize(format, uint64_t(tempSize));
  return !scratch.IsEmpty();
}

bool Scale(Data& destination, Memory& scratch, const Data& source, vImage_Flags flags, bool growWhenNoneNeeded) {
  if (!HasImageElements(source) || !HasImageElements(destination)) return false;
  const vImage_Buffer from = ImageBuffer(source), to = ImageBuffer(destination);
  // With this flag vImage only reports the temporary size and scales nothing. The size depends on
  // the buffers and flags, so both calls must pass the same ones.
  const vImage_Error tempSize = vImageScale_ARGB8888(&from, &to, nullptr, flags | kvImageGetTempBufferSize);
  if (!GrowScratch(scratch, destination, tempSize, growWhenNoneNeeded)) return false;
  return vImageScale_ARGB8888(&from, &to, scratch.mFrameBufferData, flags) == kvImageNoError;
}

}  // namespace

vImage_Buffer ImageBuffer(const Data& frame) {
  // A 1280-pixel '2vuy' row becomes 640 elements of 4 bytes, the same 2560 bytes.
  const int32_t width = frame.mPixelFormat == kPixelFormat_2vuy ? frame.mPixelWidth / 2 : frame.mPixelWidth;
  return vImage_Buffer{frame.mFrameBufferData, vImagePixelCount(frame.mPixelHeight), vImagePixelCount(width),
                       size_t(frame.mPixelRowBytes)};
}

bool XXXX_FrameHasCorrectFormatForCopying(const Format& a, const Format& b) {
  return a.mPixelWidth == b.mPixelWidth && a.mPixelHeight == b.mPixelHeight && a.mPixelRowBytes == b.mPixelRowBytes;
}

bool BGRA_FrameHasCorrectFormatForCopying(const Format& source, const Format& destination) {
  return XXXX_FrameHasCorrectFormatForCopying(source, destination) && source.mPixelFormat == destination.mPixelFormat;
}

// The destination may have any pixel format of 4 bytes; heights and row bytes are not compared.
bool BGRA_FrameHasCorrectFormatForCopyingOrResizing(const Format& source, const Format& destination) {
  return source.mPixelFormat == kPixelFormat_BGRA && source.mPixelWidth > 0 && destination.mPixelWidth > 0 &&
         source.PixelSizeBytes() == destination.PixelSizeBytes();
}

bool XXXX_CopySameBufferSizeBytes_XXXX(Data& destination, const Data& source) {
  // The copy length is the destination's size, so a shorter source would be read past its end.
  if (destination.IsEmpty() || source.IsEmpty() || source.mFrameBufferDataSizeBytes < destination.mFrameBufferDataSizeBytes)
    return false;
  std::memcpy(destination.mFrameBufferData, source.mFrameBufferData, destination.mFrameBufferDataSizeBytes);
  return true;
}

bool XXXX_ExactCopySameSizeTo_XXXX(Data& destination, const Data& source) {
  // Pixel formats are not compared: with equal geometry the bytes go over unchanged, whatever they
  // mean.
  return XXXX_FrameHasCorrectFormatForCopying(source, destination) &&
         XXXX_CopySameBufferSizeBytes_XXXX(destination, source);
}

bool XXXX_CopyOrBilinearResample_XXXX(Data& destination, Memory& scratch, const Data& source) {
  // Frames that differ in row bytes alone go to the scaler, since a single memcpy cannot change
  // the padding.
  if (BGRA_FrameHasCorrectFormatForCopying(source, destination))
    return XXXX_ExactCopySameSizeTo_XXXX(destination, source);
  return XXXX_BilinearResample_XXXX_vImage(destination, scratch, source);
}

bool XXXX_BilinearResample_XXXX_vImage(Data& destination, Memory& scratch, const Data& source) {
  return Scale(destination, scratch, source, kvImageHighQualityResampling | kvImageDoNotTile, true);
}

bool BGRA_CopySwizzleSameSizeTo_ARGB_vImage(Data& destination, const Data& source) {
  // The bytes written are in ARGB order, but the destination's mPixelFormat stays as it was.
  if (!BGRA_FrameHasCorrectFormatForCopying(source, destination) || !HasImageElements(source) ||
      !HasImageElements(destination))
    return false;
  const vImage_Buffer from = ImageBuffer(source), to = ImageBuffer(destination);
  return vImagePermuteChannels_ARGB8888(&from, &to, kPermute_BGRA_to_ARGB_ChannelMap, kvImageDoNotTile) ==
         kvImageNoError;
}

bool XXXX_InvertedCopySwizzleSameSizeTo_ARGB_vImage(Data& destination, const Data& source) {
  if (destination.IsEmpty() || source.IsEmpty()) return false;
  // Without rows there is nothing to write, which counts as success.
  if (destination.mPixelHeight < 1) return true;
  if (!HasImageElements(source) || !HasImageElements(destination) ||
      destination.mPixelWidth > source.mPixelWidth || destination.mPixelHeight > source.mPixelHeight)
    return false;
  const vImage_Buffer from = ImageBuffer(source), to = ImageBuffer(destination);
  bool allRows = true;
  for (int32_t row = 0; row < destination.mPixelHeight; ++row) {
    // With 4 source rows, destination row 0 takes source row 3 and row 1 takes row 2. A shorter or
    // narrower destination therefore receives the source's bottom rows and left columns.
    const vImage_Buffer fromRow{source.GetPixelScanline(source.mPixelHeight - 1 - row), 1, from.width, from.rowBytes};
    const vImage_Buffer toRow{destination.GetPixelScanline(row), 1, to.width, to.rowBytes};
    // A row that fails does not stop the others; it only turns the final answer false.
    allRows &= vImagePermuteChannels_ARGB8888(&fromRow, &toRow, kPermute_BGRA_to_ARGB_ChannelMap, kvImageDoNotTile) ==
               kvImageNoError;
  }
  return allRows;
}

bool BGRA_InvertedCopySwizzleSameSizeTo_ARGB_vImage(Data& destination, const Data& source) {
  return BGRA_FrameHasCorrectFormatForCopying(source, destination) &&
         XXXX_InvertedCopySwizzleSameSizeTo_ARGB_vImage(destination, source);
}

bool BGRA_InvertedResizeSwizzleTo_ARGB_vImage(Data& destination, Memory& scratch, const Data& source,
                                              Data& flipped) {
  if (!BGRA_FrameHasCorrectFormatForCopyingOrResizing(source, destination) || source.IsEmpty() ||
      flipped.IsEmpty() || destination.IsEmpty())
    return false;
  // The flip must come first, because Scale reads its input from `flipped`. A `flipped` larger
  // than the source fails here, and a smaller one would pass on only part of the picture.
  if (!XXXX_InvertedCopySwizzleSameSizeTo_ARGB_vImage(flipped, source)) return false;
  return Scale(destination, scratch, flipped, kvImageHighQualityResampling, false);
}

bool BGRA_CopyOrResizeFrameSurface(Data& destination, Memory& scratch, const Data& source, Data& flipped) {
  if (source.mPixelWidth <= 0 || destination.mPixelWidth <= 0) return false;
  // This test must come before the byte copy: a 'BGRA' source with equal geometry would satisfy
  // that too and arrive neither flipped nor reversed.
  if (BGRA_FrameHasCorrectFormatForCopyingOrResizing(source, destination)) {
    if (BGRA_FrameHasCorrectFormatForCopying(source, destination))
      return BGRA_InvertedCopySwizzleSameSizeTo_ARGB_vImage(destination, source);
    return BGRA_InvertedResizeSwizzleTo_ARGB_vImage(destination, scratch, source, flipped);
  }
  return XXXX_ExactCopySameSizeTo_XXXX(destination, source);
}

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferCopy() { return import_UVideoFrameBufferMemory(); }
