#include "NSAlert.h"

#include "NSApplication.h"
#include "NSButton.h"
#include "NSTextField.h"

#include <Foundation/NSError.h>


NS_DEFINE_CLASS(NSAlert, c) {
  c.property("messageText", &NSAlert::messageText, &NSAlert::setMessageText);
  c.property("informativeText", &NSAlert::informativeText, &NSAlert::setInformativeText);
  c.method("buttonPressed:", &NSAlert::buttonPressed_);
}

namespace {

void Replace(NSString*& slot, NSString* value) {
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
  NSApp->stopModalWithCode(NSAlertFirstButtonReturn + (button ? button->tag() : 0));
}

NSModalResponse NSAlert::runModal() {
  if (!mButtonTitles || mButtonTitles->count() == 0) addButtonWithTitle("OK"_ns);
  const CGFloat width = 420, height = 140;
  NS::Ref<NSPanel> panel = NS::Ref<NSPanel>::Adopt(static_cast<NSPanel*>(NSPanel::alloc()->initWithContentRect_styleMask_backing_defer(
      NSMakeRect(0, 0, width, height), NSWindowStyleMaskTitled, NSBackingStoreBuffered, NO)));
  NSView* content = panel->contentView();
  auto addText = [&](NSString* text, CGFloat y) {
    NS::Ref<NSTextField> field = NS::Ref<NSTextField>::Adopt(
        static_cast<NSTextField*>(NSTextField::alloc()->initWithFrame(NSMakeRect(20, y, width - 40, 22))));
    field->setStringValue(text ? text : ""_ns);
    field->setEditable(NO);
    field->setBezeled(NO);
    content->addSubview(field);
  };
  addText(mMessageText, height - 40);
  addText(mInformativeText, height - 70);
  for (NSUInteger i = 0; i < mButtonTitles->count(); ++i) {
    NS::Ref<NSButton> button = NS::Ref<NSButton>::Adopt(static_cast<NSButton*>(
        NSButton::alloc()->initWithFrame(NSMakeRect(width - 120 - 110 * CGFloat(i), 16, 100, 28))));
    button->setTitle(static_cast<NSString*>(mButtonTitles->objectAtIndex(i)));
    button->setTag(NSInteger(i));
    button->setTarget(this);
    button->setAction("buttonPressed:"_sel);
    content->addSubview(button);
  }
  panel->center();
  return NSApp->runModalForWindow(panel);
}
