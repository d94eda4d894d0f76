/*
 * Keeps a UTF-16 string with one selection, changes it from key events and draws it line by line.
 * Typed input runs from keyDown through insertText or replaceSelection to replaceCharacters, which
 * a subclass can override, and ends in changed, which redraws and tells the delegate and
 * observers. setString and setCharacters only redraw, so changes made by the program through them
 * are not announced. Code that changes the text must leave mSelection inside it, because
 * replaceCharacters uses the range without clamping it.
 */
#include "NSText.h"

#include "NSColor.h"
#include "NSEvent.h"
#include "NSFont.h"
#include "NSGraphicsContext.h"
#include "NSStringDrawing.h"
#include "NSWindow.h"

#include <algorithm>

NSString* const NSTextDidChangeNotification = NSString::constant("NSTextDidChangeNotification");

NS_DEFINE_CLASS(NSText, c) {
  c.property("string", &NSText::string, &NSText::setString);
  c.method("isEditable", &NSText::isEditable);
  c.method("setEditable:", &NSText::setEditable);
  c.property("font", &NSText::font, &NSText::setFont);
  c.property("textColor", &NSText::textColor, &NSText::setTextColor);
  c.property("backgroundColor", &NSText::backgroundColor, &NSText::setBackgroundColor);
  c.property("delegate", &NSText::delegate, &NSText::setDelegate);
  c.method("insertText:", &NSText::insertText);
  c.method("selectAll:", &NSText::selectAll);
}


NSText::~NSText() {
  if (mFont) mFont->release();
  if (mTextColor) mTextColor->release();
  if (mBackgroundColor) mBackgroundColor->release();
}

id NSText::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  mFont = NSFont::userFontOfSize(12)->retain();
  mTextColor = NSColor::textColor()->retain();
  mBackgroundColor = NSColor::textBackgroundColor()->retain();
  return this;
}

id NSText::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  // A key that is absent or holds another type fails the cast and leaves the current value alone.
  // setFont, setTextColor and setString are virtual, so a subclass's versions run here, during its
  // own decoding.
  if (auto* font = dynamic_cast<NSFont*>(coder->decodeObjectForKey("font"_ns))) setFont(font);
  if (auto* color = dynamic_cast<NSColor*>(coder->decodeObjectForKey("textColor"_ns))) setTextColor(color);
  if (auto* color = dynamic_cast<NSColor*>(coder->decodeObjectForKey("backgroundColor"_ns))) setBackgroundColor(color);
  if (coder->containsValueForKey("editable"_ns)) setEditable(coder->decodeBoolForKey("editable"_ns));
  if (auto* text = dynamic_cast<NSString*>(coder->decodeObjectForKey("string"_ns))) setString(text);
  return this;
}

NSString* NSText::string() const {
  return NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(mText.data()), mText.size());
}

void NSText::setString(NSString* string) {
  if (!string) NS::Raise(NSInvalidArgumentException, "-[NSText setString:] with a nil string");
  mText = string->characters();
  // The old selection could lie beyond the new text, so the caret goes to the end.
  mSelection = NSMakeRange(mText.size(), 0);
  setNeedsDisplay(YES);
}

void NSText::setFont(NSFont* font) {
  if (!font) return;
  // Retaining before releasing keeps the font alive when the same one is set again.
  font->retain();
  mFont->release();
  mFont = font;
  setNeedsDisplay(YES);
}

void NSText::setTextColor(NSColor* color) {
  if (!color) color = NSColor::textColor();
  color->retain();
  mTextColor->release();
  mTextColor = color;
  setNeedsDisplay(YES);
}

void NSText::setBackgroundColor(NSColor* color) {
  if (!color) color = NSColor::textBackgroundColor();
  color->retain();
  mBackgroundColor->release();
  mBackgroundColor = color;
  setNeedsDisplay(YES);
}

// Clamps the start first, then the length to what is left: in a text of 5 characters {3, 10}
// becomes {3, 2} and {9, 1} becomes {5, 0}.
void NSText::setSelectedRange(NSRange range) {
  const NSUInteger length = mText.size();
  const NSUInteger start = std::min(range.location, length);
  mSelection = NSMakeRange(start, std::min(range.length, length - start));
  setNeedsDisplay(YES);
}

void NSText::selectAll(id) { setSelectedRange(NSMakeRange(0, mText.size())); }

void NSText::replaceCharacters(NSRange range, const std::u16string& text) {
  mText.replace(range.location, range.length, text);
}

