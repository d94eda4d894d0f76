// NSScrollView and NSClipView: a document view larger than its place, shown through a clip view whose
// bounds origin is the scroll position, with scrollers beside it. The scroll view lays out (tile) the clip
// view, the scrollers and, for a table, its header view above the clip view (scrolled sideways with it).
// The mouse wheel scrolls three lines a notch (verticalLineScroll, 10 points unless set); the scrollers
// scroll by dragging the knob or a page at a press beside it. A wheel that cannot scroll any further goes
// up the responder chain.
#pragma once

#include "NSBox.h"  // NSBorderType
#include "NSScroller.h"
#include "NSView.h"

class NSColor;
class NSScrollView;


class NSClipView : public NSView {
  NS_DECLARE_CLASS(NSClipView, NSView)

public:
  ~NSClipView() override;
  id initWithFrame(NSRect frame) override;

  // The one subview, retained like any subview; its frame changes keep the scroll position within it.
  NSView* documentView() const { return mDocumentView; }
  void setDocumentView(NSView* view);
  // The document's frame (the clip view's coordinates) and the part of it shown (the document's).
  NSRect documentRect() const;
  NSRect documentVisibleRect() const;
  // Moves the bounds origin there, kept within the document, and tells the scroll view.
  void scrollToPoint(NSPoint point);
  NSPoint constrainScrollPoint(NSPoint proposed) const;

  NSColor* backgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(NSColor* color);
  BOOL drawsBackground() const { return mDrawsBackground; }
  void setDrawsBackground(BOOL draws) { mDrawsBackground = draws; }

  // Follows the document's flippedness, so a flipped document scrolls from its top.
  BOOL isFlipped() const override;
  void setFrameSize(NSSize size) override;
  void drawRect(NSRect dirtyRect) override;
  void documentFrameChanged_(NSNotification* notification);

private:
  NSView* mDocumentView = nullptr;  // a subview (the subviews keep it)
  NSColor* mBackgroundColor = nullptr;
  BOOL mDrawsBackground = YES;
};

class NSScrollView : public NSView {
  NS_DECLARE_CLASS(NSScrollView, NSView)

public:
  ~NSScrollView() override;
  id initWithFrame(NSRect frame) override;
  // Also "documentView", "hasVerticalScroller", "hasHorizontalScroller", "autohidesScrollers", "borderType",
  // "verticalLineScroll" and "horizontalLineScroll".
  id initWithCoder(NSCoder* coder) override;

  NSClipView* contentView() const { return mContentView; }
  NSView* documentView() const { return mContentView->documentView(); }
  void setDocumentView(NSView* view);
  NSRect documentVisibleRect() const { return mContentView->documentVisibleRect(); }
  // The size of a frame whose content shows `contentSize` (and back), with scrollers and border.
  static NSSize frameSizeForContentSize_hasHorizontalScroller_hasVerticalScroller_borderType(
      NSSize contentSize, BOOL horizontal, BOOL vertical, NSBorderType border);
  NSSize contentSize() const { return mContentView->frame().size; }

  BOOL hasVerticalScroller() const { return mHasVertical; }
  void setHasVerticalScroller(BOOL flag);
  BOOL hasHorizontalScroller() const { return mHasHorizontal; }
  void setHasHorizontalScroller(BOOL flag);
  // Scrollers shown only while the document does not fit (off by default).
  BOOL autohidesScrollers() const { return mAutohides; }
  void setAutohidesScrollers(BOOL flag);
  NSScroller* verticalScroller() const { return mVertical; }
  NSScroller* horizontalScroller() const { return mHorizontal; }
  NSBorderType borderType() const { return mBorderType; }
  void setBorderType(NSBorderType type);
  CGFloat verticalLineScroll() const { return mVerticalLine; }
  void setVerticalLineScroll(CGFloat points) { mVerticalLine = points; }
  CGFloat horizontalLineScroll() const { return mHorizontalLine; }
  void setHorizontalLineScroll(CGFloat points) { mHorizontalLine = points; }
  // The header view shown above the content (a table's), nil without one.
  NSView* headerView() const;

  // Lays out the content, the header and the scrollers in the bounds.
  void tile();
  // The scrollers follow the clip view's position and the document's size.
  void reflectScrolledClipView(NSClipView* clipView);
  // The scrollers' action.
  void scrollerMoved_(id sender);

  BOOL isFlipped() const override { return YES; }
  void setFrameSize(NSSize size) override;
  void scrollWheel(NSEvent* event) override;
  void drawRect(NSRect dirtyRect) override;

private:
  void makeParts();
  NSRect contentArea() const;
  void scrollTo(CGFloat fromLeft, CGFloat fromTop);
  // How far the content is scrolled from the document's left and top edges, and how far it can go.
  NSPoint scrollOffset() const;
  NSSize scrollRange() const;
  NSClipView* mContentView = nullptr;  // subviews, also retained here
  NSClipView* mHeaderClip = nullptr;
  NSScroller* mVertical = nullptr;
  NSScroller* mHorizontal = nullptr;
  NSBorderType mBorderType = NSNoBorder;
  CGFloat mVerticalLine = 10;
  CGFloat mHorizontalLine = 10;
  BOOL mHasVertical = NO;
  BOOL mHasHorizontal = NO;
  BOOL mAutohides = NO;
  BOOL mTiling = NO;
};
