#include "NSFont.h"
#include "NSStringDrawing.h"
#include "NSText.h"

NS_DEFINE_CATEGORY(NSTextView, RichText, c) {
  c.property("richText", &NSTextView::isRichText, &NSTextView::setRichText);
  c.property("typingAttributes", &NSTextView::typingAttributes, &NSTextView::setTypingAttributes);
}

NSTextView::~NSTextView() {
  if (mTypingAttributes) mTypingAttributes->release();
}

NSDictionary* NSTextView::typingAttributes() const {
  return mTypingAttributes ? mTypingAttributes : NSDictionary::dictionary();
}

void NSTextView::setTypingAttributes(NSDictionary* attributes) {
  NSDictionary* copied = attributes ? attributes->copy() : nullptr;
  if (mTypingAttributes) mTypingAttributes->release();
  mTypingAttributes = copied;
  if (auto* font = copied ? dynamic_cast<NSFont*>(copied->objectForKey(NSFontAttributeName)) : nullptr) setFont(font);
}
