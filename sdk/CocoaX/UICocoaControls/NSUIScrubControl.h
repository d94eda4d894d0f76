// NSUIScrubControl: a horizontal strip for fine positioning around a movie slider. While the mouse is down
// in it, its value is the slider's position plus a fine offset of at most +-0.01 taken from where the
// mouse is along the strip, and every move sends its action at once; otherwise its value is the slider's.
#pragma once

#include "NSUIMovieSlider.h"
#include "NSUITargetActionView.h"

#include <CocoaX/UICocoaMouseKeys/NSView_ModalMouse.h>

bool import_NSUIScrubControl();

class NSUIScrubControl : public NSUITargetActionView {
  NS_DECLARE_CLASS(NSUIScrubControl, NSUITargetActionView)

public:
  void awakeFromNib() override { mMouseDownInSelf = NO; }
  NSUIMovieSlider* grossSlider() const { return mGrossSlider; }
  void setGrossSlider(NSUIMovieSlider* slider) { mGrossSlider = slider; }  // outlet, not retained

  // The fine value, clamped to 0..1.
  void setNormalValue(double value);
  // Gross value + (fine - 0.5) / 50, kept within 0..1.
  double combinedNormalValue() const;
  double defaultValue() const;
  double normalValue() const;
  void scrubFromPoint(NSPoint point);
  void mouseDown(NSEvent* event) override;
  void drawRect(NSRect dirtyRect) override;

  double fineNormalValue() const { return mFineNormalValue; }
  double grossNormalValue() const { return mGrossNormalValue; }
  BOOL isMouseDownInSelf() const { return mMouseDownInSelf; }

private:
  NSUIMovieSlider* mGrossSlider = nullptr;
  double mFineNormalValue = 0.5;
  double mGrossNormalValue = 0;
  BOOL mMouseDownInSelf = NO;
};
