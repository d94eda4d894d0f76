/*
 * Reads and writes the colour of a colour well as plain float components, with or without alpha,
 * and adds wells that write through a value binding. The category's setters end in
 * setCoreGeometryColor, which is sent by selector: a plain well stores the colour, while an
 * NSUIColorWellBase passes it to its bound controller if it has one. The getters convert to
 * calibrated RGB first and fall back to opaque black. The wells at the end differ in how they
 * activate and whether they set the shared panel's alpha option.
 */
#include "NSColorWellWithAlpha.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSColorWellWithAlpha() { return true; }

namespace {

NSColor* Calibrated(float red, float green, float blue, float alpha) {
  return NSColor::colorWithCalibratedRed_green_blue_alpha(red, green, blue, alpha);
}

// Converts before any component is read, because AppKit raises an exception when RGB components
// are asked of a colour in another kind of space. The result is nil without a well, or for a
// colour with no RGB form, such as a pattern.
NSColor* CurrentRGB(NSColorWell* well) {
  NSColor* color = well ? well->color() : nil;
  return color ? color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nil;
}

// What setCoreGeometryColor: does for a plain well.
void SetColorDirectly(NSColorWell* well, NSColor* color) { well->setColor(color); }

}  // namespace

NS_DEFINE_CATEGORY(NSColorWell, AlphaHandling, c) {
  // The plain version; NSUIColorWellBase registers the same selector and so replaces it for its
  // own instances.
  c.method("setCoreGeometryColor:", &SetColorDirectly);
  c.method("setColorAlpha:", &NSColorWell_AlphaHandling::setColorAlpha);
  c.method("setColorPreserveAlpha:", &NSColorWell_AlphaHandling::setColorPreserveAlpha);
  c.method("getColorAlpha", &NSColorWell_AlphaHandling::getColorAlpha);
  c.method("colorWithAlpha", &NSColorWell_AlphaHandling::colorWithAlpha);
  c.method("colorWithoutAlpha", &NSColorWell_AlphaHandling::colorWithoutAlpha);
}

// Goes through the selector so that the well's class decides. Calling setColor here instead would
// bypass the bound controller of an NSUIColorWellBase.
void NSColorWell_AlphaHandling::setCoreGeometryColor(NSColorWell* well, NSColor* color) {
  well->performSelector_withObject("setCoreGeometryColor:"_sel, color);
}

void NSColorWell_AlphaHandling::setColor4D(NSColorWell* well, color_4D c) {
  setCoreGeometryColor(well, Calibrated(c.red, c.green, c.blue, c.alpha));
}

void NSColorWell_AlphaHandling::setColor3D(NSColorWell* well, color_3D c) { setColor3DOpaque(well, c); }

void NSColorWell_AlphaHandling::setColor3DOpaque(NSColorWell* well, color_3D c) {
  setCoreGeometryColor(well, Calibrated(c.red, c.green, c.blue, 1));
}

// Blue comes before green in the parameters, and the call below puts them back in order: 0.1, 0.2,
// 0.3, 1 means red 0.1, green 0.3, blue 0.2, alpha 1.
BOOL NSColorWell_AlphaHandling::setColorRed_Blue_Green_Alpha(NSColorWell* well, float red, float blue, float green,
                                                             float alpha) {
  setCoreGeometryColor(well, Calibrated(red, green, blue, alpha));
  return YES;
}

// Passes blue before green to match the parameter order above. If the current colour has no RGB
// form, the alpha kept is the fallback of 1.
void NSColorWell_AlphaHandling::setColor3DPreserveAlpha(NSColorWell* well, color_3D c) {
  setColorRed_Blue_Green_Alpha(well, c.red, c.blue, c.green, getColorAlpha(well));
}

