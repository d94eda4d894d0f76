/*
 * Holds one value object for a control and derives everything else from it: the string, double and
 * integer readers convert that object on demand, and their setters box the argument and pass it to
 * setObjectValue. Drawing and measuring share textAttributes, so a title is measured with the font
 * it is drawn in. Mouse tracking runs a nested event loop that calls the start, continue and stop
 * hooks in turn, then setNextState and sendAction. The action goes through the control view when
 * that is an NSControl, else through NSApp. Font, colours, image and value are owned by the cell;
 * the control view is not.
 */
#include "NSCell.h"

#include "NSApplication.h"
#include "NSColor.h"
#include "NSControl.h"
#include "NSFont.h"
#include "NSImage.h"
#include "NSKeyValueBinding.h"
#include "NSStringDrawing.h"

#include <cmath>

NS_DEFINE_CLASS(NSCell, c) {
  c.property("objectValue", &NSCell::objectValue, &NSCell::setObjectValue);
  c.property("stringValue", &NSCell::stringValue, &NSCell::setStringValue);
  c.property("doubleValue", &NSCell::doubleValue, &NSCell::setDoubleValue);
  c.property("floatValue", &NSCell::floatValue, &NSCell::setFloatValue);
  c.property("intValue", &NSCell::intValue, &NSCell::setIntValue);
  c.property("integerValue", &NSCell::integerValue, &NSCell::setIntegerValue);
  c.property("title", &NSCell::title, &NSCell::setTitle);
  c.property("state", &NSCell::state, &NSCell::setState);
  c.property("target", &NSCell::target, &NSCell::setTarget);
  c.property("action", &NSCell::action, &NSCell::setAction);
  c.property("tag", &NSCell::tag, &NSCell::setTag);
  c.property("controlTint", &NSCell::controlTint, &NSCell::setControlTint);
  c.method("isEnabled", &NSCell::isEnabled);
  c.method("setEnabled:", &NSCell::setEnabled);
  c.method("takeDoubleValueFrom:", &NSCell::takeDoubleValueFrom);
  c.method("takeFloatValueFrom:", &NSCell::takeFloatValueFrom);
  c.method("takeIntValueFrom:", &NSCell::takeIntValueFrom);
  c.method("takeIntegerValueFrom:", &NSCell::takeIntegerValueFrom);
  c.method("takeStringValueFrom:", &NSCell::takeStringValueFrom);
  c.method("takeObjectValueFrom:", &NSCell::takeObjectValueFrom);
  c.method("performClick:", &NSCell::performClick);
}

NS_DEFINE_CLASS(NSActionCell, c) {}

namespace {

// The sender's value by selector, as a number or string object (nil when it answers neither).
id ValueOf(id sender, SEL selector) {
  // The nil result does double duty: the sender is nil or lacks the selector, or it answered nil.
  // Callers take both as "leave my value alone".
  return sender && sender->respondsToSelector(selector) ? sender->performSelector(selector) : nil;
}

}  // namespace

NSCell::~NSCell() {
  AppKit::UnbindAll(this);  // a bound cell (a matrix cell) that goes leaves no binding behind
  if (mObjectValue) mObjectValue->release();
  if (mFont) mFont->release();
  if (mTextColor) mTextColor->release();
  if (mImage) mImage->release();
}

id NSCell::init() { return initTextCell(""_ns); }

id NSCell::initTextCell(NSString* string) {
  if (!NSObject::init()) return nil;
  mType = NSTextCellType;
  setStringValue(string);
  return this;
}

id NSCell::initImageCell(NSImage* image) {
  if (!NSObject::init()) return nil;
  mType = NSImageCellType;
  setImage(image);
  return this;
}

