// Composites paint their windowless children into their own context: each child is clipped
// to what is left of the paint's rectangle and of the context's clip, so an earlier child
// covers a later one where they overlap, nested windowless composites keep their children
// inside their own area, and a buffered composite repaints children only where its buffer
// is stale.
#include <gtest/gtest.h>

#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"

namespace {

// Fills far beyond its own area on every paint, so only the clip keeps it in place, and
// counts its paints.
class Spill : public FXComposite {
  FXDECLARE(Spill)
public:
  Spill(FXWindow* p, FXint x, FXint y, FXint w, FXint h, FXColor c) : FXComposite(p, 0, x, y, w, h) {
    backColor = c;
    flags |= FLAG_SHOWN;
  }
  Spill(FXApp* a, FXint x, FXint y, FXint w, FXint h, FXColor c)
      : FXComposite(a, nullptr, 0, x, y, w, h) {
    backColor = c;
  }
  void paint(FXDC& dc, FXint, FXint, FXint, FXint) override {
    paints++;
    dc.setForeground(backColor);
    dc.fillRectangle(-200, -200, 600, 600);
  }
  int paints = 0;

protected:
  Spill() = default;
};
FXIMPLEMENT(Spill, FXComposite, nullptr, 0)

// The same as a plain window (no children of its own).
class Leaf : public FXWindow {
  FXDECLARE(Leaf)
public:
  Leaf(FXWindow* p, FXint x, FXint y, FXint w, FXint h, FXColor c) : FXWindow(p, 0, x, y, w, h) {
    backColor = c;
    flags |= FLAG_SHOWN;
  }
  void paint(FXDC& dc, FXint, FXint, FXint, FXint) override {
    paints++;
    dc.setForeground(backColor);
    dc.fillRectangle(-200, -200, 600, 600);
  }
  int paints = 0;

protected:
  Leaf() = default;
};
FXIMPLEMENT(Leaf, FXWindow, nullptr, 0)

struct Screen : xpt::Screen {
  Screen() : xpt::Screen(4, 120, 90) {}
  // 0xRRGGBB of a colour, as the screen reads back.
  static uint32_t rgb(FXColor c) {
    return (c & 0xff) << 16 | (c & 0xff00) | ((c >> 16) & 0xff);
  }
};

const FXColor kTop = FXRGB(200, 200, 200), kRed = FXRGB(255, 0, 0), kBlue = FXRGB(0, 0, 255),
              kGreen = FXRGB(0, 255, 0), kYellow = FXRGB(255, 255, 0);

Spill* makeTop(Screen& s, bool buffered) {
  auto* top = new Spill(&s.app, 0, 0, 100, 80, kTop);
  top->setFlags(top->getFlags() | FLAG_WINDOWLESSCHILDREN | (buffered ? FXuint(FLAG_BUFFERED) : 0u));
  return top;
}

void showTop(Screen& s, Spill* top) {
  s.app.create();
  top->layout();
  top->show();
}

TEST(GalleryWindowless, EarlierChildCoversLaterAndNestedChildrenStayInside) {
  Screen s;
  Spill* top = makeTop(s, false);
  // a (first) and b overlap in 20..40; a holds a grandchild that fills everything it can.
  auto* a = new Spill(top, 10, 10, 30, 30, kRed);
  auto* g = new Leaf(a, 5, 5, 10, 10, kGreen);
  auto* b = new Leaf(top, 20, 20, 30, 30, kBlue);
  auto* hidden = new Spill(top, 60, 5, 20, 20, kYellow);
  hidden->hide();
  showTop(s, top);
  ASSERT_TRUE(a->isWindowless() && b->isWindowless() && g->isWindowless());
  // One graphics-layer window for the whole composite.
  EXPECT_NE(top->id(), nullptr);
  for (FXWindow* w : {static_cast<FXWindow*>(a), static_cast<FXWindow*>(b),
                      static_cast<FXWindow*>(g), static_cast<FXWindow*>(hidden)})
    EXPECT_EQ(w->id(), nullptr);
  top->repaint(0, 0, 100, 80);

  struct Case {
    int x, y;
    FXColor expect;
  } cases[] = {
      {5, 5, kTop},      // outside every child
      {12, 12, kRed},    // a only
      {17, 17, kGreen},  // the grandchild inside a
      {30, 30, kRed},    // a over b
      {22, 22, kGreen},  // the grandchild over b (it belongs to a)
      {45, 45, kBlue},   // b only
      {70, 10, kTop},    // the hidden child paints nothing
      {90, 70, kTop},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.screen.rgb(c.x, c.y), Screen::rgb(c.expect)) << c.x << "," << c.y;

  // A partial repaint keeps the same order and stays inside its rectangle.
  top->setBackColor(kYellow);
  top->repaint(25, 25, 10, 10);
  EXPECT_EQ(s.screen.rgb(30, 30), Screen::rgb(kRed));
  EXPECT_EQ(s.screen.rgb(5, 5), Screen::rgb(kTop));
  // A child hit by the pointer is the one that shows there.
  EXPECT_EQ(top->hitTest(30, 30), a);
  EXPECT_EQ(top->hitTest(45, 45), b);
  delete top;
}

TEST(GalleryWindowless, BufferedCompositePaintsOnlyItsStalePart) {
  Screen s;
  Spill* top = makeTop(s, true);
  auto* a = new Spill(top, 10, 10, 30, 30, kRed);
  auto* b = new Leaf(top, 20, 20, 30, 30, kBlue);
  showTop(s, top);
  top->repaint(0, 0, 100, 80);
  EXPECT_EQ(s.screen.rgb(30, 30), Screen::rgb(kRed));
  EXPECT_EQ(s.screen.rgb(45, 45), Screen::rgb(kBlue));
  EXPECT_EQ(s.screen.rgb(5, 5), Screen::rgb(kTop));
  const int paintsA = a->paints, paintsB = b->paints;
  top->repaint(0, 0, 100, 80);  // all of it from the buffer
  EXPECT_EQ(a->paints, paintsA);
  EXPECT_EQ(b->paints, paintsB);
  // b marks part of itself stale: only the children there paint again, in order.
  b->update(25, 25, 5, 5);
  top->repaint(0, 0, 100, 80);
  EXPECT_EQ(a->paints, paintsA);
  EXPECT_EQ(b->paints, paintsB + 1);
  EXPECT_EQ(s.screen.rgb(30, 30), Screen::rgb(kRed));
  EXPECT_EQ(s.screen.rgb(47, 47), Screen::rgb(kBlue));
  delete top;

  // A buffered window without windowless children shows its buffer on the screen too.
  auto* plain = new Spill(&s.app, 0, 0, 40, 30, kGreen);
  plain->setFlags(plain->getFlags() | FLAG_BUFFERED);
  plain->create();
  plain->layout();
  plain->show();
  plain->repaint(0, 0, 40, 30);
  EXPECT_EQ(s.screen.rgb(20, 15), Screen::rgb(kGreen));
  EXPECT_EQ(plain->paints, 1);
  delete plain;
}

}  // namespace
