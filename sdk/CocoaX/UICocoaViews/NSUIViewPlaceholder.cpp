/*
 * Puts a view handed over by a nib outlet, an action's sender or a direct call inside this view;
 * all three routes end in installView.
 */
#include "NSUIViewPlaceholder.h"

#include "NSUIViewHolder.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSUIViewPlaceholder() { return import_NSUIViewHolder(); }

NS_DEFINE_CLASS(NSUIViewPlaceholder, c) {
  c.property("installThisView", &NSUIViewPlaceholder::installThisView, &NSUIViewPlaceholder::setInstallThisView);
  c.property("initialView", &NSUIViewPlaceholder::initialView);
  c.method("installSender:", &NSUIViewPlaceholder::installSender);
  c.method("installView:", &NSUIViewPlaceholder::installView);
}

id NSUIViewPlaceholder::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  return initViewAttributes();
}

id NSUIViewPlaceholder::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  return initViewAttributes();
}

void NSUIViewPlaceholder::awakeFromNib() {
  if (mInstallThisView) installView(mInstallThisView);
}

void NSUIViewPlaceholder::installSender(id sender) {
  auto* view = dynamic_cast<NSView*>(sender);
  if (!view) {
    _CoreMachDebugVerifyBody("-[NSUIViewPlaceholder installSender:]", __FILE__, __LINE__, "sender");
    return;
  }
  installView(view);
}

void NSUIViewPlaceholder::installView(NSView* view) {
  if (!view) return;
  addSubview(view);
  // This must follow addSubview, because the fit compares the superview's present size with the
  // size passed in. Passing the view's own size treats it as having filled its old superview: a
  // width-sizable view 100 wide in a placeholder 300 wide grows by 200 to 300.
  view->resizeWithOldSuperviewSize(view->frame().size);
  setNeedsDisplay(YES);
}
