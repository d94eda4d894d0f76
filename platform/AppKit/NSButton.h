// NSButton and NSButtonCell: push buttons, toggles, check boxes and radio buttons. The state is the value;
// the title is separate. A click inside sends the action after the state has moved to its next value
// (toggling kinds only). A key equivalent (characters plus modifier mask) clicks the button from the
// keyboard.
#pragma once

#include "NSControl.h"

typedef NSUInteger NSButtonType;
// The kind decides how setNextState moves the state and whether a bezel or a small box is drawn.
// The names without "Type" are second spellings of the same values.
enum : NSButtonType {
  NSButtonTypeMomentaryLight = 0,
  NSButtonTypePushOnPushOff = 1,
  NSButtonTypeToggle = 2,
  NSButtonTypeSwitch = 3,
  NSButtonTypeRadio = 4,
  NSButtonTypeMomentaryChange = 5,
  NSButtonTypeOnOff = 6,
  NSButtonTypeMomentaryPushIn = 7,
  NSMomentaryLightButton = NSButtonTypeMomentaryLight,
  NSPushOnPushOffButton = NSButtonTypePushOnPushOff,
  NSToggleButton = NSButtonTypeToggle,
  NSSwitchButton = NSButtonTypeSwitch,
  NSRadioButton = NSButtonTypeRadio,
  NSMomentaryChangeButton = NSButtonTypeMomentaryChange,
  NSOnOffButton = NSButtonTypeOnOff,
  NSMomentaryPushInButton = NSButtonTypeMomentaryPushIn,
};

typedef NSUInteger NSBezelStyle;
// The values have gaps, so they cannot serve as indexes into a dense table. Drawing tells only
// NSBezelStyleRounded apart, with a corner radius of 5 against 2 for the rest.
enum : NSBezelStyle {
  NSBezelStyleRounded = 1,
  NSBezelStyleRegularSquare = 2,
  NSBezelStyleShadowlessSquare = 6,
  NSBezelStyleCircular = 7,
  NSBezelStyleTexturedSquare = 8,
  NSBezelStyleSmallSquare = 10,
  NSBezelStyleTexturedRounded = 11,
  NSBezelStyleRoundRect = 12,
  NSBezelStyleRecessed = 13,
  NSRoundedBezelStyle = NSBezelStyleRounded,
  NSRegularSquareBezelStyle = NSBezelStyleRegularSquare,
  NSShadowlessSquareBezelStyle = NSBezelStyleShadowlessSquare,
  NSCircularBezelStyle = NSBezelStyleCircular,
  NSTexturedSquareBezelStyle = NSBezelStyleTexturedSquare,
  NSSmallSquareBezelStyle = NSBezelStyleSmallSquare,
  NSTexturedRoundedBezelStyle = NSBezelStyleTexturedRounded,
  NSRoundRectBezelStyle = NSBezelStyleRoundRect,
  NSRecessedBezelStyle = NSBezelStyleRecessed,
};

typedef NSUInteger NSCellAttribute;
// These are bit positions, not masks: attribute 6 is stored as 1 << 6. A new one must stay below
// 32 to fit the cell's flag word.
enum : NSCellAttribute {
  NSCellDisabled = 0,
  NSCellState = 1,
  NSPushInCell = 2,
  NSCellEditable = 3,
  NSChangeGrayCell = 4,
  NSCellHighlighted = 5,
  NSCellLightsByContents = 6,
  NSCellLightsByGray = 7,
  NSChangeBackgroundCell = 8,
  NSCellLightsByBackground = 9,
  NSCellIsBordered = 10,
  NSCellHasOverlappingImage = 11,
  NSCellHasImageHorizontal = 12,
  NSCellHasImageOnLeftOrBottom = 13,
  NSCellChangesContents = 14,
  NSCellIsInsideButton = 15,
  NSCellAllowsMixedState = 16,
};

// Masks of highlightsBy and showsStateBy.
typedef NSUInteger NSCellStyleMask;
// These are single bits to be combined with "or", unlike the attribute numbers above. The cell's
// drawing tests only NSContentsCellMask.
enum : NSCellStyleMask {
  NSNoCellMask = 0,
  NSContentsCellMask = 1,
  NSPushInCellMask = 2,
  NSChangeGrayCellMask = 4,
  NSChangeBackgroundCellMask = 8,
};

typedef NSUInteger NSCellImagePosition;
// Drawing and sizing in the cell single out NSImageOnly, which leaves out the title and sizes the
// button by its picture.
enum : NSCellImagePosition {
  NSNoImage = 0,
  NSImageOnly = 1,
  NSImageLeft = 2,
  NSImageRight = 3,
  NSImageBelow = 4,
  NSImageAbove = 5,
  NSImageOverlaps = 6,
};

// Holds everything a button shows and owns its strings and alternate image. Its setters only
// store; code that changes the cell directly must ask the view to redraw, as NSButton's wrappers
// do.
class NSButtonCell : public NSActionCell {
  NS_DECLARE_CLASS(NSButtonCell, NSActionCell)

public:
  ~NSButtonCell() override;
  id initTextCell(NSString* title) override;
  id initImageCell(NSImage* image) override;
  // Also "title", "alternateTitle", "buttonType", "bezelStyle", "keyEquivalent", "transparent".
  id initWithCoder(NSCoder* coder) override;

