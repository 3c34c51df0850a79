/*
 * Runs a framed child window inside an MDI client: title bar with buttons, drag by outline, and
 * the states normal, minimised and maximised. The options bits hold the state, and most of the
 * rest follows from them: which saved rectangle is updated, which buttons show and where the
 * content goes. User actions arrive as messages through the map; the command handlers animate,
 * change the state and then notify the target through the frame's own handle(). A close asks the
 * target first and, if it agrees, ends in onDelete, which may free the frame. Sizes, shape, layout
 * and painting are offered to the theme first, with a stock version when it declines.
 */
#include "toolkit/FXMDIChild.h"

#include <cstdint>

#include "graphics/window.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXCursor.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXMDIButton.h"
#include "toolkit/FXMDIClient.h"
#include "toolkit/FXTheme.h"
#include "toolkit/fxdiag.h"

// clang-format off
FXDEFMAP(FXMDIChild) FXMDIChildMap[] = {
    FXMAPFUNC(SEL_FOCUS_SELF,         0,                           FXMDIChild::onFocusSelf),
    FXMAPFUNC(SEL_FOCUSIN,            0,                           FXMDIChild::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT,           0,                           FXMDIChild::onFocusOut),
    FXMAPFUNC(SEL_SELECTED,           0,                           FXMDIChild::onSelected),
    FXMAPFUNC(SEL_DESELECTED,         0,                           FXMDIChild::onDeselected),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS,    0,                           FXMDIChild::onLeftBtnPress),
    FXMAPFUNC(SEL_LEFTBUTTONRELEASE,  0,                           FXMDIChild::onLeftBtnRelease),
    FXMAPFUNC(SEL_MOTION,             0,                           FXMDIChild::onMotion),
    FXMAPFUNC(SEL_MINIMIZE,           0,                           FXMDIChild::onNotifyToTarget),
    FXMAPFUNC(SEL_RESTORE,            0,                           FXMDIChild::onNotifyToTarget),
    FXMAPFUNC(SEL_MAXIMIZE,           0,                           FXMDIChild::onNotifyToTarget),
    FXMAPFUNC(SEL_CLOSE,              0,                           FXMDIChild::onAskTarget),
    FXMAPFUNC(SEL_CLOSEALL,           0,                           FXMDIChild::onAskTarget),
    FXMAPFUNC(SEL_DELETE,             0,                           FXMDIChild::onDelete),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE,            FXMDIChild::onCmdSetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MDI_MAXIMIZE,              FXMDIChild::onCmdMaximize),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MDI_MINIMIZE,              FXMDIChild::onCmdMinimize),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MDI_RESTORE,               FXMDIChild::onCmdRestore),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MDI_CLOSE,                 FXMDIChild::onCmdClose),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MDI_MENUMINIMIZE,          FXMDIChild::onCmdMinimize),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MDI_MENURESTORE,           FXMDIChild::onCmdRestore),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MDI_MENUCLOSE,             FXMDIChild::onCmdClose),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_DELETE,                    FXMDIChild::onCmdDelete),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_MENU_KEY,                  FXMDIChild::onCmdMenuKey),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_MAXIMIZE,              FXMDIChild::onUpdMaximize),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_MINIMIZE,              FXMDIChild::onUpdMinimize),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_RESTORE,               FXMDIChild::onUpdRestore),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_CLOSE,                 FXMDIChild::onUpdClose),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_WINDOW,                FXMDIChild::onUpdWindow),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_MENUWINDOW,            FXMDIChild::onUpdMenuWindow),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_MENUMINIMIZE,          FXMDIChild::onUpdMenuMinimize),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_MENURESTORE,           FXMDIChild::onUpdMenuRestore),
    FXMAPFUNC(SEL_UPDATE,  FXWindow::ID_MDI_MENUCLOSE,             FXMDIChild::onUpdMenuClose),
};
// clang-format on
FXIMPLEMENT(FXMDIChild, FXComposite, FXMDIChildMap, ARRAYNUMBER(FXMDIChildMap))

namespace {
// Measured and drawn with an explicit length of 3, so the two must change together.
const FXwchar kDots[] = u"...";

// Null when there is no application or it has no theme; callers then use their stock path.
FXTheme* themeOf(const FXWindow* w) { return w->getApp() ? w->getApp()->getTheme() : nullptr; }
}  // namespace

// Cuts from the end one unit at a time until the rest and the dots fit. With 10-pixel units,
// 6-pixel dots and a room of 50, a title of 8 units (80) is cut to 4, as 40 + 6 fits and 50 + 6
// does not. The dots are not part of the result: the flag tells the caller to draw them. Without a
// font the title comes back whole.
FXWString fxfitTitle(const FXWString& title, const FXFont* font, FXint room, bool* dots) {
  if (dots) *dots = false;
  const FXint n = title.length();
  if (!font || n == 0 || font->getTextWidth(title) <= room) return title;
  const FXwchar* buf = title.getBuffer();
  const FXint dw = font->getTextWidth(kDots, 3);
  for (FXint k = n - 1; k >= 1; --k) {
    if (font->getTextWidth(buf, static_cast<FXuint>(k)) + dw <= room) {
      if (dots) *dots = true;
      return FXWString(buf, k);
    }
  }
  // Not even one unit fits with the dots: one unit alone.
  return FXWString(buf, 1);
}

