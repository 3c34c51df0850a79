/*
 * Lays out a strip of tabs, keeps the index of the current one and moves it on presses, commands
 * and arrow keys. Tabs are found through numTabs, tabAt and tabIndexOf, which count children in
 * steps of stride, so a subclass that sets another stride reuses the rest unchanged. tabExtent
 * measures the shown tabs, and its result feeds the default sizes and placeTabs. Each way of
 * opening a tab ends in the virtual setCurrent, which hands current to fxsetCurrentPanel.
 */
#include "toolkit/FXTabBar.h"

#include "toolkit/FXTabItem.h"

// clang-format off
const FXMapEntry FXTabBarMap[] = {
  FXMAPFUNC(SEL_COMMAND,    FXTabBar::ID_OPEN_ITEM,                         FXTabBar::onCmdOpenItem),
  FXMAPFUNCS(SEL_COMMAND,   FXTabBar::ID_OPEN_FIRST, FXTabBar::ID_OPEN_LAST, FXTabBar::onCmdOpen),
  FXMAPFUNCS(SEL_UPDATE,    FXTabBar::ID_OPEN_FIRST, FXTabBar::ID_OPEN_LAST, FXTabBar::onUpdOpen),
  FXMAPFUNC(SEL_FOCUS_LEFT, 0,                                              FXTabBar::onFocusPrevTab),
  FXMAPFUNC(SEL_FOCUS_UP,   0,                                              FXTabBar::onFocusPrevTab),
  FXMAPFUNC(SEL_FOCUS_RIGHT, 0,                                             FXTabBar::onFocusNextTab),
  FXMAPFUNC(SEL_FOCUS_DOWN, 0,                                              FXTabBar::onFocusNextTab),
};
// clang-format on
FXIMPLEMENT(FXTabBar, FXPacker, FXTabBarMap, ARRAYNUMBER(FXTabBarMap))