// Red, green and blue are read back from the well and only alpha is replaced. Without an RGB form
// of the current colour the well is left unchanged and the answer is NO.
BOOL NSColorWell_AlphaHandling::setColorAlpha(NSColorWell* well, float alpha) {
  NSColor* currentRGB = CurrentRGB(well);
  if (!VERIFY(currentRGB)) return NO;
  setCoreGeometryColor(well, Calibrated(float(currentRGB->redComponent()), float(currentRGB->greenComponent()),
                                        float(currentRGB->blueComponent()), alpha));
  return YES;
}

// The reverse of setColorAlpha: the new colour gives red, green and blue, the well keeps its
// alpha, and the alpha of the colour passed in is ignored.
void NSColorWell_AlphaHandling::setColorPreserveAlpha(NSColorWell* well, NSColor* color) {
  NSColor* currentRGB = CurrentRGB(well);
  if (!VERIFY(currentRGB) || !color) return;
  setCoreGeometryColor(well, Calibrated(float(color->redComponent()), float(color->greenComponent()),
                                        float(color->blueComponent()), float(currentRGB->alphaComponent())));
}

// Opaque black stands for a missing well or a colour that cannot be converted, so a caller cannot
// tell these from a real black.
color_4D NSColorWell_AlphaHandling::getColor4D(NSColorWell* well) {
  NSColor* currentRGB = CurrentRGB(well);
  if (!VERIFY(currentRGB)) return {0, 0, 0, 1};
  return {float(currentRGB->redComponent()), float(currentRGB->greenComponent()), float(currentRGB->blueComponent()),
          float(currentRGB->alphaComponent())};
}

// Converts to the device space instead of the calibrated one, so the numbers can differ from
// getColor4D for the same well.
color_4D NSColorWell_AlphaHandling::getDeviceColor4D(NSColorWell* well) {
  NSColor* color = well ? well->color() : nil;
  NSColor* device = color ? color->colorUsingColorSpaceName(NSDeviceRGBColorSpace) : nil;
  if (!device) return {0, 0, 0, 1};
  return {float(device->redComponent()), float(device->greenComponent()), float(device->blueComponent()),
          float(device->alphaComponent())};
}

color_3D NSColorWell_AlphaHandling::getColor3DOpaque(NSColorWell* well) {
  const color_4D c = getColor4D(well);
  return {c.red, c.green, c.blue};
}

float NSColorWell_AlphaHandling::getColorAlpha(NSColorWell* well) { return getColor4D(well).alpha; }

NSColor* NSColorWell_AlphaHandling::colorWithAlpha(NSColorWell* well) {
  const color_4D c = getColor4D(well);
  return Calibrated(c.red, c.green, c.blue, c.alpha);
}

// Builds a new opaque colour; the well keeps its own alpha.
NSColor* NSColorWell_AlphaHandling::colorWithoutAlpha(NSColorWell* well) {
  const color_3D c = getColor3DOpaque(well);
  return Calibrated(c.red, c.green, c.blue, 1);
}

// NSUIColorWellBase

NS_DEFINE_CLASS(NSUIColorWellBase, c) {
  c.method("bind:toObject:withKeyPath:options:", &NSUIColorWellBase::bind_toObject_withKeyPath_options);
  c.method("setCoreGeometryColor:", &NSUIColorWellBase::setCoreGeometryColor);
  c.method("setBoundControllerKeyPathValue:", &NSUIColorWellBase::setBoundControllerKeyPathValue);
  c.method("performTargetActionWithObject:", &NSUIColorWellBase::performTargetActionWithObject);
  c.property("boundValueKeyPath", &NSUIColorWellBase::boundValueKeyPath, &NSUIColorWellBase::setBoundValueKeyPath);
  c.property("boundValueController", &NSUIColorWellBase::boundValueController,
             &NSUIColorWellBase::setBoundValueController);
}

NSUIColorWellBase::~NSUIColorWellBase() {
  setBoundValueKeyPath(nil);
  setBoundValueController(nil);
}

