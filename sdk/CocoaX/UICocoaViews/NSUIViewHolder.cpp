/*
 * Construction ends in a virtual hook, so a subclass can fail it.
 */
#include "NSUIViewHolder.h"

bool import_NSUIViewHolder() { return true; }

NS_DEFINE_CLASS(NSUIViewHolder, c) {}

id NSUIViewHolder::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  return initViewAttributes();
}
