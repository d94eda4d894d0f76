/*
 * Draws a single-line text cell and lets the user edit its text in the field itself. Gaining focus
 * copies the cell's string into mBuffer, keys and the mouse then change the buffer and the caret,
 * and endEditing writes it back to the cell. While mEditing is set the field's value getters read
 * the buffer, so code that wants the stored text must ask NSControl. Notifications depend on
 * mChanged: begin is posted at the first change rather than on focus, and end only if something
 * changed. The selection lies between mAnchor, which stays put, and mCaret, which moves.
 */
#include "NSTextField.h"

#include "NSColor.h"
#include "NSEvent.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSStringDrawing.h"
#include "NSWindow.h"

#include <Foundation/NSPropertySetters.h>

#include <algorithm>
#include <cmath>

NSString* const NSTextMovementUserInfoKey = NSString::constant("NSTextMovement");

NS_DEFINE_CLASS(NSTextFieldCell, c) {
  c.property("placeholderString", &NSTextFieldCell::placeholderString, &NSTextFieldCell::setPlaceholderString);
}

NS_DEFINE_CLASS(NSTextField, c) {
  c.method("isEditable", &NSTextField::isEditable);
  c.method("setEditable:", &NSTextField::setEditable);
  c.method("isSelectable", &NSTextField::isSelectable);
  c.method("setSelectable:", &NSTextField::setSelectable);
  c.method("isBezeled", &NSTextField::isBezeled);
  c.method("setBezeled:", &NSTextField::setBezeled);
  c.property("textColor", &NSTextField::textColor, &NSTextField::setTextColor);
  c.property("backgroundColor", &NSTextField::backgroundColor, &NSTextField::setBackgroundColor);
  c.property("placeholderString", &NSTextField::placeholderString, &NSTextField::setPlaceholderString);
  c.property("delegate", &NSTextField::delegate, &NSTextField::setDelegate);
  c.method("selectText:", &NSTextField::selectText);
}

namespace {

// The comma expression makes the call run while static variables are initialized, which registers
// the cell class without anyone calling a setup function. The bool exists only to carry that call.
[[maybe_unused]] const bool sTextFieldCell =
    (NSControl::setCellClass(NSTextField::class_(), NSTextFieldCell::class_()), true);

struct DelegateMessage {
  NSString* name;
  SEL selector;
};

// setDelegate walks this table, so a further delegate message needs only a new row here.
const DelegateMessage kDelegateMessages[] = {
    {NSControlTextDidBeginEditingNotification, "controlTextDidBeginEditing:"_sel},
    {NSControlTextDidChangeNotification, "controlTextDidChange:"_sel},
    {NSControlTextDidEndEditingNotification, "controlTextDidEndEditing:"_sel},
};

// Leaves out control characters, delete and the range 0xF700 to 0xF8FF, in which AppKit reports
// arrow and other function keys as characters.
bool IsPrintable(unichar c) { return c >= 0x20 && c != NSDeleteCharacter && (c < 0xF700 || c > 0xF8FF); }

}  // namespace

// ---- Cell

NSTextFieldCell::~NSTextFieldCell() {
  if (mBackgroundColor) mBackgroundColor->release();
  if (mTextColor) mTextColor->release();
  if (mPlaceholder) mPlaceholder->release();
}

id NSTextFieldCell::initTextCell(NSString* string) {
  if (!NSActionCell::initTextCell(string)) return nil;
  NS::SetRetained(mBackgroundColor, NSColor::textBackgroundColor());
  NS::SetRetained(mTextColor, NSColor::controlTextColor());
  return this;
}

id NSTextFieldCell::initWithCoder(NSCoder* coder) {
  if (!NSActionCell::initWithCoder(coder)) return nil;
  mDrawsBackground = coder->decodeBoolForKey("drawsBackground"_ns);
  // attributes() draws with this class's own mTextColor, so the colour NSCell holds after decoding
  // has to be carried over.
  if (NSColor* color = NSCell::textColor()) setTextColor(color);
  setPlaceholderString(dynamic_cast<NSString*>(coder->decodeObjectForKey("placeholderString"_ns)));
  return this;
}

