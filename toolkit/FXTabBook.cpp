/*
 * Extends the tab bar with panels, each the child right after its tab. The constructor sets stride
 * to 2, after which the inherited counting, commands and arrow keys work on tabs alone. layout
 * places the tab strip with placeTabs, gives the remaining rectangle to the panels and shows the
 * one whose index equals current.
 */
#include "toolkit/FXTabBook.h"

// The book has no messages of its own; the tab bar's map serves it.
FXIMPLEMENT(FXTabBook, FXTabBar, nullptr, 0)

FXTabBook::FXTabBook(FXWindow* p, FXObject* tgt, FXSelector sel, FXuint opts, FXint x, FXint y,
                     FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXTabBar(p, tgt, sel, opts, x, y, w, h, pl, pr, pt, pb) {
  stride = 2;
}

FXWindow* FXTabBook::panelAt(FXint index) const {
  // Tab 1 is child 2 and its panel child 3.
  return index < 0 ? nullptr : childAtIndex(2 * index + 1);
}

namespace {
FXint panelWidth(FXWindow* c) {
  return (c->getLayoutHints() & LAYOUT_FIX_WIDTH) ? c->getWidth() : c->getDefaultWidth();
}
FXint panelHeight(FXWindow* c) {
  return (c->getLayoutHints() & LAYOUT_FIX_HEIGHT) ? c->getHeight() : c->getDefaultHeight();
}
}  // namespace

// Hidden panels count: the book hides them itself.
FXint FXTabBook::getDefaultWidth() {
  FXint tw, th, pw = 0;
  tabExtent(tw, th);
  for (FXint i = 0; i < numTabs(); ++i)
    if (FXWindow* p = panelAt(i)) pw = FXMAX(pw, panelWidth(p));
  // Sideways, tabs and panel stand next to each other and their widths add up; otherwise they
  // share the width and the larger one counts.
  FXint w = isSideways() ? tw + pw : FXMAX(tabsLength() + 4, pw);
  return w + padleft + padright + 2 * border;
}

FXint FXTabBook::getDefaultHeight() {
  FXint tw, th, ph = 0;
  tabExtent(tw, th);
  for (FXint i = 0; i < numTabs(); ++i)
    if (FXWindow* p = panelAt(i)) ph = FXMAX(ph, panelHeight(p));
  FXint h = isSideways() ? FXMAX(tabsLength() + 4, ph) : th + ph;
  return h + padtop + padbottom + 2 * border;
}

void FXTabBook::layout() {
  FXint tw, th;
  tabExtent(tw, th);
  FXint x = border + padleft, y = border + padtop;
  FXint w = FXMAX(width - padleft - padright - 2 * border, 0);
  FXint h = FXMAX(height - padtop - padbottom - 2 * border, 0);
  FXint px = x, py = y, pw = w, ph = h;
  if (isSideways()) {
    pw = FXMAX(w - tw, 0);
    if (isBottomOrRight()) {
      placeTabs(x + w - tw, y, tw, th);
    } else {
      placeTabs(x, y, tw, th);
      px = x + tw;
    }
  } else {
    // With h = 150 and tabs 25 high the panels get 125. Top tabs push them down by 25, while
    // bottom tabs leave py at the top.
    ph = FXMAX(h - th, 0);
    if (isBottomOrRight()) {
      placeTabs(x, y + h - th, tw, th);
    } else {
      placeTabs(x, y, tw, th);
      py = y + th;
    }
  }
  for (FXint i = 0; i < numTabs(); ++i) {
    FXWindow* p = panelAt(i);
    // A last tab may have no panel yet.
    if (!p) continue;
    p->position(px, py, pw, ph);
    if (i == current)
      p->show();
    else
      p->hide();
  }
  FXComposite::layout();
}
