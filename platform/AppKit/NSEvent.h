// NSEvent: a mouse, key or application event. Mouse locations are in the window's base coordinates
// (points, origin at the bottom left of the content), or in screen coordinates for an event without a
// window. Events reach the application through its queue (NSApplication's postEvent:atStart: and
// nextEventMatchingMask:untilDate:inMode:dequeue:), fed by the display backend or, in tests, by a script.
#pragma once

#include "NSGraphics.h"

class NSWindow;

// Each value doubles as a bit position in NSEventMask, so a new type needs a number of its own
// below 64.
typedef NSUInteger NSEventType;
enum : NSEventType {
  NSEventTypeLeftMouseDown = 1,
  NSEventTypeLeftMouseUp = 2,
  NSEventTypeRightMouseDown = 3,
  NSEventTypeRightMouseUp = 4,
  NSEventTypeMouseMoved = 5,
  NSEventTypeLeftMouseDragged = 6,
  NSEventTypeRightMouseDragged = 7,
  NSEventTypeMouseEntered = 8,
  NSEventTypeMouseExited = 9,
  NSEventTypeKeyDown = 10,
  NSEventTypeKeyUp = 11,
  NSEventTypeFlagsChanged = 12,
  NSEventTypeAppKitDefined = 13,
  NSEventTypeSystemDefined = 14,
  NSEventTypeApplicationDefined = 15,
  NSEventTypePeriodic = 16,
  NSEventTypeCursorUpdate = 17,
  NSEventTypeScrollWheel = 22,
  NSEventTypeOtherMouseDown = 25,
  NSEventTypeOtherMouseUp = 26,
  NSEventTypeOtherMouseDragged = 27,
  // The older names are equal to the new ones, not separate types; a switch cannot have a case for
  // both spellings.
  NSLeftMouseDown = NSEventTypeLeftMouseDown,
  NSLeftMouseUp = NSEventTypeLeftMouseUp,
  NSRightMouseDown = NSEventTypeRightMouseDown,
  NSRightMouseUp = NSEventTypeRightMouseUp,
  NSMouseMoved = NSEventTypeMouseMoved,
  NSLeftMouseDragged = NSEventTypeLeftMouseDragged,
  NSRightMouseDragged = NSEventTypeRightMouseDragged,
  NSMouseEntered = NSEventTypeMouseEntered,
  NSMouseExited = NSEventTypeMouseExited,
  NSKeyDown = NSEventTypeKeyDown,
  NSKeyUp = NSEventTypeKeyUp,
  NSFlagsChanged = NSEventTypeFlagsChanged,
  NSApplicationDefined = NSEventTypeApplicationDefined,
  NSPeriodic = NSEventTypePeriodic,
  NSScrollWheel = NSEventTypeScrollWheel,
  NSOtherMouseDown = NSEventTypeOtherMouseDown,
  NSOtherMouseUp = NSEventTypeOtherMouseUp,
  NSOtherMouseDragged = NSEventTypeOtherMouseDragged,
};

// At least 64 bits wide on every platform, so the highest type here, 27, fits with room to spare.
typedef unsigned long long NSEventMask;
// Shifts a 64-bit one, not an int: type 1 gives 2 and type 22 gives 0x400000. The type must be
// below 64, or the shift is undefined.
constexpr NSEventMask NSEventMaskFromType(NSEventType type) { return NSEventMask(1) << type; }
enum : NSEventMask {
  // Masks are combined with |. Left dragged (1 << 6 = 64) and left up (1 << 2 = 4) give 68, which
  // lets through just those two types.
  NSEventMaskLeftMouseDown = NSEventMask(1) << NSEventTypeLeftMouseDown,
  NSEventMaskLeftMouseUp = NSEventMask(1) << NSEventTypeLeftMouseUp,
  NSEventMaskRightMouseDown = NSEventMask(1) << NSEventTypeRightMouseDown,
  NSEventMaskRightMouseUp = NSEventMask(1) << NSEventTypeRightMouseUp,
  NSEventMaskMouseMoved = NSEventMask(1) << NSEventTypeMouseMoved,
  NSEventMaskLeftMouseDragged = NSEventMask(1) << NSEventTypeLeftMouseDragged,
  NSEventMaskRightMouseDragged = NSEventMask(1) << NSEventTypeRightMouseDragged,
  NSEventMaskMouseEntered = NSEventMask(1) << NSEventTypeMouseEntered,
  NSEventMaskMouseExited = NSEventMask(1) << NSEventTypeMouseExited,
  NSEventMaskKeyDown = NSEventMask(1) << NSEventTypeKeyDown,
  NSEventMaskKeyUp = NSEventMask(1) << NSEventTypeKeyUp,
  NSEventMaskFlagsChanged = NSEventMask(1) << NSEventTypeFlagsChanged,
  NSEventMaskApplicationDefined = NSEventMask(1) << NSEventTypeApplicationDefined,
  NSEventMaskPeriodic = NSEventMask(1) << NSEventTypePeriodic,
  NSEventMaskScrollWheel = NSEventMask(1) << NSEventTypeScrollWheel,
  NSEventMaskOtherMouseDown = NSEventMask(1) << NSEventTypeOtherMouseDown,
  NSEventMaskOtherMouseUp = NSEventMask(1) << NSEventTypeOtherMouseUp,
  NSEventMaskOtherMouseDragged = NSEventMask(1) << NSEventTypeOtherMouseDragged,
  // Sets every bit, so it also matches types without a mask name of their own, such as
  // NSEventTypeCursorUpdate and NSEventTypeAppKitDefined.
  NSEventMaskAny = ~NSEventMask(0),
  NSLeftMouseDownMask = NSEventMaskLeftMouseDown,
  NSLeftMouseUpMask = NSEventMaskLeftMouseUp,
  NSRightMouseDownMask = NSEventMaskRightMouseDown,
  NSRightMouseUpMask = NSEventMaskRightMouseUp,
  NSMouseMovedMask = NSEventMaskMouseMoved,
  NSLeftMouseDraggedMask = NSEventMaskLeftMouseDragged,
  NSRightMouseDraggedMask = NSEventMaskRightMouseDragged,
  NSKeyDownMask = NSEventMaskKeyDown,
  NSKeyUpMask = NSEventMaskKeyUp,
  NSFlagsChangedMask = NSEventMaskFlagsChanged,
  NSApplicationDefinedMask = NSEventMaskApplicationDefined,
  NSPeriodicMask = NSEventMaskPeriodic,
  NSScrollWheelMask = NSEventMaskScrollWheel,
  NSAnyEventMask = NSEventMaskAny,
};