// The five buttons are children of the frame and send their commands back to it. The delete button
// is made last because contentWindow() takes the child after it as the content; a button added
// behind it would be mistaken for the content.
FXMDIChild::FXMDIChild(FXMDIClient* p, const FXWString& name, FXIcon* ic, FXPopup* pup,
                       FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXComposite(p, opts, x, y, w, h), title(name) {
  flags |= FLAG_SHOWN | FLAG_ENABLED;
  // A frame that is not top level gets the full set of decorations, whatever the caller passed; a
  // top-level one keeps just those it asked for.
  if (!(options & MDI_TOPLEVEL)) options |= MDI_DECORATIONS;
  if (p) p->attach(this);
  windowbtn = new FXMDIWindowButton(this, this, ID_MDI_WINDOW);
  windowbtn->setMenu(pup);
  windowbtn->setIcon(ic);
  minimizebtn = new FXMDIMinimizeButton(this, this, ID_MDI_MINIMIZE, FRAME_RAISED);
  restorebtn = new FXMDIRestoreButton(this, this, ID_MDI_RESTORE, FRAME_RAISED);
  maximizebtn = new FXMDIMaximizeButton(this, this, ID_MDI_MAXIMIZE, FRAME_RAISED);
  deletebtn = new FXMDIDeleteButton(this, this, ID_MDI_CLOSE, FRAME_RAISED);
  if (app) {
    baseColor = app->getBaseColor();
    hiliteColor = app->getHiliteColor();
    shadowColor = app->getShadowColor();
    borderColor = app->getBorderColor();
    titleColor = app->getSelforeColor();
    titleBackColor = app->getSelbackColor();
    font = (options & MDI_NORMALFONT) ? app->getNormalFont() : app->getBoldFont();
  }
  // Taken after the application's colours have been read, so the background follows the base
  // colour.
  backColor = baseColor;
  // Both saved rectangles start from the arguments, so a first minimise or restore has a place to
  // go to.
  iconPosX = normalPosX = x;
  iconPosY = normalPosY = y;
  iconWidth = normalWidth = w;
  iconHeight = normalHeight = h;
  if (options & (MDI_MAXIMIZED | MDI_MINIMIZED)) {
    // Made minimised or maximised: the normal size is a sensible part of the client's.
    const FXint cw = p ? p->getWidth() * 2 / 3 : 0, ch = p ? p->getHeight() * 2 / 3 : 0;
    // A client of 900 by 600 gives 600 by 400. Where two thirds come to 7 pixels or less, as with
    // no client or one not yet sized, the fixed size is used instead.
    normalWidth = cw > 7 ? cw : 200;
    normalHeight = ch > 7 ? ch : 160;
  }
  // A first value; create() lets the theme replace it, so sizes worked out before then may differ
  // from later ones.
  border = (options & MDI_BORDER) ? 5 : 0;
}

// The client lets go of the frame first, while its members are still intact. The button pointers
// are then cleared, not deleted, which is the state the null checks in updateDecorations, setIcon
// and getIcon look for.
FXMDIChild::~FXMDIChild() {
  if (FXMDIClient* c = getMDIClient()) c->detachChild(this);
  windowbtn = nullptr;
  minimizebtn = nullptr;
  restorebtn = nullptr;
  maximizebtn = nullptr;
  deletebtn = nullptr;
}

// Null when the parent is not an MDI client, so callers have to test the result.
FXMDIClient* FXMDIChild::getMDIClient() const { return dynamic_cast<FXMDIClient*>(parent); }

// The content is found by position among the children: the one straight after the delete button,
// or null if none was added.
FXWindow* FXMDIChild::contentWindow() const { return deletebtn ? deletebtn->getNext() : nullptr; }

// The font is created first because title metrics depend on it, and the border is settled before
// the base class creates the window. The theme gets the current border as its starting value, and
// its answer counts only if it returns true.
void FXMDIChild::create() {
  if (isCreated()) return;
  if (font) font->create();
  if (FXTheme* t = themeOf(this)) {
    FXint b = border;
    if (t->getBorderWidth(this, b)) border = b;
  }
  FXComposite::create();
}

void FXMDIChild::detach() {
  FXComposite::detach();
  if (font) font->detach();
}

// The height of the title strip without the border. A theme's figure includes the top border, so
// that is taken off: 26 with a border of 4 gives 22, and layout() adds the 4 back when it places
// the content. The stock height is the tallest of font, window button and delete button plus 4, so
// 13, 16 and 12 give 20.
FXint FXMDIChild::getTitleHeight() {
  if (!(options & MDI_TITLE)) return 0;
  FXint t = 0;
  if (FXTheme* th = themeOf(this))
    if (th->getTitleHeight(this, t)) return t - border;
  const FXint fh = font ? font->getFontHeight() : 0;
  t = FXMAX(fh, windowbtn->getDefaultHeight());
  t = FXMAX(t, deletebtn->getDefaultHeight());
  return t + 4;
}

// Room for the window button and three buttons of the delete button's size, which is the largest
// number layout() places at the right in one state. With 16, 14 and a border of 5 this is 16 + 42
// + 10 + 38 = 106.
FXint FXMDIChild::getDefaultWidth() {
  return windowbtn->getDefaultWidth() + 3 * deletebtn->getDefaultWidth() + 2 * border + 38;
}

// Depends on the state: a minimised frame is little more than its title bar. With a tallest part
// of 16 and a border of 5, the stock height is 29 minimised and 34 otherwise. Callers that want
// the minimised height must therefore set the state first.
FXint FXMDIChild::getDefaultHeight() {
  FXint t = 0;
  if (FXTheme* th = themeOf(this))
    if (th->getTitleHeight(this, t)) return isMinimized() ? t : t + border;
  const FXint fh = font ? font->getFontHeight() : 0;
  t = FXMAX(fh, windowbtn->getDefaultHeight());
  t = FXMAX(t, deletebtn->getDefaultHeight());
  return t + 8 + (isMinimized() ? border : 2 * border);
}

// This and frameHeightFor undo the content placing of layout() for a normal frame. Content of 400
// by 300 with a border of 5 and a title of 20 needs a frame of 410 by 330.
FXint FXMDIChild::frameWidthFor(FXint cw) { return cw + 2 * border; }

FXint FXMDIChild::frameHeightFor(FXint ch) { return ch + getTitleHeight() + 2 * border; }

// The minimum sizes bound both position() and the outline of a resize drag, so the outline shows
// the size the frame will really get.
FXint FXMDIChild::getMinWidth() { return getDefaultWidth(); }

FXint FXMDIChild::getMinHeight() { return getDefaultHeight(); }

void FXMDIChild::getShape(FXRegion& shape) {
  if (FXTheme* t = themeOf(this))
    if (t->getMDIChildShape(this, shape)) return;
  FXComposite::getShape(shape);
}

// Sets which buttons are visible from the options and the state; their places come from layout().
// The minimise and maximise buttons vanish in the state they lead to, and restore appears only
// while there is something to restore from. The early return covers calls made before the buttons
// exist.
void FXMDIChild::updateDecorations() {
  if (!windowbtn) return;
  const bool min = isMinimized(), max = isMaximized();
  auto showIf = [](FXWindow* w, bool on) {
    if (on)
      w->show();
    else
      w->hide();
  };
  if (!(options & MDI_MAXIMIZED) && (options & MDI_TITLE)) {
    showIf(maximizebtn, (options & MDI_MAXIMIZEBOX) && !max);
    showIf(minimizebtn, (options & MDI_MINIMIZEBOX) && !min);
    showIf(deletebtn, (options & MDI_CLOSEBOX) != 0);
    showIf(windowbtn, (options & MDI_MENUBOX) != 0);
    showIf(restorebtn, (options & (MDI_MINIMIZEBOX | MDI_MAXIMIZEBOX)) && (max || min));
  } else {
    // Without a title, or with the content filling the whole frame, there is no strip for the
    // buttons to sit on.
    for (FXWindow* b : {static_cast<FXWindow*>(windowbtn), static_cast<FXWindow*>(minimizebtn),
                        static_cast<FXWindow*>(restorebtn), static_cast<FXWindow*>(maximizebtn),
                        static_cast<FXWindow*>(deletebtn)})
      b->hide();
  }
}

void FXMDIChild::setDecorations(FXuint opts) {
  // Bits of opts outside MDI_DECORATIONS are ignored, so this call cannot change the frame's
  // state.
  options = (options & ~MDI_DECORATIONS) | (opts & MDI_DECORATIONS);
  updateDecorations();
  recalc();
}

// The theme may do the entire layout; otherwise the stock one below runs. Both paths set the
// button visibility and clear the dirty flag before leaving.
void FXMDIChild::layout() {
  FXTheme* th = themeOf(this);
  if (th && th->layoutMDIChild(this)) {
    updateDecorations();
    flags &= ~FLAG_DIRTY;
    return;
  }
  const FXint t = getTitleHeight(), b = border;
  const FXint bw = deletebtn->getDefaultWidth(), bh = deletebtn->getDefaultHeight();
  const FXint wbw = windowbtn->getDefaultWidth(), wbh = windowbtn->getDefaultHeight();
  const bool topmax = (options & MDI_TOPMAXIMIZED) != 0;
  if (!topmax) windowbtn->position(b + 2, b + (t - wbh) / 2, wbw, wbh);
  // Buttons are placed from the right edge leftwards. With a width of 300, a border of 5 and
  // buttons 16 wide, they start at 277, 258 and 239. A top-maximised frame has no border to step
  // over.
  FXint x = topmax ? width - bw - 2 : width - b - bw - 2;
  const FXint y = topmax ? (t - bh) / 2 : b + (t - bh) / 2;
  // Moves x on after each placing, so the order of the calls is the order of the buttons from
  // right to left, and one left out leaves no gap.
  auto place = [&](FXWindow* w) {
    w->position(x, y, bw, bh);
    x -= bw + 3;
  };
  FXWindow* content = contentWindow();
  if (topmax) {
    if (options & MDI_MENUBOX) windowbtn->position(b / 2, (t - wbh) / 2, wbw, wbh);
    if (options & MDI_CLOSEBOX) place(deletebtn);
    if (options & (MDI_MINIMIZEBOX | MDI_MAXIMIZEBOX)) place(restorebtn);
    if (options & MDI_MINIMIZEBOX) place(minimizebtn);
    if (content) {
      // Top-maximised: the title strip stays, and the content takes the full width below it.
      content->position(0, t, width, height - t);
      content->raise();
      content->show();
    }
  } else if (options & MDI_MAXIMIZED) {
    if (content) {
      // Maximised inside the client: the content covers the whole frame, title and border
      // included.
      content->position(0, 0, width, height);
      content->raise();
      content->show();
    }
  } else if (options & MDI_MINIMIZED) {
    if (options & MDI_CLOSEBOX) place(deletebtn);
    if (options & MDI_MAXIMIZEBOX) place(maximizebtn);
    if (options & (MDI_MINIMIZEBOX | MDI_MAXIMIZEBOX)) place(restorebtn);
    if (content) {
      // A minimised frame shows only its title, so the content is shrunk to nothing and hidden;
      // the other branches show it again.
      content->position(0, b + t, 0, 0);
      content->hide();
    }
  } else {
    if (options & MDI_CLOSEBOX) place(deletebtn);
    if (options & MDI_MAXIMIZEBOX) place(maximizebtn);
    if (options & MDI_MINIMIZEBOX) place(minimizebtn);
    if (content) {
      content->position(b, t + b, width - 2 * b, height - t - 2 * b);
      content->raise();
      content->show();
    }
  }
  // Places were given by the options alone; a button that does not suit the present state is
  // hidden here.
  updateDecorations();
  flags &= ~FLAG_DIRTY;
}

// Draws a raised rim two pixels wide, then the title bar and its text. A frame maximised inside
// the client has none of these, and a top-maximised one only the title, from edge to edge.
void FXMDIChild::drawStockFrame(FXDC& dc) {
  if (options & MDI_MAXIMIZED) return;
  const bool topmax = (options & MDI_TOPMAXIMIZED) != 0;
  if (!topmax && width > 2 && height > 2) {
    dc.setForeground(baseColor);
    dc.fillRectangle(0, 0, width - 1, 1);
    dc.fillRectangle(0, 0, 1, height - 1);
    dc.setForeground(hiliteColor);
    dc.fillRectangle(1, 1, width - 2, 1);
    dc.fillRectangle(1, 1, 1, height - 2);
    dc.setForeground(shadowColor);
    dc.fillRectangle(1, height - 2, width - 2, 1);
    dc.fillRectangle(width - 2, 1, 1, height - 2);
    dc.setForeground(borderColor);
    dc.fillRectangle(0, height - 1, width, 1);
    dc.fillRectangle(width - 1, 0, 1, height);
  }
  const FXint t = getTitleHeight();
  if (!(options & MDI_TITLE) || t <= 0) return;
  const FXint m = topmax ? 0 : border;
  // Both conditions must hold: an active frame without the focus gets the shadow colour, the same
  // choice that the focus and selection handlers make for the window button.
  const bool lit = (flags & FLAG_ACTIVE) && hasFocus();
  dc.setForeground(lit ? titleBackColor : shadowColor);
  dc.fillRectangle(m, m, width - 2 * m, t);
  if (!font || title.isEmpty()) return;
  // The text starts right of the window button. With a width of 300, a margin of 5 and a button of
  // 16, it begins at 27 and has 241 pixels of room.
  const FXint wb = (options & MDI_MENUBOX) ? windowbtn->getWidth() : 0;
  const FXint room = width - 5 * m - 18 - wb;
  bool dots = false;
  FXWString shown = fxfitTitle(title, font, room, &dots);
  const FXint tx = m + 6 + wb;
  // Centres the line of text and steps down to its baseline: a title of 20, a font height of 13
  // and an ascent of 10 give 5 + 3 + 10 = 18.
  const FXint ty = m + (t - font->getFontHeight()) / 2 + font->getFontAscent();
  dc.setTextFont(font);
  dc.setForeground(titleColor);
  dc.drawText(tx, ty, shown.getBuffer(), static_cast<FXuint>(shown.length()));
  // fxfitTitle returns the cut title without its dots, so they are drawn right behind it.
  if (dots) dc.drawText(tx + font->getTextWidth(shown), ty, kDots, 3);
}

// Fills just the given rectangle, but draws the frame whole.
void FXMDIChild::paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  dc.setForeground(baseColor);
  dc.fillRectangle(x, y, w, h);
  drawStockFrame(dc);
}

