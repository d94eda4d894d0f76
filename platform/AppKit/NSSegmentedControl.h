// NSSegmentedControl and NSSegmentedCell: a row of segments, each with a label and an optional image; one
// segment is selected (-1: none). A segment is as wide as it is set to be; segments of width 0 share what
// is left equally. Clicking a segment selects it and sends the action. The cell keeps a control tint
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
  NSInteger segmentCount() const { return NSInteger(mSegments.size()); }
  void setSegmentCount(NSInteger count);
  NSString* labelForSegment(NSInteger segment) const;
  void setLabel_forSegment(NSString* label, NSInteger segment);
  NSImage* imageForSegment(NSInteger segment) const;
  void setImage_forSegment(NSImage* image, NSInteger segment);
  CGFloat widthForSegment(NSInteger segment) const;
  void setWidth_forSegment(CGFloat width, NSInteger segment);
  NSInteger selectedSegment() const { return mSelected; }
  void setSelectedSegment(NSInteger segment);
  BOOL isSelectedForSegment(NSInteger segment) const { return segment >= 0 && segment == mSelected; }
  // Where each segment lies in the frame.
  NSRect rectForSegment_inFrame(NSInteger segment, NSRect frame) const;

  void drawWithFrame_inView(NSRect frame, NSView* view) override;
  BOOL startTrackingAt_inView(NSPoint point, NSView* view) override;

private:
  struct Segment {
    NSString* label = nullptr;  // retained (nil for none)
    NSImage* image = nullptr;   // retained
    CGFloat width = 0;
  };
  std::vector<Segment> mSegments;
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
  NSImage* imageForSegment(NSInteger segment) const;
  void setImage_forSegment(NSImage* image, NSInteger segment);
  CGFloat widthForSegment(NSInteger segment) const;
  void setWidth_forSegment(CGFloat width, NSInteger segment);
  NSInteger selectedSegment() const;
  void setSelectedSegment(NSInteger segment);
  BOOL isSelectedForSegment(NSInteger segment) const;
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }
};
