// NSUIMaskImageViewController: the grey-mask editor. It draws the picture of its image view into a grey
// mask, shapes the grey levels with a brightness slider, a contrast slider and an invert switch through
// a 256-entry levels table, shows the shaped mask in the view and sends its action.
#pragma once

#include "NSCGMaskContextBase.h"
#include "NSUIMaskImageView.h"

#include <CocoaX/UICocoaControls/NSUITargetActionView.h>
#include <CoreG/namespace_RasterGraphics_CLUT_BASE.h>

bool import_NSUIMaskImageViewController();

class NSUIMaskImageViewController : public NSUITargetActionView {
  NS_DECLARE_CLASS(NSUIMaskImageViewController, NSUITargetActionView)
public:
  ~NSUIMaskImageViewController() override;
  static NSSize defaultMaskSizePixels() { return NSMakeSize(640, 480); }
  id initTargetActionView() override;

  // Outlets (not retained).
  NSSlider* outletContrastSlider() const { return mContrastSlider; }
  void setOutletContrastSlider(NSSlider* slider) { mContrastSlider = slider; }
  NSSlider* outletBrightnessSlider() const { return mBrightnessSlider; }
  void setOutletBrightnessSlider(NSSlider* slider) { mBrightnessSlider = slider; }
  NSButton* outletInvertButton() const { return mInvertButton; }
  void setOutletInvertButton(NSButton* button) { mInvertButton = button; }
  NSUIMaskImageView* outletImageView() const { return mImageView; }
  void setOutletImageView(NSUIMaskImageView* view) { mImageView = view; }

  float brightnessRangeValue() const { return mBrightnessRangeValue; }
  float contrastRangeValue() const { return mContrastRangeValue; }
  void setBrightnessRange(float range) { mBrightnessRangeValue = range; }
  void setContrastRange(float range) { mContrastRangeValue = range; }
  float brightnessDefaultValue() const;
  float contrastDefaultValue() const;
  // The sliders' normal values; the default values without a slider.
  double brightness() const;
  double contrast() const;
  void setBrightness(double value);
  void setContrast(double value);
  BOOL maskInverted() const;
  void setMaskInverted(BOOL inverted);
  void setDefaultValues();

  void awakeFromNib() override;
  // A new mask context of that size on the image view (it reads the picture at once).
  void setMaskSizePixels(NSSize size);
  NSCGMaskContextFromImageView* maskContextFromImageView() const { return mMaskContextFromImageView; }
  void setMaskContextFromImageView(NSCGMaskContextFromImageView* context);
  CoreGraphics::MaskContext* mask() const;

  // The picture changed: a fresh grey copy, shaped, then the action.
  void imageChanged_(id sender);
  void imageSourceChanged_(id sender);
  void maskControlsReset_(id sender);
  BOOL setImageNamed(NSString* imageName);
  void setImageNamedByStringValue_(id sender);
  // The sender (a menu item) becomes the only item on in its menu; its title names the picture.
  void setImageNamedBySenderTitle_(id sender);
  // The image names the view's presets pop-up offers.
  void setPresetsMenuResourceFileNames(NSArray* names);
  void applyMaskGreyRemapping();

private:
  NSSlider* mContrastSlider = nullptr;
  NSSlider* mBrightnessSlider = nullptr;
  NSButton* mInvertButton = nullptr;
  NSUIMaskImageView* mImageView = nullptr;
  float mBrightnessRangeValue = 3.0f;
  float mContrastRangeValue = 6.0f;
  NSCGMaskContextFromImageView* mMaskContextFromImageView = nullptr;  // retained
};
