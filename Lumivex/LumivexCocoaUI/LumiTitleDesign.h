// LumiTitleDesign: the controller of the title design panel that both cameras share. The panel holds the
// title text as rich text (font, colour and paragraph style chosen with the text view's ruler and the font
// panel; it may hold tokens such as "$(TITLE)"), a height slider, a blur slider, a title colour well and one
// background colour well per camera. Every change is told to the delegate 0.333 s later; the camera views
// ask it for the height and blur settings and for the text with its tokens replaced, and draw with its two
// class-level drawing operations.
//
// The application controller keeps the controls in user defaults: "_titleDesign->_titleTextView" (the text
// storage as a keyed archive, see archivedTitleText / restoreTitleTextFromArchive), "_titleDesign->_heightSlider"
// and "_titleDesign->_blurSlider" (string values), and "_titleDesign->titleColorWell",
// "_titleDesign->backgroundColorWellA", "_titleDesign->backgroundColorWellB" (color4DParam texts).
#pragma once

#include <AppKit/AppKit.h>

#include "NUColorWellWithTransparency.h"

bool import_LumiTitleDesign();

class LumiTitleDesign;

// The delegate answers the message "titleDesignUpdated:" (register it with the class); a delegate that
// does not is never called.
class LumiTitleDesignDelegate {
public:
  virtual ~LumiTitleDesignDelegate() = default;
  virtual void titleDesignUpdated(id sender) = 0;
};

class LumiTitleDesign : public NSObject {
  NS_DECLARE_CLASS(LumiTitleDesign, NSObject)

public:
  ~LumiTitleDesign() override;

  // Outlets (key-value coding keys as named here; none is retained but the colours).
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }
  NSWindow* window() const { return _window; }
  NSTextView* titleTextView() const { return _titleTextView; }
  NSSlider* heightSlider() const { return _heightSlider; }
  NSSlider* blurSlider() const { return _blurSlider; }

  // Registers for the panel's key-window notifications (handlers empty) and turns the text view's ruler on.
  void awakeFromNib();
  void windowBecameKeyWindow(NSNotification* notification) {}
  void windowResignedKeyWindow(NSNotification* notification) {}

  BOOL textShouldBeginEditing(NSText* text) { return YES; }
  // Each tells the delegate (performDelegateMethod: titleDesignUpdated:).
  void textDidChange(NSNotification* notification);
  void titleTextChanged(id sender);
  void titleBackgroundChanged(id sender);
  // When the delegate answers the selector, it is sent to the delegate with the design 0.333 s later; every
  // call schedules its own message.
  void performDelegateMethod(SEL selector);

  // The height slider's value; 0 gives 0.1, never 0.
  float titleHeight() const;
  // The blur slider's value clamped to 0..1.
  float titleBlurAmountNormal() const;
  // A mutable copy of the text storage with every occurrence of each key (case-insensitive) replaced by its
  // value, attributes of the replaced range carried over; nil without text storage. Each key is replaced in
  // one pass over the text: a value that holds a key is not replaced again.
  NSMutableAttributedString* titleTextByReplacingStringTokens(NSDictionary* tokens) const;

  static NSColor* defaultTitleBackgroundColor();  // the clear colour
  NSColor* titleColor() const;
  void setTitleColor(NSColor* color);
  NSColor* backgroundColorA() const;
  void setBackgroundColorA(NSColor* color);
  NSColor* backgroundColorB() const;
  void setBackgroundColorB(NSColor* color);

  // The text storage as a keyed archive (the user default "_titleDesign->_titleTextView"); nil without
  // a text view.
  NSData* archivedTitleText() const;
  // Empties the text view, then inserts the archived text when the data holds one. NO (text view left
  // empty) for data that is not an archived attributed string.
  BOOL restoreTitleTextFromArchive(NSData* data);

  // Draw into a Quartz context (not flipped) made current for the call; the previously current graphics
  // context is current again afterwards, also when drawing raises (the exception is passed on).
  // The string in the bold system font of `textSize`, centred.
  static void drawTextInContext_pageRect_text_textSize(CGContextRef context, CGRect rect, NSString* text,
                                                       CGFloat textSize);
  // The string with its own attributes (drawInRect:).
  static void drawAttributedString_pageRect_text(CGContextRef context, CGRect rect, NSAttributedString* text);

  // Outlets as the nib names them.
  id mDelegate = nullptr;  // "delegate"
  NSWindow* _window = nullptr;
  NSTextView* _titleTextView = nullptr;
  NSSlider* _heightSlider = nullptr;
  NSSlider* _blurSlider = nullptr;
  NUColorWellWithTransparency* backgroundColorWellA = nullptr;
  NUColorWellWithTransparency* backgroundColorWellB = nullptr;
  NUColorWellWithTransparency* titleColorWell = nullptr;

private:
  NS::Ref<NSColor> _backgroundColorA;
  NS::Ref<NSColor> _backgroundColorB;
  NS::Ref<NSColor> _titleColor;
};
