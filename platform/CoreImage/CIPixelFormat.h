// Inside of the Core Image stand-in: 8-bit bitmaps to and from the float pixels of a recipe.
#pragma once

#include "CIFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CI {

// Byte offsets of R, G, B and A in a pixel of `format`; false for a format we do not know.
bool ChannelOffsets(CIFormat format, int offsets[4]);
// Rows top-down of width x height pixels into premultiplied floats (rows top-down).
void BytesToFloats(const uint8_t* bytes, size_t rowBytes, long width, long height, const int offsets[4],
                   std::vector<float>& out);
// One row of floats (R, G, B, A, clamped to 0..1) into bytes, rounded to nearest.
void FloatsToBytes(const float* in, uint8_t* out, long width, const int offsets[4]);

}  // namespace CI
