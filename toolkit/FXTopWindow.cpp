/*
 * Puts each top window on the screen as a frame in the root MDI client. create() builds the frame
 * and a content window and takes the content's handle as its own. From then on a geometry call
 * turns the content rectangle into a frame rectangle with frameRect() and moves the frame, and
 * syncFromFrame() reads back where the content really ended up. The frame sends closing,
 * minimising, restoring and raising to its top window as messages, and focus calls on the frame go
 * to the top window too. A placement that comes before there is a visible frame waits in pending
 * until show() applies it.
 */
#include "toolkit/FXTopWindow.h"

#include <cstdint>
#include <vector>

#include "graphics/window.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXIcon.h"
#include "toolkit/FXMDIMenu.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXRootMDIClient.h"
#include "toolkit/FXRootWindow.h"
#include "toolkit/fxkeys.h"

namespace {
// Hot keys every top window answers: Alt+Space and F1; owned ones also the Menu key.
const FXHotKey kAltSpace = 0x00080020;
// onHotKeyPress() compares the event's code with this value; every other hot key that reaches it
// is taken as a request for the window menu.
const FXHotKey kF1 = 0xFFBE;
const FXHotKey kMenuKey = 0xFF67;

// Gives null when the application, its root window or the client is absent, so callers need only
// one test.
FXRootMDIClient* rootClient(FXApp* a) {
  FXRootWindow* r = a ? a->getRootWindow() : nullptr;
  return r ? r->getMDIClient() : nullptr;
}
}  // namespace

// ---- content window -------------------------------------------------------------------

FXDEFMAP(FXDummyContentWindow) FXDummyContentWindowMap[] = {
    FXMAPFUNC(SEL_FOCUSIN, 0, FXDummyContentWindow::onFocusIn),
    FXMAPFUNC(SEL_FOCUSOUT, 0, FXDummyContentWindow::onFocusOut),
};
FXIMPLEMENT(FXDummyContentWindow, FXWindow, FXDummyContentWindowMap,
            ARRAYNUMBER(FXDummyContentWindowMap))

FXDummyContentWindow::FXDummyContentWindow(FXComposite* f, FXTopWindow* t)
    : FXWindow(f, 0, 0, 0, 0, 0), top(t) {
  flags |= FLAG_ENABLED | FLAG_DEFAULT;
}

void FXDummyContentWindow::destroy() {
  if (!isCreated()) return;
  // The layer window went with the top window; only let go of the handle.
  detach();
}

// The top window gets the same selector and data. The answer is 1 whatever the top window returns.
long FXDummyContentWindow::onFocusIn(FXObject*, FXSelector sel, void* ptr) {
  if (top) top->handle(this, sel, ptr);
  return 1;
}

long FXDummyContentWindow::onFocusOut(FXObject*, FXSelector sel, void* ptr) {
  if (top) top->handle(this, sel, ptr);
  return 1;
}

// ---- frame ----------------------------------------------------------------------------

// clang-format off
FXDEFMAP(FXTopMDIChild) FXTopMDIChildMap[] = {
    FXMAPFUNC(SEL_CLOSE,            0, FXTopMDIChild::onClose),
    FXMAPFUNC(SEL_MINIMIZE,         0, FXTopMDIChild::onMinimized),
    FXMAPFUNC(SEL_RESTORE,          0, FXTopMDIChild::onRestored),
    FXMAPFUNC(SEL_DESELECTED,       0, FXTopMDIChild::onFrameDeselected),
    FXMAPFUNC(SEL_CLOSEALL,         0, FXTopMDIChild::onCloseAll),
    FXMAPFUNC(SEL_LEFTBUTTONPRESS,  0, FXTopMDIChild::onFramePress),
};
// clang-format on
FXIMPLEMENT(FXTopMDIChild, FXMDIChild, FXTopMDIChildMap, ARRAYNUMBER(FXTopMDIChildMap))

FXTopMDIChild::FXTopMDIChild(FXMDIClient* client, FXTopWindow* t, const FXWString& name,
                             FXIcon* ic, FXuint opts, FXint x, FXint y, FXint w, FXint h)
    : FXMDIChild(client, name, ic, nullptr, opts | MDI_TOPLEVEL, x, y, w, h) {
  // getTopWindow() casts this pointer without a check, so outside create() it must hold a top
  // window or null.
  owner = t;
  // The frame starts hidden: FXTopWindow::show() takes focus and applies a pending placement only
  // when it finds the frame not yet shown.
  flags &= ~FLAG_SHOWN;
}

FXTopWindow* FXTopMDIChild::getTopWindow() const { return static_cast<FXTopWindow*>(owner); }

