// Record, memory, plain copies and the scanline converters of Q_2vuy_data.
#include "Q_2vuy_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Q_2vuy_row.h"

// Moves rows of pixel pairs, two bytes a pixel, between frames, bitmaps and worlds: each copy
// checks both sides first, then pairs rows and hands them to a row converter. The ARGB converters
// forward to the kernels that Q_2vuy_Rows returns. A record gets its pixels from AllocateBuffer,
// or describes memory held elsewhere through this constructor or ConstructAliasOverRect.
// FreeBuffer hands whatever pointer it finds to free, so call it only on a record filled by
// AllocateBuffer, and let no alias outlive the memory it points into.
Q_2vuy_data::Q_2vuy_data(const QImageDescription& description, char* data, unsigned long size) {
  if (!ConstructFromImageDescription(description)) return;
  _PixelData = reinterpret_cast<UInt8*>(data);
  _PixelDataSize = size;
}

// The format is stored even when the answer is false. The pixel pointer and size stay as they
// were, so a frame that already has memory may no longer hold its rows.
bool Q_2vuy_data::SetFormat(const Q_2vuy_format& format) {
  static_cast<Q_2vuy_format&>(*this) = format;
  return _Width && _Height && _RowBytes;
}

bool Q_2vuy_data::AllocateBuffer(const Q_2vuy_format& format) {
  // Memory already held would be lost; a format whose rows overrun its row bytes would be overrun.
  if (IsComplete() || _PixelData) return false;
  // The signs are tested before the cast, which would turn a negative width into a huge size. A
  // width of 720 needs at least 1440 row bytes.
  if (format._Width < 0 || format._Height < 0 || format._RowBytes < 2 * size_t(format._Width)) return false;
  const size_t size = size_t(format._Height) * format._RowBytes;
  // Refused before the record changes, because malloc(0) may return a non-null pointer.
  if (size == 0) return false;
  static_cast<Q_2vuy_format&>(*this) = format;
  _PixelDataSize = size;
  _PixelData = static_cast<UInt8*>(std::malloc(size));
  if (!_PixelData) return false;
  CopyPixelsFromColor(0, 128, 128);
  return true;
}

bool Q_2vuy_data::FreeBuffer() {
  if (!_PixelData) return false;
  std::free(_PixelData);
  *this = Q_2vuy_data();
  return true;
}

// Only the low byte of each value is kept, so 256 becomes 0.
void Q_2vuy_data::CopyPixelsFromColor(unsigned y, unsigned cb, unsigned cr) {
  if (!HoldsItsRows()) return;
  const UInt8 pair[4] = {UInt8(cb), UInt8(y), UInt8(cr), UInt8(y)};
  // Whole pairs only: a width of 5 fills 2 pairs, and row padding keeps its bytes.
  const int pairs = _Width / 2;
  for (int r = 0; r < _Height; ++r) {
    UInt8* row = Row(r);
    for (int p = 0; p < pairs; ++p) std::memcpy(row + 4 * p, pair, 4);
  }
}

bool Q_2vuy_data::CanCopyFormat(const Q_2vuy_data& other) const {
  return _Width == other._Width && _Height == other._Height && IsValidPixelFormat(other._PixelFormat);
}

void Q_2vuy_data::CopyPixelsFrom(const Q_2vuy_data& source) {
  if (!CanCopyFormat(source) || !HoldsItsRows() || !source.HoldsItsRows()) return;
  const size_t rowLength = 2 * size_t(_Width);
  if (source._PixelFormat == _PixelFormat || source._PixelFormat == kPixelFormat_2vuy) {
    // Rows without padding go in one move. Otherwise the strides may differ, and in an alias over
    // a rectangle the bytes between rows belong to the surrounding frame, so they must not be
    // written.
    if (_RowBytes == rowLength && source._RowBytes == rowLength) {
      std::memmove(_PixelData, source._PixelData, rowLength * size_t(_Height));
    } else {
      for (int r = 0; r < _Height; ++r) std::memmove(Row(r), source.Row(r), rowLength);
    }
    return;
  }
  for (int r = 0; r < _Height; ++r) Q_2vuy_row::Row_yuvs_to_2vuy_C(source.Row(r), Row(r), _Width);
}

bool Q_2vuy_data::CanCopyFormat(const CoreGraphics::BitmapContext& bitmap) const {
  // A R G B or x R G B bytes; R G B x pixels would be read in the wrong order.
  return bitmap.IsComplete() && bitmap.mImageChannels == 4 &&
         (bitmap.mImageType == CoreGraphics::kBitmapType_ARGB_PremultipliedFirst ||
          bitmap.mImageType == CoreGraphics::kBitmapType_XRGB_SkipFirst);
}

bool Q_2vuy_data::CanCopyFormat(const QGWorld& world) const {
  if (!world.IsConstructed() || world.GetPixelFormat() != k32ARGBPixelFormat) return false;
  const Point size = world.Dimensions();
  return size.h == _Width && size.v == _Height;
}

// Height need not match, because BitmapRow skips rows without a partner. The size tests ensure
// that each row it returns lies inside the bitmap's memory.
bool Q_2vuy_data::CanConvertWith(const CoreGraphics::BitmapContext& bitmap) const {
  return CanCopyFormat(bitmap) && HoldsItsRows() && bitmap.mImageWidth >= (unsigned long)_Width &&
         bitmap.mImageRowBytes >= 4 * bitmap.mImageWidth &&
         bitmap.mImageDataSize >= bitmap.mImageRowBytes * bitmap.mImageHeight;
}

