/*
 * Keeps a target and an action of its own and sends the action with a chosen object, directly or
 * through the main thread's queue. Every public send ends in
 * performTargetActionWithObject_waitUntilDone, which holds the one check for a missing target or
 * action. The two update methods run the subclass hook before they send.
 */
#include "NSUITargetActionView.h"

bool import_NSUITargetActionView() { return true; }

namespace {
id InitTargetActionViewSelector(NSUITargetActionView* view) { return view->initTargetActionView(); }
}  // namespace

NS_DEFINE_CLASS(NSUITargetActionView, c) {
  c.property("target", &NSUITargetActionView::target, &NSUITargetActionView::setTarget);
  c.property("action", &NSUITargetActionView::action, &NSUITargetActionView::setAction);
  c.method("initTargetActionView", &InitTargetActionViewSelector);
  c.method("updateViewControls", &NSUITargetActionView::updateViewControls);
  c.method("acceptsFirstMouse:", &NSUITargetActionView::acceptsFirstMouse);
  c.method("performTargetActionWithObject:waitUntilDone:", &NSUITargetActionView::performTargetActionWithObject_waitUntilDone);
  c.method("performTargetActionWithObject:", &NSUITargetActionView::performTargetActionWithObject);
  c.method("queueTargetActionWithObject:", &NSUITargetActionView::queueTargetActionWithObject);
  c.method("updateViewControlsPerformAction:", &NSUITargetActionView::updateViewControlsPerformAction);
  c.method("updateViewControlsQueueAction:", &NSUITargetActionView::updateViewControlsQueueAction);
}

id NSUITargetActionView::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nil;
  mTarget = nil;
  mAction = nullptr;
  return initTargetActionView();
}

id NSUITargetActionView::init() { return NSControl::init(); }

id NSUITargetActionView::initWithCoder(NSCoder* coder) {
  if (!NSControl::initWithCoder(coder)) return nil;
  // Cleared after the superclass has decoded, so a target or action set through the overridden
  // setters during decoding does not survive. Owners must set both again afterwards.
  mTarget = nil;
  mAction = nullptr;
  initTargetActionView();
  return this;
}

void NSUITargetActionView::performTargetActionWithObject_waitUntilDone(id object, BOOL wait) {
  if (!mTarget || !mAction) return;
  // Waiting means a plain call on the calling thread, with no hop to the main thread.
  if (wait) mTarget->performSelector_withObject(mAction, object);
  else mTarget->performSelectorOnMainThread_withObject_waitUntilDone(mAction, object, NO);
}

void NSUITargetActionView::updateViewControlsPerformAction(id object) {
  // The controls are refreshed first, so a target that reads them back during the action finds the
  // new state.
  updateViewControls();
  performTargetActionWithObject(object);
}

void NSUITargetActionView::updateViewControlsQueueAction(id object) {
  updateViewControls();
  queueTargetActionWithObject(object);
}
