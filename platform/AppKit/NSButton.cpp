/*
 * Implements a button as a thin control over a cell that holds the titles, state, images and key
 * equivalent. NSButton's accessors forward to the cell and, where the change can be seen, request
 * a redraw; the cell's own setters do not. Each state change in the cell ends in setState, which
 * also stores the state as the cell's object value. Drawing reads state, highlight and masks at
 * that moment to pick the shade, image and title. A matching key press goes through performClick.
 */
#include "NSButton.h"

#include "AppKitDrawing.h"
#include "NSColor.h"
#include "NSEvent.h"
#include "NSGraphicsContext.h"
#include "NSImage.h"

#include <algorithm>

NS_DEFINE_CLASS(NSButtonCell, c) {
  c.property("alternateTitle", &NSButtonCell::alternateTitle, &NSButtonCell::setAlternateTitle);
  c.property("buttonType", &NSButtonCell::buttonType, &NSButtonCell::setButtonType);
  c.property("bezelStyle", &NSButtonCell::bezelStyle, &NSButtonCell::setBezelStyle);
  c.property("keyEquivalent", &NSButtonCell::keyEquivalent, &NSButtonCell::setKeyEquivalent);
}

NS_DEFINE_CLASS(NSButton, c) {
  c.property("title", &NSButton::title, &NSButton::setTitle);
  c.property("alternateTitle", &NSButton::alternateTitle, &NSButton::setAlternateTitle);
  c.property("state", &NSButton::state, &NSButton::setState);
  c.property("bezelStyle", &NSButton::bezelStyle, &NSButton::setBezelStyle);
  c.property("image", &NSButton::image, &NSButton::setImage);
  c.property("keyEquivalent", &NSButton::keyEquivalent, &NSButton::setKeyEquivalent);
  c.method("setButtonType:", &NSButton::setButtonType);
}

namespace {

// The initializer runs for its side effect, registering NSButtonCell as the cell class of NSButton
// during static initialization. The comma expression only gives the constant a value.
[[maybe_unused]] const bool sButtonCell = (NSControl::setCellClass(NSButton::class_(), NSButtonCell::class_()), true);

// Radio buttons are left out because setNextState turns them on but never off; the momentary kinds
// keep their state.
bool Toggles(NSButtonType type) {
  return type == NSButtonTypePushOnPushOff || type == NSButtonTypeToggle || type == NSButtonTypeSwitch ||
         type == NSButtonTypeOnOff;
}

// The field is never null afterwards, since nil is stored as the empty string, and drawing relies
// on that when it asks for the alternate title's length. Copying before releasing allows the
// field's own string to be passed in.
void Assign(NSString*& field, NSString* value) {
  NSString* copy = value ? value->copy() : NSString::string()->retain();
  if (field) field->release();
  field = copy;
}

}  // namespace

NSButtonCell::~NSButtonCell() {
  if (mAlternateImage) mAlternateImage->release();
  if (mTitle) mTitle->release();
  if (mAlternateTitle) mAlternateTitle->release();
  if (mKeyEquivalent) mKeyEquivalent->release();
}

id NSButtonCell::initTextCell(NSString* title) {
  // The superclass gets nil because a button's title is kept in mTitle, while the inherited object
  // value holds the state.
  if (!NSActionCell::initTextCell(nil)) return nil;
  Assign(mTitle, title);
  Assign(mAlternateTitle, nil);
  Assign(mKeyEquivalent, nil);
  setBordered(YES);
  setAlignment(NSTextAlignmentCenter);
  setState(NSControlStateValueOff);
  return this;
}

id NSButtonCell::initImageCell(NSImage* image) {
  // Goes through initTextCell so that an image cell gets the same strings, bezel and off state,
  // with an empty title.
  if (!initTextCell(""_ns)) return nil;
  setImage(image);
  return this;
}

