/*
 * Gathers clients while the nib loads and files them later in one pass on the main queue.
 * Registering only adds a view to the list; awakeFromNib queues the block that adds the views,
 * selects the first and reports completion. A selection made in code goes to the base class and
 * then to the switching control, while one made in the control goes to the base class alone and so
 * is not sent back to it.
 */
#include "NSUIMultiViewController.h"

#include <Foundation/NSPropertySetters.h>
#include <dispatch/dispatch.h>

bool import_NSUIMultiViewController() { return import_NSUIMultiViewControllerBase(); }

NS_DEFINE_CLASS(NSUIMultiViewController, c) {
  c.property("multiViewSwitchingControl", &NSUIMultiViewController::multiViewSwitchingControl,
             &NSUIMultiViewController::setMultiViewSwitchingControl);
  c.property("registeredClients", &NSUIMultiViewController::registeredClients,
             &NSUIMultiViewController::setRegisteredClients);
  c.method("multiViewSwitchingControlSelectionChanged:", &NSUIMultiViewController::multiViewSwitchingControlSelectionChanged);
  c.method("awakeFromNib", &NSUIMultiViewController::awakeFromNib);
}

NSUIMultiViewController::~NSUIMultiViewController() {
  // The control is not retained, so it is only cleared; setting the list to nil releases it.
  mMultiViewSwitchingControl = nullptr;
  setRegisteredClients(nil);
}

id NSUIMultiViewController::init() {
  if (!NSUIMultiViewControllerBase::init()) return nil;
  mMultiViewSwitchingControl = nullptr;
  setRegisteredClients(NSMutableArray::array());
  return this;
}

NSMutableArray* NSUIMultiViewController::registeredClients() const {
  return NS::GetAtomic(this, mRegisteredClients);
}

void NSUIMultiViewController::setRegisteredClients(NSMutableArray* clients) {
  NS::SetRetainedAtomic(this, mRegisteredClients, clients);
}

// Nil when no control is connected or it lacks the protocol; the methods that use it then do
// nothing or return nil.
NSUIMultiViewSwitchingControlProtocol* NSUIMultiViewController::control() const {
  return dynamic_cast<NSUIMultiViewSwitchingControlProtocol*>(mMultiViewSwitchingControl);
}

// Views that don't answer the client protocol are ignored. The list is not checked for duplicates,
// so a view registered twice is in it twice.
void NSUIMultiViewController::registerMultiViewClient(NSView* view) {
  if (!NSUIMultiView::AnswersClientProtocol(view)) return;
  if (NSMutableArray* clients = registeredClients()) clients->addObject(view);
}

void NSUIMultiViewController::setSelectedMultiViewTitle(NSString* title) {
  NSUIMultiViewControllerBase::setSelectedMultiViewTitle(title);
  setSwitchingControlSelectedMultiViewTitle(title);
}

void NSUIMultiViewController::multiViewSwitchingControlSelectionChanged(id sender) {
  auto* choice = dynamic_cast<NSUIMultiViewSwitchingControlProtocol*>(sender);
  // Calls the base version on purpose, as this class's override would write the title back to the
  // control. A sender without the protocol passes nil.
  NSUIMultiViewControllerBase::setSelectedMultiViewTitle(choice ? choice->selectedMultiViewTitle() : nil);
}

NSString* NSUIMultiViewController::switchingControlSelectedMultiViewTitle() const {
  NSUIMultiViewSwitchingControlProtocol* c = control();
  return c ? c->selectedMultiViewTitle() : nil;
}

void NSUIMultiViewController::setSwitchingControlSelectedMultiViewTitle(NSString* title) {
  if (NSUIMultiViewSwitchingControlProtocol* c = control()) c->setSelectedMultiViewTitle(title);
}

void NSUIMultiViewController::multiViewClientListChanged(NSString* title) {
  NSUIMultiViewSwitchingControlProtocol* c = control();
  if (c && title) c->refreshMultiViewTitlesWithSelection(title);
}

void NSUIMultiViewController::awakeFromNib() {
  createViewDictionaryOnce(YES);
  NSMutableArray* clients = registeredClients();
  if (!clients || clients->count() == 0) return;
  // Keeps the controller alive until the queued block has run.
  NS::Ref<NSUIMultiViewController> keep(this);
  dispatch_async(dispatch_get_main_queue(), [keep] {
    // Read again, since the list may have changed or been emptied between queueing and running.
    NSMutableArray* registered = keep->registeredClients();
    if (!registered || registered->count() == 0) return;
    // The loop runs over a copy, so a change to the list while views are added can't disturb it.
    auto clients = NS::Ref<NSArray>::Adopt(static_cast<NSArray*>(registered->copy()));
    for (id client : *clients.get()) keep->addMultiView(dynamic_cast<NSView*>(client));
    NSView* first = dynamic_cast<NSView*>(clients->objectAtIndex(0));
    // Comes after the loop, so the first view has been added before it is selected. The title call
    // then goes through the override, which also sets the control.
    keep->selectMultiView(first);
    keep->setSelectedMultiViewTitle(NSUIMultiView::TitleOf(first));
    keep->awakeFromNibCompleted();
  });
}
