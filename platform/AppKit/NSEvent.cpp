/*
 * Builds events of four kinds and guards the reading of them. The public factories share makeEvent
 * for the common fields, add those of their kind and return the event autoreleased; a type that
 * does not belong to the factory raises. The accessors for clicks, buttons, characters and key
 * codes check the type again and raise through wrongType, so a caller must look at type() first.
 * An event stores its window as a number and resolves it through NSApp on demand, and the live
 * mouse state comes from the current display backend.
 */
#include "NSEvent.h"

#include "NSApplication.h"
#include "NSDisplayBackend.h"
#include "NSWindow.h"

#include <time.h>

NS_DEFINE_CLASS(NSEvent, c) {
  c.classMethod("mouseLocation", &NSEvent::mouseLocation);
  c.property("type", &NSEvent::type);
  c.property("modifierFlags", &NSEvent::modifierFlags);
  c.property("timestamp", &NSEvent::timestamp);
  c.property("window", &NSEvent::window);
  c.property("windowNumber", &NSEvent::windowNumber);
  c.property("locationInWindow", &NSEvent::locationInWindow);
  c.property("clickCount", &NSEvent::clickCount);
  c.property("characters", &NSEvent::characters);
  c.property("charactersIgnoringModifiers", &NSEvent::charactersIgnoringModifiers);
  c.property("keyCode", &NSEvent::keyCode);
}

// The caller owns the result. Fields not set here keep their zero defaults, and each factory
// autoreleases the event once it is filled in.
NSEvent* NSEvent::makeEvent(NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time,
                            NSInteger windowNumber) {
  NSEvent* e = new_();
  e->mType = type;
  e->mLocation = location;
  e->mFlags = flags;
  e->mTime = time;
  e->mWindowNumber = windowNumber;
  return e;
}

NSEvent::~NSEvent() {
  if (mCharacters) mCharacters->release();
  if (mUnmodified) mUnmodified->release();
}

NSEvent* NSEvent::
    mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
        NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber,
        id, NSInteger eventNumber, NSInteger clickCount, float pressure) {
  NSEvent* e = makeEvent(type, location, flags, time, windowNumber);
  e->mEventNumber = eventNumber;
  e->mClickCount = clickCount;
  e->mPressure = pressure;
  // isMouseEvent reads mType, so the check needs the finished object. It is released before
  // raising, because Raise does not return and the event would leak.
  if (!e->isMouseEvent()) {
    e->release();
    NS::Raise(NSInvalidArgumentException, "not a mouse event type: %lu", (unsigned long)type);
  }
  return e->autorelease();
}

NSEvent* NSEvent::
    keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
        NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber,
        id, NSString* characters, NSString* unmodifiedCharacters, BOOL isARepeat, unsigned short keyCode) {
  // Checked before anything is allocated, so raising leaves nothing to release. Modifier changes
  // are accepted here although isKeyEvent says NO for them: their keyCode can be read, but asking
  // for characters raises.
  if (type != NSEventTypeKeyDown && type != NSEventTypeKeyUp && type != NSEventTypeFlagsChanged)
    NS::Raise(NSInvalidArgumentException, "not a key event type: %lu", (unsigned long)type);
  NSEvent* e = makeEvent(type, location, flags, time, windowNumber);
  // Copies protect the event from a mutable string that is changed later. Nil characters become an
  // empty string, so characters never answers nil for a key event.
  e->mCharacters = characters ? characters->copy() : NSString::string()->retain();
  // Without a separate unmodified string both fields share one object, retained once for each,
  // which matches the two releases in the destructor.
  e->mUnmodified = unmodifiedCharacters ? unmodifiedCharacters->copy() : e->mCharacters->retain();
  e->mRepeat = isARepeat;
  e->mKeyCode = keyCode;
  return e->autorelease();
}

NSEvent* NSEvent::otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
    NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber, id,
    short subtype, NSInteger data1, NSInteger data2) {
  // Application events carry only a subtype and two integers, whose meaning is up to poster and
  // receiver.
  if (type != NSEventTypeApplicationDefined && type != NSEventTypeAppKitDefined && type != NSEventTypeSystemDefined &&
      type != NSEventTypePeriodic)
    NS::Raise(NSInvalidArgumentException, "not an application event type: %lu", (unsigned long)type);
  NSEvent* e = makeEvent(type, location, flags, time, windowNumber);
  e->mSubtype = subtype;
  e->mData1 = data1;
  e->mData2 = data2;
  return e->autorelease();
}

