/*
 * Carries font changes between the panel's controls and the objects that use the fonts. A
 * control's action makes the panel read that control and call a modify method of the manager,
 * which records the change, applies it to the selected font and sends changeFont:. The receiver
 * can then call convertFont on its own fonts to get the same change. In the other direction,
 * setSelectedFont_isMultiple stores a font and shows it in the panel. Manager and panel are shared
 * objects, made at first use and kept for good.
 */
#include "NSFontPanel.h"

#include "NSApplication.h"
#include "NSButton.h"
#include "NSPopUpButton.h"
#include "NSTextField.h"
#include "NSWindow.h"

#include <cmath>

NS_DEFINE_CLASS(NSFontManager, c) {
  c.classMethod("sharedFontManager", &NSFontManager::sharedFontManager);
  c.method("orderFrontFontPanel:", &NSFontManager::orderFrontFontPanel);
}

// These names must match the selectors that build() gives the controls as their actions.
NS_DEFINE_CLASS(NSFontPanel, c) {
  c.classMethod("sharedFontPanel", &NSFontPanel::sharedFontPanel);
  c.method("familyChanged:", &NSFontPanel::familyChanged);
  c.method("sizeChanged:", &NSFontPanel::sizeChanged);
  c.method("traitChanged:", &NSFontPanel::traitChanged);
}

namespace {

// Lets sharedFontPanelExists answer without calling sharedFontPanel, which would build the panel.
bool sFontPanelMade = false;

CTFontSymbolicTraits TraitsOf(NSFont* font) { return font ? CTFontGetSymbolicTraits(font->CTFont()) : 0; }

}  // namespace

// NSFontManager

NSFontManager::~NSFontManager() {
  if (mSelectedFont) mSelectedFont->release();
}

NSFontManager* NSFontManager::sharedFontManager() {
  // The initialiser runs once, at the first call; later calls return the same object.
  static NSFontManager* const sManager = [] {
    NSFontManager* manager = new_();
    manager->MakeImmortal();
    return manager;
  }();
  return sManager;
}

// The array comes from a Copy function and is owned here, but its entries are borrowed from it, so
// it is released only after the loop has turned them into NSStrings.
NSArray* NSFontManager::availableFontFamilies() const {
  CFArrayRef names = CTFontManagerCopyAvailableFontFamilyNames();
  NSMutableArray* families = NSMutableArray::array();
  for (CFIndex i = 0; i < CFArrayGetCount(names); ++i)
    families->addObject(NSString::fromCFString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(names, i))));
  CFRelease(names);
  return families;
}

// Expresses the traits through the font name, in the fixed order bold, italic: no family with both
// traits gives "DejaVu Sans Bold Italic". Other trait bits have no effect on the name.
NSFont* NSFontManager::fontWithFamily_traits_size(NSString* family, CTFontSymbolicTraits traits, CGFloat size) {
  NSString* name = family ? family : "DejaVu Sans"_ns;
  if (traits & kCTFontBoldTrait) name = name->stringByAppendingString(" Bold"_ns);
  if (traits & kCTFontItalicTrait) name = name->stringByAppendingString(" Italic"_ns);
  return NSFont::fontWithName_size(name, size);
}

void NSFontManager::setSelectedFont_isMultiple(NSFont* font, BOOL multiple) {
  // Retaining before releasing keeps the font alive when it is the one already selected.
  if (font) font->retain();
  if (mSelectedFont) mSelectedFont->release();
  mSelectedFont = font;
  // The test keeps a mere change of selection from creating the panel.
  if (NSFontPanel::sharedFontPanelExists()) NSFontPanel::sharedFontPanel()->setPanelFont_isMultiple(font, multiple);
}

// Applies the last recorded change and keeps the rest of the font. After modifySize(18), a bold
// 12-point font keeps its name, and with it the bold, and becomes 18 points.
NSFont* NSFontManager::convertFont(NSFont* font) const {
  if (!font) return nil;
  const CTFontSymbolicTraits traits = TraitsOf(font);
  switch (mChange) {
    case Change::Family: return fontWithFamily_traits_size(mFamily, traits, font->pointSize());
    case Change::Size: return NSFont::fontWithName_size(font->fontName(), mSize);
    case Change::Trait: {
      // Sets or clears just the changed bit: bold turned on for an italic font gives bold and
      // italic. Where the bit already has the wanted value the same object is returned, which
      // sendChange recognises by comparing pointers.
      const CTFontSymbolicTraits changed = mTraitOn ? (traits | mTrait) : (traits & ~mTrait);
      if (changed == traits) return font;
      return fontWithFamily_traits_size(font->familyName(), changed, font->pointSize());
    }
    case Change::None: break;
  }
  return font;
}

void NSFontManager::orderFrontFontPanel(id) {
  NSFontPanel* panel = NSFontPanel::sharedFontPanel();
  // Brings the controls up to date with a font selected before the panel existed. With no selected
  // font they stay as they are.
  panel->setPanelFont_isMultiple(mSelectedFont, NO);
  panel->orderFront(nil);
}

void NSFontManager::modifyFamily(NSString* family) {
  if (!family) return;
  mChange = Change::Family;
  mFamily = NS::Ref<NSString>::Adopt(static_cast<NSString*>(family->copy()));
  sendChange();
}

void NSFontManager::modifySize(CGFloat size) {
  // Also rejects NaN, since its comparisons are false. A rejected size leaves the previous
  // conversion in force and sends nothing.
  if (!(size > 0 && size <= 4096)) return;
  mChange = Change::Size;
  mSize = size;
  sendChange();
}

