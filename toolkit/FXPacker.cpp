#include "toolkit/FXPacker.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXTheme.h"

FXIMPLEMENT(FXPacker, FXComposite, nullptr, 0)
FXIMPLEMENT(FXHorizontalFrame, FXPacker, nullptr, 0)
FXIMPLEMENT(FXVerticalFrame, FXPacker, nullptr, 0)

FXPacker::FXPacker(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl,
                   FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXComposite(p, opts, x, y, w, h), padtop(pt), padbottom(pb), padleft(pl), padright(pr),
      hspacing(hs), vspacing(vs), border(fxframeBorderWidth(opts)) {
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

FXPackSpec FXPacker::packSpec() const {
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

FXint fxpackChildWidth(FXWindow* c, const FXPackSpec& s, FXint uniform) {
  if (c->getLayoutHints() & LAYOUT_FIX_WIDTH) return c->getWidth();
  if (s.options & PACK_UNIFORM_WIDTH) return uniform;
  return c->getDefaultWidth();
}

FXint fxpackChildHeight(FXWindow* c, const FXPackSpec& s, FXint uniform) {
  if (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) return c->getHeight();
  if (s.options & PACK_UNIFORM_HEIGHT) return uniform;
  return c->getDefaultHeight();
}

FXint fxpackUniformWidth(const FXWindow* p, const FXPackSpec& s) {
  return (s.options & PACK_UNIFORM_WIDTH) ? maxChild(p, true) : 0;
}

FXint fxpackUniformHeight(const FXWindow* p, const FXPackSpec& s) {
  return (s.options & PACK_UNIFORM_HEIGHT) ? maxChild(p, false) : 0;
}

// Walked from the last child: a child stacked on the left or right adds its width to those
// packed after it, one stacked on top or bottom spans them all.
FXint fxpackDefaultWidth(const FXWindow* p, const FXPackSpec& s) {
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

FXint fxpackDefaultHeight(const FXWindow* p, const FXPackSpec& s) {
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

void fxpackChildren(FXWindow* p, const FXPackSpec& s) {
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

FXint FXPacker::childWidth(FXWindow* c, FXint uniform) const {
  return fxpackChildWidth(c, packSpec(), uniform);
}

FXint FXPacker::childHeight(FXWindow* c, FXint uniform) const {
  return fxpackChildHeight(c, packSpec(), uniform);
}

FXint FXPacker::getDefaultWidth() { return fxpackDefaultWidth(this, packSpec()); }

FXint FXPacker::getDefaultHeight() { return fxpackDefaultHeight(this, packSpec()); }

void FXPacker::layout() {
  fxpackChildren(this, packSpec());
  FXComposite::layout();
}

FXHorizontalFrame::FXHorizontalFrame(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w,
                                     FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs,
                                     FXint vs)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {}

FXint FXHorizontalFrame::getDefaultWidth() {
  FXint mw = (options & PACK_UNIFORM_WIDTH) ? maxChildWidth() : 0;
  FXint sum = 0, wmax = 0, n = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint w = childWidth(c, mw);
    if (fixedX(c->getLayoutHints()))
      wmax = FXMAX(wmax, c->getX() + w);
    else {
      sum += w;
      n++;
    }
  }
  if (n > 1) sum += (n - 1) * hspacing;
  sum += padleft + padright + 2 * border;
  return FXMAX(sum, wmax);
}

FXint FXHorizontalFrame::getDefaultHeight() {
  FXint mh = (options & PACK_UNIFORM_HEIGHT) ? maxChildHeight() : 0;
  FXint hmax = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint h = childHeight(c, mh);
    if (fixedY(c->getLayoutHints())) h += c->getY();
    hmax = FXMAX(hmax, h);
  }
  return hmax + padtop + padbottom + 2 * border;
}

void FXHorizontalFrame::layout() {
  FXint left = border + padleft;
  FXint right = width - border - padright;
  FXint top = border + padtop;
  FXint bottom = height - border - padbottom;
  FXint mw = (options & PACK_UNIFORM_WIDTH) ? maxChildWidth() : 0;
  FXint mh = (options & PACK_UNIFORM_HEIGHT) ? maxChildHeight() : 0;
  // What the FILL_X children share: the width their defaults leave over.
  FXint sum = 0, n = 0, nfill = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown() || fixedX(c->getLayoutHints())) continue;
    sum += childWidth(c, mw);
    n++;
    if (c->getLayoutHints() & LAYOUT_FILL_X) nfill++;
  }
  FXint extra = right - left - sum - (n > 1 ? (n - 1) * hspacing : 0);
  if (extra < 0) extra = 0;
  FXint share = nfill ? extra / nfill : 0;
  FXint rest = nfill ? extra % nfill : 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint x = c->getX(), y = c->getY();
    FXint w = childWidth(c, mw);
    FXint h = childHeight(c, mh);
    if (!fixedX(hints) && (hints & LAYOUT_FILL_X)) {
      w += share;
      if (rest > 0) {
        w++;
        rest--;
      }
    }
    if (hints & LAYOUT_FILL_Y) h = FXMAX(bottom - top, 0);
    if (!fixedY(hints)) {
      if (hints & LAYOUT_CENTER_Y)
        y = top + (bottom - top - h) / 2;
      else if (hints & LAYOUT_BOTTOM)
        y = bottom - h;
      else
        y = top;
    }
    if (!fixedX(hints)) {
      if (hints & LAYOUT_RIGHT) {
        x = right - w;
        right -= w + hspacing;
      } else {
        x = left;
        left += w + hspacing;
      }
    }
    c->position(x, y, w, h);
  }
  FXComposite::layout();
}

FXVerticalFrame::FXVerticalFrame(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h,
                                 FXint pl, FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, hs, vs) {}

FXint FXVerticalFrame::getDefaultWidth() {
  FXint mw = (options & PACK_UNIFORM_WIDTH) ? maxChildWidth() : 0;
  FXint wmax = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint w = childWidth(c, mw);
    if (fixedX(c->getLayoutHints())) w += c->getX();
    wmax = FXMAX(wmax, w);
  }
  return wmax + padleft + padright + 2 * border;
}

