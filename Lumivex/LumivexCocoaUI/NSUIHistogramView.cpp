#include "NSUIHistogramView.h"

#include <algorithm>

bool import_NSUIHistogramView() { return true; }

namespace {

// The state travels through selectors as a pointer value; it is copied at once.
void SetHistogramBoxed(NSUIHistogramView* view, NSValue* histogram) {
  if (const auto* state = histogram ? static_cast<const NSUIHistogramView::Histogram*>(histogram->pointerValue()) : nullptr)
    view->setHistogram(*state);
}

}  // namespace

NS_DEFINE_CLASS(NSUIHistogramView, c) {
  c.method("setHistogram:", &SetHistogramBoxed);
  c.method("histogramChanged:", &NSUIHistogramView::histogramChanged);
}

id NSUIHistogramView::initWithFrame(NSRect frame) {
  if (!NSView::initWithFrame(frame)) return nil;
  _histogram.Clear();
  return this;
}

void NSUIHistogramView::setHistogram(const Histogram& histogram) {
  _histogram = histogram;
  setNeedsDisplay(YES);
}

NSRect NSUIHistogramView::barRect(int bin) const {
  constexpr double kTopLevel = Histogram::kBinCount - 1;  // equalised levels run 0..240
  const double level = _histogram.mSampleCount ? std::min<double>(_histogram.mSampleBin[bin], kTopLevel) : 0;
  return NSMakeRect(2 + 2 * bin, 0, 2, level / kTopLevel * bounds().size.height);
}

void NSUIHistogramView::drawRect(NSRect) {
  NSGraphicsContext* graphics = NSGraphicsContext::currentContext();
  if (!graphics) return;
  CGContextRef context = graphics->CGContext();
  // The bars' ground is the window's own background: a clear fill would punch a hole through a window that
  // is not opaque (the panel look), showing whatever lies behind it.
  NSColor* ground = window() ? window()->backgroundColor() : nil;
  (ground ? ground : NSColor::windowBackgroundColor())->setFill();
  NSRectFill(bounds());
  if (!_histogram.mSampleCount) return;
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  for (int bin = 0; bin < Histogram::kBinCount; ++bin) {
    const NSRect bar = barRect(bin);
    if (bar.size.height > 0) CGContextFillRect(context, bar);
  }
}
