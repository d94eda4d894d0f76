/*
 * Keeps one retained image and draws it through NSImage, fitted into the view's bounds and upright
 * in flipped views too.
 */
#include "NSImageView.h"

#include <algorithm>

NS_DEFINE_CLASS(NSImageView, c) {
  c.property("image", &NSImageView::image, &NSImageView::setImage);
  c.property("editable", &NSImageView::isEditable, &NSImageView::setEditable);
}

NSImageView::~NSImageView() {
  if (mImage) mImage->release();
}

void NSImageView::setImage(NSImage* image) {
  // Setting the same image again asks for no redraw, even if its content has changed.
  if (image == mImage) return;
  if (image) image->retain();
  if (mImage) mImage->release();
  mImage = image;
  setNeedsDisplay(YES);
}

NSRect NSImageView::imageRect() const {
  const NSRect b = bounds();
  if (!mImage) return NSZeroRect;
  const NSSize size = mImage->size();
  if (size.width <= 0 || size.height <= 0) return NSZeroRect;
  // The smaller ratio lets both sides fit. A 50 by 50 image in 200 by 100 bounds gets min(4, 2) =
  // 2, so 100 by 100 at x offset 50.
  const CGFloat scale = std::min(b.size.width / size.width, b.size.height / size.height);
  const CGFloat w = size.width * scale, h = size.height * scale;
  return NSMakeRect(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
}

void NSImageView::drawRect(NSRect) {
  if (!mImage) return;
  mImage->drawInRect_fromRect_operation_fraction_respectFlipped_hints(imageRect(), NSZeroRect,
                                                                      NSCompositingOperationSourceOver, 1.0, YES, nil);
}