void FXTopMDIChild::create() {
  if (isCreated()) return;
  // The top window is made after its frame: create without the owner check.
  FXWindow* top = owner;
  // The client stands in as owner for the base call only; the real owner goes back right after it,
  // so that getTopWindow() gives the top window again.
  owner = parent;
  FXMDIChild::create();
  owner = top;
  if (GrWindow* g = static_cast<GrWindow*>(id())) g->setShadow(true);
  // This icon is a first choice: FXTopWindow::create() runs on after the frame is made and sets
  // the window's own icon over it, if there is one.
  if (app)
    if (FXIcon* ai = dynamic_cast<FXIcon*>(app->getAppIcon())) setIcon(ai);
}

void FXTopMDIChild::raise() {
  // Nothing when every frame above belongs to a window this one owns: they stay above.
  FXTopWindow* top = getTopWindow();
  bool onlyOwned = true;
  // Walks the frames above this one and stops at the first that is not a top window's frame, or
  // whose owner belongs to another shell.
  for (FXWindow* w = getNext(); w && onlyOwned; w = w->getNext()) {
    auto* f = dynamic_cast<FXTopMDIChild*>(w);
    FXWindow* o = f ? f->getTopWindow()->getOwner() : nullptr;
    onlyOwned = o && o->getShell() == top;
  }
  // With no frame above, the loop leaves onlyOwned true; the getNext() test lets that case go on,
  // so the top window still gets its message.
  if (onlyOwned && getNext()) return;
  FXMDIChild::raise();
  // The number tells the top window what happened: 3 for raised here, 0 from onMinimized() and 1
  // from onRestored().
  if (top) top->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_OWNER_STATE), reinterpret_cast<void*>(3));
}

// Focus belongs to the top window. Its setFocus() makes it the active window and sends SEL_FOCUSIN
// back to this frame, so the base method is not called here.
void FXTopMDIChild::setFocus() {
  if (FXTopWindow* t = getTopWindow()) t->setFocus();
}

void FXTopMDIChild::killFocus() {
  if (FXTopWindow* t = getTopWindow()) t->killFocus();
}

// The limit is set on the content and then widened to the frame: a top window with the default
// minimum of 50 gives frameWidthFor(50). A minimised frame uses the base's limit instead.
FXint FXTopMDIChild::getMinWidth() {
  if (isMinimized()) return FXMDIChild::getMinWidth();
  FXTopWindow* t = getTopWindow();
  return frameWidthFor(t ? t->getMinWidth() : 1);
}

FXint FXTopMDIChild::getMinHeight() {
  // A minimised frame is its title bar.
  if (isMinimized()) return FXMDIChild::getMinHeight();
  FXTopWindow* t = getTopWindow();
  return frameHeightFor(t ? t->getMinHeight() : 1);
}

// Runs both when the user drags the frame and when FXTopWindow::move() calls it, so the top
// window's position comes from the frame in either case.
void FXTopMDIChild::move(FXint x, FXint y) {
  FXMDIChild::move(x, y);
  if (FXTopWindow* t = getTopWindow()) t->syncFromFrame();
}

void FXTopMDIChild::position(FXint x, FXint y, FXint w, FXint h) {
  FXMDIChild::position(x, y, w, h);
  if (FXTopWindow* t = getTopWindow()) t->syncFromFrame();
}

// The decision is left to the top window, which asks its target and then hides. The frame does not
// delete itself here; it goes when the top window is destroyed.
long FXTopMDIChild::onClose(FXObject*, FXSelector, void*) {
  if (FXTopWindow* t = getTopWindow()) t->handle(t, FXSEL(SEL_CLOSE, 0), nullptr);
  return 0;
}

long FXTopMDIChild::onMinimized(FXObject*, FXSelector, void*) {
  if (FXTopWindow* t = getTopWindow())
    t->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_OWNER_STATE), reinterpret_cast<void*>(0));
  return 0;
}

long FXTopMDIChild::onRestored(FXObject*, FXSelector, void*) {
  if (FXTopWindow* t = getTopWindow())
    t->handle(this, FXSEL(SEL_COMMAND, FXWindow::ID_OWNER_STATE), reinterpret_cast<void*>(1));
  return 0;
}

long FXTopMDIChild::onFrameDeselected(FXObject* sender, FXSelector sel, void* ptr) {
  // While the window's popup is up, a window it lets take the selection leaves this frame
  // selected.
  FXTopWindow* t = getTopWindow();
  FXWindow* now = static_cast<FXWindow*>(ptr);
  // All the tests must hold: the popup flag on this window, and a newly selected window that
  // carries the selectable flag and is owned from within this one. A null ptr falls through to the
  // ordinary deselection.
  if (t && (t->getFlags() & FLAG_POPUP_OWNER) && now && (now->getFlags() & FLAG_SELECTABLE_CHILD) &&
      now->getOwner() && now->getOwner()->getShell() == t)
    return 0;
  return FXMDIChild::onDeselected(sender, sel, ptr);
}

// Answers 0 and does nothing, so this message closes no top window.
long FXTopMDIChild::onCloseAll(FXObject*, FXSelector, void*) { return 0; }