// The value keys are read in a fixed order and, in a plain cell, all write the same object, so the
// last one present wins: a nib with stringValue "5" and doubleValue 7 ends up holding the number
// 7. Keys that are absent keep the defaults set by the member initialisers and initTextCell.
id NSCell::initWithCoder(NSCoder* coder) {
  if (!initTextCell(""_ns)) return nil;
  if (coder->containsValueForKey("objectValue"_ns)) setObjectValue(coder->decodeObjectForKey("objectValue"_ns));
  if (coder->containsValueForKey("stringValue"_ns))
    setStringValue(dynamic_cast<NSString*>(coder->decodeObjectForKey("stringValue"_ns)));
  if (coder->containsValueForKey("title"_ns)) setTitle(dynamic_cast<NSString*>(coder->decodeObjectForKey("title"_ns)));
  if (coder->containsValueForKey("doubleValue"_ns)) setDoubleValue(coder->decodeDoubleForKey("doubleValue"_ns));
  if (coder->containsValueForKey("enabled"_ns)) mEnabled = coder->decodeBoolForKey("enabled"_ns);
  if (coder->containsValueForKey("continuous"_ns)) mContinuous = coder->decodeBoolForKey("continuous"_ns);
  if (coder->containsValueForKey("state"_ns)) mState = coder->decodeIntegerForKey("state"_ns);
  if (coder->containsValueForKey("alignment"_ns)) mAlignment = NSTextAlignment(coder->decodeIntegerForKey("alignment"_ns));
  if (coder->containsValueForKey("fontSize"_ns)) setFont(NSFont::systemFontOfSize(coder->decodeDoubleForKey("fontSize"_ns)));
  if (coder->containsValueForKey("editable"_ns)) mEditable = coder->decodeBoolForKey("editable"_ns);
  if (coder->containsValueForKey("selectable"_ns)) mSelectable = coder->decodeBoolForKey("selectable"_ns);
  if (coder->containsValueForKey("bordered"_ns)) mBordered = coder->decodeBoolForKey("bordered"_ns);
  if (coder->containsValueForKey("bezeled"_ns)) mBezeled = coder->decodeBoolForKey("bezeled"_ns);
  if (coder->containsValueForKey("controlSize"_ns)) setControlSize(NSControlSize(coder->decodeIntegerForKey("controlSize"_ns)));
  if (coder->containsValueForKey("focusRingType"_ns))
    mFocusRingType = NSFocusRingType(coder->decodeIntegerForKey("focusRingType"_ns));
  // No key check is needed here: the cast turns anything that is not a colour into null, and the
  // text colour then stays unset.
  if (auto* color = dynamic_cast<NSColor*>(coder->decodeObjectForKey("textColor"_ns))) setTextColor(color);
  return this;
}

// ---- Values

void NSCell::setObjectValue(id value) {
  // Copied before the old value is released, because the argument may be the very object the cell
  // holds, as in setObjectValue(objectValue()). The cell owns the copy, so later changes to a
  // mutable original do not reach it.
  id copy = value ? value->copy() : nullptr;
  if (mObjectValue) mObjectValue->release();
  mObjectValue = copy;
}

// A string value is handed out as the cell's own object, without a retain, so a caller that needs
// it beyond the next setObjectValue must retain it. An empty cell answers an empty string, not
// nil.
NSString* NSCell::stringValue() const {
  if (auto* string = dynamic_cast<NSString*>(mObjectValue)) return string;
  if (auto* number = dynamic_cast<NSNumber*>(mObjectValue)) return number->stringValue();
  return mObjectValue ? mObjectValue->description() : NSString::string();
}

void NSCell::setStringValue(NSString* string) { setObjectValue(string ? string : NSString::string()); }

double NSCell::doubleValue() const {
  if (auto* number = dynamic_cast<NSNumber*>(mObjectValue)) return number->doubleValue();
  if (auto* string = dynamic_cast<NSString*>(mObjectValue)) return string->doubleValue();
  return 0;
}

void NSCell::setDoubleValue(double value) { setObjectValue(NSNumber::numberWithDouble(value)); }

// Conversion happens on reading and leaves the stored object as it was: a cell set to 2.7 answers
// 2 here and still 2.7 from doubleValue. Values that are neither number nor string count as 0.
NSInteger NSCell::integerValue() const {
  if (auto* number = dynamic_cast<NSNumber*>(mObjectValue)) return number->integerValue();
  if (auto* string = dynamic_cast<NSString*>(mObjectValue)) return string->integerValue();
  return 0;
}

void NSCell::setIntegerValue(NSInteger value) { setObjectValue(NSNumber::numberWithInteger(value)); }

