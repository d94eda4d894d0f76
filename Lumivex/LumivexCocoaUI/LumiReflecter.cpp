/*
 * Keeps two bitmaps of the title band in step: a premultiplied one that Quartz draws into, and a
 * straight-alpha copy that is blended into frames. A new canvas or a changed height factor
 * rebuilds both. After drawing into the first, TitleImageChanged must run to refresh the second,
 * since CompositeTitle takes its pixels from there. The title seed rises on a rebuild, a refresh
 * and a switch of titles, so PostProcessSeed tells callers that the blended result may differ.
 */
#include "LumiReflecter.h"

#include <algorithm>
#include <cmath>

bool import_LumiReflecter() { return true; }

LumiReflecter::LumiReflecter() : mColorSpace(CGColorSpaceCreateDeviceRGB()) {
  mSourceOverImage.Empty();
  mSourceOverStraight.Empty();
  // Needs mColorSpace, which the initializer list has already made.
  SetBackgroundColorRGBA(0.0, 0.0, 0.75, 0.33);
}

LumiReflecter::~LumiReflecter() {
  if (mBackgroundColor) CGColorRelease(mBackgroundColor);
  if (mColorSpace) CGColorSpaceRelease(mColorSpace);
  if (mSourceOverImage.IsComplete()) mSourceOverImage.Destruct();
  if (mSourceOverStraight.IsComplete()) mSourceOverStraight.Destruct();
}

bool LumiReflecter::ConstructSourceOverImage(UInt32 width, UInt32 height) {
  if (!QCamReflecter::ConstructSourceOverImage(width, height)) return false;
  // The result is dropped on purpose of the contract: a canvas without a title band still counts
  // as made.
  ConstructTitleImage(width, height);
  return true;
}

// With the default divisor 3, a height of 1080 and percent 1 give 360 rows; percent 4 would give
// 1440 and is cut to 1080.
float LumiReflecter::GetTitleHeight(float height) const {
  const double band = double(height) / mTitleHeightDivisor * mTitleHeightPercent;
  // The negated tests also turn away NaN, for which every ordered comparison is false, including a
  // band computed from a zero divisor.
  if (!(mTitleHeightDivisor > 0) || !(mTitleHeightPercent > 0) || !(band > 0)) return 0;
  // A factor above the divisor would ask for more rows than the frame has.
  return float(std::trunc(std::min(band, double(height))));
}

bool LumiReflecter::ConstructTitleImage(UInt32 width, UInt32 height) {
  // Raised before the early returns, so losing the band counts as a change too.
  ++mTitleSeed;
  for (CoreGraphics::BitmapContext* image : {&mSourceOverImage, &mSourceOverStraight}) {
    if (image->IsComplete()) image->Destruct();
    image->Empty();
  }
  const int band = int(GetTitleHeight(float(height)));
  if (band <= 0) return false;
  // The band must be transparent where nothing is drawn, so its pixels carry alpha.
  if (!mSourceOverImage.Construct(int(width), band, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr) ||
      !mSourceOverStraight.Construct(int(width), band, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr)) {
    // One of the two may have been made; dropping both keeps the pair complete or absent together.
    for (CoreGraphics::BitmapContext* image : {&mSourceOverImage, &mSourceOverStraight}) {
      if (image->IsComplete()) image->Destruct();
      image->Empty();
    }
    return false;
  }
  ClearTitleImage();
  // Runs last, when both bitmaps exist and are cleared, because the handler may draw at once.
  if (mTitleImageBuilt) mTitleImageBuilt();
  return true;
}

void LumiReflecter::PostProcessFrame(Q_2vuy_data& frame) {
  if (mSourceOverPostProcessing) CompositeTitle(frame);
  if (mFrameWritten) mFrameWritten();
}

