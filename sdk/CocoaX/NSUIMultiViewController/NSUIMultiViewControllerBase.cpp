/*
 * Files views by title and shows one of them at a time, telling observers, a delegate and a
 * switching control of changes. The dictionary is made once, either when the nib awakes or by the
 * first call that adds a view. Choosing by view and choosing by title meet in
 * selectViewWithMultiViewTitle, which swaps the hidden flags, stores the selection and then
 * notifies. The control is told at once through virtual hooks, the delegate on a later pass of the
 * main queue. A language change files the same views anew, because a view's title can change while
 * the view stays selected.
 */
#include "NSUIMultiViewControllerBase.h"

#include "NSUIMultiViewClientViewHolder.h"
#include "NSUIMultiViewPopUpButton.h"
#include "NSUIMultiViewSegmentedControl.h"

#include <Foundation/NSPropertySetters.h>
#include <dispatch/dispatch.h>

bool import_NSUIMultiViewControllerBase() {
  return import_NSUIViewPlaceholder() && import_NSUIMultiViewClientViewHolder() &&
         import_NSUIMultiViewSegmentedControl() && import_NSUIMultiViewPopUpButton();
}

namespace {

// Posted by the interface-language controller of the application (a layer above this kit).
NSString* LanguageDidChange() { return "UILocalLanguageControllerDidChangeLanguage"_ns; }

// Turns off automatic key-value notification for the two keys registered with it below. Their
// setters send willChange and didChange themselves, so with the automatic kind left on, a change
// made through a setter would be announced twice.
BOOL NoAutomaticNotification(Class) { return NO; }

void SetDelegateKVC(NSUIMultiViewControllerBase* controller, id delegate) { controller->setDelegate(delegate); }

}  // namespace

NS_DEFINE_CLASS(NSUIMultiViewControllerBase, c) {
  c.method("delegate", &NSUIMultiViewControllerBase::delegate);
  c.method("setDelegate:", &SetDelegateKVC);
  c.property("multiViewPlaceholder", &NSUIMultiViewControllerBase::multiViewPlaceholder,
             &NSUIMultiViewControllerBase::setMultiViewPlaceholder);
  c.property("multiViewsByTitle", &NSUIMultiViewControllerBase::multiViewsByTitle,
             &NSUIMultiViewControllerBase::setMultiViewsByTitle);
  c.property("selectedMultiView", &NSUIMultiViewControllerBase::selectedMultiView,
             &NSUIMultiViewControllerBase::setSelectedMultiView);
  c.property("outletSortTitles", &NSUIMultiViewControllerBase::outletSortTitles,
             &NSUIMultiViewControllerBase::setOutletSortTitles);
  // The two lists have no setter: they are computed from the dictionary at each call.
  c.property("switchingMultiViewList", &NSUIMultiViewControllerBase::switchingMultiViewList);
  c.property("switchingMultiViewTitleList", &NSUIMultiViewControllerBase::switchingMultiViewTitleList);
  c.property("selectedMultiViewTitle", &NSUIMultiViewControllerBase::selectedMultiViewTitle,
             &NSUIMultiViewControllerBase::setSelectedMultiViewTitle);
  c.method("multiViewWithTitle:", &NSUIMultiViewControllerBase::multiViewWithTitle);
  c.method("selectViewWithTitle:", &NSUIMultiViewControllerBase::selectViewWithTitle);
  c.method("selectViewWithMultiViewTitle:", &NSUIMultiViewControllerBase::selectViewWithMultiViewTitle);
  c.method("addMultiView:", &NSUIMultiViewControllerBase::addMultiView);
  c.method("registerMultiViewClient:", &NSUIMultiViewControllerBase::registerMultiViewClient);
  c.method("isViewMember:", &NSUIMultiViewControllerBase::isViewMember);
  c.method("selectMultiView:", &NSUIMultiViewControllerBase::selectMultiView);
  c.method("selectedView", &NSUIMultiViewControllerBase::selectedView);
  c.method("defaultMultiView", &NSUIMultiViewControllerBase::defaultMultiView);
  c.method("selectDefaultMultiView", &NSUIMultiViewControllerBase::selectDefaultMultiView);
  c.method("refreshSelectedMultiView", &NSUIMultiViewControllerBase::refreshSelectedMultiView);
  // These two are reached by selector, not by a C++ call: nib loading sends the first, the
  // notification centre the second. Without the entries neither would arrive.
  c.method("awakeFromNib", &NSUIMultiViewControllerBase::awakeFromNib);
  c.method("languageSettingsChangedRefreshTitles:", &NSUIMultiViewControllerBase::languageSettingsChangedRefreshTitles);
  c.classMethod("automaticallyNotifiesObserversOfMultiViewsByTitle", &NoAutomaticNotification);
  c.classMethod("automaticallyNotifiesObserversOfSelectedMultiView", &NoAutomaticNotification);
  c.classMethod("keyPathsForValuesAffectingSwitchingMultiViewList",
                &NSUIMultiViewControllerBase::keyPathsForValuesAffectingSwitchingMultiViewList);
  c.classMethod("keyPathsForValuesAffectingSwitchingMultiViewTitleList",
                &NSUIMultiViewControllerBase::keyPathsForValuesAffectingSwitchingMultiViewTitleList);
  c.classMethod("keyPathsForValuesAffectingSelectedMultiViewTitle",
                &NSUIMultiViewControllerBase::keyPathsForValuesAffectingSelectedMultiViewTitle);
}