// A set of bits, not one value: test a key with &, since others, Caps Lock among them, may be set
// at the same time.
typedef NSUInteger NSEventModifierFlags;
enum : NSEventModifierFlags {
  NSEventModifierFlagCapsLock = 1 << 16,
  NSEventModifierFlagShift = 1 << 17,
  NSEventModifierFlagControl = 1 << 18,
  NSEventModifierFlagOption = 1 << 19,
  NSEventModifierFlagCommand = 1 << 20,
  NSEventModifierFlagNumericPad = 1 << 21,
  NSEventModifierFlagHelp = 1 << 22,
  NSEventModifierFlagFunction = 1 << 23,
  // Keeps bits 16 to 31, where the flags above lie, and drops the low 16. Shift and Command are
  // 0x20000 | 0x100000 = 0x120000; 0x120002 masked with this compares equal to that.
  NSEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000UL,
  // Older spellings of the same bits. The name differs for two of them: AlphaShift is Caps Lock,
  // and Alternate is Option.
  NSAlphaShiftKeyMask = NSEventModifierFlagCapsLock,
  NSShiftKeyMask = NSEventModifierFlagShift,
  NSControlKeyMask = NSEventModifierFlagControl,
  NSAlternateKeyMask = NSEventModifierFlagOption,
  NSCommandKeyMask = NSEventModifierFlagCommand,
  NSNumericPadKeyMask = NSEventModifierFlagNumericPad,
  NSFunctionKeyMask = NSEventModifierFlagFunction,
  NSDeviceIndependentModifierFlagsMask = NSEventModifierFlagDeviceIndependentFlagsMask,
};

// Characters of keys that have no text of their own.
enum : unichar {
  NSEnterCharacter = 0x0003,
  // Three codes are easily confused: backspace is 0x08, the delete control character 0x7f, and
  // NSDeleteFunctionKey 0xF728. Code that handles deleting has to compare with the right one.
  NSBackspaceCharacter = 0x0008,
  NSTabCharacter = 0x0009,
  NSNewlineCharacter = 0x000a,
  NSCarriageReturnCharacter = 0x000d,
  NSBackTabCharacter = 0x0019,
  NSEscapeCharacter = 0x001b,  // not a Cocoa name; the Escape key's character
  NSDeleteCharacter = 0x007f,
  // From here on the values lie in Unicode's private use area, so they cannot be mistaken for a
  // standard character the user typed. Such a value in characters() is a command to act on, not
  // text to insert.
  NSUpArrowFunctionKey = 0xF700,
  NSDownArrowFunctionKey = 0xF701,
  NSLeftArrowFunctionKey = 0xF702,
  NSRightArrowFunctionKey = 0xF703,
  NSDeleteFunctionKey = 0xF728,
  NSHomeFunctionKey = 0xF729,
  NSEndFunctionKey = 0xF72B,
  NSPageUpFunctionKey = 0xF72C,
  NSPageDownFunctionKey = 0xF72D,
};

// Made only by the factories and without setters, so an event does not change once it is handed
// out. One class serves all kinds: fields of another kind stay at zero or null, and some accessors
// raise rather than return them.
class NSEvent : public NSObject {
  NS_DECLARE_CLASS(NSEvent, NSObject)

public:
  ~NSEvent() override;

