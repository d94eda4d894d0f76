/*
 * Passes edit notices on to the view while one is set, and makes copies that have no view.
 */
#include "NSTextStorage.h"

#include "NSText.h"

NS_DEFINE_CLASS(NSTextStorage, c) {}

id NSTextStorage::copyWithZone(NSZone*) const {
  return NSAttributedString::alloc()->initWithAttributedString(const_cast<NSTextStorage*>(this));
}

void NSTextStorage::Edited() {
  if (mTextView) mTextView->textStorageEdited();
}