FXTabBar::FXTabBar(FXWindow* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                   FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXPacker(p, opts, x, y, w, h, pl, pr, pt, pb, 0, 0) {
  target = tgt;
  message = sel;
}

// Rounds up, so a last tab without its panel still counts: 5 children with stride 2 give (5 + 1) /
// 2 = 3 tabs.
FXint FXTabBar::numTabs() const { return (numChildren() + stride - 1) / stride; }

FXWindow* FXTabBar::tabAt(FXint index) const {
  return index < 0 ? nullptr : childAtIndex(index * stride);
}

// A child between two tab places is no tab: with stride 2, child 4 is tab 2 and child 3 gives -1.
FXint FXTabBar::tabIndexOf(const FXWindow* child) const {
  FXint i = indexOfChild(child);
  return (i < 0 || i % stride) ? -1 : i / stride;
}

// Hidden tabs are skipped here, in tabsLength and in placeTabs alike; the three must agree or the
// default size would not fit the tabs placed. With no tab shown both results are 0.
void FXTabBar::tabExtent(FXint& tw, FXint& th) const {
  tw = th = 0;
  for (FXint i = 0; i < numTabs(); ++i) {
    FXWindow* t = tabAt(i);
    if (!t->shown()) continue;
    tw = FXMAX(tw, t->getDefaultWidth());
    th = FXMAX(th, t->getDefaultHeight());
  }
}

FXint FXTabBar::tabsLength() const {
  FXint len = 0, tw, th;
  tabExtent(tw, th);
  for (FXint i = 0; i < numTabs(); ++i) {
    FXWindow* t = tabAt(i);
    if (!t->shown()) continue;
    // With a uniform option each shown tab takes the largest size, just as placeTabs will space
    // them.
    if (isSideways())
      len += (options & PACK_UNIFORM_HEIGHT) ? th : t->getDefaultHeight();
    else
      len += (options & PACK_UNIFORM_WIDTH) ? tw : t->getDefaultWidth();
  }
  return len;
}

// The current tab's 2 extra pixels on each side along the bar are part of the size.
FXint FXTabBar::getDefaultWidth() {
  FXint tw, th;
  tabExtent(tw, th);
  FXint w = isSideways() ? tw : tabsLength() + 4;
  return w + padleft + padright + 2 * border;
}

FXint FXTabBar::getDefaultHeight() {
  FXint tw, th;
  tabExtent(tw, th);
  FXint h = isSideways() ? tabsLength() + 4 : th;
  return h + padtop + padbottom + 2 * border;
}

// pos starts 2 pixels in, so that the current tab can grow by 2 on both sides without leaving the
// strip. With x = 0 and tabs 50 wide, a current first tab covers 0 to 54 and the next one starts
// at 52, overlapped by 2.
void FXTabBar::placeTabs(FXint x, FXint y, FXint tw, FXint th) {
  bool side = isSideways(), far = isBottomOrRight();
  FXint pos = side ? y + 2 : x + 2;
  for (FXint i = 0; i < numTabs(); ++i) {
    FXWindow* t = tabAt(i);
    if (!t->shown()) continue;
    // Children of other types are placed too, but have no orientation to set.
    if (FXTabItem* item = dynamic_cast<FXTabItem*>(t)) {
      FXuint o = side ? (far ? TAB_RIGHT : TAB_LEFT) : (far ? TAB_BOTTOM : TAB_TOP);
      item->setTabOrientation(o);
    }
    bool cur = i == current;
    if (side) {
      FXint h = (options & PACK_UNIFORM_HEIGHT) ? th : t->getDefaultHeight();
      // The other tabs are 2 pixels thinner. On the near side they are moved by those 2 pixels, so
      // their panel edges line up with the current tab's; on the far side they start at the same
      // edge and end 2 pixels short.
      if (cur)
        t->position(x, pos - 2, tw, h + 4);
      else
        t->position(far ? x : x + 2, pos, tw - 2, h);
      pos += h;
    } else {
      FXint w = (options & PACK_UNIFORM_WIDTH) ? tw : t->getDefaultWidth();
      if (cur)
        t->position(pos - 2, y, w + 4, th);
      else
        t->position(pos, far ? y : y + 2, w, th - 2);
      pos += w;
    }
  }
}

void FXTabBar::layout() {
  FXint tw, th;
  tabExtent(tw, th);
  FXint x = border + padleft, y = border + padtop;
  // Right and bottom tabs are measured back from the far edge, so spare room stays between them
  // and the opposite side.
  if (isSideways() && isBottomOrRight()) x = width - border - padright - tw;
  if (!isSideways() && isBottomOrRight()) y = height - border - padbottom - th;
  placeTabs(x, y, tw, th);
  FXComposite::layout();
}

void FXTabBar::setCurrent(FXint panel, bool notify) {
  // The bound is the number of tabs, not of children; the two differ when stride is above 1.
  fxsetCurrentPanel(this, current, panel, numTabs(), notify);
}

void FXTabBar::setTabStyle(FXuint style) {
  FXuint opts = (options & ~TABBOOK_MASK) | (style & TABBOOK_MASK);
  if (opts == options) return;
  options = opts;
  recalc();
  update();
}

long FXTabBar::onCmdOpenItem(FXObject* sender, FXSelector, void*) {
  // The tab sends itself as the sender, and its place among the children gives the index. A sender
  // that is no tab leaves the message unhandled.
  FXint index = tabIndexOf(dynamic_cast<FXWindow*>(sender));
  if (index < 0) return 0;
  setCurrent(index, true);
  return 1;
}

long FXTabBar::onCmdOpen(FXObject*, FXSelector sel, void*) {
  setCurrent(FXSELID(sel) - ID_OPEN_FIRST, true);
  return 1;
}

long FXTabBar::onUpdOpen(FXObject* sender, FXSelector sel, void*) {
  return fxupdateOpenPanel(this, sender, FXSELID(sel) - ID_OPEN_FIRST, current);
}

// Hidden and disabled tabs are stepped over: from tab 1 with dir 1 and tab 2 disabled, tab 3 gets
// the focus and is opened. Focus and current tab move together.
bool FXTabBar::stepTab(FXint dir) {
  FXint from = tabIndexOf(getFocus());
  if (from < 0) return false;
  for (FXint i = from + dir; i >= 0 && i < numTabs(); i += dir) {
    FXWindow* t = tabAt(i);
    if (!t->shown() || !t->isEnabled()) continue;
    t->setFocus();
    setCurrent(i, true);
    return true;
  }
  return false;
}

// Along the bar the arrows go from tab to tab; across it (and when the focus is not on a
// tab) they move the focus as in any composite.
long FXTabBar::onFocusPrevTab(FXObject* sender, FXSelector sel, void* ptr) {
  // Left and Up share this handler, so the selector type tells which key came. At the first tab
  // the answer is 0, and the composite's own focus search is not tried.
  bool along = isSideways() ? FXSELTYPE(sel) == SEL_FOCUS_UP : FXSELTYPE(sel) == SEL_FOCUS_LEFT;
  if (along && tabIndexOf(getFocus()) >= 0) return stepTab(-1) ? 1 : 0;
  return FXComposite::onFocusPrev(sender, sel, ptr);
}

long FXTabBar::onFocusNextTab(FXObject* sender, FXSelector sel, void* ptr) {
  bool along =
      isSideways() ? FXSELTYPE(sel) == SEL_FOCUS_DOWN : FXSELTYPE(sel) == SEL_FOCUS_RIGHT;
  if (along && tabIndexOf(getFocus()) >= 0) return stepTab(1) ? 1 : 0;
  return FXComposite::onFocusNext(sender, sel, ptr);
}
