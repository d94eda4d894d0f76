/*
 * Turns the picture of the image view into a grey mask and reshapes its levels. The chain runs
 * from imageSourceChanged_ or maskControlsReset_, which put the controls back to neutral, through
 * imageChanged_, which refreshes the grey copy, to applyMaskGreyRemapping, which builds the levels
 * table and hands the result to the view; the target's action comes last. The controls hold the
 * settings, so nothing is cached here but the two ranges and the mask context. The outlets may be
 * missing: a missing slider reads as its neutral value and a missing button as not inverted.
 */
#include "NSUIMaskImageViewController.h"

#include <CocoaX/UICocoaControls/NSControl_NormalValue.h>
#include <CocoaX/UICocoaMenus/NSMenu_mutex.h>
#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>

bool import_NSUIMaskImageViewController() {
  return import_NSUIMaskImageView() && import_NSCGMaskContextFromImageView() && import_NSControl_NormalValue();
}

NS_DEFINE_CLASS(NSUIMaskImageViewController, c) {
  c.property("outletContrastSlider", &NSUIMaskImageViewController::outletContrastSlider,
             &NSUIMaskImageViewController::setOutletContrastSlider);
  c.property("outletBrightnessSlider", &NSUIMaskImageViewController::outletBrightnessSlider,
             &NSUIMaskImageViewController::setOutletBrightnessSlider);
  c.property("outletInvertButton", &NSUIMaskImageViewController::outletInvertButton,
             &NSUIMaskImageViewController::setOutletInvertButton);
  c.property("outletImageView", &NSUIMaskImageViewController::outletImageView,
             &NSUIMaskImageViewController::setOutletImageView);
  c.method("imageChanged:", &NSUIMaskImageViewController::imageChanged_);
  c.method("imageSourceChanged:", &NSUIMaskImageViewController::imageSourceChanged_);
  c.method("maskControlsReset:", &NSUIMaskImageViewController::maskControlsReset_);
  c.method("setImageNamedByStringValue:", &NSUIMaskImageViewController::setImageNamedByStringValue_);
  c.method("setImageNamedBySenderTitle:", &NSUIMaskImageViewController::setImageNamedBySenderTitle_);
  c.method("setPresetsMenuResourceFileNames:", &NSUIMaskImageViewController::setPresetsMenuResourceFileNames);
  c.method("applyMaskGreyRemapping", &NSUIMaskImageViewController::applyMaskGreyRemapping);
}

// The outlets are not owned, so only the mask context is released.
NSUIMaskImageViewController::~NSUIMaskImageViewController() {
  if (mMaskContextFromImageView) mMaskContextFromImageView->release();
}

id NSUIMaskImageViewController::initTargetActionView() {
  mBrightnessRangeValue = 3.0f;
  mContrastRangeValue = 6.0f;
  return this;
}

// The neutral slider position, the one that multiplies with the range to 1: with range 3 it is
// 1/3, and 1/3 * 3 = 1. A zero or negative range would make the division useless, so the starting
// range stands in.
float NSUIMaskImageViewController::brightnessDefaultValue() const {
  return mBrightnessRangeValue > 0 ? 1 / mBrightnessRangeValue : 1 / 3.0f;
}

float NSUIMaskImageViewController::contrastDefaultValue() const {
  return mContrastRangeValue > 0 ? 1 / mContrastRangeValue : 1 / 6.0f;
}

double NSUIMaskImageViewController::brightness() const {
  return mBrightnessSlider ? NSSlider_NormalValue::normalValue(mBrightnessSlider) : brightnessDefaultValue();
}

double NSUIMaskImageViewController::contrast() const {
  return mContrastSlider ? NSSlider_NormalValue::normalValue(mContrastSlider) : contrastDefaultValue();
}

// Without a slider the value is dropped, and brightness() goes on answering the default. The mask
// is not reshaped here; that takes a call to applyMaskGreyRemapping or imageChanged_.
void NSUIMaskImageViewController::setBrightness(double value) {
  if (mBrightnessSlider) NSSlider_NormalValue::setNormalValue(mBrightnessSlider, value);
}

void NSUIMaskImageViewController::setContrast(double value) {
  if (mContrastSlider) NSSlider_NormalValue::setNormalValue(mContrastSlider, value);
}

// A missing button is reported as an error, so code that can do without one tests mInvertButton
// before calling.
BOOL NSUIMaskImageViewController::maskInverted() const {
  if (!mInvertButton) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "_invertButton");
    return NO;
  }
  return mInvertButton->state() == NSControlStateValueOn;
}

void NSUIMaskImageViewController::setMaskInverted(BOOL inverted) {
  if (!mInvertButton) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "_invertButton");
    return;
  }
  mInvertButton->setState(inverted ? NSControlStateValueOn : NSControlStateValueOff);
}

// Moves the controls only. Callers that want the mask to follow must go on to imageChanged_ or
// applyMaskGreyRemapping.
void NSUIMaskImageViewController::setDefaultValues() {
  setContrast(contrastDefaultValue());
  setBrightness(brightnessDefaultValue());
  if (mInvertButton) setMaskInverted(NO);
}

// The outlets are connected by now, so the context can be given its image view. A context set
// earlier is kept.
void NSUIMaskImageViewController::awakeFromNib() {
  NSUITargetActionView::awakeFromNib();
  if (!mMaskContextFromImageView) setMaskSizePixels(defaultMaskSizePixels());
  setDefaultValues();
}