void NSTextFieldCell::setBackgroundColor(NSColor* color) { NS::SetRetained(mBackgroundColor, color); }
void NSTextFieldCell::setTextColor(NSColor* color) {
  NS::SetRetained(mTextColor, color ? color : NSColor::controlTextColor());
}

void NSTextFieldCell::setPlaceholderString(NSString* placeholder) {
  // Copying keeps later changes of a mutable string out of the cell, and doing it before the
  // release makes it harmless to pass the current placeholder. The copy is already owned, so it is
  // not retained again.
  NSString* copy = placeholder ? placeholder->copy() : nullptr;
  if (mPlaceholder) mPlaceholder->release();
  mPlaceholder = copy;
}

NSDictionary* NSTextFieldCell::attributes() const {
  NSFont* f = font() ? font() : NSFont::systemFontOfSize(NSFont::systemFontSize());
  NSColor* color = isEnabled() ? mTextColor : NSColor::grayColor();
  return NSDictionary::dictionaryWithObjectsAndKeys({{f, NSFontAttributeName}, {color, NSForegroundColorAttributeName}});
}

// Drawing, caret placement and mouse hits share this rectangle, so they stay aligned when the
// inset changes. A frame of 100 by 22 leaves 92 by 18 for the text.
NSRect NSTextFieldCell::textFrame(NSRect frame) const { return NSInsetRect(frame, 4, 2); }

void NSTextFieldCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  if (!NSGraphicsContext::currentContext()) return;
  drawBezelWithFrame_inView(frame, view);
  drawInteriorWithFrame_inView(frame, view);
}

// Kept apart from the interior so that the field can draw the frame and background and then its
// own text while editing.
void NSTextFieldCell::drawBezelWithFrame_inView(NSRect frame, NSView*) {
  if (mDrawsBackground && mBackgroundColor) {
    mBackgroundColor->setFill();
    NSRectFill(frame);
  }
  if (isBezeled() || isBordered()) {
    NSColor::colorWithCalibratedWhite_alpha(isBezeled() ? 0.6 : 0.3, 1)->setFill();
    NSFrameRect(frame);
  }
}

void NSTextFieldCell::drawInteriorWithFrame_inView(NSRect frame, NSView*) {
  const NSRect text = textFrame(frame);
  NSString* string = stringValue();
  NSDictionary* attrs = attributes();
  if (string->length() == 0 && mPlaceholder) {
    string = mPlaceholder;
    // Only the colour differs, so font and size stay those of real text. The mutable copy is owned
    // here and is autoreleased once it has been changed.
    NSMutableDictionary* grey = attrs->mutableCopy();
    grey->setObject_forKey(NSColor::grayColor(), NSForegroundColorAttributeName);
    attrs = grey->autorelease();
  }
  const NSSize size = NSString_NSStringDrawing::sizeWithAttributes(string, attrs);
  CGFloat x = NSMinX(text);
  // In a text rectangle from 4 to 96, a string 40 wide starts at 30 when centred and at 56 when
  // aligned right.
  if (alignment() == NSTextAlignmentCenter) x = NSMidX(text) - size.width / 2;
  else if (alignment() == NSTextAlignmentRight) x = NSMaxX(text) - size.width;
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  // The clip stops a long string from running over the bezel or neighbouring views, and restoring
  // the state keeps the clip from affecting later drawing.
  CGContextSaveGState(context->CGContext());
  CGContextClipToRect(context->CGContext(), text);
  NSString_NSStringDrawing::drawAtPoint_withAttributes(string, NSMakePoint(x, NSMidY(text) - size.height / 2), attrs);
  CGContextRestoreGState(context->CGContext());
}

// ---- Field

id NSTextField::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nil;
  if (NSTextFieldCell* c = textFieldCell()) {
    c->setEditable(YES);
    c->setSelectable(YES);
    c->setBezeled(YES);
    c->setDrawsBackground(YES);
  }
  return this;
}

NSTextField* NSTextField::labelWithString(NSString* string) {
  NSTextField* field = alloc();
  field->initWithFrame(NSZeroRect);
  field->setEditable(NO);
  field->setSelectable(NO);
  field->setBezeled(NO);
  field->setDrawsBackground(NO);
  field->setStringValue(string);
  // Sizing comes last because it depends on the string and the settings made above.
  field->sizeToFit();
  return field->autorelease();
}

