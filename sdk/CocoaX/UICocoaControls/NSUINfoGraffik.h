// Picture buttons: the title names a picture (a PDF resource of the application, else one of its images),
// drawn on a plate of the kind's shape in the button's colours. The title itself is never shown.
// Kinds: 1 a circle with the picture at 80 %, 3 and 4 a circle with it at 90 %, any other a rounded
// square holding the whole picture.
#pragma once

#include "NSUIToolButton.h"

#include <CocoaX/UICocoaColor/color_4D.h>

bool import_NSUINfoGraffik();

class NSUINfoGraffik : public NSUIToolButton {
  NS_DECLARE_CLASS(NSUINfoGraffik, NSUIToolButton)

public:
  ~NSUINfoGraffik() override;
  void initToolAttributes() override;
  void initCellAttributes(NSButtonCell* cell) override;

  NSInteger buttonKind() const override { return mButtonKind; }
  void setButtonKind(NSInteger kind) override { mButtonKind = kind; }
  NSString* buttonName() const;
  void setButtonName(NSString* name);
  // YES when a name is set and equals the argument, ignoring case.
  BOOL isButtonNamed(NSString* name) const;
  // Remakes the images, unless the button already has that name.
  void setButtonImageName(NSString* name);
  void updateButtonImages();
  // The title names the picture.
  void setTitle(NSString* title);
  void setImage(NSImage* image) override;
  void awakeFromNib() override;

private:
  int32_t mButtonKind = 0;
  NSString* mButtonName = nullptr;
};

#define NSUI_NFO_GRAFFIK(Name, Base)                     \
  class Name : public Base {                             \
    NS_DECLARE_CLASS(Name, Base)                         \
                                                         \
  public:                                                \
    void initToolAttributes() override;                  \
    void initCellAttributes(NSButtonCell* cell) override; \
  };
NSUI_NFO_GRAFFIK(NSUINfoGraffikRound, NSUINfoGraffik)
NSUI_NFO_GRAFFIK(NSUINfoGraffikRoundRect, NSUINfoGraffik)
NSUI_NFO_GRAFFIK(NSUINfoGraffikToggle, NSUIToggleButton)
NSUI_NFO_GRAFFIK(NSUINfoGraffikRadio, NSUIToggleButton)
NSUI_NFO_GRAFFIK(NSUINfoGraffikRoundPushOnPushOff, NSUIToggleButton)
#undef NSUI_NFO_GRAFFIK

// The images of picture buttons.
class NSUINfoGraffikImage : public NSImage {
  NS_DECLARE_CLASS(NSUINfoGraffikImage, NSImage)

public:
  // A new image of the size (autoreleased) with the button's plate and picture for the state; empty when no
  // bitmap of that size can be made.
  static NSImage* button_imageForSizeState_forSize_forState_forKind(NSUIToolButton* button, NSString* name,
                                                                    NSSize size, NSInteger state, NSInteger kind);
  static NSImage* button_imageForSizeState_forSize_forState(NSUIToolButton* button, NSString* name, NSSize size,
                                                            NSInteger state);
  // Into the current graphics context.
  static void drawButton_name_rect_forState_margin_forKind(NSUIToolButton* button, NSString* name, NSRect rect,
                                                           NSInteger state, float margin, NSInteger kind);
  // Page 1 of the resource name.pdf fitted into the rectangle, else the image of that name at the
  // rectangle's origin, shown only where something was painted (source-in).
  static void drawImage_rect_opacity(NSString* name, NSRect rect, float opacity);
  static color_4D button_fillColorForState(NSUIToolButton* button, NSInteger state);
  static color_4D button_strokeColorForState(NSUIToolButton* button, NSInteger state);
  static color_4D buttonHighlightColor(NSUIToolButton* button);
};
