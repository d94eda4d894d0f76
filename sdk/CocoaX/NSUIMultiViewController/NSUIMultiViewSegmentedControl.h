// NSUIMultiViewSegmentedControlBase and NSUIMultiViewSegmentedControl: a segmented control that switches the
// views of its host controller (its delegate outlet), one segment per title, labelled by title (showTitles)
// and pictured by the view's icon (showIconImages). Segments are outletSegmentWidthPixels wide when that is
// set, else they share the control's width less an 8-point margin.
#pragma once

#include <CocoaX/NSUIMultiViewController/NSUIMultiViewProtocols.h>

bool import_NSUIMultiViewSegmentedControlBase();
bool import_NSUIMultiViewSegmentedControl();

class NSUIMultiViewSegmentedControlBase : public NSSegmentedControl {
  NS_DECLARE_CLASS(NSUIMultiViewSegmentedControlBase, NSSegmentedControl)

public:
  ~NSUIMultiViewSegmentedControlBase() override;
  // Titles shown, no icons, no fixed width (as a nib's control starts; one made in code starts the same).
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;

  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // an outlet: not retained
  BOOL showTitles() const { return mShowTitles; }
  void setShowTitles(BOOL show) { mShowTitles = show; }
  BOOL showIconImages() const { return mShowIconImages; }
  void setShowIconImages(BOOL show) { mShowIconImages = show; }
  NSNumber* outletSegmentWidthPixels() const;  // atomic accessors
  void setOutletSegmentWidthPixels(NSNumber* width);

  // The action: the host selects the chosen title.
  void segmentChangedAction(id sender);
  virtual NSString* currentMultiViewTitle() const { return nil; }

private:
  id mDelegate = nullptr;
  BOOL mShowTitles = YES;
  BOOL mShowIconImages = NO;
  NSNumber* mOutletSegmentWidthPixels = nullptr;  // retained
};

class NSUIMultiViewSegmentedControl : public NSUIMultiViewSegmentedControlBase,
                                      public NSUIMultiViewSwitchingControlProtocol {
  NS_DECLARE_CLASS(NSUIMultiViewSegmentedControl, NSUIMultiViewSegmentedControlBase)

public:
  NSString* selectedMultiViewTitle() const override { return selectedSegmentLabel(); }
  NSString* currentMultiViewTitle() const override { return selectedMultiViewTitle(); }
  // Selects the first segment labelled with the title; nothing when it is already selected or none is.
  void setSelectedMultiViewTitle(NSString* title) override;
  // One segment per title of the host, then the host hears of the control's selection.
  void refreshMultiViewTitlesWithSelection(NSString* title) override;
  BOOL hasSelectedSegment() const { return segmentCount() > 0 && selectedSegment() != -1; }
  // nil without a selected segment.
  NSString* selectedSegmentLabel() const;
  // outletSegmentWidthPixels, else 72 with no segments, else (frame width - 8) / segment count.
  CGFloat segmentWidth() const;
  static CGFloat defaultAutoSegmentMarginWidth() { return 8; }
};
