/*
 * Keeps a text view's styled text and draws it under an optional ruler of alignment buttons. The
 * attributed storage holds the text, and edits made here go into it; its edit notice comes back
 * through textStorageEdited, which refreshes the plain characters that NSText works with. Typing
 * attributes are kept beside the storage and style inserted text, so the font, color and alignment
 * setters update both. Alignment works on whole paragraphs, while font and color work on exact
 * ranges. User actions also call changed(), which the plain setters leave out.
 */
#include "NSAttributedStringDrawing.h"
#include "NSColor.h"
#include "NSEvent.h"
#include "NSFont.h"
#include "NSFontPanel.h"
#include "NSGraphicsContext.h"
#include "NSParagraphStyle.h"
#include "NSStringDrawing.h"
#include "NSText.h"
#include "NSTextStorage.h"
#include "NSWindow.h"

#include <algorithm>

// textStorage is registered with a getter only, because the view creates and owns its storage.
NS_DEFINE_CLASS(NSTextView, c) {
  c.property("richText", &NSTextView::isRichText, &NSTextView::setRichText);
  c.property("typingAttributes", &NSTextView::typingAttributes, &NSTextView::setTypingAttributes);
  c.property("textStorage", &NSTextView::textStorage);
  c.property("usesRuler", &NSTextView::usesRuler, &NSTextView::setUsesRuler);
  c.property("rulerVisible", &NSTextView::isRulerVisible, &NSTextView::setRulerVisible);
  c.method("alignLeft:", &NSTextView::alignLeft);
  c.method("alignCenter:", &NSTextView::alignCenter);
  c.method("alignRight:", &NSTextView::alignRight);
  c.method("alignJustified:", &NSTextView::alignJustified);
  c.method("changeFont:", &NSTextView::changeFont);
}

namespace {

constexpr CGFloat kRulerHeight = 22;
constexpr CGFloat kRulerButtonWidth = 26;
const NSTextAlignment kRulerAlignments[] = {NSTextAlignmentLeft, NSTextAlignmentCenter, NSTextAlignmentRight,
                                            NSTextAlignmentJustified};

// Ranges that do not overlap give an empty range instead of an underflowed length: {0,2} and {5,3}
// give {5,0}.
NSRange NSIntersectionRange(NSRange a, NSRange b) {
  const NSUInteger start = std::max(a.location, b.location), end = std::min(NSMaxRange(a), NSMaxRange(b));
  return end > start ? NSMakeRange(start, end - start) : NSMakeRange(start, 0);
}

}  // namespace

// The storage can outlive the view if someone else retains it, so its unretained back pointer is
// cleared before the release.
NSTextView::~NSTextView() {
  if (mTypingAttributes) mTypingAttributes->release();
  if (mTextStorage) {
    mTextStorage->setTextView(nullptr);
    mTextStorage->release();
  }
}

// The alignment comes last because it is applied to the text that NSText decodes; before that the
// string's length would not cover it.
id NSTextView::initWithCoder(NSCoder* coder) {
  if (coder->containsValueForKey("richText"_ns)) mRichText = coder->decodeBoolForKey("richText"_ns);
  if (!NSText::initWithCoder(coder)) return nil;
  if (coder->containsValueForKey("usesRuler"_ns)) setUsesRuler(coder->decodeBoolForKey("usesRuler"_ns));
  if (coder->containsValueForKey("rulerVisible"_ns)) setRulerVisible(coder->decodeBoolForKey("rulerVisible"_ns));
  if (coder->containsValueForKey("alignment"_ns))
    setAlignment_range(NSTextAlignment(coder->decodeIntegerForKey("alignment"_ns)),
                       NSMakeRange(0, string()->length()));
  return this;
}

NSDictionary* NSTextView::typingAttributes() const {
  return mTypingAttributes ? mTypingAttributes : NSDictionary::dictionary();
}

// Copies before releasing, since the argument may be the dictionary already held. A font among the
// attributes also becomes the base class's font. The call is qualified with NSText because the
// override of setFont calls back into this method and restyles the whole text.
void NSTextView::setTypingAttributes(NSDictionary* attributes) {
  NSDictionary* copied = attributes ? attributes->copy() : nullptr;
  if (mTypingAttributes) mTypingAttributes->release();
  mTypingAttributes = copied;
  if (auto* font = copied ? dynamic_cast<NSFont*>(copied->objectForKey(NSFontAttributeName)) : nullptr)
    NSText::setFont(font);
}

void NSTextView::setFont(NSFont* font) {
  if (!font) return;
  NSText::setFont(font);
  // Covers all the text. The typing attributes are set separately below, since setFont_range
  // updates them only for an empty range or one equal to the selection.
  setFont_range(font, NSMakeRange(0, textStorage()->length()));
  NS::Ref<NSMutableDictionary> typing = NS::Ref<NSMutableDictionary>::Adopt(typingAttributes()->mutableCopy());
  typing->setObject_forKey(font, NSFontAttributeName);
  setTypingAttributes(typing);
}

