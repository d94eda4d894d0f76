/*
 * Hands an event from responder to responder until an override handles it or the chain ends. A
 * subclass takes part by overriding a handler, and calling the base version passes the event on.
 * Actions walk the same chain in tryToPerform_with, which looks for a selector instead. The links
 * are not retained, so a next responder must be unlinked before it goes away.
 */
#include "NSResponder.h"

#include "NSEvent.h"

NS_DEFINE_CLASS(NSResponder, c) {
  c.property("nextResponder", &NSResponder::nextResponder, &NSResponder::setNextResponder);
  c.method("acceptsFirstResponder", &NSResponder::acceptsFirstResponder);
  c.method("becomeFirstResponder", &NSResponder::becomeFirstResponder);
  c.method("resignFirstResponder", &NSResponder::resignFirstResponder);
  c.method("mouseDown:", &NSResponder::mouseDown);
  c.method("mouseDragged:", &NSResponder::mouseDragged);
  c.method("mouseUp:", &NSResponder::mouseUp);
  c.method("mouseMoved:", &NSResponder::mouseMoved);
  c.method("rightMouseDown:", &NSResponder::rightMouseDown);
  c.method("scrollWheel:", &NSResponder::scrollWheel);
  c.method("keyDown:", &NSResponder::keyDown);
  c.method("keyUp:", &NSResponder::keyUp);
  c.method("tryToPerform:with:", &NSResponder::tryToPerform_with);
}

id NSResponder::initWithCoder(NSCoder*) { return init(); }

// The call on the next responder is virtual, so the walk goes on just as long as base versions are
// reached. noResponderFor is therefore called on the last responder, not on the one first given
// the event.
#define NS_FORWARD(method, selector)                    \
  void NSResponder::method(NSEvent* event) {            \
    if (mNextResponder) mNextResponder->method(event);  \
    else noResponderFor(selector);                      \
  }

NS_FORWARD(mouseDown, "mouseDown:"_sel)
NS_FORWARD(mouseDragged, "mouseDragged:"_sel)
NS_FORWARD(mouseUp, "mouseUp:"_sel)
NS_FORWARD(mouseMoved, "mouseMoved:"_sel)
NS_FORWARD(mouseEntered, "mouseEntered:"_sel)
NS_FORWARD(mouseExited, "mouseExited:"_sel)
NS_FORWARD(rightMouseDown, "rightMouseDown:"_sel)
NS_FORWARD(rightMouseDragged, "rightMouseDragged:"_sel)
NS_FORWARD(rightMouseUp, "rightMouseUp:"_sel)
NS_FORWARD(otherMouseDown, "otherMouseDown:"_sel)
NS_FORWARD(otherMouseDragged, "otherMouseDragged:"_sel)
NS_FORWARD(otherMouseUp, "otherMouseUp:"_sel)
NS_FORWARD(scrollWheel, "scrollWheel:"_sel)
NS_FORWARD(keyDown, "keyDown:"_sel)
NS_FORWARD(keyUp, "keyUp:"_sel)
NS_FORWARD(flagsChanged, "flagsChanged:"_sel)

#undef NS_FORWARD

BOOL NSResponder::tryToPerform_with(SEL action, id object) {
  // The search starts with this responder itself; NO means that nothing was sent.
  for (NSResponder* r = this; r; r = r->nextResponder()) {
    if (r->respondsToSelector(action)) {
      r->performSelector_withObject(action, object);
      return YES;
    }
  }
  return NO;
}

void NSResponder::noResponderFor(SEL eventSelector) {
  if (eventSelector == "keyDown:"_sel) NSBeep();
}
