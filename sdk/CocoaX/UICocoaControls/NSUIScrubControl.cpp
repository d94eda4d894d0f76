/*
 * Turns mouse positions along a strip into small corrections to a slider's position. mouseDown
 * records the slider's position as the base and runs a modal mouse loop, whose callbacks reach
 * scrubFromPoint; that stores the fine value and sends the action, during which normalValue gives
 * base and offset combined. After the loop the fine value returns to the middle and normalValue is
 * the slider's again.
 */
#include "NSUIScrubControl.h"

#include "NSControl_NormalValue.h"

#include <CocoaX/UICocoaViews/NSUIDrawLozenge.h>
#include <CoreX/CoreMachDebugLog.h>

#include <algorithm>

bool import_NSUIScrubControl() {
  const bool ok = import_NSControl_NormalValue();
  if (!ok) _CoreMachDebugVerifyBody("import_NSUIScrubControl", __FILE__, 13, " code : import_NSControl_NormalValue()");
  return import_NSUIDrawLozenge();
}

namespace {
void ScrubFromRecord(NSUIScrubControl* view, NSViewModalMouse* record) { view->scrubFromPoint(record->point); }
}  // namespace

NS_DEFINE_CLASS(NSUIScrubControl, c) {
  c.property("_grossSlider", &NSUIScrubControl::grossSlider, &NSUIScrubControl::setGrossSlider);
  c.property("normalValue", &NSUIScrubControl::normalValue, &NSUIScrubControl::setNormalValue);
  c.method("combinedNormalValue", &NSUIScrubControl::combinedNormalValue);
  c.method("defaultValue", &NSUIScrubControl::defaultValue);
  // The four phases share one handler, so a press without a move already scrubs and sends the
  // action.
  c.method("modalMouseBegin:", &ScrubFromRecord);
  c.method("modalMouseMove:", &ScrubFromRecord);
  c.method("modalMouseUp:", &ScrubFromRecord);
  c.method("modalMouseEnd:", &ScrubFromRecord);
}

void NSUIScrubControl::setNormalValue(double value) { mFineNormalValue = std::clamp(value, 0.0, 1.0); }

// With a base of 0.3 the right end gives (1 - 0.5) / 50 = 0.01 and so 0.31, and the middle gives
// 0.3 itself. With a base of 0.005 the left end would give -0.005, which becomes 0.
double NSUIScrubControl::combinedNormalValue() const {
  const double fine = std::clamp(double(float(mFineNormalValue)), 0.0, 1.0);
  // The slider's end plus the offset would pass the movie's ends: the sum is kept within them.
  return std::clamp((fine - 0.5) / 50 + mGrossNormalValue, 0.0, 1.0);
}

double NSUIScrubControl::defaultValue() const {
  return mGrossSlider ? mGrossSlider->normalValue() : 0;
}

double NSUIScrubControl::normalValue() const { return mMouseDownInSelf ? combinedNormalValue() : defaultValue(); }

void NSUIScrubControl::scrubFromPoint(NSPoint point) {
  const NSRect b = bounds();
  // The test avoids dividing by a zero width; the action is still sent, with the fine value
  // unchanged. A point outside the strip is clamped by setNormalValue.
  if (b.size.width > 0) setNormalValue((point.x - b.origin.x) / b.size.width);
  performTargetActionWithObject(this);
}

void NSUIScrubControl::mouseDown(NSEvent* event) {
  mMouseDownInSelf = YES;
  // The base is read once, before the loop. If it were read again on each move, an action that
  // moves the slider would make the offsets add up.
  mGrossNormalValue = mGrossSlider ? mGrossSlider->normalSliderValue() : 0;
  NSViewModalMouse record;
  // The resets below rely on this call handling the whole drag before it returns.
  NSView_ModalMouse::mouseDown_withEvent(this, &record, event);
  mMouseDownInSelf = NO;
  mGrossNormalValue = 0;
  mFineNormalValue = 0.5;
}

void NSUIScrubControl::drawRect(NSRect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef c = context->CGContext();
  const NSRect b = bounds();
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  NSUIDrawLozenge(c, b.origin.x, b.origin.y, b.size.width, b.size.height, grey, 0.5);
  CGContextSaveGState(c);
  CGContextSetRGBStrokeColor(c, 0.5, 0.5, 0.5, 0.5);
  CGContextSetLineWidth(c, 1);
  const CGPoint line[2] = {{NSMidX(b), NSMinY(b) + 1}, {NSMidX(b), NSMaxY(b) - 1}};
  CGContextStrokeLineSegments(c, line, 2);
  CGContextRestoreGState(c);
}