  // Returns an autoreleased event and raises NSInvalidArgumentException when the type is not one
  // isMouseEvent accepts. The context argument is ignored.
  static NSEvent* mouseEventWithType_location_modifierFlags_timestamp_windowNumber_context_eventNumber_clickCount_pressure(
      NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber,
      id context, NSInteger eventNumber, NSInteger clickCount, float pressure);
  // Takes key down, key up and flags changed; other types raise. Both strings may be nil:
  // characters then count as empty, and the unmodified ones default to characters.
  static NSEvent* keyEventWithType_location_modifierFlags_timestamp_windowNumber_context_characters_charactersIgnoringModifiers_isARepeat_keyCode(
      NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber,
      id context, NSString* characters, NSString* unmodifiedCharacters, BOOL isARepeat, unsigned short keyCode);
  // For application-defined, AppKit-defined, system-defined and periodic events; other types
  // raise.
  static NSEvent* otherEventWithType_location_modifierFlags_timestamp_windowNumber_context_subtype_data1_data2(
      NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber,
      id context, short subtype, NSInteger data1, NSInteger data2);
  // A scroll-wheel event (the backend's; Cocoa has no public maker).
  static NSEvent* scrollWheelEventWithLocation_modifierFlags_timestamp_windowNumber_deltaX_deltaY(
      NSPoint location, NSEventModifierFlags flags, NSTimeInterval time, NSInteger windowNumber, CGFloat deltaX,
      CGFloat deltaY);

  // The mouse in screen coordinates, as the display knows it (headless: where the last mouse event was).
  static NSPoint mouseLocation();
  // The state at the time of the call, not that of some queued event. The headless backend does
  // not track buttons and answers 0.
  static NSUInteger pressedMouseButtons();
  // A fixed value in seconds, not read from the desktop's settings.
  static NSTimeInterval doubleClickInterval() { return 0.5; }
  // Seconds since the system started, the clock of event timestamps.
  static NSTimeInterval systemUptime();

  NSEventType type() const { return mType; }
  NSEventModifierFlags modifierFlags() const { return mFlags; }
  NSTimeInterval timestamp() const { return mTime; }
  // Looked up by number on each call; nil when the number is not positive or there is no
  // application object.
  NSWindow* window() const;
  NSInteger windowNumber() const { return mWindowNumber; }
  NSPoint locationInWindow() const { return mLocation; }
  NSInteger clickCount() const;         // mouse down and up events only
  NSInteger buttonNumber() const;       // mouse events only
  // Unlike clickCount this does not check the type: events not made by the mouse factory answer 0.
  // The same goes for pressure.
  NSInteger eventNumber() const { return mEventNumber; }
  float pressure() const { return mPressure; }
  NSString* characters() const;         // key events only
  NSString* charactersIgnoringModifiers() const;
  BOOL isARepeat() const;
  unsigned short keyCode() const;
  // Subtype and data are not checked against the type either. Test type() before comparing a
  // subtype, because an unrelated event answers 0, which can also be a real subtype.
  short subtype() const { return mSubtype; }
  NSInteger data1() const { return mData1; }
  NSInteger data2() const { return mData2; }
  CGFloat deltaX() const { return mDeltaX; }
  CGFloat deltaY() const { return mDeltaY; }
  // The same numbers as deltaX and deltaY; there is no separate finer-grained scroll amount.
  CGFloat scrollingDeltaX() const { return mDeltaX; }
  CGFloat scrollingDeltaY() const { return mDeltaY; }

  NSString* description() const override;
  // An event is immutable, so a copy can be the same object with one more reference. A setter
  // added to this class would break that.
  id copyWithZone(NSZone*) const override { return retain(); }

  BOOL isMouseEvent() const;
  // Leaves out NSEventTypeFlagsChanged, which has a key code but no characters; keyCode allows for
  // it separately.
  BOOL isKeyEvent() const { return mType == NSEventTypeKeyDown || mType == NSEventTypeKeyUp; }

private:
  // A new event with the fields every kind has; the factories add their own.
  static NSEvent* makeEvent(NSEventType type, NSPoint location, NSEventModifierFlags flags, NSTimeInterval time,
                            NSInteger windowNumber);
  // Raises and never returns, which is why accessors can call it without a return value after it.
  // The argument is the accessor's name for the message.
  [[noreturn]] void wrongType(const char* what) const;
  // Zero is not a declared type, so an event that did not go through makeEvent matches none of the
  // names.
  NSEventType mType = 0;
  NSPoint mLocation{};
  NSEventModifierFlags mFlags = 0;
  NSTimeInterval mTime = 0;
  NSInteger mWindowNumber = 0;
  NSInteger mEventNumber = 0;
  NSInteger mClickCount = 0;
  float mPressure = 0;
  // Both strings are owned and released in the destructor. They are null except in events from the
  // key factory, and may point to one object that holds a reference for each.
  NSString* mCharacters = nullptr;
  NSString* mUnmodified = nullptr;
  BOOL mRepeat = NO;
  unsigned short mKeyCode = 0;
  short mSubtype = 0;
  NSInteger mData1 = 0, mData2 = 0;
  CGFloat mDeltaX = 0, mDeltaY = 0;
};
