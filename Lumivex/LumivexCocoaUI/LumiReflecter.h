// LumiReflecter: the camera source of the application, a QCamReflecter that blends a title band into the
// bottom of every frame it writes. The band is an ARGB title image, the frame's width and a third of its
// height (scaled by the title design's height factor, never more than the frame), filled with a
// translucent background colour; the camera view (LumiReflecterView) draws the title text into it and
// blurs it. The image is rebuilt when the source's canvas is made and when the height factor changes.
// Main thread only.
#pragma once

#include <AppKit/AppKit.h>
#include <QCamReflecter/QCamReflecter.h>

#include <functional>

bool import_LumiReflecter();

class LumiReflecter : public QCamReflecter {
public:
  LumiReflecter();
  ~LumiReflecter() override;

  // The base's canvas, then the title image of that size; false when the canvas could not be made.
  bool ConstructSourceOverImage(UInt32 width, UInt32 height) override;
  // Blends the title into the frame while titles are on (SetTitleEnabled).
  void PostProcessFrame(Q_2vuy_data& frame) override;
  uint64_t PostProcessSeed() const override { return mTitleSeed; }

  // The title image (width x GetTitleHeight(height), alpha first, premultiplied), cleared to the background.
  // False, without an image, for a band of no rows or a bitmap that cannot be made.
  virtual bool ConstructTitleImage(UInt32 width, UInt32 height);
  // The title image over the bottom rows of the frame, alpha-blended and clipped to the frame; nothing
  // without a title image.
  void CompositeTitle(Q_2vuy_data& frame);
  // Transparent, then filled with the background colour; nothing without a title image.
  void ClearTitleImage();
  // Whoever draws into the title image calls this afterwards, so that frames get what was drawn.
  void TitleImageChanged();
  // Called after every new title image (a new canvas, a new height), which holds only the background: the
  // camera view draws the title into it again.
  void SetTitleImageBuiltHandler(std::function<void()> handler) { mTitleImageBuilt = std::move(handler); }
  // Called after every frame written, once the equalisation state holds what that frame left.
  void SetFrameWrittenHandler(std::function<void()> handler) { mFrameWritten = std::move(handler); }
  // trunc(height / divisor x percent), at most `height`; 0 for a divisor or percent that is not a positive
  // number.
  float GetTitleHeight(float height) const;
  // A changed value rebuilds the title image at the canvas size (when there is a canvas).
  void SetTitleHeightPercent(float percent);
  void SetTitleHeightDivisor(float divisor);
  float GetTitleHeightPercent() const { return mTitleHeightPercent; }
  float GetTitleHeightDivisor() const { return mTitleHeightDivisor; }
  unsigned long GetTitleImageHeight() const { return mSourceOverImage.mImageHeight; }
  bool HasTitleImage() const { return mSourceOverImage.IsComplete(); }
  CoreGraphics::BitmapContext& TitleImage() { return mSourceOverImage; }

  // Titles blended into frames or not (the camera view's check box).
  void SetTitleEnabled(bool on) {
    if (on != mSourceOverPostProcessing) ++mTitleSeed;
    mSourceOverPostProcessing = on;
  }
  bool IsTitleEnabled() const { return mSourceOverPostProcessing; }

  void SetBackgroundColor(CGColorRef color);  // retained
  // In device RGB; a colour without RGB components (a pattern) leaves the background as it is.
  void SetBackgroundColor(NSColor* color);
  void SetBackgroundColorRGBA(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
  CGColorRef GetBackgroundColor() const { return mBackgroundColor; }

  CGColorSpaceRef mColorSpace = nullptr;  // device RGB
  CGColorRef mBackgroundColor = nullptr;  // (0, 0, 0.75, 0.33) at first
  float mTitleHeightPercent = 1.0f;
  float mTitleHeightDivisor = 3.0f;
  bool mSourceOverPostProcessing = false;
  CoreGraphics::BitmapContext mSourceOverImage;

private:
  uint64_t mTitleSeed = 0;  // a new title image, or titles turned on or off
  std::function<void()> mTitleImageBuilt;
  std::function<void()> mFrameWritten;
  // The title image's colours un-premultiplied: the frame converter blends straight colours by their alpha,
  // and Quartz bitmaps hold premultiplied ones (translucent colours would come out too dark).
  CoreGraphics::BitmapContext mSourceOverStraight;
};
