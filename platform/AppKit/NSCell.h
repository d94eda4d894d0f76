// NSCell: the value, state and drawing of a control (NSControl keeps one and forwards to it). A cell tracks
// the mouse for its control: trackMouse:inRect:ofView:untilMouseUp: takes the drag and release events from
// the application's queue, and the action goes to the target when the button is released inside the cell
// (and on every drag for a continuous cell). NSActionCell keeps a target, an action and a tag; a plain
// NSCell has none and raises when given them.
#pragma once

#include "NSEvent.h"
#include "NSGraphics.h"

class NSCoder;
class NSColor;
class NSFont;
class NSImage;
class NSView;

typedef NSInteger NSControlStateValue;
enum : NSControlStateValue {
  NSControlStateValueMixed = -1,
  NSControlStateValueOff = 0,
  NSControlStateValueOn = 1,
  NSMixedState = NSControlStateValueMixed,
  NSOffState = NSControlStateValueOff,
  NSOnState = NSControlStateValueOn,
};

typedef NSUInteger NSCellType;
enum : NSCellType { NSNullCellType = 0, NSTextCellType = 1, NSImageCellType = 2 };

typedef NSUInteger NSFocusRingType;
enum : NSFocusRingType { NSFocusRingTypeDefault = 0, NSFocusRingTypeNone = 1, NSFocusRingTypeExterior = 2 };

typedef NSUInteger NSControlSize;
enum : NSControlSize {
  NSControlSizeRegular = 0,
  NSControlSizeSmall = 1,
  NSControlSizeMini = 2,
  NSRegularControlSize = NSControlSizeRegular,
  NSSmallControlSize = NSControlSizeSmall,
  NSMiniControlSize = NSControlSizeMini,
};

typedef NSUInteger NSTextAlignment;
enum : NSTextAlignment {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentRight = 1,
  NSTextAlignmentCenter = 2,
  NSTextAlignmentJustified = 3,
  NSTextAlignmentNatural = 4,
  NSLeftTextAlignment = NSTextAlignmentLeft,
  NSRightTextAlignment = NSTextAlignmentRight,
  NSCenterTextAlignment = NSTextAlignmentCenter,
};

class NSCell : public NSObject {
  NS_DECLARE_CLASS(NSCell, NSObject)

public:
  ~NSCell() override;
  id init() override;  // initTextCell: ""
  virtual id initTextCell(NSString* string);
  virtual id initImageCell(NSImage* image);
  // The control's entry of a nib: "objectValue", "stringValue", "doubleValue", "title", "enabled",
  // "continuous", "state", "alignment", "fontSize", "editable", "selectable", "bordered", "bezeled",
  // "controlSize", "focusRingType", and "textColor" (a colour object of the nib).
  virtual id initWithCoder(NSCoder* coder);

  id objectValue() const { return mObjectValue; }
  virtual void setObjectValue(id value);
  NSString* stringValue() const;
  void setStringValue(NSString* string);
  double doubleValue() const;
  virtual void setDoubleValue(double value);
  float floatValue() const { return float(doubleValue()); }
  void setFloatValue(float value) { setDoubleValue(value); }
  int intValue() const { return int(integerValue()); }
  void setIntValue(int value) { setIntegerValue(value); }
  NSInteger integerValue() const;
  void setIntegerValue(NSInteger value);
  void takeDoubleValueFrom(id sender);
  void takeFloatValueFrom(id sender);
  void takeIntValueFrom(id sender);
  void takeIntegerValueFrom(id sender);
  void takeStringValueFrom(id sender);
  void takeObjectValueFrom(id sender);
  virtual NSString* title() const { return stringValue(); }
  virtual void setTitle(NSString* title) { setStringValue(title); }

  virtual id target() const { return nil; }
  virtual void setTarget(id target);
  virtual SEL action() const { return nullptr; }
  virtual void setAction(SEL action);
  virtual NSInteger tag() const { return -1; }
  virtual void setTag(NSInteger tag);