long FXTopMDIChild::onFramePress(FXObject* sender, FXSelector sel, void* ptr) {
  // The frame of a window that a modal loop shuts out takes no press either.
  FXTopWindow* t = getTopWindow();
  // Returning 1 before the base handler is reached keeps a blocked window's frame from acting on
  // the press.
  if (app && t && !app->allowsInput(t)) {
    app->beep();
    return 1;
  }
  return FXMDIChild::onLeftBtnPress(sender, sel, ptr);
}

// ---- top window -----------------------------------------------------------------------

// clang-format off
FXDEFMAP(FXTopWindow) FXTopWindowMap[] = {
    FXMAPFUNC(SEL_CLOSE,      0,                               FXTopWindow::onClose),
    FXMAPFUNC(SEL_CONFIGURE,  0,                               FXTopWindow::onConfigure),
    FXMAPFUNC(SEL_COMMAND,    FXWindow::ID_SETSTRINGVALUE,     FXTopWindow::onCmdSetStringValue),
    FXMAPFUNC(SEL_COMMAND,    FXTopWindow::ID_ICONIFY,         FXTopWindow::onCmdIconify),
    FXMAPFUNC(SEL_COMMAND,    FXTopWindow::ID_DEICONIFY,       FXTopWindow::onCmdDeiconify),
    FXMAPFUNC(SEL_COMMAND,    FXWindow::ID_MENU_KEY,           FXTopWindow::onCmdMenuKey),
    FXMAPFUNC(SEL_KEYPRESS,   FXWindow::ID_HOTKEY,             FXTopWindow::onHotKeyPress),
    FXMAPFUNC(SEL_KEYRELEASE, FXWindow::ID_HOTKEY,             FXTopWindow::onHotKeyRelease),
    FXMAPFUNC(SEL_COMMAND,    FXTopWindow::ID_SHELL_HELP,      FXTopWindow::onCmdShellHelp),
    FXMAPFUNC(SEL_COMMAND,    FXWindow::ID_HELP,               FXTopWindow::onCmdHelp),
    FXMAPFUNC(SEL_FOCUS_UP,    0,                              FXTopWindow::onFocusByPosition),
    FXMAPFUNC(SEL_FOCUS_DOWN,  0,                              FXTopWindow::onFocusByPosition),
    FXMAPFUNC(SEL_FOCUS_LEFT,  0,                              FXTopWindow::onFocusByPosition),
    FXMAPFUNC(SEL_FOCUS_RIGHT, 0,                              FXTopWindow::onFocusByPosition),
};
// clang-format on
FXIMPLEMENT(FXTopWindow, FXShell, FXTopWindowMap, ARRAYNUMBER(FXTopWindowMap))

FXTopWindow::FXTopWindow(FXApp* a, const FXWString& t, FXuint opts, FXint x, FXint y, FXint w,
                         FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs, FXint vs)
    : FXShell(a, nullptr, opts, x, y, w, h), title(t), padtop(pt), padbottom(pb), padleft(pl),
      padright(pr), hspacing(hs), vspacing(vs) {
  if (app) backColor = app->getBaseColor();
  accelTable = new FXAccelTable;
  accelTable->addAccel(kAltSpace, this);
  accelTable->addAccel(kF1, this);
  // A negative state means that no placement is waiting; show() then follows its placement code.
  pending.state = -1;
  pending.x = static_cast<FXshort>(x);
  pending.y = static_cast<FXshort>(y);
  pending.w = static_cast<FXshort>(w);
  pending.h = static_cast<FXshort>(h);
}

FXTopWindow::FXTopWindow(FXWindow* own, const FXWString& t, FXuint opts, FXint x, FXint y,
                         FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb, FXint hs,
                         FXint vs)
    : FXShell(own ? own->getApp() : nullptr, own, opts, x, y, w, h), title(t), padtop(pt),
      padbottom(pb), padleft(pl), padright(pr), hspacing(hs), vspacing(vs) {
  // With a null owner the base gets a null application, hence the test here and in the other
  // methods.
  if (app) backColor = app->getBaseColor();
  accelTable = new FXAccelTable;
  accelTable->addAccel(kAltSpace, this);
  accelTable->addAccel(kF1, this);
  accelTable->addAccel(kMenuKey, this);
  pending.state = -1;
  pending.x = static_cast<FXshort>(x);
  pending.y = static_cast<FXshort>(y);
  pending.w = static_cast<FXshort>(w);
  pending.h = static_cast<FXshort>(h);
}

FXTopWindow::~FXTopWindow() {
  // In a destructor this calls FXTopWindow's own destroy(), not that of a derived class, whose
  // part is already gone.
  destroy();
  // Windows this one owns outlive it without an owner rather than with a dangling one.
  if (FXRootWindow* root = app ? app->getRootWindow() : nullptr)
    for (FXWindow* c = root->getFirst(); c; c = c->getNext())
      if (auto* t = dynamic_cast<FXTopWindow*>(c); t && t != this && t->owner == this)
        t->owner = nullptr;
  // destroy() has normally sent the frame SEL_DELETE and cleared the pointer; this covers a frame
  // still held when destroy() returned early because the window was not created.
  delete frame;
  frame = nullptr;
  content = nullptr;
  // The windows inside find no table any more when they take their keys out.
  delete accelTable;
  accelTable = nullptr;
}

