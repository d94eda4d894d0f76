// A non-owning view of a frame's pixels.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <CoreMediaIOHardVirtual/UVideoFrameBufferFormat.h>

namespace UVideoFrameBuffer {

class Data : public Format {
public:
  Data() = default;
  // Copies the view (the same pointer and size), never the pixels.
  Data(const Data&) = default;
  Data& operator=(const Data&) = default;
  virtual ~Data();

  // Stores the format, pointer and size; true when pointer and size are both non-zero.
  virtual bool ConstructData(const Format& format, void* data, unsigned long sizeBytes);
  // No pixels, size 0, format 'none'.
  void DestructData();
  bool IsEmpty() const { return !mFrameBufferData || mFrameBufferDataSizeBytes == 0; }
  // True when the memory holds every row of the format.
  bool CoversFormat() const;

  // The row counted from the top; null outside the frame.
  void* GetPixelScanline(int32_t row) const;
  // The row counted from the bottom, as Quartz counts; null outside the frame.
  void* CGGetPixelScanline(int32_t row) const;
  // The pixel at column x of row y; null outside the frame or its memory, or for a code whose
  // pixel size is unknown.
  void* GetPixelAtPoint(int32_t x, int32_t y) const;
  // Fills the whole memory with the low byte of the value.
  void ErasePixelDataWithValue(uint32_t value);

  // The full frame when its aspect ratio is `ratio`, else the centred full-height rectangle of
  // that ratio; the full frame for a frame without height.
  CGRect GetFrameBufferRectWithAspectRatio(CGFloat ratio) const;
  // Makes this a view of a rectangle of another frame (no pixels copied); false when the
  // rectangle is empty or does not lie within the source.
  bool ConstructWithBufferRegion(const Data& source, CGRect rect);
  bool ConstructWithBufferRegionHavingFrameAspectRatio(const Data& source, CGFloat ratio);

  void DebugDump(const char* name, bool withFormat) const;

  void* mFrameBufferData = nullptr;
  uint64_t mFrameBufferDataSizeBytes = 0;
};

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferData();