id NSButtonCell::initWithCoder(NSCoder* coder) {
  if (!NSActionCell::initWithCoder(coder)) return nil;
  auto decodeString = [&](NSString* key) { return dynamic_cast<NSString*>(coder->decodeObjectForKey(key)); };
  // Only a missing key gives "Button". A key that holds something other than a string fails the
  // cast and gives the empty title.
  Assign(mTitle, coder->containsValueForKey("title"_ns) ? decodeString("title"_ns) : "Button"_ns);
  Assign(mAlternateTitle, decodeString("alternateTitle"_ns));
  Assign(mKeyEquivalent, decodeString("keyEquivalent"_ns));
  if (coder->containsValueForKey("buttonType"_ns)) setButtonType(NSButtonType(coder->decodeIntegerForKey("buttonType"_ns)));
  if (coder->containsValueForKey("bezelStyle"_ns)) mBezelStyle = NSBezelStyle(coder->decodeIntegerForKey("bezelStyle"_ns));
  if (!coder->containsValueForKey("bordered"_ns)) setBordered(YES);
  if (!coder->containsValueForKey("alignment"_ns)) setAlignment(NSTextAlignmentCenter);
  mTransparent = coder->decodeBoolForKey("transparent"_ns);
  // Runs even without an archived state, so the object value is a number from the start.
  setState(coder->containsValueForKey("state"_ns) ? coder->decodeIntegerForKey("state"_ns) : NSControlStateValueOff);
  return this;
}

void NSButtonCell::setTitle(NSString* title) { Assign(mTitle, title); }
void NSButtonCell::setAlternateTitle(NSString* title) { Assign(mAlternateTitle, title); }
void NSButtonCell::setKeyEquivalent(NSString* key) { Assign(mKeyEquivalent, key); }

void NSButtonCell::setButtonType(NSButtonType type) {
  mButtonType = type;
  // A toggle shows its on state by its alternate contents.
  if (type == NSButtonTypeToggle) mShowsStateBy = NSContentsCellMask;
  // These kinds draw a small box with the title to its right, so they take no bezel and align
  // left.
  if (type == NSButtonTypeSwitch || type == NSButtonTypeRadio) {
    setBordered(NO);
    setAlignment(NSTextAlignmentLeft);
  }
}

// Anything that is not a number, nil included, turns the button off.
void NSButtonCell::setObjectValue(id value) {
  auto* number = dynamic_cast<NSNumber*>(value);
  setState(number ? NSControlStateValue(number->integerValue()) : NSControlStateValueOff);
}

void NSButtonCell::setState(NSControlStateValue state) {
  NSActionCell::setState(state);
  // Reads the state back after the superclass has stored it, so the value matches what was kept
  // rather than what was asked for. The qualified call is essential: the override in this class
  // calls setState and would recurse without end.
  NSActionCell::setObjectValue(NSNumber::numberWithInteger(this->state()));
}

// Toggling kinds move to the superclass's next state, a radio button goes on and stays on, and a
// momentary button is left as it is.
void NSButtonCell::setNextState() {
  if (Toggles(mButtonType)) setState(nextState());
  else if (mButtonType == NSButtonTypeRadio) setState(NSControlStateValueOn);
}

NSSize NSButtonCell::cellSize() const {
  // A picture button is its picture, plus the bezel's room when it has one.
  if (mImagePosition == NSImageOnly && image()) {
    const NSSize picture = image()->size();
    // A 16 by 16 picture needs 28 by 24 with a bezel and 16 by 16 without.
    return isBordered() ? NSMakeSize(picture.width + 12, picture.height + 8) : picture;
  }
  NSSize s = NSActionCell::cellSize();
  // The extra 20 is what drawing uses before the title: 2 of margin, 14 of box and 4 of gap. A
  // superclass size of 50 by 14 gives 70 by 18 here and 74 by 24 for the bezelled kinds below.
  if (mButtonType == NSButtonTypeSwitch || mButtonType == NSButtonTypeRadio) return NSMakeSize(s.width + 20, std::max(s.height, CGFloat(18)));
  return NSMakeSize(s.width + 24, std::max(s.height + 8, CGFloat(24)));
}

