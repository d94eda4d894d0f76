// NSUIBaseImageControls: the adjustment controls of a camera source: an enable check box, a reset button and
// sliders for brightness, contrast, gamma, black level and white level. They push their values into the
// source as normal values 0..1 (the level sliders read inverted), clamped on the way. Main thread only.
#pragma once

#include <CocoaX/UICocoaControls/NSUITargetActionView.h>

bool import_NSUIBaseImageControls();

class QCamReflecter;

// Registers a control member as an outlet, for nibs and key-value coding.
template <class C, class T, T* C::*Member>
void NSUIImageControlsOutlet(NS::ClassBuilder<C>& c, const char* name) {
  c.property(
      name, +[](C* self) -> id { return self->*Member; },
      +[](C* self, id value) { self->*Member = dynamic_cast<T*>(value); });
}

class NSUIBaseImageControls : public NSUITargetActionView {
  NS_DECLARE_CLASS(NSUIBaseImageControls, NSUITargetActionView)

public:
  QCamReflecter* camera() const { return _camera; }
  // Attaches the source and hands it the sliders' values; none is reported and changes nothing else.
  virtual void setCamera(QCamReflecter* camera);

  // The enable check box: not off.
  BOOL enabled() const;
  void setEnabled(BOOL enabled) override;
  void enabledButtonChanged(id sender);
  // Hides every adjustment control unless flag.
  virtual void showControlsEnabled(BOOL flag);

  double brightness() const;
  void setBrightness(double value);
  double contrast() const;
  void setContrast(double value);
  double gamma() const;
  void setGamma(double value);
  double blackLevel() const;  // inverse normal values
  void setBlackLevel(double value);
  double whiteLevel() const;
  void setWhiteLevel(double value);

  void brightnessSliderChanged(id sender);
  void contrastSliderChanged(id sender);
  void gammaSliderChanged(id sender);
  void levelSliderChanged(id sender);
  void resetButtonChanged(id sender);
  // Sets the controls only: the sliders reach the source when they next report a change.
  virtual void resetDefaultValues();
  virtual void loadPreferences();
  virtual void savePreferences() {}
  virtual void awakeFromNib() {}

  // Outlets "_ResetButton", "_EnabledButton", "_BrightnessSlider", ... (not retained: the view holds its
  // controls).
  NSButton* mResetButton = nullptr;
  NSButton* mEnabledButton = nullptr;
  NSSlider* mBrightnessSlider = nullptr;
  NSSlider* mContrastSlider = nullptr;
  NSSlider* mGammaSlider = nullptr;
  NSSlider* mBlackLevelSlider = nullptr;
  NSSlider* mWhiteLevelSlider = nullptr;
  QCamReflecter* _camera = nullptr;  // not owned
};