void NSFontManager::modifyTrait(CTFontSymbolicTraits trait, BOOL on) {
  mChange = Change::Trait;
  mTrait = trait;
  mTraitOn = on;
  sendChange();
}

// Updates the selected font before sending, so a receiver that asks for selectedFont during
// changeFont: gets the converted one. The message goes out even when there is no selected font or
// the conversion changed nothing, because the receiver's own fonts may still differ.
void NSFontManager::sendChange() {
  NSFont* converted = convertFont(mSelectedFont);
  if (converted && converted != mSelectedFont) {
    // The converted font is autoreleased, so the member needs its own reference.
    converted->retain();
    if (mSelectedFont) mSelectedFont->release();
    mSelectedFont = converted;
  }
  // An explicit target takes precedence over the first responder. A receiver that doesn't
  // implement changeFont: is passed over, but the change stays recorded for later convertFont
  // calls.
  id receiver = mTarget;
  if (!receiver && NSApp)
    if (NSWindow* key = NSApp->keyWindow()) receiver = key->firstResponder();
  if (receiver && receiver->respondsToSelector("changeFont:"_sel)) receiver->performSelector_withObject("changeFont:"_sel, this);
}

// NSFontPanel

namespace {

// Makes the window without its controls. build() is private, so sharedFontPanel, a member, calls
// it afterwards.
NSFontPanel* MakeSharedFontPanel() {
  const NSRect frame = NSMakeRect(0, 0, 300, 96);
  const NSWindowStyleMask style = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskUtilityWindow;
  auto* panel = static_cast<NSFontPanel*>(
      NSFontPanel::alloc()->initWithContentRect_styleMask_backing_defer(frame, style, NSBackingStoreBuffered, YES));
  panel->setTitle("Fonts"_ns);
  panel->setFloatingPanel(YES);
  // Lets the text window stay key while the user clicks in the panel; sendChange looks for its
  // receiver in the key window.
  panel->setBecomesKeyOnlyIfNeeded(YES);
  panel->MakeImmortal();
  sFontPanelMade = true;
  return panel;
}

}  // namespace

NSFontPanel* NSFontPanel::sharedFontPanel() {
  static NSFontPanel* const sPanel = [] {
    NSFontPanel* panel = MakeSharedFontPanel();
    panel->build();
    return panel;
  }();
  return sPanel;
}

BOOL NSFontPanel::sharedFontPanelExists() { return sFontPanelMade ? YES : NO; }

// Lays out two rows in the 300 by 96 content area: family and size at y 64, the check boxes at y
// 30.
void NSFontPanel::build() {
  NSView* content = contentView();
  mFamily = static_cast<NSPopUpButton*>(NSPopUpButton::alloc()->initWithFrame(NSMakeRect(10, 64, 200, 24)));
  for (id family : *NSFontManager::sharedFontManager()->availableFontFamilies())
    mFamily->addItemWithTitle(static_cast<NSString*>(family));
  mFamily->setTarget(this);
  mFamily->setAction("familyChanged:"_sel);
  content->addSubview(mFamily);
  // The content view retains its subviews, so the reference from alloc is given up here. The
  // member pointer is not owning and stays valid as long as the control remains in the view.
  mFamily->release();

  mSize = static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(220, 64, 70, 24)));
  mSize->setTarget(this);
  mSize->setAction("sizeChanged:"_sel);
  content->addSubview(mSize);
  mSize->release();

  // Both boxes send the same action; traitChanged tells them apart by the sender.
  auto box = [&](NSString* title, CGFloat x) {
    auto* button = static_cast<NSButton*>(NSButton::alloc()->initWithFrame(NSMakeRect(x, 30, 90, 22)));
    button->setButtonType(NSButtonTypeSwitch);
    button->setTitle(title);
    button->setTarget(this);
    button->setAction("traitChanged:"_sel);
    content->addSubview(button);
    button->release();
    return button;
  };
  mBold = box("Bold"_ns, 10);
  mItalic = box("Italic"_ns, 110);
}

void NSFontPanel::setPanelFont_isMultiple(NSFont* font, BOOL) {
  if (!font) return;
  const NSInteger index = mFamily->menu() ? mFamily->menu()->indexOfItemWithTitle(font->familyName()) : -1;
  // A family missing from the pop-up gives a negative index and leaves the previous item selected.
  if (index >= 0) mFamily->selectItemAtIndex(index);
  // %g drops trailing zeros: 12 shows as "12" and 12.5 as "12.5".
  mSize->setStringValue(NSString::stringWithFormat("%g"_ns, font->pointSize()));
  const CTFontSymbolicTraits traits = TraitsOf(font);
  mBold->setState((traits & kCTFontBoldTrait) ? NSControlStateValueOn : NSControlStateValueOff);
  mItalic->setState((traits & kCTFontItalicTrait) ? NSControlStateValueOn : NSControlStateValueOff);
}

void NSFontPanel::familyChanged(id) {
  if (NSString* family = mFamily->titleOfSelectedItem()) NSFontManager::sharedFontManager()->modifyFamily(family);
}

// A field value of 0 or below is ignored by modifySize.
void NSFontPanel::sizeChanged(id) { NSFontManager::sharedFontManager()->modifySize(mSize->doubleValue()); }

void NSFontPanel::traitChanged(id sender) {
  const BOOL on = static_cast<NSButton*>(sender)->state() == NSControlStateValueOn;
  // Any sender other than the bold box counts as the italic one.
  NSFontManager::sharedFontManager()->modifyTrait(sender == mBold ? kCTFontBoldTrait : kCTFontItalicTrait, on);
}
