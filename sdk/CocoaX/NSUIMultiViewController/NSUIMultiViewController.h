// NSUIMultiViewController: the multi-view controller with a switching control (pop-up or segmented) and the
// clients that registered from the nib. Once the nib is loaded it files the registered clients in order,
// shows the first, fills the control with the titles and keeps the control's selection in step with its own.
#pragma once

#include <CocoaX/NSUIMultiViewController/NSUIMultiViewControllerBase.h>

bool import_NSUIMultiViewController();

class NSUIMultiViewController : public NSUIMultiViewControllerBase {
  NS_DECLARE_CLASS(NSUIMultiViewController, NSUIMultiViewControllerBase)

public:
  ~NSUIMultiViewController() override;
  // No control; an empty client list.
  id init() override;

  id multiViewSwitchingControl() const { return mMultiViewSwitchingControl; }
  void setMultiViewSwitchingControl(id control) { mMultiViewSwitchingControl = control; }  // an outlet
  NSMutableArray* registeredClients() const;  // atomic accessors
  void setRegisteredClients(NSMutableArray* clients);

  // Remembers a client of the nib (filed once the nib is loaded).
  void registerMultiViewClient(NSView* view) override;
  void setSelectedMultiViewTitle(NSString* title) override;
  NSString* selectedMultiViewTitle() const override { return NSUIMultiViewControllerBase::selectedMultiViewTitle(); }
  // The control's choice becomes the selection.
  void multiViewSwitchingControlSelectionChanged(id control) override;
  NSString* switchingControlSelectedMultiViewTitle() const override;
  void setSwitchingControlSelectedMultiViewTitle(NSString* title) override;
  void multiViewClientListChanged(NSString* title) override;
  // Without registered clients nothing more happens: the control stays empty and the delegate is not told.
  void awakeFromNib() override;

private:
  NSUIMultiViewSwitchingControlProtocol* control() const;
  id mMultiViewSwitchingControl = nullptr;
  NSMutableArray* mRegisteredClients = nullptr;  // retained
};
