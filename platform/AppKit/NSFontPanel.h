// The font panel and the font manager. The panel shows a family pop-up, a size field and bold and italic
// check boxes for the selected font. Each change the user makes is one conversion (a family, a size, or a
// trait on or off) that the font manager applies to fonts with convertFont:, so that a selection of several
// fonts keeps what the user did not change; the manager then sends changeFont: to the key window's first
// responder (a text view converts the fonts of its selection).
#pragma once

#include "NSFont.h"
#include "NSPanel.h"

class NSPopUpButton;
class NSTextField;
class NSButton;

class NSFontManager : public NSObject {
  NS_DECLARE_CLASS(NSFontManager, NSObject)

public:
  ~NSFontManager() override;
  static NSFontManager* sharedFontManager();

  // Installed font families, sorted.
  NSArray* availableFontFamilies() const;
  NSFont* selectedFont() const { return mSelectedFont; }
  // Shows the font in the panel (when it exists).
  void setSelectedFont_isMultiple(NSFont* font, BOOL multiple);
  // The font with the user's last change applied; the font itself when there was none.
  NSFont* convertFont(NSFont* font) const;
  void orderFrontFontPanel(id sender);

  // The user's changes (the panel's controls call these; tests may too). Each becomes the conversion and is
  // sent as changeFont: to the target, or without one to the key window's first responder.
  void modifyFamily(NSString* family);
  void modifySize(CGFloat size);
  void modifyTrait(CTFontSymbolicTraits trait, BOOL on);
  void setTarget(id target) { mTarget = target; }  // not retained

  // The font of a family with traits at a size.
  static NSFont* fontWithFamily_traits_size(NSString* family, CTFontSymbolicTraits traits, CGFloat size);

private:
  enum class Change { None, Family, Size, Trait };
  void sendChange();
  NSFont* mSelectedFont = nullptr;  // retained
  id mTarget = nullptr;
  Change mChange = Change::None;
  NS::Ref<NSString> mFamily;
  CGFloat mSize = 0;
  CTFontSymbolicTraits mTrait = 0;
  BOOL mTraitOn = NO;
};

class NSFontPanel : public NSPanel {
  NS_DECLARE_CLASS(NSFontPanel, NSPanel)

public:
  static NSFontPanel* sharedFontPanel();
  static BOOL sharedFontPanelExists();
  // Shows the family, size and traits of the font.
  void setPanelFont_isMultiple(NSFont* font, BOOL multiple);
  NSFont* panelConvertFont(NSFont* font) const { return NSFontManager::sharedFontManager()->convertFont(font); }

  NSPopUpButton* familyPopUp() const { return mFamily; }
  NSTextField* sizeField() const { return mSize; }
  NSButton* boldBox() const { return mBold; }
  NSButton* italicBox() const { return mItalic; }

  void familyChanged(id sender);
  void sizeChanged(id sender);
  void traitChanged(id sender);

private:
  void build();
  NSPopUpButton* mFamily = nullptr;  // subviews of the content view
  NSTextField* mSize = nullptr;
  NSButton* mBold = nullptr;
  NSButton* mItalic = nullptr;
};
