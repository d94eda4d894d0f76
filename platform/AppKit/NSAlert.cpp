/*
 * Shows a message with a column of text lines and a row of buttons in a panel built anew for each
 * showing. The panel runs either as a modal loop, which returns the response, or as a sheet, which
 * hands it to a completion handler. Both end in the same button action, which tells them apart by
 * whether a handler is stored. Texts and buttons must be set before showing, since the panel takes
 * them over when it is built.
 */
#include "NSAlert.h"

#include "NSApplication.h"
#include "NSButton.h"
#include "NSTextField.h"

#include <Foundation/NSError.h>

#include <sstream>
#include <string>
#include <vector>


NS_DEFINE_CLASS(NSAlert, c) {
  c.property("messageText", &NSAlert::messageText, &NSAlert::setMessageText);
  c.property("informativeText", &NSAlert::informativeText, &NSAlert::setInformativeText);
  // The buttons send this action by selector, so it has to be registered here under the same name.
  c.method("buttonPressed:", &NSAlert::buttonPressed_);
}

namespace {

void Replace(NSString*& slot, NSString* value) {
  // Copies before releasing, so that passing the slot's own string is harmless. The slot owns the
  // copy.
  NSString* copy = value ? value->copy() : nil;
  if (slot) slot->release();
  slot = copy;
}

}  // namespace

NSAlert::~NSAlert() {
  Replace(mMessageText, nil);
  Replace(mInformativeText, nil);
  if (mButtonTitles) mButtonTitles->release();
}

NSAlert* NSAlert::alertWithError(NSError* error) {
  NSAlert* alert = new_()->autorelease();
  alert->setMessageText(error ? error->localizedDescription() : nil);
  return alert;
}

void NSAlert::setMessageText(NSString* text) { Replace(mMessageText, text); }
void NSAlert::setInformativeText(NSString* text) { Replace(mInformativeText, text); }

void NSAlert::addButtonWithTitle(NSString* title) {
  if (!mButtonTitles) mButtonTitles = NSMutableArray::new_();
  mButtonTitles->addObject(title ? title : ""_ns);
}

void NSAlert::buttonPressed_(id sender) {
  auto* button = dynamic_cast<NSButton*>(sender);
  // The tag is the button's index, so the second button answers NSAlertFirstButtonReturn + 1. A
  // sender that is no button counts as the first.
  const NSModalResponse response = NSAlertFirstButtonReturn + (button ? button->tag() : 0);
  if (!mSheetHandler) {
    NSApp->stopModalWithCode(response);
    return;
  }
  // Taken out of the member before the call, so the alert no longer counts as a sheet while the
  // handler runs.
  const std::function<void(NSModalResponse)> handler = std::move(mSheetHandler);
  mSheetHandler = nullptr;
  mPanel->orderOut(this);
  handler(response);
  // Balances the retain made when the sheet was shown. It stays last because it may destroy the
  // alert.
  release();  // held while shown
}

void NSAlert::makePanel() {
  // Without a button the panel could not be dismissed. The added title stays in the list for later
  // showings.
  if (!mButtonTitles || mButtonTitles->count() == 0) addButtonWithTitle("OK"_ns);
  // One line of the informative text a field; the panel grows with them.
  std::vector<std::string> lines;
  if (mInformativeText) {
    std::string line;
    for (std::istringstream text(mInformativeText->utf8()); std::getline(text, line);) lines.push_back(line);
  }
  constexpr CGFloat kLineHeight = 22;
  // The base height has room for one line: three lines give 140 + 2 x 22 = 184. The last line then
  // always sits at y = 70, above the buttons, which end at 44.
  const CGFloat width = 420, height = 140 + kLineHeight * CGFloat(lines.size() > 1 ? lines.size() - 1 : 0);
  mPanel = NS::Ref<NSPanel>::Adopt(static_cast<NSPanel*>(NSPanel::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, width, height), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
  NSView* content = mPanel->contentView();
  auto addText = [&](NSString* text, CGFloat y) {
    NS::Ref<NSTextField> field = NS::Ref<NSTextField>::Adopt(
        static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(20, y, width - 40, 22))));
    field->setStringValue(text ? text : ""_ns);
    field->setEditable(NO);
    field->setBezeled(NO);
    content->addSubview(field);
  };
  addText(mMessageText, height - 40);
  for (size_t i = 0; i < lines.size(); ++i)
    addText(NSString::stringWithUTF8String(lines[i].c_str()), height - 70 - kLineHeight * CGFloat(i));
  for (NSUInteger i = 0; i < mButtonTitles->count(); ++i) {
    // Laid out from the right: the first button starts at x = 300, the second at 190.
    NS::Ref<NSButton> button = NS::Ref<NSButton>::Adopt(static_cast<NSButton*>(
        NSButton::alloc()->initWithFrame(NSMakeRect(width - 120 - 110 * CGFloat(i), 16, 100, 28))));
    button->setTitle(static_cast<NSString*>(mButtonTitles->objectAtIndex(i)));
    button->setTag(NSInteger(i));
    button->setTarget(this);
    button->setAction("buttonPressed:"_sel);
    content->addSubview(button);
  }
  mPanel->center();
}

NSModalResponse NSAlert::runModal() {
  makePanel();
  return NSApp->runModalForWindow(mPanel);
}

void NSAlert::beginSheetModalForWindow_completionHandler(NSWindow* window,
                                                         std::function<void(NSModalResponse)> handler) {
  makePanel();
  if (window) {  // centred over the window it belongs to
    const NSRect over = window->frame(), own = mPanel->frame();
    mPanel->setFrameOrigin(NSMakePoint(NSMidX(over) - own.size.width / 2, NSMidY(over) - own.size.height / 2));
  }
  // An empty handler becomes one that does nothing, since buttonPressed_ would take a missing one
  // for a modal run.
  mSheetHandler = handler ? std::move(handler) : [](NSModalResponse) {};
  // Keeps the alert alive after this returns, as the buttons call back into it later.
  retain();
  mPanel->makeKeyAndOrderFront(this);
}
