// Stock window logic without a screen: the packer's and the horizontal and vertical frames'
// placement by layout hints, their default sizes, the focus chain through composites, the
// default and initial windows of a shell, the state commands and stacking order. Children
// are boxes with a fixed default size, so each expected rectangle is counted by hand.
#include <string>
#include <gtest/gtest.h>

#include <array>

#include "toolkit/FXApp.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXTheme.h"

namespace {

// A child with a fixed default size that may take the focus.
class Box : public FXWindow {
public:
  Box(FXWindow* p, FXuint opts, FXint dw, FXint dh, bool focusable = false)
      : FXWindow(p, opts), dw(dw), dh(dh), focusable(focusable) {
    flags |= FLAG_SHOWN;
  }
  FXint getDefaultWidth() override { return dw; }
  FXint getDefaultHeight() override { return dh; }
  bool canFocus() const override { return focusable; }
  std::array<FXint, 4> rect() const { return {xpos, ypos, width, height}; }
  FXint dw, dh;
  bool focusable;
};

struct Stock : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  // A shell to hold the trees; the application is never opened.
  FXComposite shell{&app, nullptr, 0, 0, 0, 100, 80};
};

using Rect = std::array<FXint, 4>;

TEST_F(Stock, PackerStacksAgainstItsSides) {
  // No border; paddings 1 and spacings 2 so that each figure is visible.
  auto* p = new FXPacker(&shell, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2);
  p->show();
  auto* top = new Box(p, LAYOUT_SIDE_TOP | LAYOUT_FILL_X, 10, 10);
  auto* bottom = new Box(p, LAYOUT_SIDE_BOTTOM | LAYOUT_RIGHT, 20, 5);
  auto* left = new Box(p, LAYOUT_SIDE_LEFT | LAYOUT_FILL_Y, 8, 4);
  auto* right = new Box(p, LAYOUT_SIDE_RIGHT | LAYOUT_CENTER_Y, 6, 6);
  auto* rest = new Box(p, LAYOUT_FILL, 3, 3);
  auto* fixed = new Box(p, LAYOUT_EXPLICIT, 0, 0);
  fixed->position(50, 40, 7, 7);
  p->position(0, 0, 60, 50);
  p->layout();
  // Inside: x 1..59, y 1..49.
  EXPECT_EQ(top->rect(), (Rect{1, 1, 58, 10}));
  EXPECT_EQ(bottom->rect(), (Rect{39, 44, 20, 5}));
  // What is left: y 13 .. 42.
  EXPECT_EQ(left->rect(), (Rect{1, 13, 8, 29}));
  EXPECT_EQ(right->rect(), (Rect{53, 24, 6, 6}));
  EXPECT_EQ(rest->rect(), (Rect{11, 13, 40, 29}));
  EXPECT_EQ(fixed->rect(), (Rect{50, 40, 7, 7}));
  EXPECT_FALSE(p->getFlags() & FLAG_DIRTY);

  // Default size: the left, right and filling children side by side under the top ones,
  // or the explicit child's right edge when larger.
  EXPECT_EQ(p->getDefaultWidth(), 57);  // 50 + 7 beats 1 + max(10, 20, 8+2+6+2+3) + 1
  fixed->hide();
  EXPECT_EQ(p->getDefaultWidth(), 23);
  EXPECT_EQ(p->getDefaultHeight(), 1 + 10 + 2 + 5 + 2 + 6 + 1);
}

