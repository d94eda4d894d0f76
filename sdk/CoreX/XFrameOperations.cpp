/*
 * Works on pixels the caller has already allocated, reaching them row by row so that padding
 * between rows is left alone. The public functions check the frames first and return false before
 * writing when they do not fit the operation. XFrame_Resize chooses between scaling the whole
 * frame and scaling each field; the latter hands views made by SplitFields to the same bilinear
 * scaler. Blanking takes its fill bytes from BlankValue, and XFrame_BlankBorders also darkens the
 * picture's edge.
 */
#include "XFrameOperations.h"

#include "CoreMachDebugLog.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The properties two frames must share for a row-by-row copy. RowBytes is among them, so frames
// that differ only in padding do not match.
struct FrameShape {
  UInt32 pixelType, width, height, rowBytes;
  bool operator==(const FrameShape&) const = default;
};

FrameShape ShapeOf(const XFrameBuffer& f) { return {f.PixelType, f.Width, f.Height, f.RowBytes}; }

size_t RowLength(const XFrameBuffer& f) { return size_t(f.Width) * f.BytesPerPixel; }

// For a field view RowBytes is twice the frame's, so the same formula steps over the other field.
UInt8* Row(const XFrameBuffer& f, size_t row) { return f.Pixels + row * f.RowBytes; }

bool HasPixels(const XFrameBuffer& f) {
  // Rows longer than their pixels are padded and pass; shorter ones would overlap and are refused.
  return f.Pixels && f.Width && f.Height && f.BytesPerPixel && f.RowBytes >= RowLength(f);
}

void BlankValue(const XFrameBuffer& f, UInt8 (&value)[4]) {
  const bool yuv = f.PixelType == kXFramePixelType_RYUV || f.PixelType == kXFramePixelType_VYUV;
  // Neutral chroma is 128, so zero bytes would show as a colour in Y'CbCr; other pixel types are
  // blanked with zeros.
  const UInt8 yuvBlank[4] = {255, 0, 128, 128};
  for (int i = 0; i < 4; ++i) value[i] = yuv ? yuvBlank[i] : 0;
}

void BlankSpan(UInt8* at, size_t pixels, UInt32 bytesPerPixel, const UInt8 (&value)[4]) {
  for (size_t p = 0; p < pixels; ++p)
    for (UInt32 b = 0; b < bytesPerPixel; ++b) at[p * bytesPerPixel + b] = value[b % 4];
}

// Each byte times 1/3 or 2/3, truncated.
void ScaleSpan(UInt8* at, size_t bytes, int thirds) {
  // The product is an int, so 255 * 2 does not overflow a byte. A value of 200 becomes 66 with one
  // third and 133 with two.
  for (size_t i = 0; i < bytes; ++i) at[i] = UInt8(at[i] * thirds / 3);
}

bool SameShapes(const XFrameBuffer& source, const XFrameBuffer& destination) {
  return ShapeOf(source) == ShapeOf(destination) && source.BytesPerPixel == destination.BytesPerPixel &&
         HasPixels(source) && HasPixels(destination);
}

}  // namespace

bool XFrame_CopyBufferMemory(const XFrameBuffer& source, XFrameBuffer& destination) {
  const FrameShape Source = ShapeOf(source), Destination = ShapeOf(destination);
  // A mismatch of shapes is reported, while missing pixels below only return false.
  if (!VERIFY(Source==Destination)) return false;
  if (!HasPixels(source) || !HasPixels(destination) || source.BytesPerPixel != destination.BytesPerPixel) return false;
  // memmove allows source and destination to be the same frame.
  for (size_t r = 0; r < source.Height; ++r) std::memmove(Row(destination, r), Row(source, r), RowLength(source));
  return true;
}