void FXMDIChild::paintThemed(FXDC& dc, FXint x, FXint y, FXint w, FXint h) {
  // A frame without a title bar (a splash) is painted in the stock way: the theme would
  // compose a title of no height.
  FXTheme* th = themeOf(this);
  // The theme paints only to a window's drawing context; with any other kind the cast gives null
  // and the stock painting is used.
  FXDCWindow* dw = dynamic_cast<FXDCWindow*>(&dc);
  if (th && dw && getTitleHeight() > 0 && th->drawMDIChild(*dw, this)) return;
  paint(dc, x, y, w, h);
}

// A maximised frame stays where it is. Otherwise the new place is kept for the present state, so
// minimised and normal frames each remember their own.
void FXMDIChild::move(FXint x, FXint y) {
  if (isMaximized()) return;
  if (isMinimized()) {
    iconPosX = x;
    iconPosY = y;
  } else {
    normalPosX = x;
    normalPosY = y;
  }
  FXComposite::move(x, y);
}

void FXMDIChild::resize(FXint w, FXint h) {
  // A size given from outside ends the top-maximised state. It is cleared before the state is
  // tested below, so that the new size is recorded.
  options &= ~MDI_TOPMAXIMIZED;
  FXComposite::resize(w, h);
  if (isMinimized()) {
    // Reads the members, not the arguments, to record the size the base class really set.
    iconWidth = width;
    iconHeight = height;
  } else if (!isMaximized()) {
    normalWidth = width;
    normalHeight = height;
  }
}

