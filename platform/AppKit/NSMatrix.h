// NSMatrix: a grid of cells of one size, row by row, drawn and clicked as one control. In radio mode one
// cell is selected and on, the others off; clicking a cell selects it and, released inside it, sends the
// matrix's action with the matrix as sender. The matrix's value is its selected cell's. A nib entry gives
// "cells" (references, row by row), "numberOfRows", "numberOfColumns", "mode", "cellSize",
// "intercellSpacing" and "allowsEmptySelection"; the first cell whose state is on starts selected.
#pragma once

#include "NSControl.h"

#include <vector>

typedef NSUInteger NSMatrixMode;
enum : NSMatrixMode {
  NSRadioModeMatrix = 0,
  NSHighlightModeMatrix = 1,
  NSListModeMatrix = 2,
  NSTrackModeMatrix = 3,
};

class NSMatrix : public NSControl {
  NS_DECLARE_CLASS(NSMatrix, NSControl)

public:
  ~NSMatrix() override;
  id initWithFrame(NSRect frame) override;  // radio mode, no cells
  // Cells of the class made with init; a nil class makes NSActionCell.
  NSMatrix* initWithFrame_mode_cellClass_numberOfRows_numberOfColumns(NSRect frame, NSMatrixMode mode, Class cellClass,
                                                                       NSInteger rows, NSInteger columns);
  id initWithCoder(NSCoder* coder) override;

  NSMatrixMode mode() const { return mMode; }
  void setMode(NSMatrixMode mode);
  BOOL allowsEmptySelection() const { return mAllowsEmptySelection; }
  void setAllowsEmptySelection(BOOL allows) { mAllowsEmptySelection = allows; }

  NSInteger numberOfRows() const { return mRows; }
  NSInteger numberOfColumns() const { return mColumns; }
  NSArray* cells() const;
  NSCell* cellAtRow_column(NSInteger row, NSInteger column) const;
  NSCell* cellWithTag(NSInteger tag) const;
  // Replaces the cell at an existing place (nil leaves an empty place).
  void putCell_atRow_column(NSCell* cell, NSInteger row, NSInteger column);
  NSSize cellSize() const { return mCellSize; }
  void setCellSize(NSSize size);
  NSSize intercellSpacing() const { return mIntercellSpacing; }
  void setIntercellSpacing(NSSize spacing);
  NSRect cellFrameAtRow_column(NSInteger row, NSInteger column) const;
  // NO when the point lies on no cell.
  BOOL getRow_column_forPoint(NSInteger* row, NSInteger* column, NSPoint point) const;

  NSCell* selectedCell() const;
  NSInteger selectedRow() const { return mSelected < 0 ? -1 : mSelected / mColumns; }
  NSInteger selectedColumn() const { return mSelected < 0 ? -1 : mSelected % mColumns; }
  NSInteger selectedTag() const;  // -1 without a selection
  // -1 for both clears the selection (refused in radio mode unless empty selection is allowed).
  void selectCellAtRow_column(NSInteger row, NSInteger column);
  // NO, the selection unchanged, when no cell has the tag.
  BOOL selectCellWithTag(NSInteger tag);
  void deselectAllCells();

  id objectValue() const override;
  void setObjectValue(id value) override;
  NSString* stringValue() const override;
  void setStringValue(NSString* string) override;
  double doubleValue() const override;
  void setDoubleValue(double value) override;
  NSInteger integerValue() const override;

  BOOL isFlipped() const override { return YES; }  // row 0 at the top
  void drawRect(NSRect dirtyRect) override;
  void mouseDown(NSEvent* event) override;
  BOOL acceptsFirstMouse(NSEvent*) override { return YES; }

private:
  void resize(NSInteger rows, NSInteger columns, Class cellClass);
  void select(NSInteger index);
  NSInteger indexOf(NSInteger row, NSInteger column) const;

  std::vector<NSCell*> mCells;  // retained, row by row
  NSInteger mRows = 0;
  NSInteger mColumns = 0;
  NSInteger mSelected = -1;
  NSMatrixMode mMode = NSRadioModeMatrix;
  BOOL mAllowsEmptySelection = NO;
  NSSize mCellSize = {100, 18};
  NSSize mIntercellSpacing = {1, 1};
};
