// NSUIHistogramView: draws a camera's equalisation state, one white bar per luma bin, 2 points wide from
// x = 2; a bar's height is the bin's equalised level (0..240) scaled to the view's height. A state that
// was never built (sample count 0) leaves only the ground, the window's background colour.
#pragma once

#include <AppKit/AppKit.h>
#include <CoreG/Q_2vuy_data.h>

bool import_NSUIHistogramView();

class NSUIHistogramView : public NSView {
  NS_DECLARE_CLASS(NSUIHistogramView, NSView)

public:
  typedef Q_2vuy_data::EqualizationTable Histogram;

  id initWithFrame(NSRect frame) override;
  // Copies all bins and the count, and redraws. By selector, "setHistogram:" takes the state's address as
  // a pointer value, so that a camera view reached through an outlet can feed it after every frame.
  void setHistogram(const Histogram& histogram);
  const Histogram& histogram() const { return _histogram; }
  void histogramChanged(id sender) {}

  // The bar of bin i in view coordinates (zero height for an empty state).
  NSRect barRect(int bin) const;
  void drawRect(NSRect rect) override;

private:
  Histogram _histogram;
};