NSEvent* NSEvent::scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
    NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber, CGFloat deltaX,
    CGFloat deltaY) {
  NSEvent* e = makeEvent(NSEventTypeScrollWheel, location, flags, time, windowNumber);
  e->mDeltaX = deltaX;
  e->mDeltaY = deltaY;
  return e->autorelease();
}

NSPoint NSEvent::mouseLocation() { return AppKit::CurrentDisplayBackend()->MouseLocation(); }
NSUInteger NSEvent::pressedMouseButtons() { return AppKit::CurrentDisplayBackend()->PressedMouseButtons(); }

NSTimeInterval NSEvent::systemUptime() {
  // The monotonic clock does not jump when the wall clock is set, so differences between
  // timestamps stay usable. 12 s and 500,000,000 ns give 12.5.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return NSTimeInterval(now.tv_sec) + NSTimeInterval(now.tv_nsec) * 1e-9;
}

NSWindow* NSEvent::window() const {
  // Zero or a negative number means no window, as does asking before NSApp exists. The lookup
  // happens on each call, so an event waiting in the queue does not keep its window alive.
  return mWindowNumber > 0 && NSApp ? NSApp->windowWithWindowNumber(mWindowNumber) : nil;
}

// Scroll-wheel and cursor-update events are not counted as mouse events: clickCount raises for
// them, and the mouse factory refuses them.
BOOL NSEvent::isMouseEvent() const {
  switch (mType) {
    case NSEventTypeLeftMouseDown:
    case NSEventTypeLeftMouseUp:
    case NSEventTypeRightMouseDown:
    case NSEventTypeRightMouseUp:
    case NSEventTypeMouseMoved:
    case NSEventTypeLeftMouseDragged:
    case NSEventTypeRightMouseDragged:
    case NSEventTypeMouseEntered:
    case NSEventTypeMouseExited:
    case NSEventTypeOtherMouseDown:
    case NSEventTypeOtherMouseUp:
    case NSEventTypeOtherMouseDragged: return YES;
    default: return NO;
  }
}

void NSEvent::wrongType(const char* what) const {
  NS::Raise(NSInternalInconsistencyException, "%s is not valid for an event of type %lu", what, (unsigned long)mType);
}

NSInteger NSEvent::clickCount() const {
  // Moves, drags, enters and exits pass too; they answer the count given to the factory.
  if (!isMouseEvent()) wrongType("clickCount");
  return mClickCount;
}

// Stricter than isMouseEvent: entered and exited events raise, as no button belongs to them. A
// move answers 0 like the left button, and each button beyond the right one answers 2.
NSInteger NSEvent::buttonNumber() const {
  switch (mType) {
    case NSEventTypeLeftMouseDown:
    case NSEventTypeLeftMouseUp:
    case NSEventTypeLeftMouseDragged:
    case NSEventTypeMouseMoved: return 0;
    case NSEventTypeRightMouseDown:
    case NSEventTypeRightMouseUp:
    case NSEventTypeRightMouseDragged: return 1;
    case NSEventTypeOtherMouseDown:
    case NSEventTypeOtherMouseUp:
    case NSEventTypeOtherMouseDragged: return 2;
    // No return is needed after this, since wrongType is declared noreturn.
    default: wrongType("buttonNumber");
  }
}

NSString* NSEvent::characters() const {
  if (!isKeyEvent()) wrongType("characters");
  return mCharacters;
}

NSString* NSEvent::charactersIgnoringModifiers() const {
  if (!isKeyEvent()) wrongType("charactersIgnoringModifiers");
  return mUnmodified;
}

BOOL NSEvent::isARepeat() const {
  if (!isKeyEvent()) wrongType("isARepeat");
  return mRepeat;
}

unsigned short NSEvent::keyCode() const {
  // Wider than the character accessors: a modifier key pressed alone has a key code but no text.
  if (!isKeyEvent() && mType != NSEventTypeFlagsChanged) wrongType("keyCode");
  return mKeyCode;
}

NSString* NSEvent::description() const {
  // Reads the fields directly. The clickCount accessor would raise for a key event, and a
  // description has to work for every type.
  return NSString::stringWithFormat("NSEvent: type=%lu loc=%@ flags=0x%lx time=%.3f win=%ld clicks=%ld"_ns,
                                    (unsigned long)mType, NSStringFromPoint(mLocation), (unsigned long)mFlags, mTime,
                                    (long)mWindowNumber, (long)mClickCount);
}