void NSTextView::setTextColor(NSColor* color) {
  NSText::setTextColor(color);
  // Reads the color back through textColor(), so the text and the typing attributes get what the
  // base class kept, not the raw argument.
  setTextColor_range(textColor(), NSMakeRange(0, textStorage()->length()));
  NS::Ref<NSMutableDictionary> typing = NS::Ref<NSMutableDictionary>::Adopt(typingAttributes()->mutableCopy());
  typing->setObject_forKey(textColor(), NSForegroundColorAttributeName);
  setTypingAttributes(typing);
}

// Creates the storage on first use from the characters NSText holds at that time, styled with the
// current typing attributes. The reference from alloc is the one the destructor releases.
NSTextStorage* NSTextView::textStorage() const {
  if (!mTextStorage) {
    auto* storage = static_cast<NSTextStorage*>(NSTextStorage::alloc()->initWithString_attributes(
        NSText::string(), mTypingAttributes));
    // Attached only after initialization, so filling the storage cannot call textStorageEdited
    // while mTextStorage is still null.
    storage->setTextView(const_cast<NSTextView*>(this));
    mTextStorage = storage;
  }
  return mTextStorage;
}

void NSTextView::textStorageEdited() {
  setCharacters(mTextStorage->string()->characters());
}

// Raises on nil. The new text takes the typing attributes throughout, replacing earlier styling,
// and the caret goes to its end once the storage holds the new characters.
void NSTextView::setString(NSString* string) {
  if (!string) NS::Raise(NSInvalidArgumentException, "-[NSTextView setString:] with a nil string");
  NS::Ref<NSAttributedString> text = NS::Ref<NSAttributedString>::Adopt(
      NSAttributedString::alloc()->initWithString_attributes(string, mTypingAttributes));
  textStorage()->setAttributedString(text);
  setSelectedRange(NSMakeRange(string->length(), 0));
}

void NSTextView::replaceCharacters(NSRange range, const std::u16string& text) {
  NSString* string = NSString::stringWithCharacters_length(reinterpret_cast<const unichar*>(text.data()), text.size());
  // With no typing attributes set, the plain replacement is used and the storage decides the
  // styling of the new characters.
  if (mTypingAttributes && mTypingAttributes->count() > 0) {
    NS::Ref<NSAttributedString> typed = NS::Ref<NSAttributedString>::Adopt(
        NSAttributedString::alloc()->initWithString_attributes(string, mTypingAttributes));
    textStorage()->replaceCharactersInRange_withAttributedString(range, typed);
  } else {
    textStorage()->replaceCharactersInRange_withString(range, string);
  }
}

// Ruler

void NSTextView::setUsesRuler(BOOL flag) {
  mUsesRuler = flag;
  setNeedsDisplay(YES);
}

void NSTextView::setRulerVisible(BOOL flag) {
  mRulerVisible = flag;
  setNeedsDisplay(YES);
}

// Both flags must be on for a ruler. Otherwise the rectangle is empty, and callers test its height
// to see whether a ruler is there. A view shorter than 22 gets a ruler of its own height.
NSRect NSTextView::rulerRect() const {
  if (!mRulerVisible || !mUsesRuler) return NSZeroRect;
  const NSRect b = bounds();
  return NSMakeRect(NSMinX(b), NSMinY(b), NSWidth(b), std::min(kRulerHeight, NSHeight(b)));
}

// With bounds of 200 by 100 at the origin and the ruler showing, the text gets x 4, y 24, width
// 192 and height 74. The height left under the ruler is clamped at zero before the inset.
NSRect NSTextView::textRect() const {
  const NSRect b = bounds();
  const CGFloat top = NSHeight(rulerRect());
  return NSInsetRect(NSMakeRect(NSMinX(b), NSMinY(b) + top, NSWidth(b), std::max<CGFloat>(0, NSHeight(b) - top)), 4, 2);
}

// Paragraph attributes

NSRange NSTextView::paragraphRangeForRange(NSRange range) const {
  // Both ends are clamped to the text first, so a range past the end is harmless. In "ab\ncd\nef"
  // a caret at 4 gives {3,3}, the second line with its line feed, while {0,3} stays {0,3}.
  const std::u16string& text = characters();
  NSUInteger start = std::min<NSUInteger>(range.location, text.size());
  NSUInteger end = std::min<NSUInteger>(NSMaxRange(range), text.size());
  while (start > 0 && text[start - 1] != u'\n') --start;
  // A range that ends just after a line feed does not reach into the next paragraph.
  if (end > start && text[end - 1] == u'\n' && range.length > 0) return NSMakeRange(start, end - start);
  while (end < text.size() && text[end] != u'\n') ++end;
  // The closing line feed belongs to the paragraph; the last paragraph may have none.
  if (end < text.size()) ++end;
  return NSMakeRange(start, end - start);
}