void FXTopWindow::frameRect(FXint x, FXint y, FXint w, FXint h, FXint& fx, FXint& fy, FXint& fw,
                            FXint& fh) const {
  const FXint b = frame ? frame->getBorderWidth() : 0;
  const FXint t = frame ? frame->getTitleHeight() : 0;
  // With a border of 4 and a title of 20, content at (100, 100) gives a frame at (96, 76). Content
  // at x = 2 would give -2 and is held at 0. Without a frame both extras are 0 and the size passes
  // through unchanged.
  fx = FXMAX(x - b, 0);
  fy = FXMAX(y - b - t, 0);
  fw = frame ? frame->frameWidthFor(w) : w;
  fh = frame ? frame->frameHeightFor(h) : h;
}

void FXTopWindow::recalcClient() {
  if (FXRootMDIClient* c = rootClient(app)) c->recalc();
}

void FXTopWindow::create() {
  if (!isCreated()) {
    FXRootMDIClient* client = rootClient(app);
    // Frames live in the graphics layer's screen only.
    if (!client || !app->getRootWindow()->createMDIClient()) return;
    FXPopup* menu = getWindowMenu();
    frame = new FXTopMDIChild(client, this, title, miniIcon,
                              (options & (MDI_DECORATIONS | MDI_NORMALFONT)) | MDI_TOPLEVEL, 0, 0,
                              0, 0);
    content = new FXDummyContentWindow(frame, this);
    frame->setMenu(menu);
    frame->create();
    // Must follow the making of the frame: the defaults it reads are frame rectangles, which need
    // the border and title sizes.
    loadGeometry();
    FXint fx, fy, fw, fh;
    // At least 1 by 1, so a window still without a size gets a frame around some content.
    frameRect(xpos, ypos, FXMAX(width, 1), FXMAX(height, 1), fx, fy, fw, fh);
    frame->placeWindow(fx, fy, fw, fh);
    // frameRect() may have clamped the position, so the real one is read back before the children
    // are created.
    syncFromFrame();
    // From here the content's handle is the top window's own, which is why the content's destroy()
    // only detaches.
    xid = content->id();
    // Set by hand because the base create() is not called, and before the children are created
    // inside this window.
    flags |= FLAG_CREATED;
    // Events in the content area reach this window.
    if (app && app->getDisplayPort()) app->getDisplayPort()->setOwner(xid, this);
    for (FXWindow* c = first; c; c = c->getNext()) c->create();
    createFinish();
    // The frame carries the shadow.
    if (GrWindow* g = static_cast<GrWindow*>(xid)) g->setShadow(false);
  }
  // Outside the block above, so calling create() on a window that already exists still makes its
  // icons and hands them to the frame.
  if (icon) icon->create();
  if (miniIcon) miniIcon->create();
  if (frame) {
    if (!title.isEmpty()) frame->setTitle(title);
    if (icon) frame->setIcon(icon);
  }
}

void FXTopWindow::detach() {
  FXShell::detach();
  if (icon) icon->detach();
  if (miniIcon) miniIcon->detach();
}

void FXTopWindow::destroy() {
  if (!isCreated()) return;
  FXShell::destroy();
  if (frame) {
    if (windowMenu && windowMenu != getWindowMenu()) delete windowMenu;
    // Both pointers are cleared before the frame is told to go, so a call back into this window,
    // such as syncFromFrame(), finds no frame and returns.
    FXTopMDIChild* f = frame;
    frame = nullptr;
    content = nullptr;
    f->handle(this, FXSEL(SEL_DELETE, 0), nullptr);
  }
  recalcClient();
}

void FXTopWindow::layout() {
  fxpackChildren(this, packing());
  FXShell::layout();
}

// The packers measure a child by its default height, which a wrapping child takes from its
// current width: a trial layout at w gives every child the width it will have. The window
// itself keeps its size and stays dirty for the real layout.
FXint FXTopWindow::getHeightForWidth(FXint w) {
  // Too narrow a width, or a window with no created children to lay out, gets the plain default
  // height without a trial.
  if (w < 2 || !isCreated()) return getDefaultHeight();
  const FXint oldWidth = width, oldHeight = height;
  // The fields are set directly, not through resize(), so that the frame on the screen does not
  // move during the trial.
  width = w;
  height = FXMAX(getDefaultHeight(), 1);
  layout();
  const FXint h = getDefaultHeight();
  width = oldWidth;
  height = oldHeight;
  // resize() returns early for an unchanged size unless this flag is set; without it the children
  // could keep their trial places.
  flags |= FLAG_DIRTY;
  return h;
}

