/*
 * Holds the MDI child frames in a doubly linked list in creation order, with at most one of them
 * active, and treats the union of their rectangles as scrollable content. Scrolling moves the
 * child windows themselves, so their coordinates are relative to the visible area. Switching by
 * menu or neighbour sends SEL_CHANGED to the client, whose handler changes the active child and
 * then tells the target. Frame commands go to the active child, as does whatever reaches
 * onDefault. The extent is cached: recalc marks it stale, and the size queries or layout compute
 * it again.
 */
#include "toolkit/FXMDIClient.h"

#include <cstdint>

#include "graphics/window.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXMDIChild.h"
#include "toolkit/FXScrollbar.h"

// clang-format off
FXDEFMAP(FXMDIClient) FXMDIClientMap[] = {
    FXMAPFUNC(SEL_CHANGED,  0,                                FXMDIClient::onChanged),
    FXMAPFUNC(SEL_COMMAND,  FXWindow::ID_MDI_TILEHORIZONTAL,  FXMDIClient::onCmdTileHorizontal),
    FXMAPFUNC(SEL_COMMAND,  FXWindow::ID_MDI_TILEVERTICAL,    FXMDIClient::onCmdTileVertical),
    FXMAPFUNC(SEL_COMMAND,  FXWindow::ID_MDI_CASCADE,         FXMDIClient::onCmdCascade),
    FXMAPFUNC(SEL_UPDATE,   FXWindow::ID_MDI_TILEHORIZONTAL,  FXMDIClient::onUpdAnyChild),
    FXMAPFUNC(SEL_UPDATE,   FXWindow::ID_MDI_TILEVERTICAL,    FXMDIClient::onUpdAnyChild),
    FXMAPFUNC(SEL_UPDATE,   FXWindow::ID_MDI_CASCADE,         FXMDIClient::onUpdAnyChild),
    FXMAPFUNCS(SEL_COMMAND, FXWindow::ID_MDI_MAXIMIZE, FXWindow::ID_MDI_MENUCLOSE, FXMDIClient::onCmdToActive),
    FXMAPFUNCS(SEL_UPDATE,  FXWindow::ID_MDI_MAXIMIZE, FXWindow::ID_MDI_MENUCLOSE, FXMDIClient::onUpdToActive),
    FXMAPFUNC(SEL_COMMAND,  FXWindow::ID_MDI_NEXT,            FXMDIClient::onCmdNext),
    FXMAPFUNC(SEL_COMMAND,  FXWindow::ID_MDI_PREV,            FXMDIClient::onCmdPrev),
    FXMAPFUNC(SEL_UPDATE,   FXWindow::ID_MDI_NEXT,            FXMDIClient::onUpdNext),
    FXMAPFUNC(SEL_UPDATE,   FXWindow::ID_MDI_PREV,            FXMDIClient::onUpdPrev),
    FXMAPFUNCS(SEL_COMMAND, FXMDIClient::ID_MDI_1, FXMDIClient::ID_MDI_10, FXMDIClient::onCmdWindowSelect),
    FXMAPFUNCS(SEL_UPDATE,  FXMDIClient::ID_MDI_1, FXMDIClient::ID_MDI_10, FXMDIClient::onUpdWindowSelect),
    FXMAPFUNC(SEL_UPDATE,   FXMDIClient::ID_MDI_ANY,          FXMDIClient::onUpdAny),
    FXMAPFUNC(SEL_COMMAND,  FXMDIClient::ID_CLOSE_DOCUMENT,   FXMDIClient::onCmdCloseDocument),
    FXMAPFUNC(SEL_UPDATE,   FXMDIClient::ID_CLOSE_DOCUMENT,   FXMDIClient::onUpdCloseDocument),
    FXMAPFUNC(SEL_COMMAND,  FXMDIClient::ID_CLOSE_ALL_DOCUMENTS, FXMDIClient::onCmdCloseAllDocuments),
    FXMAPFUNC(SEL_UPDATE,   FXMDIClient::ID_CLOSE_ALL_DOCUMENTS, FXMDIClient::onUpdAnyChild),
};
// clang-format on
FXIMPLEMENT(FXMDIClient, FXScrollArea, FXMDIClientMap, ARRAYNUMBER(FXMDIClientMap))

