// The application's hardware-look buttons: the kit's square, LED and round buttons with faces whose
// background is drawn at 0.9 opacity in every state and never filtered. The square and LED faces keep
// their picture within 80 % of the background shape.
#pragma once

#include <CocoaX/CocoaQuartzUI/NUCIButton.h>

// True only when both kit imports behind it succeed; the second is not tried after the first
// fails.
bool import_LumivexButtons();

// The face LumivexSquareButton draws with.
class LumivexNOLEDButtonImage : public NU70sHardwareButtonImage {
  NS_DECLARE_CLASS(LumivexNOLEDButtonImage, NU70sHardwareButtonImage)
public:
  // The state is ignored, so a pressed or disabled button gets the same opacity as a resting one.
  float backgroundImageOpacityForState(NSInteger) const override { return 0.9f; }
  CIFilter* filterWithDefaultsForState(NSInteger) const override { return nil; }
  // Starts from the kit's own rectangle and shrinks that, so a change in the kit's layout carries
  // through.
  CGRect imageRectWithinBackgroundShapeRect(CGRect rect) const override;
};

// Leaves the picture rectangle to the kit; this is the one way it differs from
// LumivexNOLEDButtonImage.
class LumivexLargeButtonImage : public NU70sHardwareButtonImage {
  NS_DECLARE_CLASS(LumivexLargeButtonImage, NU70sHardwareButtonImage)
public:
  float backgroundImageOpacityForState(NSInteger) const override { return 0.9f; }
  CIFilter* filterWithDefaultsForState(NSInteger) const override { return nil; }
};

// Repeats the overrides of the square face because it derives from the kit's LED face, not from
// that class. A change to the common look has to be made in each of the four face classes.
class LumivexLEDButtonImage : public NU70sHardwareButtonImageWithGreenLED {
  NS_DECLARE_CLASS(LumivexLEDButtonImage, NU70sHardwareButtonImageWithGreenLED)
public:
  float backgroundImageOpacityForState(NSInteger) const override { return 0.9f; }
  CIFilter* filterWithDefaultsForState(NSInteger) const override { return nil; }
  CGRect imageRectWithinBackgroundShapeRect(CGRect rect) const override;
};

// Like the large face, keeps the kit's picture rectangle.
class LumivexRoundButtonImage : public NU70sHardwareRoundButtonImage {
  NS_DECLARE_CLASS(LumivexRoundButtonImage, NU70sHardwareRoundButtonImage)
public:
  float backgroundImageOpacityForState(NSInteger) const override { return 0.9f; }
  CIFilter* filterWithDefaultsForState(NSInteger) const override { return nil; }
};

class LumivexSquareButton : public NU70sHardwareSquareButton {
  NS_DECLARE_CLASS(LumivexSquareButton, NU70sHardwareSquareButton)
public:
  // The button names its face by class object, so a new look needs a new face class and this
  // override.
  Class buttonImageClass() const override { return LumivexNOLEDButtonImage::class_(); }
};

// Shares its base with LumivexSquareButton; only the face class separates the two.
class LumivexLargeButton : public NU70sHardwareSquareButton {
  NS_DECLARE_CLASS(LumivexLargeButton, NU70sHardwareSquareButton)
public:
  Class buttonImageClass() const override { return LumivexLargeButtonImage::class_(); }
};

class LumivexLEDButton : public NU70sHardwareSquareButtonWithGreenLED {
  NS_DECLARE_CLASS(LumivexLEDButton, NU70sHardwareSquareButtonWithGreenLED)
public:
  Class buttonImageClass() const override { return LumivexLEDButtonImage::class_(); }
};

class LumivexRoundButton : public NU70sHardwareRoundButton {
  NS_DECLARE_CLASS(LumivexRoundButton, NU70sHardwareRoundButton)
public:
  Class buttonImageClass() const override { return LumivexRoundButtonImage::class_(); }
};

// Acts through its action only: a release never performs a click.
class LumivexRoundPushButton : public NUCIRoundButton {
  NS_DECLARE_CLASS(LumivexRoundPushButton, NUCIRoundButton)
public:
  // The point is ignored, so the answer is the same wherever the mouse is released. The face stays
  // the inherited one, as buttonImageClass is not overridden here.
  BOOL shouldMouseUpPerformClick(NSPoint) override { return NO; }
};
