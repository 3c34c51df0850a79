// Matrices: a packer that places its shown children in a grid. MATRIX_BY_ROWS fixes the
// number of rows (children fill a column top to bottom, then the next column);
// MATRIX_BY_COLUMNS fixes the number of columns (children fill a row left to right, then
// the next row). Each column is as wide as its widest child, each row as high as its
// highest; columns holding a LAYOUT_FILL_COLUMN child and rows holding a LAYOUT_FILL_ROW
// child share the space left over. Inside its cell a child fills, centres or aligns by
// its own layout hints.
#pragma once

#include <vector>

#include "toolkit/FXPacker.h"

enum : FXuint { MATRIX_BY_ROWS = 0, MATRIX_BY_COLUMNS = 0x00020000 };

class FXMatrix : public FXPacker {
  FXDECLARE(FXMatrix)
public:
  FXMatrix(FXWindow* parent, FXint n = 1, FXuint opts = MATRIX_BY_ROWS, FXint x = 0, FXint y = 0,
           FXint w = 0, FXint h = 0, FXint pl = DEFAULT_SPACING, FXint pr = DEFAULT_SPACING,
           FXint pt = DEFAULT_SPACING, FXint pb = DEFAULT_SPACING, FXint hs = DEFAULT_SPACING,
           FXint vs = DEFAULT_SPACING);

  FXint getDefaultWidth() override;
  FXint getDefaultHeight() override;
  void layout() override;
  // The frame's back colour and border, like every packer.
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override;

  void setMatrixStyle(FXuint style);
  FXuint getMatrixStyle() const { return options & MATRIX_BY_COLUMNS; }
  bool byColumns() const { return (options & MATRIX_BY_COLUMNS) != 0; }
  // The fixed count: rows for MATRIX_BY_ROWS, columns for MATRIX_BY_COLUMNS (at least 1).
  void setNumRows(FXint nr);
  void setNumColumns(FXint nc);
  // The grid's current rows and columns, from the fixed count and the shown children.
  FXint getNumRows() const;
  FXint getNumColumns() const;
  // The shown child at a cell (null when the cell is empty).
  FXWindow* childAtRowCol(FXint r, FXint c) const;
  FXint rowOfChild(const FXWindow* child) const;
  FXint colOfChild(const FXWindow* child) const;

protected:
  FXMatrix() = default;
  struct Grid {
    FXint rows = 0, cols = 0;
    std::vector<FXint> colw, rowh;
    std::vector<bool> colfill, rowfill;
    // The packing rules and uniform child sizes the grid was measured with.
    FXPacking pack{};
    FXint uniformw = 0, uniformh = 0;
  };
  // Sizes of the columns and rows from the children's wishes.
  Grid measure() const;
  FXint shownCount() const;
  void cellOf(FXint index, FXint& r, FXint& c) const;
  // Calls f(child, row, column) for each shown child in order.
  template <class F>
  void eachCell(F&& f) const {
    FXint i = 0, r, c;
    for (FXWindow* w = getFirst(); w; w = w->getNext()) {
      if (!w->shown()) continue;
      cellOf(i++, r, c);
      f(w, r, c);
    }
  }
  // The cell of a shown child; false for a hidden child or a stranger.
  bool cellOfChild(const FXWindow* child, FXint& r, FXint& c) const;

  FXint num = 1;
};