void NSCell::takeDoubleValueFrom(id sender) {
  if (id v = ValueOf(sender, "doubleValue"_sel)) setDoubleValue(NS::UnboxDouble(v));
}
void NSCell::takeFloatValueFrom(id sender) {
  if (id v = ValueOf(sender, "floatValue"_sel)) setFloatValue(float(NS::UnboxDouble(v)));
}
void NSCell::takeIntValueFrom(id sender) {
  if (id v = ValueOf(sender, "intValue"_sel)) setIntValue(int(NS::UnboxInteger(v)));
}
void NSCell::takeIntegerValueFrom(id sender) {
  if (id v = ValueOf(sender, "integerValue"_sel)) setIntegerValue(NSInteger(NS::UnboxInteger(v)));
}
void NSCell::takeStringValueFrom(id sender) {
  // An answer that is not a string becomes null in the cast, and setStringValue turns that into
  // the empty string.
  if (id v = ValueOf(sender, "stringValue"_sel)) setStringValue(dynamic_cast<NSString*>(v));
}
void NSCell::takeObjectValueFrom(id sender) {
  // ValueOf is not used because nil is a valid object value: a sender that holds nil clears this
  // cell, while one without the selector leaves it unchanged.
  if (sender && sender->respondsToSelector("objectValue"_sel)) setObjectValue(sender->performSelector("objectValue"_sel));
}

void NSCell::setTarget(id) {
  NS::Raise(NSInternalInconsistencyException, "a plain cell has no target; use an action cell");
}

void NSCell::setAction(SEL) {
  NS::Raise(NSInternalInconsistencyException, "a plain cell has no action; use an action cell");
}

void NSCell::setTag(NSInteger) { NS::Raise(NSInternalInconsistencyException, "a plain cell has no tag; use an action cell"); }

void NSCell::setState(NSControlStateValue state) {
  // Mixed is -1, below on, so the upper bound in the next branch would not catch it and it needs a
  // test of its own. A state of 3 becomes 1; mixed becomes on unless the cell allows it.
  if (state == NSControlStateValueMixed && !mAllowsMixedState) state = NSControlStateValueOn;
  else if (state > NSControlStateValueOn) state = NSControlStateValueOn;
  mState = state;
}

// Only computes the successor and stores nothing. With mixed allowed the cycle is off, on, mixed,
// off; without it, off, on, off. The default branch brings mixed back to off.
NSControlStateValue NSCell::nextState() const {
  switch (mState) {
    case NSControlStateValueOff: return NSControlStateValueOn;
    case NSControlStateValueOn: return mAllowsMixedState ? NSControlStateValueMixed : NSControlStateValueOff;
    default: return NSControlStateValueOff;
  }
}

void NSCell::setEditable(BOOL editable) { mEditable = editable; }

void NSCell::setFont(NSFont* font) {
  // Retain comes before release so that setting the font already held cannot drop its last
  // reference in between. setTextColor and setImage keep the same order.
  if (font) font->retain();
  if (mFont) mFont->release();
  mFont = font;
}

void NSCell::setTextColor(NSColor* color) {
  if (color) color->retain();
  if (mTextColor) mTextColor->release();
  mTextColor = color;
}

void NSCell::setImage(NSImage* image) {
  if (image) image->retain();
  if (mImage) mImage->release();
  mImage = image;
}

NSEventMask NSCell::sendActionOn(NSEventMask mask) {
  const NSEventMask old = mActionMask;
  mActionMask = mask;
  return old;
}

NSSize NSCell::cellSize() const {
  if (mType == NSImageCellType && mImage) return mImage->size();
  const NSSize text = NSString_NSStringDrawing::sizeWithAttributes(stringValue(), textAttributes());
  // The 4 extra points of width leave room for the 2 point inset drawTitle uses at either side.
  // Text measuring 30.2 by 14.5 gives a cell of 35 by 17. An image cell without an image is
  // measured as text too.
  return NSMakeSize(std::ceil(text.width) + 4, std::ceil(text.height) + 2);
}

// ---- Drawing

NSDictionary* NSCell::textAttributes() const {
  NSFont* font = mFont ? mFont : NSFont::systemFontOfSize(NSFont::systemFontSize());
  // Disabled grey takes precedence over a text colour set on the cell.
  NSColor* color = !mEnabled ? NSColor::grayColor() : mTextColor ? mTextColor : NSColor::controlTextColor();
  return NSDictionary::dictionaryWithObjectsAndKeys({{font, NSFontAttributeName}, {color, NSForegroundColorAttributeName}});
}