void FXMDIChild::position(FXint x, FXint y, FXint w, FXint h) {
  // A placing at 0, 0, as for a maximised frame, leaves the state alone; one with both coordinates
  // non-zero ends it.
  if ((options & MDI_TOPMAXIMIZED) && x != 0 && y != 0) options &= ~MDI_TOPMAXIMIZED;
  // Never smaller than the frame's minimum; a minimised frame's minimum height is its
  // title bar, so it keeps that.
  w = FXMAX(w, getMinWidth());
  h = FXMAX(h, getMinHeight());
  FXComposite::position(x, y, w, h);
  // Records the size after the minimum was applied, so a later restore returns to what was on
  // screen.
  keepPlace(x, y, width, height);
}

// Files a rectangle under the present state. Nothing is stored while maximised, which is what
// keeps the normal rectangle intact for restore().
void FXMDIChild::keepPlace(FXint x, FXint y, FXint w, FXint h) {
  if (isMinimized()) {
    iconPosX = x;
    iconPosY = y;
    iconWidth = w;
    iconHeight = h;
  } else if (!isMaximized()) {
    normalPosX = x;
    normalPosY = y;
    normalWidth = w;
    normalHeight = h;
  }
}

void FXMDIChild::getNormalGeometry(FXint& x, FXint& y, FXint& w, FXint& h) const {
  x = normalPosX;
  y = normalPosY;
  w = normalWidth;
  h = normalHeight;
}

// Only records the rectangle; the frame itself moves there at the next restore().
void FXMDIChild::setNormalGeometry(FXint x, FXint y, FXint w, FXint h) {
  normalPosX = x;
  normalPosY = y;
  normalWidth = w;
  normalHeight = h;
}

void FXMDIChild::getIconGeometry(FXint& x, FXint& y, FXint& w, FXint& h) const {
  x = iconPosX;
  y = iconPosY;
  w = iconWidth;
  h = iconHeight;
}

// Returns false, with nothing changed, if the frame has no maximise box or is already maximised. A
// minimised frame goes straight to maximised.
bool FXMDIChild::maximize(bool notify) {
  if (!(options & MDI_MAXIMIZEBOX) || (options & (MDI_MAXIMIZED | MDI_TOPMAXIMIZED))) return false;
  // Has to come before the state bits change, as keepPlace chooses the rectangle to update by
  // them; afterwards the old place would be lost.
  keepPlace(xpos, ypos, width, height);
  options &= ~MDI_MINIMIZED;
  // A top-level frame keeps its title bar when maximised; another gives all its area to the
  // content.
  options |= (options & MDI_TOPLEVEL) ? MDI_TOPMAXIMIZED : MDI_MAXIMIZED;
  updateDecorations();
  flags |= FLAG_DIRTY;
  placeWindow(0, 0, parent ? parent->getWidth() : width, parent ? parent->getHeight() : height);
  recalc();
  // Goes through the message map to onNotifyToTarget, so the target hears it under its own message
  // id.
  if (notify) handle(this, FXSEL(SEL_MAXIMIZE, 0), nullptr);
  return true;
}

