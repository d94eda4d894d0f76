// NSUIViewPlaceholder: a view that installs other views as its sub views, fitted by their autoresizing
// masks; its installThisView outlet names a view to install when its nib is loaded. Earlier sub views stay:
// the caller hides the ones it does not show.
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIViewPlaceholder();

class NSUIViewPlaceholder : public NSView {
  NS_DECLARE_CLASS(NSUIViewPlaceholder, NSView)

public:
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  virtual id initViewAttributes() { return this; }

  NSView* initialView() const { return mInstallThisView; }
  NSView* installThisView() const { return mInstallThisView; }
  void setInstallThisView(NSView* view) { mInstallThisView = view; }  // an outlet: not retained

  void awakeFromNib() override;
  // An action: installs the sender when it is a view; anything else is reported.
  void installSender(id sender);
  // Adds the view, lets its mask fit it from its own size, and marks the placeholder for display.
  void installView(NSView* view);
  BOOL acceptsFirstMouse(NSEvent* event) override { return YES; }

private:
  NSView* mInstallThisView = nullptr;
};
