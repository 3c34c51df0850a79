// Lists driven by scripted clicks and keys: each selection mode (extended with Shift and
// Ctrl, single, browse, multiple) gives the selection, current and anchor items a person
// expects after every step, the target hears the selection, change and click messages in
// order (none for the silent calls), disabled items are refused by the pointer and skipped
// by the keys, makeItemVisible and the paging keys scroll the least distance, sorting
// follows the current item, and the stock paint at 8 bits marks the selected row.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/lists_fixture.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXList.h"
#include "toolkit/fxkeys.h"

namespace {

struct Sent {
  FXuint type;
  std::intptr_t data;
  bool operator==(const Sent& o) const { return type == o.type && data == o.data; }
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "{" << s.type << "," << s.data << "}";
}

class Target : public FXObject {
  FXDECLARE(Target)
public:
  long onAny(FXObject*, FXSelector sel, void* ptr) {
    FXuint type = FXSELTYPE(sel);
    if (type <= SEL_MOTION) return 0;  // input the list hands over first
    sent.push_back({type, reinterpret_cast<std::intptr_t>(ptr)});
    return 1;
  }
  std::vector<Sent> sent;
};
const FXMapEntry TargetMap[] = {FXMAPTYPES(SEL_KEYPRESS, SEL_LAST, Target::onAny)};
FXIMPLEMENT(Target, FXObject, TargetMap, ARRAYNUMBER(TargetMap))

// Rows of a fixed size, so that the scripts do not depend on a font.
class Row : public FXListItem {
  FXDECLARE(Row)
public:
  explicit Row(const FXWString& t) : FXListItem(t) {}
  FXint getWidth(const FXList*) const override { return 50; }
  FXint getHeight(const FXList*) const override { return 10; }

protected:
  Row() = default;
};
FXIMPLEMENT(Row, FXListItem, nullptr, 0)

enum Op { CLICK, KEY, DOUBLE };
struct Step {
  Op op;
  FXint arg;      // row clicked (-1: below the rows) or key code
  FXuint state;   // modifiers
  std::set<FXint> selected;
  FXint current;
  FXint anchor;   // -2: not checked
};

struct Lists : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FXComposite shell{&app, nullptr, 0, 0, 0, 400, 300};
  Target target;
  FXEvent ev;

