/*
 * A view that fills itself from a nib: it loads the nib with itself as owner, so the nib's outlets
 * connect to it, and then adds the resulting view as its own sub view. The initialisers only
 * choose a nib name and defer the work; awakeFromNib starts the loading if none has been
 * attempted. The counter mConstructed separates that first wake-up from the one the load itself
 * causes. The remaining methods pass model updates to a delegate and place windows relative to a
 * view.
 */
#include "NSUIViewNibbler.h"

#include <Foundation/NSPropertySetters.h>

bool import_NSUIViewNibbler() { return true; }

namespace {
void SetDelegateKVC(NSUIViewNibbler* nibbler, id delegate) { nibbler->setDelegate(delegate); }
}  // namespace

NS_DEFINE_CLASS(NSUIViewNibbler, c) {
  c.classMethod("shouldInstantiateOnThisVersionOfOSX", &NSUIViewNibbler::shouldInstantiateOnThisVersionOfOSX);
  c.classMethod("classNibName", &NSUIViewNibbler::classNibName);
  c.classMethod("keyPathsForValuesAffectingNibblerSubView", &NSUIViewNibbler::keyPathsForValuesAffectingNibblerSubView);
  c.method("delegate", &NSUIViewNibbler::delegate);
  c.method("setDelegate:", &SetDelegateKVC);
  c.property("nibblerModel", &NSUIViewNibbler::nibblerModel, &NSUIViewNibbler::setNibblerModel);
  c.property("nibblerView", &NSUIViewNibbler::nibblerView, &NSUIViewNibbler::setNibblerView);
  c.property("nibblerSubView", &NSUIViewNibbler::nibblerSubView, &NSUIViewNibbler::setNibblerSubView);
  c.property("nibblerController", &NSUIViewNibbler::nibblerController, &NSUIViewNibbler::setNibblerController);
  c.property("topLevelObjects", &NSUIViewNibbler::topLevelObjects, &NSUIViewNibbler::setTopLevelObjects);
  c.property("constructed", &NSUIViewNibbler::constructed);
  c.property("defaultNibName", &NSUIViewNibbler::defaultNibName, &NSUIViewNibbler::setDefaultNibName);
  c.method("awakeFromNibbler", &NSUIViewNibbler::awakeFromNibbler);
  c.method("installNibblerSubView", &NSUIViewNibbler::installNibblerSubView);
  c.method("constructWithDefaultNibName", &NSUIViewNibbler::constructWithDefaultNibName);
  c.method("instantiateObjectGraphWithNibName:", &NSUIViewNibbler::instantiateObjectGraphWithNibName);
  c.method("actionNibblerModelUpdated:", &NSUIViewNibbler::actionNibblerModelUpdated);
  c.method("multiViewTitle", &NSUIViewNibbler::multiViewTitle);
  c.method("centerWindowAboveNibblerSubView:", &NSUIViewNibbler::centerWindowAboveNibblerSubView);
}

NSUIViewNibbler::~NSUIViewNibbler() {
  setTopLevelObjects(nil);
  setNibblerModel(nil);
  setNibblerView(nil);
  setNibblerController(nil);
  setDefaultNibName(nil);
}

id NSUIViewNibbler::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  // The name is set before construction is deferred, because constructWithDefaultNibName gives up
  // when there is none.
  setDefaultNibName(classDefaultNibName());
  deferConstructionUntilXcodePropertiesSet();
  return this;
}

id NSUIViewNibbler::initWithCoder(NSCoder* coder) {
  if (!NSView::initWithCoder(coder)) return nil;
  setDefaultNibName(classDefaultNibName());
  deferConstructionUntilXcodePropertiesSet();
  return this;
}

NSString* NSUIViewNibbler::classNibName(Class self) { return NSStringFromClass(self); }

NSString* NSUIViewNibbler::classDefaultNibName() const {
  // Asking the runtime class by selector lets a subclass supply its own classNibName, which a
  // direct call to the C++ static function would bypass. An answer that is not a string becomes
  // nil.
  return dynamic_cast<NSString*>(getClass()->perform("classNibName"_sel));
}

NSString* NSUIViewNibbler::defaultNibName() const {
  return NS::GetAtomic(this, mDefaultNibName);
}

void NSUIViewNibbler::setDefaultNibName(NSString* name) {
  NS::SetCopiedAtomic(this, mDefaultNibName, name);
}

NSArray* NSUIViewNibbler::topLevelObjects() const {
  return NS::GetAtomic(this, mTopLevelObjects);
}

void NSUIViewNibbler::setTopLevelObjects(NSArray* objects) {
  NS::SetRetainedAtomic(this, mTopLevelObjects, objects);
}

void NSUIViewNibbler::setNibblerView(NSView* view) { mNibblerView = view; }

void NSUIViewNibbler::awakeFromNib() {
  // Zero means no load has been attempted. A load that fails leaves the counter raised, so a later
  // wake-up does not try again; a refusal by the version gate returns before the counter moves.
  if (mConstructed == 0) constructWithDefaultNibName();
  else awakeFromNibbler();
}