// Unlike setString this keeps the selection where it was as far as the new text reaches, since the
// change may come from elsewhere while the user is editing.
void NSText::setCharacters(std::u16string text) {
  mText = std::move(text);
  const NSUInteger start = std::min<NSUInteger>(mSelection.location, mText.size());
  mSelection = NSMakeRange(start, std::min<NSUInteger>(mSelection.length, mText.size() - start));
  setNeedsDisplay(YES);
}

void NSText::replaceSelection(const std::u16string& text) {
  // Copied first because an override of replaceCharacters that ends in setCharacters changes
  // mSelection. The caret then goes behind the inserted text: replacing {2, 3} with 4 characters
  // puts it at 6.
  const NSRange replaced = mSelection;
  replaceCharacters(replaced, text);
  mSelection = NSMakeRange(std::min<NSUInteger>(replaced.location + text.size(), mText.size()), 0);
  changed();
}

void NSText::changed() {
  setNeedsDisplay(YES);
  NSNotification* note = NSNotification::notificationWithName_object(NSTextDidChangeNotification, this);
  // The delegate is called directly, before the observers, and needs no registration with the
  // notification center.
  if (mDelegate && mDelegate->respondsToSelector("textDidChange:"_sel))
    mDelegate->performSelector_withObject("textDidChange:"_sel, note);
  NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSText::insertText(id text) {
  auto* string = dynamic_cast<NSString*>(text);
  if (!string) return;
  replaceSelection(string->characters());
}

void NSText::keyDown(NSEvent* event) {
  if (!mEditable) {
    NSView::keyDown(event);
    return;
  }
  NSString* characters = event->characters();
  if (characters->length() == 0) return;
  const unichar c = characters->characterAtIndex(0);
  if (c == NSDeleteCharacter || c == NSBackspaceCharacter) {
    // With no selection, the character before the caret is selected so that the same replacement
    // removes it: a caret at 3 gives {2, 1}.
    if (mSelection.length == 0 && mSelection.location > 0) mSelection = NSMakeRange(mSelection.location - 1, 1);
    replaceSelection(u"");
  } else if (c == NSDeleteFunctionKey) {
    if (mSelection.length == 0 && mSelection.location < mText.size()) mSelection.length = 1;
    replaceSelection(u"");
  } else if (c == NSLeftArrowFunctionKey) {
    setSelectedRange(NSMakeRange(mSelection.location > 0 ? mSelection.location - 1 : 0, 0));
  } else if (c == NSRightArrowFunctionKey) {
    // A selection collapses to its end, while a bare caret moves one on: {2, 3} gives 5 and {2, 0}
    // gives 3.
    setSelectedRange(NSMakeRange(std::min<NSUInteger>(NSMaxRange(mSelection) + (mSelection.length ? 0 : 1), mText.size()), 0));
  } else if (c == NSCarriageReturnCharacter || c == NSEnterCharacter) {
    replaceSelection(u"\n");
  } else if (c >= 0x20 && (c < 0xF700 || c > 0xF8FF) &&
             !(event->modifierFlags() & (NSEventModifierFlagCommand | NSEventModifierFlagControl))) {
    insertText(characters);
  } else {
    NSView::keyDown(event);
  }
}

void NSText::mouseDown(NSEvent*) {
  if (window()) window()->makeFirstResponder(this);
}

void NSText::drawRect(NSRect) {
  if (mDrawsBackground) {
    mBackgroundColor->setFill();
    NSRectFill(bounds());
  }
  NSDictionary* attributes =
      NSDictionary::dictionaryWithObjectsAndKeys({{mFont, NSFontAttributeName}, {mTextColor, NSForegroundColorAttributeName}});
  // The descender is negative below the baseline, so subtracting it adds to the height.
  const CGFloat lineHeight = mFont->ascender() - mFont->descender() + mFont->leading();
  CGFloat y = NSMinY(bounds()) + 2;
  size_t start = 0;
  // The test includes the end of the text, so an empty text, or the empty line after a final line
  // end, still gets its pass.
  while (start <= mText.size()) {
    size_t end = mText.find(u'\n', start);
    if (end == std::u16string::npos) end = mText.size();
    NSString* line = NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(mText.data() + start), end - start);
    NSString_NSStringDrawing::drawAtPoint_withAttributes(line, NSMakePoint(NSMinX(bounds()) + 4, y), attributes);
    y += lineHeight;
    if (end == mText.size() || y > NSMaxY(bounds())) break;
    start = end + 1;
  }
}