FXMDIClient::FXMDIClient(FXComposite* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXScrollArea(p, opts, x, y, w, h) {
  flags |= FLAG_SHOWN | FLAG_ENABLED;
  // Without an application the inherited background colour stays.
  if (app) backColor = app->getShadowColor();
}

FXMDIClient::~FXMDIClient() {
  // The frames are deleted as children; they must not reach back into a client half gone.
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext) c->mdiprev = nullptr;
  // Once both links are null and mdifirst has moved on, detachChild finds a frame unlinked and
  // returns before touching any list pointer. The next frame is read before the link is cleared,
  // or the walk would stop at the first one.
  while (FXMDIChild* c = mdifirst) {
    mdifirst = c->mdinext;
    c->mdinext = c->mdiprev = nullptr;
  }
  mdilast = active = nullptr;
}

// Appends at the end; this order also numbers the entries of the window menu. The child must not
// be linked yet, since its old links are overwritten.
void FXMDIClient::attach(FXMDIChild* child) {
  child->mdiprev = mdilast;
  child->mdinext = nullptr;
  if (mdilast)
    mdilast->mdinext = child;
  else
    mdifirst = child;
  mdilast = child;
}

void FXMDIClient::detachChild(FXMDIChild* child) {
  // A lone child has two null links, so being mdifirst is what shows that it is in the list. A
  // second call for the same child does nothing.
  bool linked = child->mdiprev || child->mdinext || mdifirst == child;
  if (!linked) return;
  if (child->mdiprev)
    child->mdiprev->mdinext = child->mdinext;
  else
    mdifirst = child->mdinext;
  if (child->mdinext)
    child->mdinext->mdiprev = child->mdiprev;
  else
    mdilast = child->mdiprev;
  child->mdinext = child->mdiprev = nullptr;
  // No successor is picked and no message is sent; until setActiveChild runs again there is no
  // active child.
  if (active == child) active = nullptr;
}

GrContext* FXMDIClient::acquireContextWithChildren() {
  // Before creation there is no window to draw on, so callers must expect null.
  GrWindow* g = isCreated() ? static_cast<GrWindow*>(id()) : nullptr;
  return g ? g->getContextWithChildren() : nullptr;
}

void FXMDIClient::recalc() {
  FXScrollArea::recalc();
  flags |= FLAG_RECALC;
}

void FXMDIClient::computeExtent() {
  // Inverted start values let the first shown child set all four sides. With no child shown they
  // stay inverted, and the size queries, which clamp against 0 and the client size, then see no
  // content beyond the client.
  xmin = ymin = 1000000;
  xmax = ymax = -1000000;
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext) {
    if (!c->shown()) continue;
    FXint l, r, t, b;
    // Tests the plain maximised state alone; a maximised top-level frame (MDI_TOPMAXIMIZED) is
    // measured by its own rectangle in the last branch.
    if (c->options & MDI_MAXIMIZED) {
      l = t = 0;
      r = width;
      b = height;
    } else if (c->options & MDI_MINIMIZED) {
      l = c->getX();
      t = c->getY();
      // The default size is what layout gives a minimised frame, so the extent is right even
      // before that layout has run.
      r = l + c->getDefaultWidth();
      b = t + c->getDefaultHeight();
    } else {
      l = c->getX();
      t = c->getY();
      r = l + c->getWidth();
      b = t + c->getHeight();
    }
    xmin = FXMIN(xmin, l);
    xmax = FXMAX(xmax, r);
    ymin = FXMIN(ymin, t);
    ymax = FXMAX(ymax, b);
  }
  flags &= ~FLAG_RECALC;
}

