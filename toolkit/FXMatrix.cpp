#include "toolkit/FXMatrix.h"

#include <algorithm>

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"

FXIMPLEMENT(FXMatrix, FXPacker, nullptr, 0)

FXMatrix::FXMatrix(FXWindow* p, FXint n, FXuint opts, FXint x, FXint y, FXint w, FXint h,
                   FXint pl, FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, hs, vs), num(FXMAX(n, 1)) {}

void FXMatrix::setMatrixStyle(FXuint style) {
  FXuint opts = (options & ~MATRIX_BY_COLUMNS) | (style & MATRIX_BY_COLUMNS);
  if (opts == options) return;
  options = opts;
  recalc();
}

void FXMatrix::setNumRows(FXint nr) {
  if (byColumns() || nr < 1 || nr == num) return;
  num = nr;
  recalc();
}

void FXMatrix::setNumColumns(FXint nc) {
  if (!byColumns() || nc < 1 || nc == num) return;
  num = nc;
  recalc();
}

FXint FXMatrix::shownCount() const {
  FXint n = 0;
  for (FXWindow* c = getFirst(); c; c = c->getNext())
    if (c->shown()) ++n;
  return n;
}

FXint FXMatrix::getNumRows() const {
  FXint n = shownCount();
  if (!byColumns()) return FXMIN(num, n);
  return (n + num - 1) / num;
}

FXint FXMatrix::getNumColumns() const {
  FXint n = shownCount();
  if (byColumns()) return FXMIN(num, n);
  return (n + num - 1) / num;
}

void FXMatrix::cellOf(FXint index, FXint& r, FXint& c) const {
  if (byColumns()) {
    r = index / num;
    c = index % num;
  } else {
    r = index % num;
    c = index / num;
  }
}

FXWindow* FXMatrix::childAtRowCol(FXint r, FXint c) const {
  FXint i = 0, rr, cc;
  for (FXWindow* w = getFirst(); w; w = w->getNext()) {
    if (!w->shown()) continue;
    cellOf(i++, rr, cc);
    if (rr == r && cc == c) return w;
  }
  return nullptr;
}

bool FXMatrix::cellOfChild(const FXWindow* child, FXint& r, FXint& c) const {
  FXint i = 0;
  for (FXWindow* w = getFirst(); w; w = w->getNext()) {
    if (!w->shown()) continue;
    if (w == child) {
      cellOf(i, r, c);
      return true;
    }
    ++i;
  }
  return false;
}

FXint FXMatrix::rowOfChild(const FXWindow* child) const {
  FXint r, c;
  return cellOfChild(child, r, c) ? r : -1;
}

FXint FXMatrix::colOfChild(const FXWindow* child) const {
  FXint r, c;
  return cellOfChild(child, r, c) ? c : -1;
}

FXMatrix::Grid FXMatrix::measure() const {
  Grid g;
  g.rows = getNumRows();
  g.cols = getNumColumns();
  g.colw.assign(g.cols, 0);
  g.rowh.assign(g.rows, 0);
  g.colfill.assign(g.cols, false);
  g.rowfill.assign(g.rows, false);
  g.pack = packing();
  g.uniformw = fxpackUniformWidth(this, g.pack);
  g.uniformh = fxpackUniformHeight(this, g.pack);
  eachCell([&](FXWindow* w, FXint r, FXint c) {
    FXuint hints = w->getLayoutHints();
    g.colw[c] = FXMAX(g.colw[c], fxpackChildWidth(w, g.pack, g.uniformw));
    g.rowh[r] = FXMAX(g.rowh[r], fxpackChildHeight(w, g.pack, g.uniformh));
    if (hints & LAYOUT_FILL_COLUMN) g.colfill[c] = true;
    if (hints & LAYOUT_FILL_ROW) g.rowfill[r] = true;
  });
  return g;
}

