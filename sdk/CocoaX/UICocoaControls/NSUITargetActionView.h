// NSUITargetActionView: the control base of the kit's self-drawn controls and controller views. It keeps a
// target and an action of its own (apart from its cell's) and sends the action with an object argument,
// either at once on the calling thread or queued to the main thread (in order, after the current event;
// the target and the object stay retained until delivery). Nothing is sent, and nothing reported, while the
// target or the action is missing.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUITargetActionView();

class NSUITargetActionView : public NSControl {
  NS_DECLARE_CLASS(NSUITargetActionView, NSControl)

public:
  // Each clears the target and the action and answers the result of initTargetActionView. init reaches
  // initWithFrame: (NSView's init does), so the hook runs once for it too.
  id initWithFrame(NSRect frame) override;
  id init() override;
  // Answers the decoded view itself; the hook's result is not used.
  id initWithCoder(NSCoder* coder) override;
  // Hooks for subclasses: set up (answer the receiver), and bring the controls up to date.
  virtual id initTargetActionView() { return this; }
  virtual void updateViewControls() {}
  BOOL acceptsFirstMouse(NSEvent* event) override { return YES; }

  id target() const override { return mTarget; }
  void setTarget(id target) override { mTarget = target; }  // not retained
  SEL action() const override { return mAction; }
  void setAction(SEL action) override { mAction = action; }

  void performTargetActionWithObject_waitUntilDone(id object, BOOL wait);
  void performTargetActionWithObject(id object) { performTargetActionWithObject_waitUntilDone(object, YES); }
  void queueTargetActionWithObject(id object) { performTargetActionWithObject_waitUntilDone(object, NO); }
  void updateViewControlsPerformAction(id object);
  void updateViewControlsQueueAction(id object);

private:
  // The fields __action and __target (C++ reserves names with two underscores).
  SEL mAction = nullptr;
  id mTarget = nullptr;
};
