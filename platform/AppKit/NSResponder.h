// NSResponder: the chain that mouse and key events travel. An event a responder does not handle goes to
// its next responder (a view's is its superview, the content view's is its window); at the end of the chain
// it is dropped (key downs beep).
#pragma once

#include "NSGraphics.h"

class NSCoder;
class NSEvent;

class NSResponder : public NSObject {
  NS_DECLARE_CLASS(NSResponder, NSObject)

public:
  virtual id initWithCoder(NSCoder* coder);

  NSResponder* nextResponder() const { return mNextResponder; }
  virtual void setNextResponder(NSResponder* responder) { mNextResponder = responder; }

  virtual BOOL acceptsFirstResponder() { return NO; }
  virtual BOOL becomeFirstResponder() { return YES; }
  virtual BOOL resignFirstResponder() { return YES; }

  virtual void mouseDown(NSEvent* event);
  virtual void mouseDragged(NSEvent* event);
  virtual void mouseUp(NSEvent* event);
  virtual void mouseMoved(NSEvent* event);
  virtual void mouseEntered(NSEvent* event);
  virtual void mouseExited(NSEvent* event);
  virtual void rightMouseDown(NSEvent* event);
  virtual void rightMouseDragged(NSEvent* event);
  virtual void rightMouseUp(NSEvent* event);
  virtual void otherMouseDown(NSEvent* event);
  virtual void otherMouseDragged(NSEvent* event);
  virtual void otherMouseUp(NSEvent* event);
  virtual void scrollWheel(NSEvent* event);
  virtual void keyDown(NSEvent* event);
  virtual void keyUp(NSEvent* event);
  virtual void flagsChanged(NSEvent* event);
  virtual BOOL performKeyEquivalent(NSEvent* event) { return NO; }

  // Sends the action to the first responder along the chain that answers it.
  virtual BOOL tryToPerform_with(SEL action, id object);
  virtual void noResponderFor(SEL eventSelector);

private:
  NSResponder* mNextResponder = nullptr;  // not retained
};