void FXMDIClient::getExtent(FXint& l, FXint& r, FXint& t, FXint& b) {
  if (flags & FLAG_RECALC) computeExtent();
  l = xmin;
  r = xmax;
  t = ymin;
  b = ymax;
}

// Looks at the active child alone, and leaves FLAG_RECALC as it is, so a stale extent is still
// computed in full once that child is no longer maximised.
bool FXMDIClient::extentIsClient() {
  if (!active || !(active->options & MDI_MAXIMIZED)) return false;
  xmin = ymin = 0;
  xmax = width;
  ymax = height;
  return true;
}

FXint FXMDIClient::getContentWidth() {
  if (extentIsClient()) return width;
  if (flags & FLAG_RECALC) computeExtent();
  FXint w = width;
  // A content too tall for the client costs the width of the vertical bar. For a 400 by 300
  // client, a 15 wide bar and a child spanning x -50 to 200 and y 100 to 350, the height needed is
  // 350, so w becomes 385 and the result is 385 + 50 = 435.
  if (FXMAX(height, ymax) - FXMIN(ymin, 0) > height) w -= vertical->getDefaultWidth();
  return FXMAX(w, xmax) - FXMIN(xmin, 0);
}

FXint FXMDIClient::getContentHeight() {
  if (extentIsClient()) return height;
  if (flags & FLAG_RECALC) computeExtent();
  FXint h = height;
  // The mirror of getContentWidth: content too wide for the client costs the height of the
  // horizontal bar.
  if (FXMAX(width, xmax) - FXMIN(xmin, 0) > width) h -= horizontal->getDefaultHeight();
  return FXMAX(h, ymax) - FXMIN(ymin, 0);
}

void FXMDIClient::moveContents(FXint x, FXint y) {
  // The children move by the change in position: from pos_x 0 to -30 each goes 30 to the left.
  // placeWindow bypasses the frame's own position, so maximised and minimised frames shift like
  // the others.
  const FXint dx = x - pos_x, dy = y - pos_y;
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext)
    c->placeWindow(c->getX() + dx, c->getY() + dy, c->getWidth(), c->getHeight());
  pos_x = x;
  pos_y = y;
}

void FXMDIClient::layout() {
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext) {
    if (!c->shown()) continue;
    if (c->options & MDI_MAXIMIZED)
      c->placeWindow(0, 0, width, height);
    else if (c->options & MDI_MINIMIZED)
      c->placeWindow(c->getX(), c->getY(), c->getDefaultWidth(), c->getDefaultHeight());
    else
      c->placeWindow(c->getX(), c->getY(), c->getWidth(), c->getHeight());
  }
  if (active && active->shown()) active->raise();
  FXScrollArea::layout();
  // Placing may have changed sizes, and extentIsClient may have overwritten the cached values, so
  // the extent is taken afresh before the edge tests.
  computeExtent();
  // A child moved past the left or top edge: the scroll position follows it there.
  if (xmin < 0 && isHorizontalScrollable()) {
    // The bar's position is the negative of pos_x: a leftmost child at -40 gives bar position 40
    // and pos_x -40. The field is set directly because moveContents would shift the children a
    // second time.
    horizontal->setPosition(-xmin);
    pos_x = xmin;
  }
  if (ymin < 0 && isVerticalScrollable()) {
    vertical->setPosition(-ymin);
    pos_y = ymin;
  }
  horizontal->setLine(20);
  vertical->setLine(20);
  flags &= ~FLAG_DIRTY;
}

