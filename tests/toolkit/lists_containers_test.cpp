// Containers: the matrix places children by rows or by columns with cells as wide and high
// as their largest child and FILL_COLUMN/FILL_ROW cells taking the spare room; the switcher
// shows only its current panel, tells its target only when asked to, and checks the
// ID_OPEN_* sender of the current panel; the group box packs below its title and keeps
// radio children exclusive; separators paint their groove, ridge or line at 8 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/lists_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXGroupBox.h"
#include "toolkit/FXMatrix.h"
#include "toolkit/FXRadioButton.h"
#include "toolkit/FXSeparator.h"
#include "toolkit/FXSwitcher.h"

namespace {

// A child with a fixed wish for its size, that records the radio and check messages.
class Box : public FXWindow {
  FXDECLARE(Box)
public:
  Box(FXWindow* p, FXint w, FXint h, FXuint opts = 0) : FXWindow(p, opts), dw(w), dh(h) {}
  FXint getDefaultWidth() override { return dw; }
  FXint getDefaultHeight() override { return dh; }
  long onUncheckRadio(FXObject*, FXSelector, void*) {
    checked = false;
    return 1;
  }
  long onCheck(FXObject*, FXSelector sel, void*) {
    checked = FXSELID(sel) == ID_CHECK;
    return 1;
  }
  // What a radio button does when clicked: tell the parent first, then check itself.
  void click() {
    getParent()->handle(this, FXSEL(SEL_UNCHECK_OTHER, 0), nullptr);
    checked = true;
  }
  FXint dw = 0, dh = 0;
  bool checked = false;

protected:
  Box() = default;
};
const FXMapEntry BoxMap[] = {
    FXMAPFUNC(SEL_UNCHECK_RADIO, 0, Box::onUncheckRadio),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_CHECK, Box::onCheck),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNCHECK, Box::onCheck),
};
FXIMPLEMENT(Box, FXWindow, BoxMap, ARRAYNUMBER(BoxMap))

class Target : public FXObject {
  FXDECLARE(Target)
public:
  long onCommand(FXObject*, FXSelector sel, void* ptr) {
    got.push_back({FXSELID(sel), reinterpret_cast<std::intptr_t>(ptr)});
    return 1;
  }
  std::vector<std::pair<FXuint, std::intptr_t>> got;
};
const FXMapEntry TargetMap[] = {FXMAPTYPE(SEL_COMMAND, Target::onCommand)};
FXIMPLEMENT(Target, FXObject, TargetMap, ARRAYNUMBER(TargetMap))

struct Geometry {
  FXint x, y, w, h;
  bool operator==(const Geometry& o) const {
    return x == o.x && y == o.y && w == o.w && h == o.h;
  }
};
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << "(" << g.x << "," << g.y << " " << g.w << "x" << g.h << ")";
}
Geometry geo(FXWindow* w) { return {w->getX(), w->getY(), w->getWidth(), w->getHeight()}; }

struct Containers : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FXComposite shell{&app, nullptr, 0, 0, 0, 400, 300};
};

