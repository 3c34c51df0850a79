#include "toolkit/FXRootWindow.h"

#include "graphics/window.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXRootMDIClient.h"
#include "toolkit/FXVisual.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXRootWindow, FXComposite, nullptr, 0)

FXRootWindow::FXRootWindow(FXApp* a, FXVisual* v) {
  app = a;
  visual = v;
  flags = FLAG_SHOWN | FLAG_SHELL | FLAG_UPDATE | FLAG_ENABLED | FLAG_DIRTY | FLAG_RECALC;
  client = new FXRootMDIClient(this, 0x78000);
}

void FXRootWindow::setScreenSize(FXint w, FXint h) {
  width = w;
  height = h;
  if (client) client->resize(w, h);
}

void FXRootWindow::position(FXint, FXint, FXint w, FXint h) {
  if (!isCreated()) setScreenSize(w, h);
}

FXint FXRootWindow::getDefaultWidth() { return width; }

FXint FXRootWindow::getDefaultHeight() { return height; }

void FXRootWindow::recalc() {
  FXWindow::recalc();
  if (app) app->refresh();
  flags |= FLAG_DIRTY;
}

// The screen's graphics-layer window belongs to the display: the root only marks itself
// created and creates its children.
void FXRootWindow::create() {
  if (flags & FLAG_CREATED) return;
  if (!visual) fxerror("%s::create: trying to create window without a visual.\n", getClassName());
  visual->create();
  if (app && app->getDisplayPort()) {
    FXint x1, y1, x2, y2;
    if (app->getDisplayPort()->windowRect(id(), x1, y1, x2, y2)) {
      width = x2 - x1;
      height = y2 - y1;
    }
  }
  flags |= FLAG_CREATED;
  if (client) client->resize(width, height);
  for (FXWindow* c = getFirst(); c; c = c->getNext()) {
    if (c == client && !createMDIClient()) continue;
    c->create();
  }
}

bool FXRootWindow::createMDIClient() {
  // Only the graphics layer's screen holds windows: on a display of another kind (the
  // toolkit's memory display) the MDI client and its frames stay uncreated.
  if (!client || !id() || id() != root_window()) return false;
  if (!client->isCreated()) {
    FXint x1, y1, x2, y2;
    if (app && app->getDisplayPort() && app->getDisplayPort()->windowRect(id(), x1, y1, x2, y2))
      setScreenSize(x2 - x1, y2 - y1);
    client->create();
  }
  return true;
}

void FXRootWindow::detach() {
  for (FXWindow* c = getFirst(); c; c = c->getNext()) c->detach();
  flags &= ~FLAG_CREATED;
}

void FXRootWindow::destroy() {
  // The frames' top-level windows go before the client that holds the frames.
  if (client && client != getLast()) client->linkAfter(getLast());
  for (FXWindow* c = getFirst(); c;) {
    FXWindow* n = c->getNext();
    c->destroy();
    c = n;
  }
  flags &= ~FLAG_CREATED;
}
