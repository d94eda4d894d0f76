// The protocols of multi-view switching: a client is one switchable view (title, id, icon); a host files the
// clients by title and shows one at a time; a switching control (pop-up or segmented) lists the titles and
// tells its host which one the user chose. The controller's delegate answers the selector
// "multiViewController:selectionChanged:" (controller, shown view) when it wants to hear of a new selection.
#pragma once

#include <AppKit/AppKit.h>

class NSUIMultiViewClientProtocol {
public:
  virtual ~NSUIMultiViewClientProtocol() = default;
  virtual NSImage* multiViewIconImage() = 0;
  virtual NSString* multiViewTitle() const = 0;
  virtual uint32_t multiViewID() const = 0;
  // Optional: the title in the interface language.
  virtual NSString* localizedMultiViewTitle() const { return multiViewTitle(); }
};

class NSUIMultiViewControllerProtocol {
public:
  virtual ~NSUIMultiViewControllerProtocol() = default;
  virtual NSArray* switchingMultiViewList() const = 0;
  virtual void setSelectedMultiView(NSView* view) = 0;
  virtual NSView* selectedMultiView() const = 0;
  virtual void registerMultiViewClient(NSView* view) = 0;
};

class NSUIMultiViewHostProtocol : public NSUIMultiViewControllerProtocol {
public:
  virtual NSArray* switchingMultiViewTitleList() const = 0;
  virtual void setSelectedMultiViewTitle(NSString* title) = 0;
  virtual NSString* selectedMultiViewTitle() const = 0;
  virtual BOOL addMultiView_selectView(NSView* view, BOOL select) = 0;
  virtual BOOL selectViewWithMultiViewTitle(NSString* title) = 0;
  virtual NSView* multiViewWithTitle(NSString* title) const = 0;
  // Optional (answered when registered as "multiViewSwitchingControlSelectionChanged:").
  virtual void multiViewSwitchingControlSelectionChanged(id control) {}
};

// Every operation is optional; the kit's two controls answer all three.
class NSUIMultiViewSwitchingControlProtocol {
public:
  virtual ~NSUIMultiViewSwitchingControlProtocol() = default;
  virtual void setSelectedMultiViewTitle(NSString* title) {}
  virtual NSString* selectedMultiViewTitle() const { return nil; }
  virtual void refreshMultiViewTitlesWithSelection(NSString* title) {}
};

namespace NSUIMultiView {
// A view answers the client protocol when it is one, or when it answers "multiViewTitle" by selector (the
// view nibbler does, with its class name).
bool AnswersClientProtocol(id object);
// The client's title (nil for none, or for an object that is no client).
NSString* TitleOf(id object);
}  // namespace NSUIMultiView
