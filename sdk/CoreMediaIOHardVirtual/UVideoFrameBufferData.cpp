/*
 * Describes pixels held elsewhere by a format, a pointer and a byte size, and does the arithmetic
 * that finds rows, pixels and rectangles in them. ConstructData sets all three and DestructData
 * clears them without freeing memory. A region is built from GetPixelAtPoint and ConstructData, so
 * it points into its source's memory and must not outlive it.
 */
#include "UVideoFrameBufferData.h"

#include <URequirements/RequiredLogString.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace UVideoFrameBuffer {

Data::~Data() = default;

// The values are stored even when the answer is false, so a failed call still replaces the earlier
// view.
bool Data::ConstructData(const Format& format, void* data, unsigned long sizeBytes) {
  SetFrameBufferFormat(format);
  mFrameBufferData = data;
  mFrameBufferDataSizeBytes = sizeBytes;
  return data && sizeBytes;
}

void Data::DestructData() {
  mFrameBufferData = nullptr;
  mFrameBufferDataSizeBytes = 0;
  SetFrameBufferFormatNone();
}

bool Data::CoversFormat() const {
  if (IsEmpty() || mPixelWidth <= 0 || mPixelHeight <= 0 || mPixelRowBytes <= 0) return false;
  const uint64_t rowExtent = uint64_t(PixelSizeBytes()) * uint64_t(mPixelWidth);
  if (rowExtent == 0 || rowExtent > uint64_t(mPixelRowBytes)) return false;
  // The last row needs only its pixels, not its padding: 3 BGRA pixels by 2 rows at 16 row bytes
  // need 16 + 12 = 28 bytes, not 32.
  return uint64_t(mPixelHeight - 1) * uint64_t(mPixelRowBytes) + rowExtent <= mFrameBufferDataSizeBytes;
}

void* Data::GetPixelScanline(int32_t row) const {
  if (!mFrameBufferData || row < 0 || row >= mPixelHeight) return nullptr;
  // The offset is computed in 64 bits, as row times row bytes can exceed 32.
  return static_cast<uint8_t*>(mFrameBufferData) + int64_t(row) * mPixelRowBytes;
}

void* Data::CGGetPixelScanline(int32_t row) const {
  if (row < 0 || row >= mPixelHeight) return nullptr;
  return GetPixelScanline(mPixelHeight - 1 - row);
}

void* Data::GetPixelAtPoint(int32_t x, int32_t y) const {
  // The pixel size comes from the format: padded rows would make row bytes / width too large.
  const uint64_t pixelSize = PixelSizeBytes();
  if (!mFrameBufferData || pixelSize == 0 || x < 0 || x >= mPixelWidth || y < 0 || y >= mPixelHeight) return nullptr;
  const uint64_t offset = uint64_t(y) * uint64_t(mPixelRowBytes) + uint64_t(x) * pixelSize;
  // Negative row bytes would have wrapped the unsigned offset, so they are refused before it is
  // used.
  if (mPixelRowBytes < 0 || offset + pixelSize > mFrameBufferDataSizeBytes) return nullptr;
  return static_cast<uint8_t*>(mFrameBufferData) + offset;
}

void Data::ErasePixelDataWithValue(uint32_t value) {
  if (!IsEmpty()) std::memset(mFrameBufferData, int(value & 0xFF), mFrameBufferDataSizeBytes);
}

CGRect Data::GetFrameBufferRectWithAspectRatio(CGFloat ratio) const {
  const CGRect full = CGRectMake(0, 0, mPixelWidth, mPixelHeight);
  if (mPixelHeight <= 0 || !std::isfinite(ratio) || double(mPixelWidth) / double(mPixelHeight) == ratio) return full;
  const double width = std::trunc(ratio * double(mPixelHeight));
  if (width > INT32_MAX || width < INT32_MIN) return full;
  const int32_t narrowed = int32_t(width);
  // A 1920x1080 frame with ratio 1.5 gives width 1620 and x 150. A ratio wider than the frame
  // gives a negative x, which ConstructWithBufferRegion refuses.
  return CGRectMake((mPixelWidth - narrowed) >> 1, 0, narrowed, mPixelHeight);
}

bool Data::ConstructWithBufferRegion(const Data& source, CGRect rect) {
  const double x = std::trunc(rect.origin.x), y = std::trunc(rect.origin.y);
  // The condition is a negated list of requirements so that a NaN coordinate, which fails every
  // comparison, is refused too.
  const double width = std::trunc(rect.size.width), height = std::trunc(rect.size.height);
  // The whole rectangle must lie in the source, not just its first pixel.
  if (!(x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= source.mPixelWidth &&
        y + height <= source.mPixelHeight))
    return false;
  void* start = source.GetPixelAtPoint(int32_t(x), int32_t(y));
  if (!start) return false;
  const uint64_t remaining =
      source.mFrameBufferDataSizeBytes - uint64_t(static_cast<uint8_t*>(start) - static_cast<uint8_t*>(source.mFrameBufferData));
  // Whole rows counted from x > 0 can pass the end. In a 64-byte BGRA frame with 16 row bytes, a
  // 2x2 region at (1,2) starts at byte 36: two rows make 32, but only 28 remain.
  const uint64_t size = std::min<uint64_t>(uint64_t(height) * uint64_t(source.mPixelRowBytes), remaining);
  // The region keeps the source's row bytes, since its rows lie that far apart.
  const Format region(int32_t(width), int32_t(height), source.mPixelFormat, source.mPixelRowBytes);
  return size != 0 && ConstructData(region, start, size);
}

bool Data::ConstructWithBufferRegionHavingFrameAspectRatio(const Data& source, CGFloat ratio) {
  return ConstructWithBufferRegion(source, source.GetFrameBufferRectWithAspectRatio(ratio));
}

void Data::DebugDump(const char* name, bool withFormat) const {
  if (withFormat) Format::DebugDump(name);
  requiredLogPrintf("libUVideoFrameBuffer", "\n%s.mFrameBufferDataSizeBytes=%d\n%s.mFrameBufferData=%08lx\n", name,
                    int(mFrameBufferDataSizeBytes), name, reinterpret_cast<unsigned long>(mFrameBufferData));
}

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferData() { return import_UVideoFrameBufferFormat(); }
