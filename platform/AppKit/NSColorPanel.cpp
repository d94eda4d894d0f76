/*
 * Builds one shared panel and moves colours through it in two directions. A colour set by the
 * program goes through setColor, which converts it to calibrated RGB, stores it in mColor and
 * refreshes the sliders and the swatch. A slider move runs the other way: sliderChanged reads the
 * sliders into a new colour, and userChangedColor stores it by the same setColor before it tells
 * the target, the active wells and the notification's observers. The views are found again by tag,
 * so build must have run before a slider can report.
 */
#include "NSColorPanel.h"

#include "NSApplication.h"
#include "NSColor.h"
#include "NSColorWell.h"
#include "NSGraphicsContext.h"
#include "NSSlider.h"
#include "NSTextField.h"

NSString* const NSColorPanelColorDidChangeNotification = NSString::constant("NSColorPanelColorDidChangeNotification");

namespace {

// The panel's swatch: its colour over checks, so that opacity shows.
class NSColorPanelSwatch : public NSView {
  NS_DECLARE_CLASS(NSColorPanelSwatch, NSView)

public:
  // Not retained; while it is null the swatch draws only its checks and frame.
  NSColorPanel* panel = nullptr;  // the owner
  void drawRect(NSRect) override {
    const NSRect b = bounds();
    const CGFloat cell = 8;
    // A cell is drawn as long as its origin lies inside, and the intersection trims what sticks
    // out. The 240 by 50 swatch made in build takes 30 columns and 7 rows, the last row starting
    // at 48 and cut to 2 points.
    for (int row = 0; row * cell < b.size.height; ++row)
      for (int column = 0; column * cell < b.size.width; ++column) {
        ((row + column) % 2 ? NSColor::lightGrayColor() : NSColor::whiteColor())->setFill();
        NSRectFill(NSIntersectionRect(b, NSMakeRect(column * cell, row * cell, cell, cell)));
      }
    if (NSColor* color = panel ? panel->color() : nil) {
      color->setFill();
      NSRectFill(b);
    }
    NSColor::darkGrayColor()->setFill();
    NSFrameRect(b);
  }
};

// Lets sharedColorPanelExists answer without creating the panel as a side effect.
bool sPanelMade = false;

// kTop is the space above the slider rows. The content height is 70 + 4 * 26 + 10 = 184, and the
// swatch spans 124 to 174, which leaves 10 points above it.
constexpr CGFloat kWidth = 260, kRow = 26, kTop = 70;
const char* const kLabels[] = {"Red", "Green", "Blue", "Opacity"};

}  // namespace

NS_DEFINE_CLASS(NSColorPanelSwatch, c) {}

NS_DEFINE_CLASS(NSColorPanel, c) {
  c.classMethod("sharedColorPanel", &NSColorPanel::sharedColorPanel);
  c.property("color", &NSColorPanel::color, &NSColorPanel::setColor);
  c.property("showsAlpha", &NSColorPanel::showsAlpha, &NSColorPanel::setShowsAlpha);
  c.method("sliderChanged:", &NSColorPanel::sliderChanged);
}

NSColorPanel::~NSColorPanel() {
  if (mColor) mColor->release();
}

namespace {

NSColorPanel* MakeSharedColorPanel() {
  const NSRect frame = NSMakeRect(0, 0, kWidth, kTop + 4 * kRow + 10);
  const NSWindowStyleMask style = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskUtilityWindow;
  auto* panel = static_cast<NSColorPanel*>(
      NSColorPanel::alloc()->initWithContentRect_styleMask_backing_defer(frame, style, NSBackingStoreBuffered, YES));
  panel->setTitle("Colors"_ns);
  panel->setFloatingPanel(YES);
  panel->setHidesOnDeactivate(YES);
  panel->MakeImmortal();
  sPanelMade = true;
  return panel;
}

}  // namespace

NSColorPanel* NSColorPanel::sharedColorPanel() {
  // The static local runs the lambda once, on the first call. build must not call sharedColorPanel
  // itself, because re-entering this initialisation is undefined in C++.
  static NSColorPanel* const sPanel = [] {
    NSColorPanel* panel = MakeSharedColorPanel();
    panel->build();
    return panel;
  }();
  return sPanel;
}

BOOL NSColorPanel::sharedColorPanelExists() { return sPanelMade ? YES : NO; }