void FXTopWindow::updateDecorations() {
  if (frame) frame->setDecorations(options);
}

void FXTopWindow::setDecorations(FXuint decorations) {
  // Only the decoration bits are replaced. Options of DECOR_TITLE and PACK_UNIFORM_WIDTH, given
  // DECOR_BORDER, become DECOR_BORDER and PACK_UNIFORM_WIDTH.
  options = (options & ~DECOR_ALL) | (decorations & DECOR_ALL);
  updateDecorations();
  recalc();
}

void FXTopWindow::setPackingHints(FXuint ph) {
  const FXuint kPack = PACK_UNIFORM_HEIGHT | PACK_UNIFORM_WIDTH;
  options = (options & ~kPack) | (ph & kPack);
  recalc();
}

void FXTopWindow::setTitle(const FXWString& t) {
  if (t == title) return;
  title = t;
  if (frame) frame->setTitle(title);
}

// Before creation the icon is only stored and create() hands it on. The destructor does not delete
// it.
void FXTopWindow::setIcon(FXIcon* ic) {
  if (icon == ic) return;
  icon = ic;
  if (isCreated() && icon) {
    icon->create();
    if (frame) frame->setIcon(icon);
  }
}

void FXTopWindow::setMiniIcon(FXIcon* ic) {
  if (miniIcon == ic) return;
  miniIcon = ic;
  if (isCreated() && miniIcon) {
    miniIcon->create();
    // The small icon reaches the frame only while no main icon is set.
    if (frame && !icon) frame->setIcon(miniIcon);
  }
}

FXPopup* FXTopWindow::getWindowMenu() {
  // One menu for the application, owned by the root window: found among its children.
  FXRootWindow* root = app ? app->getRootWindow() : nullptr;
  if (!root) return nullptr;
  for (FXWindow* c = root->getFirst(); c; c = c->getNext())
    if (auto* m = dynamic_cast<FXMDIMenu*>(c)) return m;
  // Made as a child of the root window, so the search above finds it for every later caller.
  FXMDIMenu* m = new FXMDIMenu(root, root->getMDIClient());
  // A root window that already exists will not create this late child by itself here, so it is
  // done at once.
  if (root->isCreated()) m->create();
  windowMenu = m;
  return m;
}

// ---- showing and placing --------------------------------------------------------------

void FXTopWindow::show(FXuint placement) {
  // A placement loaded from the registry or set while hidden has a state of 0 or more and beats
  // the code.
  if (placement && pending.state < 0) place(placement);
  if (frame && !frame->shown()) {
    frame->show();
    setFocus();
    if (pending.state >= 0) {
      // The copy is needed: setPlacement() takes a reference, and clearing pending first would
      // turn a stored 6 (maximised) into -1. Clearing it keeps the next show() from applying it
      // again.
      FXWindowPlacement pl = pending;
      pending.state = -1;
      setPlacement(pl, true);
    }
  }
  FXShell::show();
  if (placement) raise();
}

void FXTopWindow::hide() {
  if (!shown()) return;
  // Focus is given up while the window still counts as shown, before the children hear that their
  // parent is hidden.
  killFocus();
  flags &= ~FLAG_SHOWN;
  for (FXWindow* c = first; c; c = c->getNext())
    c->handle(this, FXSEL(SEL_COMMAND, ID_PARENT_SHOWN), nullptr);
  if (isCreated() && frame) {
    frame->hide();
    recalcClient();
  }
}

void FXTopWindow::raise() {
  if (isCreated() && frame) frame->raise();
}

void FXTopWindow::lower() {
  if (isCreated() && frame) frame->lower();
}

