/*
 * Shows the titles of a host controller as segments and hands the chosen one back to it. The base
 * class holds the settings and the action; the derived class reads and sets the selection by
 * segment label. A refresh takes titles, icons and selection from the host, lays out the segments
 * and then reports to the delegate by selector.
 */
#include "NSUIMultiViewSegmentedControl.h"

#include <Foundation/NSPropertySetters.h>

bool import_NSUIMultiViewSegmentedControlBase() { return true; }
bool import_NSUIMultiViewSegmentedControl() { return import_NSUIMultiViewSegmentedControlBase(); }

namespace {
void SetDelegateKVC(NSUIMultiViewSegmentedControlBase* control, id delegate) { control->setDelegate(delegate); }
}  // namespace

NS_DEFINE_CLASS(NSUIMultiViewSegmentedControlBase, c) {
  c.method("delegate", &NSUIMultiViewSegmentedControlBase::delegate);
  c.method("setDelegate:", &SetDelegateKVC);
  c.property("showTitles", &NSUIMultiViewSegmentedControlBase::showTitles, &NSUIMultiViewSegmentedControlBase::setShowTitles);
  c.property("showIconImages", &NSUIMultiViewSegmentedControlBase::showIconImages,
             &NSUIMultiViewSegmentedControlBase::setShowIconImages);
  c.property("outletSegmentWidthPixels", &NSUIMultiViewSegmentedControlBase::outletSegmentWidthPixels,
             &NSUIMultiViewSegmentedControlBase::setOutletSegmentWidthPixels);
  c.method("segmentChangedAction:", &NSUIMultiViewSegmentedControlBase::segmentChangedAction);
}

NS_DEFINE_CLASS(NSUIMultiViewSegmentedControl, c) {
  c.method("selectedSegmentLabel", &NSUIMultiViewSegmentedControl::selectedSegmentLabel);
  c.method("hasSelectedSegment", &NSUIMultiViewSegmentedControl::hasSelectedSegment);
  c.method("segmentWidth", &NSUIMultiViewSegmentedControl::segmentWidth);
  c.classMethod("defaultAutoSegmentMarginWidth", &NSUIMultiViewSegmentedControl::defaultAutoSegmentMarginWidth);
}

// Storing nil through the setter releases the retained number.
NSUIMultiViewSegmentedControlBase::~NSUIMultiViewSegmentedControlBase() { setOutletSegmentWidthPixels(nil); }

id NSUIMultiViewSegmentedControlBase::initWithFrame(NSRect frame) {
  if (!NSSegmentedControl::initWithFrame(frame)) return nil;
  mShowTitles = YES;
  mShowIconImages = NO;
  return this;
}

id NSUIMultiViewSegmentedControlBase::initWithCoder(NSCoder* coder) {
  if (!NSSegmentedControl::initWithCoder(coder)) return nil;
  mShowTitles = YES;
  mShowIconImages = NO;
  setOutletSegmentWidthPixels(nil);
  return this;
}

NSNumber* NSUIMultiViewSegmentedControlBase::outletSegmentWidthPixels() const {
  return NS::GetAtomic(this, mOutletSegmentWidthPixels);
}

void NSUIMultiViewSegmentedControlBase::setOutletSegmentWidthPixels(NSNumber* width) {
  NS::SetRetainedAtomic(this, mOutletSegmentWidthPixels, width);
}

// The title comes from a virtual method: the base answers nil, the derived class the label of the
// selected segment.
void NSUIMultiViewSegmentedControlBase::segmentChangedAction(id) {
  if (auto* host = dynamic_cast<NSUIMultiViewHostProtocol*>(mDelegate)) host->setSelectedMultiViewTitle(currentMultiViewTitle());
}

// AppKit raises an exception for a segment index out of range; it is logged here and answered as
// nil, so it does not reach the caller.
NSString* NSUIMultiViewSegmentedControl::selectedSegmentLabel() const {
  if (!hasSelectedSegment()) return nil;
  try {
    return labelForSegment(selectedSegment());
  } catch (const NS::Exception& exception) {
    NSLog("NSUIMultiViewSegmentedControl::selectedSegmentLabel: exception:%@\n"_ns, exception.exception());
    return nil;
  }
}

// Returns early when the title is already selected, also when both are nil. A title that no
// segment carries leaves the selection alone.
void NSUIMultiViewSegmentedControl::setSelectedMultiViewTitle(NSString* title) {
  NSString* current = selectedMultiViewTitle();
  if (current == title || (current && title && current->isEqualToString(title))) return;
  if (!title) return;
  // Only the segments there are: the scan stops before the count.
  for (NSInteger i = 0; i < segmentCount(); ++i)
    if (NSString* label = labelForSegment(i); label && label->isEqualToString(title)) {
      setSelectedSegment(i);
      return;
    }
}

void NSUIMultiViewSegmentedControl::refreshMultiViewTitlesWithSelection(NSString*) {
  auto* host = dynamic_cast<NSUIMultiViewHostProtocol*>(delegate());
  if (!host) return;
  NSArray* titles = host->switchingMultiViewTitleList();
  if (!titles) return;
  // The count must be set before the width is computed, because segmentWidth divides by it, and
  // before the loop, which addresses segments by index.
  setSegmentCount(NSInteger(titles->count()));
  NSString* selected = host->selectedMultiViewTitle();
  const CGFloat width = segmentWidth();
  NSInteger i = 0;
  for (id object : *titles) {
    auto* title = dynamic_cast<NSString*>(object);
    if (showTitles()) setLabel_forSegment(title, i);
    // An icon is set only for a view that implements the C++ client protocol; one that merely
    // answers the title selector gets none.
    if (showIconImages() && title) {
      NSView* view = host->multiViewWithTitle(title);
      if (auto* client = dynamic_cast<NSUIMultiViewClientProtocol*>(view))
        if (NSImage* icon = client->multiViewIconImage()) setImage_forSegment(icon, i);
    }
    setWidth_forSegment(width, i);
    if (title && selected && title->isEqualToString(selected) && !isSelectedForSegment(i)) setSelectedSegment(i);
    ++i;
  }
  // Sent by selector and only when answered, since the method is optional for a host. It comes
  // after the loop, so the receiver sees the finished segments.
  if (id target = delegate(); target && target->respondsToSelector("multiViewSwitchingControlSelectionChanged:"_sel))
    target->performSelector_withObject("multiViewSwitchingControlSelectionChanged:"_sel, this);
}

// A fixed width wins and is cut to whole points, so 80.9 gives 80. Otherwise a control 308 wide
// with 3 segments gives (308 - 8) / 3 = 100 each. The check for no segments avoids a division by
// zero.
CGFloat NSUIMultiViewSegmentedControl::segmentWidth() const {
  if (NSNumber* pixels = outletSegmentWidthPixels()) return CGFloat(pixels->integerValue());
  if (segmentCount() == 0) return 72;
  return (frame().size.width - defaultAutoSegmentMarginWidth()) / CGFloat(segmentCount());
}