FXint FXVerticalFrame::getDefaultHeight() {
  FXint mh = (options & PACK_UNIFORM_HEIGHT) ? maxChildHeight() : 0;
  FXint sum = 0, hmax = 0, n = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXint h = childHeight(c, mh);
    if (fixedY(c->getLayoutHints()))
      hmax = FXMAX(hmax, c->getY() + h);
    else {
      sum += h;
      n++;
    }
  }
  if (n > 1) sum += (n - 1) * vspacing;
  sum += padtop + padbottom + 2 * border;
  return FXMAX(sum, hmax);
}

void FXVerticalFrame::layout() {
  FXint left = border + padleft;
  FXint right = width - border - padright;
  FXint top = border + padtop;
  FXint bottom = height - border - padbottom;
  FXint mw = (options & PACK_UNIFORM_WIDTH) ? maxChildWidth() : 0;
  FXint mh = (options & PACK_UNIFORM_HEIGHT) ? maxChildHeight() : 0;
  FXint sum = 0, n = 0, nfill = 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown() || fixedY(c->getLayoutHints())) continue;
    sum += childHeight(c, mh);
    n++;
    if (c->getLayoutHints() & LAYOUT_FILL_Y) nfill++;
  }
  FXint extra = bottom - top - sum - (n > 1 ? (n - 1) * vspacing : 0);
  if (extra < 0) extra = 0;
  FXint share = nfill ? extra / nfill : 0;
  FXint rest = nfill ? extra % nfill : 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint x = c->getX(), y = c->getY();
    FXint w = childWidth(c, mw);
    FXint h = childHeight(c, mh);
    if (!fixedY(hints) && (hints & LAYOUT_FILL_Y)) {
      h += share;
      if (rest > 0) {
        h++;
        rest--;
      }
    }
    if (hints & LAYOUT_FILL_X) w = FXMAX(right - left, 0);
    if (!fixedX(hints)) {
      if (hints & LAYOUT_CENTER_X)
        x = left + (right - left - w) / 2;
      else if (hints & LAYOUT_RIGHT)
        x = right - w;
      else
        x = left;
    }
    if (!fixedY(hints)) {
      if (hints & LAYOUT_BOTTOM) {
        y = bottom - h;
        bottom -= h + vspacing;
      } else {
        y = top;
        top += h + vspacing;
      }
    }
    c->position(x, y, w, h);
  }
  FXComposite::layout();
}
