// Button and control faces drawn with Quartz at a control's pixel size, one image per state (0 off,
// 1 on). Every drawing parameter is a virtual "class operation", so a subclass changes one colour or
// proportion by overriding one function; the class operations are asked of a prototype instance of the
// class (classPrototype), which needs no initialisation.
#pragma once

#include <AppKit/AppKit.h>
#include <CoreG/namespace_CoreGraphics_MaskContext.h>
#include <CoreImage/CoreImage.h>
#include <CocoaX/UICocoaColor/color_4D.h>

bool import_NUCIButtonImage();
bool import_NUCIControlImage();
bool import_NUCIButtonImage_GradientButtons();
bool import_NU70sHardwareButtons();


class NUCIButtonImage : public NSImage {
  NS_DECLARE_CLASS(NUCIButtonImage, NSImage)

public:
  ~NUCIButtonImage() override;

  // The face of class C (a subclass of NUCIButtonImage) for the name, pixel size and state; autoreleased,
  // nil only when the image cannot be allocated. A face that could not be drawn has no representation.
  static NUCIButtonImage* imageNamed_sizePixels_forState(Class C, NSString* name, NSSize size, NSInteger state);
  static NUCIButtonImage* drawnImageNamed_sizePixels_forState(Class C, NSString* name, NSSize size, NSInteger state);
  // An owned, uninitialised instance of C whose virtual class operations can be asked; nil when C is not
  // a face class.
  static NUCIButtonImage* classPrototype(Class C);

  // Class operations.
  virtual float backgroundGreyChannelValue() const { return 0.8f; }
  virtual float recommendedSquishiness() const { return 1.0f; }
  virtual float transparentMarginWidthPixels() const { return 3.0f; }
  virtual float backgroundStrokeWidthForState(NSInteger state) const { return 0.125f; }
  virtual color_4D backgroundStrokeColorForState(NSInteger state) const { return {0.1f, 0.1f, 0.1f, 0.9f}; }
  virtual color_4D backgroundFillColorForState(NSInteger state) const;
  virtual color_4D backgroundEraseColor() const;
  virtual float backgroundImageOpacityForState(NSInteger state) const { return state == 1 ? 0.66f : 0.77f; }
  virtual CIFilter* filterWithDefaultsForState(NSInteger state) const { return nil; }
  static CGRect rectWithMargin_withMargin(CGRect rect, float margin);
  static CGRect opaqueBoundsWithinButtonRect_margin(CGRect rect, float margin);
  virtual CGRect imageRectWithinBackgroundShapeRect(CGRect rect) const;
  static CIFilter* glowingButtonsFilterWithDefaultsForState(NSInteger state);
  // LED category.
  virtual color_4D lightEmittingDiodeColorForState(NSInteger state) const;
  virtual CGRect lightEmittingDiodePositionForRect(CGRect rect) const;
  virtual void drawLightEmittingDiodeShape_lightRect(CGContextRef context, CGRect rect) const;
  void drawLightEmittingDiode_rect_forState(CGContextRef context, CGRect rect, NSInteger state) const;
  // Gradient category: (low, high) as a size.
  virtual CGSize defaultGradientRangeForState(NSInteger state) const;

  NUCIButtonImage* initWithSize(NSSize size);
  CGRect drawBackgroundRect_forState_margin(CGRect rect, NSInteger state, float margin);
  virtual void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state);
  virtual void eraseBackgroundShape_rect(CGContextRef context, CGRect rect);
  void drawGradientMaskShape_rect_forState_insetPixels(CGContextRef context, CGRect rect, NSInteger state, float inset);
  void drawGradientMaskShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) {
    drawGradientMaskShape_rect_forState_insetPixels(context, rect, state, 1.0f);
  }
  // The centre picture: a PDF resource of the name goes to drawPDFImageNamedURL:withinRect:, any other
  // name to drawBundleImageNamed:withinRect:; a subclass replaces one branch by overriding it.
  void drawImageNamed_withinRect(NSString* name, CGRect rect);
  // Page 1 of the PDF fitted into the rectangle.
  virtual void drawPDFImageNamedURL_withinRect(CFURLRef url, CGRect rect);
  // The image of that name (NSImage::imageNamed) composited source-in at the rectangle's origin, unscaled.
  virtual void drawBundleImageNamed_withinRect(NSString* name, CGRect rect);

  CoreGraphics::MaskContext& maskContext() { return _maskContext; }

protected:
  CoreGraphics::MaskContext _maskContext;
};

class NUCIRoundButtonImage : public NUCIButtonImage {
  NS_DECLARE_CLASS(NUCIRoundButtonImage, NUCIButtonImage)
public:
  void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) override;
  void eraseBackgroundShape_rect(CGContextRef context, CGRect rect) override;
};

