// Toolkit windows on the real graphics layer (memory screen, every platform call refused):
// create makes unmapped layer windows at absolute positions, the update walk maps them
// after their first layout, geometry changes reach the layer, windowless composites make
// no layer windows, and geometry is kept in the settings store.
#include <gtest/gtest.h>

#include "graphics/window.h"
#include "tests/graphics/gr_fixture.h"
#include "tests/graphics/platform_guard.h"
#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXRootMDIClient.h"
#include "toolkit/FXRegistry.h"

namespace {

// A window that counts its layouts and has a settable default size.
class Counted : public FXComposite {
public:
  Counted(FXWindow* p, FXuint opts, FXint x, FXint y, FXint w, FXint h)
      : FXComposite(p, opts, x, y, w, h) {}
  Counted(FXApp* a, FXint x, FXint y, FXint w, FXint h) : FXComposite(a, nullptr, 0, x, y, w, h) {}
  void layout() override {
    layouts++;
    flags &= ~FLAG_DIRTY;
  }
  FXint getDefaultWidth() override { return defW; }
  FXint getDefaultHeight() override { return defH; }
  void applyChanges(FXuint c) override { applied |= c; }
  int layouts = 0;
  FXint defW = 50, defH = 40;
  FXuint applied = 0;
};

struct Layer : xpt::Screen {
  Layer() : xpt::Screen(4, 200, 150) {}
  // Runs the update walk to its end.
  void walk() {
    app.refresh();
    for (int i = 0; i < 1000 && app.refreshPending(); ++i) app.runOneEvent(false);
  }
  static GrWindow* gr(FXWindow* w) { return static_cast<GrWindow*>(w->id()); }
  static bool mapped(FXWindow* w) { return gr(w) && (gr(w)->flags & GR_WF_MAPPED); }

};

TEST(WindowLayer, CreateMakesUnmappedLayerWindowsThatTheWalkMapsAfterLayout) {
  Layer l;
  auto* top = new Counted(&l.app, 10, 20, 100, 80);
  auto* kid = new Counted(top, 0, 5, 6, 30, 20);
  auto* hidden = new Counted(top, 0, 40, 6, 10, 10);
  top->show();
  kid->show();
  l.app.create();
  ASSERT_TRUE(top->isCreated());
  ASSERT_TRUE(kid->isCreated());
  GrWindow* gt = Layer::gr(top);
  GrWindow* gk = Layer::gr(kid);
  ASSERT_NE(gt, nullptr);
  ASSERT_NE(gk, nullptr);
  EXPECT_EQ(gk->parent, gt);
  EXPECT_EQ(gk->owner, kid);
  // Absolute positions: the parent's origin plus the window's own offset.
  EXPECT_EQ(gt->rect.x1, 10);
  EXPECT_EQ(gt->rect.y1, 20);
  EXPECT_EQ(gk->rect.x1, 15);
  EXPECT_EQ(gk->rect.y1, 26);
  EXPECT_EQ(gk->rect.x2, 45);
  // Nothing is mapped before the first layout.
  EXPECT_FALSE(Layer::mapped(top));
  EXPECT_FALSE(Layer::mapped(kid));

  l.walk();
  EXPECT_GE(top->layouts, 1);
  EXPECT_TRUE(Layer::mapped(top));
  EXPECT_TRUE(Layer::mapped(kid));
  EXPECT_FALSE(Layer::mapped(hidden));  // never shown

  // Moving the parent carries the layer window; position always re-places the layer window.
  top->move(30, 25);
  EXPECT_EQ(gt->rect.x1, 30);
  kid->position(5, 6, 30, 20);
  EXPECT_EQ(gk->rect.x1, 35);
  EXPECT_EQ(gk->rect.y1, 31);

  top->hide();
  EXPECT_FALSE(Layer::mapped(top));
  EXPECT_TRUE(kid->getFlags() & FLAG_ANCESTORHIDDEN);
  top->show();
  EXPECT_TRUE(Layer::mapped(top));
  EXPECT_FALSE(kid->getFlags() & FLAG_ANCESTORHIDDEN);

  top->destroy();
  EXPECT_EQ(top->id(), nullptr);
  EXPECT_EQ(kid->id(), nullptr);
  EXPECT_FALSE(kid->isCreated());
  // Only the root MDI client's layer window is left on the screen.
  EXPECT_EQ(root_window()->firstChild, Layer::gr(l.app.getRootWindow()->getMDIClient()));
  EXPECT_EQ(root_window()->firstChild->nextSibling, nullptr);
  delete top;
}

TEST(WindowLayer, ResizeMoveAndPositionLayOutOnlyWhenTheyShould) {
  Layer l;
  auto* top = new Counted(&l.app, 0, 0, 100, 80);
  l.app.create();
  l.walk();
  const int base = top->layouts;
  ASSERT_FALSE(top->getFlags() & FLAG_DIRTY);

  top->resize(100, 80);  // same size, clean: nothing
  EXPECT_EQ(top->layouts, base);
  top->resize(90, 70);
  EXPECT_EQ(top->layouts, base + 1);
  EXPECT_EQ(Layer::gr(top)->rect.x2 - Layer::gr(top)->rect.x1, 90);
  top->resize(-5, 3);  // negative sizes become 0, and no layout below 2 wide
  EXPECT_EQ(top->getWidth(), 0);
  EXPECT_EQ(top->layouts, base + 1);
  top->resize(1, 10);
  EXPECT_EQ(top->layouts, base + 1);
  top->recalc();
  top->move(4, 4);  // dirty, but 1 wide: no layout from move either
  EXPECT_EQ(top->layouts, base + 1);
  top->position(4, 4, 1, 10);  // position lays out at width 1 when dirty
  EXPECT_EQ(top->layouts, base + 2);
  top->position(4, 4, 1, 10);  // clean and unchanged: no layout
  EXPECT_EQ(top->layouts, base + 2);
  delete top;
}

// A window made dirty outside any handled event (a direct call, as a worker's setter or a
// question ended from code makes) still gets its walk: its exposes would otherwise only
// mark it again, and a loop that turns while events are pending would never end.
TEST(WindowLayer, ARecalcOutsideAnyEventStillLaysOutAndTheExposesEnd) {
  Layer l;
  auto* top = new Counted(&l.app, 0, 0, 100, 80);
  auto* kid = new Counted(top, 0, 5, 5, 30, 20);
  top->show();
  kid->show();
  l.app.create();
  l.walk();
  ASSERT_TRUE(Layer::mapped(kid));
  for (int i = 0; i < 1000 && l.app.peekEvent(); ++i) l.app.runOneEvent(false);
  ASSERT_FALSE(l.app.peekEvent());
  const int base = top->layouts;
  kid->recalc();
  Layer::gr(top)->invalidate(true);
  int turns = 0;
  for (; turns < 1000 && l.app.peekEvent(); ++turns) l.app.runOneEvent(false);
  EXPECT_LT(turns, 1000) << "the exposes never ended";
  EXPECT_GT(top->layouts, base);
  EXPECT_FALSE(top->getFlags() & FLAG_DIRTY);
  EXPECT_FALSE(kid->getFlags() & FLAG_DIRTY);
  delete top;
}

TEST(WindowLayer, WindowlessChildrenGetNoLayerWindows) {
  Layer l;
  auto* top = new Counted(&l.app, 0, 0, 100, 80);
  auto* box = new Counted(top, 0, 10, 10, 60, 50);
  box->setFlags(box->getFlags() | FLAG_WINDOWLESSCHILDREN);
  auto* inner = new Counted(box, 0, 5, 5, 40, 30);
  auto* leaf = new Counted(inner, 0, 1, 1, 10, 10);
  l.app.create();
  EXPECT_NE(box->id(), nullptr);
  for (FXWindow* w : {static_cast<FXWindow*>(inner), static_cast<FXWindow*>(leaf)}) {
    EXPECT_TRUE(w->isCreated());
    EXPECT_TRUE(w->isWindowless());
    EXPECT_TRUE(w->getFlags() & FLAG_WINDOWLESSCHILDREN);
    EXPECT_EQ(w->id(), nullptr);
  }
  EXPECT_EQ(Layer::gr(box)->firstChild, nullptr);
  delete top;
}

TEST(WindowLayer, OwnedWindowWaitsForItsOwnersShellToBeMapped) {
  Layer l;
  auto* owner = new Counted(&l.app, 0, 0, 100, 80);
  auto* owned = new FXComposite(&l.app, owner, 0, 10, 10, 30, 30);
  l.app.create();
  owner->show();  // shown, but not mapped until laid out
  owned->layout();
  owned->show();
  EXPECT_FALSE(Layer::mapped(owned));
  l.walk();
  EXPECT_TRUE(Layer::mapped(owner));
  EXPECT_TRUE(Layer::mapped(owned));
  delete owned;
  delete owner;
}

TEST(WindowLayer, ChangesWaitWhileAnAncestorIsHidden) {
  Layer l;
  auto* top = new Counted(&l.app, 0, 0, 100, 80);
  auto* kid = new Counted(top, 0, 0, 0, 10, 10);
  kid->setFlags(kid->getFlags() | FLAG_CHANGES);
  top->show();
  kid->show();
  top->hide();
  ASSERT_TRUE(kid->getFlags() & FLAG_ANCESTORHIDDEN);
  kid->handle(&l.app, FXSEL(SEL_UPDATE, 0), nullptr);
  EXPECT_EQ(kid->applied, 0u);
  EXPECT_EQ(kid->getPendingChanges(), ~0u);
  top->show();
  kid->handle(&l.app, FXSEL(SEL_UPDATE, 0), nullptr);
  EXPECT_EQ(kid->applied, ~0u);
  EXPECT_EQ(kid->getPendingChanges(), 0u);
  EXPECT_TRUE(kid->getFlags() & FLAG_CHANGES);
  kid->handle(&l.app, FXSEL(SEL_CHANGED, FXWindow::ID_NOTIFY_CHANGES), reinterpret_cast<void*>(6));
  EXPECT_EQ(kid->getPendingChanges(), 6u);
  delete top;
}

TEST(WindowLayer, GeometryIsKeptWithoutTheDefaultSize) {
  Layer l;
  auto* top = new Counted(&l.app, 7, 8, 50, 40);  // the default size
  top->setRegistrySection(u"Main");
  top->show();
  l.app.create();
  top->destroy();
  FXRegistry& r = l.app.reg();
  EXPECT_EQ(r.readIntEntry(u"Main", u"X", -1), 7);
  EXPECT_EQ(r.readIntEntry(u"Main", u"Y", -1), 8);
  EXPECT_EQ(r.readIntEntry(u"Main", u"Width", -1), -1);
  EXPECT_EQ(r.readIntEntry(u"Main", u"Height", -1), -1);
  EXPECT_EQ(r.readIntEntry(u"Main", u"Shown", -1), 1);

  r.writeIntEntry(u"Main", u"Width", 120);
  r.writeIntEntry(u"Main", u"Shown", 0);
  auto* again = new Counted(&l.app, 0, 0, 50, 40);
  again->setRegistrySection(u"Main");
  again->show();
  again->create();
  EXPECT_EQ(again->getX(), 7);
  EXPECT_EQ(again->getWidth(), 120);
  EXPECT_EQ(again->getHeight(), 40);
  EXPECT_FALSE(again->shown());
  EXPECT_EQ(Layer::gr(again)->rect.x2 - Layer::gr(again)->rect.x1, 120);
  delete again;
  delete top;
}

TEST(WindowLayerDeath, CreatingBeforeTheParentIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Layer l;
        auto* top = new Counted(&l.app, 0, 0, 10, 10);
        auto* kid = new Counted(top, 0, 0, 0, 5, 5);
        kid->create();
      },
      "create: trying to create window before creating parent window");
}

}  // namespace
