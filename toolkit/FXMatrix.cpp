#include "toolkit/FXMatrix.h"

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
  FXPackSpec spec = packSpec();
  FXint mw = fxpackUniformWidth(this, spec), mh = fxpackUniformHeight(this, spec);
  FXint i = 0, r, c;
  for (FXWindow* w = getFirst(); w; w = w->getNext()) {
    if (!w->shown()) continue;
    cellOf(i++, r, c);
    FXuint hints = w->getLayoutHints();
    g.colw[c] = FXMAX(g.colw[c], fxpackChildWidth(w, spec, mw));
    g.rowh[r] = FXMAX(g.rowh[r], fxpackChildHeight(w, spec, mh));
    if (hints & LAYOUT_FILL_COLUMN) g.colfill[c] = true;
    if (hints & LAYOUT_FILL_ROW) g.rowfill[r] = true;
  }
  return g;
}

FXint FXMatrix::getDefaultWidth() {
  Grid g = measure();
  FXint w = 0;
  for (FXint c = 0; c < g.cols; ++c) w += g.colw[c];
  if (g.cols > 1) w += (g.cols - 1) * hspacing;
  return w + padleft + padright + 2 * border;
}

FXint FXMatrix::getDefaultHeight() {
  Grid g = measure();
  FXint h = 0;
  for (FXint r = 0; r < g.rows; ++r) h += g.rowh[r];
  if (g.rows > 1) h += (g.rows - 1) * vspacing;
  return h + padtop + padbottom + 2 * border;
}

namespace {
// Shares extra pixels among the stretchable slots evenly, the remainder to the first ones;
// a shortfall is never taken from the slots.
void share(std::vector<FXint>& sizes, const std::vector<bool>& fill, FXint extra) {
  FXint n = 0;
  for (bool f : fill)
    if (f) ++n;
  if (n == 0 || extra <= 0) return;
  FXint each = extra / n, rest = extra % n;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (!fill[i]) continue;
    sizes[i] += each + (rest > 0 ? 1 : 0);
    if (rest > 0) --rest;
  }
}
}  // namespace

void FXMatrix::layout() {
  Grid g = measure();
  FXint left = border + padleft, top = border + padtop;
  FXint availw = width - left - border - padright, availh = height - top - border - padbottom;
  FXint sumw = 0, sumh = 0;
  for (FXint c = 0; c < g.cols; ++c) sumw += g.colw[c];
  for (FXint r = 0; r < g.rows; ++r) sumh += g.rowh[r];
  if (g.cols > 1) sumw += (g.cols - 1) * hspacing;
  if (g.rows > 1) sumh += (g.rows - 1) * vspacing;
  share(g.colw, g.colfill, availw - sumw);
  share(g.rowh, g.rowfill, availh - sumh);
  std::vector<FXint> colx(g.cols), rowy(g.rows);
  for (FXint c = 0, x = left; c < g.cols; ++c) {
    colx[c] = x;
    x += g.colw[c] + hspacing;
  }
  for (FXint r = 0, y = top; r < g.rows; ++r) {
    rowy[r] = y;
    y += g.rowh[r] + vspacing;
  }
  FXPackSpec spec = packSpec();
  FXint mw = fxpackUniformWidth(this, spec), mh = fxpackUniformHeight(this, spec);
  FXint i = 0, r, c;
  for (FXWindow* w = getFirst(); w; w = w->getNext()) {
    if (!w->shown()) continue;
    cellOf(i++, r, c);
    FXuint hints = w->getLayoutHints();
    FXint cw = g.colw[c], ch = g.rowh[r];
    FXint ww = (hints & LAYOUT_FILL_X) ? cw : FXMIN(fxpackChildWidth(w, spec, mw), cw);
    FXint hh = (hints & LAYOUT_FILL_Y) ? ch : FXMIN(fxpackChildHeight(w, spec, mh), ch);
    FXint x = colx[c], y = rowy[r];
    if (!(hints & LAYOUT_FILL_X)) {
      if ((hints & LAYOUT_FIX_X) == LAYOUT_CENTER_X)
        x += (cw - ww) / 2;
      else if ((hints & LAYOUT_FIX_X) == LAYOUT_RIGHT)
        x += cw - ww;
    }
    if (!(hints & LAYOUT_FILL_Y)) {
      if ((hints & LAYOUT_FIX_Y) == LAYOUT_CENTER_Y)
        y += (ch - hh) / 2;
      else if ((hints & LAYOUT_FIX_Y) == LAYOUT_BOTTOM)
        y += ch - hh;
    }
    w->position(x, y, ww, hh);
  }
  FXComposite::layout();
}

void FXMatrix::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXWindow::paint(dc, x, y, w, h);
  fxdrawFrame(dc, options, {baseColor, hiliteColor, shadowColor, borderColor}, 0, 0, width,
              height, app ? app->getTheme() : nullptr);
}
