// Gradient views: a vertical two-colour gradient, bottom to top, with a border line along the bottom edge.
// Each fixed subclass answers its own pair of colours.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIGradientView();
bool import_NSUIGradientViews();

// Keeps a start and an end colour, and the gradient and border path made from them and the frame.
// The virtual colour methods supply just the first values; after that the stored colours count,
// and setting one rebuilds the gradient.
class NSUIGradientView : public NSView {
  NS_DECLARE_CLASS(NSUIGradientView, NSView)

public:
  ~NSUIGradientView() override;
  // The class's colours, read once when the view is made.
  virtual NSColor* gradientStartingColor() const { return NSColor::grayColor(); }
  virtual NSColor* gradientEndingColor() const { return NSColor::darkGrayColor(); }
  // A new path (autoreleased) along the bottom edge of a frame of the size.
  static NSBezierPath* borderForFrameSize(NSSize size);

  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  // Sets the border colour and the class's own two colours, but builds no gradient, so
  // initGradient has to follow.
  void setDefaults();
  // Uses only the size of the rect; its origin plays no part.
  void initGradient(NSRect rect);

  NSGradient* gradient() const { return _gradient; }
  // Retains the gradient without asking for a redraw. It lasts until the next colour change, which
  // builds a new one.
  void setGradient(NSGradient* gradient);
  NSBezierPath* border() const { return _border; }
  void setBorder(NSBezierPath* border);
  NSColor* borderColor() const { return _borderColor; }
  void setBorderColor(NSColor* colour);
  NSColor* startColor() const { return _startColor; }
  void setStartColor(NSColor* colour);
  NSColor* endColor() const { return _endColor; }
  void setEndColor(NSColor* colour);

  // Tells AppKit that nothing behind the view needs drawing, which relies on the gradient covering
  // the whole bounds with opaque colours.
  BOOL isOpaque() const override { return YES; }
  void setFrameSize(NSSize size) override;
  void drawRect(NSRect rect) override;

private:
  NSGradient* _gradient = nullptr;
  NSBezierPath* _border = nullptr;
  NSColor* _borderColor = nullptr;
  NSColor* _startColor = nullptr;
  NSColor* _endColor = nullptr;
};

// Start and End are names of NSColor class methods, pasted into the calls. A new class also needs
// its NS_DEFINE_CLASS line in the source file.
#define NSUI_GRADIENT_VIEW(Name, Start, End)                                          \
  class Name : public NSUIGradientView {                                              \
    NS_DECLARE_CLASS(Name, NSUIGradientView)                                          \
  public:                                                                             \
    NSColor* gradientStartingColor() const override { return NSColor::Start(); }     \
    NSColor* gradientEndingColor() const override { return NSColor::End(); }         \
  };
// The first colour is the one at the bottom: here light grey, darkening towards the top.
NSUI_GRADIENT_VIEW(NSUIGradientLightGrayToDarkGrayView, lightGrayColor, darkGrayColor)
NSUI_GRADIENT_VIEW(NSUIGradientDarkGrayToLightGrayView, darkGrayColor, lightGrayColor)
NSUI_GRADIENT_VIEW(NSUIGradientGrayToDarkGrayView, grayColor, darkGrayColor)
NSUI_GRADIENT_VIEW(NSUIGradientDarkGrayToGrayView, darkGrayColor, grayColor)
NSUI_GRADIENT_VIEW(NSUIGradientLightGrayToGrayView, lightGrayColor, grayColor)
NSUI_GRADIENT_VIEW(NSUIGradientGrayToLightGrayView, grayColor, lightGrayColor)
NSUI_GRADIENT_VIEW(NSUIGradientBlackToDarkGrayView, blackColor, darkGrayColor)
NSUI_GRADIENT_VIEW(NSUIGradientDarkGrayToBlackView, darkGrayColor, blackColor)
#undef NSUI_GRADIENT_VIEW
