// NSSegmentedControl and NSSegmentedCell: a row of equal segments, each with a label; one segment is
// selected (-1: none). Clicking a segment selects it and sends the action. The cell keeps a control tint
// (the colour of the selected segment: 1 blue, 6 graphite, 7 clear).
#pragma once

#include "NSControl.h"

#include <string>
#include <vector>

class NSSegmentedCell : public NSActionCell {
  NS_DECLARE_CLASS(NSSegmentedCell, NSActionCell)

public:
  ~NSSegmentedCell() override;
  // A nib gives "labels" (one per segment) and "selectedSegment".
  id initWithCoder(NSCoder* coder) override;
  NSInteger segmentCount() const { return NSInteger(mLabels.size()); }
  void setSegmentCount(NSInteger count);
  NSString* labelForSegment(NSInteger segment) const;
  void setLabel_forSegment(NSString* label, NSInteger segment);
  NSInteger selectedSegment() const { return mSelected; }
  void setSelectedSegment(NSInteger segment);

  void drawWithFrame_inView(NSRect frame, NSView* view) override;
  BOOL startTrackingAt_inView(NSPoint point, NSView* view) override;

private:
  std::vector<NSString*> mLabels;  // retained (nil for none)
  NSInteger mSelected = -1;
};

class NSSegmentedControl : public NSControl {
  NS_DECLARE_CLASS(NSSegmentedControl, NSControl)

public:
  NSSegmentedCell* segmentedCell() const { return dynamic_cast<NSSegmentedCell*>(cell()); }
  NSInteger segmentCount() const;
  void setSegmentCount(NSInteger count);
  NSString* labelForSegment(NSInteger segment) const;
  void setLabel_forSegment(NSString* label, NSInteger segment);
  NSInteger selectedSegment() const;
  void setSelectedSegment(NSInteger segment);
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }
};
