// NSText and NSTextView: a flipped view showing lines of plain text, editable from the keyboard when asked
// to be. Enough of Cocoa's text system for views that show and take a whole string.
#pragma once

#include "NSCell.h"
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
  // The view's keys, then "font", "textColor" and "backgroundColor" (references to a font and colours of the
  // nib), "editable" and "string".
  id initWithCoder(NSCoder* coder) override;

  NSString* string() const;
  // A nil string raises NSInvalidArgumentException.
  virtual void setString(NSString* string);
  BOOL isEditable() const { return mEditable; }
  void setEditable(BOOL editable) { mEditable = editable; }
  BOOL isSelectable() const { return mSelectable || mEditable; }
  void setSelectable(BOOL selectable) { mSelectable = selectable; }
  NSFont* font() const { return mFont; }
  virtual void setFont(NSFont* font);
  NSColor* textColor() const { return mTextColor; }
  virtual void setTextColor(NSColor* color);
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

protected:
  // Replaces characters of the text (NSTextView keeps them in its text storage).
  virtual void replaceCharacters(NSRange range, const std::u16string& text);
  // The characters changed under the view (its text storage was edited): the selection stays inside.
  void setCharacters(std::u16string text);
  const std::u16string& characters() const { return mText; }
  void replaceSelection(const std::u16string& text);
  void changed();

private:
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

// NSTextView: the text lives in its text storage (NSTextStorage.h), with fonts, colours and paragraph styles
// per run; the view draws it as rich text. Typed text takes the typing attributes (or, without any, those of
// the character before it). With its ruler visible (and used), a strip along the top offers the four
// paragraph alignments; the font panel's changes (changeFont:) apply to the selection.
class NSTextStorage;

class NSTextView : public NSText {
  NS_DECLARE_CLASS(NSTextView, NSText)

public:
  ~NSTextView() override;
  // NSText's keys, then "alignment" (of the whole text and of what is typed), "richText", "usesRuler" and
  // "rulerVisible".
  id initWithCoder(NSCoder* coder) override;
  BOOL isRichText() const { return mRichText; }
  void setRichText(BOOL flag) { mRichText = flag; }
  // The attributes new text takes; setting them also sets the view's font when they name one.
  NSDictionary* typingAttributes() const;
  void setTypingAttributes(NSDictionary* attributes);

  // Made on first use from the view's text; edits of it show in the view.
  NSTextStorage* textStorage() const;
  // The whole text, with the typing attributes.
  void setString(NSString* string) override;
  // The font or colour of the whole text and of the typing attributes.
  void setFont(NSFont* font) override;
  void setTextColor(NSColor* color) override;

  BOOL usesRuler() const { return mUsesRuler; }
  void setUsesRuler(BOOL flag);
  BOOL isRulerVisible() const { return mRulerVisible; }
  void setRulerVisible(BOOL flag);
  // The ruler's strip (empty while it is not shown) and the rectangle the text is laid out in.
  NSRect rulerRect() const;
  NSRect textRect() const;

  // Paragraph attributes of the paragraphs the range touches, and of the typing attributes. The program's
  // changes; the user's (alignment actions, the ruler, the font panel) also post NSTextDidChangeNotification.
  void setAlignment_range(NSTextAlignment alignment, NSRange range);
  void alignLeft(id sender);
  void alignCenter(id sender);
  void alignRight(id sender);
  void alignJustified(id sender);
  // The alignment of the paragraph at the selection.
  NSTextAlignment alignment() const;
  // Character attributes of a range (and of the typing attributes when the range is the empty selection).
  void setFont_range(NSFont* font, NSRange range);
  void setTextColor_range(NSColor* color, NSRange range);
  // Converts the font of every run of the selection with the font manager (NSFontPanel.h).
  void changeFont(id sender);

  void drawRect(NSRect dirtyRect) override;
  void mouseDown(NSEvent* event) override;

  // The text storage was edited.
  void textStorageEdited();

protected:
  void replaceCharacters(NSRange range, const std::u16string& text) override;

private:
  NSRange paragraphRangeForRange(NSRange range) const;
  BOOL mRichText = YES;
  BOOL mUsesRuler = NO;
  BOOL mRulerVisible = NO;
  NSDictionary* mTypingAttributes = nullptr;  // retained
  mutable NSTextStorage* mTextStorage = nullptr;  // retained
};