// The modes are tried in a fixed order: vertical blend, line-pair average, then keeping one field,
// where even wins over odd. One refused flag fails the call even beside a supported mode, and no
// mode at all returns false. The height must be even because rows are handled in pairs.
bool XFrame_Deinterlace(const XFrameBuffer& source, XFrameBuffer& destination, UInt32 flags) {
  if (!SameShapes(source, destination) || source.Height % 2 != 0) return false;
  if (flags & (kXFrameDeinterlace_Refused1 | kXFrameDeinterlace_Refused2 | kXFrameDeinterlace_Refused4)) return false;
  const size_t height = source.Height, length = RowLength(source);
  // The source rows as they were, so that a frame can be de-interlaced in place.
  std::vector<UInt8> rows(height * length);
  for (size_t r = 0; r < height; ++r) std::memcpy(&rows[r * length], Row(source, r), length);
  const auto in = [&](size_t r) { return &rows[r * length]; };

  if (flags & kXFrameDeinterlace_VerticalBlend) {
    for (size_t r = 0; r < height; ++r) {
      // The first and last rows stand in for their own missing neighbour.
      const UInt8* above = in(r == 0 ? 0 : r - 1);
      const UInt8* here = in(r);
      const UInt8* below = in(r + 1 < height ? r + 1 : height - 1);
      UInt8* out = Row(destination, r);
      // Weights of about 1/4, 1/2 and 1/4: above 100, here 200 and below 50 give 150 >> 1 = 75,
      // then (75 + 200) >> 1 = 137.
      for (size_t i = 0; i < length; ++i) out[i] = UInt8((((above[i] + below[i]) >> 1) + here[i]) >> 1);
    }
    return true;
  }
  if (flags & kXFrameDeinterlace_LinePairAverage) {
    for (size_t r = 0; r < height; r += 2) {
      UInt8* first = Row(destination, r);
      UInt8* second = Row(destination, r + 1);
      for (size_t i = 0; i < length; ++i) first[i] = second[i] = UInt8((in(r)[i] + in(r + 1)[i]) >> 1);
    }
    return true;
  }
  if (flags & (kXFrameDeinterlace_KeepEvenField | kXFrameDeinterlace_KeepOddField)) {
    const size_t first = (flags & kXFrameDeinterlace_KeepEvenField) ? 0 : 1;
    const size_t fieldRows = height / 2;
    for (size_t j = 0; j < fieldRows; ++j) {
      const UInt8* kept = in(first + 2 * j);
      // Kept rows go to the even output rows and the gaps get the average of two kept rows. With 6
      // rows and the odd field, rows 1, 3 and 5 land on 0, 2 and 4; the last gap has no next row,
      // so it repeats row 5.
      const UInt8* next = in(first + 2 * std::min(j + 1, fieldRows - 1));
      std::memcpy(Row(destination, 2 * j), kept, length);
      UInt8* between = Row(destination, 2 * j + 1);
      for (size_t i = 0; i < length; ++i) between[i] = UInt8((kept[i] + next[i]) >> 1);
    }
    return true;
  }
  return false;
}

bool XFrame_ResizeBilinear(const XFrameBuffer& source, XFrameBuffer& destination) {
  if (!HasPixels(source) || !HasPixels(destination) || source.BytesPerPixel != 4 || destination.BytesPerPixel != 4)
    return false;
  const float stepX = float(source.Width) / float(destination.Width);
  const float stepY = float(source.Height) / float(destination.Height);
  float y = 0;
  for (size_t r = 0; r < destination.Height; ++r, y += stepY) {
    // y is a running sum, and its rounding could carry it past the last row; the clamp keeps the
    // read inside the source.
    const size_t y0 = std::min<size_t>(size_t(y), source.Height - 1);
    const size_t y1 = y0 + 1 < source.Height ? y0 + 1 : y0;
    const float fy = y - float(size_t(y));
    UInt8* out = Row(destination, r);
    float x = 0;
    for (size_t c = 0; c < destination.Width; ++c, x += stepX) {
      const size_t x0 = std::min<size_t>(size_t(x), source.Width - 1);
      const size_t x1 = x0 + 1 < source.Width ? x0 + 1 : x0;
      const float fx = x - float(size_t(x));
      const UInt8 *p00 = Row(source, y0) + x0 * 4, *p01 = Row(source, y0) + x1 * 4;
      const UInt8 *p10 = Row(source, y1) + x0 * 4, *p11 = Row(source, y1) + x1 * 4;
      for (int b = 0; b < 4; ++b) {
        // Two mixes across, then one down. Widening pixels 0 and 100 to four columns steps x by
        // 0.5 and gives 0, 50, 100, 100, the last because x1 stays on the final column.
        const float top = p00[b] * (1 - fx) + p01[b] * fx;
        const float bottom = p10[b] * (1 - fx) + p11[b] * fx;
        out[c * 4 + size_t(b)] = UInt8(top * (1 - fy) + bottom * fy);
      }
    }
  }
  return true;
}

bool XFrame_ResizeNearest(const XFrameBuffer& source, XFrameBuffer& destination) {
  if (!HasPixels(source) || !HasPixels(destination) || source.BytesPerPixel != 4 || destination.BytesPerPixel != 4)
    return false;
  const double stepX = double(source.Width) / double(destination.Width);
  const double stepY = double(source.Height) / double(destination.Height);
  double y = 0;
  for (size_t r = 0; r < destination.Height; ++r, y += stepY) {
    // The position is truncated, not rounded: shrinking four rows to two takes rows 0 and 2.
    const UInt8* in = Row(source, std::min<size_t>(size_t(y), source.Height - 1));
    UInt8* out = Row(destination, r);
    double x = 0;
    for (size_t c = 0; c < destination.Width; ++c, x += stepX)
      std::memcpy(out + c * 4, in + std::min<size_t>(size_t(x), source.Width - 1) * 4, 4);
  }
  return true;
}