void FXTopWindow::place(FXuint placement) {
  FXRootWindow* root = app ? app->getRootWindow() : nullptr;
  const FXint W = root ? root->getWidth() : 0, H = root ? root->getHeight() : 0;
  FXint x = xpos, y = ypos, w = width, h = height;
  // An owner at x = 100 and 400 wide puts a window 200 wide at 100 + (400 - 200) / 2 = 200.
  // Without an owner, or with the root window as owner, the screen is used.
  auto centreOnOwner = [&]() {
    FXWindow* o = owner ? owner->getShell() : nullptr;
    if (o && o != root && o->getParent()) {
      x = o->getX() + (o->getWidth() - w) / 2;
      y = o->getY() + (o->getHeight() - h) / 2;
    } else {
      x = (W - w) / 2;
      y = (H - h) / 2;
    }
  };
  // Leaves a margin of 10: on a screen 800 wide, a window 300 wide at x = 600 would end at 900 and
  // moves to 490.
  auto keepVisible = [&]() {
    if (x < 0) x = 10;
    if (y < 0) y = 10;
    if (x + w > W) x = W - w - 10;
    if (y + h > H) y = H - h - 10;
  };
  switch (placement) {
    case PLACEMENT_CURSOR: {
      const FXEvent* ev = app ? app->getEventPtr() : nullptr;
      const FXint px = ev ? ev->root_x : 0, py = ev ? ev->root_y : 0;
      const bool inside = x <= px && px < x + w && y <= py && py < y + h;
      // A window at (0, 0) counts as not placed yet; one elsewhere that already holds the pointer
      // stays where it is.
      if ((x == 0 && y == 0) || !inside) {
        centreOnOwner();
        // Pulls the window just far enough to have the pointer 20 inside its edge. For a window
        // 200 wide centred at x = 400, a pointer at 100 gives x = 80 and one at 900 gives x = 720.
        if (px < x) x = px - 20;
        if (px >= x + w) x = px - w + 20;
        if (py < y) y = py - 20;
        if (py >= y + h) y = py - h + 20;
      }
      keepVisible();
      break;
    }
    case PLACEMENT_OWNER:
      centreOnOwner();
      keepVisible();
      break;
    case PLACEMENT_VISIBLE:
      keepVisible();
      break;
    case PLACEMENT_SCREEN:
      x = (W - w) / 2;
      y = (H - h) / 2;
      break;
    // Fills the screen through position() only; the frame is not told to maximise.
    case PLACEMENT_MAXIMIZED:
      x = y = 0;
      w = W;
      h = H;
      break;
    // The default and keep codes change nothing.
    default:
      return;
  }
  position(x, y, w, h);
}

void FXTopWindow::minimize() {
  if (isCreated() && frame) frame->handle(this, FXSEL(SEL_MINIMIZE, 0), nullptr);
}

void FXTopWindow::restore() {
  if (isCreated() && frame) frame->handle(this, FXSEL(SEL_RESTORE, 0), nullptr);
}

bool FXTopWindow::isMinimized() const { return isCreated() && frame && frame->isMinimized(); }

bool FXTopWindow::isMaximized() const { return isCreated() && frame && frame->isMaximized(); }

// ---- geometry -------------------------------------------------------------------------

void FXTopWindow::move(FXint x, FXint y) {
  if (x == xpos && y == ypos) return;
  // A minimised or maximised frame keeps its place; the request is dropped, not stored.
  if (frame && (frame->isMinimized() || frame->isMaximized())) return;
  xpos = x;
  ypos = y;
  if (isCreated() && frame) {
    FXint fx, fy, fw, fh;
    frameRect(x, y, width, height, fx, fy, fw, fh);
    // The frame's move() calls syncFromFrame(), which replaces xpos and ypos with the place really
    // reached.
    frame->move(fx, fy);
    recalcClient();
  }
}

void FXTopWindow::resize(FXint w, FXint h) {
  // The same size is still worked through when the window is dirty, so that its children get laid
  // out.
  if (w == width && h == height && !(flags & FLAG_DIRTY)) return;
  if (frame && frame->isMinimized()) return;
  // The minimum sizes count only once the window exists; before that any size from 1 up is kept
  // for create().
  if (isCreated()) {
    w = FXMAX(w, getMinWidth());
    h = FXMAX(h, getMinHeight());
  } else {
    w = FXMAX(w, 1);
    h = FXMAX(h, 1);
  }
  width = w;
  height = h;
  if (isCreated() && frame) {
    FXint fx, fy, fw, fh;
    frameRect(xpos, ypos, w, h, fx, fy, fw, fh);
    frame->resize(fw, fh);
    recalcClient();
  }
  update();
  if (width >= 2 && height >= 1) layout();
}

void FXTopWindow::position(FXint x, FXint y, FXint w, FXint h) {
  if (frame && frame->isMinimized()) return;
  if (isCreated()) {
    w = FXMAX(w, getMinWidth());
    h = FXMAX(h, getMinHeight());
  } else {
    w = FXMAX(w, 0);
    h = FXMAX(h, 0);
  }
  // Worked out before the fields are overwritten; a pure move then skips the layout.
  const bool sized = w != width || h != height;
  xpos = x;
  ypos = y;
  width = w;
  height = h;
  if (isCreated() && frame) {
    FXint fx, fy, fw, fh;
    frameRect(x, y, w, h, fx, fy, fw, fh);
    frame->position(fx, fy, fw, fh);
    recalcClient();
  }
  if (sized && w >= 1 && h >= 1) {
    update();
    layout();
  }
}

void FXTopWindow::syncFromFrame() {
  // The frame can call this before the content exists or while the window is being destroyed.
  if (!frame || !content) return;
  // The client is at the screen's origin: the content's place in it is the window's.
  xpos = frame->getX() + content->getX();
  ypos = frame->getY() + content->getY();
  const FXint cw = content->getWidth(), ch = content->getHeight();
  // A minimised frame hides its content at no size: the window keeps its own.
  if (cw > 0 && ch > 0 && (cw != width || ch != height)) {
    // Stored before layout(), which packs the children into these fields. An unchanged size skips
    // the layout.
    width = cw;
    height = ch;
    layout();
  }
}