BOOL NSTextField::isEditable() const { return cell() && cell()->isEditable(); }
void NSTextField::setEditable(BOOL editable) {
  if (cell()) cell()->setEditable(editable);
  // Text typed so far is kept. The cell's flag is cleared first, so an observer of the end
  // notification cannot start editing again through beginEditing.
  if (!editable) endEditing(YES, NSTextMovementOther);
}
BOOL NSTextField::isSelectable() const { return cell() && cell()->isSelectable(); }
void NSTextField::setSelectable(BOOL selectable) {
  if (cell()) cell()->setSelectable(selectable);
}
BOOL NSTextField::isBezeled() const { return cell() && cell()->isBezeled(); }
void NSTextField::setBezeled(BOOL bezeled) {
  if (cell()) cell()->setBezeled(bezeled);
  setNeedsDisplay(YES);
}
BOOL NSTextField::isBordered() const { return cell() && cell()->isBordered(); }
void NSTextField::setBordered(BOOL bordered) {
  if (cell()) cell()->setBordered(bordered);
  setNeedsDisplay(YES);
}
BOOL NSTextField::drawsBackground() const { return textFieldCell() && textFieldCell()->drawsBackground(); }
void NSTextField::setDrawsBackground(BOOL draws) {
  if (NSTextFieldCell* c = textFieldCell()) c->setDrawsBackground(draws);
  setNeedsDisplay(YES);
}
NSColor* NSTextField::backgroundColor() const { return textFieldCell() ? textFieldCell()->backgroundColor() : nil; }
void NSTextField::setBackgroundColor(NSColor* color) {
  if (NSTextFieldCell* c = textFieldCell()) c->setBackgroundColor(color);
  setNeedsDisplay(YES);
}
NSColor* NSTextField::textColor() const { return textFieldCell() ? textFieldCell()->textColor() : nil; }
void NSTextField::setTextColor(NSColor* color) {
  if (NSTextFieldCell* c = textFieldCell()) c->setTextColor(color);
  setNeedsDisplay(YES);
}
NSString* NSTextField::placeholderString() const { return textFieldCell() ? textFieldCell()->placeholderString() : nil; }
void NSTextField::setPlaceholderString(NSString* placeholder) {
  if (NSTextFieldCell* c = textFieldCell()) c->setPlaceholderString(placeholder);
  setNeedsDisplay(YES);
}

void NSTextField::setDelegate(id delegate) {
  auto* center = NSNotificationCenter::defaultCenter();
  // A nil name drops every registration the old delegate has for this field, including those it
  // made itself. Observers of other fields are untouched.
  if (mDelegate) center->removeObserver_name_object(mDelegate, nil, this);
  mDelegate = delegate;
  if (!delegate) return;
  for (const auto& m : kDelegateMessages)
    if (delegate->respondsToSelector(m.selector)) center->addObserver_selector_name_object(delegate, m.selector, m.name, this);
}

// The getters switch to the buffer while editing, so callers see what is on screen before it
// reaches the cell.
id NSTextField::objectValue() const { return mEditing ? stringValue() : NSControl::objectValue(); }

NSString* NSTextField::stringValue() const {
  if (!mEditing) return NSControl::stringValue();
  return NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(mBuffer.data()), mBuffer.size());
}

double NSTextField::doubleValue() const { return mEditing ? stringValue()->doubleValue() : NSControl::doubleValue(); }
NSInteger NSTextField::integerValue() const { return mEditing ? stringValue()->integerValue() : NSControl::integerValue(); }

NSRange NSTextField::selectedRange() const {
  if (!mEditing) return NSMakeRange(0, 0);
  // The caret may be on either side of the anchor: caret 2 and anchor 5 give {2, 3}.
  const NSUInteger start = std::min(mCaret, mAnchor);
  return NSMakeRange(start, std::max(mCaret, mAnchor) - start);
}

