// Shells on the graphics layer's memory screen: default size and drop shadow at create,
// the initial focus, owned windows following their owner, and the owner raised when a
// modal loop of its dialog ends.
#include <gtest/gtest.h>

#include "graphics/window.h"
#include "tests/graphics/gr_fixture.h"
#include "tests/graphics/platform_guard.h"
#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXShell.h"

namespace {

class Focusable : public FXWindow {
public:
  Focusable(FXWindow* p, FXint x) : FXWindow(p, 0, x, 0, 10, 10) { flags |= FLAG_SHOWN; }
  bool canFocus() const override { return true; }
  FXint getDefaultWidth() override { return 30; }
  FXint getDefaultHeight() override { return 20; }
};

class Sized : public FXShell {
public:
  Sized(FXApp* a, FXWindow* own, FXint w, FXint h) : FXShell(a, own, 0, 0, 0, w, h) {}
  FXint getDefaultWidth() override { return 70; }
  FXint getDefaultHeight() override { return 45; }
};

struct Screen : xpt::Screen {
  Screen() : xpt::Screen(4, 160, 120) {}
};

GrWindow* gr(FXWindow* w) { return static_cast<GrWindow*>(w->id()); }

TEST(Shell2, CreateTakesTheDefaultSizeAndCastsAShadow) {
  Screen s;
  auto* tiny = new Sized(&s.app, nullptr, 1, 0);
  auto* big = new Sized(&s.app, nullptr, 90, 60);
  s.app.create();
  EXPECT_EQ(tiny->getWidth(), 70);
  EXPECT_EQ(tiny->getHeight(), 45);
  EXPECT_EQ(big->getWidth(), 90);
  EXPECT_EQ(big->getHeight(), 60);
  EXPECT_TRUE(gr(tiny)->flags & GR_WF_SHADOW);
  EXPECT_EQ(gr(tiny)->rect.x2 - gr(tiny)->rect.x1, 70);
  delete tiny;
  delete big;
}

TEST(Shell2, TheInitialWindowOrElseTheFirstFocusableTakesTheFocus) {
  Screen s;
  auto* a = new Sized(&s.app, nullptr, 50, 50);
  auto* a1 = new Focusable(a, 0);
  auto* a2 = new Focusable(a, 10);
  a2->setInitial();
  auto* b = new Sized(&s.app, nullptr, 50, 50);
  auto* b1 = new Focusable(b, 0);
  new Focusable(b, 10);
  auto* c = new Sized(&s.app, nullptr, 50, 50);
  new FXWindow(c, 0, 0, 0, 5, 5);  // takes no focus
  s.app.create();  // one focus in the application: each shell is checked as it is created
  a->destroy();
  b->destroy();
  c->destroy();
  a2->killFocus();
  b1->killFocus();
  a->create();
  EXPECT_TRUE(a2->hasFocus());
  EXPECT_FALSE(a1->hasFocus());
  b->create();
  EXPECT_TRUE(b1->hasFocus());
  c->create();
  EXPECT_EQ(c->getFocus(), nullptr);
  delete a;
  delete b;
  delete c;
}

// A shell that gets the focus back gives it to the window that had it when it lost it,
// so that a dialog's end leaves the keys where they were; not to one that has gone or
// been hidden since.
TEST(Shell2, TheFocusComesBackToTheWindowThatHadIt) {
  Screen s;
  auto* main = new Sized(&s.app, nullptr, 80, 60);
  auto* first = new Focusable(main, 0);
  auto* second = new Focusable(main, 20);
  auto* dialog = new Sized(&s.app, main, 30, 30);
  s.app.create();
  main->show();
  dialog->show();

  second->setFocus();
  dialog->setFocus();
  EXPECT_FALSE(main->hasFocus());
  EXPECT_FALSE(second->hasFocus());
  dialog->killFocus();
  EXPECT_TRUE(main->hasFocus());
  EXPECT_TRUE(second->hasFocus()) << "the window that had the focus";
  EXPECT_FALSE(first->hasFocus());

  dialog->setFocus();
  second->hide();
  dialog->killFocus();
  EXPECT_TRUE(main->hasFocus());
  EXPECT_EQ(main->getFocusedWindow(), nullptr) << "a hidden window takes no focus";

  second->show();
  second->setFocus();
  dialog->setFocus();
  delete second;
  dialog->killFocus();
  EXPECT_TRUE(main->hasFocus());
  EXPECT_EQ(main->getFocusedWindow(), nullptr) << "nor one that has gone";
  EXPECT_FALSE(first->hasFocus());

  delete dialog;
  delete main;
}

TEST(Shell2, OwnedWindowsFollowTheirOwner) {
  Screen s;
  auto* main = new Sized(&s.app, nullptr, 80, 60);
  auto* shownDialog = new Sized(&s.app, main, 30, 30);
  auto* hiddenDialog = new Sized(&s.app, main, 30, 30);
  auto* other = new Sized(&s.app, nullptr, 30, 30);
  s.app.create();
  main->show();
  shownDialog->show();
  other->show();
  main->handle(main, FXSEL(SEL_COMMAND, FXWindow::ID_OWNER_STATE), reinterpret_cast<void*>(0));
  EXPECT_FALSE(shownDialog->shown());
  EXPECT_TRUE(shownDialog->getFlags() & FLAG_HIDDENBYOWNER);
  EXPECT_FALSE(hiddenDialog->getFlags() & FLAG_HIDDENBYOWNER);
  EXPECT_TRUE(other->shown());
  main->handle(main, FXSEL(SEL_COMMAND, FXWindow::ID_OWNER_STATE), reinterpret_cast<void*>(1));
  EXPECT_TRUE(shownDialog->shown());
  EXPECT_FALSE(hiddenDialog->shown());  // it was hidden before: stays hidden
  EXPECT_FALSE(shownDialog->getFlags() & FLAG_HIDDENBYOWNER);

  // Raising an owned window raises its owner first: the owned one ends on top.
  other->raise();
  shownDialog->raise();
  EXPECT_EQ(s.app.getRootWindow()->getLast(), shownDialog);
  EXPECT_EQ(shownDialog->getPrev(), main);
  EXPECT_EQ(root_window()->firstChild, gr(shownDialog));

  // The end of a modal loop raises the owner.
  other->raise();
  hiddenDialog->handle(&s.app, FXSEL(SEL_MODAL, 0), nullptr);
  EXPECT_EQ(s.app.getRootWindow()->getLast(), main);

  // The focus goes back to the owner when an owned dialog that is active loses it.
  shownDialog->setFocus();
  EXPECT_EQ(s.app.getActiveWindow(), shownDialog);
  shownDialog->killFocus();
  EXPECT_EQ(s.app.getActiveWindow(), main);
  EXPECT_TRUE(main->hasFocus());

  main->handle(main, FXSEL(SEL_COMMAND, FXWindow::ID_OWNER_STATE), reinterpret_cast<void*>(2));
  EXPECT_FALSE(shownDialog->isCreated());
  EXPECT_FALSE(hiddenDialog->isCreated());
  EXPECT_TRUE(other->isCreated());
  delete shownDialog;
  delete hiddenDialog;
  delete other;
  delete main;
}

}  // namespace