  FXList* make(FXuint mode, FXint n = 10, FXint height = 50) {
    auto* l = new FXList(&shell, 5, &target, 3, mode);
    for (FXint i = 0; i < n; ++i) l->appendItem(new Row(FXWString(u"r") + FXWString(char16_t(u'a' + i))));
    l->position(0, 0, 100, height);
    l->show();
    l->layout();
    target.sent.clear();
    return l;
  }
  void click(FXList* l, FXint row, FXuint state = 0, FXint count = 1) {
    ev.win_x = 20;
    ev.win_y = row < 0 ? 10 * l->getNumItems() + 5 : l->getYPosition() + row * 10 + 5;
    ev.state = state;
    ev.click_count = count;
    l->handle(&app, FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
    l->handle(&app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  }
  void key(FXList* l, FXuint code, FXuint state = 0, const char16_t* text = u"") {
    ev.code = static_cast<FXint>(code);
    ev.state = state;
    ev.text = FXWString(text);
    l->handle(&app, FXSEL(SEL_KEYPRESS, 0), &ev);
    l->handle(&app, FXSEL(SEL_KEYRELEASE, 0), &ev);
  }
  static std::set<FXint> selection(FXList* l) {
    std::set<FXint> s;
    for (FXint i = 0; i < l->getNumItems(); ++i)
      if (l->isItemSelected(i)) s.insert(i);
    return s;
  }
  void run(FXList* l, const std::vector<Step>& steps) {
    int n = 0;
    for (const Step& st : steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      if (st.op == KEY)
        key(l, static_cast<FXuint>(st.arg), st.state);
      else
        click(l, st.arg, st.state, st.op == DOUBLE ? 2 : 1);
      EXPECT_EQ(selection(l), st.selected);
      EXPECT_EQ(l->getCurrentItem(), st.current);
      if (st.anchor != -2) {
        EXPECT_EQ(l->getAnchorItem(), st.anchor);
      }
    }
  }
};

TEST_F(Lists, SelectionModes) {
  struct Mode {
    const char* name;
    FXuint mode;
    std::vector<Step> steps;
  };
  const Mode modes[] = {
      {"extended", LIST_EXTENDEDSELECT,
       {{CLICK, 2, 0, {2}, 2, 2},
        {CLICK, 5, SHIFTMASK, {2, 3, 4, 5}, 5, 2},
        {CLICK, 3, CONTROLMASK, {2, 4, 5}, 3, 3},
        {CLICK, 1, SHIFTMASK, {1, 2, 3}, 1, 3},
        {CLICK, 7, 0, {7}, 7, 7},
        {KEY, KEY_Down, SHIFTMASK, {7, 8}, 8, 7},
        {KEY, KEY_Down, 0, {9}, 9, 9},
        {KEY, KEY_Up, CONTROLMASK, {9}, 8, 9},
        {KEY, KEY_space, CONTROLMASK, {8, 9}, 8, 8},
        {KEY, KEY_Home, 0, {0}, 0, 0},
        {KEY, KEY_End, SHIFTMASK, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 9, 0},
        {CLICK, -1, 0, {}, 9, -2}}},
      {"single", LIST_SINGLESELECT,
       {{CLICK, 2, 0, {2}, 2, -2},
        {CLICK, 4, 0, {4}, 4, -2},
        {CLICK, 4, 0, {}, 4, -2},
        {KEY, KEY_Down, 0, {}, 5, -2},
        {KEY, KEY_space, 0, {5}, 5, -2},
        {CLICK, 6, SHIFTMASK, {6}, 6, -2},
        {CLICK, -1, 0, {6}, 6, -2}}},
      {"browse", LIST_BROWSESELECT,
       {{CLICK, 2, 0, {2}, 2, -2},
        {KEY, KEY_Down, 0, {3}, 3, -2},
        {CLICK, 5, CONTROLMASK, {5}, 5, -2},
        {KEY, KEY_End, 0, {9}, 9, -2},
        {KEY, KEY_Home, SHIFTMASK, {0}, 0, -2},
        {CLICK, 0, 0, {0}, 0, -2}}},
      {"multiple", LIST_MULTIPLESELECT,
       {{CLICK, 2, 0, {2}, 2, -2},
        {CLICK, 4, 0, {2, 4}, 4, -2},
        {CLICK, 2, 0, {4}, 2, -2},
        {KEY, KEY_Down, 0, {4}, 3, -2},
        {KEY, KEY_space, 0, {3, 4}, 3, -2},
        {KEY, KEY_space, 0, {4}, 3, -2}}},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    FXList* l = make(m.mode);
    run(l, m.steps);
    delete l;
  }
}

TEST_F(Lists, MessagesToTheTarget) {
  FXList* l = make(LIST_EXTENDEDSELECT);
  EXPECT_EQ(l->getCurrentItem(), 0);  // the first item appended became current
  click(l, 2);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{SEL_CHANGED, 2},
                                            {SEL_SELECTED, 2},
                                            {SEL_CLICKED, 2},
                                            {SEL_COMMAND, 2}}));
  target.sent.clear();
  click(l, 4, SHIFTMASK);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{SEL_CHANGED, 4},
                                            {SEL_SELECTED, 3},
                                            {SEL_SELECTED, 4},
                                            {SEL_CLICKED, 4},
                                            {SEL_COMMAND, 4}}));
  target.sent.clear();
  click(l, 1, 0, 2);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{SEL_CHANGED, 1},
                                            {SEL_DESELECTED, 2},
                                            {SEL_DESELECTED, 3},
                                            {SEL_DESELECTED, 4},
                                            {SEL_SELECTED, 1},
                                            {SEL_CLICKED, 1},
                                            {SEL_DOUBLECLICKED, 1},
                                            {SEL_COMMAND, 1}}));
  target.sent.clear();
  key(l, KEY_Return);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{SEL_COMMAND, 1}}));

  // The calls without notify are silent; with it each change is told once.
  target.sent.clear();
  EXPECT_TRUE(l->selectItem(6));
  EXPECT_FALSE(l->selectItem(6));
  l->setCurrentItem(6);
  EXPECT_TRUE(l->deselectItem(6));
  EXPECT_TRUE(l->toggleItem(7));
  EXPECT_TRUE(l->killSelection());
  EXPECT_FALSE(l->killSelection(true));
  EXPECT_TRUE(target.sent.empty());
  l->selectItem(8, true);
  l->selectItem(9, true);
  l->killSelection(true);
  l->setCurrentItem(8, true);
  l->setCurrentItem(8, true);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{SEL_SELECTED, 8},
                                            {SEL_SELECTED, 9},
                                            {SEL_DESELECTED, 8},
                                            {SEL_DESELECTED, 9},
                                            {SEL_CHANGED, 8}}));
  EXPECT_TRUE(l->retrieveItem(8)->hasFocus());
  EXPECT_FALSE(l->retrieveItem(6)->hasFocus());
}

