/*
 * Registers the content accessors under their selectors and owns one reference to the string,
 * released on replacement or destruction.
 */
#include "ContentsDropControl.h"

NS_DEFINE_CLASS(ContentsDropControl, c) {
  c.method("contentsType", &ContentsDropControl::contentsType);
  c.method("contents", &ContentsDropControl::contents);
  c.method("setContents:type:", &ContentsDropControl::setContents_type);
  c.method("clearContents", &ContentsDropControl::clearContents);
}

ContentsDropControl::~ContentsDropControl() {
  if (mContents) mContents->release();
}

void ContentsDropControl::setContents_type(NSString* contents, SInt32 type) {
  // Retaining before the release keeps the string alive when the one already held is set again.
  if (contents) contents->retain();
  if (mContents) mContents->release();
  mContents = contents;
  mType = type;
  setNeedsDisplay(YES);
}