void NSCell::drawTitle(NSString* title, NSRect frame, NSView* view) {
  if (!title || title->length() == 0) return;
  NSDictionary* attributes = textAttributes();
  const NSSize size = NSString_NSStringDrawing::sizeWithAttributes(title, attributes);
  // In a frame from x 0 to 100, a title 40 wide starts at 2 by default, at 30 when centred and at
  // 58 when right aligned. Justified and natural alignment keep the left position. A title wider
  // than the frame is not shortened.
  CGFloat x = NSMinX(frame) + 2;
  if (mAlignment == NSTextAlignmentCenter) x = NSMidX(frame) - size.width / 2;
  else if (mAlignment == NSTextAlignmentRight) x = NSMaxX(frame) - size.width - 2;
  const CGFloat y = NSMidY(frame) - size.height / 2;
  NSString_NSStringDrawing::drawAtPoint_withAttributes(title, NSMakePoint(x, y), attributes);
}

void NSCell::drawWithFrame_inView(NSRect frame, NSView* view) { drawInteriorWithFrame_inView(frame, view); }

void NSCell::drawInteriorWithFrame_inView(NSRect frame, NSView* view) {
  if (mType == NSImageCellType) {
    // The image is scaled to fill the frame, since the zero source rectangle means the whole
    // image; half opacity marks a disabled cell. Without an image nothing is drawn, even if the
    // cell has a string value.
    if (mImage)
      mImage->drawInRect_fromRect_operation_fraction_respectFlipped_hints(frame, NSZeroRect, NSCompositingOperationSourceOver,
                                                                          mEnabled ? 1.0 : 0.5, YES, nil);
    return;
  }
  drawTitle(stringValue(), frame, view);
}

// ---- Tracking

void NSCell::highlight_withFrame_inView(BOOL flag, NSRect frame, NSView* view) {
  setHighlighted(flag);
  if (view) view->setNeedsDisplayInRect(frame);
}

BOOL NSCell::sendAction() {
  // The control also hands its value to its binding, action or not.
  if (auto* control = dynamic_cast<NSControl*>(mControlView)) return control->sendAction_to(action(), target());
  if (!action()) return NO;
  // With no NSControl to speak for the cell, the sender is the plain control view, or the cell
  // itself when there is no view. Without an application the answer is NO.
  return NSApp && NSApp->sendAction_to_from(action(), target(), mControlView ? static_cast<id>(mControlView) : this);
}

BOOL NSCell::trackMouse_inRect_ofView_untilMouseUp(NSEvent* event, NSRect frame, NSView* view, BOOL untilMouseUp) {
  if (!event || !view) return NO;
  NSPoint last = view->convertPoint_fromView(event->locationInWindow(), nil);
  // A NO from the start hook does not end the loop. It only silences continueTracking and the
  // continuous actions; a release inside the frame still acts.
  bool tracking = startTrackingAt_inView(last, view);
  if ((mActionMask & NSEventMaskLeftMouseDown) || (tracking && mContinuous)) sendAction();
  for (;;) {
    // Blocks until the next drag or release and removes it from the queue, so these events are not
    // dispatched a second time after tracking ends.
    NSEvent* next = NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(
        NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp, NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    if (!next) return NO;
    const NSPoint point = view->convertPoint_fromView(next->locationInWindow(), nil);
    const bool inside = NSMouseInRect(point, frame, view->isFlipped());
    if (next->type() == NSEventTypeLeftMouseUp) {
      // The stop hook runs before the state change and the action, so an override has finished its
      // tracking work by the time the target is called.
      stopTracking_at_inView_mouseIsUp(last, point, view, YES);
      // Released outside, only a cell that tracks until the mouse goes up (a slider) still acts: a button
      // tracked that way by a view of its own is let go without a click.
      if ((inside || (untilMouseUp && tracksUntilMouseUp())) && (mActionMask & NSEventMaskLeftMouseUp)) {
        // The state advances first so that the target reads the new state when the action arrives.
        setNextState();
        sendAction();
      }
      return YES;
    }
    // The pointer left the frame with the button still down: the stop hook gets NO for mouseIsUp,
    // and neither the state nor the action follows.
    if (!untilMouseUp && !inside) {
      stopTracking_at_inView_mouseIsUp(last, point, view, NO);
      return NO;
    }
    if (tracking) tracking = continueTracking_at_inView(last, point, view);
    // One send per drag event, even when the cell is continuous and the mask asks for drags as
    // well.
    if ((tracking && mContinuous) || (mActionMask & NSEventMaskLeftMouseDragged)) sendAction();
    last = point;
  }
}

// Goes straight to the state and the action, with no tracking hooks and without consulting
// mActionMask. A disabled cell ignores the call.
void NSCell::performClick(id) {
  if (!mEnabled) return;
  setNextState();
  sendAction();
}
