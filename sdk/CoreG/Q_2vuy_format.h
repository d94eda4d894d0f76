// The records of a '2vuy' frame: its format, and the format with its pixel memory. Plain values:
// copying a record copies the description and the pointer, never the pixels.
#pragma once

#include <CoreFoundation/MacTypes.h>
#include <CoreQ/QImageDescription.h>

#include <cstddef>

struct Q_2vuy_format {
  // Four-character codes, first character in the high byte.
  static constexpr UInt32 kPixelFormat_2vuy = 0x32767579;  // '2vuy': Cb Y0 Cr Y1
  static constexpr UInt32 kPixelFormat_yuvs = 0x79757673;  // 'yuvs': Y0 Cb Y1 Cr

  SInt16 _Width = 0;
  SInt16 _Height = 0;
  size_t _RowBytes = 0;
  UInt32 _PixelFormat = kPixelFormat_2vuy;

  static bool IsValidPixelFormat(UInt32 pixelFormat);

  // The format of a '2vuy' or 'yuvs' description: its size, row bytes 2 x width or its 'rowb'
  // extension. Any other codec type leaves the record empty and fails.
  bool ConstructFromImageDescription(const QImageDescription& description);
  // A new description of this format, given to `description` without ownership: the caller disposes
  // the handle. True when the description holds a handle.
  bool GetImageDescription(QImageDescription& description) const;

  void DebugDump(const char* label) const;
};

struct Q_2vuy_buffer : Q_2vuy_format {
  UInt8* _PixelData = nullptr;  // first byte of row 0; rows run top to bottom
  size_t _PixelDataSize = 0;

  // Data, size, width, height and row bytes all non-zero.
  bool IsComplete() const;
  // Complete, and the memory holds every row it describes: a positive size, rows of at least
  // 2 x width bytes, and the last row inside the memory. Every operation that touches pixels asks this.
  bool HoldsItsRows() const;
  UInt8* PixelData() const { return _PixelData; }
  // Row r (0 = top); null without data.
  UInt8* Row(int r) const { return _PixelData ? _PixelData + size_t(r) * _RowBytes : nullptr; }
};
