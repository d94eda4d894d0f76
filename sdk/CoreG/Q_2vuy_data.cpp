// Record, memory, plain copies and the scanline converters of Q_2vuy_data.
#include "Q_2vuy_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Q_2vuy_row.h"

bool Q_2vuy_data::SetFormat(const Q_2vuy_format& format) {
  static_cast<Q_2vuy_format&>(*this) = format;
  return _Width && _Height && _RowBytes;
}

bool Q_2vuy_data::AllocateBuffer(const Q_2vuy_format& format) {
  // Memory already held would be lost; a format whose rows overrun its row bytes would be overrun.
  if (IsComplete() || _PixelData) return false;
  if (format._Width < 0 || format._Height < 0 || format._RowBytes < 2 * size_t(format._Width)) return false;
  const size_t size = size_t(format._Height) * format._RowBytes;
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

void Q_2vuy_data::CopyPixelsFromColor(unsigned y, unsigned cb, unsigned cr) {
  if (!HoldsItsRows()) return;
  const UInt8 pair[4] = {UInt8(cb), UInt8(y), UInt8(cr), UInt8(y)};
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
    if (_RowBytes == rowLength && source._RowBytes == rowLength) {
      std::memmove(_PixelData, source._PixelData, rowLength * size_t(_Height));
    } else {
      for (int r = 0; r < _Height; ++r) std::memmove(Row(r), source.Row(r), rowLength);
    }
    return;
  }
  for (int r = 0; r < _Height; ++r) Q_2vuy_row::Row_yuvs_to_2vuy_C(source.Row(r), Row(r), _Width);
}

void Q_2vuy_data::DebugDump(const char*) const {}

void Q_2vuy_data::ConvertScanline_2vuy_to_ARGB(const UInt8* src, UInt8* dst, int width) {
  Q_2vuy_Rows().m2vuy_to_ARGB(src, dst, width);
}

template <>
void Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<false>(const UInt8* src, UInt8* dst, int width, float) {
  Q_2vuy_Rows().mARGB_to_2vuy(src, dst, width);
}

template <>
void Q_2vuy_data::ConvertScanline_ARGB_to_2vuy<true>(const UInt8* src, UInt8* dst, int width, float opacity) {
  // An opacity outside 0..1 would give weights outside 0..1 and bytes that wrap.
  opacity = opacity >= 0 ? std::min(opacity, 1.0f) : 0.0f;
  Q_2vuy_Rows().mARGB_to_2vuy_Alpha(src, dst, width, opacity);
}