void NSTextField::selectText(id) {
  if (window() && window()->firstResponder() != this) {
    // Taking focus calls becomeFirstResponder, which begins editing with everything selected, so
    // nothing is left to do here.
    window()->makeFirstResponder(this);
    return;
  }
  if (!mEditing) beginEditing();
  mAnchor = 0;
  mCaret = mBuffer.size();
  setNeedsDisplay(YES);
}

void NSTextField::beginEditing() {
  // A second call must not reload the buffer, which would lose what was typed.
  if (mEditing || !isEditable()) return;
  mEditing = YES;
  mChanged = NO;
  // Asks NSControl explicitly: mEditing is already YES, so this class's stringValue would return
  // the stale buffer.
  mBuffer = NSControl::stringValue()->characters();
  mAnchor = 0;
  mCaret = mBuffer.size();
  mScroll = 0;
  setNeedsDisplay(YES);
}

void NSTextField::endEditing(BOOL keep, NSInteger movement) {
  if (!mEditing) return;
  // Read before mEditing is cleared, since stringValue would then return the cell's old text.
  NSString* text = stringValue();
  mEditing = NO;
  if (keep && cell()) cell()->setStringValue(text);
  const bool changed = mChanged;
  mChanged = NO;
  setNeedsDisplay(YES);
  // Posted last, when the cell and the flags are settled, so an observer reads the final value and
  // may start editing again. Focusing a field and leaving it unchanged posts nothing.
  if (changed) {
    NSDictionary* info = NSDictionary::dictionaryWithObject_forKey(NSNumber::numberWithInteger(movement),
                                                                   NSTextMovementUserInfoKey);
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(NSControlTextDidEndEditingNotification,
                                                                                this, info);
  }
}

// Stores the text in the cell without ending the edit or touching the selection.
void NSTextField::validateEditing() {
  if (mEditing && cell()) cell()->setStringValue(stringValue());
}

// The cell was not written, so its stored value shows again. No end notification is posted, and NO
// means there was nothing to abort.
BOOL NSTextField::abortEditing() {
  if (!mEditing) return NO;
  mEditing = NO;
  mChanged = NO;
  setNeedsDisplay(YES);
  return YES;
}

BOOL NSTextField::acceptsFirstResponder() { return isEnabled() && (isEditable() || isSelectable()); }

BOOL NSTextField::becomeFirstResponder() {
  beginEditing();
  return YES;
}

BOOL NSTextField::resignFirstResponder() {
  // Does nothing when Tab has already ended the edit, so the movement reported for Tab stands.
  endEditing(YES, NSTextMovementOther);
  return YES;
}

void NSTextField::replaceSelection(const std::u16string& text) {
  const NSRange r = selectedRange();
  mBuffer.replace(r.location, r.length, text);
  // Caret and anchor meet behind the new text: replacing {1, 2} with 3 characters puts both at 4.
  mCaret = mAnchor = r.location + text.size();
  edited();
}

void NSTextField::edited() {
  auto* center = NSNotificationCenter::defaultCenter();
  if (!mChanged) {
    // Set before posting, so that an edit made by an observer does not announce the beginning
    // twice.
    mChanged = YES;
    center->postNotificationName_object(NSControlTextDidBeginEditingNotification, this);
  }
  center->postNotificationName_object(NSControlTextDidChangeNotification, this);
  if (isContinuous()) {
    // The cell gets the text before the action goes out, so a target that reads the cell finds the
    // new value.
    validateEditing();
    sendAction_to(action(), target());
  }
  setNeedsDisplay(YES);
}

