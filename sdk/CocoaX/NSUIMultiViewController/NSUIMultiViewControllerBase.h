// NSUIMultiViewControllerBase: views shown one at a time in the same placeholder. The views are filed by
// title in a dictionary, installed into the placeholder and hidden; selecting a title shows its view and hides
// the one shown before. The views are filed again under their new titles when the interface language changes
// ("UILocalLanguageControllerDidChangeLanguage"). A delegate that answers
// "multiViewController:selectionChanged:" hears of a new selection on a later pass of the main queue.
//
// Key-value observing: "multiViewsByTitle" and "selectedMultiView" are announced; the lists follow
// "multiViewsByTitle", "selectedMultiViewTitle" follows both.
#pragma once

#include <CocoaX/NSUIMultiViewController/NSUIMultiViewProtocols.h>
#include <CocoaX/UICocoaViews/NSUIViewPlaceholder.h>

bool import_NSUIMultiViewControllerBase();

class NSUIMultiViewControllerBase : public NSObject, public NSUIMultiViewHostProtocol {
  NS_DECLARE_CLASS(NSUIMultiViewControllerBase, NSObject)

public:
  ~NSUIMultiViewControllerBase() override;
  // No selection, no dictionary, no placeholder; titles sorted.
  id init() override;

  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // an outlet: not retained
  NSUIViewPlaceholder* multiViewPlaceholder() const { return mMultiViewPlaceholder; }
  void setMultiViewPlaceholder(NSUIViewPlaceholder* placeholder) { mMultiViewPlaceholder = placeholder; }
  NSMutableDictionary* multiViewsByTitle() const;  // atomic accessors, announced
  void setMultiViewsByTitle(NSMutableDictionary* views);
  NSView* selectedMultiView() const override;  // atomic accessors, announced
  void setSelectedMultiView(NSView* view) override;
  BOOL outletSortTitles() const { return mOutletSortTitles; }
  void setOutletSortTitles(BOOL sort) { mOutletSortTitles = sort; }

  // nil for a nil title or without a dictionary.
  NSView* multiViewWithTitle(NSString* title) const override;
  NSArray* switchingMultiViewList() const override;
  // Sorted case-insensitively when outletSortTitles is YES.
  NSArray* switchingMultiViewTitleList() const override;
  NSString* selectedMultiViewTitle() const override;
  void setSelectedMultiViewTitle(NSString* title) override;
  void selectViewWithTitle(NSString* title) { selectViewWithMultiViewTitle(title); }
  // Shows the view of that title and hides the one shown before. A title no view has answers NO and leaves
  // the shown view as it is.
  BOOL selectViewWithMultiViewTitle(NSString* title) override;
  // Files the view under its title, installs it hidden; the title, or nil (no view, no title, title taken).
  NSString* addMultiView(NSView* view);
  BOOL addMultiView_selectView(NSView* view, BOOL select) override;
  void registerMultiViewClient(NSView* view) override;
  BOOL isViewMember(NSView* view) const;
  // NO for nil; a member is selected by its title, another view is added and selected.
  BOOL selectMultiView(NSView* view);
  NSView* selectedView() const { return selectedMultiView(); }
  // The placeholder's initial view when it answers the client protocol.
  NSView* defaultMultiView() const;
  BOOL selectDefaultMultiView();
  // Makes the shown view draw again.
  void refreshSelectedMultiView();
  void createViewDictionaryOnce(BOOL installInitial);
  void installAndSelectInitialView();
  virtual void awakeFromNib();
  void awakeFromNibCompleted();
  void languageSettingsChangedRefreshTitles(NSNotification* notification);
  void refreshViewDictionaryForLocalization();
  void delegateNotifyMultiViewControllerSelectionChanged();

  // The switching control's side; nothing here, the subclass forwards to its control.
  virtual NSString* switchingControlSelectedMultiViewTitle() const { return nil; }
  virtual void setSwitchingControlSelectedMultiViewTitle(NSString* title) {}
  virtual void multiViewClientListChanged(NSString* title) {}

  static NSSet* keyPathsForValuesAffectingSwitchingMultiViewList();
  static NSSet* keyPathsForValuesAffectingSwitchingMultiViewTitleList();
  static NSSet* keyPathsForValuesAffectingSelectedMultiViewTitle();

private:
  id mDelegate = nullptr;
  NSUIViewPlaceholder* mMultiViewPlaceholder = nullptr;
  NSMutableDictionary* mMultiViewsByTitle = nullptr;  // retained
  NSView* mSelectedMultiView = nullptr;                // retained
  BOOL mOutletSortTitles = YES;
  BOOL mObservingLanguage = NO;
};