namespace {
// The length of slots side by side with spacing between neighbours.
FXint span(const std::vector<FXint>& sizes, FXint spacing) {
  FXint len = 0;
  for (FXint s : sizes) len += s;
  if (sizes.size() > 1) len += static_cast<FXint>(sizes.size() - 1) * spacing;
  return len;
}

// Where each slot starts when the first starts at first.
std::vector<FXint> starts(const std::vector<FXint>& sizes, FXint first, FXint spacing) {
  std::vector<FXint> at(sizes.size());
  FXint pos = first;
  for (size_t i = 0; i < sizes.size(); ++i) {
    at[i] = pos;
    pos += sizes[i] + spacing;
  }
  return at;
}

// Shares extra pixels among the stretchable slots evenly, the remainder to the first ones.
// A shortfall is taken from the stretchable slots in proportion to their sizes, as FOX
// does, so that a column of wrapping text is narrowed to the matrix instead of cut.
void share(std::vector<FXint>& sizes, const std::vector<bool>& fill, FXint extra) {
  FXint n = 0, sumfill = 0;
  for (size_t i = 0; i < sizes.size(); ++i)
    if (fill[i]) {
      ++n;
      sumfill += sizes[i];
    }
  if (n == 0 || extra == 0) return;
  if (extra < 0) {
    if (sumfill <= 0) return;
    const FXlong kept = FXMAX(sumfill + extra, 0);
    FXlong carry = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      if (!fill[i]) continue;
      const FXlong t = static_cast<FXlong>(sizes[i]) * kept + carry;
      sizes[i] = static_cast<FXint>(t / sumfill);
      carry = t % sumfill;
    }
    return;
  }
  FXint each = extra / n, rest = extra % n;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (!fill[i]) continue;
    sizes[i] += each + (rest > 0 ? 1 : 0);
    if (rest > 0) --rest;
  }
}

// A child's size and place along one direction inside its cell: the whole cell when it
// fills, else its own wish (at most the cell) aligned by the direction's hints.
void place(FXuint hints, FXuint fill, FXuint fix, FXuint center, FXuint far, FXint cell,
           FXint wish, FXint& pos, FXint& size) {
  if (hints & fill) {
    size = cell;
    return;
  }
  size = FXMIN(wish, cell);
  if ((hints & fix) == center)
    pos += (cell - size) / 2;
  else if ((hints & fix) == far)
    pos += cell - size;
}
}  // namespace

FXint FXMatrix::getDefaultWidth() {
  return span(measure().colw, hspacing) + padleft + padright + 2 * border;
}

FXint FXMatrix::getDefaultHeight() {
  return span(measure().rowh, vspacing) + padtop + padbottom + 2 * border;
}

void FXMatrix::layout() {
  Grid g = measure();
  FXint left = border + padleft, top = border + padtop;
  FXint availw = width - left - border - padright, availh = height - top - border - padbottom;
  share(g.colw, g.colfill, availw - span(g.colw, hspacing));
  // Each row is as high as its cells need at the widths they now get: wrapped text in a
  // narrowed column takes more lines.
  auto widthIn = [&](FXWindow* w, FXint c) {
    return (w->getLayoutHints() & LAYOUT_FILL_X)
               ? g.colw[c]
               : FXMIN(fxpackChildWidth(w, g.pack, g.uniformw), g.colw[c]);
  };
  std::fill(g.rowh.begin(), g.rowh.end(), 0);
  eachCell([&](FXWindow* w, FXint r, FXint c) {
    g.rowh[r] = FXMAX(g.rowh[r], fxpackChildHeightFor(w, g.pack, g.uniformh, widthIn(w, c)));
  });
  share(g.rowh, g.rowfill, availh - span(g.rowh, vspacing));
  std::vector<FXint> colx = starts(g.colw, left, hspacing), rowy = starts(g.rowh, top, vspacing);
  eachCell([&](FXWindow* w, FXint r, FXint c) {
    FXuint hints = w->getLayoutHints();
    FXint x = colx[c], y = rowy[r], ww, hh;
    place(hints, LAYOUT_FILL_X, LAYOUT_FIX_X, LAYOUT_CENTER_X, LAYOUT_RIGHT, g.colw[c],
          fxpackChildWidth(w, g.pack, g.uniformw), x, ww);
    place(hints, LAYOUT_FILL_Y, LAYOUT_FIX_Y, LAYOUT_CENTER_Y, LAYOUT_BOTTOM, g.rowh[r],
          fxpackChildHeightFor(w, g.pack, g.uniformh, ww), y, hh);
    w->position(x, y, ww, hh);
  });
  FXComposite::layout();
}

void FXMatrix::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXWindow::paint(dc, x, y, w, h);
  fxdrawFrame(dc, options, {baseColor, hiliteColor, shadowColor, borderColor}, 0, 0, width,
              height, app ? app->getTheme() : nullptr);
}
