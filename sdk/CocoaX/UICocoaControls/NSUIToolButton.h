// Tool buttons: image-only buttons with no bezel, border or title, whose plate colours and picture opacity a
// delegate may choose per state (toolButton:fillColorForState:, toolButton:strokeColorForState:,
// toolButton:imageOpacityForState:, each asked only when the delegate answers it). Every tool button can
// make its two images (off and on) from a picture name and a plate kind (see NSUINfoGraffik.h).
#pragma once

#include <AppKit/AppKit.h>

bool import_NSUIToolButton();

class NSUIToolButton : public NSButton {
  NS_DECLARE_CLASS(NSUIToolButton, NSButton)

public:
  id init() override;
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  virtual void initToolAttributes();
  virtual void initCellAttributes(NSButtonCell* cell);
  // Shadowless square bezel, image only, no border, no title, no highlighting or state display; NO for nil.
  static BOOL setDefaultCellAttributes(NSButtonCell* cell);

  // The plate kind: none here (NSUINfoGraffik keeps one).
  virtual NSInteger buttonKind() const { return 0; }
  virtual void setButtonKind(NSInteger) {}
  id delegate() const { return mDelegate; }
  void setDelegate(id delegate) { mDelegate = delegate; }  // not retained

  float buttonImageOpacityForState(NSInteger state) const;
  NSColor* buttonFillColorForState(NSInteger state) const;
  NSColor* buttonStrokeColorForState(NSInteger state) const;
  virtual float defaultButtonImageOpacityForState(NSInteger) const { return 1.0f; }
  virtual NSColor* defaultButtonFillColorForState(NSInteger state) const;
  virtual NSColor* defaultButtonStrokeColorForState(NSInteger state) const;
  // The current control tint's colour, in calibrated RGB.
  virtual NSColor* defaultButtonHighlightColor() const;
  BOOL hasOnlyOneImage() const { return alternateImage() == nil; }

  // The picture images of every tool button: the title names the picture.
  void initInfoGraffik(NSInteger kind);
  // The images for states 0 and 1 at the frame's size become the cell's image and alternate image.
  void setButtonCellImages_forKind(NSString* name, NSInteger kind);

private:
  id mDelegate = nullptr;
};

// Shows its state by its contents: the alternate image while on.
class NSUIToggleButton : public NSUIToolButton {
  NS_DECLARE_CLASS(NSUIToggleButton, NSUIToolButton)

public:
  void initCellAttributes(NSButtonCell* cell) override;
};

// An ellipse behind a single image: the control tint while on, dark grey while off.
class NSUIOvalToolButton : public NSUIToolButton {
  NS_DECLARE_CLASS(NSUIOvalToolButton, NSUIToolButton)

public:
  void drawRect(NSRect rect) override;
  void drawBackground_forState(NSRect rect, NSInteger state);
};
