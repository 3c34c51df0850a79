// Tab books and bars: a click on a tab opens its panel (the others hide) and tells the
// target the index; the arrow keys that reach the shell move along the tabs (left and
// right for top tabs, up and down for side tabs), skipping disabled tabs and stopping at
// the ends; Space opens the focused tab; ID_OPEN_* commands open and check; the book's
// default size holds the largest panel; tabs paint as raised flaps at 8 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/lists_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXTabBook.h"
#include "toolkit/FXTabItem.h"
#include "toolkit/fxkeys.h"

namespace {

class Panel : public FXComposite {
  FXDECLARE(Panel)
public:
  Panel(FXWindow* p, FXint w, FXint h) : FXComposite(p), dw(w), dh(h) {}
  FXint getDefaultWidth() override { return dw; }
  FXint getDefaultHeight() override { return dh; }
  long onCheck(FXObject*, FXSelector sel, void*) {
    checked = FXSELID(sel) == ID_CHECK;
    return 1;
  }
  FXint dw = 0, dh = 0;
  bool checked = false;

protected:
  Panel() = default;
};
const FXMapEntry PanelMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_CHECK, Panel::onCheck),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_UNCHECK, Panel::onCheck),
};
FXIMPLEMENT(Panel, FXComposite, PanelMap, ARRAYNUMBER(PanelMap))

class Target : public FXObject {
  FXDECLARE(Target)
public:
  long onCommand(FXObject*, FXSelector, void* ptr) {
    got.push_back(reinterpret_cast<std::intptr_t>(ptr));
    return 1;
  }
  std::vector<std::intptr_t> got;
};
const FXMapEntry TargetMap[] = {FXMAPTYPE(SEL_COMMAND, Target::onCommand)};
FXIMPLEMENT(Target, FXObject, TargetMap, ARRAYNUMBER(TargetMap))

struct Tabs : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FXShell shell{&app, nullptr, 0, 0, 0, 400, 300};
  Target target;
  FXEvent ev;
  std::vector<FXTabItem*> tabs;
  std::vector<Panel*> panels;

  FXTabBook* book(FXuint opts, FXint n = 4) {
    auto* b = new FXTabBook(&shell, &target, 6, opts, 0, 0, 0, 0, 0, 0, 0, 0);
    for (FXint i = 0; i < n; ++i) {
      tabs.push_back(new FXTabItem(b, u"Tab"));
      panels.push_back(new Panel(b, 50 + 10 * i, 40 - 5 * i));
    }
    for (FXWindow* w = b->getFirst(); w; w = w->getNext()) w->show();
    b->show();
    b->position(0, 0, 300, 200);
    b->layout();
    return b;
  }
  long key(FXObject* to, FXuint code, FXuint state = 0) {
    ev.code = static_cast<FXint>(code);
    ev.state = state;
    long r = to->handle(&app, FXSEL(SEL_KEYPRESS, 0), &ev);
    to->handle(&app, FXSEL(SEL_KEYRELEASE, 0), &ev);
    return r;
  }
  void expectOpen(FXTabBook* b, FXint index) {
    b->layout();
    EXPECT_EQ(b->getCurrent(), index);
    for (size_t i = 0; i < panels.size(); ++i)
      EXPECT_EQ(panels[i]->shown(), FXint(i) == index) << "panel " << i;
  }
};

