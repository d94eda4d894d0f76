// CIImageDisplayView: a view that draws one Core Image picture stretched over its bounds.
#pragma once

#include <AppKit/AppKit.h>
#include <CoreImage/CoreImage.h>

bool import_CIImageDisplayView();

class CIImageDisplayView : public NSView {
  NS_DECLARE_CLASS(CIImageDisplayView, NSView)

public:
  ~CIImageDisplayView() override;
  CIImage* inputImage() const { return _inputImage; }
  void setInputImage(CIImage* image);  // retained; marks the view for display
  void drawRect(NSRect dirtyRect) override;

private:
  CIImage* _inputImage = nullptr;
};