// Works for a normal or a maximised frame; returns false without a minimise box or when already
// minimised.
bool FXMDIChild::minimize(bool notify) {
  if (!(options & MDI_MINIMIZEBOX) || isMinimized()) return false;
  keepPlace(xpos, ypos, width, height);
  options |= MDI_MINIMIZED;
  options &= ~(MDI_MAXIMIZED | MDI_TOPMAXIMIZED);
  updateDecorations();
  flags |= FLAG_DIRTY;
  // The minimised bit is set by now, so getDefaultHeight gives the height of the title bar alone.
  placeWindow(iconPosX, iconPosY, getDefaultWidth(), getDefaultHeight());
  recalc();
  if (notify) handle(this, FXSEL(SEL_MINIMIZE, 0), nullptr);
  return true;
}

// Returns to the normal rectangle from either other state; false if the frame is already normal or
// has neither box.
bool FXMDIChild::restore(bool notify) {
  if (!(options & (MDI_MINIMIZEBOX | MDI_MAXIMIZEBOX))) return false;
  if (!isMinimized() && !isMaximized()) return false;
  keepPlace(xpos, ypos, width, height);
  options &= ~(MDI_MAXIMIZED | MDI_MINIMIZED | MDI_TOPMAXIMIZED);
  updateDecorations();
  // Here the target is told before the frame is placed: a handler sees the new state with the old
  // geometry, and a normal rectangle it sets is the one used below. maximize() and minimize()
  // notify last.
  if (notify) handle(this, FXSEL(SEL_RESTORE, 0), nullptr);
  flags |= FLAG_DIRTY;
  placeWindow(normalPosX, normalPosY, normalWidth, normalHeight);
  recalc();
  return true;
}

void FXMDIChild::setTitle(const FXWString& name) {
  if (name == title) return;
  title = name;
  update();
}

void FXMDIChild::setIcon(FXIcon* ic) {
  if (windowbtn && windowbtn->getIcon() != ic) {
    windowbtn->setIcon(ic);
    // The window button's size enters the title height and the minimum width, so a new icon calls
    // for a new layout.
    recalc();
  }
}

FXIcon* FXMDIChild::getIcon() const { return windowbtn ? windowbtn->getIcon() : nullptr; }

void FXMDIChild::setMenu(FXPopup* pup) {
  if (windowbtn) windowbtn->setMenu(pup);
}

FXPopup* FXMDIChild::getMenu() const { return windowbtn ? windowbtn->getMenu() : nullptr; }

// A font change alters the title height and so the place of the content, hence both a new layout
// and a repaint.
void FXMDIChild::setFont(FXFont* f) {
  if (!f) fxerror("%s::setFont: NULL font specified.\n", getClassName());
  if (font != f) {
    font = f;
    recalc();
    update();
  }
}

// Defines a setter that repaints only if the colour differs.
#define FXMDI_COLOR_SETTER(Name, member) \
  void FXMDIChild::set##Name(FXColor c) { \
    if (member != c) {                    \
      member = c;                         \
      update();                           \
    }                                     \
  }
FXMDI_COLOR_SETTER(BaseColor, baseColor)
FXMDI_COLOR_SETTER(HiliteColor, hiliteColor)
FXMDI_COLOR_SETTER(ShadowColor, shadowColor)
FXMDI_COLOR_SETTER(BorderColor, borderColor)
FXMDI_COLOR_SETTER(TitleColor, titleColor)
FXMDI_COLOR_SETTER(TitleBackColor, titleBackColor)
#undef FXMDI_COLOR_SETTER

// ---- outlines -------------------------------------------------------------------------

void FXMDIChild::drawOutline(FXint x, FXint y, FXint w, FXint h) {
  // The rectangle is relative to the frame, but the drawing is done on the client, since a dragged
  // outline can leave the frame. Erasing means calling this again with the same numbers while the
  // frame has not moved.
  FXMDIClient* client = getMDIClient();
  if (!client || !client->isCreated()) return;
  // A frame's outline is its border's width, at least one pixel; the four strips do not
  // overlap, so drawing it twice gives back every pixel.
  const FXint b = FXMAX(border, 1);
  // Too small to have an inside. The erasing call gets the same numbers and is skipped likewise.
  if (w <= 2 * b || h <= 2 * b) return;
  FXDCWindow dc(client);
  // Lets the outline run over the client's child windows as well as its bare background.
  dc.clipChildren(false);
  dc.setFunction(BLT_SRC_XOR_DST);
  dc.setForeground(client->getBackColor());
  const FXint X = xpos + x, Y = ypos + y;
  // For 100 by 60 with a width of 5, the top and bottom strips are 100 by 5 and the side strips 5
  // by 50, which leaves the corners to the former.
  dc.fillRectangle(X, Y, w, b);
  dc.fillRectangle(X, Y + h - b, w, b);
  dc.fillRectangle(X, Y + b, b, h - 2 * b);
  dc.fillRectangle(X + w - b, Y + b, b, h - 2 * b);
}

void FXMDIChild::damageOutline(FXint x, FXint y, FXint w, FXint h) {
  // Anything repainted under the outline while it was up was inverted again by the erase:
  // the outline's strips are painted anew by the next exposes.
  FXMDIClient* client = getMDIClient();
  GrWindow* g = client && client->isCreated() ? static_cast<GrWindow*>(client->id()) : nullptr;
  if (!g) return;
  const FXint b = FXMAX(border, 1);
  // Three offsets add up: the client's place on the screen, the frame's in the client, and the
  // outline's in the frame.
  const FXint X = g->rect.x1 + xpos + x, Y = g->rect.y1 + ypos + y;
  // The side strips overlap the others at the corners, which does no harm here: taking the same
  // area out of a region twice changes nothing.
  const GrRect strips[] = {{X, Y, X + w, Y + b},
                           {X, Y + h - b, X + w, Y + h},
                           {X, Y, X + b, Y + h},
                           {X + w - b, Y, X + w, Y + h}};
  for (const GrRect& r : strips) valid_region.subtractRect(r);
}

