// Decorative views of one colour: flat fills, ellipses, rounded rectangles (whole, or rounded only at the
// top or bottom) and lozenges in white, greys, black or a translucent accent. None takes the keyboard
// focus; all accept the first click.
#pragma once

#include <AppKit/AppKit.h>
#include <CocoaX/UICocoaViews/NSUIDrawLozenge.h>

// These three functions are defined in the same source file, so a call to one of them refers to
// the same code as the others.
bool import_NSUIColorContentView();
bool import_NSUILozengeView();
bool import_NSUIColorViews();

// Holds a colour and an opacity and fills with them. Subclasses vary two things:
// initColorContentView, which sets the values while the view is being initialised, and drawRect,
// which chooses the shape. The setters just store numbers and ask for no redraw, so a view already
// on screen shows a new colour the next time it is drawn.
class NSUIColorContentView : public NSView {
  NS_DECLARE_CLASS(NSUIColorContentView, NSView)

public:
  id initWithFrame(NSRect frame) override;
  // A view loaded from an archive takes its colour from its class, as no colour is read from the
  // coder.
  id initWithCoder(NSCoder* coder) override;
  // The per-class colour hook (grey 1.0 at opacity 1.0 here).
  virtual void initColorContentView() { setGreyColor_withOpacity(1.0f, 1.0f); }
  // A new plain colour view (owned by the caller).
  static NSUIColorContentView* colorViewWith(float red, float green, float blue);

  // The parts go to Quartz as they are, with 0 for none and 1 for full. The opacity is left alone.
  void setColor(float red, float green, float blue);
  void setGreyColor(float grey) { setColor(grey, grey, grey); }
  // This is the alpha of the fill colour, not NSView's alphaValue, so subviews do not fade with
  // it.
  void setOpacity(float opacity) { alphaOpacity = opacity; }
  // Sets both values, so an earlier opacity does not linger under the new grey.
  void setGreyColor_withOpacity(float grey, float opacity) {
    setGreyColor(grey);
    setOpacity(opacity);
  }
  // These presets use the same greys as the matching opaque view classes below, but the numbers
  // are written out in both places, so a change has to be made twice.
  void setWhiteOpaque() { setGreyColor_withOpacity(1.0f, 1.0f); }
  void setLightGreyOpaque() { setGreyColor_withOpacity(0.85f, 1.0f); }
  void setGreyOpaque() { setGreyColor_withOpacity(0.75f, 1.0f); }
  void setMedGreyOpaque() { setGreyColor_withOpacity(0.5f, 1.0f); }
  void setDarkGreyOpaque() { setGreyColor_withOpacity(0.25f, 1.0f); }
  // Black here is a very dark grey, 0.05 and not 0.
  void setBlackOpaque() { setGreyColor_withOpacity(0.05f, 1.0f); }
  void setAccentColors() {
    setMedGreyOpaque();
    // Has to come second, because setMedGreyOpaque puts the opacity back to 1. The result is grey
    // 0.5 at opacity 0.25, as in NSUIAccentRoundRectView.
    setOpacity(0.25f);
  }

  void drawRect(NSRect rect) override;
  // Shapes over the bounds (the rect argument is not used).
  void drawRect_EllipseRect(NSRect rect);
  void drawRect_roundRect(NSRect rect) { drawRect_roundRect_withCorner_withFlags(rect, 0.25f, 3); }
  void drawRect_roundRectCorner10(NSRect rect) { drawRect_roundRect_withCorner_withFlags(rect, 10.0f, 3); }
  // Does the same as drawRect_roundRect_withCorner: under either name the corner is passed on
  // unchanged, with no conversion of units.
  void drawRect_roundRect_withCornerPixels(NSRect rect, float corner) { drawRect_roundRect_withCorner_withFlags(rect, corner, 3); }
  void drawRect_roundRect_withCorner(NSRect rect, float corner) { drawRect_roundRect_withCorner_withFlags(rect, corner, 3); }
  // Flags 1: the rectangle grown by half the height above and below; 2: doubled upwards; 3: the bounds.
  void drawRect_roundRect_withCorner_withFlags(NSRect rect, float corner, int flags);

