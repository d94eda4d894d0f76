// NSView(NSViewCellAttachments): a list of cells with frames that a view draws and tracks itself, without
// sub views. The view keeps an NSViewCellAttachments and hands it to these functions: cells are appended
// with their frames, laid out against the view's top edge, drawn in list order, and offered the view's
// mouse-down (the first cell under the mouse tracks it until the button goes up).
#pragma once

#include <AppKit/AppKit.h>

#include <vector>

bool import_NSViewCellAttachments();

struct NSViewCellAttachments {
  // A cell (retained) and where it is drawn, in the view's coordinates.
  struct Pair {
    Pair() = default;
    Pair(NSCell* cell, NSRect frame);
    Pair(const Pair& other);
    Pair& operator=(const Pair& other);
    ~Pair();
    // The zero rectangle for an entry without a cell.
    NSRect frame() const { return mCell ? mFrame : NSZeroRect; }

    NSCell* mCell = nullptr;
    NSRect mFrame{};
  };

  std::vector<Pair> mCellArray;
};

namespace NSView_NSViewCellAttachments {
// The origin of the first entry holding that very cell; (0, 0) when none does.
NSPoint cellAttachmentsOrigin_cell(NSView* view, NSViewCellAttachments* attachments, NSCell* cell);
// Appends the cell with its own size.
void cellAttachmentsAdd_cell_origin(NSView* view, NSViewCellAttachments* attachments, NSCell* cell, NSPoint origin);
void cellAttachmentsAdd_cell_origin_size(NSView* view, NSViewCellAttachments* attachments, NSCell* cell, NSPoint origin,
                                         NSSize size);
// Every entry's y becomes bounds height - the cell's own height - margin (x and size stay).
void cellAttachmentsSetBounds_bounds_margin(NSView* view, NSViewCellAttachments* attachments, NSRect bounds, float margin);
// YES when a cell took the click: highlighted, tracked in its frame until the mouse went up, unhighlighted.
BOOL cellAttachmentsMouseDown_withEvent(NSView* view, NSViewCellAttachments* attachments, NSEvent* event);
// Every cell draws itself in its frame, in list order; the rectangle does not clip.
void cellAttachmentsDraw_withRect(NSView* view, NSViewCellAttachments* attachments, NSRect rect);
}  // namespace NSView_NSViewCellAttachments
