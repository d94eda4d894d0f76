// NSColor: an RGB or grey colour with alpha, in a named colour space (nothing is colour-managed: calibrated
// and device spaces hold the same numbers). Setting a colour makes it the fill or stroke colour of the
// current graphics context.
#pragma once

#include "NSGraphics.h"

typedef NSUInteger NSControlTint;
enum : NSControlTint {
  NSDefaultControlTint = 0,
  NSBlueControlTint = 1,
  NSGraphiteControlTint = 6,
  NSClearControlTint = 7,
};

class NSImage;

extern NSString* const NSPatternColorSpace;

// Archived (NSCoding) as its space name and components; a pattern colour cannot be archived.
class NSColor : public NSObject, public NSCoding {
  NS_DECLARE_CLASS(NSColor, NSObject)

public:
  ~NSColor() override;
  static NSColor* colorWithCalibratedRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static NSColor* colorWithDeviceRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static NSColor* colorWithSRGBRed_green_blue_alpha(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
  static NSColor* colorWithCalibratedWhite_alpha(CGFloat white, CGFloat alpha);
  static NSColor* colorWithDeviceWhite_alpha(CGFloat white, CGFloat alpha);
  // Nil for a colour that is neither grey nor RGB.
  static NSColor* colorWithCGColor(CGColorRef color);
  // Draws as its image tiled; it has no components and converts to no other colour space.
  static NSColor* colorWithPatternImage(NSImage* image);
  NSImage* patternImage() const { return mPatternImage; }

  static NSColor* blackColor();
  static NSColor* whiteColor();
  static NSColor* clearColor();
  static NSColor* grayColor();
  static NSColor* lightGrayColor();
  static NSColor* darkGrayColor();
  static NSColor* redColor();
  static NSColor* greenColor();
  static NSColor* blueColor();
  static NSColor* yellowColor();
  static NSColor* orangeColor();
  static NSColor* magentaColor();
  static NSColor* cyanColor();
  static NSColor* shadowColor();
  static NSColor* controlShadowColor();
  static NSColor* colorWithCalibratedHue_saturation_brightness_alpha(CGFloat hue, CGFloat saturation,
                                                                    CGFloat brightness, CGFloat alpha);
  // The user's control tint (the default tint here) and the colour of a tint.
  static NSControlTint currentControlTint();
  static NSColor* colorForControlTint(NSControlTint tint);
  // The colours controls draw with.
  static NSColor* windowBackgroundColor();
  static NSColor* controlColor();
  static NSColor* controlTextColor();
  static NSColor* textColor();
  static NSColor* textBackgroundColor();
  static NSColor* selectedTextBackgroundColor();
  static NSColor* selectedControlColor();
  static NSColor* keyboardFocusIndicatorColor();

  NSString* colorSpaceName() const { return mSpace; }
  // The same colour in another space (RGB or white, calibrated or device), nil for any other name.
  NSColor* colorUsingColorSpaceName(NSString* name) const;
  NSColor* colorWithAlphaComponent(CGFloat alpha) const;
  // (1 - fraction) of the receiver plus fraction of the other, in RGB.
  NSColor* blendedColorWithFraction_ofColor(CGFloat fraction, NSColor* color) const;

  CGFloat redComponent() const { return mRed; }
  CGFloat greenComponent() const { return mGreen; }
  CGFloat blueComponent() const { return mBlue; }
  CGFloat whiteComponent() const { return mRed * 0.2126 + mGreen * 0.7152 + mBlue * 0.0722; }
  CGFloat alphaComponent() const { return mAlpha; }
  void getRed_green_blue_alpha(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
  void getWhite_alpha(CGFloat* white, CGFloat* alpha) const;
  // Hue (0..1 around the circle), saturation and brightness of the RGB components.
  CGFloat hueComponent() const;
  CGFloat saturationComponent() const;
  CGFloat brightnessComponent() const;
  void getHue_saturation_brightness_alpha(CGFloat* hue, CGFloat* saturation, CGFloat* brightness,
                                          CGFloat* alpha) const;

  // Fill and stroke colour of the current graphics context.
  void set() const;
  void setFill() const;
  void setStroke() const;
  // Owned by the colour.
  CGColorRef CGColor() const;

  BOOL isEqual(id object) const override;
  NSUInteger hash() const override;
  NSString* description() const override;
  id copyWithZone(NSZone*) const override { return retain(); }

  // A pattern colour raises NSInvalidArgumentException. Decoding takes the four RGB and white spaces only
  // (others raise NSInvalidUnarchiveOperationException) and clamps the components to 0..1.
  void encodeWithCoder(NSCoder* coder) const override;
  id initWithCoder(NSCoder* coder) override;

private:
  static NSColor* make(NSString* space, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
  bool isGrey() const;
  NSString* mSpace = nullptr;
  CGFloat mRed = 0, mGreen = 0, mBlue = 0, mAlpha = 1;
  mutable CGColorRef mCGColor = nullptr;
  NSImage* mPatternImage = nullptr;  // retained
};
