/*
 * Puts a view in front of a cell: value, target, action, font and enabled state live in the cell,
 * and the control forwards to it, with a fixed answer for when it has none. The initialisers pick
 * the cell's class from a registry keyed by control class and install the cell through setCell,
 * which keeps the link in both directions. Value setters abort editing, update the cell and then
 * call valueChanged. Mouse presses are tracked by the cell, while sendAction_to updates the value
 * binding and then passes the action to the application.
 */
#include "NSControl.h"

#include "NSApplication.h"
#include "NSKeyValueBinding.h"

#include <map>
#include <mutex>

NSString* const NSControlTextDidBeginEditingNotification = NSString::constant("NSControlTextDidBeginEditingNotification");
NSString* const NSControlTextDidChangeNotification = NSString::constant("NSControlTextDidChangeNotification");
NSString* const NSControlTextDidEndEditingNotification = NSString::constant("NSControlTextDidEndEditingNotification");

namespace {

// Maps a control class to the class of cell it creates. Read and written only under
// CellClassesLock; both objects are allocated once and never freed, so they stay usable during
// process exit.
std::map<Class, Class>& CellClasses() {
  static auto* classes = new std::map<Class, Class>;
  return *classes;
}

std::mutex& CellClassesLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

void SetEnabledKVC(NSControl* control, BOOL enabled) { control->setEnabled(enabled); }
void SetContinuousKVC(NSControl* control, BOOL continuous) { control->setContinuous(continuous); }

}  // namespace

NS_DEFINE_CLASS(NSControl, c) {
  c.property("cell", &NSControl::cell, &NSControl::setCell);
  c.property("target", &NSControl::target, &NSControl::setTarget);
  c.property("action", &NSControl::action, &NSControl::setAction);
  c.method("tag", &NSControl::tag);
  c.method("setTag:", &NSControl::setTag);
  c.method("isEnabled", &NSControl::isEnabled);
  c.method("setEnabled:", &SetEnabledKVC);
  c.method("isContinuous", &NSControl::isContinuous);
  c.method("setContinuous:", &SetContinuousKVC);
  c.property("objectValue", &NSControl::objectValue, &NSControl::setObjectValue);
  c.property("stringValue", &NSControl::stringValue, &NSControl::setStringValue);
  c.property("doubleValue", &NSControl::doubleValue, &NSControl::setDoubleValue);
  c.property("floatValue", &NSControl::floatValue, &NSControl::setFloatValue);
  c.property("intValue", &NSControl::intValue, &NSControl::setIntValue);
  c.property("integerValue", &NSControl::integerValue, &NSControl::setIntegerValue);
  c.method("takeDoubleValueFrom:", &NSControl::takeDoubleValueFrom);
  c.method("takeFloatValueFrom:", &NSControl::takeFloatValueFrom);
  c.method("takeIntValueFrom:", &NSControl::takeIntValueFrom);
  c.method("takeIntegerValueFrom:", &NSControl::takeIntegerValueFrom);
  c.method("takeStringValueFrom:", &NSControl::takeStringValueFrom);
  c.method("takeObjectValueFrom:", &NSControl::takeObjectValueFrom);
  c.method("sendAction:to:", &NSControl::sendAction_to);
  c.method("performClick:", &NSControl::performClick);
}

// Walks from the class up through its superclasses, and the nearest entry wins. If only a parent
// class has an entry, its subclasses get that cell class too; with no entry on the way up the
// answer is NSActionCell.
Class NSControl::cellClass(Class self) {
  std::lock_guard lock(CellClassesLock());
  auto& classes = CellClasses();
  for (Class c = self; c; c = c->superclass()) {
    auto it = classes.find(c);
    if (it != classes.end()) return it->second;
  }
  return NSActionCell::class_();
}

// Replaces an earlier entry for the same class. It affects controls initialised afterwards;
// existing ones keep the cell they have.
void NSControl::setCellClass(Class self, Class cellClass) {
  std::lock_guard lock(CellClassesLock());
  CellClasses()[self] = cellClass;
}

