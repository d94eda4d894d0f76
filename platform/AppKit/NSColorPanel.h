// NSColorPanel: the one colour panel of the application. It shows a colour as red, green and blue sliders,
// with an opacity slider when it shows alpha, and a swatch of the colour. A colour the user sets with the
// sliders goes to the panel's target as its action and into every active colour well (NSColorWell.h), and is
// posted as NSColorPanelColorDidChangeNotification; a colour set by the program goes nowhere.
#pragma once

#include "NSPanel.h"

#include <vector>

class NSColor;
class NSColorWell;
class NSSlider;

extern NSString* const NSColorPanelColorDidChangeNotification;

class NSColorPanel : public NSPanel {
  NS_DECLARE_CLASS(NSColorPanel, NSPanel)

public:
  ~NSColorPanel() override;
  // Made on first use, kept for the life of the process.
  static NSColorPanel* sharedColorPanel();
  static BOOL sharedColorPanelExists();

  NSColor* color() const { return mColor; }
  // Shows the colour (alpha 1 while alpha is not shown); no action, no wells changed.
  void setColor(NSColor* color);
  CGFloat alpha() const;
  BOOL showsAlpha() const { return mShowsAlpha; }
  void setShowsAlpha(BOOL shows);
  BOOL isContinuous() const { return mContinuous; }
  void setContinuous(BOOL continuous) { mContinuous = continuous; }
  void setTarget(id target) { mTarget = target; }  // not retained
  void setAction(SEL action) { mAction = action; }
  id target() const { return mTarget; }
  SEL action() const { return mAction; }

  // The sliders, by tag: 1 red, 2 green, 3 blue, 4 opacity (hidden while alpha is not shown).
  NSSlider* sliderWithTag(NSInteger tag) const;
  // A slider moved: the colour of the sliders is the user's.
  void sliderChanged(id sender);

private:
  void build();
  void showComponents();
  void userChangedColor(NSColor* color);
  NSColor* mColor = nullptr;  // retained
  id mTarget = nullptr;
  SEL mAction = nullptr;
  NSView* mSwatch = nullptr;  // a subview of the content view
  BOOL mShowsAlpha = NO;
  BOOL mContinuous = YES;
};

namespace AppKit {
// The wells that are active now (NSColorWell keeps the list; the panel reads it).
std::vector<NSColorWell*> ActiveColorWells();
void SetColorWellActive(NSColorWell* well, bool active);
}  // namespace AppKit