void NSTextField::keyDown(NSEvent* event) {
  // Editing may have ended while the field kept focus, for example through abortEditing, so the
  // next key starts it again.
  if (!mEditing && isEditable() && window() && window()->firstResponder() == this) beginEditing();
  if (!mEditing) {
    NSControl::keyDown(event);
    return;
  }
  NSString* characters = event->characters();
  if (characters->length() == 0) return;
  const unichar c = characters->characterAtIndex(0);
  const NSEventModifierFlags flags = event->modifierFlags();
  const bool shift = flags & NSEventModifierFlagShift;
  // Clamps to the end of the text, so callers may pass one too many. With Shift the anchor stays
  // and the selection grows or shrinks; without it both ends move.
  auto moveTo = [&](NSUInteger index) {
    mCaret = std::min<NSUInteger>(index, mBuffer.size());
    if (!shift) mAnchor = mCaret;
    setNeedsDisplay(YES);
  };
  switch (c) {
    case NSCarriageReturnCharacter:
    case NSNewlineCharacter:
    case NSEnterCharacter: {
      // Ending first puts the text into the cell before the action is sent. The action may move
      // focus elsewhere, hence the test before the text is selected again.
      endEditing(YES, NSTextMovementReturn);
      sendAction_to(action(), target());
      if (window() && window()->firstResponder() == this) selectText(nil);  // still in the field, text selected
      return;
    }
    case NSTabCharacter:
    case NSBackTabCharacter: {
      // Must come before the focus change, because resignFirstResponder would otherwise end the
      // edit as NSTextMovementOther.
      endEditing(YES, c == NSTabCharacter ? NSTextMovementTab : NSTextMovementBacktab);
      if (window()) window()->selectNextKeyView(this);
      return;
    }
    case NSEscapeCharacter: {
      // Goes back to the text stored in the cell but stays in editing. With mChanged cleared,
      // leaving now posts no end notification, and the next change posts a new begin.
      mBuffer = NSControl::stringValue()->characters();
      mChanged = NO;
      mAnchor = 0;
      mCaret = mBuffer.size();
      setNeedsDisplay(YES);
      return;
    }
    case NSDeleteCharacter:
    case NSBackspaceCharacter:
      // An empty selection is widened by one so that replaceSelection deletes it: a caret at 3
      // gives {2, 1}. At the start of the text nothing is selected, so nothing is deleted or
      // posted.
      if (mCaret == mAnchor && mCaret > 0) mAnchor = mCaret - 1;
      if (mCaret != mAnchor) replaceSelection(u"");
      return;
    case NSDeleteFunctionKey:
      if (mCaret == mAnchor && mCaret < mBuffer.size()) mAnchor = mCaret + 1;
      if (mCaret != mAnchor) replaceSelection(u"");
      return;
    case NSLeftArrowFunctionKey:
      // Without Shift an arrow first collapses the selection to the side it points to: from {2, 3}
      // left goes to 2 and right to 5.
      if (!shift && mCaret != mAnchor) moveTo(std::min(mCaret, mAnchor));
      else moveTo(mCaret > 0 ? mCaret - 1 : 0);
      return;
    case NSRightArrowFunctionKey:
      if (!shift && mCaret != mAnchor) moveTo(std::max(mCaret, mAnchor));
      else moveTo(mCaret + 1);
      return;
    case NSUpArrowFunctionKey:
    case NSHomeFunctionKey: moveTo(0); return;
    case NSDownArrowFunctionKey:
    case NSEndFunctionKey: moveTo(mBuffer.size()); return;
    default: break;
  }
  // Has to come before the next test, which hands on whatever is pressed with Command.
  if ((flags & NSEventModifierFlagCommand) && (c == 'a' || c == 'A')) {
    mAnchor = 0;
    mCaret = mBuffer.size();
    setNeedsDisplay(YES);
    return;
  }
  if (flags & (NSEventModifierFlagCommand | NSEventModifierFlagControl)) {
    NSControl::keyDown(event);
    return;
  }
  // Printable characters only: a single line takes no line ends.
  std::u16string text;
  for (char16_t ch : characters->characters())
    if (IsPrintable(ch)) text.push_back(ch);
  // If nothing printable is left the selection is not replaced, so an unhandled key cannot delete
  // it.
  if (!text.empty()) replaceSelection(text);
}

// Measures with the same attributes that drawRect uses, so the offsets match the glyphs. drawRect
// indexes the result up to the length of the buffer, so it needs one entry more than there are
// characters.
std::vector<CGFloat> NSTextField::caretOffsets() const {
  NSTextFieldCell* c = textFieldCell();
  return NSString_NSStringDrawing::caretOffsetsWithAttributes(stringValue(), c ? c->attributes() : nil);
}