TEST_F(Stock, UniformPackingAndBorders) {
  auto* p = new FXPacker(&shell, FRAME_SUNKEN | FRAME_THICK | PACK_UNIFORM_WIDTH |
                                     PACK_UNIFORM_HEIGHT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(p->getBorderWidth(), 2);
  auto* a = new Box(p, LAYOUT_SIDE_LEFT, 10, 4);
  auto* b = new Box(p, LAYOUT_SIDE_LEFT, 4, 9);
  p->position(0, 0, 100, 30);
  p->layout();
  EXPECT_EQ(a->rect(), (Rect{2, 2, 10, 9}));
  EXPECT_EQ(b->rect(), (Rect{12, 2, 10, 9}));
  EXPECT_EQ(p->getDefaultWidth(), 24);
  EXPECT_EQ(p->getDefaultHeight(), 13);
  p->setFrameStyle(FRAME_LINE);
  EXPECT_EQ(p->getBorderWidth(), 1);
  // Without a display there is no theme: the line border takes the shadow colour.
  EXPECT_EQ(p->getBorderColor(), app.getShadowColor());
}

TEST_F(Stock, HorizontalAndVerticalFramesShareTheRest) {
  auto* h = new FXHorizontalFrame(&shell, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5);
  auto* a = new Box(h, LAYOUT_FILL_X, 10, 10);
  auto* b = new Box(h, LAYOUT_FILL_X | LAYOUT_FILL_Y, 10, 4);
  auto* c = new Box(h, LAYOUT_RIGHT | LAYOUT_CENTER_Y, 6, 6);
  h->position(0, 0, 57, 20);
  h->layout();
  // 57 - (10 + 10 + 6) - 2 * 5 = 21 extra, shared 11 + 10.
  EXPECT_EQ(a->rect(), (Rect{0, 0, 21, 10}));
  EXPECT_EQ(b->rect(), (Rect{26, 0, 20, 20}));
  EXPECT_EQ(c->rect(), (Rect{51, 7, 6, 6}));
  EXPECT_EQ(h->getDefaultWidth(), 36);
  EXPECT_EQ(h->getDefaultHeight(), 10);
  // Too narrow: the filling children give up what is missing in proportion to their
  // defaults (20 - 6 - 2 * 5 = 4 left for 10 + 10); the others keep theirs.
  h->position(0, 0, 20, 20);
  h->layout();
  EXPECT_EQ(a->rect(), (Rect{0, 0, 2, 10}));
  EXPECT_EQ(b->rect(), (Rect{7, 0, 2, 20}));
  EXPECT_EQ(c->rect(), (Rect{14, 7, 6, 6}));

  auto* v = new FXVerticalFrame(&shell, 0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3);
  auto* d = new Box(v, LAYOUT_FILL_X, 10, 10);
  auto* e = new Box(v, LAYOUT_FILL_Y | LAYOUT_CENTER_X, 10, 4);
  auto* f = new Box(v, LAYOUT_BOTTOM, 6, 6);
  v->position(0, 0, 30, 50);
  v->layout();
  // Inside 2..28 and 2..48; 46 - 20 - 6 = 20 extra for e.
  EXPECT_EQ(d->rect(), (Rect{2, 2, 26, 10}));
  EXPECT_EQ(e->rect(), (Rect{10, 15, 10, 24}));
  EXPECT_EQ(f->rect(), (Rect{2, 42, 6, 6}));
  EXPECT_EQ(v->getDefaultHeight(), 2 + 10 + 3 + 4 + 3 + 6 + 2);
  EXPECT_EQ(v->getDefaultWidth(), 14);
}

TEST_F(Stock, FocusMovesThroughTheTree) {
  auto* outer = new FXVerticalFrame(&shell);
  auto* a = new Box(outer, 0, 5, 5, true);
  auto* inner = new FXHorizontalFrame(outer);
  inner->show();
  auto* b = new Box(inner, 0, 5, 5, true);
  auto* skipped = new Box(inner, 0, 5, 5, false);
  auto* c = new Box(inner, 0, 5, 5, true);
  c->disable();
  auto* d = new Box(outer, 0, 5, 5, true);
  outer->show();
  (void)skipped;

  ASSERT_TRUE(outer->handle(nullptr, FXSEL(SEL_FOCUS_NEXT, 0), nullptr));
  EXPECT_TRUE(a->hasFocus());
  EXPECT_EQ(outer->getFocus(), a);
  ASSERT_TRUE(outer->handle(nullptr, FXSEL(SEL_FOCUS_NEXT, 0), nullptr));
  EXPECT_TRUE(b->hasFocus());
  EXPECT_FALSE(a->hasFocus());
  EXPECT_EQ(outer->getFocus(), inner);
  // The disabled and the non-focusable boxes are passed over.
  ASSERT_TRUE(outer->handle(nullptr, FXSEL(SEL_FOCUS_NEXT, 0), nullptr));
  EXPECT_TRUE(d->hasFocus());
  EXPECT_FALSE(b->hasFocus());
  EXPECT_EQ(inner->getFocus(), nullptr);
  // At the end the composite answers 0, so its shell can wrap around.
  EXPECT_FALSE(outer->handle(nullptr, FXSEL(SEL_FOCUS_NEXT, 0), nullptr));
  ASSERT_TRUE(outer->handle(nullptr, FXSEL(SEL_FOCUS_PREV, 0), nullptr));
  EXPECT_TRUE(b->hasFocus());
  // Deleting the focus window leaves no dangling focus pointer.
  delete b;
  EXPECT_EQ(inner->getFocus(), nullptr);
}

TEST_F(Stock, DefaultAndInitialWindows) {
  auto* f = new FXHorizontalFrame(&shell);
  auto* ok = new Box(f, 0, 5, 5, true);
  auto* cancel = new Box(f, 0, 5, 5, true);
  ok->setInitial();
  ok->setDefault(DEFAULT_TRUE);
  EXPECT_EQ(shell.findDefault(), ok);
  EXPECT_EQ(shell.findInitial(), ok);
  cancel->setDefault(DEFAULT_TRUE);
  EXPECT_TRUE(cancel->isDefault());
  EXPECT_FALSE(ok->isDefault());
  // MAYBE hands the default back to the initial default window.
  cancel->setDefault(DEFAULT_MAYBE);
  EXPECT_FALSE(cancel->isDefault());
  EXPECT_TRUE(ok->isDefault());
  ok->setDefault(DEFAULT_MAYBE);
  EXPECT_TRUE(ok->isDefault());
  cancel->setInitial();
  EXPECT_FALSE(ok->isInitial());
  EXPECT_EQ(shell.findInitial(), cancel);
}

// Moving a child next to a sibling keeps the list linked both ways, updates the ends
// and leaves the parent's focus child alone.
TEST_F(Stock, LinkBeforeAndAfterKeepTheListAndFocus) {
  auto* a = new Box(&shell, 0, 1, 1);
  auto* b = new Box(&shell, 0, 1, 1);
  auto* c = new Box(&shell, 0, 1, 1);
  auto order = [&] {
    std::string s;
    for (FXWindow* w = shell.getFirst(); w; w = w->getNext()) s += w == a ? 'a' : w == b ? 'b' : 'c';
    std::string back;
    for (FXWindow* w = shell.getLast(); w; w = w->getPrev()) back.insert(back.begin(), w == a ? 'a' : w == b ? 'b' : 'c');
    EXPECT_EQ(s, back) << "forward and backward links disagree";
    return s;
  };
  FXWindow* focus = shell.getFocus();
  c->linkBefore(a);
  EXPECT_EQ(order(), "cab");
  c->linkAfter(b);
  EXPECT_EQ(order(), "abc");
  a->linkAfter(b);
  EXPECT_EQ(order(), "bac");
  b->linkAfter(c);
  EXPECT_EQ(order(), "acb");
  b->linkBefore(b);  // not a sibling move: nothing changes
  EXPECT_EQ(order(), "acb");
  EXPECT_EQ(shell.getFocus(), focus);
}

TEST_F(Stock, StateCommandsAndStacking) {
  auto* a = new Box(&shell, 0, 1, 1);
  auto* b = new Box(&shell, 0, 1, 1);
  auto* c = new Box(&shell, 0, 1, 1);
  struct Row {
    FXint id;
    bool shown, enabled;
  };
  const Row rows[] = {
      {FXWindow::ID_HIDE, false, true},       {FXWindow::ID_SHOW, true, true},
      {FXWindow::ID_TOGGLESHOWN, false, true}, {FXWindow::ID_TOGGLESHOWN, true, true},
      {FXWindow::ID_DISABLE, true, false},    {FXWindow::ID_ENABLE, true, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(b->handle(nullptr, FXSEL(SEL_COMMAND, r.id), nullptr), 1) << r.id;
    EXPECT_EQ(b->shown(), r.shown) << r.id;
    EXPECT_EQ(b->isEnabled(), r.enabled) << r.id;
  }
  // The last child is the topmost.
  b->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_RAISE), nullptr);
  EXPECT_EQ(shell.getLast(), b);
  EXPECT_EQ(shell.indexOfChild(c), 1);
  b->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_LOWER), nullptr);
  EXPECT_EQ(shell.getFirst(), b);
  EXPECT_EQ(shell.childAtIndex(1), a);
  EXPECT_EQ(shell.childAtIndex(3), nullptr);
  EXPECT_EQ(shell.numChildren(), 3);
  c->position(10, 10, 5, 5);
  a->position(12, 12, 5, 5);
  // The later (upper) of two overlapping children is the one at the point.
  EXPECT_EQ(shell.getChildAt(13, 13), c);
  FXint tx, ty;
  a->translateCoordinatesFrom(tx, ty, c, 1, 1);
  EXPECT_EQ(tx, -1);
  EXPECT_EQ(ty, -1);
  b->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_DELETE), nullptr);
  EXPECT_EQ(shell.numChildren(), 2);
}

}  // namespace