  BOOL acceptsFirstResponder() override { return NO; }
  // With YES, the click that brings an inactive window forward also reaches the view as a
  // mouse-down.
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }

  // Red, green and blue, in that order. Public because free functions read them, and
  // NSUIDrawLozenge takes the array whole.
  float viewColorRGB[3] = {1, 1, 1};
  float alphaOpacity = 1;
};

// The fixed-colour views: grey and opacity, and what they draw.
enum class NSUIColorViewShape { Fill, RoundRect, Corner10, Corner10Top, Corner10Bottom, Lozenge, Circle, Stroked };

// Makes a subclass from a grey, an opacity and a shape. The hooks run from the base class down and
// the last value that is not negative wins: NSUIGreyStrokedRoundRectView starts at 1 and 1, gets 1
// and 0 from NSUITransparentView, then sets grey 0.75 and keeps opacity 0. The mark for keeping is
// negative because 0 is a real opacity. The shape is not inherited, so each class names its own.
#define NSUI_COLOR_VIEW(Name, Super, Grey, Opacity, Shape)                                  \
  class Name : public Super {                                                               \
    NS_DECLARE_CLASS(Name, Super)                                                           \
  public:                                                                                   \
    void initColorContentView() override {                                                  \
      Super::initColorContentView();                                                        \
      if ((Grey) >= 0) setGreyColor(Grey);                                                  \
      if ((Opacity) >= 0) setOpacity(Opacity);                                              \
    }                                                                                       \
    void drawRect(NSRect rect) override { NSUIDrawColorViewShape(this, NSUIColorViewShape::Shape, rect); } \
  };

// Has to be declared before the first NSUI_COLOR_VIEW line, whose inline drawRect calls it. The
// macro above is just text until then.
void NSUIDrawColorViewShape(NSUIColorContentView* view, NSUIColorViewShape shape, NSRect rect);