NSUInteger NSTextField::caretIndexAt(CGFloat x) {
  NSTextFieldCell* c = textFieldCell();
  const NSRect text = c ? c->textFrame(bounds()) : bounds();
  const auto offsets = caretOffsets();
  // Turns a view coordinate into a distance along the whole text, including the part scrolled out
  // on the left.
  const CGFloat along = x - NSMinX(text) + mScroll;
  NSUInteger best = 0;
  for (NSUInteger i = 1; i < offsets.size(); ++i)
    if (std::fabs(offsets[i] - along) < std::fabs(offsets[best] - along)) best = i;
  return best;
}

void NSTextField::mouseDown(NSEvent* event) {
  if (!acceptsFirstResponder()) {
    NSControl::mouseDown(event);
    return;
  }
  // Taking focus begins editing with all text selected, and the caret placed further down replaces
  // that selection. If the window refuses the change, the click does nothing.
  if (window() && window()->firstResponder() != this && !window()->makeFirstResponder(this)) return;
  // A field that is selectable but not editable takes focus without editing, so it has no caret to
  // place.
  if (!mEditing) return;
  if (event->clickCount() >= 2) {
    mAnchor = 0;
    mCaret = mBuffer.size();
    setNeedsDisplay(YES);
    return;
  }
  mCaret = mAnchor = caretIndexAt(convertPoint_fromView(event->locationInWindow(), nil).x);
  setNeedsDisplay(YES);
  // Dragging selects from where the button went down.
  for (;;) {
    // Waits here until the button is released, taking drag and release events off the queue. The
    // anchor stays at the press, and the release position still counts because the caret moves
    // before the type is tested.
    NSEvent* next = window()->nextEventMatchingMask_untilDate_inMode_dequeue(
        NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp, NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    if (!next) return;
    mCaret = caretIndexAt(convertPoint_fromView(next->locationInWindow(), nil).x);
    setNeedsDisplay(YES);
    if (next->type() == NSEventTypeLeftMouseUp) return;
  }
}

void NSTextField::drawRect(NSRect dirtyRect) {
  NSTextFieldCell* c = textFieldCell();
  if (!mEditing || !c) {
    NSControl::drawRect(dirtyRect);
    return;
  }
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  // The bezel and background, then the text being edited.
  c->drawBezelWithFrame_inView(bounds(), this);

  const NSRect text = c->textFrame(bounds());
  const auto offsets = caretOffsets();
  const CGFloat caretX = offsets[std::min<size_t>(mCaret, offsets.size() - 1)];
  // Scrolls just far enough to show the caret, which is one wide. With 92 for the text and the
  // caret at 120, mScroll becomes 29 and the caret is drawn at 91. The next line handles a caret
  // left of the visible part.
  if (caretX - mScroll > text.size.width - 1) mScroll = caretX - text.size.width + 1;
  if (caretX - mScroll < 0) mScroll = caretX;
  NSDictionary* attributes = c->attributes();
  NSString* string = stringValue();
  const NSSize size = NSString_NSStringDrawing::sizeWithAttributes(string, attributes);
  const CGFloat y = NSMidY(text) - size.height / 2;
  CGContextRef cg = context->CGContext();
  CGContextSaveGState(cg);
  CGContextClipToRect(cg, text);
  const NSRange selection = selectedRange();
  // Filled before the string is drawn, so that the text stays readable on top. Both edges come
  // from the caret offsets, shifted by the scroll.
  if (selection.length > 0) {
    NSColor::selectedTextBackgroundColor()->setFill();
    NSRectFill(NSMakeRect(NSMinX(text) - mScroll + offsets[selection.location], y,
                          offsets[NSMaxRange(selection)] - offsets[selection.location], size.height));
  }
  NSString_NSStringDrawing::drawAtPoint_withAttributes(string, NSMakePoint(NSMinX(text) - mScroll, y), attributes);
  // The caret shows only when nothing is selected. Rounding down puts its left edge on a whole
  // coordinate.
  if (selection.length == 0) {
    NSColor::textColor()->setFill();
    NSRectFill(NSMakeRect(std::floor(NSMinX(text) - mScroll + caretX), y, 1, size.height));
  }
  CGContextRestoreGState(cg);
}