NSControl::~NSControl() {
  if (mCell) {
    // Someone else may still retain the cell, so its pointer back to this control is cleared
    // before the control goes away.
    mCell->setControlView(nullptr);
    mCell->release();
  }
}

id NSControl::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  // Uses the object's runtime class, so a subclass gets its own registered cell. If the class is
  // not a kind of NSCell or its init fails, the control is still returned, without a cell.
  auto* cell = dynamic_cast<NSCell*>(cellClass(getClass())->alloc());
  if (cell && cell->init()) {
    setCell(cell);
    // setCell has taken its own reference, so this gives up the one from alloc.
    cell->release();
  }
  return this;
}

id NSControl::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  auto* cell = dynamic_cast<NSCell*>(cellClass(getClass())->alloc());
  // The cell decodes from the same coder as the view, so its keys sit beside the view's in the
  // archive. The tag below belongs to the control, not the cell.
  if (cell && cell->initWithCoder(coder)) {
    setCell(cell);
    cell->release();
  }
  if (coder->containsValueForKey("tag"_ns)) mTag = coder->decodeIntegerForKey("tag"_ns);
  return this;
}

// The new cell is retained before the old one is released, and the old one loses its control view
// first so that it no longer points here. Passing nil leaves the control without a cell; passing
// the current cell does nothing, not even a redraw.
void NSControl::setCell(NSCell* cell) {
  if (cell == mCell) return;
  if (cell) cell->retain();
  if (mCell) {
    mCell->setControlView(nullptr);
    mCell->release();
  }
  mCell = cell;
  if (cell) cell->setControlView(this);
  setNeedsDisplay(YES);
}

id NSControl::target() const { return mCell ? mCell->target() : nil; }
// Without a cell there is nowhere to keep the target, so it is dropped silently; the same holds
// for the action.
void NSControl::setTarget(id target) {
  if (mCell) mCell->setTarget(target);
}
SEL NSControl::action() const { return mCell ? mCell->action() : nullptr; }
void NSControl::setAction(SEL action) {
  if (mCell) mCell->setAction(action);
}

// A control without a cell counts as enabled, which is why performClick and mouseDown test mCell
// separately.
BOOL NSControl::isEnabled() const { return mCell ? mCell->isEnabled() : YES; }
void NSControl::setEnabled(BOOL enabled) {
  if (mCell) mCell->setEnabled(enabled);
  setNeedsDisplay(YES);
}
BOOL NSControl::isContinuous() const { return mCell && mCell->isContinuous(); }
void NSControl::setContinuous(BOOL continuous) {
  if (mCell) mCell->setContinuous(continuous);
}

id NSControl::objectValue() const { return mCell ? mCell->objectValue() : nil; }
// Editing is aborted before the cell changes, so text still being typed does not compete with the
// new value. valueChanged comes last, when the cell already holds it. The string, double and
// integer setters keep the same order.
void NSControl::setObjectValue(id value) {
  abortEditing();
  if (mCell) mCell->setObjectValue(value);
  valueChanged();
}
// An empty string, not nil, when there is no cell.
NSString* NSControl::stringValue() const { return mCell ? mCell->stringValue() : NSString::string(); }
void NSControl::setStringValue(NSString* string) {
  abortEditing();
  if (mCell) mCell->setStringValue(string);
  valueChanged();
}
double NSControl::doubleValue() const { return mCell ? mCell->doubleValue() : 0; }
void NSControl::setDoubleValue(double value) {
  abortEditing();
  if (mCell) mCell->setDoubleValue(value);
  valueChanged();
}
NSInteger NSControl::integerValue() const { return mCell ? mCell->integerValue() : 0; }
void NSControl::setIntegerValue(NSInteger value) {
  abortEditing();
  if (mCell) mCell->setIntegerValue(value);
  valueChanged();
}

