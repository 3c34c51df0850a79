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

FXint FXPacker::childWidth(FXWindow* c, FXint uniform) const {
  if (c->getLayoutHints() & LAYOUT_FIX_WIDTH) return c->getWidth();
  if (options & PACK_UNIFORM_WIDTH) return uniform;
  return c->getDefaultWidth();
}

FXint FXPacker::childHeight(FXWindow* c, FXint uniform) const {
  if (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) return c->getHeight();
  if (options & PACK_UNIFORM_HEIGHT) return uniform;
  return c->getDefaultHeight();
}

namespace {
bool fixedX(FXuint hints) { return (hints & LAYOUT_FIX_X) == LAYOUT_FIX_X; }
bool fixedY(FXuint hints) { return (hints & LAYOUT_FIX_Y) == LAYOUT_FIX_Y; }
bool sideways(FXuint hints) { return (hints & LAYOUT_SIDE_LEFT) != 0; }
}  // namespace

// Walked from the last child: a child stacked on the left or right adds its width to those
// packed after it, one stacked on top or bottom spans them all.
FXint FXPacker::getDefaultWidth() {
  FXint mw = (options & PACK_UNIFORM_WIDTH) ? maxChildWidth() : 0;
  FXint wcum = 0, wmax = 0;
  bool any = false;
  for (FXWindow* c = last; c; c = c->getPrev()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint w = childWidth(c, mw);
    if (fixedX(hints)) {
      wmax = FXMAX(wmax, c->getX() + w);
    } else if (sideways(hints)) {
      if (any) wcum += hspacing;
      wcum += w;
      any = true;
    } else {
      wcum = FXMAX(wcum, w);
      any = true;
    }
  }
  wcum += padleft + padright + 2 * border;
  return FXMAX(wcum, wmax);
}

FXint FXPacker::getDefaultHeight() {
  FXint mh = (options & PACK_UNIFORM_HEIGHT) ? maxChildHeight() : 0;
  FXint hcum = 0, hmax = 0;
  bool any = false;
  for (FXWindow* c = last; c; c = c->getPrev()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint h = childHeight(c, mh);
    if (fixedY(hints)) {
      hmax = FXMAX(hmax, c->getY() + h);
    } else if (!sideways(hints)) {
      if (any) hcum += vspacing;
      hcum += h;
      any = true;
    } else {
      hcum = FXMAX(hcum, h);
      any = true;
    }
  }
  hcum += padtop + padbottom + 2 * border;
  return FXMAX(hcum, hmax);
}

void FXPacker::layout() {
  FXint left = border + padleft;
  FXint right = width - border - padright;
  FXint top = border + padtop;
  FXint bottom = height - border - padbottom;
  FXint mw = (options & PACK_UNIFORM_WIDTH) ? maxChildWidth() : 0;
  FXint mh = (options & PACK_UNIFORM_HEIGHT) ? maxChildHeight() : 0;
  for (FXWindow* c = first; c; c = c->getNext()) {
    if (!c->shown()) continue;
    FXuint hints = c->getLayoutHints();
    FXint x = c->getX(), y = c->getY();
    FXint w = childWidth(c, mw);
    FXint h = childHeight(c, mh);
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
          right -= w + hspacing;
        } else {
          x = left;
          left += w + hspacing;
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
          bottom -= h + vspacing;
        } else {
          y = top;
          top += h + vspacing;
        }
      }
    }
    c->position(x, y, w, h);
  }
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
