/*
 * Stacks its children in one rectangle and shows the one at index current. The two default sizes
 * share panelsExtent, to which they pass a collapse bit from options and a function that measures
 * one child. An open command becomes a panel index and goes through setCurrent to
 * fxsetCurrentPanel, together with current and the child count as the bound. Show and hide are
 * called from layout, which compares each child's place with current.
 */
#include "toolkit/FXSwitcher.h"

#include "toolkit/FXApp.h"
#include "toolkit/FXDC.h"

// clang-format off
const FXMapEntry FXSwitcherMap[] = {
  FXMAPFUNCS(SEL_COMMAND, FXSwitcher::ID_OPEN_FIRST, FXSwitcher::ID_OPEN_LAST, FXSwitcher::onCmdOpen),
  FXMAPFUNCS(SEL_UPDATE,  FXSwitcher::ID_OPEN_FIRST, FXSwitcher::ID_OPEN_LAST, FXSwitcher::onUpdOpen),
};
// clang-format on
FXIMPLEMENT(FXSwitcher, FXPacker, FXSwitcherMap, ARRAYNUMBER(FXSwitcherMap))

FXSwitcher::FXSwitcher(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h, FXint pl,
                       FXint pr, FXint pt, FXint pb)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, 0, 0) {}

namespace {
// A child with a fixed width counts with the width it has now; the others are asked for their
// default.
FXint childWidth(FXWindow* c) {
  return (c->getLayoutHints() & LAYOUT_FIX_WIDTH) ? c->getWidth() : c->getDefaultWidth();
}
FXint childHeight(FXWindow* c) {
  return (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? c->getHeight() : c->getDefaultHeight();
}
}  // namespace

// Hidden panels count too: the switcher hides them itself, and the size must not jump when
// the current panel changes.
FXint FXSwitcher::panelsExtent(bool collapsed, FXint (*size)(FXWindow*)) const {
  if (collapsed) {
    // With no child at current the extent is 0, which leaves paddings and border as the default
    // size.
    FXWindow* c = childAtIndex(current);
    return c ? size(c) : 0;
  }
  FXint m = 0;
  for (FXWindow* c = getFirst(); c; c = c->getNext()) m = FXMAX(m, size(c));
  return m;
}

FXint FXSwitcher::getDefaultWidth() {
  return panelsExtent(options & SWITCHER_HCOLLAPSE, childWidth) + padleft + padright + 2 * border;
}

FXint FXSwitcher::getDefaultHeight() {
  return panelsExtent(options & SWITCHER_VCOLLAPSE, childHeight) + padtop + padbottom +
         2 * border;
}

void FXSwitcher::layout() {
  FXint x = border + padleft, y = border + padtop;
  // A window smaller than its paddings gives 0 rather than a negative size: width 10, border 2 and
  // paddings of 4 give 10 - 6 - 2 - 4 = -2, so w is 0.
  FXint w = FXMAX(width - x - border - padright, 0), h = FXMAX(height - y - border - padbottom, 0);
  FXint i = 0;
  for (FXWindow* c = getFirst(); c; c = c->getNext(), ++i) {
    c->position(x, y, w, h);
    if (i == current)
      c->show();
    else
      c->hide();
  }
  FXComposite::layout();
}

void FXSwitcher::setCurrent(FXint panel, bool notify) {
  fxsetCurrentPanel(this, current, panel, numChildren(), notify);
}

void FXSwitcher::setSwitcherStyle(FXuint style) {
  const FXuint kStyle = SWITCHER_HCOLLAPSE | SWITCHER_VCOLLAPSE;
  // Bits of style outside the two collapse options are dropped, so a caller can't disturb the
  // packer's other options.
  FXuint opts = (options & ~kStyle) | (style & kStyle);
  if (opts == options) return;
  options = opts;
  recalc();
}

FXuint FXSwitcher::getSwitcherStyle() const {
  return options & (SWITCHER_HCOLLAPSE | SWITCHER_VCOLLAPSE);
}

long FXSwitcher::onCmdOpen(FXObject*, FXSelector sel, void*) {
  // The offset from ID_OPEN_FIRST is the panel index: ID_OPEN_THIRD gives 2.
  setCurrent(FXSELID(sel) - ID_OPEN_FIRST, true);
  return 1;
}

long FXSwitcher::onUpdOpen(FXObject* sender, FXSelector sel, void*) {
  return fxupdateOpenPanel(this, sender, FXSELID(sel) - ID_OPEN_FIRST, current);
}

void FXSwitcher::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  FXWindow::paint(dc, x, y, w, h);
  fxdrawFrame(dc, options, {baseColor, hiliteColor, shadowColor, borderColor}, 0, 0, width,
              height, app ? app->getTheme() : nullptr);
}
