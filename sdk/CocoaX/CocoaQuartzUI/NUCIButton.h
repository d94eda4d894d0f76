// NUCIButton: the kit's image button. Its title names the picture; the off and on faces are drawn at
// the button's size by a face class (buttonImageClass) and shown through Core Image, the state's filter
// (the hardware look's on-state glow) followed by a crop to the button's size. Pressed, it behaves as
// NUCISquishyButton.
#pragma once

#include "NUCIButtonImage.h"
#include "NUCISquishyButton.h"

#include <mutex>

bool import_NUCIButton();

class NUCIButton : public NUCISquishyButton {
  NS_DECLARE_CLASS(NUCIButton, NUCISquishyButton)

public:
  ~NUCIButton() override;
  id initWithCoder(NSCoder* coder) override;

  // The face class (a class operation).
  virtual Class buttonImageClass() const { return NUCIRoundRectButtonImage::class_(); }
  virtual void setButtonCellAttributes();
  // NO (reported) without a cell.
  static BOOL clearButtonCellAttributes(NSButtonCell* buttonCell);

  BOOL isButtonNamed(NSString* name) const;
  NSString* buttonName() const;
  NSString* buttonImageName() const { return buttonName(); }
  // Rebuilds the faces unless the name is the current one (letter case ignored).
  void setButtonImageName(NSString* name);
  // The title only names the faces; it is never shown.
  void setTitle(NSString* title);
  void setImage(NSImage* image) override;
  void setButtonCellImages(NSString* name);

  CIImage* buttonImageForState(NSInteger state) const;
  CIImage* filteredButtonImageForState(NSInteger state) const;
  static CIImage* coreImageWithNSImage(NSImage* image);
  static CIFilter* cropFilterForSize(NSSize size);

  CIFilter* buttonOnStateFilter() const;
  CIFilter* buttonOffStateFilter() const;
  CIFilter* buttonCropFilter() const;
  NSImage* buttonOffImage() const;
  NSImage* buttonOnImage() const;

  void drawRect(NSRect rect) override;
  CIImage* transformedCurrentViewImage() override { return currentViewImage(); }
  NSInteger focusRingType() const { return 1; }  // none

private:
  template <class T>
  void store(T*& field, T* value) const;
  mutable std::mutex mLock;  // the accessors are atomic
  CIFilter* _buttonOnStateFilter = nullptr;
  CIFilter* _buttonOffStateFilter = nullptr;
  CIFilter* _buttonCropFilter = nullptr;
  NSString* _buttonName = nullptr;
  NSImage* _buttonOffImage = nullptr;
  NSImage* _buttonOnImage = nullptr;
};

#define NUCI_BUTTON_CLASS(Name, Super, Face)                        \
  class Name : public Super {                                       \
    NS_DECLARE_CLASS(Name, Super)                                   \
  public:                                                           \
    Class buttonImageClass() const override { return Face::class_(); } \
  };

NUCI_BUTTON_CLASS(NUCIRoundButton, NUCIButton, NUCIRoundButtonImage)
NUCI_BUTTON_CLASS(NUCIRoundRectButton, NUCIButton, NUCIRoundRectButtonImage)
NUCI_BUTTON_CLASS(NUCIRoundGradientButton, NUCIButton, NUCIRoundGradientButtonImage)
NUCI_BUTTON_CLASS(NUCIRoundRectGradientButton, NUCIButton, NUCIRoundRectGradientButtonImage)
NUCI_BUTTON_CLASS(NU70sHardwareRecordButton, NUCIButton, NU70sHardwareRecordButtonImage)
NUCI_BUTTON_CLASS(NU70sHardwareRecordButtonWithSquareLight, NUCIButton, NU70sHardwareRecordButtonImageWithSquareLED)

// Square hardware buttons never click on release (they act through the action) and change momentarily.
class NU70sHardwareSquareButton : public NUCIButton {
  NS_DECLARE_CLASS(NU70sHardwareSquareButton, NUCIButton)
public:
  Class buttonImageClass() const override { return NU70sHardwareButtonImage::class_(); }
  BOOL shouldMouseUpPerformClick(NSPoint) override { return NO; }
  void setButtonCellAttributes() override;
};

class NU70sHardwareSquareButtonWithGreenLED : public NU70sHardwareSquareButton {
  NS_DECLARE_CLASS(NU70sHardwareSquareButtonWithGreenLED, NU70sHardwareSquareButton)
public:
  Class buttonImageClass() const override { return NU70sHardwareButtonImageWithGreenLED::class_(); }
  BOOL shouldMouseUpPerformClick(NSPoint point) override { return squishyShouldMouseUpPerformClick(point); }
};

class NU70sHardwareRoundButton : public NUCIButton {
  NS_DECLARE_CLASS(NU70sHardwareRoundButton, NUCIButton)
public:
  Class buttonImageClass() const override { return NU70sHardwareRoundButtonImage::class_(); }
  BOOL shouldMouseUpPerformClick(NSPoint) override { return NO; }
};

#undef NUCI_BUTTON_CLASS