void NSColorPanel::build() {
  NSView* content = contentView();
  auto* swatch = static_cast<NSColorPanelSwatch*>(NSColorPanelSwatch::alloc()->initWithFrame(
      NSMakeRect(10, 4 * kRow + 20, kWidth - 20, kTop - 20)));
  swatch->panel = this;
  content->addSubview(swatch);
  mSwatch = swatch;
  // The content view's reference keeps the swatch alive from here on; mSwatch is a plain pointer
  // that holds only while the swatch stays a subview.
  swatch->release();
  for (NSInteger tag = 1; tag <= 4; ++tag) {
    // Tag 1 gets the highest row, y = 3 * 26 + 10 = 88, and tag 4 the lowest, y = 10.
    const CGFloat y = (4 - tag) * kRow + 10;
    NSTextField* label = NSTextField::labelWithString(NSString::stringWithUTF8String(kLabels[tag - 1]));
    label->setFrame(NSMakeRect(10, y, 60, 20));
    // Labels are tagged 101 to 104 so that they never collide with the sliders' 1 to 4;
    // setShowsAlpha looks up 104 to hide the opacity label with its slider.
    label->setTag(100 + tag);
    content->addSubview(label);
    auto* slider = static_cast<NSSlider*>(NSSlider::alloc()->initWithFrame(NSMakeRect(70, y, kWidth - 80, 20)));
    slider->setMinValue(0);
    slider->setMaxValue(1);
    slider->setTag(tag);
    slider->setContinuous(YES);
    slider->setTarget(this);
    slider->setAction("sliderChanged:"_sel);
    content->addSubview(slider);
    slider->release();
  }
  mColor = static_cast<NSColor*>(NSColor::whiteColor()->retain());
  setShowsAlpha(NO);
}

NSSlider* NSColorPanel::sliderWithTag(NSInteger tag) const {
  return dynamic_cast<NSSlider*>(contentView()->viewWithTag(tag));
}

CGFloat NSColorPanel::alpha() const { return mShowsAlpha && mColor ? mColor->alphaComponent() : 1; }

void NSColorPanel::setColor(NSColor* color) {
  NSColor* rgb = color ? color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nil;
  if (!rgb) return;  // a pattern has no components to show
  // setShowsAlpha relies on this line to make the current colour opaque when alpha is switched
  // off.
  if (!mShowsAlpha) rgb = rgb->colorWithAlphaComponent(1);
  // Retained before the old colour is released, since both may be the same object: setShowsAlpha
  // passes mColor itself.
  rgb->retain();
  if (mColor) mColor->release();
  mColor = rgb;
  showComponents();
}

void NSColorPanel::setShowsAlpha(BOOL shows) {
  mShowsAlpha = shows;
  if (NSSlider* opacity = sliderWithTag(4)) opacity->setHidden(!shows);
  if (NSView* label = contentView()->viewWithTag(104)) label->setHidden(!shows);
  // mShowsAlpha is already NO here, so setColor turns an alpha of 0.4 into 1. The earlier alpha is
  // not kept, and showing alpha again does not bring it back.
  if (!shows && mColor && mColor->alphaComponent() < 1) setColor(mColor);
}

void NSColorPanel::showComponents() {
  const CGFloat values[] = {mColor->redComponent(), mColor->greenComponent(), mColor->blueComponent(),
                            mColor->alphaComponent()};
  for (NSInteger tag = 1; tag <= 4; ++tag)
    if (NSSlider* slider = sliderWithTag(tag)) slider->setDoubleValue(values[tag - 1]);
  if (mSwatch) mSwatch->setNeedsDisplay(YES);
}

// Ignores which slider moved and reads them all. With red 1, green 0.5, blue 0 and alpha hidden,
// the colour is (1, 0.5, 0, 1), whatever the opacity slider holds.
void NSColorPanel::sliderChanged(id) {
  auto value = [&](NSInteger tag) { return sliderWithTag(tag)->doubleValue(); };
  userChangedColor(NSColor::colorWithCalibratedRed_green_blue_alpha(value(1), value(2), value(3),
                                                                     mShowsAlpha ? value(4) : 1));
}

// The colour is stored first because the wells, and a target that asks its sender, read it back
// from the panel. The loop runs over a copy of the active list, so a well that is activated or
// deactivated by an action does not disturb the iteration.
void NSColorPanel::userChangedColor(NSColor* color) {
  setColor(color);
  if (mTarget && mAction && NSApp) NSApp->sendAction_to_from(mAction, mTarget, this);
  for (NSColorWell* well : AppKit::ActiveColorWells()) well->takeColorFrom(this);
  NSNotificationCenter::defaultCenter()->postNotificationName_object(NSColorPanelColorDidChangeNotification, this);
}
