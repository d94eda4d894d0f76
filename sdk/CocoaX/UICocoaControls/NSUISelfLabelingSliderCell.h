// NSUISelfLabelingSliderCell: a slider cell that renders itself whole into one image (a knob face and a
// translucent lozenge carrying "name   value") and composites it into the control, so the label rides
// over the track. The knob face is remade only when the knob's size changes.
#pragma once

#include <AppKit/AppKit.h>
#include <CocoaX/CocoaQuartzUI/NUCIButtonImage.h>

bool import_NSUISelfLabelingSliderCell();

// The optional label source of a cell: controlCell:descriptionForValue: (cell, value object) -> string.
class protocol_NSUIControlCellDelegate {
public:
  virtual ~protocol_NSUIControlCellDelegate() = default;
};

// The knob face, a control face (NUCIControlImage): for state 1 a disc marked in the face's grey mask and
// shaded through it from black at the top to white at the bottom, with a thin highlight bar across its
// middle; for any other state a translucent white square.
class NSUISelfLabelingSliderKnobImage : public NUCIControlImage {
  NS_DECLARE_CLASS(NSUISelfLabelingSliderKnobImage, NUCIControlImage)

public:
  void drawInRect_forState(CGRect rect, NSInteger state) override;
};

class NSUISelfLabelingSliderCell : public NSSliderCell {
  NS_DECLARE_CLASS(NSUISelfLabelingSliderCell, NSSliderCell)

public:
  ~NSUISelfLabelingSliderCell() override;
  id initTextCell(NSString* string) override;
  id initWithCoder(NSCoder* coder) override;
  NSUISelfLabelingSliderCell* initWithCopyOfSliderCell(NSSliderCell* cell);
  static NSUISelfLabelingSliderCell* sliderCellWithCopyOfSliderCell(NSSliderCell* cell);
  void copyAttributesFrom(NSSliderCell* cell);
  void setDefaultAttributes();

  NSImage* createCoolKnobImageForSize(NSSize size);
  void updateKnobImageForKnobRect_cellFrame(NSRect knobRect, NSRect frame);
  NSString* descriptiveSelfLabelWithString_value(NSString* string, id value);
  // Autoreleased; nil when the rectangle is empty.
  NSImage* horizontalImageWithText_imageRect(NSString* text, NSRect rect);
  void drawKnobImage_knobRect_horizontal(NSImage* image, NSRect knobRect, BOOL horizontal);
  // Autoreleased; nil when there is nothing to draw.
  NSImage* sliderCellImage_flipped(NSRect frame, BOOL flipped);
  void drawWithFrame_inView(NSRect frame, NSView* view) override;
  BOOL continueTracking_at_inView(NSPoint last, NSPoint current, NSView* view) override;
  BOOL isOpaque() const { return NO; }
  void drawBarInside_flipped(NSRect, BOOL) override {}
  void drawKnob(NSRect) override {}
  void drawKnob() override {}

  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // not retained
  NSColor* selfLabelTextColor() const { return mSelfLabelTextColor; }
  void setSelfLabelTextColor(NSColor* color);
  NSString* selfLabel() const { return mSelfLabel; }
  void setSelfLabel(NSString* label);
  NSImage* coolKnobImage() const { return mCoolKnobImage; }
  void setCoolKnobImage(NSImage* image);
  NSSize coolKnobImageSize() const { return mCoolKnobImageSize; }
  void setCoolKnobImageSize(NSSize size) { mCoolKnobImageSize = size; }
  float lozengeGrey() const { return mLozengeGrey; }
  void setLozengeGrey(float grey) { mLozengeGrey = grey; }
  float lozengeAlpha() const { return mLozengeAlpha; }
  void setLozengeAlpha(float alpha) { mLozengeAlpha = alpha; }
  float lozengeMargin() const { return mLozengeMargin; }
  void setLozengeMargin(float margin) { mLozengeMargin = margin; }

private:
  id mDelegate = nullptr;
  NSColor* mSelfLabelTextColor = nullptr;
  NSString* mSelfLabel = nullptr;
  NSImage* mCoolKnobImage = nullptr;
  NSSize mCoolKnobImageSize{};
  float mLozengeGrey = 0.75f;
  float mLozengeAlpha = 0.125f;
  float mLozengeMargin = 1.0f;
};