  // Replaces the inherited title because the object value of this cell is its state, not its text.
  NSString* title() const override { return mTitle; }
  void setTitle(NSString* title) override;
  NSString* alternateTitle() const { return mAlternateTitle; }
  void setAlternateTitle(NSString* title);
  NSButtonType buttonType() const { return mButtonType; }
  void setButtonType(NSButtonType type);
  NSBezelStyle bezelStyle() const { return mBezelStyle; }
  void setBezelStyle(NSBezelStyle style) { mBezelStyle = style; }
  BOOL isTransparent() const { return mTransparent; }
  // Affects drawing only; a transparent button can still be clicked by its key equivalent.
  void setTransparent(BOOL transparent) { mTransparent = transparent; }
  NSString* keyEquivalent() const { return mKeyEquivalent; }
  void setKeyEquivalent(NSString* key);
  NSEventModifierFlags keyEquivalentModifierMask() const { return mKeyModifiers; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask) { mKeyModifiers = mask; }

  // The attributes are kept as flags; lights-by and changes-contents choose the alternate image when on.
  NSInteger cellAttribute(NSCellAttribute attribute) const;
  // State and border go to their real setters; the other attributes below 32 become flags, and
  // larger numbers are ignored.
  void setCellAttribute_to(NSCellAttribute attribute, NSInteger value);
  NSCellStyleMask highlightsBy() const { return mHighlightsBy; }
  // With NSContentsCellMask set, a press shows the alternate image, if there is one.
  void setHighlightsBy(NSCellStyleMask mask) { mHighlightsBy = mask; }
  NSCellStyleMask showsStateBy() const { return mShowsStateBy; }
  void setShowsStateBy(NSCellStyleMask mask) { mShowsStateBy = mask; }
  NSCellImagePosition imagePosition() const { return mImagePosition; }
  void setImagePosition(NSCellImagePosition position) { mImagePosition = position; }
  NSImage* alternateImage() const { return mAlternateImage; }
  void setAlternateImage(NSImage* image);

  // The state is the value: a number, 0 off, 1 on, -1 mixed.
  void setObjectValue(id value) override;
  // The conversion drops the fraction, so 0.7 is off and 1.9 asks for state 1.
  void setDoubleValue(double value) override { setState(NSControlStateValue(value)); }
  void setState(NSControlStateValue state) override;
  // Depends on the button type, so a click on a momentary button leaves the state alone.
  void setNextState() override;
  NSSize cellSize() const override;
  void drawWithFrame_inView(NSRect frame, NSView* view) override;

private:
  // The three strings are owned copies. They are null only until an initializer has run, and empty
  // rather than null after that.
  NSString* mTitle = nullptr;
  NSString* mAlternateTitle = nullptr;
  NSString* mKeyEquivalent = nullptr;
  // Zero means the key works only while Shift, Control, Option and Command are all up.
  NSEventModifierFlags mKeyModifiers = 0;
  NSButtonType mButtonType = NSButtonTypeMomentaryPushIn;
  NSBezelStyle mBezelStyle = NSBezelStyleRounded;
  BOOL mTransparent = NO;
  // Retained by setAlternateImage and released in the destructor; null means the ordinary image is
  // used in every state.
  NSImage* mAlternateImage = nullptr;
  uint32_t mAttributes = 0;  // bit per NSCellAttribute
  // The contents bit is absent, so a press changes the bezel's shade but not the image until the
  // mask or the matching attribute is set.
  NSCellStyleMask mHighlightsBy = NSPushInCellMask | NSChangeGrayCellMask;
  NSCellStyleMask mShowsStateBy = NSNoCellMask;
  NSCellImagePosition mImagePosition = NSNoImage;
};

// Adds no fields of its own: everything is read from and written to the cell, so replacing the
// cell replaces the button's title, state and look together.
class NSButton : public NSControl {
  NS_DECLARE_CLASS(NSButton, NSControl)

public:
  id initWithFrame(NSRect frame) override;
  // The cast is made on each call and gives null when the control has no cell or one of another
  // class, so callers check the result before using it.
  NSButtonCell* buttonCell() const { return dynamic_cast<NSButtonCell*>(cell()); }
  NSString* title() const;
  void setTitle(NSString* title);
  NSString* alternateTitle() const;
  void setAlternateTitle(NSString* title);
  NSControlStateValue state() const;
  void setState(NSControlStateValue state);
  void setButtonType(NSButtonType type);
  NSBezelStyle bezelStyle() const;
  void setBezelStyle(NSBezelStyle style);
  BOOL isBordered() const;
  void setBordered(BOOL bordered);
  BOOL isTransparent() const;
  void setTransparent(BOOL transparent);
  NSImage* image() const;
  virtual void setImage(NSImage* image);
  NSImage* alternateImage() const;
  void setAlternateImage(NSImage* image);
  NSCellImagePosition imagePosition() const;
  void setImagePosition(NSCellImagePosition position);
  NSString* keyEquivalent() const;
  void setKeyEquivalent(NSString* key);
  // Takes effect at the next key press; only Shift, Control, Option and Command in the mask are
  // compared.
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask);
  // Returns YES once it has clicked the button; otherwise the superclass decides.
  BOOL performKeyEquivalent(NSEvent* event) override;
};
