#include "UVideoFrameBufferGraphicsContext.h"

#include <cmath>
#include <cstdint>

namespace UVideoFrameBuffer {

namespace {

// The frame's pixels viewed as a Quartz rectangle.
CGRect Whole(const Format& f) { return CGRectMake(0, 0, f.mPixelWidth, f.mPixelHeight); }

// A dimension that truncates to a positive pixel count whose 'ARGB' row still fits the format's
// 32-bit row bytes (NaN, negative and huge sizes do not).
bool UsableDimension(CGFloat value) { return value >= 1 && value < CGFloat(INT32_MAX / 4); }

}  // namespace

GraphicsContext::~GraphicsContext() { Destruct(); }

bool GraphicsContext::Construct(CGSize size) {
  Destruct();
  if (!UsableDimension(size.width) || !UsableDimension(size.height)) return false;
  const Format format(int32_t(std::trunc(size.width)), int32_t(std::trunc(size.height)), kPixelFormat_ARGB, 0);
  if (int64_t(format.mPixelHeight) * format.mPixelRowBytes == 0) return false;
  if (!TryLockFrameBuffer()) return false;
  if (!mBitmapContext.Construct(format.mPixelWidth, format.mPixelHeight,
                                CoreGraphics::kBitmapType_ARGB_PremultipliedFirst, 0, nullptr)) {
    UnlockFrameBuffer();
    return false;
  }
  if (!ConstructData(format, mBitmapContext.mImageDataBytes, mBitmapContext.mImageDataSize)) {
    mBitmapContext.Destruct();
    UnlockFrameBuffer();
    return false;
  }
  SetDefaultDrawTextProperties();
  EraseBackground();  // takes the recursive lock again
  UnlockFrameBuffer();
  return true;
}

void GraphicsContext::Destruct() {
  if (IsEmpty() || !TryLockFrameBuffer()) return;
  mBitmapContext.Destruct();
  DestructData();
  UnlockFrameBuffer();
}

void GraphicsContext::EraseBackground() {
  if (!TryLockFrameBuffer()) return;
  if (CGContextRef context = mBitmapContext.mContext; context && !IsEmpty()) {
    CGContextClearRect(context, Whole(*this));
    CGContextSetRGBFillColor(context, mBackgroundColor.red, mBackgroundColor.green, mBackgroundColor.blue,
                             mBackgroundColor.alpha);
    CGContextFillRect(context, Whole(*this));
  }
  UnlockFrameBuffer();
}

void GraphicsContext::EraseBackgroundTransparent() {
  if (!TryLockFrameBuffer()) return;
  if (CGContextRef context = mBitmapContext.mContext; context && !IsEmpty()) CGContextClearRect(context, Whole(*this));
  UnlockFrameBuffer();
}

void GraphicsContext::DrawTextCentered(const char* text) { DrawTextCenteredInRect(text, Whole(*this)); }

void GraphicsContext::DrawTextCenteredLowerThird(const char* text) {
  // Quartz's origin is at the bottom: the rectangle from y = 0 is the bottom of the picture.
  DrawTextCenteredInRect(text, CGRectMake(0, 0, mPixelWidth, mPixelHeight * 0.3333));
}

void GraphicsContext::DrawTextCenteredInRect(const char* text, CGRect rect) {
  if (!TryLockFrameBuffer()) return;
  if (mBitmapContext.mContext && !IsEmpty()) DrawTextInContextCenteredInRect(mBitmapContext.mContext, text, rect);
  UnlockFrameBuffer();
}

void GraphicsContext::SetDefaultDrawTextProperties() {
  mBackgroundColor = {0.05f, 0.05f, 0.05f, 1.0f};
  mFillColor = {0.1f, 0.1f, 0.1f, 1.0f};
  SetFontName(CFSTR("Gill Sans"));
}

}  // namespace UVideoFrameBuffer

bool import_UVideoFrameBufferGraphicsContext() { return import_UVideoFrameBufferBase(); }