// A null child is allowed and leaves none active; a maximised old child is then restored and its
// state goes to nobody.
bool FXMDIClient::setActiveChild(FXMDIChild* child, bool notify) {
  if (active == child) return false;
  bool wasMaximized = false;
  FXMDIChild* old = active;
  if (old) {
    // Both notices go out before active changes, so during SEL_DESELECTED, restore, maximize and
    // SEL_SELECTED getActiveChild still answers the old child. Each side gets the other as its
    // data.
    old->handle(this, FXSEL(SEL_DESELECTED, 0), child);
    if (old->options & MDI_MAXIMIZED) {
      wasMaximized = true;
      old->restore(notify);
    }
  }
  if (child) {
    if (wasMaximized) child->maximize(notify);
    child->handle(this, FXSEL(SEL_SELECTED, 0), old);
  }
  active = child;
  recalc();
  return true;
}

long FXMDIClient::onChanged(FXObject*, FXSelector, void* ptr) {
  FXMDIChild* child = static_cast<FXMDIChild*>(ptr);
  setActiveChild(child, true);
  // The target hears this even when the child was already active, as the answer of setActiveChild
  // is not used.
  if (target) target->handle(this, FXSEL(SEL_CHANGED, message), child);
  return 1;
}

long FXMDIClient::onDefault(FXObject* sender, FXSelector sel, void* ptr) {
  if (active) return active->handle(sender, sel, ptr);
  return 0;
}

long FXMDIClient::forallWindows(FXObject* sender, FXSelector sel, void* ptr) {
  long answer = 0;
  // The message may remove the child it is sent to, but the saved next one must outlive the call.
  for (FXMDIChild* c = mdifirst; c;) {
    FXMDIChild* n = c->mdinext;  // the message may delete the child
    answer |= c->handle(sender, sel, ptr);
    c = n;
  }
  return answer;
}

long FXMDIClient::forallDocWindows(FXObject* document, FXObject* sender, FXSelector sel,
                                   void* ptr) {
  long answer = 0;
  for (FXMDIChild* c = mdifirst; c;) {
    FXMDIChild* n = c->mdinext;
    // A null document matches the children that have no target.
    if (c->getTarget() == document) answer |= c->handle(sender, sel, ptr);
    c = n;
  }
  return answer;
}

long FXMDIClient::forallDocuments(FXObject* sender, FXSelector sel, void* ptr) {
  // Once for each distinct target.
  long answer = 0;
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext) {
    FXObject* t = c->getTarget();
    if (!t) continue;
    bool earlier = false;
    // Searches the children before this one for the same target, so a document with three views
    // gets the message once, at its first view.
    for (FXMDIChild* e = mdifirst; e != c; e = e->mdinext) earlier |= e->getTarget() == t;
    if (!earlier) answer |= t->handle(sender, sel, ptr);
  }
  return answer;
}

// The parameter hides the scroll bar member of the same name throughout this method.
void FXMDIClient::tile(bool horizontal) {
  FXint n = 0;
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext)
    if (c->shown() && !c->isMinimized()) ++n;
  // All minimised (or none at all): nothing to tile, and no rows to divide by.
  if (n == 0) return;
  FXint cols, rows;
  // From four frames on, cols is the whole part of the square root and rows is n / cols rounded
  // up: 5 frames give 2 columns and 3 rows with one cell empty. Fewer frames share a single
  // column, or a single row once exchanged.
  if (n >= 4) {
    cols = 1;
    while ((cols + 1) * (cols + 1) <= n) ++cols;
    rows = (cols + n - 1) / cols;
  } else {
    cols = 1;
    rows = n;
  }
  if (!horizontal) {
    // Columns and rows exchanged.
    const FXint t = cols;
    cols = rows;
    rows = t;
  }
  const FXint cw = width / cols, ch = height / rows;
  FXint k = 0;
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext) {
    if (!c->shown() || c->isMinimized()) continue;
    // Restoring comes first because a maximised frame does not keep a new place as its normal one.
    c->restore(true);
    c->position((k % cols) * cw, (k / cols) * ch, cw, ch);
    ++k;
  }
  if (active && active->shown()) active->raise();
  recalc();
}

long FXMDIClient::onCmdTileHorizontal(FXObject*, FXSelector, void*) {
  tile(true);
  return 1;
}

