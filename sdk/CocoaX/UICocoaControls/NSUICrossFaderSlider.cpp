/*
 * Hosts a cross-fader slider in a view and ties the slider class to its own cell. Waking the view
 * builds the slider, sets it up and adds it as a subview; after that the view passes doubleValue
 * reads and writes on to it.
 */
#include "NSUICrossFaderSlider.h"

bool import_NSUICrossFaderSlider() { return import_NSUICrossFaderSliderCell(); }
bool import_NSUICrossFaderSliderView() { return import_NSUITargetActionView() && import_NSUICrossFaderSlider(); }

NS_DEFINE_CLASS(NSUICrossFaderSlider, c) {}

NS_DEFINE_CLASS(NSUICrossFaderSliderView, c) {
  c.property("slider", &NSUICrossFaderSliderView::slider, &NSUICrossFaderSliderView::setSlider);
}

namespace {
// Runs during static initialisation, so that sliders created later get this cell from
// initWithFrame:. The comma expression only gives the constant a value to hold.
[[maybe_unused]] const bool sCellClass =
    (NSControl::setCellClass(NSUICrossFaderSlider::class_(), NSUICrossFaderSliderCell::class_()), true);
}  // namespace

NSUICrossFaderSliderView::~NSUICrossFaderSliderView() {
  if (mSlider) mSlider->release();
}

void NSUICrossFaderSliderView::setSlider(NSUICrossFaderSlider* slider) {
  // Retaining before releasing keeps the slider alive when the same one is set again.
  if (slider) slider->retain();
  if (mSlider) mSlider->release();
  mSlider = slider;
}

void NSUICrossFaderSliderView::awakeFromNib() {
  auto* slider = dynamic_cast<NSUICrossFaderSlider*>(NSUICrossFaderSlider::alloc()->initWithFrame(bounds()));
  setSlider(slider);
  // Gives up the reference from alloc; setSlider has taken its own.
  if (slider) slider->release();
  if (!mSlider) return;
  mSlider->setMinValue(0.0);
  mSlider->setMaxValue(1.0);
  mSlider->setDoubleValue(0.0);
  mSlider->setTarget(target());
  mSlider->setAction(action());
  if (NSCell* cell = mSlider->cell()) {
    cell->setTarget(target());
    cell->setAction(action());
  }
  mSlider->setContinuous(YES);
  addSubview(mSlider);
}

double NSUICrossFaderSliderView::doubleValue() const { return mSlider ? mSlider->doubleValue() : 0; }

void NSUICrossFaderSliderView::setDoubleValue(double value) {
  if (mSlider) mSlider->setDoubleValue(value);
}
