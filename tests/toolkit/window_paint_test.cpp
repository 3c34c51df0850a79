// Window painting on the graphics layer's memory screen: buffered windows repaint from their
// back buffer until an update marks part of it stale, windowless windows mark their damage
// in the nearest windowed ancestor, the plain paint fills with the back colour, and grabs
// tell the previous holder.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/window.h"
#include "tests/graphics/gr_fixture.h"
#include "tests/graphics/platform_guard.h"
#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXGraphicsPort.h"
#include "toolkit/FXImage.h"

namespace {

struct Rect {
  FXint x, y, w, h;
  bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Records its paints, updates and the messages it hears; paints through the base.
class Painted : public FXComposite {
  FXDECLARE(Painted)
public:
  Painted(FXWindow* p, FXint x, FXint y, FXint w, FXint h) : FXComposite(p, 0, x, y, w, h) {}
  Painted(FXApp* a, FXint x, FXint y, FXint w, FXint h) : FXComposite(a, nullptr, 0, x, y, w, h) {}
  void paint(FXDC& dc, FXint x, FXint y, FXint w, FXint h) override {
    paints.push_back({x, y, w, h});
    FXWindow::paint(dc, x, y, w, h);
  }
  void update(FXint x, FXint y, FXint w, FXint h) override {
    updates.push_back({x, y, w, h});
    FXWindow::update(x, y, w, h);
  }
  long onUngrabbed(FXObject*, FXSelector, void*) {
    ungrabs++;
    return 1;
  }
  std::vector<Rect> paints, updates;
  int ungrabs = 0;

protected:
  Painted() = default;
};

const FXMapEntry PaintedMap[] = {FXMAPFUNC(SEL_UNGRABBED, 0, Painted::onUngrabbed)};
FXIMPLEMENT(Painted, FXComposite, PaintedMap, ARRAYNUMBER(PaintedMap))

struct Screen : xpt::Screen {
  Screen() : xpt::Screen(4, 120, 90) {}
};

TEST(WindowPaint, BufferedWindowPaintsOnceUntilAnUpdateMarksItStale) {
  Screen s;
  auto* top = new Painted(&s.app, 0, 0, 60, 40);
  top->setFlags(top->getFlags() | FLAG_BUFFERED);
  s.app.create();
  top->repaint(5, 5, 20, 10);
  ASSERT_EQ(top->paints.size(), 1u);
  EXPECT_TRUE(top->paints[0] == (Rect{5, 5, 20, 10}));
  top->repaint(5, 5, 20, 10);
  EXPECT_EQ(top->paints.size(), 1u);  // from the buffer
  top->repaint(8, 6, 4, 4);           // inside what the buffer holds
  EXPECT_EQ(top->paints.size(), 1u);

  top->update(10, 5, 5, 5);
  top->repaint(5, 5, 20, 10);
  EXPECT_EQ(top->paints.size(), 2u);

  // A size change drops the buffer: everything is painted anew.
  top->resize(50, 40);
  EXPECT_TRUE(top->getBackBufferValid().empty());
  top->repaint(5, 5, 20, 10);
  EXPECT_EQ(top->paints.size(), 3u);

  // Unbuffered windows paint every time.
  auto* plain = new Painted(&s.app, 0, 0, 30, 30);
  plain->create();
  plain->repaint(0, 0, 10, 10);
  plain->repaint(0, 0, 10, 10);
  EXPECT_EQ(plain->paints.size(), 2u);
  delete plain;
  delete top;
}

TEST(WindowPaint, WindowlessUpdatesLandInTheWindowedAncestorAtTheirOffset) {
  Screen s;
  auto* top = new Painted(&s.app, 0, 0, 100, 80);
  auto* box = new Painted(top, 10, 20, 60, 50);
  box->setFlags(box->getFlags() | FLAG_WINDOWLESSCHILDREN);
  auto* inner = new Painted(box, 3, 4, 40, 30);
  auto* leaf = new Painted(inner, 1, 2, 10, 10);
  s.app.create();
  ASSERT_TRUE(leaf->isWindowless());
  box->updates.clear();
  leaf->update(0, 0, 5, 6);
  ASSERT_FALSE(box->updates.empty());
  EXPECT_TRUE(box->updates.back() == (Rect{4, 6, 5, 6}));
  delete top;
}

TEST(WindowPaint, PlainPaintFillsWithTheBackColour) {
  Screen s;
  s.app.create();
  FXImage image(&s.app, nullptr, 0, 8, 8);
  image.create();
  auto* w = new Painted(&s.app, 0, 0, 8, 8);
  w->setBackColor(FXRGB(0, 0, 255));
  {
    FXDCWindow dc(&image);
    dc.setForeground(FXRGB(255, 0, 0));
    dc.fillRectangle(0, 0, 8, 8);
    w->FXWindow::paint(dc, 2, 2, 3, 3);
  }
  auto px = tkd::pixels_of(image);
  EXPECT_NE(px[2 * 8 + 2], px[0]);
  EXPECT_EQ(px[2 * 8 + 2], px[4 * 8 + 4]);
  EXPECT_NE(px[5 * 8 + 5], px[4 * 8 + 4]);
  delete w;
}

TEST(WindowPaint, GrabTellsThePreviousHolderEvenWhenItIsTheSameWindow) {
  Screen s;
  auto* a = new Painted(&s.app, 0, 0, 20, 20);
  auto* b = new Painted(&s.app, 30, 0, 20, 20);
  a->grab();  // not created: no grab
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);
  s.app.create();
  a->show();
  b->show();
  a->grab();
  EXPECT_TRUE(a->grabbed());
  EXPECT_EQ(a->ungrabs, 0);
  a->grab();
  EXPECT_EQ(a->ungrabs, 1);
  b->grab();
  EXPECT_EQ(a->ungrabs, 2);
  EXPECT_TRUE(b->grabbed());
  b->ungrab();
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);

  b->grabKeyboard();
  EXPECT_TRUE(b->grabbedKeyboard());
  b->disable();  // a disabled window lets go of the keyboard
  EXPECT_FALSE(b->grabbedKeyboard());
  b->destroy();
  a->grab();
  delete a;  // the application forgets a deleted grab window
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);
  delete b;
}

TEST(WindowPaintDeath, NullCursorsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Screen s;
        auto* a = new Painted(&s.app, 0, 0, 20, 20);
        a->setDefaultCursor(s.app.getDefaultCursor(0));
        a->setDefaultCursor(nullptr);
      },
      "setDefaultCursor: NULL cursor argument");
}

}  // namespace