long FXTopWindow::onConfigure(FXObject* sender, FXSelector sel, void* ptr) {
  // The target hears of the change first, before the new size has been taken over.
  if (target) target->handle(this, FXSEL(SEL_CONFIGURE, message), ptr);
  if (frame && content) {
    syncFromFrame();
    return 1;
  }
  return FXShell::onConfigure(sender, sel, ptr);
}

void FXTopWindow::getPlacement(FXWindowPlacement& pl) const {
  FXint x = xpos, y = ypos, w = width, h = height;
  if (frame) {
    // The normal rectangle is the one the frame returns to, so a maximised window reports its
    // restored size, not the screen's.
    frame->getNormalGeometry(x, y, w, h);
    pl.state = frame->isMaximized() ? 6 : frame->isMinimized() ? 7 : 0;
  } else {
    frameRect(xpos, ypos, width, height, x, y, w, h);
    pl.state = 0;
  }
  pl.x = static_cast<FXshort>(x);
  pl.y = static_cast<FXshort>(y);
  pl.w = static_cast<FXshort>(w);
  pl.h = static_cast<FXshort>(h);
}

void FXTopWindow::setPlacement(const FXWindowPlacement& pl, bool showIt) {
  // Without a frame, or while hidden and not asked to show, the placement only waits for show().
  if (!frame || (!shown() && !showIt)) {
    pending = pl;
    return;
  }
  if (pl.state == 6) {
    frame->maximize(true);
  } else if (pl.state == 7) {
    frame->minimize(true);
  } else {
    // Leaves the special state first, so that the rectangle applies to a normal frame.
    if (frame->isMaximized() || frame->isMinimized()) frame->restore(true);
    frame->position(pl.x, pl.y, pl.w, pl.h);
  }
  // Comes last so that a window just maximised or minimised restores to the given rectangle.
  frame->setNormalGeometry(pl.x, pl.y, pl.w, pl.h);
  if (showIt) FXShell::show();
}

void FXTopWindow::saveGeometry() {
  if (registrySection.isEmpty() || !app) return;
  FXWindowPlacement pl;
  getPlacement(pl);
  FXRegistry& r = app->reg();
  r.writeIntEntry(registrySection, u"Xnormal", pl.x);
  r.writeIntEntry(registrySection, u"Ynormal", pl.y);
  r.writeIntEntry(registrySection, u"Widthnormal", pl.w);
  r.writeIntEntry(registrySection, u"Heightnormal", pl.h);
  // A window minimised at the end comes up normal the next time.
  r.writeIntEntry(registrySection, u"TopState", pl.state == 7 ? 0 : pl.state);
}

void FXTopWindow::loadGeometry() {
  if (registrySection.isEmpty() || !app) return;
  const FXRegistry& r = app->reg();
  // The defaults are the frame's rectangle around the current content, the rectangle the
  // keys hold: a section with "TopState" and missing keys keeps the window where it is.
  FXint fx, fy, fw, fh;
  frameRect(xpos, ypos, width, height, fx, fy, fw, fh);
  // Without a stored "TopState" the state stays -1 and show() ignores the rectangle read below.
  pending.state = r.readIntEntry(registrySection, u"TopState", -1);
  pending.x = static_cast<FXshort>(r.readIntEntry(registrySection, u"Xnormal", fx));
  pending.y = static_cast<FXshort>(r.readIntEntry(registrySection, u"Ynormal", fy));
  pending.w = static_cast<FXshort>(r.readIntEntry(registrySection, u"Widthnormal", fw));
  pending.h = static_cast<FXshort>(r.readIntEntry(registrySection, u"Heightnormal", fh));
}

// ---- focus ----------------------------------------------------------------------------

void FXTopWindow::setFocus() {
  FXWindow* active = app ? app->getActiveWindow() : nullptr;
  // The window losing the focus is told before this one becomes active, so two are not active at
  // once.
  if (active && active != this) active->killFocus();
  FXShell::setFocus();
  if (app) app->setActiveWindow(this);
  if (isCreated() && frame) frame->handle(this, FXSEL(SEL_FOCUSIN, 0), nullptr);
}

void FXTopWindow::killFocus() {
  // Noted before the base call, which may change the active window; only a window that was active
  // sends its frame SEL_FOCUSOUT.
  const bool wasActive = app && app->getActiveWindow() == this;
  FXShell::killFocus();
  if (!wasActive) return;
  // Tested again so that a window made active meanwhile is not cleared.
  if (app->getActiveWindow() == this) app->setActiveWindow(nullptr);
  if (isCreated() && frame) frame->handle(this, FXSEL(SEL_FOCUSOUT, 0), nullptr);
}

// ---- messages -------------------------------------------------------------------------

long FXTopWindow::onClose(FXObject*, FXSelector, void* ptr) {
  // A target answering 1 keeps the window open.
  if (target && target->handle(this, FXSEL(SEL_CLOSE, message), ptr)) return 1;
  hide();
  return 1;
}