// -1 keeps the superclass's value (its hook runs first).
NSUI_COLOR_VIEW(NSUIWhiteOpaqueView, NSUIColorContentView, 1.0f, 1.0f, Fill)
NSUI_COLOR_VIEW(NSUILightGreyOpaqueView, NSUIColorContentView, 0.85f, 1.0f, Fill)
NSUI_COLOR_VIEW(NSUIGreyOpaqueView, NSUIColorContentView, 0.75f, 1.0f, Fill)
NSUI_COLOR_VIEW(NSUIMedGreyOpaqueView, NSUIColorContentView, 0.5f, 1.0f, Fill)
NSUI_COLOR_VIEW(NSUIDarkGreyOpaqueView, NSUIColorContentView, 0.25f, 1.0f, Fill)
NSUI_COLOR_VIEW(NSUIBlackOpaqueView, NSUIColorContentView, 0.05f, 1.0f, Fill)
NSUI_COLOR_VIEW(NSUITransparentView, NSUIColorContentView, 1.0f, 0.0f, Fill)
NSUI_COLOR_VIEW(NSUIGreyStrokedRoundRectView, NSUITransparentView, 0.75f, -1, Stroked)
NSUI_COLOR_VIEW(NSUIWhiteRoundRectView, NSUIWhiteOpaqueView, -1, -1, RoundRect)
NSUI_COLOR_VIEW(NSUIGreyRoundRectView, NSUIGreyOpaqueView, -1, -1, RoundRect)
NSUI_COLOR_VIEW(NSUIDarkGreyRoundRectView, NSUIDarkGreyOpaqueView, -1, -1, RoundRect)
NSUI_COLOR_VIEW(NSUIBlackRoundRectView, NSUIBlackOpaqueView, -1, -1, RoundRect)
NSUI_COLOR_VIEW(NSUIWhiteRoundRectViewCorner10, NSUIWhiteOpaqueView, -1, -1, Corner10)
NSUI_COLOR_VIEW(NSUIGreyRoundRectViewCorner10, NSUIGreyOpaqueView, -1, -1, Corner10)
NSUI_COLOR_VIEW(NSUIMedGreyRoundRectViewCorner10, NSUIMedGreyOpaqueView, -1, -1, Corner10)
NSUI_COLOR_VIEW(NSUIDarkGreyRoundRectViewCorner10, NSUIDarkGreyOpaqueView, -1, -1, Corner10)
NSUI_COLOR_VIEW(NSUIBlackRoundRectViewCorner10, NSUIBlackOpaqueView, -1, -1, Corner10)
NSUI_COLOR_VIEW(NSUIWhiteRoundRectTopViewCorner10, NSUIWhiteOpaqueView, -1, -1, Corner10Top)
NSUI_COLOR_VIEW(NSUIGreyRoundRectTopViewCorner10, NSUIGreyOpaqueView, -1, -1, Corner10Top)
NSUI_COLOR_VIEW(NSUIMedGreyRoundRectTopViewCorner10, NSUIMedGreyOpaqueView, -1, -1, Corner10Top)
NSUI_COLOR_VIEW(NSUIDarkGreyRoundRectTopViewCorner10, NSUIDarkGreyOpaqueView, -1, -1, Corner10Top)
NSUI_COLOR_VIEW(NSUIBlackRoundRectTopViewCorner10, NSUIBlackOpaqueView, -1, -1, Corner10Top)
NSUI_COLOR_VIEW(NSUIWhiteRoundRectBottomViewCorner10, NSUIWhiteOpaqueView, -1, -1, Corner10Bottom)
NSUI_COLOR_VIEW(NSUIGreyRoundRectBottomViewCorner10, NSUIGreyOpaqueView, -1, -1, Corner10Bottom)
NSUI_COLOR_VIEW(NSUIMedGreyRoundRectBottomViewCorner10, NSUIMedGreyOpaqueView, -1, -1, Corner10Bottom)
NSUI_COLOR_VIEW(NSUIDarkGreyRoundRectBottomViewCorner10, NSUIDarkGreyOpaqueView, -1, -1, Corner10Bottom)
NSUI_COLOR_VIEW(NSUIBlackRoundRectBottomViewCorner10, NSUIBlackOpaqueView, -1, -1, Corner10Bottom)
NSUI_COLOR_VIEW(NSUIAccentRoundRectView, NSUIColorContentView, 0.5f, 0.25f, RoundRect)
NSUI_COLOR_VIEW(NSUIAccentRoundRectViewCorner10, NSUIAccentRoundRectView, -1, -1, Corner10)
NSUI_COLOR_VIEW(NSUIBaseLozengeView, NSUIColorContentView, 0.75f, 0.8f, Lozenge)
NSUI_COLOR_VIEW(NSUIGreyLozengeView, NSUIBaseLozengeView, 0.75f, 0.8f, Lozenge)
NSUI_COLOR_VIEW(NSUIMedGreyLozengeView, NSUIBaseLozengeView, 0.5f, 0.75f, Lozenge)
NSUI_COLOR_VIEW(NSUIDarkGreyLozengeView, NSUIBaseLozengeView, 0.25f, 0.75f, Lozenge)
NSUI_COLOR_VIEW(NSUIBlackLozengeView, NSUIBaseLozengeView, 0.05f, 0.75f, Lozenge)
NSUI_COLOR_VIEW(NSUIAccentLozengeView, NSUIBaseLozengeView, 0.5f, 0.25f, Lozenge)
NSUI_COLOR_VIEW(NSUIGreyCircleView, NSUIGreyOpaqueView, -1, -1, Circle)
NSUI_COLOR_VIEW(NSUIDarkGreyCircleView, NSUIDarkGreyOpaqueView, -1, -1, Circle)
NSUI_COLOR_VIEW(NSUIBlackCircleView, NSUIBlackOpaqueView, -1, -1, Circle)

#undef NSUI_COLOR_VIEW
