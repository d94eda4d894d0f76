// Drawing basics of AppKit: compositing operations, window levels and ordering, colour-space names, and the
// rectangle functions that draw into the current graphics context (NSGraphicsContext.h).
#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/Foundation.h>

// The typedef is a plain integer, so a variable can hold a value outside the list. The numbers
// differ from Quartz's blend modes and must go through NSBlendModeForCompositingOperation, not a
// cast.
typedef NSUInteger NSCompositingOperation;
enum : NSCompositingOperation {
  NSCompositingOperationClear = 0,
  NSCompositingOperationCopy = 1,
  NSCompositingOperationSourceOver = 2,
  NSCompositingOperationSourceIn = 3,
  NSCompositingOperationSourceOut = 4,
  NSCompositingOperationSourceAtop = 5,
  NSCompositingOperationDestinationOver = 6,
  NSCompositingOperationDestinationIn = 7,
  NSCompositingOperationDestinationOut = 8,
  NSCompositingOperationDestinationAtop = 9,
  NSCompositingOperationXOR = 10,
  NSCompositingOperationPlusDarker = 11,
  NSCompositingOperationHighlight = 12,  // drawn as source-over
  NSCompositingOperationPlusLighter = 13,
  // The NSComposite names are aliases with equal values: either spelling works, but both as case
  // labels in one switch would not compile.
  NSCompositeClear = NSCompositingOperationClear,
  NSCompositeCopy = NSCompositingOperationCopy,
  NSCompositeSourceOver = NSCompositingOperationSourceOver,
  NSCompositeSourceIn = NSCompositingOperationSourceIn,
  NSCompositeSourceOut = NSCompositingOperationSourceOut,
  NSCompositeSourceAtop = NSCompositingOperationSourceAtop,
  NSCompositeDestinationOver = NSCompositingOperationDestinationOver,
  NSCompositeDestinationIn = NSCompositingOperationDestinationIn,
  NSCompositeDestinationOut = NSCompositingOperationDestinationOut,
  NSCompositeDestinationAtop = NSCompositingOperationDestinationAtop,
  NSCompositeXOR = NSCompositingOperationXOR,
  NSCompositePlusDarker = NSCompositingOperationPlusDarker,
  NSCompositeHighlight = NSCompositingOperationHighlight,
  NSCompositePlusLighter = NSCompositingOperationPlusLighter,
};

typedef NSInteger NSWindowOrderingMode;
// NSWindowOut takes a window off the screen; the other two place it relative to another window.
enum : NSWindowOrderingMode { NSWindowBelow = -1, NSWindowOut = 0, NSWindowAbove = 1 };

typedef NSUInteger NSBackingStoreType;
enum : NSBackingStoreType { NSBackingStoreRetained = 0, NSBackingStoreNonretained = 1, NSBackingStoreBuffered = 2 };

typedef NSInteger NSWindowLevel;
// A window at a higher level stays in front of those at lower levels, whatever the order within a
// level: a pop-up menu at 101 covers a modal panel at 8. Three names share level 3, so the number
// alone doesn't tell a floating window from a submenu.
enum : NSWindowLevel {
  NSNormalWindowLevel = 0,
  NSFloatingWindowLevel = 3,
  NSSubmenuWindowLevel = 3,
  NSTornOffMenuWindowLevel = 3,
  NSModalPanelWindowLevel = 8,
  NSMainMenuWindowLevel = 24,
  NSStatusWindowLevel = 25,
  NSPopUpMenuWindowLevel = 101,
  NSScreenSaverWindowLevel = 1000,
};

typedef NSUInteger NSImageInterpolation;
// Medium is 4 and High is 3, so the values don't rise with quality and must not be compared by
// size.
enum : NSImageInterpolation {
  NSImageInterpolationDefault = 0,
  NSImageInterpolationNone = 1,
  NSImageInterpolationLow = 2,
  NSImageInterpolationMedium = 4,
  NSImageInterpolationHigh = 3,
};

extern NSString* const NSDeviceRGBColorSpace;
// NSGradient converts its colours to this space before it reads their components.
extern NSString* const NSCalibratedRGBColorSpace;
extern NSString* const NSDeviceWhiteColorSpace;
extern NSString* const NSCalibratedWhiteColorSpace;

// Quartz's blend mode for a compositing operation.
CGBlendMode NSBlendModeForCompositingOperation(NSCompositingOperation operation);

// Into the current graphics context; nothing when there is none.
void NSRectFill(NSRect rect);  // with the fill colour, source-over
// Paints with the context's current fill colour; the operation applies to this one fill and the
// previous blend mode comes back afterwards.
void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation operation);
void NSFrameRect(NSRect rect);  // a one-point frame inside the rectangle
// The frame lies inside the rectangle. A width above half the shorter side is cut to that half,
// which fills the rectangle completely; an empty rectangle draws nothing.
void NSFrameRectWithWidth(NSRect rect, CGFloat width);
// Ignores the caller's fill colour and blend mode and leaves both as they were.
void NSEraseRect(NSRect rect);  // white
// Narrows the clip beyond the call, so put it between a save and a restore of the graphics state
// if later drawing needs the wider area.
void NSRectClip(NSRect rect);
void NSBeep();
