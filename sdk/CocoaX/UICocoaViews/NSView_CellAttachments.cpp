/*
 * Keeps a view's cells in a vector of retained cell and frame pairs, and lays them out, draws them
 * and tracks the mouse in them on the view's behalf. Cells are added first, then placed by the
 * bounds function when the view's size is known; drawing and mouse-down both read the frames
 * stored there. A missing attachments pointer makes each function do nothing.
 */
#include "NSView_CellAttachments.h"

#include <CoreX/CoreMachDebugLog.h>

bool import_NSViewCellAttachments() { return true; }

using Pair = NSViewCellAttachments::Pair;

Pair::Pair(NSCell* cell, NSRect frame) : mCell(cell), mFrame(frame) {
  if (mCell) mCell->retain();
}

// Delegating gives the copy its own retain, so when the vector grows, copying the entries and
// destroying the old ones leaves each cell's count balanced.
Pair::Pair(const Pair& other) : Pair(other.mCell, other.mFrame) {}

Pair& Pair::operator=(const Pair& other) {
  // Retain before release: assigning an entry to itself keeps its cell.
  if (other.mCell) other.mCell->retain();
  if (mCell) mCell->release();
  mCell = other.mCell;
  mFrame = other.mFrame;
  return *this;
}

Pair::~Pair() {
  if (mCell) mCell->release();
}

namespace {

// An entry whose cell is missing (or is no cell) is reported and skipped.
NSCell* CheckedCell(const Pair& pair, const char* function) {
  // Going through id makes the cast a real run-time check; a cast from NSCell to NSCell would test
  // nothing.
  if (auto* cell = dynamic_cast<NSCell*>(static_cast<id>(pair.mCell))) return cell;
  _CoreMachDebugVerifyBody(function, __FILE__, __LINE__, "cell");
  return nullptr;
}

}  // namespace

namespace NSView_NSViewCellAttachments {

// Cells are compared by identity. An entry placed at (0, 0) gives the same answer as a cell that
// is not in the list.
NSPoint cellAttachmentsOrigin_cell(NSView*, NSViewCellAttachments* attachments, NSCell* cell) {
  if (attachments && cell)
    for (const Pair& pair : attachments->mCellArray)
      if (pair.mCell == cell) return pair.mFrame.origin;
  return NSZeroPoint;
}

void cellAttachmentsAdd_cell_origin(NSView* view, NSViewCellAttachments* attachments, NSCell* cell, NSPoint origin) {
  cellAttachmentsAdd_cell_origin_size(view, attachments, cell, origin, cell ? cell->cellSize() : NSZeroSize);
}

// Duplicates are not looked for: a cell added twice is drawn twice, and the origin lookup finds
// the earlier entry.
void cellAttachmentsAdd_cell_origin_size(NSView*, NSViewCellAttachments* attachments, NSCell* cell, NSPoint origin,
                                         NSSize size) {
  if (!attachments) return;
  attachments->mCellArray.emplace_back(cell, NSMakeRect(origin.x, origin.y, size.width, size.height));
}

void cellAttachmentsSetBounds_bounds_margin(NSView*, NSViewCellAttachments* attachments, NSRect bounds, float margin) {
  if (!attachments) return;
  // With bounds 200 high, a cell 20 high and margin 5, y becomes 200 - 20 - 5 = 175. The origin of
  // the bounds plays no part.
  for (Pair& pair : attachments->mCellArray)
    if (pair.mCell) pair.mFrame.origin.y = bounds.size.height - pair.mCell->cellSize().height - margin;
}

BOOL cellAttachmentsMouseDown_withEvent(NSView* view, NSViewCellAttachments* attachments, NSEvent* event) {
  if (!view || !attachments || !event) return NO;
  // A nil source view means window coordinates, which is what the event carries; the frames are in
  // the view's own.
  const NSPoint p = view->convertPoint_fromView(event->locationInWindow(), nil);
  // Tracking runs the event loop, which may add to the list: walk by index, keep the cell and its frame.
  for (size_t i = 0; i < attachments->mCellArray.size(); ++i) {
    NSCell* found = CheckedCell(attachments->mCellArray[i], "NSView_NSViewCellAttachments::cellAttachmentsMouseDown_withEvent");
    if (!found) continue;
    const NSRect frame = attachments->mCellArray[i].mFrame;
    if (!view->mouse_inRect(p, frame)) continue;
    // The cell's action may drop the last other reference to the view or the cell while the mouse
    // is tracked, yet both are used again afterwards.
    NS::Ref<NSView> keepView(view);
    NS::Ref<NSCell> cell(found);
    cell->highlight_withFrame_inView(YES, frame, view);
    view->setNeedsDisplay(YES);
    cell->trackMouse_inRect_ofView_untilMouseUp(event, frame, view, YES);
    cell->highlight_withFrame_inView(NO, frame, view);
    view->setNeedsDisplay(YES);
    return YES;
  }
  return NO;
}

void cellAttachmentsDraw_withRect(NSView* view, NSViewCellAttachments* attachments, NSRect) {
  if (!attachments) return;
  // This loop holds references into the vector, so a cell must not add attachments while it draws.
  for (const Pair& pair : attachments->mCellArray)
    if (NSCell* cell = CheckedCell(pair, "NSView_NSViewCellAttachments::cellAttachmentsDraw_withRect"))
      cell->drawWithFrame_inView(pair.mFrame, view);
}

}  // namespace NSView_NSViewCellAttachments