long FXMDIClient::onCmdTileVertical(FXObject*, FXSelector, void*) {
  tile(false);
  return 1;
}

long FXMDIClient::onCmdCascade(FXObject*, FXSelector, void*) {
  const FXint cw = 2 * width / 3, ch = 2 * height / 3;
  FXint x = 5, y = 5;
  auto place = [&](FXMDIChild* c) {
    // The maximised ones too: restore(true) takes them out of that state (the stock
    // SEL_RESTORE would only be passed on as a notice).
    c->restore(true);
    c->position(x, y, cw, ch);
    c->raise();
    x += cascadex;
    // Running out of width starts again at the corner; running out of height resets y alone, so
    // the next run begins further right. With height 300, ch is 200, and after four steps of 24 y
    // is 101, which no longer fits: the fifth frame goes to x 101, y 5.
    if (x + cw > width) {
      x = 5;
      y = 5;
    } else {
      y += cascadey;
      if (y + ch > height) y = 5;
    }
  };
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext)
    if (c != active && c->shown() && !c->isMinimized()) place(c);
  // The active frame is placed last so that it ends up on top of the cascade.
  if (active && active->shown() && !active->isMinimized()) place(active);
  recalc();
  return 1;
}

long FXMDIClient::onUpdAnyChild(FXObject* sender, FXSelector, void*) {
  if (sender)
    sender->handle(this, FXSEL(SEL_COMMAND, mdifirst ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXMDIClient::onCmdToActive(FXObject* sender, FXSelector sel, void* ptr) {
  return active ? active->handle(sender, sel, ptr) : 0;
}

long FXMDIClient::onUpdToActive(FXObject* sender, FXSelector sel, void* ptr) {
  if (active) return active->handle(sender, sel, ptr);
  if (sender) {
    // Without an active child, entries from ID_MDI_MENUWINDOW up disappear while the lower ids are
    // greyed. This depends on the numeric order of the ids.
    const bool menuEntry = FXSELID(sel) >= ID_MDI_MENUWINDOW;
    sender->handle(this, FXSEL(SEL_COMMAND, menuEntry ? ID_HIDE : ID_DISABLE), nullptr);
  }
  return 1;
}

// The search stops at the end of the list without wrapping, which is why the next and previous
// commands become disabled there.
FXMDIChild* FXMDIClient::neighbour(bool forward) const {
  if (!active) return nullptr;
  for (FXMDIChild* c = forward ? active->mdinext : active->mdiprev; c;
       c = forward ? c->mdinext : c->mdiprev) {
    if (!c->shown()) continue;
    // Permission for input is asked for the content window, for the frame when it is empty, and
    // for the owner when a top-level frame has one.
    FXWindow* input = c->contentWindow() ? c->contentWindow() : c;
    if (c->isTopLevelFrame() && c->getOwner()) input = c->getOwner();
    if (app && !app->allowsInput(input)) continue;
    return c;
  }
  return nullptr;
}

long FXMDIClient::onCmdNext(FXObject*, FXSelector, void*) {
  if (FXMDIChild* c = neighbour(true)) handle(this, FXSEL(SEL_CHANGED, 0), c);
  return 1;
}

long FXMDIClient::onCmdPrev(FXObject*, FXSelector, void*) {
  if (FXMDIChild* c = neighbour(false)) handle(this, FXSEL(SEL_CHANGED, 0), c);
  return 1;
}

long FXMDIClient::onUpdNext(FXObject* sender, FXSelector, void*) {
  if (sender)
    sender->handle(this, FXSEL(SEL_COMMAND, neighbour(true) ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXMDIClient::onUpdPrev(FXObject* sender, FXSelector, void*) {
  if (sender)
    sender->handle(this, FXSEL(SEL_COMMAND, neighbour(false) ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

namespace {
// Counts from 0 and answers null when the list is shorter.
FXMDIChild* nth(FXMDIChild* first, FXint n) {
  while (first && n-- > 0) first = first->getMDINext();
  return first;
}
}  // namespace

long FXMDIClient::onCmdWindowSelect(FXObject*, FXSelector sel, void*) {
  // ID_MDI_3 gives index 2, the third frame in creation order. Hidden frames count too, as in
  // onUpdWindowSelect, so an entry's title and its action refer to the same frame.
  if (FXMDIChild* c = nth(mdifirst, FXSELID(sel) - ID_MDI_1)) handle(this, FXSEL(SEL_CHANGED, 0), c);
  return 1;
}

long FXMDIClient::onUpdWindowSelect(FXObject* sender, FXSelector sel, void*) {
  if (!sender) return 1;
  const FXint which = FXSELID(sel) - ID_MDI_1;
  FXMDIChild* c = nth(mdifirst, which);
  if (!c) {
    sender->handle(this, FXSEL(SEL_COMMAND, ID_HIDE), nullptr);
    return 1;
  }
  // "&n title" (the tenth "1&0 title"), built as text rather than through a wide format.
  FXWString text;
  if (which < 9) {
    text = FXWString(u"&");
    text.append(static_cast<FXwchar>(u'1' + which));
  } else {
    text = FXWString(u"1&0");
  }
  text.append(u' ');
  text.append(c->getTitle());
  sender->handle(this, FXSEL(SEL_COMMAND, ID_SETSTRINGVALUE), &text);
  // Undoes the ID_HIDE sent while there were fewer children.
  sender->handle(this, FXSEL(SEL_COMMAND, ID_SHOW), nullptr);
  sender->handle(this, FXSEL(SEL_COMMAND, c == active ? ID_CHECK : ID_UNCHECK), nullptr);
  return 1;
}

long FXMDIClient::onUpdAny(FXObject* sender, FXSelector, void*) {
  if (sender) sender->handle(this, FXSEL(SEL_COMMAND, mdifirst ? ID_SHOW : ID_HIDE), nullptr);
  return 1;
}

long FXMDIClient::onCmdCloseDocument(FXObject*, FXSelector, void*) {
  if (!active) return 1;
  // An answer of 0 is a refusal, and nothing is deleted.
  if (!active->handle(this, FXSEL(SEL_CLOSEALL, 0), nullptr)) return 1;
  FXObject* doc = active->getTarget();
  // Every view of the document goes, not just the active one. Without a target only the active
  // frame is deleted, since a null document would match all frames that lack one.
  if (doc)
    forallDocWindows(doc, this, FXSEL(SEL_COMMAND, ID_DELETE), nullptr);
  else
    active->handle(this, FXSEL(SEL_COMMAND, ID_DELETE), nullptr);
  return 1;
}

long FXMDIClient::onUpdCloseDocument(FXObject* sender, FXSelector, void*) {
  if (sender) sender->handle(this, FXSEL(SEL_COMMAND, active ? ID_ENABLE : ID_DISABLE), nullptr);
  return 1;
}

long FXMDIClient::onCmdCloseAllDocuments(FXObject*, FXSelector, void*) {
  // Every distinct document is asked first; one refusal keeps them all.
  for (FXMDIChild* c = mdifirst; c; c = c->mdinext) {
    FXObject* t = c->getTarget();
    bool earlier = false;
    // Frames without a target never count as repeats: two views of one document and two frames
    // without a target make three questions.
    for (FXMDIChild* e = mdifirst; e != c; e = e->mdinext) earlier |= t && e->getTarget() == t;
    if (earlier) continue;
    if (!c->handle(this, FXSEL(SEL_CLOSEALL, 0), nullptr)) return 1;
  }
  // Deletion waits until the asking loop is over, so a refusal by the last document still finds
  // all the frames in place.
  forallWindows(this, FXSEL(SEL_COMMAND, ID_DELETE), nullptr);
  return 1;
}