TEST_F(Lists, DraggingExtendsOrMovesTheSelection) {
  struct Case {
    const char* name;
    FXuint mode;
    std::vector<FXint> ys;  // press, motions..., release
    std::set<FXint> selected;
    FXint current;
  };
  const Case cases[] = {
      {"extended drags a range", LIST_EXTENDEDSELECT, {15, 25, 45, 45}, {1, 2, 3, 4}, 4},
      {"extended drags back", LIST_EXTENDEDSELECT, {35, 45, 15, 15}, {1, 2, 3}, 1},
      {"above the rows takes the first", LIST_EXTENDEDSELECT, {25, -20, -20}, {0, 1, 2}, 0},
      {"browse moves the one row", LIST_BROWSESELECT, {15, 35, 45, 45}, {4}, 4},
      {"multiple toggles only the pressed row", LIST_MULTIPLESELECT, {15, 45, 45}, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FXList* l = make(c.mode);
    ev.win_x = 10;
    ev.state = 0;
    ev.click_count = 1;
    for (size_t i = 0; i < c.ys.size(); ++i) {
      ev.win_y = c.ys[i];
      FXuint type = i == 0 ? SEL_LEFTBUTTONPRESS
                           : (i + 1 == c.ys.size() ? SEL_LEFTBUTTONRELEASE : SEL_MOTION);
      l->handle(&app, FXSEL(type, 0), &ev);
    }
    EXPECT_EQ(selection(l), c.selected);
    EXPECT_EQ(l->getCurrentItem(), c.current);
    ASSERT_GE(target.sent.size(), 2u);
    EXPECT_EQ(target.sent.back(), (Sent{SEL_COMMAND, c.current}));
    // After the release motion selects nothing more.
    ev.win_y = 85;
    l->handle(&app, FXSEL(SEL_MOTION, 0), &ev);
    EXPECT_EQ(selection(l), c.selected);
    delete l;
  }
}

TEST_F(Lists, AutoSelectFollowsThePointer) {
  FXList* l = make(LIST_EXTENDEDSELECT | LIST_AUTOSELECT);
  l->disableItem(4);
  const struct {
    FXint y;
    FXint current;
    std::set<FXint> selected;
  } moves[] = {{25, 2, {2}}, {35, 3, {3}}, {45, 3, {3}}, {95, 9, {9}}, {150, 9, {9}}};
  for (const auto& m : moves) {
    ev.win_x = 10;
    ev.win_y = m.y;
    l->handle(&app, FXSEL(SEL_MOTION, 0), &ev);
    EXPECT_EQ(l->getCurrentItem(), m.current) << m.y;
    EXPECT_EQ(selection(l), m.selected) << m.y;
  }
  // Without the option motion alone changes nothing.
  FXList* plain = make(LIST_EXTENDEDSELECT);
  ev.win_y = 25;
  EXPECT_EQ(plain->handle(&app, FXSEL(SEL_MOTION, 0), &ev), 0);
  EXPECT_EQ(plain->getCurrentItem(), 0);
}

TEST_F(Lists, DisabledItemsAreRefused) {
  FXList* l = make(LIST_EXTENDEDSELECT);
  l->disableItem(3);
  l->disableItem(4);
  EXPECT_FALSE(l->isItemEnabled(3));
  EXPECT_FALSE(l->selectItem(3, true));
  EXPECT_TRUE(target.sent.empty());
  run(l, {{CLICK, 2, 0, {2}, 2, 2},
          {CLICK, 3, 0, {2}, 2, 2},        // the press is refused
          {KEY, KEY_Down, 0, {5}, 5, 5},   // the keys skip both
          {KEY, KEY_Up, 0, {2}, 2, 2},
          {CLICK, 6, SHIFTMASK, {2, 5, 6}, 6, 2}});
  // A disabled row drops its selection; a list whose rows are all disabled stays put.
  l->disableItem(5);
  EXPECT_FALSE(l->isItemSelected(5));
  FXList* none = make(LIST_BROWSESELECT, 3);
  for (FXint i = 0; i < 3; ++i) none->disableItem(i);
  none->setCurrentItem(-1);
  key(none, KEY_Down);
  key(none, KEY_End);
  click(none, 1);
  EXPECT_EQ(none->getCurrentItem(), -1);
  EXPECT_TRUE(selection(none).empty());
}

TEST_F(Lists, MakeItemVisibleScrollsTheLeastDistance) {
  FXList* l = make(LIST_BROWSESELECT, 20, 50);  // 5 rows fit
  // Filling a browse list makes its first row current but selects nothing.
  EXPECT_EQ(l->getCurrentItem(), 0);
  EXPECT_TRUE(selection(l).empty());
  struct Case {
    FXint index;
    FXint ypos;
  };
  const Case cases[] = {{12, -80}, {10, -80}, {8, -80}, {7, -70}, {3, -30}, {5, -30},
                        {19, -150}, {0, 0}, {25, 0}, {-1, 0}};
  for (const Case& c : cases) {
    l->makeItemVisible(c.index);
    EXPECT_EQ(l->getYPosition(), c.ypos) << c.index;
  }
  EXPECT_TRUE(l->isItemVisible(4));
  EXPECT_FALSE(l->isItemVisible(5));
  // The paging keys move by the rows that fit and bring the current row into view.
  const struct {
    FXuint code;
    FXint current, ypos;
  } keys[] = {{KEY_Page_Down, 5, -10}, {KEY_Page_Down, 10, -60}, {KEY_Page_Up, 5, -50},
              {KEY_End, 19, -150},     {KEY_Page_Down, 19, -150}, {KEY_Home, 0, 0}};
  l->setCurrentItem(0);
  for (const auto& k : keys) {
    key(l, k.code);
    EXPECT_EQ(l->getCurrentItem(), k.current) << k.code;
    EXPECT_EQ(l->getYPosition(), k.ypos) << k.code;
    EXPECT_EQ(selection(l), std::set<FXint>{k.current});
  }
  // A click on a scrolled list finds the row under the pointer.
  l->makeItemVisible(12);
  click(l, 11);
  EXPECT_EQ(l->getCurrentItem(), 11);
  // Before the first layout the request waits for it.
  auto* fresh = new FXList(&shell, 5, nullptr, 0, LIST_BROWSESELECT);
  for (FXint i = 0; i < 20; ++i) fresh->appendItem(new Row(u"x"));
  fresh->makeItemVisible(15);
  EXPECT_EQ(fresh->getYPosition(), 0);
  fresh->position(0, 0, 100, 50);
  fresh->show();
  fresh->layout();
  EXPECT_EQ(fresh->getYPosition(), -110);
}

TEST_F(Lists, SortingLookupAndEdits) {
  FXList* l = make(LIST_EXTENDEDSELECT, 0);
  for (const char16_t* t : {u"pear", u"Apple", u"fig", u"banana"}) l->appendItem(new Row(t));
  l->setCurrentItem(2);
  l->setSortFunc(FXList::ascending);
  l->sortItems();
  EXPECT_EQ(l->getItemText(0), FXWString(u"Apple"));
  EXPECT_EQ(l->getItemText(3), FXWString(u"pear"));
  EXPECT_EQ(l->getItemText(l->getCurrentItem()), FXWString(u"fig"));
  l->setSortFunc(FXList::descending);
  l->sortItems();
  EXPECT_EQ(l->getItemText(0), FXWString(u"pear"));
  // Typed letters find the next label starting with them, case-blind.
  key(l, 'b', 0, u"b");
  EXPECT_EQ(l->getItemText(l->getCurrentItem()), FXWString(u"banana"));
  EXPECT_EQ(selection(l), std::set<FXint>{l->getCurrentItem()});
  EXPECT_EQ(l->findItem(u"AP"), 3);
  EXPECT_EQ(l->findItem(u"kiwi"), -1);
  // Removing rows keeps current and anchor on the same items; removing the current one
  // hands it to the row now in its place.
  ASSERT_EQ(l->getItemText(1), FXWString(u"fig"));  // pear, fig, banana, Apple
  l->setCurrentItem(1, false);
  l->setAnchorItem(3);
  l->removeItem(0, true);
  EXPECT_EQ(l->getItemText(l->getCurrentItem()), FXWString(u"fig"));
  EXPECT_EQ(l->getAnchorItem(), 2);
  target.sent.clear();
  l->removeItem(l->getCurrentItem(), true);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{SEL_DELETED, 0}, {SEL_CHANGED, 0}}));
  EXPECT_EQ(l->getItemText(l->getCurrentItem()), FXWString(u"banana"));
  l->clearItems(true);
  EXPECT_EQ(l->getNumItems(), 0);
  EXPECT_EQ(l->getCurrentItem(), -1);
  EXPECT_EQ(l->getAnchorItem(), -1);
}