class NUCIRoundRectButtonImage : public NUCIButtonImage {
  NS_DECLARE_CLASS(NUCIRoundRectButtonImage, NUCIButtonImage)
public:
  static float roundRectCornerRadiusForButtonSizePixels(CGSize size);
  void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) override;
  void eraseBackgroundShape_rect(CGContextRef context, CGRect rect) override;
};

class NUCIRoundGradientButtonImage : public NUCIRoundButtonImage {
  NS_DECLARE_CLASS(NUCIRoundGradientButtonImage, NUCIRoundButtonImage)
public:
  float backgroundGreyChannelValue() const override { return 0.4f; }
  float recommendedSquishiness() const override { return 0.75f; }
  void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) override;
};

class NUCIRoundRectGradientButtonImage : public NUCIRoundRectButtonImage {
  NS_DECLARE_CLASS(NUCIRoundRectGradientButtonImage, NUCIRoundRectButtonImage)
public:
  float backgroundGreyChannelValue() const override { return 0.35f; }
  float recommendedSquishiness() const override { return 0.75f; }
  void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) override;
};

class NU70sHardwareButtonImage : public NUCIRoundRectGradientButtonImage {
  NS_DECLARE_CLASS(NU70sHardwareButtonImage, NUCIRoundRectGradientButtonImage)
public:
  color_4D backgroundFillColorForState(NSInteger) const override { return super::backgroundFillColorForState(0); }
  color_4D backgroundStrokeColorForState(NSInteger) const override { return super::backgroundStrokeColorForState(0); }
  float backgroundImageOpacityForState(NSInteger) const override { return super::backgroundImageOpacityForState(0); }
  CIFilter* filterWithDefaultsForState(NSInteger state) const override;
  void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) override;
};

class NU70sHardwareButtonImageWithGreenLED : public NU70sHardwareButtonImage {
  NS_DECLARE_CLASS(NU70sHardwareButtonImageWithGreenLED, NU70sHardwareButtonImage)
public:
  CGRect lightEmittingDiodePositionForRect(CGRect rect) const override;
  void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) override;
};

class NU70sHardwareRoundButtonImage : public NUCIRoundGradientButtonImage {
  NS_DECLARE_CLASS(NU70sHardwareRoundButtonImage, NUCIRoundGradientButtonImage)
public:
  color_4D backgroundFillColorForState(NSInteger) const override { return super::backgroundFillColorForState(0); }
  color_4D backgroundStrokeColorForState(NSInteger) const override { return super::backgroundStrokeColorForState(0); }
  float backgroundImageOpacityForState(NSInteger) const override { return super::backgroundImageOpacityForState(0); }
};

class NU70sHardwareRecordButtonImage : public NU70sHardwareRoundButtonImage {
  NS_DECLARE_CLASS(NU70sHardwareRecordButtonImage, NU70sHardwareRoundButtonImage)
public:
  color_4D lightEmittingDiodeColorForState(NSInteger state) const override;
  CGRect lightEmittingDiodePositionForRect(CGRect rect) const override;
  void drawBackgroundShape_rect_forState(CGContextRef context, CGRect rect, NSInteger state) override;
};

class NU70sHardwareRecordButtonImageWithSquareLED : public NU70sHardwareRecordButtonImage {
  NS_DECLARE_CLASS(NU70sHardwareRecordButtonImageWithSquareLED, NU70sHardwareRecordButtonImage)
public:
  void drawLightEmittingDiodeShape_lightRect(CGContextRef context, CGRect rect) const override;
};

// The plain base of other control faces, drawn in one drawInRect:forState: step.
class NUCIControlImage : public NSImage {
  NS_DECLARE_CLASS(NUCIControlImage, NSImage)

public:
  ~NUCIControlImage() override;
  static NUCIControlImage* imageWithSize_forState(Class C, NSSize size, NSInteger state);
  NUCIControlImage* initWithSize_forState(NSSize size, NSInteger state);
  virtual void drawInRect_forState(CGRect rect, NSInteger state) {}
  // The centre picture, as for button faces.
  void drawImageNamed_withinRect(NSString* name, CGRect rect);
  virtual void drawPDFImageNamedURL_withinRect(CFURLRef url, CGRect rect);
  virtual void drawBundleImageNamed_withinRect(NSString* name, CGRect rect);
  // A new Quartz image mask of the mask bytes; the caller releases it.
  CGImageRef createMaskImageFromMaskContext() const;
  CoreGraphics::MaskContext& maskContext() { return _maskContext; }

protected:
  CoreGraphics::MaskContext _maskContext;
};