long FXTopWindow::onCmdSetStringValue(FXObject*, FXSelector, void* ptr) {
  if (ptr) setTitle(*static_cast<const FXWString*>(ptr));
  return 1;
}

long FXTopWindow::onCmdIconify(FXObject*, FXSelector, void*) {
  minimize();
  return 1;
}

long FXTopWindow::onCmdDeiconify(FXObject*, FXSelector, void*) {
  restore();
  return 1;
}

long FXTopWindow::onCmdMenuKey(FXObject* sender, FXSelector sel, void* ptr) {
  // From another window, the focus child may use the key first.
  if (sender != this && focus && focus->handle(sender, sel, ptr)) return 1;
  if (frame) return frame->handle(this, FXSEL(SEL_COMMAND, ID_MENU_KEY), ptr);
  return 0;
}

long FXTopWindow::onHotKeyPress(FXObject*, FXSelector, void* ptr) {
  const FXEvent* ev = static_cast<const FXEvent*>(ptr);
  // F1 goes to the innermost focused child first, and to the shell's help if that child answers 0.
  // Any other key asks for the menu with this window as sender, so onCmdMenuKey() skips the focus
  // child.
  if (ev && static_cast<FXHotKey>(ev->code) == kF1) {
    FXWindow* w = this;
    while (w->getFocus()) w = w->getFocus();
    if (w != this && w->handle(this, FXSEL(SEL_COMMAND, ID_HELP), nullptr)) return 1;
    return handle(this, FXSEL(SEL_COMMAND, ID_SHELL_HELP), nullptr);
  }
  return handle(this, FXSEL(SEL_COMMAND, ID_MENU_KEY), nullptr);
}

// The press has done the work; the release is only taken so that it goes no further.
long FXTopWindow::onHotKeyRelease(FXObject*, FXSelector, void*) { return 1; }

long FXTopWindow::onCmdShellHelp(FXObject*, FXSelector, void*) {
  return handle(this, FXSEL(SEL_COMMAND, ID_HELP_TOPIC), nullptr) ? 1 : 0;
}

long FXTopWindow::onCmdHelp(FXObject*, FXSelector, void*) { return 0; }

namespace {
// Windows that take the focus below w, with their centres in top-window coordinates.
struct Spot {
  FXWindow* w;
  FXint cx, cy;
};
// Adds up offsets on the way down: a child at x = 10 in a group at x = 50 counts from 60. A hidden
// or disabled window drops out with everything inside it, and one that takes the focus is not
// searched further.
void collectFocusable(FXWindow* w, FXint ox, FXint oy, std::vector<Spot>& out) {
  for (FXWindow* c = w->getFirst(); c; c = c->getNext()) {
    if (!c->shown() || !c->isEnabled()) continue;
    const FXint x = ox + c->getX(), y = oy + c->getY();
    if (c->canFocus())
      out.push_back({c, x + c->getWidth() / 2, y + c->getHeight() / 2});
    else
      collectFocusable(c, x, y, out);
  }
}
}  // namespace

long FXTopWindow::onFocusByPosition(FXObject*, FXSelector sel, void*) {
  std::vector<Spot> spots;
  collectFocusable(this, 0, 0, spots);
  FXWindow* current = getFocusedWindow();
  // Points into the vector, which must not grow after this.
  const Spot* from = nullptr;
  for (const Spot& p : spots)
    if (p.w == current) from = &p;
  // With the focus on none of the collected windows, the first one in child order takes it.
  if (!from) {
    if (spots.empty()) return 0;
    spots.front().w->setFocus();
    return 1;
  }
  const FXuint type = FXSELTYPE(sel);
  const Spot* best = nullptr;
  FXlong bestScore = 0;
  for (const Spot& p : spots) {
    if (p.w == current) continue;
    const FXint dx = p.cx - from->cx, dy = p.cy - from->cy;
    // Along the direction, ahead only; across it counts double.
    FXint along, across;
    switch (type) {
      case SEL_FOCUS_UP: along = -dy; across = dx; break;
      case SEL_FOCUS_DOWN: along = dy; across = dx; break;
      case SEL_FOCUS_LEFT: along = -dx; across = dy; break;
      default: along = dx; across = dy; break;
    }
    // Drops windows behind the current one and those exactly level with it.
    if (along <= 0) continue;
    // A window 30 ahead and 10 to the side scores 30 + 2 * 10 = 50 and loses to one 45 straight
    // ahead. On a tie the one collected first stays.
    const FXlong score = FXlong(along) + 2 * FXlong(across < 0 ? -across : across);
    if (!best || score < bestScore) {
      best = &p;
      bestScore = score;
    }
  }
  // Nothing lies that way: the focus stays and the 0 leaves the key unanswered.
  if (!best) return 0;
  best->w->setFocus();
  return 1;
}

