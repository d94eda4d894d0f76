// NSBox: a titled frame around a content view. The box keeps one subview, its content view, inside the
// border and below the title; other views are added to the content view. drawRect: draws the fill, the
// border and the title through drawBoxBackground: and drawTitleInRect:, which a subclass replaces for a look
// of its own. A custom box (NSBoxCustom) draws its border and fill in the colours it is given.
#pragma once

#include "NSView.h"

class NSColor;
class NSFont;

typedef NSUInteger NSBoxType;
enum : NSBoxType {
  NSBoxPrimary = 0,
  NSBoxSecondary = 1,
  NSBoxSeparator = 2,
  NSBoxOldStyle = 3,
  NSBoxCustom = 4,
};

typedef NSUInteger NSTitlePosition;
enum : NSTitlePosition {
  NSNoTitle = 0,
  NSAboveTop = 1,
  NSAtTop = 2,
  NSBelowTop = 3,
  NSAboveBottom = 4,
  NSAtBottom = 5,
  NSBelowBottom = 6,
};

typedef NSUInteger NSBorderType;
enum : NSBorderType {
  NSNoBorder = 0,
  NSLineBorder = 1,
  NSBezelBorder = 2,
  NSGrooveBorder = 3,
};

class NSBox : public NSView {
  NS_DECLARE_CLASS(NSBox, NSView)

public:
  ~NSBox() override;
  // A box titled "Title" at the top, with an empty content view.
  id initWithFrame(NSRect frame) override;
  // Also "title", "titlePosition", "boxType", "borderType", "transparent", "borderWidth", "cornerRadius" and
  // "contentViewMargins"; the decoded subviews move into the content view where they were.
  id initWithCoder(NSCoder* coder) override;

  NSString* title() const { return mTitle; }
  void setTitle(NSString* title);  // copied; nil is the empty title
  NSFont* titleFont() const { return mTitleFont; }
  void setTitleFont(NSFont* font);
  NSTitlePosition titlePosition() const { return mTitlePosition; }
  void setTitlePosition(NSTitlePosition position);
  // Where the title is drawn, in the box's bounds; the zero rectangle without a title.
  NSRect titleRect() const;
  NSBoxType boxType() const { return mBoxType; }
  void setBoxType(NSBoxType type);
  NSBorderType borderType() const { return mBorderType; }
  void setBorderType(NSBorderType type);
  NSRect borderRect() const;
  CGFloat borderWidth() const { return mBorderWidth; }
  void setBorderWidth(CGFloat width);
  CGFloat cornerRadius() const { return mCornerRadius; }
  void setCornerRadius(CGFloat radius);
  NSColor* borderColor() const { return mBorderColor; }
  void setBorderColor(NSColor* color);
  NSColor* fillColor() const { return mFillColor; }
  void setFillColor(NSColor* color);
  // A transparent box draws nothing of its own.
  BOOL isTransparent() const { return mTransparent; }
  void setTransparent(BOOL transparent);

  NSView* contentView() const { return mContentView; }
  // The new view takes the old one's place and frame.
  void setContentView(NSView* view);
  NSSize contentViewMargins() const { return mMargins; }
  void setContentViewMargins(NSSize margins);
  void setFrameFromContentFrame(NSRect contentFrame);
  // Fits the box around its content view's subviews.
  void sizeToFit();

  void setFrameSize(NSSize size) override;
  BOOL isOpaque() const override { return NO; }
  void drawRect(NSRect dirtyRect) override;
  // The drawing hooks of drawRect:.
  virtual void drawBoxBackground(NSRect rect);
  virtual void drawTitleInRect(NSRect rect);

private:
  NSDictionary* titleAttributes() const;
  CGFloat titleHeight() const;
  NSRect contentRect() const;
  void placeContentView();

  NSString* mTitle = nullptr;        // retained
  NSFont* mTitleFont = nullptr;      // retained
  NSColor* mBorderColor = nullptr;   // retained
  NSColor* mFillColor = nullptr;     // retained
  NSView* mContentView = nullptr;    // also a subview; retained
  NSSize mMargins{5, 5};
  NSTitlePosition mTitlePosition = NSAtTop;
  NSBoxType mBoxType = NSBoxPrimary;
  NSBorderType mBorderType = NSLineBorder;
  CGFloat mBorderWidth = 1;
  CGFloat mCornerRadius = 0;
  BOOL mTransparent = NO;
};
