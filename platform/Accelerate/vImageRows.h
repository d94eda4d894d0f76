// Inside of the Accelerate stand-in: the row functions behind the frame-level operations. They know
// nothing of buffers' owners and check nothing; the frame-level functions validate first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vImageRows {

// Channel i of each output pixel = channel map[i] of the input pixel; in place allowed.
void PermuteChannelsRow_C(const uint8_t* src, uint8_t* dst, size_t width, const uint8_t map[4]);
// The map {3, 2, 1, 0}: each pixel's four bytes reversed.
void ReverseChannelsRow_C(const uint8_t* src, uint8_t* dst, size_t width);

// A row of four-channel pixels as floats, with `pad` copies of the first and the last pixel on
// either side, so that filter windows reaching past the edges read the edge pixel.
void WidenRowWithEdges_C(const uint8_t* src, size_t width, size_t pad, float* dst);
// One row of the horizontal pass over a widened row (`row` points at its first real pixel):
// out[x] = sum over t of row[start[x] + t] x weight[x][t], four channels, `taps` taps per pixel.
void FilterRowHorizontal_C(const float* row, float* dst, size_t dstWidth, int taps, const int32_t* start,
                           const float* weight);
// One row of the vertical pass: sum over t of rows[t][i] x weight[t], rounded and clamped;
// `sum` is a scratch row of `count` floats.
void FilterRowVertical_C(const float* const* rows, const float* weight, int taps, float* sum, uint8_t* dst,
                         size_t count);

}  // namespace vImageRows