// Widens the range to whole paragraphs and changes them one attribute run at a time, so each run
// keeps the other settings of its paragraph style. In empty text the loop does nothing and only
// the typing attributes take the alignment, which is where alignment() then finds it.
void NSTextView::setAlignment_range(NSTextAlignment alignment, NSRange range) {
  NSTextStorage* storage = textStorage();
  const NSRange paragraphs = paragraphRangeForRange(range);
  for (NSUInteger loc = paragraphs.location; loc < NSMaxRange(paragraphs);) {
    NSRange run{};
    auto* old = dynamic_cast<NSParagraphStyle*>(
        storage->attribute_atIndex_effectiveRange(NSParagraphStyleAttributeName, loc, &run));
    // A run can reach beyond the paragraphs. For paragraphs {3,6} and a run {0,5} this gives
    // {3,2}, and the loop goes on at 5.
    const NSRange part = NSIntersectionRange(run, paragraphs);
    // Works on a mutable copy, because the old style object may be shared with other text.
    NS::Ref<NSMutableParagraphStyle> style = NS::Ref<NSMutableParagraphStyle>::Adopt(static_cast<NSMutableParagraphStyle*>(
        (old ? old : NSParagraphStyle::defaultParagraphStyle())->mutableCopy()));
    style->setAlignment(alignment);
    storage->addAttribute_value_range(NSParagraphStyleAttributeName, style, part);
    loc = NSMaxRange(part);
  }
  NS::Ref<NSMutableDictionary> typing = NS::Ref<NSMutableDictionary>::Adopt(typingAttributes()->mutableCopy());
  NS::Ref<NSMutableParagraphStyle> style =
      NS::Ref<NSMutableParagraphStyle>::Adopt(NSMutableParagraphStyle::new_());
  if (auto* old = dynamic_cast<NSParagraphStyle*>(typing->objectForKey(NSParagraphStyleAttributeName)))
    style->setParagraphStyle(old);
  style->setAlignment(alignment);
  typing->setObject_forKey(style, NSParagraphStyleAttributeName);
  setTypingAttributes(typing);
  setNeedsDisplay(YES);
}

// The user's changes tell the delegate, as typing does.
void NSTextView::alignLeft(id) {
  setAlignment_range(NSTextAlignmentLeft, selectedRange());
  changed();
}
void NSTextView::alignCenter(id) {
  setAlignment_range(NSTextAlignmentCenter, selectedRange());
  changed();
}
void NSTextView::alignRight(id) {
  setAlignment_range(NSTextAlignmentRight, selectedRange());
  changed();
}
void NSTextView::alignJustified(id) {
  setAlignment_range(NSTextAlignmentJustified, selectedRange());
  changed();
}

// Reports the first selected paragraph only. When that paragraph starts at the end of the text, as
// in empty text or after a final line feed, no character carries a style, so the typing attributes
// answer.
NSTextAlignment NSTextView::alignment() const {
  NSTextStorage* storage = textStorage();
  NSParagraphStyle* style = nil;
  const NSUInteger at = paragraphRangeForRange(selectedRange()).location;
  if (at < storage->length())
    style = dynamic_cast<NSParagraphStyle*>(storage->attribute_atIndex_effectiveRange(NSParagraphStyleAttributeName, at, nullptr));
  else if (mTypingAttributes)
    style = dynamic_cast<NSParagraphStyle*>(mTypingAttributes->objectForKey(NSParagraphStyleAttributeName));
  return style ? style->alignment() : NSTextAlignmentNatural;
}

// Character attributes

void NSTextView::setFont_range(NSFont* font, NSRange range) {
  if (!font) return;
  if (range.length > 0) textStorage()->addAttribute_value_range(NSFontAttributeName, font, range);
  // An empty range means text yet to be typed. Restyling exactly the selection also changes the
  // typing attributes, so what replaces the selection looks the same; other ranges leave them
  // alone.
  if (range.length == 0 || NSEqualRanges(range, selectedRange())) {
    NS::Ref<NSMutableDictionary> typing = NS::Ref<NSMutableDictionary>::Adopt(typingAttributes()->mutableCopy());
    typing->setObject_forKey(font, NSFontAttributeName);
    setTypingAttributes(typing);
  }
  setNeedsDisplay(YES);
}

