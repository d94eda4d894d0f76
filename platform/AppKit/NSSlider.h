// NSSlider and NSSliderCell: a value between a minimum and a maximum (0 and 1 by default), chosen by
// dragging a round knob along a bar; vertical when the control is taller than wide (minimum at the bottom).
// Continuous by default: the action goes out as the knob moves. Pressing the bar moves the knob there;
// pressing the knob drags it from where it was grabbed.
#pragma once

#include "NSControl.h"

typedef NSUInteger NSSliderType;
enum : NSSliderType { NSSliderTypeLinear = 0, NSSliderTypeCircular = 1 };

class NSSliderCell : public NSActionCell {
  NS_DECLARE_CLASS(NSSliderCell, NSActionCell)

public:
  id initTextCell(NSString* string) override;
  // Also "minValue", "maxValue", "numberOfTickMarks", "tickMarkPosition", "allowsTickMarkValuesOnly",
  // "altIncrementValue", "vertical", "sliderType" and "knobThickness".
  id initWithCoder(NSCoder* coder) override;

  double minValue() const { return mMin; }
  void setMinValue(double value) { mMin = value; }
  double maxValue() const { return mMax; }
  void setMaxValue(double value) { mMax = value; }
  // Values are kept within the range (a range whose ends are swapped keeps the minimum).
  void setObjectValue(id value) override;
  void setDoubleValue(double value) override;
  // 20 points for the regular control size, 16 small, 12 mini, unless set (0 goes back to the size's).
  CGFloat knobThickness() const;
  void setKnobThickness(CGFloat thickness) { mKnobThickness = thickness > 0 ? thickness : 0; }
  // Recorded; every slider here is drawn and tracked as a linear one.
  NSSliderType sliderType() const { return mSliderType; }
  void setSliderType(NSSliderType type) { mSliderType = type; }
  // -1 lets the frame decide.
  NSInteger isVertical() const { return mVertical; }
  void setVertical(BOOL vertical) { mVertical = vertical ? 1 : 0; }
  double altIncrementValue() const { return mAltIncrement; }
  void setAltIncrementValue(double value) { mAltIncrement = value; }

  NSInteger numberOfTickMarks() const { return mTickMarks; }
  void setNumberOfTickMarks(NSInteger count) { mTickMarks = count < 0 ? 0 : count; }
  NSInteger tickMarkPosition() const { return mTickMarkPosition; }
  void setTickMarkPosition(NSInteger position) { mTickMarkPosition = position; }
  BOOL allowsTickMarkValuesOnly() const { return mTickValuesOnly; }
  void setAllowsTickMarkValuesOnly(BOOL only) { mTickValuesOnly = only; }
  double tickMarkValueAtIndex(NSInteger index) const;
  // The value itself when there are no tick marks.
  double closestTickMarkValueToValue(double value) const;
  // Where tick mark `index` is drawn in the frame last drawn or tracked in.
  NSRect rectOfTickMarkAtIndex(NSInteger index) const;

  // The frame last drawn or tracked in (the control's bounds before that).
  NSRect trackFrame() const { return geometryFrame(); }
  virtual NSRect drawingRectForBounds(NSRect bounds) const { return bounds; }
  virtual NSSize cellSizeForBounds(NSRect bounds) const;
  virtual NSRect knobRectFlipped(BOOL flipped) const;
  NSRect barRectFlipped(BOOL flipped) const;
  virtual void drawBarInside_flipped(NSRect rect, BOOL flipped);
  virtual void drawKnob(NSRect knobRect);
  virtual void drawKnob();
  void drawWithFrame_inView(NSRect frame, NSView* view) override;
  NSSize cellSize() const override;

  // Tracks in the given frame (a cell of a control gets the control's bounds, an attached cell its own frame).
  BOOL trackMouse_inRect_ofView_untilMouseUp(NSEvent* event, NSRect frame, NSView* view, BOOL untilMouseUp) override;
  BOOL startTrackingAt_inView(NSPoint point, NSView* view) override;
  BOOL continueTracking_at_inView(NSPoint last, NSPoint current, NSView* view) override;
  static BOOL prefersTrackingUntilMouseUp() { return YES; }
  BOOL tracksUntilMouseUp() const override { return prefersTrackingUntilMouseUp(); }

private:
  bool vertical(NSRect frame) const;
  NSRect geometryFrame() const;
  // Where the knob's centre lies along the bar for a value, and back.
  CGFloat positionForValue(double value, NSRect frame, BOOL flipped) const;
  double valueForPosition(CGFloat position, NSRect frame, BOOL flipped) const;
  // The value under the mouse, on a tick mark when the cell keeps to them.
  double trackedValue(CGFloat position, BOOL flipped) const;
  NSRect mTrackFrame{};  // the frame the cell was last drawn or tracked in
  double mMin = 0;
  double mMax = 1;
  double mAltIncrement = 0;
  CGFloat mKnobThickness = 0;
  NSSliderType mSliderType = NSSliderTypeLinear;
  NSInteger mVertical = -1;
  NSInteger mTickMarks = 0;
  NSInteger mTickMarkPosition = 0;
  BOOL mTickValuesOnly = NO;
  BOOL mFrameGiven = NO;  // while trackMouse: runs with a frame of its own
  CGFloat mGrabOffset = 0;  // from the knob's centre, while dragging the knob
};

class NSSlider : public NSControl {
  NS_DECLARE_CLASS(NSSlider, NSControl)

public:
  NSSliderCell* sliderCell() const { return dynamic_cast<NSSliderCell*>(cell()); }
  double minValue() const;
  void setMinValue(double value);
  double maxValue() const;
  void setMaxValue(double value);
  CGFloat knobThickness() const;
  BOOL isVertical() const;
  double altIncrementValue() const;
  void setAltIncrementValue(double value);
  BOOL acceptsFirstMouse(NSEvent* event) override { return YES; }
};
