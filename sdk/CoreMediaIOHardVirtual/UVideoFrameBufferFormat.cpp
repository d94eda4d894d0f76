/*
 * Holds the arithmetic on a frame's size, pixel format and row bytes. Canonical row bytes and
 * validity both rest on the table in PixelSizeBytesFromPixelFormat, where an unlisted code gives
 * 0, so a new format has to be added there first.
 */
#include "UVideoFrameBufferFormat.h"

#include <URequirements/RequiredLogString.h>

#include <cmath>
#include <cstdio>

namespace UVideoFrameBuffer {

Format::Format(int32_t width, int32_t height, tag_pixel_format_t pixelFormat, int32_t rowBytes)
    : mPixelWidth(width), mPixelHeight(height), mPixelFormat(pixelFormat), mPixelRowBytes(rowBytes) {
  // Row bytes given by the caller are kept, padding included; with 0, a 1280-wide BGRA frame gets
  // 5120.
  if (rowBytes == 0 && pixelFormat != kPixelFormat_none && width != 0 && height != 0 && pixelFormat != 0)
    mPixelRowBytes = GetCanonicalPixelFormatRowBytes(pixelFormat, width);
}

uint32_t Format::PixelSizeBytesFromPixelFormat(tag_pixel_format_t pixelFormat) {
  switch (pixelFormat) {
    case kPixelFormat_2VUY:
    case kPixelFormat_8888:
    case kPixelFormat_ARGB:
    case kPixelFormat_BGRA:
    case kPixelFormat_raw:
      return 4;
    case kPixelFormat_2vuy:
      return 2;
    case kPixelFormat_DATA:
      return 1;
    default:
      return 0;
  }
}

int32_t Format::GetCanonicalPixelFormatRowBytes(tag_pixel_format_t pixelFormat, int32_t width) {
  // The product is taken in 64 bits: 600,000,000 BGRA pixels make 2,400,000,000 bytes, above
  // INT32_MAX, and answer 0 instead of a negative number.
  const int64_t rowBytes = width > 0 ? int64_t(PixelSizeBytesFromPixelFormat(pixelFormat)) * width : 0;
  return rowBytes <= INT32_MAX ? int32_t(rowBytes) : 0;
}

const char* Format::stringFromPixelFormat(tag_pixel_format_t pixelFormat) {
  static char text[32];
  std::snprintf(text, sizeof text, "'%c%c%c%c' (%08x)", char(pixelFormat >> 24), char(pixelFormat >> 16),
                char(pixelFormat >> 8), char(pixelFormat), pixelFormat);
  return text;
}

bool Format::HasValidFormat() const {
  return mPixelWidth > 0 && mPixelHeight > 0 && PixelSizeBytesFromPixelFormat(mPixelFormat) != 0;
}

bool Format::HasSameFrameAspectRatio(const Format& other) const {
  if (mPixelHeight <= 0 || other.mPixelHeight <= 0) return false;
  // 1920x1080 and 1280x720 both give 1778, while 1366x768 gives 1779 and so differs.
  auto ratio = [](const Format& f) { return std::trunc(double(f.mPixelWidth) / double(f.mPixelHeight) * 1000 + 0.5); };
  return ratio(*this) == ratio(other);
}

bool Format::HasSameFormat(const Format& other) const {
  return mPixelWidth == other.mPixelWidth && mPixelHeight == other.mPixelHeight &&
         mPixelFormat == other.mPixelFormat && mPixelRowBytes == other.mPixelRowBytes;
}

// Resets the format fields only; in a derived Data the pointer and size remain, which is why
// DestructData clears them itself.
void Format::SetFrameBufferFormatNone() { *this = Format(); }

void Format::DebugDump(const char* name) const {
  requiredLogPrintf("libUVideoFrameBuffer", "\n%s.mPixelFormat=%s\n%s.mPixelWidth=(%dx%d)\n%s.mPixelRowBytes=%04x\n", name,
                    stringFromPixelFormat(mPixelFormat), name, mPixelWidth, mPixelHeight, name, mPixelRowBytes);
}

}  // namespace UVideoFrameBuffer

// Ends the chain of import calls that runs from the frame base through the frame data.
bool import_UVideoFrameBufferFormat() { return true; }
