/*
 * Turns the controls of the title design into what drawing a title needs: styled text with its
 * tokens replaced, a height factor, a blur amount, and helpers that draw text into a Quartz
 * context. Edits reach the delegate as a delayed titleDesignUpdated: message that carries this
 * object, so the receiver can ask for the current values. The styled text can be archived and
 * restored with its attributes. The three colour properties are read and written under a lock on
 * the object; the control values are read without one.
 */
#include "LumiTitleDesign.h"

#include <algorithm>
#include <cmath>

bool import_LumiTitleDesign() { return import_NUColorWellWithTransparency(); }

namespace {

// Outlet setters, for the nib loader (key-value coding "set_window:" ...).
void SetDelegate(LumiTitleDesign* d, id v) { d->setDelegate(v); }
void SetWindow(LumiTitleDesign* d, NSWindow* v) { d->_window = v; }
void SetTitleTextView(LumiTitleDesign* d, NSTextView* v) { d->_titleTextView = v; }
void SetHeightSlider(LumiTitleDesign* d, NSSlider* v) { d->_heightSlider = v; }
void SetBlurSlider(LumiTitleDesign* d, NSSlider* v) { d->_blurSlider = v; }
void SetBackgroundWellA(LumiTitleDesign* d, NUColorWellWithTransparency* v) { d->backgroundColorWellA = v; }
void SetBackgroundWellB(LumiTitleDesign* d, NUColorWellWithTransparency* v) { d->backgroundColorWellB = v; }
void SetTitleWell(LumiTitleDesign* d, NUColorWellWithTransparency* v) { d->titleColorWell = v; }
id Delegate(LumiTitleDesign* d) { return d->delegate(); }
NSWindow* Window(LumiTitleDesign* d) { return d->_window; }
NSTextView* TitleTextView(LumiTitleDesign* d) { return d->_titleTextView; }
NSSlider* HeightSlider(LumiTitleDesign* d) { return d->_heightSlider; }
NSSlider* BlurSlider(LumiTitleDesign* d) { return d->_blurSlider; }
NUColorWellWithTransparency* BackgroundWellA(LumiTitleDesign* d) { return d->backgroundColorWellA; }
NUColorWellWithTransparency* BackgroundWellB(LumiTitleDesign* d) { return d->backgroundColorWellB; }
NUColorWellWithTransparency* TitleWell(LumiTitleDesign* d) { return d->titleColorWell; }

// In seconds. The delegate hears of an edit about a third of a second after it.
constexpr NSTimeInterval kDelegateDelay = 0.333;

// Makes a Quartz context current for a drawing call and puts the previous graphics context back afterwards,
// also when the drawing raises.
template <class Draw>
void DrawInContext(CGContextRef context, Draw draw) {
  // Holds a reference, so the previous context stays alive while another one is current.
  NS::Ref<NSGraphicsContext> saved = NSGraphicsContext::currentContext();
  // Not flipped: the origin is at the bottom left, as in the Quartz bitmap being drawn into.
  NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort_flipped(context, NO));
  try {
    draw();
  } catch (...) {
    NSGraphicsContext::setCurrentContext(saved);
    // Passed on once the old context is back, so the caller still sees the failure.
    throw;
  }
  NSGraphicsContext::setCurrentContext(saved);
}

}  // namespace

// Nib connections, actions and notifications find members by these strings. Renaming one breaks
// the link at run time, not at compile time.
NS_DEFINE_CLASS(LumiTitleDesign, c) {
  c.property("delegate", &Delegate, &SetDelegate);
  c.property("_window", &Window, &SetWindow);
  c.property("_titleTextView", &TitleTextView, &SetTitleTextView);
  c.property("_heightSlider", &HeightSlider, &SetHeightSlider);
  c.property("_blurSlider", &BlurSlider, &SetBlurSlider);
  c.property("backgroundColorWellA", &BackgroundWellA, &SetBackgroundWellA);
  c.property("backgroundColorWellB", &BackgroundWellB, &SetBackgroundWellB);
  c.property("titleColorWell", &TitleWell, &SetTitleWell);
  c.property("titleColor", &LumiTitleDesign::titleColor, &LumiTitleDesign::setTitleColor);
  c.property("backgroundColorA", &LumiTitleDesign::backgroundColorA, &LumiTitleDesign::setBackgroundColorA);
  c.property("backgroundColorB", &LumiTitleDesign::backgroundColorB, &LumiTitleDesign::setBackgroundColorB);
  c.method("awakeFromNib", &LumiTitleDesign::awakeFromNib);
  c.method("windowBecameKeyWindow:", &LumiTitleDesign::windowBecameKeyWindow);
  c.method("windowResignedKeyWindow:", &LumiTitleDesign::windowResignedKeyWindow);
  c.method("textShouldBeginEditing:", &LumiTitleDesign::textShouldBeginEditing);
  c.method("textDidChange:", &LumiTitleDesign::textDidChange);
  c.method("titleTextChanged:", &LumiTitleDesign::titleTextChanged);
  c.method("titleBackgroundChanged:", &LumiTitleDesign::titleBackgroundChanged);
  c.method("titleTextByReplacingStringTokens:", &LumiTitleDesign::titleTextByReplacingStringTokens);
  c.property("titleHeight", &LumiTitleDesign::titleHeight);
  c.property("titleBlurAmountNormal", &LumiTitleDesign::titleBlurAmountNormal);
  c.classMethod("defaultTitleBackgroundColor", &LumiTitleDesign::defaultTitleBackgroundColor);
}