void NSButtonCell::drawWithFrame_inView(NSRect frame, NSView* view) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  // Transparency hides the button but does not disable it; performKeyEquivalent does not look at
  // it.
  if (!context || mTransparent) return;
  CGContextRef c = context->CGContext();
  // Mixed is not zero, so it counts as on throughout this method.
  const bool on = state() != NSControlStateValueOff;
  if (mButtonType == NSButtonTypeSwitch || mButtonType == NSButtonTypeRadio) {
    // In a frame of 100 by 20 at the origin the box spans x 2 to 16 and y 3 to 17, and the title
    // gets x 20 to 100.
    const NSRect box = NSMakeRect(NSMinX(frame) + 2, NSMidY(frame) - 7, 14, 14);
    // Half of the box's 14 makes a radio button a full circle.
    const CGFloat radius = mButtonType == NSButtonTypeRadio ? 7 : 3;
    const CGFloat shade = isHighlighted() ? 0.85 : 1.0;
    AppKit::FillRoundedRect(c, box, radius, shade, shade, shade, 1);
    AppKit::StrokeRoundedRect(c, box, radius, 1, 0.45, 0.45, 0.45, 1);
    // The inset leaves a mark 6 wide, for which a radius of 3 is again a circle.
    if (on) AppKit::FillRoundedRect(c, NSInsetRect(box, 4, 4), radius > 3 ? 3 : 1, 0.16, 0.43, 0.86, 1);
    drawTitle(mTitle, NSMakeRect(NSMaxX(box) + 4, NSMinY(frame), NSMaxX(frame) - NSMaxX(box) - 4, NSHeight(frame)), view);
    return;
  }
  if (isBordered()) {
    const NSRect bezel = NSInsetRect(frame, 1, 1);
    // A press wins over the on state. Only toggling kinds are darkened while on, so a momentary
    // button whose state was set to on looks normal.
    const CGFloat shade = isHighlighted() ? 0.78 : (on && Toggles(mButtonType) ? 0.86 : 0.98);
    AppKit::FillRoundedRect(c, bezel, mBezelStyle == NSBezelStyleRounded ? 5 : 2, shade, shade, shade, 1);
    AppKit::StrokeRoundedRect(c, bezel, mBezelStyle == NSBezelStyleRounded ? 5 : 2, 1, 0.6, 0.6, 0.6, 1);
  }
  // The alternate image shows the on state (changes contents) or the press (lights by contents).
  const bool showsState = on && ((mAttributes >> NSCellChangesContents & 1) || (mShowsStateBy & NSContentsCellMask));
  const bool showsPress =
      isHighlighted() && ((mAttributes >> NSCellLightsByContents & 1) || (mHighlightsBy & NSContentsCellMask));
  // Without an alternate image both conditions are ignored and the ordinary image is drawn.
  const bool alternate = mAlternateImage && (showsState || showsPress);
  if (NSImage* picture = alternate ? mAlternateImage : image()) {
    const NSSize s = picture->size();
    // The picture is centred at its own size and not scaled: 16 by 16 in a 100 by 24 frame lands
    // at (42, 4). A larger one reaches past the frame.
    const NSRect target = NSMakeRect(NSMidX(frame) - s.width / 2, NSMidY(frame) - s.height / 2, s.width, s.height);
    // The zero source rectangle stands for the whole image, and a disabled button draws it at half
    // strength.
    picture->drawInRect_fromRect_operation_fraction_respectFlipped_hints(target, NSZeroRect, NSCompositingOperationSourceOver,
                                                                          isEnabled() ? 1.0 : 0.5, YES, nil);
  }
  if (mImagePosition == NSImageOnly) return;
  // An empty alternate title means there is none, so the normal title stays while the button is
  // on.
  NSString* title = on && mAlternateTitle->length() > 0 ? mAlternateTitle : mTitle;
  drawTitle(title, frame, view);
}

id NSButton::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nil;
  // Set after the superclass initializer, when the cell can exist; another cell class makes
  // buttonCell null and the title is skipped.
  if (NSButtonCell* c = buttonCell()) c->setTitle("Button"_ns);
  return this;
}