  BOOL isEnabled() const { return mEnabled; }
  virtual void setEnabled(BOOL enabled) { mEnabled = enabled; }
  BOOL isContinuous() const { return mContinuous; }
  void setContinuous(BOOL continuous) { mContinuous = continuous; }
  NSControlStateValue state() const { return mState; }
  virtual void setState(NSControlStateValue state);
  BOOL allowsMixedState() const { return mAllowsMixedState; }
  void setAllowsMixedState(BOOL allows) { mAllowsMixedState = allows; }
  NSControlStateValue nextState() const;
  // A plain cell keeps its state; buttons that toggle override it.
  virtual void setNextState() {}
  BOOL isHighlighted() const { return mHighlighted; }
  virtual void setHighlighted(BOOL highlighted) { mHighlighted = highlighted; }
  // Highlights (or not) and marks the frame of the view for display.
  void highlight_withFrame_inView(BOOL flag, NSRect frame, NSView* view);
  NSControlSize controlSize() const { return mControlSize; }
  void setControlSize(NSControlSize size) { mControlSize = size > NSControlSizeMini ? NSControlSizeMini : size; }
  BOOL isBordered() const { return mBordered; }
  void setBordered(BOOL bordered) { mBordered = bordered; }
  BOOL isBezeled() const { return mBezeled; }
  void setBezeled(BOOL bezeled) { mBezeled = bezeled; }
  BOOL isEditable() const { return mEditable; }
  void setEditable(BOOL editable);
  BOOL isSelectable() const { return mSelectable || mEditable; }
  void setSelectable(BOOL selectable) { mSelectable = selectable; }
  NSTextAlignment alignment() const { return mAlignment; }
  void setAlignment(NSTextAlignment alignment) { mAlignment = alignment; }
  NSFont* font() const { return mFont; }
  void setFont(NSFont* font);
  // The colour of the cell's text while enabled; nil: the control text colour. Labels and check boxes on a
  // dark window need a light one.
  NSColor* textColor() const { return mTextColor; }
  void setTextColor(NSColor* color);
  NSImage* image() const { return mImage; }
  virtual void setImage(NSImage* image);
  NSCellType type() const { return mType; }
  void setType(NSCellType type) { mType = type > NSImageCellType ? NSNullCellType : type; }
  // Recorded for the cells that draw a focus ring of their own; ours draw none.
  NSFocusRingType focusRingType() const { return mFocusRingType; }
  void setFocusRingType(NSFocusRingType type) { mFocusRingType = type; }
  NSView* controlView() const { return mControlView; }
  void setControlView(NSView* view) { mControlView = view; }  // not retained

  // Which mouse events send the action (NSLeftMouseUpMask by default); answers the previous mask.
  NSEventMask sendActionOn(NSEventMask mask);
  virtual NSSize cellSize() const;

  virtual void drawWithFrame_inView(NSRect frame, NSView* view);
  virtual void drawInteriorWithFrame_inView(NSRect frame, NSView* view);

  // Follows the mouse from the down event until the button is released (YES) or, unless untilMouseUp, until
  // it leaves the frame while dragging (NO).
  virtual BOOL trackMouse_inRect_ofView_untilMouseUp(NSEvent* event, NSRect frame, NSView* view, BOOL untilMouseUp);
  virtual BOOL startTrackingAt_inView(NSPoint point, NSView* view) { return YES; }
  virtual BOOL continueTracking_at_inView(NSPoint last, NSPoint current, NSView* view) { return YES; }
  virtual void stopTracking_at_inView_mouseIsUp(NSPoint last, NSPoint stop, NSView* view, BOOL mouseIsUp) {}
  static BOOL prefersTrackingUntilMouseUp() { return NO; }
  // The class's answer to prefersTrackingUntilMouseUp, for the control that tracks.
  virtual BOOL tracksUntilMouseUp() const { return prefersTrackingUntilMouseUp(); }
  // As if clicked: the next state, then the action.
  void performClick(id sender);
  // Sends the action to the target from the control view (through NSApp when it is no control).
  BOOL sendAction();
  // The colour family of the cell's accents (NSControlTint: default, blue 1, graphite 6, clear 7).
  NSInteger controlTint() const { return mControlTint; }
  void setControlTint(NSInteger tint) { mControlTint = tint; }

protected:
  NSDictionary* textAttributes() const;
  void drawTitle(NSString* title, NSRect frame, NSView* view);

private:
  id mObjectValue = nullptr;  // retained
  NSFont* mFont = nullptr;
  NSColor* mTextColor = nullptr;
  NSImage* mImage = nullptr;
  NSView* mControlView = nullptr;
  NSCellType mType = NSTextCellType;
  NSFocusRingType mFocusRingType = NSFocusRingTypeDefault;
  NSControlStateValue mState = NSControlStateValueOff;
  NSTextAlignment mAlignment = NSTextAlignmentNatural;
  NSEventMask mActionMask = 1 << 2;  // NSLeftMouseUpMask
  NSInteger mControlTint = 0;
  NSControlSize mControlSize = NSControlSizeRegular;
  BOOL mEnabled = YES;
  BOOL mContinuous = NO;
  BOOL mAllowsMixedState = NO;
  BOOL mHighlighted = NO;
  BOOL mBordered = NO;
  BOOL mBezeled = NO;
  BOOL mEditable = NO;
  BOOL mSelectable = NO;
};

class NSActionCell : public NSCell {
  NS_DECLARE_CLASS(NSActionCell, NSCell)

public:
  id target() const override { return mTarget; }
  void setTarget(id target) override { mTarget = target; }  // not retained
  SEL action() const override { return mAction; }
  void setAction(SEL action) override { mAction = action; }
  NSInteger tag() const override { return mTag; }
  void setTag(NSInteger tag) override { mTag = tag; }

private:
  id mTarget = nullptr;
  SEL mAction = nullptr;
  NSInteger mTag = 0;
};