// The stock paint at 8 bits with the test font: the selected row is filled with the
// selection colour, the others with the list's back colour, and labels are drawn.
TEST(ListPaint, SelectedRowAndLabels) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  FXComposite shell(d.app(), nullptr, 0, 0, 0, 100, 60);
  auto* l = new FXList(&shell, 3, nullptr, 0, LIST_BROWSESELECT);
  l->appendItem(u"Ab");
  l->appendItem(u"Cd");
  l->appendItem(u"Ef");
  l->disableItem(2);
  l->selectItem(1);
  l->position(0, 0, 100, 60);
  l->show();
  l->layout();
  FXint rh = l->getItemHeight();
  ASSERT_GT(rh, 2);
  EXPECT_EQ(l->getDefaultHeight(), 3 * rh);
  auto px = lstt::painted(d.app(), l);
  auto at = [&](FXint x, FXint y) { return px[size_t(y) * 100 + x]; };
  auto lum = [&](FXint x, FXint y) { return lstt::lum(at(x, y)); };
  // Row 1 selected (dark blue), rows 0 and 2 and the space below white.
  EXPECT_LT(lum(90, rh + rh / 2), 300);
  EXPECT_GT(FXBLUEVAL(at(90, rh + rh / 2)), FXREDVAL(at(90, rh + rh / 2)));
  EXPECT_EQ(at(90, rh / 2), at(90, 55));
  EXPECT_EQ(at(90, 2 * rh + rh / 2), at(90, 55));
  EXPECT_GT(lum(90, 55), 700);
  // Labels: dark text on row 0, light text on row 1, grey (neither) on disabled row 2.
  auto count = [&](FXint row, auto pred) {
    int n = 0;
    for (FXint y = row * rh; y < (row + 1) * rh; ++y)
      for (FXint x = 0; x < 40; ++x)
        if (pred(x, y)) ++n;
    return n;
  };
  EXPECT_GT(count(0, [&](FXint x, FXint y) { return lum(x, y) < 100; }), 5);
  EXPECT_GT(count(1, [&](FXint x, FXint y) { return lum(x, y) > 700; }), 5);
  EXPECT_EQ(count(2, [&](FXint x, FXint y) { return lum(x, y) < 100; }), 0);
  EXPECT_GT(count(2, [&](FXint x, FXint y) { return at(x, y) != at(90, 55); }), 5);
}

}  // namespace

// Rows measured while the list and its font are not yet created are measured again when
// they are: the gallery's list filled before its dialog was created showed one squashed row.
TEST(ListMetrics, RowsMeasuredBeforeCreationAreMeasuredAgain) {
  xpt::Screen s(0);
  {
    FXComposite shell(&s.app, nullptr, 0, 0, 0, 100, 60);
    auto* l = new FXList(&shell, 3, nullptr, 0, LIST_BROWSESELECT);
    l->appendItem(u"Ab");
    l->appendItem(u"Cd");
    FXint before = l->getItemHeight();
    s.app.create();
    shell.create();
    FXint after = l->getItemHeight();
    ASSERT_NE(l->getFont(), nullptr);
    EXPECT_GE(after, l->getFont()->getFontHeight());
    EXPECT_GT(after, before);
    EXPECT_EQ(l->getDefaultHeight(), 3 * after);
  }
}
