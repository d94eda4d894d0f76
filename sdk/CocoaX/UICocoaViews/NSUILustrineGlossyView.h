// Glossy views: one colour shaded with a white gloss fading down the top half and a hue-shifted glow
// rising in the bottom half; the shading routine and its function.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIDrawGlossyGradient();
bool import_NSUILustrineGlossyView();
bool import_NSUIGlossyViews();

struct NSUIGlossyGradientParameters {
  float baseColor[4];
  float causticColor[4];
  float falloff;
  float falloffScale;
  float falloffOffset;
  float glossStart;
  float glossEnd;
};

// The parameters for the colour and strength (the shading's steps 1 to 8).
NSUIGlossyGradientParameters NSUIGlossyGradientParametersFor(NSColor* colour, float strength);
// The shading's colour at t (0 the top edge, 1 the bottom edge).
void NSUIGlossyGradientValue(const NSUIGlossyGradientParameters& p, float t, float out[4]);
// Draws the shading over the rectangle, clipped to it; nothing when a Quartz object cannot be made.
void NSUIDrawGlossyGradient(CGContextRef context, NSColor* colour, float x, float y, float width, float height,
                            float strength, CFStringRef colorSpaceName);

class NSUILustrineGlossyView : public NSView {
  NS_DECLARE_CLASS(NSUILustrineGlossyView, NSView)

public:
  ~NSUILustrineGlossyView() override;
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  virtual NSColor* defaultGlossyColor() const { return NSColor::darkGrayColor(); }
  NSColor* glossyColor() const { return _glossyColor; }
  void setGlossyColor(NSColor* colour);
  BOOL isOpaque() const override { return YES; }
  BOOL acceptsFirstResponder() override { return NO; }
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }
  void drawRect(NSRect rect) override;

private:
  NSColor* _glossyColor = nullptr;
};

#define NSUI_GLOSSY_VIEW(Name, Colour)                                        \
  class Name : public NSUILustrineGlossyView {                                \
    NS_DECLARE_CLASS(Name, NSUILustrineGlossyView)                            \
  public:                                                                     \
    NSColor* defaultGlossyColor() const override { return NSColor::Colour(); } \
  };
NSUI_GLOSSY_VIEW(NSUIBlackGlossyView, blackColor)
NSUI_GLOSSY_VIEW(NSUIDarkGrayGlossyView, darkGrayColor)
NSUI_GLOSSY_VIEW(NSUIGrayGlossyView, grayColor)
NSUI_GLOSSY_VIEW(NSUIBlueGlossyView, blueColor)
#undef NSUI_GLOSSY_VIEW
