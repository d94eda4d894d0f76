// NSUICrossFaderSliderCell: the cross-fader's cell. It draws the track as two nested dark lozenges and the
// knob as the hardware button face (NU70sHardwareButtonImage) made once at 96 x 96 pixels with the picture
// named after the cell's class in its centre, scaled into a square of the frame's height.
#pragma once

#include <AppKit/AppKit.h>

#include <mutex>

bool import_NSUICrossFaderSliderCell();

class NSUICrossFaderSliderCell : public NSSliderCell {
  NS_DECLARE_CLASS(NSUICrossFaderSliderCell, NSSliderCell)

public:
  ~NSUICrossFaderSliderCell() override;
  id initTextCell(NSString* string) override;  // init comes here
  id initWithCoder(NSCoder* coder) override;
  void setDefaultAttributes();
  // The name the knob's face image is looked up by: the cell's own class name.
  NSString* knobImageName() const;

  void drawWithFrame_inView(NSRect frame, NSView* view) override;
  void drawBarInside_flipped(NSRect rect, BOOL flipped) override;
  NSRect knobRectFlipped(BOOL flipped) const override;
  void drawKnob(NSRect knobRect) override;
  NSSize cellSizeForBounds(NSRect bounds) const override;
  BOOL continueTracking_at_inView(NSPoint last, NSPoint current, NSView* view) override;

  NSImage* fadeKnob() const;  // autoreleased
  void setFadeKnob(NSImage* image);
  NSRect maxRect() const;
  void setMaxRect(NSRect rect);

private:
  mutable std::mutex mLock;  // the accessors are atomic
  NSImage* mFadeKnob = nullptr;
  NSRect mMaxRect{};  // the frame of the last draw
};
