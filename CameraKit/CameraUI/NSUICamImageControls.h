// NSUICamImageControls: the image controls of a camera panel: the adjustments of NSUIBaseImageControls, a
// saturation slider and the low-light check box, whose state is kept in the user default "_LowLightButton".
#pragma once

#include "NSUIBaseImageControls.h"

bool import_NSUICamImageControls();

extern const char* const kNSUICamImageControlsLowLightKey;  // "_LowLightButton"

class NSUICamImageControls : public NSUIBaseImageControls {
  NS_DECLARE_CLASS(NSUICamImageControls, NSUIBaseImageControls)

public:
  void setCamera(QCamReflecter* camera) override;
  void showControlsEnabled(BOOL flag) override;
  void resetDefaultValues() override;
  void loadPreferences() override;
  void savePreferences() override;

  double saturation() const;
  void setSaturation(double value);
  void saturationSliderChanged(id sender);
  BOOL lowLight() const;
  void lowLightButtonChanged(id sender);

  NSSlider* mSaturationSlider = nullptr;  // outlets "_SaturationSlider" and "_LowLightButton"
  NSButton* mLowLightButton = nullptr;
};
