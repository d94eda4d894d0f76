// NSTextField and NSTextFieldCell: one line of text, shown or edited in place. An editable field that
// becomes first responder edits a copy of its text with the caret and a selection; Return keeps the text
// and sends the action, Tab keeps it and moves to the next key view, Escape goes back to the text before
// editing, and resigning first responder keeps it. The first change of an editing session posts
// NSControlTextDidBeginEditingNotification, each change NSControlTextDidChangeNotification, and the end of a
// session that changed something NSControlTextDidEndEditingNotification; the delegate gets them as
// controlTextDidBeginEditing:, controlTextDidChange: and controlTextDidEndEditing:.
#pragma once

#include "NSControl.h"

#include <string>
#include <vector>

class NSColor;

extern NSString* const NSTextMovementUserInfoKey;
enum : NSInteger {
  NSTextMovementOther = 0,
  NSTextMovementTab = 0x11,
  NSTextMovementBacktab = 0x12,
  NSTextMovementReturn = 0x10,
  NSTextMovementCancel = 0x17,
};

class NSTextFieldCell : public NSActionCell {
  NS_DECLARE_CLASS(NSTextFieldCell, NSActionCell)

public:
  ~NSTextFieldCell() override;
  id initTextCell(NSString* string) override;
  // Also "placeholderString" and "drawsBackground".
  id initWithCoder(NSCoder* coder) override;

  BOOL drawsBackground() const { return mDrawsBackground; }
  void setDrawsBackground(BOOL draws) { mDrawsBackground = draws; }
  NSColor* backgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(NSColor* color);
  NSColor* textColor() const { return mTextColor; }
  void setTextColor(NSColor* color);
  NSString* placeholderString() const { return mPlaceholder; }
  void setPlaceholderString(NSString* placeholder);

  // The frame's background and border (drawBezelWithFrame:inView:), then the text
  // (drawInteriorWithFrame:inView:).
  void drawWithFrame_inView(NSRect frame, NSView* view) override;
  void drawBezelWithFrame_inView(NSRect frame, NSView* view);
  void drawInteriorWithFrame_inView(NSRect frame, NSView* view) override;
  NSDictionary* attributes() const;
  // Where text starts inside the frame.
  NSRect textFrame(NSRect frame) const;

private:
  NSColor* mBackgroundColor = nullptr;
  NSColor* mTextColor = nullptr;
  NSString* mPlaceholder = nullptr;
  BOOL mDrawsBackground = NO;
};

class NSTextField : public NSControl {
  NS_DECLARE_CLASS(NSTextField, NSControl)

public:
  // Editable, selectable, bezeled, with a white background.
  id initWithFrame(NSRect frame) override;
  // A label: neither editable nor selectable, no bezel, no background.
  static NSTextField* labelWithString(NSString* string);

  NSTextFieldCell* textFieldCell() const { return dynamic_cast<NSTextFieldCell*>(cell()); }
  BOOL isEditable() const;
  void setEditable(BOOL editable);
  BOOL isSelectable() const;
  void setSelectable(BOOL selectable);
  BOOL isBezeled() const;
  void setBezeled(BOOL bezeled);
  BOOL isBordered() const;
  void setBordered(BOOL bordered);
  BOOL drawsBackground() const;
  void setDrawsBackground(BOOL draws);
  NSColor* backgroundColor() const;
  void setBackgroundColor(NSColor* color);
  NSColor* textColor() const;
  void setTextColor(NSColor* color);
  NSString* placeholderString() const;
  void setPlaceholderString(NSString* placeholder);
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate);  // not retained

  // While editing, the value is the text being edited.
  id objectValue() const override;
  NSString* stringValue() const override;
  double doubleValue() const override;
  NSInteger integerValue() const override;

  BOOL isEditing() const { return mEditing; }
  NSRange selectedRange() const;
  void selectText(id sender);
  void validateEditing() override;
  BOOL abortEditing() override;

  BOOL acceptsFirstResponder() override;
  BOOL becomeFirstResponder() override;
  BOOL resignFirstResponder() override;
  void keyDown(NSEvent* event) override;
  void mouseDown(NSEvent* event) override;
  void drawRect(NSRect dirtyRect) override;

private:
  void beginEditing();
  void endEditing(BOOL keep, NSInteger movement);
  void replaceSelection(const std::u16string& text);
  void edited();
  NSUInteger caretIndexAt(CGFloat x);
  std::vector<CGFloat> caretOffsets() const;
  id mDelegate = nullptr;
  BOOL mEditing = NO;
  BOOL mChanged = NO;
  std::u16string mBuffer;
  NSUInteger mCaret = 0;
  NSUInteger mAnchor = 0;
  CGFloat mScroll = 0;
};
