// An 8-bit grey bitmap used as a mask: 0 is black (transparent as a mask), 255 white. Its pixels are
// also an 8-bit grey world. Fills, grey remapping, bilinear sampling, the merge operators that
// combine two masks, and the Quartz image mask over its pixels.
#pragma once

#include "namespace_CoreGraphics_QitmapContext.h"

namespace CoreGraphics {

// How MergeMasks combines a (mask 1 x weight 1) and b (mask 2 x weight 2); any other value acts as
// kMerge_Max.
enum MergeOperator : int {
  kMerge_Max = 0,                   // max(a, b)
  kMerge_Add = 1,                   // a + b
  kMerge_SecondMinusFirst = 2,      // b - a
  kMerge_FirstMinusSecond = 3,      // a - b
  kMerge_AddLessWhite = 4,          // a + b - 255
  kMerge_AddLessWhiteToo = 5,       // a + b - 255
  kMerge_WhiteLessSecondExcess = 6, // 255 when b <= a, else 255 - (b - a)
  kMerge_WhiteLessFirstExcess = 7,  // 255 when a <= b, else 255 - (a - b)
  kMerge_First = 8,                 // a
  kMerge_InvertedFirst = 9,         // 255 - a
  kMerge_Second = 10,               // b
  kMerge_InvertedSecond = 11,       // 255 - b
};

class MaskContext : public QitmapContext {
public:
  MaskContext() = default;

  // An 8-bit grey bitmap of the size (a CGSize's components truncated).
  bool Construct(int width, int height);
  bool Construct(CGSize size);
  // A new size loses the pixels (they must be drawn again); the current size changes nothing and
  // answers false.
  bool SetMaskDimensions(CGSize inDimensions);

  bool MakeTransparent();  // every byte 0
  bool MakeOpaque();       // every byte 255
  // Every byte trunc(opacity x 255), the opacity clamped to 0..1.
  bool MakeOpaque(float opacity);
  // Paints the colour (g, g, g, g), g = 1 - opacity (clamped to 0..1), over the whole mask.
  bool MakeOpacity(float opacity);

  // Fill colours of a Quartz context: transparent black, opaque white, and (g, g, g, g) for an opacity.
  static void SetFillColorTransparentBlack(CGContextRef context);
  static void SetFillColorOpaqueWhite(CGContextRef context);
  static void SetFillColorOpacity(CGContextRef context, float opacity);

  // A Quartz image mask over the mask's own pixels (borrowed: release the image before the mask is
  // resized or destructed); null on failure.
  CGImageRef ConstructCGImage(CGColorSpace* cs) const override;
  // The mask as an ordinary grey picture.
  CGImageRef ConstructBitmapCGImage() const;

  // Every byte b becomes table[b]; entries above 255 give 255.
  void RemapGreyLevels(const unsigned short* table);
  // Bilinear grey level at normalised (u, v), v = 0 being the bottom row; coordinates outside the mask
  // take its edge.
  UInt8 SampleGreyLevelAt(float u, float v) const;

  // This mask from mask 1 and mask 2 by the operator; `invert` gives 255 - v (for the inverted
  // operators 9 and 11 it selects the plain a or b). This mask and mask 1 must have one size (else
  // false, silently); mask 2 a different size is reported; nothing is written on failure.
  bool MergeMasks(const MaskContext& inMask1, float weight1, const MaskContext& inMask2, float weight2,
                  MergeOperator mergeOperator, bool invert);
  // max(mask 1, mask 2).
  bool MergeMasks(const MaskContext& inMask1, const MaskContext& inMask2);

  bool IsConstructed() const { return IsComplete(); }
  bool SameDimensions(const MaskContext& other) const {
    return mImageWidth == other.mImageWidth && mImageHeight == other.mImageHeight;
  }

private:
  template <class Operator>
  bool T_MergeOp(const MaskContext& inMask1, float weight1, const MaskContext& inMask2, float weight2, Operator op);
};

}  // namespace CoreGraphics
