/*
 * Sends a view's action to its target with an object the caller picks, either at once or through
 * the main thread's queue. The perform and queue methods only choose the wait flag;
 * targetActionWithObject_waitUntilDone reads target and action from the view by selector, on the
 * calling thread, and makes the send.
 */
#include "category_NSViewControlTarget.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_category_NSViewControlTarget() { return true; }

NS_DEFINE_CATEGORY(NSView, category_NSViewControlTarget, c) {
  c.method("targetActionWithObject:waitUntilDone:", &NSView_category_NSViewControlTarget::targetActionWithObject_waitUntilDone);
  c.method("performTargetActionWithObject:", &NSView_category_NSViewControlTarget::performTargetActionWithObject);
  c.method("queueTargetActionWithObject:", &NSView_category_NSViewControlTarget::queueTargetActionWithObject);
}

void NSView_category_NSViewControlTarget::targetActionWithObject_waitUntilDone(NSView* view, id object, BOOL wait) {
  // A plain NSView need not have these getters, so both are probed before use; a view lacking
  // either one leaves without a report.
  if (!view || !view->respondsToSelector("action"_sel) || !view->respondsToSelector("target"_sel)) return;
  id message_target = view->performSelector("target"_sel);
  const SEL message_action = NS::Boxing<SEL>::Unbox(view->performSelector("action"_sel));
  if (message_target && message_action) {
    // The queued send does not run inside this call, even when the caller is already on the main
    // thread.
    if (wait) message_target->performSelector_withObject(message_action, object);
    else message_target->performSelectorOnMainThread_withObject_waitUntilDone(message_action, object, NO);
    return;
  }
  static const char* const kFunction = "-[NSView(category_NSViewControlTarget) targetActionWithObject:waitUntilDone:]";
  if (!message_target) _CoreMachDebugVerifyBody(kFunction, __FILE__, 25, "message_target");
  if (!message_action) _CoreMachDebugVerifyBody(kFunction, __FILE__, 25, " code : message_action");
}

void NSView_category_NSViewControlTarget::performTargetActionWithObject(NSView* view, id object) {
  targetActionWithObject_waitUntilDone(view, object, YES);
}

void NSView_category_NSViewControlTarget::queueTargetActionWithObject(NSView* view, id object) {
  targetActionWithObject_waitUntilDone(view, object, NO);
}
