/*
 * Keeps a well's colour in the control itself rather than in its cell, and links it to the shared
 * panel through a process-wide list of active wells. A click activates the well and hands its
 * colour to the panel; a colour picked there comes back through takeColorFrom, which stores it and
 * then sends the action. mActive and membership of the list change together in activate and
 * deactivate, and the destructor also removes the well from the list.
 */
#include "NSColorWell.h"

#include "NSColorPanel.h"
#include "NSGraphicsContext.h"
#include "NSKeyValueBinding.h"

#include <algorithm>
#include <cmath>

NS_DEFINE_CLASS(NSColorWell, c) {
  c.property("color", &NSColorWell::color, &NSColorWell::setColor);
  c.property("active", &NSColorWell::isActive);
  c.property("bordered", &NSColorWell::isBordered, &NSColorWell::setBordered);
  c.method("activate:", &NSColorWell::activate);
  c.method("deactivate", &NSColorWell::deactivate);
  c.method("takeColorFrom:", &NSColorWell::takeColorFrom);
  c.method("bind:toObject:withKeyPath:options:", &NSColorWell::bind_toObject_withKeyPath_options);
}

namespace {

std::vector<NSColorWell*>& Active() {
  static auto* wells = new std::vector<NSColorWell*>;  // not retained: a well leaves the list as it goes
  return *wells;
}

}  // namespace

// Returns a copy, so callers can loop over it while wells join or leave the real list.
std::vector<NSColorWell*> AppKit::ActiveColorWells() { return Active(); }

void AppKit::SetColorWellActive(NSColorWell* well, bool active) {
  auto& wells = Active();
  // Removing first keeps a well from being listed twice. Activating A again in the list A, B gives
  // B, A.
  wells.erase(std::remove(wells.begin(), wells.end(), well), wells.end());
  if (active) wells.push_back(well);
}

NSColorWell::~NSColorWell() {
  // The list holds raw pointers, so a well that stayed in it would be reached after its
  // destruction by the next colour picked.
  AppKit::SetColorWellActive(this, false);
  if (mColor) mColor->release();
}

id NSColorWell::initWithFrame(NSRect frame) {
  if (!NSControl::initWithFrame(frame)) return nil;
  if (!mColor) mColor = static_cast<NSColor*>(NSColor::whiteColor()->retain());
  return this;
}

id NSColorWell::initWithCoder(NSCoder* coder) {
  if (!NSControl::initWithCoder(coder)) return nil;
  if (!mColor) mColor = static_cast<NSColor*>(NSColor::whiteColor()->retain());
  // Without the key the well keeps its default, bordered.
  if (coder->containsValueForKey("bordered"_ns)) mBordered = coder->decodeBoolForKey("bordered"_ns);
  return this;
}

void NSColorWell::setColor(NSColor* color) {
  // Compares pointers, not values: an equal colour in another object still replaces the old one
  // and redraws.
  if (!color || color == mColor) return;
  color->retain();
  if (mColor) mColor->release();
  mColor = color;
  setNeedsDisplay(YES);
}

// A nil value or an object of another class leaves the colour as it is.
void NSColorWell::setObjectValue(id value) {
  if (auto* color = dynamic_cast<NSColor*>(value)) setColor(color);
}

void NSColorWell::activate(BOOL exclusive) {
  if (exclusive)
    for (NSColorWell* other : AppKit::ActiveColorWells())
      if (other != this) other->deactivate();
  mActive = YES;
  AppKit::SetColorWellActive(this, true);
  NSColorPanel* panel = NSColorPanel::sharedColorPanel();
  // This is the panel's program-side setter, so nothing is sent back to the well. If the panel
  // does not show alpha, it shows the colour as opaque while the well keeps its own alpha until
  // the user picks a colour.
  panel->setColor(mColor);
  panel->orderFront(nil);
  setNeedsDisplay(YES);
}

void NSColorWell::deactivate() {
  if (!mActive) return;
  mActive = NO;
  AppKit::SetColorWellActive(this, false);
  setNeedsDisplay(YES);
}

void NSColorWell::takeColorFrom(id sender) {
  NSColor* color = nil;
  if (auto* panel = dynamic_cast<NSColorPanel*>(sender)) color = panel->color();
  else if (auto* well = dynamic_cast<NSColorWell*>(sender)) color = well->color();
  if (!color) return;
  // Must come before the action, because sendAction_to reads objectValue, which is mColor here.
  // The action goes out even when the sender's colour is the one the well already has.
  setColor(color);
  sendAction_to(action(), target());
}

void NSColorWell::setBordered(BOOL bordered) {
  mBordered = bordered;
  setNeedsDisplay(YES);
}

void NSColorWell::bind_toObject_withKeyPath_options(NSString* binding, id observable, NSString* keyPath,
                                                    NSDictionary* options) {
  NSObject_NSKeyValueBindingCreation::bind_toObject_withKeyPath_options(this, binding, observable, keyPath, options);
}

NSRect NSColorWell::swatchRect() const {
  const NSRect b = bounds();
  // A bordered well of 44 by 23 points has a swatch of 36 by 15; without a border the swatch fills
  // the bounds.
  return mBordered ? NSInsetRect(b, 4, 4) : b;
}

// Paints from back to front: border area, checks, colour, then the swatch's frame, which would be
// covered if it were drawn before the colour.
void NSColorWell::drawRect(NSRect) {
  const NSRect b = bounds();
  if (mBordered) {
    (mActive ? NSColor::selectedControlColor() : NSColor::controlColor())->setFill();
    NSRectFill(b);
    NSColor::darkGrayColor()->setFill();
    NSFrameRect(b);
  }
  const NSRect swatch = swatchRect();
  // Checks under a translucent colour show how much of the background comes through.
  if (mColor && mColor->alphaComponent() < 1) {
    const CGFloat cell = 6;
    // Cells are counted from the swatch's corner, not the view's. A 36 by 15 swatch takes 6
    // columns and 3 rows, the last row trimmed to 3 points.
    for (int row = 0; row * cell < swatch.size.height; ++row)
      for (int column = 0; column * cell < swatch.size.width; ++column) {
        ((row + column) % 2 ? NSColor::lightGrayColor() : NSColor::whiteColor())->setFill();
        NSRectFill(NSIntersectionRect(swatch, NSMakeRect(swatch.origin.x + column * cell,
                                                         swatch.origin.y + row * cell, cell, cell)));
      }
  }
  if (mColor) {
    mColor->setFill();
    NSRectFill(swatch);
  }
  if (mBordered) {
    NSColor::grayColor()->setFill();
    NSFrameRect(swatch);
  }
}

// Replaces the cell tracking of NSControl, so the well reacts to the press rather than the
// release. Several wells can be active together only through activate with NO.
void NSColorWell::mouseDown(NSEvent*) {
  if (!isEnabled()) return;
  if (mActive) deactivate();
  else activate(YES);
}
