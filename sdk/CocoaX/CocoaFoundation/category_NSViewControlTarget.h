// NSView(category_NSViewControlTarget): the target/action sends of NSUITargetActionView for any view that
// answers target and action. A missing target or action is reported with a VERIFY line (a view that
// answers neither is left alone). NSUITargetActionView's own methods take precedence for it.
#pragma once

#include <AppKit/AppKit.h>

bool import_category_NSViewControlTarget();

namespace NSView_category_NSViewControlTarget {

// YES: at once on the calling thread; NO: queued to the main thread without waiting.
void targetActionWithObject_waitUntilDone(NSView* view, id object, BOOL wait);
void performTargetActionWithObject(NSView* view, id object);
void queueTargetActionWithObject(NSView* view, id object);

}  // namespace NSView_category_NSViewControlTarget
