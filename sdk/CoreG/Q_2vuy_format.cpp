#include "Q_2vuy_format.h"

bool Q_2vuy_format::IsValidPixelFormat(UInt32 pixelFormat) {
  return pixelFormat == kPixelFormat_2vuy || pixelFormat == kPixelFormat_yuvs;
}

void Q_2vuy_format::DebugDump(const char*) const {}

bool Q_2vuy_buffer::IsComplete() const {
  return _PixelData && _PixelDataSize && _Width && _Height && _RowBytes;
}

bool Q_2vuy_buffer::HoldsItsRows() const {
  if (!IsComplete() || _Width < 0 || _Height < 0) return false;
  const size_t rowLength = 2 * size_t(_Width);
  if (_RowBytes < rowLength) return false;
  const size_t lastRow = size_t(_Height - 1) * _RowBytes;
  return lastRow <= _PixelDataSize && rowLength <= _PixelDataSize - lastRow;
}