// Pairs with the registrations in awakeFromNib, so that no notification is sent to a destroyed
// object.
LumiTitleDesign::~LumiTitleDesign() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void LumiTitleDesign::awakeFromNib() {
  NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
  // Passing _window limits the notifications to that window; were the outlet not connected, nil
  // would let those of every window through.
  center->addObserver_selector_name_object(this, "windowBecameKeyWindow:"_sel, NSWindowDidBecomeKeyNotification, _window);
  center->addObserver_selector_name_object(this, "windowResignedKeyWindow:"_sel, NSWindowDidResignKeyNotification,
                                           _window);
  if (_titleTextView) {
    _titleTextView->setRulerVisible(YES);
    _titleTextView->setUsesRuler(YES);
  }
}

void LumiTitleDesign::textDidChange(NSNotification*) { performDelegateMethod("titleDesignUpdated:"_sel); }
void LumiTitleDesign::titleTextChanged(id) { performDelegateMethod("titleDesignUpdated:"_sel); }
void LumiTitleDesign::titleBackgroundChanged(id) { performDelegateMethod("titleDesignUpdated:"_sel); }

// Returns at once, and the message is sent later from the run loop. Requests are not merged: three
// quick edits send three messages, each with this object as argument.
void LumiTitleDesign::performDelegateMethod(SEL selector) {
  // The delegate may leave the method out, in which case the edit goes unreported.
  if (mDelegate && mDelegate->respondsToSelector(selector))
    mDelegate->performSelector_withObject_afterDelay(selector, this, kDelegateDelay);
}

float LumiTitleDesign::titleHeight() const {
  // A missing slider counts as 0 and so ends at the least factor, as does NaN, which fails the
  // test below. For a frame of 480 rows and divisor 3, 0.1 still gives a band of 16 rows.
  const float value = _heightSlider ? _heightSlider->floatValue() : 0;
  // A band of no rows would hide the title: the least factor is 0.1.
  return value > 0 ? value : 0.1f;
}

float LumiTitleDesign::titleBlurAmountNormal() const {
  const float value = _blurSlider ? _blurSlider->floatValue() : 0;
  // NaN is tested apart because clamp would hand it through unchanged. A slider range beyond 1 is
  // cut to 1, so the blur stays within its normal scale.
  return std::isnan(value) ? 0 : std::clamp(value, 0.0f, 1.0f);
}

NSMutableAttributedString* LumiTitleDesign::titleTextByReplacingStringTokens(NSDictionary* tokens) const {
  NSTextStorage* storage = _titleTextView ? _titleTextView->textStorage() : nil;
  // Works on a copy, so the text view keeps its tokens and can be filled again with another title.
  auto* text = storage ? static_cast<NSMutableAttributedString*>(storage->mutableCopy()) : nullptr;
  if (!text) return nil;
  // The copy is owned here; autorelease lets callers use it without releasing it.
  text->autorelease();
  if (text->length() == 0 || !tokens || tokens->count() == 0) return text;
  // Each key searches the whole text again, and a dictionary has no fixed order. With several
  // tokens, a value that contains another token may therefore be replaced as well, depending on
  // the order.
  for (id key : *tokens) {
    auto* token = dynamic_cast<NSString*>(key);
    auto* value = dynamic_cast<NSString*>(tokens->objectForKey(key));
    // Entries that are not strings, and empty tokens, are passed over without giving up the rest.
    if (!token || token->length() == 0 || !value) continue;
    // One pass: the search goes on after each inserted value, so a value holding the token is not
    // replaced again (and cannot make the replacement endless).
    NSUInteger from = 0;
    // The length is read anew each round because replacements change it. With "$(TITLE) -
    // $(title)" and the value "News", the first match at 0 sets from to 4, the second at 7 sets it
    // to 11, which is the new length, and the loop ends. Case does not matter.
    while (from < text->length()) {
      const NSRange found =
          text->string()->rangeOfString_options_range(token, NSCaseInsensitiveSearch, NSMakeRange(from, text->length() - from));
      if (found.location == NSNotFound || found.length == 0) break;
      // The inserted value takes on the attributes of the first character it replaces, so the
      // token's styling carries over to the title.
      text->replaceCharactersInRange_withString(found, value);
      from = found.location + value->length();
    }
  }
  return text;
}

