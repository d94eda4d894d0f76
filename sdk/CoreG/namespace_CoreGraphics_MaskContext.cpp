/*
 * The mask is an 8-bit grey bitmap whose levels are filled, remapped, sampled or combined directly
 * in memory. Construction goes through the base class and leaves the levels unset, so a fill or
 * merge has to follow before they are read. Merging weights two masks of this mask's size pixel by
 * pixel and writes the result here. As a CGImage the mask normally comes out as a Quartz image
 * mask, with a separate method for an ordinary grey picture.
 */
#include "namespace_CoreGraphics_MaskContext.h"

#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CoreGraphics {

namespace {

constexpr size_t kImageBitsPerComponent = 8;

// Truncation toward zero, saturated to ±2^24 (no undefined conversion of huge or not-a-number values).
int TruncateSaturated(double value) {
  if (!(value == value)) return 0;
  return int(std::clamp(value, -16777216.0, 16777216.0));
}

// NaN fails the comparison and gives 0.
float Clamped01(float value) { return value >= 0 ? std::min(value, 1.0f) : 0.0f; }

UInt8 ClampByte(int value) { return UInt8(std::clamp(value, 0, 255)); }

}  // namespace

// A row length of 0 asks for the minimum, so rows are exactly width bytes with no padding.
bool MaskContext::Construct(int width, int height) {
  return BitmapContext::Construct(width, height, kBitmapType_Grey8, 0, nullptr);
}

// Fractions are dropped, so 640.9 becomes 640. A size that is NaN, negative or below 1 reaches the
// base class as 0 or less and fails there.
bool MaskContext::Construct(CGSize size) {
  return Construct(TruncateSaturated(size.width), TruncateSaturated(size.height));
}

// True means that new memory was made, whose levels are not set yet. False covers both a mask that
// already had this size and a construction that failed, so IsComplete is needed to tell them
// apart.
bool MaskContext::SetMaskDimensions(CGSize inDimensions) {
  // Truncated just as Construct does it, so that a fractional size such as 640.9 matches an
  // existing width of 640.
  const unsigned long width = (unsigned long)std::max(0, TruncateSaturated(inDimensions.width));
  const unsigned long height = (unsigned long)std::max(0, TruncateSaturated(inDimensions.height));
  if (IsComplete() && (width != mImageWidth || height != mImageHeight)) QitmapContext::Destruct();
  if (IsComplete()) return false;  // already this size
  bool fReconstructed;
  VERIFY(fReconstructed = Construct(inDimensions));
  return fReconstructed;
}

bool MaskContext::MakeTransparent() {
  if (!VERIFY(IsConstructed())) return false;
  std::memset(mImageDataBytes, 0, mImageDataSize);
  return true;
}

bool MaskContext::MakeOpaque() {
  if (!VERIFY(IsConstructed())) return false;
  std::memset(mImageDataBytes, 255, mImageDataSize);
  return true;
}

// The level is truncated, so 0.5 gives 127.
bool MaskContext::MakeOpaque(float opacity) {
  if (!VERIFY(IsConstructed())) return false;
  // Clamped: an opacity above 1 would wrap through the low 8 bits to near black.
  std::memset(mImageDataBytes, int(double(Clamped01(opacity)) * 255), mImageDataSize);
  return true;
}

// Draws through the context instead of writing memory, so the context's transform, clip and
// blending all apply to the fill.
bool MaskContext::MakeOpacity(float opacity) {
  if (!VERIFY(IsConstructed())) return false;
  SetFillColorOpacity(mContext, opacity);
  CGContextFillRect(mContext, CGRectMake(0, 0, CGFloat(mImageWidth), CGFloat(mImageHeight)));
  return true;
}

void MaskContext::SetFillColorTransparentBlack(CGContextRef context) { CGContextSetRGBFillColor(context, 0, 0, 0, 0); }

void MaskContext::SetFillColorOpaqueWhite(CGContextRef context) { CGContextSetRGBFillColor(context, 1, 1, 1, 1); }

// The value falls as opacity rises and is used for grey and alpha alike: 0.25 gives 0.75 for all
// four components, and 1 gives 0.
void MaskContext::SetFillColorOpacity(CGContextRef context, float opacity) {
  const CGFloat g = 1 - Clamped01(opacity);
  CGContextSetRGBFillColor(context, g, g, g, g);
}

CGImageRef MaskContext::ConstructCGImage(CGColorSpace*) const {
  void* refcon = nullptr;  // no release callback: the image borrows the mask's memory
  const bool fShouldInterpolate = true;
  CGDataProviderRef dataProvider;
  if (!VERIFY(dataProvider=::CGDataProviderCreateWithData(refcon, mImageDataBytes, mImageDataSize, NULL))) return nullptr;
  CGImageRef imageRef;
  // In a Quartz image mask without a decode array, level 0 lets paint through and 255 blocks it.
  // The mask carries no colour, which is why the colour space argument goes unused.
  VERIFY(imageRef = CGImageMaskCreate(mImageWidth, mImageHeight, kImageBitsPerComponent, mImageBitsPerPixel, mImageRowBytes, dataProvider, 0, fShouldInterpolate));
  CGDataProviderRelease(dataProvider);
  return imageRef;
}

// The qualified call bypasses the override above, so the levels come out as an ordinary grey
// image.
CGImageRef MaskContext::ConstructBitmapCGImage() const { return BitmapContext::ConstructCGImage(mImageColorspace); }

