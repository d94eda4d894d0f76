// NSImageView: a control that shows an image scaled into its bounds (aspect ratio kept, centred).
#pragma once

#include "NSControl.h"
#include "NSImage.h"

class NSImageView : public NSControl {
  NS_DECLARE_CLASS(NSImageView, NSControl)
public:
  ~NSImageView() override;
  NSImage* image() const { return mImage; }
  // Retained; redraws.
  virtual void setImage(NSImage* image);
  BOOL isEditable() const { return mEditable; }
  void setEditable(BOOL editable) { mEditable = editable; }
  void drawRect(NSRect dirtyRect) override;
  // Where the image is drawn: its size fitted into the bounds, centred.
  NSRect imageRect() const;

private:
  NSImage* mImage = nullptr;
  BOOL mEditable = NO;
};