NSColor* LumiTitleDesign::defaultTitleBackgroundColor() { return NSColor::clearColor(); }

namespace {
NSColor* Get(const LumiTitleDesign* owner, const NS::Ref<NSColor>& field) {
  NS::Synchronized lock(owner);
  NSColor* color = field.get();
  // Retained while the lock is held, so a setter on another thread cannot free the colour between
  // the read and its use by the caller.
  return color ? static_cast<NSColor*>(color->retain()->autorelease()) : nil;
}
// Takes the same lock as Get; using the field directly would bypass that protection.
void Set(const LumiTitleDesign* owner, NS::Ref<NSColor>& field, NSColor* color) {
  NS::Synchronized lock(owner);
  field = color;
}
}  // namespace

NSColor* LumiTitleDesign::titleColor() const { return Get(this, _titleColor); }
void LumiTitleDesign::setTitleColor(NSColor* color) { Set(this, _titleColor, color); }
NSColor* LumiTitleDesign::backgroundColorA() const { return Get(this, _backgroundColorA); }
void LumiTitleDesign::setBackgroundColorA(NSColor* color) { Set(this, _backgroundColorA, color); }
NSColor* LumiTitleDesign::backgroundColorB() const { return Get(this, _backgroundColorB); }
void LumiTitleDesign::setBackgroundColorB(NSColor* color) { Set(this, _backgroundColorB, color); }

NSData* LumiTitleDesign::archivedTitleText() const {
  if (!_titleTextView) return nil;
  // Archives an immutable copy instead of the live text storage, which matches the class that
  // restoreTitleTextFromArchive accepts.
  NS::Ref<NSAttributedString> text =
      NS::Ref<NSAttributedString>::Adopt(static_cast<NSAttributedString*>(_titleTextView->textStorage()->copy()));
  return NSKeyedArchiver::archivedDataWithRootObject(text);
}

BOOL LumiTitleDesign::restoreTitleTextFromArchive(NSData* data) {
  if (!_titleTextView) return NO;
  // Done before the data is looked at, so a result of NO does not mean that the earlier text was
  // kept.
  _titleTextView->setString(""_ns);
  if (!data) return NO;
  NSAttributedString* text = nil;
  try {
    NS::Ref<NSKeyedUnarchiver> reader =
        NS::Ref<NSKeyedUnarchiver>::Adopt(NSKeyedUnarchiver::alloc()->initForReadingWithData(data));
    // Looks under "root", the key that archivedDataWithRootObject writes to. An object of another
    // class ends up as null and leads to NO.
    text = dynamic_cast<NSAttributedString*>(
        reader->decodeObjectOfClasses_forKey({NSAttributedString::class_()}, "root"_ns));
  } catch (const NS::Exception&) {
    // Damaged data makes the reader raise; it is reported like any other archive without usable
    // text.
    return NO;
  }
  if (!text) return NO;
  // Appending keeps fonts, colours and paragraph styles, which setting a plain string would lose.
  _titleTextView->textStorage()->appendAttributedString(text);
  return YES;
}

void LumiTitleDesign::drawTextInContext_pageRect_text_textSize(CGContextRef context, CGRect rect, NSString* text,
                                                               CGFloat textSize) {
  DrawInContext(context, [&] {
    // The default paragraph style is shared and immutable, so centring needs a copy of its own.
    // Adopt takes over the reference that mutableCopy returns.
    NS::Ref<NSMutableParagraphStyle> style = NS::Ref<NSMutableParagraphStyle>::Adopt(
        static_cast<NSMutableParagraphStyle*>(NSParagraphStyle::defaultParagraphStyle()->mutableCopy()));
    style->setAlignment(NSTextAlignmentCenter);
    NSDictionary* attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        {{NSFont::boldSystemFontOfSize(textSize), NSFontAttributeName}, {style.get(), NSParagraphStyleAttributeName}});
    NSString_NSStringDrawing::drawInRect_withAttributes(text, rect, attributes);
  });
}

// Adds no attributes: font, colour and alignment come from the string itself, unlike the
// plain-text variant, which sets bold and centred.
void LumiTitleDesign::drawAttributedString_pageRect_text(CGContextRef context, CGRect rect, NSAttributedString* text) {
  DrawInContext(context, [&] { NSAttributedString_NSStringDrawing::drawInRect(text, rect); });
}