void NSTextView::setTextColor_range(NSColor* color, NSRange range) {
  if (!color) return;
  if (range.length > 0) textStorage()->addAttribute_value_range(NSForegroundColorAttributeName, color, range);
  // Follows the same rule as setFont_range for when typed text takes the new value.
  if (range.length == 0 || NSEqualRanges(range, selectedRange())) {
    NS::Ref<NSMutableDictionary> typing = NS::Ref<NSMutableDictionary>::Adopt(typingAttributes()->mutableCopy());
    typing->setObject_forKey(color, NSForegroundColorAttributeName);
    setTypingAttributes(typing);
  }
  setNeedsDisplay(YES);
}

// Converts each run's own font instead of setting one font throughout, so a selection of mixed
// fonts stays mixed where the conversion allows it. Runs without a font start from the 12 point
// user font. With no selection only the typing attributes change.
void NSTextView::changeFont(id) {
  NSFontManager* manager = NSFontManager::sharedFontManager();
  const NSRange selection = selectedRange();
  NSTextStorage* storage = textStorage();
  auto fontOf = [](id value) {
    auto* font = dynamic_cast<NSFont*>(value);
    return font ? font : NSFont::userFontOfSize(12);
  };
  for (NSUInteger loc = selection.location; loc < NSMaxRange(selection);) {
    NSRange run{};
    id old = storage->attribute_atIndex_effectiveRange(NSFontAttributeName, loc, &run);
    const NSRange part = NSIntersectionRange(run, selection);
    storage->addAttribute_value_range(NSFontAttributeName, manager->convertFont(fontOf(old)), part);
    loc = NSMaxRange(part);
  }
  NS::Ref<NSMutableDictionary> typing = NS::Ref<NSMutableDictionary>::Adopt(typingAttributes()->mutableCopy());
  typing->setObject_forKey(manager->convertFont(fontOf(typing->objectForKey(NSFontAttributeName))), NSFontAttributeName);
  setTypingAttributes(typing);
  changed();
}

// Drawing and the mouse

void NSTextView::drawRect(NSRect) {
  if (drawsBackground()) {
    backgroundColor()->setFill();
    NSRectFill(bounds());
  }
  const NSRect ruler = rulerRect();
  if (NSHeight(ruler) > 0) {
    NSColor::windowBackgroundColor()->setFill();
    NSRectFill(ruler);
    // Natural alignment matches none of the four buttons, so none is highlighted then.
    const NSTextAlignment current = alignment();
    for (int i = 0; i < 4; ++i) {
      // At full ruler height, button i starts 4 + 26 * i from the left and is 22 wide and 16 high.
      // mouseDown relies on the same spacing.
      const NSRect button = NSMakeRect(NSMinX(ruler) + 4 + i * kRulerButtonWidth, NSMinY(ruler) + 3,
                                       kRulerButtonWidth - 4, NSHeight(ruler) - 6);
      if (kRulerAlignments[i] == current) {
        NSColor::selectedControlColor()->setFill();
        NSRectFill(button);
      }
      NSColor::darkGrayColor()->setFill();
      NSFrameRect(button);
      // Three lines showing the alignment.
      for (int line = 0; line < 3; ++line) {
        // In a 22 wide button a full line is 14 and the shortened middle one 8.4. The justified
        // button, index 3, keeps all its lines full.
        const CGFloat full = NSWidth(button) - 8, width = line == 1 && i != 3 ? full * 0.6 : full;
        // Centers the line for index 1, sets it against the right margin for index 2 and against
        // the left margin for the others.
        const CGFloat x = i == 1 ? NSMidX(button) - width / 2 : i == 2 ? NSMaxX(button) - 4 - width : NSMinX(button) + 4;
        NSRectFill(NSMakeRect(x, NSMinY(button) + 4 + line * 4, width, 2));
      }
    }
    NSColor::grayColor()->setFill();
    NSRectFill(NSMakeRect(NSMinX(ruler), NSMaxY(ruler) - 1, NSWidth(ruler), 1));
  }
  NSAttributedString_NSStringDrawing::drawInRect(textStorage(), textRect());
}

void NSTextView::mouseDown(NSEvent* event) {
  const NSRect ruler = rulerRect();
  const NSPoint p = convertPoint_fromView(event->locationInWindow(), nil);
  if (NSHeight(ruler) > 0 && NSPointInRect(p, ruler)) {
    // Reverses the layout in drawRect: 35 from the ruler's left edge gives (35 - 4) / 26, so
    // button 1, center. The gap after a button counts as part of it.
    const int i = int((p.x - NSMinX(ruler) - 4) / kRulerButtonWidth);
    // The conversion to int rounds toward zero, so a click 2 from the edge would also give 0; the
    // test on p.x rules it out.
    if (p.x >= NSMinX(ruler) + 4 && i >= 0 && i < 4) {
      setAlignment_range(kRulerAlignments[i], selectedRange());
      changed();
    }
    // Clicks on the ruler stop here even between or beyond the buttons, so they do not reach
    // NSText's mouse handling.
    return;
  }
  NSText::mouseDown(event);
}