void LumiReflecter::CompositeTitle(Q_2vuy_data& frame) {
  if (!mSourceOverImage.IsComplete() || !mSourceOverStraight.IsComplete()) return;
  const long frameHeight = frame._Height;
  const long band = long(mSourceOverImage.mImageHeight);
  // Clipped to the frame: a taller title shows its bottom rows (the converter pairs the last rows), a
  // wider one its left columns, a narrower one covers its own width only (whole pixel pairs).
  const long width = std::min<long>(frame._Width, long(mSourceOverImage.mImageWidth) & ~1L);
  if (frameHeight <= 0 || width <= 0) return;
  Q_2vuy_data alias;
  QRect rect;
  // A 480-row frame with a 160-row band starts at row 320; a 600-row band would start at -120 and
  // is held at 0.
  rect.top = SInt16(std::max(0L, frameHeight - band));
  rect.left = 0;
  rect.bottom = SInt16(frameHeight);
  rect.right = SInt16(width);
  if (!frame.ConstructAliasOverRect(alias, rect)) return;
  alias.CopyPixelsFrom(mSourceOverStraight, true);
}

void LumiReflecter::ClearTitleImage() {
  if (!mSourceOverImage.IsComplete()) return;
  const CGRect bounds = CGRectMake(0, 0, mSourceOverImage.mImageWidth, mSourceOverImage.mImageHeight);
  // Wiped first, because a translucent fill alone would blend with the old title instead of
  // replacing it.
  CGContextClearRect(mSourceOverImage.mContext, bounds);
  if (mBackgroundColor) {
    CGContextSetFillColorWithColor(mSourceOverImage.mContext, mBackgroundColor);
    CGContextFillRect(mSourceOverImage.mContext, bounds);
  }
  TitleImageChanged();
}

void LumiReflecter::TitleImageChanged() {
  ++mTitleSeed;
  if (!mSourceOverImage.IsComplete() || !mSourceOverStraight.IsComplete()) return;
  for (unsigned long row = 0; row < mSourceOverImage.mImageHeight; ++row) {
    // Each bitmap is stepped by its own row bytes, which may include padding and need not be
    // equal.
    const UInt8* from = mSourceOverImage.mImageDataBytes + row * mSourceOverImage.mImageRowBytes;
    UInt8* to = mSourceOverStraight.mImageDataBytes + row * mSourceOverStraight.mImageRowBytes;
    for (unsigned long x = 0; x < mSourceOverImage.mImageWidth; ++x, from += 4, to += 4) {
      const unsigned a = from[0];
      to[0] = UInt8(a);
      // Undoes the premultiplication, rounding to nearest: alpha 128 with colour 64 gives (16320 +
      // 64) / 128 = 128. Alpha 0 yields 0 instead of a division by zero, and the cap keeps a
      // colour above its alpha from wrapping round.
      for (int c = 1; c < 4; ++c) to[c] = a ? UInt8(std::min(255u, (from[c] * 255u + a / 2) / a)) : 0;
    }
  }
}

void LumiReflecter::SetTitleHeightPercent(float percent) {
  // A rebuild wipes the drawn title, so an unchanged value must not cause one.
  if (percent == mTitleHeightPercent) return;
  mTitleHeightPercent = percent;
  if (mImageContext.IsComplete()) ConstructTitleImage(UInt32(mImageContext.mImageWidth), UInt32(mImageContext.mImageHeight));
}

void LumiReflecter::SetTitleHeightDivisor(float divisor) {
  if (divisor == mTitleHeightDivisor) return;
  mTitleHeightDivisor = divisor;
  if (mImageContext.IsComplete()) ConstructTitleImage(UInt32(mImageContext.mImageWidth), UInt32(mImageContext.mImageHeight));
}

void LumiReflecter::SetBackgroundColor(CGColorRef color) {
  // Retained before the old colour is released, so passing the colour already held does not free
  // it. The band shows the new colour only after the next ClearTitleImage.
  if (color) CGColorRetain(color);
  if (mBackgroundColor) CGColorRelease(mBackgroundColor);
  mBackgroundColor = color;
}

void LumiReflecter::SetBackgroundColor(NSColor* color) {
  NSColor* device = color ? color->colorUsingColorSpaceName(NSDeviceRGBColorSpace) : nil;
  if (!device) return;
  CGFloat r, g, b, a;
  device->getRed_green_blue_alpha(&r, &g, &b, &a);
  SetBackgroundColorRGBA(r, g, b, a);
}

void LumiReflecter::SetBackgroundColorRGBA(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  const CGFloat components[4] = {r, g, b, a};
  CGColorRef color = CGColorCreate(mColorSpace, components);
  SetBackgroundColor(color);
  // SetBackgroundColor took its own reference, so the one from CGColorCreate is given back here.
  if (color) CGColorRelease(color);
}