TEST_F(Tabs, ClickOpensThePanel) {
  FXTabBook* b = book(TABBOOK_TOPTABS);
  expectOpen(b, 0);
  // Panels fill the space under the tab row; the current tab reaches the panel.
  FXint th = tabs[1]->getHeight() + 2;
  EXPECT_EQ(panels[0]->getY(), th);
  EXPECT_EQ(panels[0]->getHeight(), 200 - th);
  EXPECT_EQ(tabs[0]->getY() + tabs[0]->getHeight(), th);
  EXPECT_EQ(tabs[1]->getY(), 2);
  EXPECT_EQ(tabs[0]->getX(), 0);
  EXPECT_EQ(tabs[1]->getX(), 2 + tabs[0]->getDefaultWidth());
  ev.win_x = ev.win_y = 3;
  tabs[2]->handle(&app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
  tabs[2]->handle(&app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  expectOpen(b, 2);
  EXPECT_TRUE(tabs[2]->hasFocus());
  EXPECT_EQ(target.got, (std::vector<std::intptr_t>{2}));
  // A disabled tab ignores the press.
  tabs[3]->disable();
  tabs[3]->handle(&app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
  expectOpen(b, 2);
  // Without notify the target hears nothing; outside the tabs nothing happens.
  b->setCurrent(1);
  b->setCurrent(9, true);
  expectOpen(b, 1);
  EXPECT_EQ(target.got.size(), 1u);
  // The default size holds the tabs and the largest of all panels.
  EXPECT_EQ(b->getDefaultHeight(), th + 40);
  EXPECT_GE(b->getDefaultWidth(), 80);
}

TEST_F(Tabs, KeysMoveAlongTheTabs) {
  struct Case {
    const char* name;
    FXuint opts;
    FXuint prev, next, across;
  };
  const Case cases[] = {
      {"top", TABBOOK_TOPTABS, KEY_Left, KEY_Right, KEY_Up},
      {"bottom", TABBOOK_BOTTOMTABS, KEY_Left, KEY_Right, KEY_Up},
      {"left", TABBOOK_LEFTTABS, KEY_Up, KEY_Down, KEY_Left},
      {"right", TABBOOK_RIGHTTABS, KEY_Up, KEY_Down, KEY_Left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tabs.clear();
    panels.clear();
    target.got.clear();
    FXTabBook* b = book(c.opts);
    tabs[2]->disable();
    tabs[0]->setFocus();
    const struct {
      FXuint code;
      FXint current;
      FXint focused;
    } script[] = {
        {c.next, 1, 1}, {c.next, 3, 3},  // the disabled tab is skipped
        {c.next, 3, 3},                  // the last tab stays
        {c.prev, 1, 1}, {c.prev, 0, 0}, {c.prev, 0, 0},
    };
    for (const auto& st : script) {
      key(&shell, st.code);
      expectOpen(b, st.current);
      EXPECT_TRUE(tabs[st.focused]->hasFocus());
    }
    EXPECT_EQ(target.got, (std::vector<std::intptr_t>{1, 3, 1, 0}));
    // Space opens (and tells) the focused tab again.
    key(&shell, KEY_space);
    EXPECT_EQ(target.got.back(), 0);
    // Across the bar the arrows do not change tabs.
    key(&shell, c.across);
    EXPECT_EQ(b->getCurrent(), 0);
    // The side tabs stand beside the panel.
    if (c.opts & TABBOOK_SIDEWAYS) {
      FXint tw = tabs[0]->getWidth();
      if (c.opts & TABBOOK_BOTTOMTABS) {
        EXPECT_EQ(panels[0]->getX(), 0);
        EXPECT_EQ(panels[0]->getWidth(), 300 - tw);
      } else {
        EXPECT_EQ(panels[0]->getX(), tw);
      }
    } else if (c.opts & TABBOOK_BOTTOMTABS) {
      EXPECT_EQ(panels[0]->getY(), 0);
      EXPECT_EQ(tabs[0]->getY() + tabs[0]->getHeight(), 200);
    }
    EXPECT_EQ(tabs[1]->getTabOrientation(),
              (c.opts & TABBOOK_SIDEWAYS) ? ((c.opts & TABBOOK_BOTTOMTABS) ? TAB_RIGHT : TAB_LEFT)
                                          : ((c.opts & TABBOOK_BOTTOMTABS) ? TAB_BOTTOM : TAB_TOP));
    delete b;
  }
}

TEST_F(Tabs, BarCommandsOpenAndCheck) {
  auto* bar = new FXTabBar(&shell, &target, 4, TABBOOK_TOPTABS);
  for (int i = 0; i < 3; ++i) new FXTabItem(bar, u"T");
  for (FXWindow* w = bar->getFirst(); w; w = w->getNext()) w->show();
  EXPECT_EQ(bar->numTabs(), 3);
  bar->handle(&app, FXSEL(SEL_COMMAND, FXTabBar::ID_OPEN_FIRST + 2), nullptr);
  EXPECT_EQ(bar->getCurrent(), 2);
  EXPECT_EQ(target.got, (std::vector<std::intptr_t>{2}));
  Panel sender(&shell, 1, 1);
  bar->handle(&sender, FXSEL(SEL_UPDATE, FXTabBar::ID_OPEN_THIRD), nullptr);
  EXPECT_TRUE(sender.checked);
  bar->handle(&sender, FXSEL(SEL_UPDATE, FXTabBar::ID_OPEN_SECOND), nullptr);
  EXPECT_FALSE(sender.checked);
  // A tab's hot key opens it and gives it the focus.
  auto* first = static_cast<FXTabItem*>(bar->tabAt(0));
  first->handle(&app, FXSEL(SEL_KEYPRESS, FXWindow::ID_HOTKEY), nullptr);
  first->handle(&app, FXSEL(SEL_KEYRELEASE, FXWindow::ID_HOTKEY), nullptr);
  EXPECT_EQ(bar->getCurrent(), 0);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_EQ(target.got.back(), 0);
  // Commands from a window that is not one of the tabs are not taken.
  EXPECT_EQ(bar->handle(&sender, FXSEL(SEL_COMMAND, FXTabBar::ID_OPEN_ITEM), nullptr), 0);
}

// A top tab at 8 bits: lit left and top edges, dark right edge, open bottom.
TEST(TabPaint, RaisedFlap) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  FXShell shell(d.app(), nullptr, 0, 0, 0, 100, 40);
  auto* bar = new FXTabBar(&shell, nullptr, 0, TABBOOK_TOPTABS);
  auto* t = new FXTabItem(bar, u"Ab");
  t->show();
  t->position(0, 0, 30, 16);
  t->layout();
  auto px = lstt::painted(d.app(), t);
  auto lum = [&](FXint x, FXint y) { return lstt::lum(px[size_t(y) * 30 + x]); };
  FXint back = lum(3, 14);
  EXPECT_GT(lum(0, 8), back);   // left edge lit
  EXPECT_GT(lum(10, 0), back);  // top edge lit
  EXPECT_LT(lum(29, 8), back);  // right edge dark
  EXPECT_EQ(lum(10, 15), back); // nothing along the bottom
  EXPECT_EQ(lum(0, 0), back);   // the corner is cut
  int text = 0;
  for (FXint y = 2; y < 14; ++y)
    for (FXint x = 3; x < 27; ++x)
      if (lum(x, y) == 0) ++text;
  EXPECT_GT(text, 4);
}

}  // namespace