// The table must hold 256 entries, one for each old level. Entries above 255 are saturated, so 300
// becomes 255 instead of wrapping to 44.
void MaskContext::RemapGreyLevels(const unsigned short* table) {
  if (!IsConstructed() || !table) return;
  UInt8 levels[256];
  for (int i = 0; i < 256; ++i) levels[i] = UInt8(std::min<unsigned>(table[i], 255));
  for (unsigned long r = 0; r < mImageHeight; ++r) {
    UInt8* row = mImageDataBytes + r * mImageRowBytes;
    for (unsigned long c = 0; c < mImageWidth; ++c) row[c] = levels[row[c]];
  }
}

// Bilinear sample with u running from left to right and v from bottom to top, where u = c / width
// falls exactly on column c. NaN counts as 0, and an unconstructed mask gives 0.
UInt8 MaskContext::SampleGreyLevelAt(float u, float v) const {
  if (!IsConstructed()) return 0;
  const long height = long(mImageHeight), width = long(mImageWidth);
  // Coordinates are held inside the mask, so that the weights stay within 0..1.
  const double y = std::clamp(double(height) * (v == v ? v : 0), 0.0, double(height - 1));
  const double x = std::clamp(double(width) * (u == u ? u : 0), 0.0, double(width - 1));
  const long r = long(y), c = long(x);
  // With a height of 4, v = 0.5 gives y = 2 and so memory row 1, with row 0 as the neighbour
  // above. At v = 1, y is held at 3 and both rows are row 0.
  const long row0 = height - 1 - r;                              // v = 0 is the bottom row
  const long row1 = height - 1 - std::min(r + 1, height - 1);
  const long right = c < width - 1 ? c + 1 : c;
  const double fx = x - double(c), fy = y - double(r);
  auto pixel = [&](long row, long column) { return double(mImageDataBytes[size_t(row) * mImageRowBytes + size_t(column)]); };
  const double value = (pixel(row0, right) * fx + pixel(row0, c) * (1 - fx)) * (1 - fy) +
                       (pixel(row1, right) * fx + pixel(row1, c) * (1 - fx)) * fy;
  return UInt8(int(value));
}

// Only the second mask's size is checked here; MergeMasks has to check the rest first. Both inputs
// are read before the pixel is written, so this mask may also be one of the inputs.
template <class Operator>
bool MaskContext::T_MergeOp(const MaskContext& inMask1, float weight1, const MaskContext& inMask2, float weight2,
                            Operator op) {
  if (!VERIFY(SameDimensions(inMask2))) return false;
  for (unsigned long r = 0; r < mImageHeight; ++r) {
    const UInt8* row1 = inMask1.mImageDataBytes + r * inMask1.mImageRowBytes;
    const UInt8* row2 = inMask2.mImageDataBytes + r * inMask2.mImageRowBytes;
    UInt8* out = mImageDataBytes + r * mImageRowBytes;
    for (unsigned long c = 0; c < mImageWidth; ++c) {
      // Weights apply before the operator and the product is not yet limited to 255: level 200
      // with weight 1.5 enters as 300.
      const int a = TruncateSaturated(row1[c] * weight1);
      const int b = TruncateSaturated(row2[c] * weight2);
      out[c] = ClampByte(op(a, b));
    }
  }
  return true;
}

bool MaskContext::MergeMasks(const MaskContext& inMask1, float weight1, const MaskContext& inMask2, float weight2,
                             MergeOperator mergeOperator, bool invert) {
  if (!IsConstructed() || !inMask1.IsConstructed() || !SameDimensions(inMask1)) return false;
  if (!inMask2.IsConstructed()) return false;
  auto finish = [invert](int v) { return invert ? 255 - v : v; };
  // Clamping comes before inversion: adding 200 and 100 gives 300, then 255, and inverted 0.
  auto clamped = [finish](int v) { return finish(std::clamp(v, 0, 255)); };
  const auto merge = [&](auto op) { return T_MergeOp(inMask1, weight1, inMask2, weight2, op); };
  switch (mergeOperator) {
    case kMerge_Add:
      return merge([&](int a, int b) { return clamped(a + b); });
    case kMerge_SecondMinusFirst:
      return merge([&](int a, int b) { return clamped(b - a); });
    case kMerge_FirstMinusSecond:
      return merge([&](int a, int b) { return clamped(a - b); });
    case kMerge_AddLessWhite:
    case kMerge_AddLessWhiteToo:
      // Only the part of the sum above white remains: 200 and 100 give 45, while 100 and 100 give
      // 0.
      return merge([&](int a, int b) { return clamped(a + b - 255); });
    case kMerge_WhiteLessSecondExcess:
      // White unless the second is brighter, then darker by the difference: 100 and 160 give 195.
      // The next case is the same with the masks exchanged.
      return merge([&](int a, int b) { return clamped(b <= a ? 255 : 255 - (b - a)); });
    case kMerge_WhiteLessFirstExcess:
      return merge([&](int a, int b) { return clamped(a <= b ? 255 : 255 - (a - b)); });
    case kMerge_First:
      return merge([&](int a, int) { return finish(a); });
    case kMerge_InvertedFirst:
      // A requested inversion cancels the operator's own, which leaves the weighted level as it
      // is.
      return merge([&](int a, int) { return invert ? a : 255 - a; });
    case kMerge_Second:
      return merge([&](int, int b) { return finish(b); });
    case kMerge_InvertedSecond:
      return merge([&](int, int b) { return invert ? b : 255 - b; });
    default:
      // The brighter of the two is the fallback, so an operator value not listed above also ends
      // here.
      return merge([&](int a, int b) { return finish(std::max(a, b)); });
  }
}

bool MaskContext::MergeMasks(const MaskContext& inMask1, const MaskContext& inMask2) {
  return MergeMasks(inMask1, 1, inMask2, 1, kMerge_Max, false);
}

}  // namespace CoreGraphics