void FXMDIChild::animateRectangles(FXint ox, FXint oy, FXint ow, FXint oh, FXint nx, FXint ny,
                                   FXint nw, FXint nh) {
  // Steps an outline from the old to the new rectangle, both in the client's coordinates, in 21
  // steps. An animation speed of zero turns it off.
  FXMDIClient* client = getMDIClient();
  if (!isCreated() || !client || !client->isCreated() || !app || !app->getAnimSpeed()) return;
  const FXint b = FXMAX(border, 1);
  FXDCWindow dc(client);
  dc.clipChildren(false);
  dc.setFunction(BLT_SRC_XOR_DST);
  dc.setForeground(client->getBackColor());
  for (FXint i = 0; i <= 100; i += 5) {
    // A weighted mean in whole numbers: from x = 40 to 0, the step at 25 gives (40 * 75 + 0 * 25)
    // / 100 = 30.
    const FXint x = (ox * (100 - i) + nx * i) / 100, y = (oy * (100 - i) + ny * i) / 100;
    const FXint w = (ow * (100 - i) + nw * i) / 100, h = (oh * (100 - i) + nh * i) / 100;
    if (w <= 2 * b || h <= 2 * b) continue;
    // Under xor the second call removes what the first drew, so nothing is left behind at the end
    // of a step.
    dc.drawHashBox(x, y, w, h, b);
    dc.drawHashBox(x, y, w, h, b);
  }
}

// ---- messages -------------------------------------------------------------------------

long FXMDIChild::onFocusSelf(FXObject* sender, FXSelector sel, void* ptr) {
  // The focus is offered to the content first. If the content cannot take it but is a composite,
  // it may pass the message on inside itself; the frame takes the focus only when that fails too.
  FXWindow* content = contentWindow();
  if (content && content->isEnabled() && content->canFocus()) {
    content->handle(sender, sel, ptr);
    return 1;
  }
  if (content && content->isComposite() && content->handle(sender, sel, ptr)) return 1;
  if (isEnabled() && canFocus()) {
    setFocus();
    return 1;
  }
  return 0;
}

// Only the window button needs this: its background has to match the title bar around the icon.
void FXMDIChild::setButtonBackgrounds(FXColor c) {
  if (windowbtn) windowbtn->setBackColor(c);
}

long FXMDIChild::onFocusIn(FXObject*, FXSelector, void*) {
  flags |= FLAG_FOCUSED;
  // Under a theme with hot tracking, the title buttons are repainted along with the change of
  // focus.
  if (FXTheme* th = themeOf(this); th && th->hasHotTracking()) {
    for (FXWindow* b : {static_cast<FXWindow*>(minimizebtn), static_cast<FXWindow*>(restorebtn),
                        static_cast<FXWindow*>(maximizebtn), static_cast<FXWindow*>(deletebtn)})
      b->update();
  }
  setButtonBackgrounds((flags & FLAG_ACTIVE) ? titleBackColor : baseColor);
  // Tells the client which frame has the focus by passing the frame as the data; onDelete sends
  // null when no frame is left.
  if (FXMDIClient* c = getMDIClient()) c->handle(this, FXSEL(SEL_CHANGED, 0), this);
  // The focus alters the look of the title bar alone, so the content is not repainted.
  update(border, border, width - 2 * border, getTitleHeight());
  return 1;
}

long FXMDIChild::onFocusOut(FXObject*, FXSelector, void*) {
  flags &= ~FLAG_FOCUSED;
  if (FXTheme* th = themeOf(this); th && th->hasHotTracking()) {
    for (FXWindow* b : {static_cast<FXWindow*>(minimizebtn), static_cast<FXWindow*>(restorebtn),
                        static_cast<FXWindow*>(maximizebtn), static_cast<FXWindow*>(deletebtn)})
      b->update();
  }
  // An active frame that loses the focus stays active, and its title turns to the shadow colour.
  setButtonBackgrounds((flags & FLAG_ACTIVE) ? shadowColor : baseColor);
  update(border, border, width - 2 * border, getTitleHeight());
  return 1;
}

// Makes the frame the active one. A repeated message does nothing, so the target hears of each
// change once; it is told before the flag is set.
long FXMDIChild::onSelected(FXObject*, FXSelector, void* ptr) {
  if (flags & FLAG_ACTIVE) return 1;
  if (target) target->handle(this, FXSEL(SEL_SELECTED, message), ptr);
  flags |= FLAG_ACTIVE;
  setButtonBackgrounds(hasFocus() ? titleBackColor : shadowColor);
  recalc();
  update();
  return 1;
}

// The counterpart of onSelected: ignored if the frame is not active, and the target is told while
// the flag is still set.
long FXMDIChild::onDeselected(FXObject*, FXSelector, void* ptr) {
  if (!(flags & FLAG_ACTIVE)) return 1;
  if (target) target->handle(this, FXSEL(SEL_DESELECTED, message), ptr);
  flags &= ~FLAG_ACTIVE;
  setButtonBackgrounds(baseColor);
  recalc();
  update();
  return 1;
}

// Tells what a press at this point would drag. The title wins over the edges, and edge bits
// combine at the corners. In a 300 by 200 resizable frame with a border of 5, (150, 198) is the
// bottom edge, (10, 198) the bottom left corner and (10, 100) nothing. With no border, the inner
// area covers the whole frame and no edge can be dragged.
FXuchar FXMDIChild::where(FXint x, FXint y) {
  if (options & MDI_TOPMAXIMIZED) return DRAG_NONE;
  const FXint t = getTitleHeight(), b = border;
  if (b <= x && x <= width - b && b <= y && y < b + t) return DRAG_TITLE;
  FXuchar m = DRAG_NONE;
  if ((options & MDI_RESIZABLE) && !isMinimized() && !isMaximized()) {
    if (x < 20) m |= DRAG_LEFT;
    if (x >= width - 20) m |= DRAG_RIGHT;
    if (y < 20) m |= DRAG_TOP;
    if (y >= height - 20) m |= DRAG_BOTTOM;
    // A pointer in the content covers no edge (the content takes its own events).
    if (x >= b && x < width - b && y >= b && y < height - b) m = DRAG_NONE;
  }
  return m;
}