// Lines up the last rows of both. With a 480-row frame and a 486-row bitmap, frame row 0 takes
// memory row 6; with a 400-row bitmap it gives -80, hence null, and frame row 80 takes row 0. The
// arithmetic is signed so that this can go negative.
UInt8* Q_2vuy_data::BitmapRow(const CoreGraphics::BitmapContext& bitmap, int i) const {
  const long row = long(i) + long(bitmap.mImageHeight) - long(_Height);
  if (row < 0 || row >= long(bitmap.mImageHeight)) return nullptr;
  return bitmap.mImageDataBytes + size_t(row) * bitmap.mImageRowBytes;
}

void Q_2vuy_data::CopyPixelsTo(CoreGraphics::BitmapContext& bitmap) const {
  if (!CanConvertWith(bitmap)) return;
  for (int i = 0; i < _Height; ++i)
    if (UInt8* row = BitmapRow(bitmap, i)) ConvertScanline_2vuy_to_ARGB(Row(i), row, _Width);
}

void Q_2vuy_data::CopyPixelsFrom(const CoreGraphics::BitmapContext& bitmap, bool withAlpha) {
  if (!CanConvertWith(bitmap)) return;
  for (int i = 0; i < _Height; ++i) {
    const UInt8* row = BitmapRow(bitmap, i);
    if (!row) continue;
    // Blending reads the pixels already in this frame, so they must be filled beforehand.
    if (withAlpha)
      ConvertScanline_ARGB_to_2vuy<true>(row, Row(i), _Width, 1.0f);
    else
      ConvertScanline_ARGB_to_2vuy<false>(row, Row(i), _Width, 1.0f);
  }
}

void Q_2vuy_data::CopyPixelsFrom(const QGWorld& world, bool withAlpha) {
  if (!CanCopyFormat(world) || !HoldsItsRows()) return;
  PixMapHandle pixMap = world.GetPixMap();
  const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pixMap));
  const long rowBytes = GetPixRowBytes(pixMap);
  // Matching dimensions say nothing about the stride; each row must hold four bytes for every
  // pixel read.
  if (!base || rowBytes < 4 * long(_Width)) return;
  for (int i = 0; i < _Height; ++i) {
    const UInt8* row = base + size_t(i) * size_t(rowBytes);
    if (withAlpha)
      ConvertScanline_ARGB_to_2vuy<true>(row, Row(i), _Width, 1.0f);
    else
      ConvertScanline_ARGB_to_2vuy<false>(row, Row(i), _Width, 1.0f);
  }
}

// The alias is emptied first, so every failure leaves it empty; it must therefore be another
// object than this frame.
bool Q_2vuy_data::ConstructAliasOverRect(Q_2vuy_data& alias, const QRect& rect) const {
  alias = Q_2vuy_data();
  if (!IsComplete() || (rect.left & 1)) return false;  // a rectangle must not split a pixel pair
  // The rectangle must lie inside the frame, and the frame inside its memory.
  if (!HoldsItsRows() || rect.top < 0 || rect.left < 0 || rect.bottom > _Height || rect.right > _Width ||
      rect.top > rect.bottom || rect.left > rect.right)
    return false;
  // In a 720 x 480 frame with 1440 row bytes, a rectangle with top 470, left 100 and bottom 480
  // starts at 676800 + 200 = 677000. Its 10 rows would span 14400 bytes, but only 14200 remain, so
  // the alias gets 14200.
  const size_t offset = size_t(rect.top) * _RowBytes + 2 * size_t(rect.left);
  alias._Width = rect.Width();
  alias._Height = rect.Height();
  alias._RowBytes = _RowBytes;
  alias._PixelFormat = kPixelFormat_2vuy;
  alias._PixelData = _PixelData + offset;
  // The rectangle's rows, but never past the end of this frame's memory.
  alias._PixelDataSize = std::min(size_t(rect.Height()) * _RowBytes, _PixelDataSize - std::min(offset, _PixelDataSize));
  return true;
}

bool Q_2vuy_data::ConstructGWorldAlias(QGWorld& world) {
  // The frame's own row bytes: a description gives 2 x width, wrong for padded rows and for the alias
  // of a rectangle, whose rows are those of the whole frame.
  if (!HoldsItsRows()) {
    world.Dispose();
    return false;
  }
  // Point takes the vertical value first, hence height before width.
  return world.ConstructAlias(_PixelData, long(_RowBytes), Point{_Height, _Width}, _PixelFormat);
}

void Q_2vuy_data::DebugDump(const char*) const {}

void Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(const UInt8* src, UInt8* dst, int width) {
  Q_2vuy_Rows().m2vuy_to_ARGB(src, dst, width);
}

template <>
void Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<false>(const UInt8* src, UInt8* dst, int width, float) {
  Q_2vuy_Rows().mARGB_to_2vuy(src, dst, width);
}

// The comparison is also false for NaN, which thus becomes 0, as -0.2 does; 1.5 becomes 1.
template <>
void Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<true>(const UInt8* src, UInt8* dst, int width, float opacity) {
  // An opacity outside 0..1 would give weights outside 0..1 and bytes that wrap.
  opacity = opacity >= 0 ? std::min(opacity, 1.0f) : 0.0f;
  Q_2vuy_Rows().mARGB_to_2vuy_Alpha(src, dst, width, opacity);
}
