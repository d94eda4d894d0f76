#include "LumiReflecter.h"

#include <cmath>

bool import_LumiReflecter() { return true; }

LumiReflecter::LumiReflecter() : mColorSpace(CGColorSpaceCreateDeviceRGB()) {
  mSourceOverImage.Empty();
  SetBackgroundColorRGBA(0.0, 0.0, 0.75, 0.33);
}

LumiReflecter::~LumiReflecter() {
  if (mBackgroundColor) CGColorRelease(mBackgroundColor);
  if (mColorSpace) CGColorSpaceRelease(mColorSpace);
  if (mSourceOverImage.IsComplete()) mSourceOverImage.Destruct();
}

bool LumiReflecter::ConstructSourceOverImage(UInt32 width, UInt32 height) {
  if (!QCamReflecter::ConstructSourceOverImage(width, height)) return false;
  ConstructTitleImage(width, height);
  return true;
}

float LumiReflecter::GetTitleHeight(float height) const {
  const double band = double(height) / mTitleHeightDivisor * mTitleHeightPercent;
  if (!(mTitleHeightDivisor > 0) || !(mTitleHeightPercent > 0) || !(band > 0)) return 0;
  // A factor above the divisor would ask for more rows than the frame has.
  return float(std::trunc(std::min(band, double(height))));
}

bool LumiReflecter::ConstructTitleImage(UInt32 width, UInt32 height) {
  if (mSourceOverImage.IsComplete()) mSourceOverImage.Destruct();
  mSourceOverImage.Empty();
  const int band = int(GetTitleHeight(float(height)));
  if (band <= 0) return false;
  // The band must be transparent where nothing is drawn, so its pixels carry alpha.
  if (!mSourceOverImage.Construct(int(width), band, CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr)) {
    mSourceOverImage.Empty();
    return false;
  }
  ClearTitleImage();
  return true;
}

void LumiReflecter::PostProcessFrame(Q_2vuy_data& frame) {
  if (mSourceOverPostProcessing) CompositeTitle(frame);
}

void LumiReflecter::CompositeTitle(Q_2vuy_data& frame) {
  if (!mSourceOverImage.IsComplete()) return;
  const long frameHeight = frame._Height;
  const long band = long(mSourceOverImage.mImageHeight);
  if (frameHeight <= 0 || band > frameHeight) return;
  Q_2vuy_data alias;
  QRect rect;
  rect.top = SInt16(frameHeight - band);
  rect.left = 0;
  rect.bottom = SInt16(frameHeight);
  rect.right = frame._Width;
  if (!frame.ConstructAliasOverRect(alias, rect)) return;
  alias.CopyPixelsFrom(mSourceOverImage, true);
}

void LumiReflecter::ClearTitleImage() {
  if (!mSourceOverImage.IsComplete()) return;
  const CGRect bounds = CGRectMake(0, 0, mSourceOverImage.mImageWidth, mSourceOverImage.mImageHeight);
  CGContextClearRect(mSourceOverImage.mContext, bounds);
  if (mBackgroundColor) {
    CGContextSetFillColorWithColor(mSourceOverImage.mContext, mBackgroundColor);
    CGContextFillRect(mSourceOverImage.mContext, bounds);
  }
}

void LumiReflecter::SetTitleHeightPercent(float percent) {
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
  if (color) CGColorRelease(color);
}