long FXMDIChild::onLeftBtnPress(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  flags &= ~FLAG_TIP;
  handle(this, FXSEL(SEL_FOCUS_SELF, 0), ptr);
  // With the mouse grabbed, motion and release reach the frame even when the pointer leaves it. A
  // target that handles the press stops the drag from starting.
  grab();
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONPRESS, message), ptr)) return 1;
  if (ev && ev->click_count == 1) {
    mode = where(ev->win_x, ev->win_y);
    if (mode != DRAG_NONE) {
      // The press point is the fixed reference for the drag, and the new rectangle starts as the
      // frame itself, relative to its own corner.
      xoff = ev->win_x;
      yoff = ev->win_y;
      newx = 0;
      newy = 0;
      neww = width;
      newh = height;
      // A resize shows its outline at once; a title drag waits for real movement, so a plain click
      // on the title draws nothing.
      if (mode != DRAG_TITLE) {
        drawOutline(newx, newy, neww, newh);
        mode |= DRAG_DRAWN;
      }
    }
  }
  flags |= FLAG_PRESSED;
  return 1;
}

long FXMDIChild::onMotion(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  if (!ev) return 0;
  if (!(flags & FLAG_PRESSED)) {
    // The cursor tells what a press here would drag.
    static const FXint kCursor[16] = {0, 8, 8, 0, 9, 10, 11, 0, 9, 11, 10, 0, 0, 0, 0, 0};
    const FXuchar m = where(ev->win_x, ev->win_y);
    FXCursor* c = app ? app->getDefaultCursor(m == DRAG_TITLE ? 0 : kCursor[m & 15]) : nullptr;
    if (c) {
      setDefaultCursor(c);
      setDragCursor(c);
    }
    return 0;
  }
  // The low four bits say what is dragged; DRAG_DRAWN is kept beside them and says that an outline
  // is on the screen.
  const FXuchar m = mode & 15;
  if (m == DRAG_NONE) return 1;
  if (m == DRAG_TITLE && !ev->moved) return 1;
  // The old outline has to go before the numbers change, as it can only be erased with those it
  // was drawn with.
  if (mode & DRAG_DRAWN) {
    drawOutline(newx, newy, neww, newh);
    damageOutline(newx, newy, neww, newh);
  }
  // The frame stays put until the release, so this is the whole distance from the press, not a
  // step since the last motion.
  const FXint dx = ev->win_x - xoff, dy = ev->win_y - yoff;
  if (m == DRAG_TITLE) {
    newx = dx;
    newy = dy;
    neww = width;
    newh = height;
    if (app && app->getDefaultCursor(7)) setDragCursor(app->getDefaultCursor(7));
  } else {
    const FXint minw = getMinWidth(), minh = getMinHeight();
    newx = 0;
    newy = 0;
    neww = width;
    newh = height;
    if (m & DRAG_LEFT) {
      // The right edge stays fixed: with a width of 300, a minimum of 106 and dx = 250, the width
      // becomes 106 and newx 194. The top edge works the same way against the bottom.
      neww = FXMAX(width - dx, minw);
      newx = width - neww;
    } else if (m & DRAG_RIGHT) {
      neww = FXMAX(width + dx, minw);
    }
    if (m & DRAG_TOP) {
      newh = FXMAX(height - dy, minh);
      newy = height - newh;
    } else if (m & DRAG_BOTTOM) {
      newh = FXMAX(height + dy, minh);
    }
  }
  drawOutline(newx, newy, neww, newh);
  mode |= DRAG_DRAWN;
  return 1;
}

long FXMDIChild::onLeftBtnRelease(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // The grab and the pressed flag are given up before the target is asked, so they are released
  // even if it handles the event itself.
  ungrab();
  const bool pressed = (flags & FLAG_PRESSED) != 0;
  flags &= ~FLAG_PRESSED;
  if (target && target->handle(this, FXSEL(SEL_LEFTBUTTONRELEASE, message), ptr)) return 1;
  if (!pressed || !ev) return 1;
  if (ev->click_count == 1) {
    if (mode & 15) {
      const bool drawn = (mode & DRAG_DRAWN) != 0;
      if (drawn) {
        // Erased before position(), because the outline is drawn relative to the frame's present
        // place.
        drawOutline(newx, newy, neww, newh);
        damageOutline(newx, newy, neww, newh);
      }
      mode = DRAG_NONE;
      // Without an outline, as after a click on the title, the frame is left where it was.
      if (drawn) position(xpos + newx, ypos + newy, neww, newh);
      recalc();
    }
  } else if (ev->click_count == 2) {
    // A double click on a normal frame maximises it, if it has the box, and on any other restores
    // it. The animation comes first since it needs the old geometry.
    mode = DRAG_NONE;
    const FXint pw = parent ? parent->getWidth() : width, ph = parent ? parent->getHeight() : height;
    if (!isMinimized() && !isMaximized()) {
      if (options & MDI_MAXIMIZEBOX) {
        animateRectangles(xpos, ypos, width, height, 0, 0, pw, ph);
        maximize(true);
      }
    } else {
      animateRectangles(xpos, ypos, width, height, normalPosX, normalPosY, normalWidth,
                        normalHeight);
      restore(true);
    }
  }
  return 1;
}

// Keeps the message's type and swaps in the frame's own message id. Without a target the answer is
// 0.
long FXMDIChild::onNotifyToTarget(FXObject*, FXSelector sel, void* ptr) {
  return target ? target->handle(this, FXSEL(FXSELTYPE(sel), message), ptr) : 0;
}

// Asks for consent: a non-zero answer from the target means yes, and having no target counts as
// yes.
long FXMDIChild::onAskTarget(FXObject*, FXSelector sel, void* ptr) {
  if (!target) return 1;
  return target->handle(this, FXSEL(FXSELTYPE(sel), message), ptr) ? 1 : 0;
}