TEST_F(Containers, MatrixByRowsAndColumns) {
  struct Case {
    const char* name;
    FXuint opts;
    FXint n;
    FXint width, height;  // 0: the default size
    FXint defw, defh;
    FXint rows, cols;
    std::vector<Geometry> cells;
  };
  // Five children of sizes 10x5, 20x6, 30x7, 40x8, 50x9 (the third fills its cell), paddings
  // 1, spacings 2.
  const Case cases[] = {
      {"two columns", MATRIX_BY_COLUMNS, 2, 0, 0, 1 + 50 + 2 + 40 + 1, 1 + 6 + 2 + 8 + 2 + 9 + 1,
       3, 2,
       {{1, 1, 10, 5}, {53, 1, 20, 6}, {1, 9, 50, 8}, {53, 9, 40, 8}, {1, 19, 50, 9}}},
      {"two rows", MATRIX_BY_ROWS, 2, 0, 0, 1 + 20 + 2 + 40 + 2 + 50 + 1, 1 + 9 + 2 + 8 + 1, 2, 3,
       {{1, 1, 10, 5}, {1, 12, 20, 6}, {23, 1, 40, 9}, {23, 12, 40, 8}, {65, 1, 50, 9}}},
      {"one column, larger than needed", MATRIX_BY_COLUMNS, 1, 80, 60, 52,
       1 + 5 + 6 + 7 + 8 + 9 + 4 * 2 + 1, 5, 1,
       {{1, 1, 10, 5}, {1, 8, 20, 6}, {1, 16, 50, 7}, {1, 25, 40, 8}, {1, 35, 50, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* m = new FXMatrix(&shell, c.n, c.opts, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2);
    std::vector<Box*> kids;
    for (FXint i = 0; i < 5; ++i) {
      FXuint hints = i == 2 ? (LAYOUT_FILL_X | LAYOUT_FILL_Y) : 0;
      kids.push_back(new Box(m, 10 * (i + 1), 5 + i, hints));
      kids.back()->show();
    }
    m->show();
    EXPECT_EQ(m->getDefaultWidth(), c.defw);
    EXPECT_EQ(m->getDefaultHeight(), c.defh);
    EXPECT_EQ(m->getNumRows(), c.rows);
    EXPECT_EQ(m->getNumColumns(), c.cols);
    m->position(0, 0, c.width ? c.width : c.defw, c.height ? c.height : c.defh);
    m->layout();
    for (FXint i = 0; i < 5; ++i) EXPECT_EQ(geo(kids[i]), c.cells[i]) << "child " << i;
    EXPECT_EQ(m->childAtRowCol(m->rowOfChild(kids[3]), m->colOfChild(kids[3])), kids[3]);
    delete m;
  }
}

TEST_F(Containers, MatrixFillRowAndColumnTakeTheSpareRoom) {
  auto* m = new FXMatrix(&shell, 2, MATRIX_BY_COLUMNS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  auto* a = new Box(m, 10, 10);
  auto* b = new Box(m, 10, 10, LAYOUT_FILL_COLUMN | LAYOUT_FILL_X | LAYOUT_RIGHT);
  auto* c = new Box(m, 10, 10, LAYOUT_FILL_ROW | LAYOUT_CENTER_Y);
  auto* hidden = new Box(m, 99, 99);
  auto* d = new Box(m, 10, 10, LAYOUT_RIGHT | LAYOUT_BOTTOM);
  for (Box* k : {a, b, c, d}) k->show();
  hidden->hide();
  m->show();
  m->position(0, 0, 50, 40);
  m->layout();
  // Column 1 and row 1 take 30 pixels each; the hidden child takes no cell.
  EXPECT_EQ(geo(a), (Geometry{0, 0, 10, 10}));
  EXPECT_EQ(geo(b), (Geometry{10, 0, 40, 10}));
  EXPECT_EQ(geo(c), (Geometry{0, 20, 10, 10}));
  EXPECT_EQ(geo(d), (Geometry{40, 30, 10, 10}));
  EXPECT_EQ(m->rowOfChild(hidden), -1);
}

// A child like wrapped text: its area stays, so the narrower it is placed the taller it is.
class WrapBox : public Box {
public:
  WrapBox(FXWindow* p, FXint w, FXint h, FXuint opts) : Box(p, w, h, opts) {}
  FXint getHeightForWidth(FXint w) override { return w > 0 ? (dw * dh + w - 1) / w : dh; }
};

// Too little room: the fill columns give it up in proportion to their widths, the others
// keep theirs, and a row is as high as its cells need at the narrowed widths.
TEST_F(Containers, MatrixNarrowerThanItsWishesNarrowsTheFillColumns) {
  auto* m = new FXMatrix(&shell, 3, MATRIX_BY_COLUMNS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  auto* fixed = new Box(m, 40, 10);
  auto* text = new WrapBox(m, 200, 10, LAYOUT_FILL_COLUMN | LAYOUT_FILL_X);
  auto* wide = new Box(m, 100, 10, LAYOUT_FILL_COLUMN);
  auto* below = new Box(m, 30, 10);
  for (Box* k : {fixed, static_cast<Box*>(text), wide, below}) k->show();
  m->show();
  EXPECT_EQ(m->getDefaultWidth(), 340);
  m->position(0, 0, 190, 60);
  m->layout();
  // 300 pixels of fill columns keep 150: 100 and 50.
  EXPECT_EQ(geo(fixed), (Geometry{0, 0, 40, 10}));
  EXPECT_EQ(geo(text), (Geometry{40, 0, 100, 20})) << "twice as many lines at half the width";
  EXPECT_EQ(geo(wide), (Geometry{140, 0, 50, 10})) << "no wider than its cell";
  EXPECT_EQ(geo(below), (Geometry{0, 20, 30, 10}));
}

TEST_F(Containers, SwitcherPanelsAndNotify) {
  Target t;
  auto* s = new FXSwitcher(&shell, 0, 0, 0, 0, 0, 3, 3, 3, 3);
  s->setTarget(&t);
  s->setSelector(5);
  Box* panels[3] = {new Box(s, 30, 10), new Box(s, 10, 40), new Box(s, 20, 20)};
  s->show();
  // The default size covers every panel, hidden ones included.
  EXPECT_EQ(s->getDefaultWidth(), 36);
  EXPECT_EQ(s->getDefaultHeight(), 46);
  s->position(0, 0, 100, 80);
  s->layout();
  EXPECT_TRUE(panels[0]->shown());
  EXPECT_FALSE(panels[1]->shown());
  EXPECT_EQ(geo(panels[1]), (Geometry{3, 3, 94, 74}));

  struct Step {
    FXint panel;
    bool notify;
    FXint current;
    size_t messages;
  };
  const Step steps[] = {
      {2, false, 2, 0}, {1, true, 1, 1}, {7, true, 1, 1}, {-1, false, 1, 1}, {1, true, 1, 2},
  };
  for (const Step& st : steps) {
    s->setCurrent(st.panel, st.notify);
    s->layout();
    EXPECT_EQ(s->getCurrent(), st.current);
    for (FXint i = 0; i < 3; ++i) EXPECT_EQ(panels[i]->shown(), i == st.current);
    EXPECT_EQ(t.got.size(), st.messages);
  }
  EXPECT_EQ(t.got[0], (std::pair<FXuint, std::intptr_t>{5, 1}));

  // Collapsed across: only the current panel counts.
  s->setSwitcherStyle(SWITCHER_HCOLLAPSE | SWITCHER_VCOLLAPSE);
  EXPECT_EQ(s->getDefaultWidth(), 16);
  EXPECT_EQ(s->getDefaultHeight(), 46);

  // ID_OPEN_FIRST + n opens panel n (with notification); its update checks the sender.
  s->handle(&app, FXSEL(SEL_COMMAND, FXSwitcher::ID_OPEN_FIRST + 2), nullptr);
  EXPECT_EQ(s->getCurrent(), 2);
  EXPECT_EQ(t.got.back(), (std::pair<FXuint, std::intptr_t>{5, 2}));
  Box sender(&shell, 1, 1);
  sender.checked = true;
  s->handle(&sender, FXSEL(SEL_UPDATE, FXSwitcher::ID_OPEN_FIRST), nullptr);
  EXPECT_FALSE(sender.checked);
  s->handle(&sender, FXSEL(SEL_UPDATE, FXSwitcher::ID_OPEN_THIRD), nullptr);
  EXPECT_TRUE(sender.checked);
}

TEST_F(Containers, GroupBoxRadioExclusivityAndTitleSpace) {
  auto* g = new FXGroupBox(&shell, u"Mode", FXuint(GROUPBOX_TITLE_LEFT) | FRAME_GROOVE);
  Box* r[3] = {new Box(g, 20, 10), new Box(g, 20, 10), new Box(g, 20, 10)};
  for (Box* b : r) b->show();
  g->show();
  const struct {
    int click;
    bool expect[3];
  } script[] = {
      {0, {true, false, false}},
      {2, {false, false, true}},
      {2, {false, false, true}},
      {1, {false, true, false}},
  };
  for (const auto& st : script) {
    r[st.click]->click();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i]->checked, st.expect[i]) << st.click << " " << i;
  }
  // The packer's rules (groove 2, paddings 4, spacings 4) plus the title's height.
  EXPECT_EQ(g->getDefaultHeight(), 2 * 2 + 4 + 4 + 3 * 10 + 2 * 4 + g->titleHeight());
  FXWString text;
  g->handle(&app, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &text);
  EXPECT_EQ(text, FXWString(u"Mode"));
}

// Real radio buttons clicked with the pointer: the group box keeps exactly one checked and
// every other child hears SEL_UNCHECK_RADIO.
TEST_F(Containers, GroupBoxKeepsRadioButtonsExclusive) {
  auto* g = new FXGroupBox(&shell, u"Mode");
  FXRadioButton* r[3] = {new FXRadioButton(g, u"A"), new FXRadioButton(g, u"B"),
                         new FXRadioButton(g, u"C")};
  Box* other = new Box(g, 5, 5);
  other->checked = true;
  for (FXWindow* w = g->getFirst(); w; w = w->getNext()) w->show();
  g->show();
  FXEvent ev;
  auto click = [&](FXWindow* w) {
    ev.win_x = ev.win_y = 2;
    w->handle(&app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
    w->handle(&app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  };
  const struct {
    int click;
    FXuchar expect[3];
  } script[] = {{1, {0, 1, 0}}, {0, {1, 0, 0}}, {0, {1, 0, 0}}, {2, {0, 0, 1}}};
  for (const auto& st : script) {
    click(r[st.click]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r[i]->getCheck(), st.expect[i]) << st.click << " " << i;
  }
  EXPECT_FALSE(other->checked);
}

// With the test font the title takes its height above the children, and the frame starts
// half of it down; at 8 bits the groove's shadow line lies above its hilite line.
TEST(ContainerPaint, GroupBoxTitleAndSeparators) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  FXComposite shell(d.app(), nullptr, 0, 0, 0, 100, 60);
  auto* g = new FXGroupBox(&shell, u"Ab", FXuint(GROUPBOX_TITLE_LEFT) | FRAME_GROOVE, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0);
  auto* inner = new Box(g, 10, 10);
  inner->show();
  g->show();
  FXint th = g->titleHeight();
  ASSERT_GT(th, 0);
  g->position(0, 0, 100, 60);
  g->layout();
  EXPECT_EQ(inner->getY(), th + 2);
  auto px = lstt::painted(d.app(), g);
  auto lum = [&](FXint x, FXint y) { return lstt::lum(px[size_t(y) * 100 + x]); };
  // The groove's top edge at th/2 (shadow, then hilite), broken by the title at x 6..
  FXint top = th / 2;
  EXPECT_LT(lum(60, top), lum(60, top + 1));
  EXPECT_LT(lum(2, top), lum(2, top + 1));
  EXPECT_EQ(lum(60, top - 1), lum(50, 40));  // back colour above the frame
  int dark = 0;
  for (FXint x = 8; x < 20; ++x)
    for (FXint y = 0; y < th; ++y)
      if (lum(x, y) == 0) ++dark;
  EXPECT_GT(dark, 4);  // the title's text

  struct Case {
    FXuint style;
    int first, second;  // -1 darker than the back, 1 lighter, 0 the back
  };
  const Case cases[] = {
      {SEPARATOR_GROOVE, -1, 1}, {SEPARATOR_RIDGE, 1, -1}, {SEPARATOR_LINE, -1, 0},
      {SEPARATOR_NONE, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto* s = new FXHorizontalSeparator(&shell, c.style);
    EXPECT_EQ(s->getDefaultHeight(), fxseparatorThickness(c.style));
    s->position(0, 0, 40, 6);
    auto* v = new FXVerticalSeparator(&shell, c.style);
    EXPECT_EQ(v->getDefaultWidth(), fxseparatorThickness(c.style));
    v->position(0, 0, 6, 40);
    auto hp = lstt::painted(d.app(), s), vp = lstt::painted(d.app(), v);
    auto l = lstt::lum;
    auto sign = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
    int back = l(hp[0]);
    // Rows 2 and 3 across the middle of a 6-pixel-high separator (padding 1 at the ends).
    EXPECT_EQ(sign(l(hp[2 * 40 + 20]), back), c.first);
    EXPECT_EQ(sign(l(hp[3 * 40 + 20]), back), c.second);
    EXPECT_EQ(l(hp[2 * 40 + 0]), back);  // the left padding stays clear
    EXPECT_EQ(sign(l(vp[20 * 6 + 2]), back), c.first);
    EXPECT_EQ(sign(l(vp[20 * 6 + 3]), back), c.second);
    delete s;
    delete v;
  }
}

}  // namespace