// Fractions of a pixel are cut off. The setter takes its own reference, so the one from alloc is
// released here. If the context can't be made, the setter gets nil and the old one goes too.
void NSUIMaskImageViewController::setMaskSizePixels(NSSize size) {
  NSCGMaskContextFromImageView* context = NSCGMaskContextFromImageView::alloc()->initWithImageView_maskWidth_maskHeight(
      mImageView, NSInteger(size.width), NSInteger(size.height));
  setMaskContextFromImageView(context);
  if (context) context->release();
}

// Retains the new context before releasing the old, and leaves early when both are the same, so
// the object can't be freed while it changes hands.
void NSUIMaskImageViewController::setMaskContextFromImageView(NSCGMaskContextFromImageView* context) {
  if (context == mMaskContextFromImageView) return;
  if (context) context->retain();
  if (mMaskContextFromImageView) mMaskContextFromImageView->release();
  mMaskContextFromImageView = context;
}

CoreGraphics::MaskContext* NSUIMaskImageViewController::mask() const {
  return mMaskContextFromImageView ? mMaskContextFromImageView->mask() : nullptr;
}

void NSUIMaskImageViewController::imageChanged_(id) {
  if (!mMaskContextFromImageView) setMaskSizePixels(defaultMaskSizePixels());
  if (mMaskContextFromImageView) {
    // Marked dirty first, so that the update reads the picture again and the remapping below
    // starts from fresh greys instead of levels already shaped.
    mMaskContextFromImageView->setDirty(YES);
    mMaskContextFromImageView->maskUpdate();
  }
  // Shaping comes before the action, so the target finds the finished mask. The target is passed
  // this controller, not the control that sent the message.
  applyMaskGreyRemapping();
  performTargetActionWithObject(this);
}

// For a different picture: settings made for the old one are dropped and its shaped mask is taken
// off the view before the new picture is read.
void NSUIMaskImageViewController::imageSourceChanged_(id sender) {
  setDefaultValues();
  if (mImageView) mImageView->clearMaskImageRef();
  imageChanged_(sender);
}

void NSUIMaskImageViewController::maskControlsReset_(id sender) {
  setDefaultValues();
  imageChanged_(sender);
}

// The name is looked up before the view is touched, so an unknown name leaves the current picture
// in place. The mask is not refreshed here; both callers do that through imageSourceChanged_ once
// this answers YES.
BOOL NSUIMaskImageViewController::setImageNamed(NSString* imageName) {
  if (!VERIFY(imageName)) return NO;
  NSImage* image = NSImage::imageNamed(imageName);
  if (!image) {
    _CoreMachDebugVerifyBody(__func__, __FILE__, __LINE__, "imageNamed");
    return NO;
  }
  if (mImageView) mImageView->setContents_type(imageName, kNSUIImageContents_Name);
  return YES;
}

void NSUIMaskImageViewController::setImageNamedByStringValue_(id sender) {
  // A sender of another class gives null here, and the && below then stops before using it.
  auto* control = dynamic_cast<NSControl*>(sender);
  if (VERIFY(control && setImageNamed(control->stringValue()))) imageSourceChanged_(sender);
}

void NSUIMaskImageViewController::setImageNamedBySenderTitle_(id sender) {
  auto* item = dynamic_cast<NSMenuItem*>(sender);
  if (item) NSMenuItem_mutex_NSMenu::selectExclusive(item);
  if (VERIFY(item && setImageNamed(item->title()))) imageSourceChanged_(sender);
}

void NSUIMaskImageViewController::setPresetsMenuResourceFileNames(NSArray* names) {
  if (mImageView) mImageView->setPresetsMenuResourceFileNames(names);
}

// Slider values are limited to 0..1 and then multiplied by their ranges to give the table's
// factors. With the starting ranges, both sliders at 0.5 give contrast 0.5 * 6 = 3 and brightness
// 0.5 * 3 = 1.5, while the default positions give 1 for both.
void NSUIMaskImageViewController::applyMaskGreyRemapping() {
  const float contrast = std::clamp(float(this->contrast()), 0.0f, 1.0f);
  const float brightness = std::clamp(float(this->brightness()), 0.0f, 1.0f);
  const BOOL inverted = mInvertButton ? maskInverted() : NO;
  // With everything neutral there is nothing to shape, so the view goes back to drawing its plain
  // picture. The comparison is exact: a slider even slightly off its default takes the table path.
  if (contrast == contrastDefaultValue() && brightness == brightnessDefaultValue() && !inverted) {
    if (mImageView) mImageView->clearMaskImageRef();
    return;
  }
  RasterGraphics::CLUT_BASE<unsigned short, 255u> clut;
  clut.mContrast = contrast * mContrastRangeValue;
  clut.mBrightness = brightness * mBrightnessRangeValue;
  clut.mGamma = 1.0f;
  clut.mBlackLevel = 0;
  clut.mWhiteLevel = 255;
  clut.mBlackWhiteStretch = 256.0f / 255.0f;
  clut.BuildTable();
  // Reversing the finished table inverts the mask: entry i takes what entry 255 - i held. In a
  // table that maps each level to itself, level 10 would then give 245.
  if (inverted) std::reverse(clut.mTable, clut.mTable + 256);
  CoreGraphics::MaskContext* mask = this->mask();
  if (!VERIFY(mask)) {
    // An earlier shaped mask must not stay on show when there is no context to make a new one
    // from.
    if (mImageView) mImageView->clearMaskImageRef();
    return;
  }
  mask->RemapGreyLevels(clut.mTable);
  // The copy comes with a reference owned by this method, released once the view has been given
  // the image. A null image has the same effect on the view as clearMaskImageRef.
  CGImageRef image = mMaskContextFromImageView->copyMaskImageRef();
  if (mImageView) mImageView->setMaskImageRef(image);
  if (image) CGImageRelease(image);
}