BOOL NSUIViewNibbler::constructWithDefaultNibName() {
  NSString* name = defaultNibName();
  if (!name) return NO;
  if (instantiateObjectGraphWithNibName(name) && nibblerSubView()) installNibblerSubView();
  return NO;
}

BOOL NSUIViewNibbler::instantiateObjectGraphWithNibName(NSString* name) {
  id gate = getClass()->perform("shouldInstantiateOnThisVersionOfOSX"_sel);
  // The class answers with a boxed boolean, and no answer at all counts as a refusal.
  if (!gate || !NS::UnboxBool(gate)) return NO;
  // Raised first: the owner's awakeFromNib during loading then takes the awakeFromNibbler branch.
  ++mConstructed;
  try {
    NSNib* nib = NSNib::alloc()->initWithNibNamed_bundle(name, nil);
    if (!nib) return NO;
    // Adopt takes over the reference from alloc, so the nib is released on every way out,
    // including an exception.
    NS::Ref<NSNib> keep = NS::Ref<NSNib>::Adopt(nib);
    NSArray* objects = nil;
    if (!nib->instantiateWithOwner_topLevelObjects(this, &objects)) return NO;
    setTopLevelObjects(objects);
  } catch (const NS::Exception& e) {
    NSLog("NSUIViewNibbler::instantiateObjectGraphWithNibName:%@ exception:%@\n"_ns, name, e.exception());
    // The failed load's objects went with it: outlets it connected would point at nothing.
    setNibblerModel(nil);
    setNibblerView(nil);
    setNibblerController(nil);
    return NO;
  }
  // Loading alone is not success: the nib must also have connected the nibblerView outlet.
  return mNibblerView != nil;
}

BOOL NSUIViewNibbler::installNibblerSubView() {
  NSView* sub = nibblerSubView();
  if (!sub) return NO;
  // The size is read before the view is added, and then passed as if it had been the old
  // superview's size, so autoresizing stretches the view to this one. A fully flexible view
  // designed at 200 by 100 in a holder of 300 by 150 grows by 100 and 50 and fills it. It must be
  // added first, since resizing reads the new superview's size.
  const NSSize designed = sub->frame().size;
  addSubview(sub);
  sub->resizeWithOldSuperviewSize(designed);
  sub->setNeedsDisplay(YES);
  return YES;
}

void NSUIViewNibbler::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  if (NSView* sub = nibblerSubView()) {
    sub->resizeWithOldSuperviewSize(frame().size);
    sub->setNeedsDisplay(YES);
  }
}

void NSUIViewNibbler::actionNibblerModelUpdated(id sender) {
  // The delegate is optional, and so is the method: an update nobody handles is dropped.
  if (mDelegate && mDelegate->respondsToSelector("actionNibblerModelUpdated:"_sel))
    mDelegate->performSelector_withObject("actionNibblerModelUpdated:"_sel, sender);
}

NSString* NSUIViewNibbler::multiViewTitle() const { return NSStringFromClass(getClass()); }

void NSUIViewNibbler::centerWindowAboveNibblerSubView(NSWindow* window) {
  centerWindow_horizontallyPositionedAboveView(window, nibblerSubView());
}

namespace {

// The view's bounds in its window's base coordinates, and their origin on the screen.
bool Place(NSView* view, NSRect* base, NSPoint* screen) {
  if (!view || !view->window()) return false;
  *base = view->convertRect_toView(view->bounds(), nil);
  *screen = view->window()->convertBaseToScreen(base->origin);
  return true;
}

}  // namespace

void NSUIViewNibbler::alignWindowTopLeft_directlyBelowView(NSWindow* window, NSView* view) {
  NSRect r;
  NSPoint p;
  if (!window || !Place(view, &r, &p)) return;
  // Screen y grows upwards and a window's origin is its lower left corner. With the view's bottom
  // at 400 and a window 150 high, the origin goes to 250 and the window's top edge meets the view.
  window->setFrameOrigin(NSMakePoint(p.x, p.y - window->frame().size.height));
}

void NSUIViewNibbler::centerWindow_horizontallyPositionedAboveView(NSWindow* window, NSView* view) {
  NSRect r;
  NSPoint p;
  if (!window || !Place(view, &r, &p)) return;
  // Half the width difference centres the window: a view at x 100, 300 wide, puts a 200 wide
  // window at 150, and a 400 wide one at 50. Its height on the screen is kept.
  window->setFrameOrigin(NSMakePoint(p.x + (r.size.width - window->frame().size.width) * 0.5, window->frame().origin.y));
}

// Key-value observing finds this method by its name, so observers of nibblerSubView are also told
// when nibblerView changes.
NSSet* NSUIViewNibbler::keyPathsForValuesAffectingNibblerSubView() { return NSSet::setWithObject("nibblerView"_ns); }