long FXMDIChild::onDelete(FXObject*, FXSelector, void* ptr) {
  FXMDIClient* client = getMDIClient();
  // The focus moves on while the frame is still linked to its neighbours: to the next, else the
  // previous; if it was the last, the client is told that no frame remains.
  if (mdinext)
    mdinext->handle(this, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
  else if (mdiprev)
    mdiprev->handle(this, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
  else if (client)
    client->handle(this, FXSEL(SEL_CHANGED, 0), nullptr);
  // The target is told while the frame and its window still exist.
  if (target) target->handle(this, FXSEL(SEL_DELETE, message), nullptr);
  destroy();
  // With null data the frame frees itself, so the sender must not touch it afterwards. Non-null
  // data leaves the object to the caller.
  if (!ptr) delete this;
  return 1;
}

long FXMDIChild::onCmdSetStringValue(FXObject*, FXSelector, void* ptr) {
  if (!ptr) fxerror("%s::onCmdSetStringValue: NULL pointer.\n", getClassName());
  setTitle(*static_cast<const FXWString*>(ptr));
  return 1;
}

long FXMDIChild::onCmdMaximize(FXObject*, FXSelector, void*) {
  const FXint pw = parent ? parent->getWidth() : width, ph = parent ? parent->getHeight() : height;
  // Runs from the present rectangle to the parent's full area, before maximize() overwrites the
  // former.
  animateRectangles(xpos, ypos, width, height, 0, 0, pw, ph);
  maximize(true);
  return 1;
}

long FXMDIChild::onCmdMinimize(FXObject*, FXSelector, void*) {
  animateRectangles(xpos, ypos, width, height, iconPosX, iconPosY, getDefaultWidth(),
                    getDefaultHeight());
  minimize(true);
  return 1;
}

long FXMDIChild::onCmdRestore(FXObject*, FXSelector, void*) {
  animateRectangles(xpos, ypos, width, height, normalPosX, normalPosY, normalWidth, normalHeight);
  restore(true);
  return 1;
}

// Asks through onAskTarget; on consent, ID_DELETE leads to onCmdDelete and on to onDelete. The
// frame is gone by then, so no member may be used after that call.
long FXMDIChild::onCmdClose(FXObject*, FXSelector, void*) {
  if (handle(this, FXSEL(SEL_CLOSE, 0), nullptr))
    handle(this, FXSEL(SEL_COMMAND, ID_DELETE), nullptr);
  return 1;
}

long FXMDIChild::onCmdDelete(FXObject*, FXSelector, void*) {
  // Shrinks towards the centre: a 300 by 200 frame at (50, 40) closes in on (200, 140).
  animateRectangles(xpos, ypos, width, height, xpos + width / 2, ypos + height / 2, 0, 0);
  // The null data makes onDelete free the frame.
  handle(this, FXSEL(SEL_DELETE, 0), nullptr);
  return 1;
}

long FXMDIChild::onCmdMenuKey(FXObject*, FXSelector, void*) {
  // The keyboard's way to the window menu: the window button posts it just as after a press.
  if (windowbtn) windowbtn->handle(this, FXSEL(SEL_COMMAND, ID_POST), nullptr);
  return 1;
}

namespace {
// Replies to an update request by sending the matching command back to the asking widget. It
// reports the request as handled even if there is no sender.
long answer(FXObject* sender, FXObject* me, bool on, FXuint yes, FXuint no) {
  if (sender) sender->handle(me, FXSEL(SEL_COMMAND, on ? yes : no), nullptr);
  return 1;
}
}  // namespace

long FXMDIChild::onUpdMaximize(FXObject* sender, FXSelector, void*) {
  return answer(sender, this, (options & MDI_MAXIMIZEBOX) && !isMaximized(), ID_ENABLE,
                ID_DISABLE);
}

long FXMDIChild::onUpdMinimize(FXObject* sender, FXSelector, void*) {
  return answer(sender, this,
                ((options & MDI_MINIMIZEBOX) && !isMinimized()) ||
                    (options & MDI_TOPMAXIMIZED),
                ID_ENABLE, ID_DISABLE);
}

long FXMDIChild::onUpdRestore(FXObject* sender, FXSelector, void*) {
  return answer(sender, this, isMinimized() || isMaximized(), ID_ENABLE, ID_DISABLE);
}

long FXMDIChild::onUpdClose(FXObject* sender, FXSelector, void*) {
  return answer(sender, this, (options & MDI_CLOSEBOX) != 0, ID_ENABLE, ID_DISABLE);
}

long FXMDIChild::onUpdWindow(FXObject* sender, FXSelector, void*) {
  return answer(sender, this, (options & MDI_MENUBOX) != 0, ID_ENABLE, ID_DISABLE);
}

// Serves a window button outside the frame that stands in while the frame is maximised. It is
// shown only then and takes over this frame's menu and icon, so it follows whichever frame answers
// it.
long FXMDIChild::onUpdMenuWindow(FXObject* sender, FXSelector, void*) {
  if (!sender) return 1;
  if (isMaximized()) {
    sender->handle(this, FXSEL(SEL_COMMAND, ID_ENABLE), nullptr);
    sender->handle(this, FXSEL(SEL_COMMAND, ID_SHOW), nullptr);
    if (auto* b = dynamic_cast<FXMDIWindowButton*>(sender)) {
      b->setMenu(getMenu());
      b->setIcon(getIcon());
    }
  } else {
    sender->handle(this, FXSEL(SEL_COMMAND, ID_HIDE), nullptr);
  }
  return 1;
}

// Minimise, restore and close controls outside the frame share one rule, so this and
// onUpdMenuRestore pass the request on.
long FXMDIChild::onUpdMenuMinimize(FXObject* sender, FXSelector sel, void* ptr) {
  return onUpdMenuClose(sender, sel, ptr);
}

long FXMDIChild::onUpdMenuRestore(FXObject* sender, FXSelector sel, void* ptr) {
  return onUpdMenuClose(sender, sel, ptr);
}

// Shows and enables the sender while the frame is maximised, and hides it in other states, when
// the frame has its own title buttons.
long FXMDIChild::onUpdMenuClose(FXObject* sender, FXSelector, void*) {
  if (!sender) return 1;
  if (isMaximized()) {
    sender->handle(this, FXSEL(SEL_COMMAND, ID_SHOW), nullptr);
    sender->handle(this, FXSEL(SEL_COMMAND, ID_ENABLE), nullptr);
  } else {
    sender->handle(this, FXSEL(SEL_COMMAND, ID_HIDE), nullptr);
  }
  return 1;
}