// Only the value binding is remembered, as the route for colours set from code. Each binding, this
// one included, still goes on to AppKit, which does the observing.
void NSUIColorWellBase::bind_toObject_withKeyPath_options(NSString* binding, id observable, NSString* keyPath,
                                                          NSDictionary* options) {
  if (binding && binding->isEqualToString(NSValueBinding)) {
    setBoundValueController(observable);
    setBoundValueKeyPath(keyPath);
  }
  NSColorWell::bind_toObject_withKeyPath_options(binding, observable, keyPath, options);
}

void NSUIColorWellBase::setCoreGeometryColor(NSColor* color) { setBoundControllerKeyPathValue(color); }

// Writes to the model when both controller and key path are known, else straight into the well.
// The two references keep them alive while setting the value runs other code.
void NSUIColorWellBase::setBoundControllerKeyPathValue(NSColor* color) {
  NS::Ref<NSObject> controller = boundValueController();
  NS::Ref<NSString> keyPath = boundValueKeyPath();
  if (controller && keyPath) {
    // The binding brings the colour back into the well.
    controller->setValue_forKeyPath(color, keyPath);
    // Setting a colour from code does not send the well's action, so it is sent here. The unbound
    // branch sends none.
    performTargetActionWithObject(this);
  } else {
    setColor(color);
  }
}

// Without a target nothing is sent; the action is not passed along the responder chain.
void NSUIColorWellBase::performTargetActionWithObject(id object) {
  id receiver = target();
  SEL selector = action();
  if (receiver && selector) receiver->performSelector_withObject(selector, object);
}

// Atomic accessors: the getters answer an autoreleased reference taken under the lock.
NSString* NSUIColorWellBase::boundValueKeyPath() const {
  NS::Synchronized lock(this);
  NSString* keyPath = mBoundValueKeyPath.get();
  return keyPath ? static_cast<NSString*>(keyPath->retain()->autorelease()) : nil;
}

// Keeps a copy, so a mutable string changed later by the caller does not alter the path. The copy
// is made before the lock is taken, which keeps the locked part short.
void NSUIColorWellBase::setBoundValueKeyPath(NSString* keyPath) {
  NS::Ref<NSString> copied = keyPath ? NS::Ref<NSString>::Adopt(static_cast<NSString*>(keyPath->copy())) : nullptr;
  NS::Synchronized lock(this);
  mBoundValueKeyPath = copied;
}

id NSUIColorWellBase::boundValueController() const {
  NS::Synchronized lock(this);
  NSObject* controller = mBoundValueController.get();
  return controller ? controller->retain()->autorelease() : nil;
}

void NSUIColorWellBase::setBoundValueController(id controller) {
  NS::Synchronized lock(this);
  mBoundValueController = controller;
}

// The four wells

NS_DEFINE_CLASS(NSColorWellWithAlpha, c) {}
NS_DEFINE_CLASS(NSColorWellWithAlphaExclusive, c) {}
NS_DEFINE_CLASS(NSColorWellWithoutAlpha, c) {}
NS_DEFINE_CLASS(NSColorWellWithoutAlphaExclusive, c) {}

// The colour panel is shared by the whole application and keeps its alpha option between wells, so
// this well sets it at each activation.
void NSColorWellWithAlpha::activate(BOOL exclusive) {
  NSColorPanel::sharedColorPanel()->setShowsAlpha(YES);
  NSUIColorWellBase::activate(exclusive);
}

// The argument is ignored: YES makes AppKit deactivate the other active wells.
void NSColorWellWithAlphaExclusive::activate(BOOL) { NSUIColorWellBase::activate(YES); }

// Turns the alpha option off once the base class has activated the well, whatever the well used
// before had set.
void NSColorWellWithoutAlpha::activate(BOOL exclusive) {
  NSUIColorWellBase::activate(exclusive);
  NSColorPanel::sharedColorPanel()->setShowsAlpha(NO);
}

void NSColorWellWithoutAlphaExclusive::activate(BOOL) { NSUIColorWellBase::activate(YES); }
