/*
 * Reorders the four channels of each pixel in the destination's region, taken from the top left of
 * the source. Arguments are checked before any pixel is written, then the rows go to the row
 * functions chosen for the processor.
 */
#include "vImage_Conversion.h"

#include "vImageRows.h"

vImage_Error vImagePermuteChannels_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            const uint8_t permuteMap[4], vImage_Flags flags) {
  if (!src || !dest || !permuteMap || !src->data || !dest->data) return kvImageNullPointerArgument;
  if (flags & ~vImage_Flags(kvImageDoNotTile)) return kvImageUnknownFlagsBit;
  for (int channel = 0; channel < 4; ++channel)
    if (permuteMap[channel] > 3) return kvImageInvalidParameter;
  if (src->rowBytes < src->width * 4 || dest->rowBytes < dest->width * 4) return kvImageInvalidParameter;
  if (dest->width > src->width || dest->height > src->height) return kvImageRoiLargerThanInputBuffer;

  vImagePixelCount width = dest->width;
  vImagePixelCount height = dest->height;
  // Contiguous rows are one long row.
  if (src->rowBytes == width * 4 && dest->rowBytes == width * 4) {
    // Equal strides here also mean equal widths, given the checks above. A 5x3 picture becomes one
    // row of 15 pixels, so the row function is called once.
    width *= height;
    height = 1;
  }
  // Full reversal has a row function of its own, which needs no map.
  const bool reverse = permuteMap[0] == 3 && permuteMap[1] == 2 && permuteMap[2] == 1 && permuteMap[3] == 0;
  const auto* in = static_cast<const uint8_t*>(src->data);
  auto* out = static_cast<uint8_t*>(dest->data);
  const vImageRows::Rows& kernels = vImageRows::Chosen();
  for (vImagePixelCount row = 0; row < height; ++row) {
    // Each side advances by its own stride, so padding is skipped and never written.
    const uint8_t* from = in + row * src->rowBytes;
    uint8_t* to = out + row * dest->rowBytes;
    if (reverse)
      kernels.reverse(from, to, width);
    else
      kernels.permute(from, to, width, permuteMap);
  }
  return kvImageNoError;
}