// As in the other getters here, a missing or different cell gives a neutral default instead of a
// crash.
NSString* NSButton::title() const { return buttonCell() ? buttonCell()->title() : NSString::string(); }
void NSButton::setTitle(NSString* title) {
  if (NSButtonCell* c = buttonCell()) c->setTitle(title);
  setNeedsDisplay(YES);
}
NSString* NSButton::alternateTitle() const { return buttonCell() ? buttonCell()->alternateTitle() : NSString::string(); }
void NSButton::setAlternateTitle(NSString* title) {
  if (NSButtonCell* c = buttonCell()) c->setAlternateTitle(title);
  setNeedsDisplay(YES);
}
// Uses cell() rather than buttonCell(), so the state also works with a cell that is not an
// NSButtonCell.
NSControlStateValue NSButton::state() const { return cell() ? cell()->state() : NSControlStateValueOff; }
void NSButton::setState(NSControlStateValue state) {
  if (cell()) cell()->setState(state);
  setNeedsDisplay(YES);
}
void NSButton::setButtonType(NSButtonType type) {
  if (NSButtonCell* c = buttonCell()) c->setButtonType(type);
  setNeedsDisplay(YES);
}
NSBezelStyle NSButton::bezelStyle() const { return buttonCell() ? buttonCell()->bezelStyle() : NSBezelStyleRounded; }
void NSButton::setBezelStyle(NSBezelStyle style) {
  if (NSButtonCell* c = buttonCell()) c->setBezelStyle(style);
  setNeedsDisplay(YES);
}
BOOL NSButton::isBordered() const { return cell() && cell()->isBordered(); }
void NSButton::setBordered(BOOL bordered) {
  if (cell()) cell()->setBordered(bordered);
  setNeedsDisplay(YES);
}
BOOL NSButton::isTransparent() const { return buttonCell() && buttonCell()->isTransparent(); }
void NSButton::setTransparent(BOOL transparent) {
  if (NSButtonCell* c = buttonCell()) c->setTransparent(transparent);
  setNeedsDisplay(YES);
}
NSImage* NSButton::image() const { return cell() ? cell()->image() : nil; }
void NSButton::setImage(NSImage* image) {
  if (cell()) cell()->setImage(image);
  setNeedsDisplay(YES);
}
NSString* NSButton::keyEquivalent() const { return buttonCell() ? buttonCell()->keyEquivalent() : NSString::string(); }
// The key equivalent is not drawn, so neither this nor the modifier mask requests a redraw.
void NSButton::setKeyEquivalent(NSString* key) {
  if (NSButtonCell* c = buttonCell()) c->setKeyEquivalent(key);
}
void NSButton::setKeyEquivalentModifierMask(NSEventModifierFlags mask) {
  if (NSButtonCell* c = buttonCell()) c->setKeyEquivalentModifierMask(mask);
}

BOOL NSButton::performKeyEquivalent(NSEvent* event) {
  NSButtonCell* c = buttonCell();
  // A disabled or hidden button must not answer the keyboard, and an empty key equivalent means
  // none is set.
  if (c && isEnabled() && !isHiddenOrHasHiddenAncestor() && event->type() == NSEventTypeKeyDown &&
      c->keyEquivalent()->length() > 0) {
    // Only these four modifiers are compared. With a mask of Command, Command plus Caps Lock
    // matches, but Command plus Shift does not.
    const NSEventModifierFlags relevant = NSEventModifierFlagShift | NSEventModifierFlagControl |
                                          NSEventModifierFlagOption | NSEventModifierFlagCommand;
    if (event->charactersIgnoringModifiers()->isEqualToString(c->keyEquivalent()) &&
        (event->modifierFlags() & relevant) == (c->keyEquivalentModifierMask() & relevant)) {
      performClick(this);
      // YES reports the event as handled; every other path leaves the answer to the superclass.
      return YES;
    }
  }
  return NSControl::performKeyEquivalent(event);
}

// State, highlight and border are read from the cell itself, the rest from the flag word. Numbers
// from 32 up give 0, since shifting a 32-bit value that far is undefined.
NSInteger NSButtonCell::cellAttribute(NSCellAttribute attribute) const {
  switch (attribute) {
    case NSCellState: return state();
    case NSCellHighlighted: return isHighlighted();
    case NSCellIsBordered: return isBordered();
    default: return attribute < 32 ? NSInteger((mAttributes >> attribute) & 1) : 0;
  }
}

void NSButtonCell::setCellAttribute_to(NSCellAttribute attribute, NSInteger value) {
  switch (attribute) {
    case NSCellState: setState(NSControlStateValue(value)); return;
    case NSCellIsBordered: setBordered(value != 0); return;
    default:
      if (attribute >= 32) return;
      // Setting NSCellChangesContents, which is 14, sets bit 14, the bit drawWithFrame_inView
      // tests to choose the alternate image.
      if (value) mAttributes |= 1u << attribute;
      else mAttributes &= ~(1u << attribute);
  }
}

void NSButtonCell::setAlternateImage(NSImage* image) {
  // Retaining first matters when the same image is set again: releasing first could destroy it.
  if (image) image->retain();
  if (mAlternateImage) mAlternateImage->release();
  mAlternateImage = image;
}

NSImage* NSButton::alternateImage() const { return buttonCell() ? buttonCell()->alternateImage() : nil; }
void NSButton::setAlternateImage(NSImage* image) {
  if (NSButtonCell* c = buttonCell()) c->setAlternateImage(image);
  setNeedsDisplay(YES);
}
NSCellImagePosition NSButton::imagePosition() const { return buttonCell() ? buttonCell()->imagePosition() : NSNoImage; }
void NSButton::setImagePosition(NSCellImagePosition position) {
  if (NSButtonCell* c = buttonCell()) c->setImagePosition(position);
  setNeedsDisplay(YES);
}