// The cell asks the sender for its value, so one control can be wired directly to another. Unlike
// the setters above, this family does not abort editing here.
void NSControl::takeDoubleValueFrom(id sender) {
  if (mCell) mCell->takeDoubleValueFrom(sender);
  valueChanged();
}
void NSControl::takeFloatValueFrom(id sender) {
  if (mCell) mCell->takeFloatValueFrom(sender);
  valueChanged();
}
void NSControl::takeIntValueFrom(id sender) {
  if (mCell) mCell->takeIntValueFrom(sender);
  valueChanged();
}
void NSControl::takeIntegerValueFrom(id sender) {
  if (mCell) mCell->takeIntegerValueFrom(sender);
  valueChanged();
}
void NSControl::takeStringValueFrom(id sender) {
  if (mCell) mCell->takeStringValueFrom(sender);
  valueChanged();
}
void NSControl::takeObjectValueFrom(id sender) {
  if (mCell) mCell->takeObjectValueFrom(sender);
  valueChanged();
}

// The binding is updated first, so the bound model already has the new value when the action runs.
// That happens even with no action or no application, so a result of NO says nothing about the
// binding. objectValue can be overridden: a colour well supplies its colour, not its cell's value.
BOOL NSControl::sendAction_to(SEL action, id target) {
  AppKit::PushBindingValue(this, NSValueBinding, objectValue());
  if (!action || !NSApp) return NO;
  return NSApp->sendAction_to_from(action, target, this);
}

NSEventMask NSControl::sendActionOn(NSEventMask mask) { return mCell ? mCell->sendActionOn(mask) : 0; }
NSTextAlignment NSControl::alignment() const { return mCell ? mCell->alignment() : NSTextAlignmentNatural; }
void NSControl::setAlignment(NSTextAlignment alignment) {
  if (mCell) mCell->setAlignment(alignment);
  setNeedsDisplay(YES);
}
NSFont* NSControl::font() const { return mCell ? mCell->font() : nil; }
void NSControl::setFont(NSFont* font) {
  if (mCell) mCell->setFont(font);
  setNeedsDisplay(YES);
}

void NSControl::sizeToFit() {
  // Only the size changes; the frame's origin stays where it is.
  if (mCell) setFrameSize(mCell->cellSize());
}

void NSControl::performClick(id sender) {
  if (!mCell || !isEnabled()) return;
  mCell->performClick(sender);
  setNeedsDisplay(YES);
}

void NSControl::drawRect(NSRect) {
  // Passes the whole bounds rather than the dirty rectangle, since the cell lays itself out in the
  // frame it is given.
  if (mCell) mCell->drawWithFrame_inView(bounds(), this);
}

// Alternates between tracking in the cell while the mouse is inside and waiting for events while
// it is outside. Press inside, drag out and back in, then release: tracking ends without a
// mouse-up, the highlight goes off, a drag event inside starts tracking again, and the release
// ends the loop.
void NSControl::mouseDown(NSEvent* event) {
  if (!mCell || !isEnabled()) return;
  // An action sent during tracking may release this control or give it another cell, so both are
  // held until the method returns. The loop goes on with the cell it started with, even if mCell
  // changes.
  NS::Ref<NSControl> keep(this);
  NS::Ref<NSCell> cell(mCell);
  for (;;) {
    // Converted anew on each pass, because event is replaced at the bottom of the loop. A nil view
    // means window coordinates.
    const NSPoint point = convertPoint_fromView(event->locationInWindow(), nil);
    if (mouse_inRect(point, bounds())) {
      cell->setHighlighted(YES);
      setNeedsDisplay(YES);
      const BOOL up = cell->trackMouse_inRect_ofView_untilMouseUp(event, bounds(), this, cell->tracksUntilMouseUp());
      // Cleared whichever way tracking ended, so the cell is not left highlighted while the mouse
      // is outside.
      cell->setHighlighted(NO);
      setNeedsDisplay(YES);
      if (up) return;
    }
    // Outside: wait for the mouse to come back in, or to be released.
    event = NSApp->nextEventMatchingMask_untilDate_inMode_dequeue(NSEventMaskLeftMouseDragged | NSEventMaskLeftMouseUp,
                                                                 NSDate::distantFuture(), NSEventTrackingRunLoopMode, YES);
    // A release outside ends the press without entering the cell's tracking again.
    if (!event || event->type() == NSEventTypeLeftMouseUp) return;
  }
}