namespace NSUIMultiView {

bool AnswersClientProtocol(id object) {
  if (dynamic_cast<NSUIMultiViewClientProtocol*>(object)) return true;
  return object && object->respondsToSelector("multiViewTitle"_sel);
}

// Asks through the C++ protocol first and by selector second, so an object that only answers the
// selector can be a client too. An answer that is not a string becomes nil through the cast.
NSString* TitleOf(id object) {
  if (auto* client = dynamic_cast<NSUIMultiViewClientProtocol*>(object)) return client->multiViewTitle();
  if (object && object->respondsToSelector("multiViewTitle"_sel))
    return dynamic_cast<NSString*>(object->performSelector("multiViewTitle"_sel));
  return nil;
}

}  // namespace NSUIMultiView

using NSUIMultiView::TitleOf;

// Releases the two retained fields directly instead of through the setters, so no change is
// announced from an object being destroyed. The placeholder is not retained and is only cleared.
// The observer is removed only if createViewDictionaryOnce had registered it.
NSUIMultiViewControllerBase::~NSUIMultiViewControllerBase() {
  if (mMultiViewsByTitle) mMultiViewsByTitle->release();
  if (mSelectedMultiView) mSelectedMultiView->release();
  mMultiViewPlaceholder = nullptr;
  if (mObservingLanguage) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

id NSUIMultiViewControllerBase::init() {
  if (!NSObject::init()) return nil;
  mOutletSortTitles = YES;
  return this;
}

NSMutableDictionary* NSUIMultiViewControllerBase::multiViewsByTitle() const {
  return NS::GetAtomic(this, mMultiViewsByTitle);
}

// The announcement also reaches observers of the two lists and of the selected title, which name
// this key as one they depend on. Code that changes the dictionary in place has to send the same
// pair itself, as addMultiView does.
void NSUIMultiViewControllerBase::setMultiViewsByTitle(NSMutableDictionary* views) {
  willChangeValueForKey("multiViewsByTitle"_ns);
  NS::SetRetainedAtomic(this, mMultiViewsByTitle, views);
  didChangeValueForKey("multiViewsByTitle"_ns);
}

NSView* NSUIMultiViewControllerBase::selectedMultiView() const {
  return NS::GetAtomic(this, mSelectedMultiView);
}

void NSUIMultiViewControllerBase::setSelectedMultiView(NSView* view) {
  willChangeValueForKey("selectedMultiView"_ns);
  NS::SetRetainedAtomic(this, mSelectedMultiView, view);
  didChangeValueForKey("selectedMultiView"_ns);
}

NSView* NSUIMultiViewControllerBase::multiViewWithTitle(NSString* title) const {
  if (!title) return nil;
  NSMutableDictionary* views = multiViewsByTitle();
  return views ? dynamic_cast<NSView*>(views->objectForKey(title)) : nil;
}

// Comes in the dictionary's own order, so its entries must not be paired by index with the title
// list, which may be sorted.
NSArray* NSUIMultiViewControllerBase::switchingMultiViewList() const {
  NSMutableDictionary* views = multiViewsByTitle();
  return views ? views->allValues() : nil;
}

// With sorting on, "beta" and "Alpha" come out as "Alpha", "beta"; with it off the order is that
// of the dictionary, which promises none.
NSArray* NSUIMultiViewControllerBase::switchingMultiViewTitleList() const {
  NSMutableDictionary* views = multiViewsByTitle();
  if (!views) return nil;
  NSArray* titles = views->allKeys();
  return mOutletSortTitles ? titles->sortedArrayUsingSelector("caseInsensitiveCompare:"_sel) : titles;
}

NSString* NSUIMultiViewControllerBase::selectedMultiViewTitle() const { return TitleOf(selectedMultiView()); }

void NSUIMultiViewControllerBase::setSelectedMultiViewTitle(NSString* title) { selectViewWithMultiViewTitle(title); }

// With A shown, choosing B hides A, stores B, shows it and then notifies. Choosing A again only
// shows and redraws it: the selection is not announced and the delegate and control hear nothing.
// Without a dictionary the answer is NO.
BOOL NSUIMultiViewControllerBase::selectViewWithMultiViewTitle(NSString* title) {
  NSMutableDictionary* views = multiViewsByTitle();
  if (!views) return NO;
  NS::Ref<NSView> next(multiViewWithTitle(title));
  // A title no view has is refused: the shown view stays, nobody is told of a change.
  if (!next) return NO;
  // Old and new view are both held by reference, because storing the selection runs observers and
  // drops the controller's own hold on the old view.
  NS::Ref<NSView> old(selectedMultiView());
  const bool changed = next.get() != old.get();
  if (changed) {
    if (old) {
      old->setHidden(YES);
      old->setNeedsDisplay(NO);
    }
    setSelectedMultiView(next);
  }
  next->setHidden(NO);
  next->setNeedsDisplay(YES);
  if (changed) {
    if (mMultiViewPlaceholder && mMultiViewPlaceholder->superview()) mMultiViewPlaceholder->superview()->setNeedsDisplay(YES);
    delegateNotifyMultiViewControllerSelectionChanged();
  }
  return YES;
}

// The dictionary and the language observer exist after this call even when it answers nil. A title
// already taken is refused, so the view filed first keeps its place.
NSString* NSUIMultiViewControllerBase::addMultiView(NSView* view) {
  createViewDictionaryOnce(NO);
  if (!view) return nil;
  NSString* title = TitleOf(view);
  NSMutableDictionary* views = multiViewsByTitle();
  if (!title || !views || views->objectForKey(title)) return nil;
  // The dictionary is changed in place and its setter is not called, so the change has to be
  // announced here.
  willChangeValueForKey("multiViewsByTitle"_ns);
  views->setObject_forKey(view, title);
  didChangeValueForKey("multiViewsByTitle"_ns);
  if (mMultiViewPlaceholder) mMultiViewPlaceholder->installView(view);
  view->setHidden(YES);
  return title;
}

// With select YES the list change goes out before any selection, so that a control can list the
// new title before it is asked to select it. The new view is selected only when nothing is
// selected yet: with A shown, adding B files B hidden, leaves A shown and still answers YES.
BOOL NSUIMultiViewControllerBase::addMultiView_selectView(NSView* view, BOOL select) {
  NSString* title = addMultiView(view);
  if (!title) return NO;
  if (select) {
    multiViewClientListChanged(title);
    if (!selectedMultiView()) selectMultiView(view);
  }
  if (view != selectedMultiView()) view->setHidden(YES);
  return YES;
}

// Adds without calling multiViewClientListChanged and without selecting; only the key-value
// announcement of the dictionary goes out.
void NSUIMultiViewControllerBase::registerMultiViewClient(NSView* view) { addMultiView_selectView(view, NO); }

// Looks for the view itself, not its title, so a view stays a member even if its title has changed
// since it was filed.
BOOL NSUIMultiViewControllerBase::isViewMember(NSView* view) const {
  NSMutableDictionary* views = multiViewsByTitle();
  return view && views && views->allKeysForObject(view)->count() > 0;
}

BOOL NSUIMultiViewControllerBase::selectMultiView(NSView* view) {
  if (!view) return NO;
  // The lookup uses the title the view answers now. After a title change it succeeds only once
  // refreshViewDictionaryForLocalization has filed the view under the new one.
  if (isViewMember(view)) return selectViewWithMultiViewTitle(TitleOf(view));
  return addMultiView_selectView(view, YES);
}

NSView* NSUIMultiViewControllerBase::defaultMultiView() const {
  NSView* initial = mMultiViewPlaceholder ? mMultiViewPlaceholder->initialView() : nil;
  return NSUIMultiView::AnswersClientProtocol(initial) ? initial : nil;
}

// Without a suitable initial view this passes nil on, and the answer is NO.
BOOL NSUIMultiViewControllerBase::selectDefaultMultiView() { return selectMultiView(defaultMultiView()); }

// Works on the view alone: the stored selection is untouched, so neither observers nor the
// delegate hear of it.
void NSUIMultiViewControllerBase::refreshSelectedMultiView() {
  NSView* view = selectedMultiView();
  if (!view) return;
  view->setNeedsDisplay(NO);
  view->setHidden(YES);
  view->setHidden(NO);
  view->setNeedsDisplay(YES);
}

// The dictionary itself marks that the work is done. With installInitial YES and no initial view
// none is made, and a later call gets past this check again.
void NSUIMultiViewControllerBase::createViewDictionaryOnce(BOOL installInitial) {
  if (multiViewsByTitle()) return;
  if (installInitial) {
    installAndSelectInitialView();
  } else {
    setMultiViewsByTitle(NSMutableDictionary::dictionary());
    setSelectedMultiView(nil);
  }
  // Needs its own flag, since this point can be reached twice while there is no dictionary; a
  // second registration would deliver each language change twice.
  if (!mObservingLanguage) {
    NSNotificationCenter::defaultCenter()->addObserver_selector_name_object(
        this, "languageSettingsChangedRefreshTitles:"_sel, LanguageDidChange(), nil);
    mObservingLanguage = YES;
  }
}

// Stores the selection directly, so the delegate and the control are not told here;
// awakeFromNibCompleted does that later. An initial view without a title is still selected, but
// the dictionary starts empty. An existing dictionary is kept as it is.
void NSUIMultiViewControllerBase::installAndSelectInitialView() {
  NSView* initial = mMultiViewPlaceholder ? mMultiViewPlaceholder->initialView() : nil;
  if (!initial) return;
  if (!multiViewsByTitle()) {
    NSString* title = TitleOf(initial);
    NSMutableDictionary* views = NSMutableDictionary::dictionary();
    if (title) views->setObject_forKey(initial, title);
    setMultiViewsByTitle(views);
  }
  setSelectedMultiView(initial);
}

// The dictionary is ready on return, but the notifications wait for a later pass of the main
// queue, because a nib awakes its objects in no fixed order. The block's reference keeps the
// controller alive until then.
void NSUIMultiViewControllerBase::awakeFromNib() {
  createViewDictionaryOnce(YES);
  NS::Ref<NSUIMultiViewControllerBase> keep(this);
  dispatch_async(dispatch_get_main_queue(), [keep] { keep->awakeFromNibCompleted(); });
}

// Nothing is stored between the will and did calls; they make observers read both keys again. The
// title list is refreshed before the selection is passed on, since a control can only select a
// title it lists.
void NSUIMultiViewControllerBase::awakeFromNibCompleted() {
  willChangeValueForKey("multiViewsByTitle"_ns);
  willChangeValueForKey("selectedMultiView"_ns);
  multiViewClientListChanged(selectedMultiViewTitle());
  delegateNotifyMultiViewControllerSelectionChanged();
  didChangeValueForKey("multiViewsByTitle"_ns);
  didChangeValueForKey("selectedMultiView"_ns);
}

// The selected title is read after the views are filed again and comes from the view itself, so
// the control gets the new wording. With nothing selected the control is not called.
void NSUIMultiViewControllerBase::languageSettingsChangedRefreshTitles(NSNotification*) {
  refreshViewDictionaryForLocalization();
  if (NSString* title = selectedMultiViewTitle()) multiViewClientListChanged(title);
}

// Builds a second dictionary and swaps it in through the setter, so old titles vanish and
// observers hear of one change. A view filed under "General" that now answers "Allgemein" is found
// only under "Allgemein" afterwards. Views that no longer answer a title are left out.
void NSUIMultiViewControllerBase::refreshViewDictionaryForLocalization() {
  NSMutableDictionary* views = multiViewsByTitle();
  if (!views) return;
  NSMutableDictionary* refiled = NSMutableDictionary::dictionary();
  for (id view : *views->allValues())
    if (NSString* title = TitleOf(view)) refiled->setObject_forKey(view, title);
  setMultiViewsByTitle(refiled);
}

// The control is updated before this returns, the delegate later. If the selection goes from A to
// B and on to C before the queue runs, two messages are sent and both carry C.
void NSUIMultiViewControllerBase::delegateNotifyMultiViewControllerSelectionChanged() {
  id delegate = mDelegate;
  if (delegate && delegate->respondsToSelector("multiViewController:selectionChanged:"_sel)) {
    // The block keeps the controller and the delegate (an outlet, not kept otherwise: one that goes away
    // before the block runs must not be messaged), and sends what is selected when it runs, to the delegate
    // the controller still has.
    NS::Ref<NSUIMultiViewControllerBase> keep(this);
    NS::Ref<NSObject> told(delegate);
    dispatch_async(dispatch_get_main_queue(), [keep, told] {
      if (keep->delegate() == told.get())
        told->performSelector_withObject_withObject("multiViewController:selectionChanged:"_sel, keep.get(),
                                                    keep->selectedMultiView());
    });
  }
  setSwitchingControlSelectedMultiViewTitle(selectedMultiViewTitle());
}

NSSet* NSUIMultiViewControllerBase::keyPathsForValuesAffectingSwitchingMultiViewList() {
  return NSSet::setWithObject("multiViewsByTitle"_ns);
}

NSSet* NSUIMultiViewControllerBase::keyPathsForValuesAffectingSwitchingMultiViewTitleList() {
  return NSSet::setWithObject("multiViewsByTitle"_ns);
}

// Both keys are needed: a language change files the views anew without touching selectedMultiView,
// yet the selected view's title may differ.
NSSet* NSUIMultiViewControllerBase::keyPathsForValuesAffectingSelectedMultiViewTitle() {
  return NSSet::setWithObjects({"selectedMultiView"_ns, "multiViewsByTitle"_ns});
}
