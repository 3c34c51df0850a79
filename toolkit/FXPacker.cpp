#include "toolkit/FXPacker.h"

#include <cstdint>

#include "toolkit/FXApp.h"
#include "toolkit/FXTheme.h"

FXIMPLEMENT(FXPacker, FXComposite, nullptr, 0)
FXIMPLEMENT(FXHorizontalFrame, FXPacker, nullptr, 0)
FXIMPLEMENT(FXVerticalFrame, FXPacker, nullptr, 0)

FXPacker::FXPacker(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl,
                   FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXComposite(p, opts, x, y, w, h), padtop(pt), padbottom(pb), padleft(pl), padright(pr),
      hspacing(hs), vspacing(vs), border(fxframeBorderWidth(opts)) {
  // Widgets are shown from the start; only top-level windows wait for show.
  flags |= FLAG_SHOWN;
  if (app) {
    baseColor = app->getBaseColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    backColor = app->getBaseColor();
    // The line border's colour is the theme's; a packer built before the display opened
    // (no theme yet) takes the shadow colour like the plain theme.
    FXColor c;
    FXTheme* theme = app->getTheme();
    borderColor = theme && theme->getColor(THEMECOLOR_PACKERBORDER, c) ? c : shadowColor;
  }
}

void FXPacker::setFrameStyle(FXuint style) {
  FXuint opts = (options & ~FRAME_MASK) | (style & FRAME_MASK);
  if (opts != options) {
    options = opts;
    border = fxframeBorderWidth(opts);
    recalc();
  }
}

void FXPacker::setPackingHints(FXuint ph) {
  const FXuint kPack = PACK_UNIFORM_HEIGHT | PACK_UNIFORM_WIDTH;
  FXuint opts = (options & ~kPack) | (ph & kPack);
  if (opts != options) {
    options = opts;
    recalc();
  }
}

FXPacking FXPacker::packing() const {
  return {options, border, padleft, padright, padtop, padbottom, hspacing, vspacing};
}

namespace {
FXint maxChild(const FXWindow* p, bool wide) {
  FXint m = 0;
  for (FXWindow* c = p->getFirst(); c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint v = wide ? ((hints & LAYOUT_FIX_WIDTH) ? c->getWidth() : c->getDefaultWidth())
                   : ((hints & LAYOUT_FIX_HEIGHT) ? c->getHeight() : c->getDefaultHeight());
    m = FXMAX(m, v);
  }
  return m;
}
bool fixedX(FXuint hints) { return (hints & LAYOUT_FIX_X) == LAYOUT_FIX_X; }
bool fixedY(FXuint hints) { return (hints & LAYOUT_FIX_Y) == LAYOUT_FIX_Y; }
bool sideways(FXuint hints) { return (hints & LAYOUT_SIDE_LEFT) != 0; }
}  // namespace

FXint fxpackChildWidth(FXWindow* c, const FXPacking& s, FXint uniform) {
  if (c->getLayoutHints() & LAYOUT_FIX_WIDTH) return c->getWidth();
  if (s.options & PACK_UNIFORM_WIDTH) return uniform;
  return c->getDefaultWidth();
}

FXint fxpackChildHeight(FXWindow* c, const FXPacking& s, FXint uniform) {
  if (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) return c->getHeight();
  if (s.options & PACK_UNIFORM_HEIGHT) return uniform;
  return c->getDefaultHeight();
}

FXint fxpackChildHeightFor(FXWindow* c, const FXPacking& s, FXint uniform, FXint width) {
  if (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) return c->getHeight();
  if (s.options & PACK_UNIFORM_HEIGHT) return uniform;
  return c->getHeightForWidth(width);
}

FXint fxpackUniformWidth(const FXWindow* p, const FXPacking& s) {
  return (s.options & PACK_UNIFORM_WIDTH) ? maxChild(p, true) : 0;
}

FXint fxpackUniformHeight(const FXWindow* p, const FXPacking& s) {
  return (s.options & PACK_UNIFORM_HEIGHT) ? maxChild(p, false) : 0;
}

// Walked from the last child: a child stacked on the left or right adds its width to those
// packed after it, one stacked on top or bottom spans them all.
FXint fxpackDefaultWidth(const FXWindow* p, const FXPacking& s) {
  FXint mw = fxpackUniformWidth(p, s);
  FXint wcum = 0, wmax = 0;
  bool any = false;
  for (FXWindow* c = p->getLast(); c; c = c->getPrev()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint w = fxpackChildWidth(c, s, mw);
    if (fixedX(hints)) {
      wmax = FXMAX(wmax, c->getX() + w);
    } else if (sideways(hints)) {
      if (any) wcum += s.hspacing;
      wcum += w;
      any = true;
    } else {
      wcum = FXMAX(wcum, w);
      any = true;
    }
  }
  wcum += s.padleft + s.padright + 2 * s.border;
  return FXMAX(wcum, wmax);
}

FXint fxpackDefaultHeight(const FXWindow* p, const FXPacking& s) {
  FXint mh = fxpackUniformHeight(p, s);
  FXint hcum = 0, hmax = 0;
  bool any = false;
  for (FXWindow* c = p->getLast(); c; c = c->getPrev()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint h = fxpackChildHeight(c, s, mh);
    if (fixedY(hints)) {
      hmax = FXMAX(hmax, c->getY() + h);
    } else if (!sideways(hints)) {
      if (any) hcum += s.vspacing;
      hcum += h;
      any = true;
    } else {
      hcum = FXMAX(hcum, h);
      any = true;
    }
  }
  hcum += s.padtop + s.padbottom + 2 * s.border;
  return FXMAX(hcum, hmax);
}

void fxpackChildren(FXWindow* p, const FXPacking& s) {
  FXint left = s.border + s.padleft;
  FXint right = p->getWidth() - s.border - s.padright;
  FXint top = s.border + s.padtop;
  FXint bottom = p->getHeight() - s.border - s.padbottom;
  FXint mw = fxpackUniformWidth(p, s);
  FXint mh = fxpackUniformHeight(p, s);
  for (FXWindow* c = p->getFirst(); c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint x = c->getX(), y = c->getY();
    FXint w = fxpackChildWidth(c, s, mw);
    FXint h = fxpackChildHeight(c, s, mh);
    if (sideways(hints)) {
      if (hints & LAYOUT_FILL_Y) h = FXMAX(bottom - top, 0);
      if (hints & LAYOUT_FILL_X) w = FXMAX(right - left, 0);
      if (!fixedY(hints)) {
        if (hints & LAYOUT_CENTER_Y)
          y = top + (bottom - top - h) / 2;
        else if (hints & LAYOUT_BOTTOM)
          y = bottom - h;
        else
          y = top;
      }
      if (!fixedX(hints)) {
        if (hints & LAYOUT_SIDE_BOTTOM) {
          x = right - w;
          right -= w + s.hspacing;
        } else {
          x = left;
          left += w + s.hspacing;
        }
      }
    } else {
      if (hints & LAYOUT_FILL_X) w = FXMAX(right - left, 0);
      if (hints & LAYOUT_FILL_Y) h = FXMAX(bottom - top, 0);
      if (!fixedX(hints)) {
        if (hints & LAYOUT_CENTER_X)
          x = left + (right - left - w) / 2;
        else if (hints & LAYOUT_RIGHT)
          x = right - w;
        else
          x = left;
      }
      if (!fixedY(hints)) {
        if (hints & LAYOUT_SIDE_BOTTOM) {
          y = bottom - h;
          bottom -= h + s.vspacing;
        } else {
          y = top;
          top += h + s.vspacing;
        }
      }
    }
    c->position(x, y, w, h);
  }
}

FXint FXPacker::getDefaultWidth() { return fxpackDefaultWidth(this, packing()); }

FXint FXPacker::getDefaultHeight() { return fxpackDefaultHeight(this, packing()); }

void FXPacker::layout() {
  fxpackChildren(this, packing());
  FXComposite::layout();
}

namespace {
// Row (horizontal) and column layouts are one routine with the axes swapped: along the
// main axis the children follow one another (those aligned to the far end from there),
// FILL children share what their defaults leave over; across it they fill or align.
struct Axis {
  bool row;
  FXuint mainFill() const { return row ? LAYOUT_FILL_X : LAYOUT_FILL_Y; }
  FXuint crossFill() const { return row ? LAYOUT_FILL_Y : LAYOUT_FILL_X; }
  FXuint mainEnd() const { return row ? LAYOUT_RIGHT : LAYOUT_BOTTOM; }
  FXuint crossEnd() const { return row ? LAYOUT_BOTTOM : LAYOUT_RIGHT; }
  FXuint crossCenter() const { return row ? LAYOUT_CENTER_Y : LAYOUT_CENTER_X; }
  bool mainFixed(FXuint h) const { return row ? fixedX(h) : fixedY(h); }
  bool crossFixed(FXuint h) const { return row ? fixedY(h) : fixedX(h); }
  FXint spacing(const FXPacking& s) const { return row ? s.hspacing : s.vspacing; }
  FXint mainSize(FXWindow* c, const FXPacking& s, FXint mw, FXint mh) const {
    return row ? fxpackChildWidth(c, s, mw) : fxpackChildHeight(c, s, mh);
  }
  FXint crossSize(FXWindow* c, const FXPacking& s, FXint mw, FXint mh) const {
    return row ? fxpackChildHeight(c, s, mh) : fxpackChildWidth(c, s, mw);
  }
  FXint mainPos(FXWindow* c) const { return row ? c->getX() : c->getY(); }
  FXint crossPos(FXWindow* c) const { return row ? c->getY() : c->getX(); }
  FXint mainPads(const FXPacking& s) const {
    return row ? s.padleft + s.padright : s.padtop + s.padbottom;
  }
  FXint crossPads(const FXPacking& s) const {
    return row ? s.padtop + s.padbottom : s.padleft + s.padright;
  }
};

FXint lineMainDefault(const FXWindow* p, const FXPacking& s, Axis ax) {
  FXint mw = fxpackUniformWidth(p, s), mh = fxpackUniformHeight(p, s);
  FXint sum = 0, fixedmax = 0, n = 0;
  for (FXWindow* c = p->getFirst(); c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint v = ax.mainSize(c, s, mw, mh);
    if (ax.mainFixed(c->getLayoutHints())) {
      fixedmax = FXMAX(fixedmax, ax.mainPos(c) + v);
    } else {
      sum += v;
      n++;
    }
  }
  if (n > 1) sum += (n - 1) * ax.spacing(s);
  sum += ax.mainPads(s) + 2 * s.border;
  return FXMAX(sum, fixedmax);
}

FXint lineCrossDefault(const FXWindow* p, const FXPacking& s, Axis ax) {
  FXint mw = fxpackUniformWidth(p, s), mh = fxpackUniformHeight(p, s);
  FXint m = 0;
  for (FXWindow* c = p->getFirst(); c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint v = ax.crossSize(c, s, mw, mh);
    if (ax.crossFixed(c->getLayoutHints())) v += ax.crossPos(c);
    m = FXMAX(m, v);
  }
  return m + ax.crossPads(s) + 2 * s.border;
}

void lineLayout(FXWindow* p, const FXPacking& s, Axis ax) {
  FXint lo = s.border + (ax.row ? s.padleft : s.padtop);
  FXint hi = (ax.row ? p->getWidth() - s.padright : p->getHeight() - s.padbottom) - s.border;
  FXint clo = s.border + (ax.row ? s.padtop : s.padleft);
  FXint chi = (ax.row ? p->getHeight() - s.padbottom : p->getWidth() - s.padright) - s.border;
  FXint mw = fxpackUniformWidth(p, s), mh = fxpackUniformHeight(p, s);
  FXint gap = ax.spacing(s);
  auto widthOf = [&](FXWindow* c) {
    return (c->getLayoutHints() & LAYOUT_FILL_X) ? FXMAX(chi - clo, 0) : fxpackChildWidth(c, s, mw);
  };
  auto mainOf = [&](FXWindow* c) {
    return ax.row ? fxpackChildWidth(c, s, mw) : fxpackChildHeightFor(c, s, mh, widthOf(c));
  };
  FXint sum = 0, n = 0, nfill = 0, sumfill = 0;
  for (FXWindow* c = p->getFirst(); c; c = c->getNext()) {
    if (!c->shown() || ax.mainFixed(c->getLayoutHints())) continue;
    const FXint v = mainOf(c);
    sum += v;
    n++;
    if (c->getLayoutHints() & ax.mainFill()) {
      nfill++;
      sumfill += v;
    }
  }
  const FXint room = hi - lo - sum - (n > 1 ? (n - 1) * gap : 0);
  FXint extra = FXMAX(room, 0);
  FXint share = nfill ? extra / nfill : 0;
  FXint rest = nfill ? extra % nfill : 0;
  // Too little room: the filling children give it up in proportion to their sizes, as
  // FOX does, so that a wide wrapping text is narrowed to the frame instead of cut.
  const FXint kept = room < 0 && sumfill > 0 ? FXMAX(sumfill + room, 0) : sumfill;
  FXint carry = 0;
  for (FXWindow* c = p->getFirst(); c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint m = ax.mainPos(c), k = ax.crossPos(c);
    FXint ms = mainOf(c);
    if (!ax.mainFixed(hints) && (hints & ax.mainFill())) {
      if (kept != sumfill) {
        const FXlong t = static_cast<FXlong>(ms) * kept + carry;
        ms = static_cast<FXint>(t / sumfill);
        carry = static_cast<FXint>(t % sumfill);
      } else {
        ms += share;
        if (rest > 0) {
          ms++;
          rest--;
        }
      }
    }
    FXint cs = ax.row ? fxpackChildHeightFor(c, s, mh, ms) : widthOf(c);
    if (hints & ax.crossFill()) cs = FXMAX(chi - clo, 0);
    if (!ax.crossFixed(hints)) {
      if (hints & ax.crossCenter())
        k = clo + (chi - clo - cs) / 2;
      else if (hints & ax.crossEnd())
        k = chi - cs;
      else
        k = clo;
    }
    if (!ax.mainFixed(hints)) {
      if (hints & ax.mainEnd()) {
        m = hi - ms;
        hi -= ms + gap;
      } else {
        m = lo;
        lo += ms + gap;
      }
    }
    if (ax.row)
      c->position(m, k, ms, cs);
    else
      c->position(k, m, cs, ms);
  }
}
}  // namespace

FXHorizontalFrame::FXHorizontalFrame(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w,
                                     FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs,
                                     FXint vs)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {}

FXint FXHorizontalFrame::getDefaultWidth() { return lineMainDefault(this, packing(), {true}); }

FXint FXHorizontalFrame::getDefaultHeight() { return lineCrossDefault(this, packing(), {true}); }

void FXHorizontalFrame::layout() {
  lineLayout(this, packing(), {true});
  FXComposite::layout();
}

FXVerticalFrame::FXVerticalFrame(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h,
                                 FXint pl, FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {}

FXint FXVerticalFrame::getDefaultWidth() { return lineCrossDefault(this, packing(), {false}); }

FXint FXVerticalFrame::getDefaultHeight() { return lineMainDefault(this, packing(), {false}); }

void FXVerticalFrame::layout() {
  lineLayout(this, packing(), {false});
  FXComposite::layout();
}

void fxsetCurrentPanel(FXWindow* chooser, FXint& current, FXint panel, FXint count, bool notify) {
  if (panel < 0 || panel >= count) return;
  if (panel != current) {
    current = panel;
    chooser->recalc();
    chooser->update();
  }
  if (notify && chooser->getTarget())
    chooser->getTarget()->handle(chooser, FXSEL(SEL_COMMAND, chooser->getSelector()),
                                 fxintToData(panel));
}

long fxupdateOpenPanel(FXWindow* chooser, FXObject* sender, FXint panel, FXint current) {
  if (!sender) return 0;
  FXSelector check = panel == current ? FXWindow::ID_CHECK : FXWindow::ID_UNCHECK;
  sender->handle(chooser, FXSEL(SEL_COMMAND, check), nullptr);
  return 1;
}
