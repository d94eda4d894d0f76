// NSText and NSTextView: a flipped view showing lines of plain text, editable from the keyboard when asked
// to be. Enough of Cocoa's text system for views that show and take a whole string.
#pragma once

#include "NSView.h"

#include <string>

class NSColor;
class NSFont;

extern NSString* const NSTextDidChangeNotification;

class NSText : public NSView {
  NS_DECLARE_CLASS(NSText, NSView)

public:
  ~NSText() override;
  id initWithFrame(NSRect frame) override;

  NSString* string() const;
  // A nil string raises NSInvalidArgumentException.
  virtual void setString(NSString* string);
  BOOL isEditable() const { return mEditable; }
  void setEditable(BOOL editable) { mEditable = editable; }
  BOOL isSelectable() const { return mSelectable || mEditable; }
  void setSelectable(BOOL selectable) { mSelectable = selectable; }
  NSFont* font() const { return mFont; }
  void setFont(NSFont* font);
  NSColor* textColor() const { return mTextColor; }
  void setTextColor(NSColor* color);
  NSColor* backgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(NSColor* color);
  BOOL drawsBackground() const { return mDrawsBackground; }
  void setDrawsBackground(BOOL draws) { mDrawsBackground = draws; }
  NSRange selectedRange() const { return mSelection; }
  void setSelectedRange(NSRange range);
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // not retained; gets textDidChange:

  // Replaces the selection with the text (a string) and posts NSTextDidChangeNotification.
  virtual void insertText(id text);
  void selectAll(id sender);

  BOOL isFlipped() const override { return YES; }
  BOOL acceptsFirstResponder() override { return isSelectable(); }
  void keyDown(NSEvent* event) override;
  void mouseDown(NSEvent* event) override;
  void drawRect(NSRect dirtyRect) override;

private:
  void replaceSelection(const std::u16string& text);
  void changed();
  std::u16string mText;
  NSRange mSelection{0, 0};
  NSFont* mFont = nullptr;
  NSColor* mTextColor = nullptr;
  NSColor* mBackgroundColor = nullptr;
  id mDelegate = nullptr;
  BOOL mEditable = YES;
  BOOL mSelectable = YES;
  BOOL mDrawsBackground = YES;
};

// Rich text and typing attributes are kept for the program to read back (see NSTextView.cpp); the view draws
// its text in its one font.
class NSTextView : public NSText {
  NS_DECLARE_CLASS(NSTextView, NSText)

public:
  ~NSTextView() override;
  BOOL isRichText() const { return mRichText; }
  void setRichText(BOOL flag) { mRichText = flag; }
  // The attributes new text takes; setting them also sets the view's font when they name one.
  NSDictionary* typingAttributes() const;
  void setTypingAttributes(NSDictionary* attributes);

private:
  BOOL mRichText = YES;
  NSDictionary* mTypingAttributes = nullptr;  // retained
};