// Scaling each field by itself keeps rows of different fields from being mixed. The destination
// views point into the destination's pixels, so the results land there interleaved.
bool XFrame_ResizeFields(const XFrameBuffer& source, XFrameBuffer& destination) {
  XFrameBuffer sourceEven, sourceOdd, destinationEven, destinationOdd;
  source.SplitFields(sourceEven, sourceOdd);
  destination.SplitFields(destinationEven, destinationOdd);
  const bool even = XFrame_ResizeBilinear(sourceEven, destinationEven);
  const bool odd = XFrame_ResizeBilinear(sourceOdd, destinationOdd);
  return even && odd;
}

bool XFrame_Resize(const XFrameBuffer& source, XFrameBuffer& destination, bool progressive) {
  return progressive ? XFrame_ResizeBilinear(source, destination) : XFrame_ResizeFields(source, destination);
}

bool XFrame_Blank(XFrameBuffer& frame) {
  if (!frame.Pixels || !frame.Width || !frame.Height) return false;
  UInt8 value[4];
  BlankValue(frame, value);
  // Row by row: frames with padded rows keep their padding.
  for (size_t r = 0; r < frame.Height; ++r) BlankSpan(Row(frame, r), frame.Width, frame.BytesPerPixel, value);
  return true;
}

bool XFrame_BlankField(XFrameBuffer& frame, UInt32 first_row) {
  if (!frame.Pixels || !frame.Width || !frame.Height) return false;
  // A first_row of 0 clears the even field and 1 the odd; one past the frame clears nothing and
  // still returns true.
  for (size_t r = first_row; r < frame.Height; r += 2) std::memset(Row(frame, r), 0, RowLength(frame));
  return true;
}

bool XFrame_BlankBorders(XFrameBuffer& frame, const XFrameInsets& insets) {
  if (!HasPixels(frame)) return false;
  const size_t width = frame.Width, height = frame.Height, bpp = frame.BytesPerPixel;
  // Insets are cut at the frame's edges; what remains between them is the picture.
  const size_t top = std::min<size_t>(insets.top, height);
  // Top is cut first and bottom gets what is left, so the subtraction cannot wrap: height 100 with
  // top 80 and bottom 50 leaves bottom 20 and no picture rows.
  const size_t bottom = std::min<size_t>(insets.bottom, height - top);
  const size_t left = std::min<size_t>(insets.left, width);
  const size_t right = std::min<size_t>(insets.right, width - left);
  const size_t firstRow = top, endRow = height - bottom;  // the picture's rows [firstRow, endRow)
  const size_t firstColumn = left, endColumn = width - right;
  UInt8 value[4];
  BlankValue(frame, value);

  const auto featherRow = [&](size_t row, int thirds) {
    // Rows outside the picture are skipped, so a picture one row high gets no second feathered
    // row.
    if (row >= firstRow && row < endRow && endColumn > firstColumn)
      ScaleSpan(Row(frame, row) + firstColumn * bpp, (endColumn - firstColumn) * bpp, thirds);
  };
  const auto featherPixel = [&](size_t row, size_t column, int thirds) {
    if (column >= firstColumn && column < endColumn) ScaleSpan(Row(frame, row) + column * bpp, bpp, thirds);
  };

  for (size_t r = 0; r < top; ++r) BlankSpan(Row(frame, r), width, frame.BytesPerPixel, value);
  if (insets.top) {
    featherRow(firstRow, 1);
    featherRow(firstRow + 1, 2);
  }
  for (size_t r = endRow; r < height; ++r) BlankSpan(Row(frame, r), width, frame.BytesPerPixel, value);
  // The indices are unsigned, so endRow is tested before 1 or 2 is taken from it.
  if (insets.bottom && endRow >= 1) {
    featherRow(endRow - 1, 1);
    if (endRow >= 2) featherRow(endRow - 2, 2);
  }
  if (insets.left || insets.right) {
    // The rows above and below are already blank. Pixels near a corner are scaled by both passes:
    // 180 becomes 60, then 20.
    for (size_t r = firstRow; r < endRow; ++r) {
      BlankSpan(Row(frame, r), left, frame.BytesPerPixel, value);
      BlankSpan(Row(frame, r) + endColumn * bpp, right, frame.BytesPerPixel, value);
      if (insets.left) {
        featherPixel(r, firstColumn, 1);
        featherPixel(r, firstColumn + 1, 2);
      }
      if (insets.right && endColumn >= 1) {
        featherPixel(r, endColumn - 1, 1);
        if (endColumn >= 2) featherPixel(r, endColumn - 2, 2);
      }
    }
  }
  return true;
}
