// NSUIRetroBox: a box in the kit's own flat style: a thin translucent frame around a faint fill, the title in
// small grey bold letters at the top right, and a row of small cells (picture buttons, tick-mark sliders)
// along the top edge that the box draws and tracks itself through NSView(NSViewCellAttachments). Cells run
// from left to right, 4 points from the left edge for the first; each new cell's target is the box.
#pragma once

#include <AppKit/AppKit.h>
#include <CocoaX/UICocoaColor/color_4D.h>
#include <CocoaX/UICocoaViews/NSView_CellAttachments.h>

bool import_NSUIRetroBox();

class NSUIRetroBox : public NSBox {
  NS_DECLARE_CLASS(NSUIRetroBox, NSBox)

public:
  // The base initialiser, then initBoxAttributes (init and initWithFrame: go through initWithFrame:).
  id initWithFrame(NSRect frame) override;
  id initWithCoder(NSCoder* coder) override;
  // _leftButtonX = constButtonCellMargin, the hook setBoxDefaults, then the default colours.
  virtual id initBoxAttributes();
  virtual void setBoxDefaults() {}

  // Class constants. borderWidth hides the box's own: the frame here is always 1 point.
  static float borderWidth() { return 1; }
  static float constAttachmentsMargin() { return 2; }
  static float constTitleMargin() { return 2; }
  static float constButtonCellMargin() { return 4; }

  color_4D boxBorderColor() const { return _borderColor; }
  void setBoxBorderColor(color_4D color);
  color_4D boxFillColor() const { return _fillColor; }
  void setBoxFillColor(color_4D color);
  BOOL isOpaque() const override { return NO; }
  BOOL preservesContentDuringLiveResize() const { return NO; }

  // The class's shared title attributes: bold system font of the mini control size, grey 0.1 at alpha 0.8,
  // left-aligned paragraphs. Made on first use, kept for the program's life.
  static NSDictionary* titleTextAttributes();
  NSDictionary* instance_titleTextAttributes() const { return titleTextAttributes(); }

  // Background, title and attachments; the box's platform drawing is not used.
  void drawRect(NSRect dirtyRect) override;
  void drawBackground(NSRect bounds);
  void drawTitleText(NSRect bounds);
  void drawAttachments(NSRect bounds);
  // The title's rectangle before and after adjustTitleRectSelf:titleRect: (right-aligned 2 points in).
  NSRect titleTextRect(NSRect bounds) const;
  virtual void adjustTitleRectSelf_titleRect(NSRect bounds, NSRect* titleRect) const;
  // The title as drawn: cut at the tail (with an ellipsis) to fit the width.
  static NSString* titleFittingWidth(NSString* title, NSDictionary* attributes, CGFloat width);

  // Offered to the attached cells first; the base class gets it when no cell took it.
  void mouseDown(NSEvent* event) override;

  NSPoint attachmentOrigin(NSCell* cell);
  // Appends the cell at (bounds x + origin x + _leftButtonX, bounds y + origin y + bounds height - size height
  // - margin) and moves _leftButtonX on by the width and the margin.
  NSCell* addAttachmentCell_origin_size_margin(NSCell* cell, NSPoint origin, NSSize size, float margin);
  NSCell* addAttachmentCell(NSCell* cell);
  NSCell* addButtonCell(NSCell* cell);
  // (integer part of the maximum) x 20 wide, 12 high; a nil cell is reported and answers nil.
  NSSliderCell* addSliderCell(NSSliderCell* cell);
  NSButtonCell* addPushButton_withDownImage_withAction(NSImage* upImage, NSImage* downImage, SEL action);
  NSButtonCell* addPushButton_withAction(NSImage* upImage, SEL action);
  NSButtonCell* addPushOnOffButton_withDownImage_withAction(NSImage* upImage, NSImage* downImage, SEL action);
  NSSliderCell* addIntSliderCell_withAction(int count, SEL action);
  const NSViewCellAttachments& attachments() const { return _attachments; }
  float leftButtonX() const { return _leftButtonX; }

  // Reports when the cell-attachment file is not linked.
  void awakeFromNib() override;
  // Fills and strokes (line width 1, both in the fill colour) a rounded rectangle in roundRect whose corner
  // radius is half its shorter side times (radius + 0.05). boxRect and strokeColor are not used.
  void drawRoundRect_boxRect_roundRect_fillColor_strokeColor_radius(CGContextRef context, NSRect boxRect,
                                                                   NSRect roundRect, color_4D fillColor,
                                                                   color_4D strokeColor, float radius);

  // Class factories (autoreleased cells).
  // Shadowless square, image only, no bezel or border, empty title; a down image becomes the alternate image
  // shown while pressed (no other highlighting).
  static NSButtonCell* buttonCellType_upImage_withDownImage_withAction_withTarget(NSButtonType type, NSImage* upImage,
                                                                                 NSImage* downImage, SEL action,
                                                                                 id target);
  // A mini slider of `count` positions 0 ... count - 1, tick marks above, values on tick marks only.
  static NSSliderCell* kindSliderCell_withAction_withTarget(int count, SEL action, id target);

private:
  NSViewCellAttachments _attachments;
  float _leftButtonX = 4;
  color_4D _borderColor{};
  color_4D _fillColor{};
};
