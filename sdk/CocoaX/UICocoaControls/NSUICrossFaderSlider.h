// NSUICrossFaderSlider: the mixer's cross-fader, a slider with NSUICrossFaderSliderCell as its cell class.
// NSUICrossFaderSliderView hosts one: it builds it when it wakes from its nib, 0 to 1, continuous, and hands
// it its own target and action, so the slider itself is the sender of every action.
#pragma once

#include "NSUICrossFaderSliderCell.h"
#include "NSUITargetActionView.h"

bool import_NSUICrossFaderSlider();
bool import_NSUICrossFaderSliderView();

class NSUICrossFaderSlider : public NSSlider {
  NS_DECLARE_CLASS(NSUICrossFaderSlider, NSSlider)

public:
  // The knob covers the frame's height only in a view with its origin at the top left.
  BOOL isFlipped() const override { return YES; }
  void awakeFromNib() override {}
};

class NSUICrossFaderSliderView : public NSUITargetActionView {
  NS_DECLARE_CLASS(NSUICrossFaderSliderView, NSUITargetActionView)

public:
  ~NSUICrossFaderSliderView() override;
  void awakeFromNib() override;
  NSUICrossFaderSlider* slider() const { return mSlider; }
  void setSlider(NSUICrossFaderSlider* slider);
  // 0 before the slider exists; setting the value sends no action.
  double doubleValue() const override;
  void setDoubleValue(double value) override;

private:
  NSUICrossFaderSlider* mSlider = nullptr;
};
