// Headers driven by scripted pointer events: a button header sends SEL_COMMAND with the
// index of the item pressed and released over (and nothing when released elsewhere),
// dragging a divider resizes the item with SEL_CHANGED (every step with tracking, once at
// the end without), sizes never go below 0, a subclass's getItemSize and createItem are
// what the header lays out and makes, vertical headers work along y, and the stock paint
// at 8 bits shows raised items and a sunken pressed one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/lists_fixture.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXHeader.h"

namespace {

struct Sent {
  FXuint type;
  FXuint id;
  std::intptr_t data;
  bool operator==(const Sent& o) const { return type == o.type && id == o.id && data == o.data; }
};

// Records what the header tells its target.
class Target : public FXObject {
  FXDECLARE(Target)
public:
  long onAny(FXObject*, FXSelector sel, void* ptr) {
    if (FXSELTYPE(sel) == SEL_LEFTBUTTONPRESS || FXSELTYPE(sel) == SEL_LEFTBUTTONRELEASE)
      return 0;  // the header's own handling goes on
    sent.push_back({FXSELTYPE(sel), FXSELID(sel), reinterpret_cast<std::intptr_t>(ptr)});
    return 1;
  }
  std::vector<Sent> sent;
  size_t count(FXuint type) const {
    size_t n = 0;
    for (const Sent& s : sent)
      if (s.type == type) ++n;
    return n;
  }
};
const FXMapEntry TargetMap[] = {FXMAPTYPES(SEL_KEYPRESS, SEL_LAST, Target::onAny)};
FXIMPLEMENT(Target, FXObject, TargetMap, ARRAYNUMBER(TargetMap))

// A header that gives item 1 no room, as a list view does for a hidden column, and makes
// its items through its own factory.
class HiddenHeader : public FXHeader {
  FXDECLARE(HiddenHeader)
public:
  HiddenHeader(FXWindow* p, FXObject* t, FXuint opts) : FXHeader(p, t, 9, opts) {}
  FXint getItemSize(FXint index) const override {
    return index == 1 ? 0 : FXHeader::getItemSize(index);
  }
  bool isItemVisible(FXint index) const override { return index != 1; }
  FXHeaderItem* createItem(const FXWString& text, FXIcon* icon, FXint size, void* ptr) override {
    made++;
    return FXHeader::createItem(text, icon, size + 1, ptr);
  }
  int made = 0;

protected:
  HiddenHeader() = default;
};
FXIMPLEMENT(HiddenHeader, FXHeader, nullptr, 0)

struct Headers : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FXComposite shell{&app, nullptr, 0, 0, 0, 400, 100};
  Target target;
  FXEvent ev;

  FXHeader* make(FXuint opts, std::vector<FXint> sizes = {50, 60, 70}) {
    auto* h = new FXHeader(&shell, &target, 9, opts);
    for (FXint s : sizes) h->appendItem(u"Col", nullptr, s);
    h->position(0, 0, 300, 20);
    h->show();
    return h;
  }
  long send(FXObject* to, FXuint type, FXint x, FXint y = 5) {
    ev.type = type;
    ev.win_x = x;
    ev.win_y = y;
    return to->handle(&app, FXSEL(type, 0), &ev);
  }
  void drag(FXObject* to, std::vector<FXint> xs, FXint y = 5) {
    send(to, SEL_LEFTBUTTONPRESS, xs[0], y);
    for (size_t i = 1; i + 1 < xs.size(); ++i) send(to, SEL_MOTION, xs[i], y);
    send(to, SEL_LEFTBUTTONRELEASE, xs.back(), y);
  }
};

TEST_F(Headers, ButtonPressSendsTheIndex) {
  struct Case {
    const char* name;
    FXuint opts;
    std::vector<FXint> xs;  // press, motions..., release
    std::vector<FXint> ys;  // y of each event (empty: 5)
    std::vector<Sent> expect;
  };
  const Case cases[] = {
      {"click on item 1", HEADER_BUTTON, {80, 82, 84}, {}, {{SEL_COMMAND, 9, 1}}},
      {"click on item 2", HEADER_BUTTON, {150, 150}, {}, {{SEL_COMMAND, 9, 2}}},
      {"released on another item", HEADER_BUTTON, {80, 130, 130}, {}, {}},
      {"dragged off and back", HEADER_BUTTON, {80, 130, 90, 90}, {}, {{SEL_COMMAND, 9, 1}}},
      {"released below the header", HEADER_BUTTON, {80, 80, 80}, {5, 40, 40}, {}},
      {"past the last item", HEADER_BUTTON, {250, 250}, {}, {}},
      {"no button style", HEADER_NORMAL, {80, 80}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FXHeader* h = make(c.opts);
    target.sent.clear();
    for (size_t i = 0; i < c.xs.size(); ++i) {
      FXuint type = i == 0 ? SEL_LEFTBUTTONPRESS
                           : (i + 1 == c.xs.size() ? SEL_LEFTBUTTONRELEASE : SEL_MOTION);
      send(h, type, c.xs[i], c.ys.empty() ? 5 : c.ys[i]);
      if (i == 0 && (c.opts & HEADER_BUTTON) && h->getItemAt(c.xs[0]) >= 0) {
        EXPECT_EQ(h->getActiveItem(), h->getItemAt(c.xs[0]));
        EXPECT_TRUE(h->isItemPressed(h->getItemAt(c.xs[0])));
      }
    }
    EXPECT_EQ(target.sent, c.expect);
    EXPECT_EQ(h->getActiveItem(), -1);
    for (FXint i = 0; i < h->getNumItems(); ++i) EXPECT_FALSE(h->isItemPressed(i));
    delete h;
  }
}

TEST_F(Headers, DividerDragResizes) {
  struct Case {
    const char* name;
    FXuint opts;
    std::vector<FXint> xs;
    std::vector<FXint> sizes;     // afterwards
    size_t changed;               // SEL_CHANGED messages
    std::intptr_t changedIndex;
  };
  const Case cases[] = {
      {"grow item 0 without tracking", HEADER_BUTTON, {50, 60, 80, 80}, {80, 60, 70}, 1, 0},
      {"grip a little inside the edge", HEADER_BUTTON, {48, 78}, {80, 60, 70}, 1, 0},
      {"shrink item 1 with tracking", HEADER_BUTTON | HEADER_TRACKING, {110, 100, 90, 70},
       {50, 20, 70}, 3, 1},
      {"never below zero", HEADER_TRACKING, {180, 20, 20}, {50, 60, 0}, 1, 2},
      {"unchanged drag still reports at the end", 0, {50, 50}, {50, 60, 70}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FXHeader* h = make(c.opts);
    target.sent.clear();
    send(h, SEL_LEFTBUTTONPRESS, c.xs[0]);
    EXPECT_GE(h->getResizingItem(), 0);
    for (size_t i = 1; i + 1 < c.xs.size(); ++i) {
      send(h, SEL_MOTION, c.xs[i]);
      // Without tracking the item keeps its size until the release.
      if (!(c.opts & HEADER_TRACKING)) {
        EXPECT_EQ(h->getItemSize(0), 50);
      }
    }
    send(h, SEL_LEFTBUTTONRELEASE, c.xs.back());
    for (FXint i = 0; i < 3; ++i) EXPECT_EQ(h->getItemSize(i), c.sizes[i]) << i;
    EXPECT_EQ(target.count(SEL_CHANGED), c.changed);
    EXPECT_EQ(target.count(SEL_COMMAND), 0u);
    for (const Sent& s : target.sent) EXPECT_EQ(s.data, c.changedIndex);
    EXPECT_EQ(h->getResizingItem(), -1);
    delete h;
  }
}

TEST_F(Headers, SplitCursorOverDividers) {
  FXHeader* h = make(HEADER_BUTTON);
  FXCursor* normal = h->getDefaultCursor() ? h->getDefaultCursor() : app.getDefaultCursor(0);
  FXCursor* split = app.getDefaultCursor(3);
  ASSERT_NE(split, nullptr);
  send(h, SEL_MOTION, 111);
  EXPECT_EQ(h->getDefaultCursor(), split);
  send(h, SEL_MOTION, 80);
  EXPECT_EQ(h->getDefaultCursor(), normal);
  FXHeader* v = make(HEADER_VERTICAL);
  send(v, SEL_MOTION, 5, 50);
  EXPECT_EQ(v->getDefaultCursor(), app.getDefaultCursor(4));
}

TEST_F(Headers, SubclassSizesAndFactory) {
  auto* h = new HiddenHeader(&shell, &target, HEADER_BUTTON);
  h->appendItem(u"A", nullptr, 49);
  h->appendItem(u"B", nullptr, 59);
  h->insertItem(2, u"C", nullptr, 69);
  EXPECT_EQ(h->made, 3);
  EXPECT_EQ(h->getItem(1)->getSize(), 60);  // the item keeps its size...
  EXPECT_EQ(h->getItemSize(1), 0);          // ...but gets no room
  EXPECT_EQ(h->getItemOffset(2), 50);
  EXPECT_EQ(h->getDefaultWidth(), 120);
  EXPECT_EQ(h->getItemAt(49), 0);
  EXPECT_EQ(h->getItemAt(50), 2);
  EXPECT_EQ(h->getItemAt(120), -1);
  h->position(0, 0, 300, 20);
  h->show();
  // A click just right of the shared edge is a divider drag of item 0, not of the hidden 1.
  drag(h, {51, 71});
  EXPECT_EQ(h->getItemSize(0), 70);
  EXPECT_EQ(h->getItem(1)->getSize(), 60);
  ASSERT_EQ(target.sent.size(), 1u);
  EXPECT_EQ(target.sent[0], (Sent{SEL_CHANGED, 9, 0}));
  target.sent.clear();
  drag(h, {100, 100});
  ASSERT_EQ(target.sent.size(), 1u);
  EXPECT_EQ(target.sent[0], (Sent{SEL_COMMAND, 9, 2}));
}

TEST_F(Headers, VerticalWorksAlongY) {
  FXHeader* h = make(HEADER_VERTICAL | HEADER_BUTTON);
  h->position(0, 0, 40, 300);
  EXPECT_EQ(h->getDefaultHeight(), 180);
  drag(h, {10, 10}, 70);  // x ignored for the index, y picks item 1
  send(h, SEL_LEFTBUTTONPRESS, 10, 70);
  send(h, SEL_LEFTBUTTONRELEASE, 10, 70);
  ASSERT_EQ(target.sent.size(), 2u);
  EXPECT_EQ(target.sent[1], (Sent{SEL_COMMAND, 9, 1}));
  target.sent.clear();
  send(h, SEL_LEFTBUTTONPRESS, 10, 110);
  send(h, SEL_MOTION, 10, 130);
  send(h, SEL_LEFTBUTTONRELEASE, 10, 130);
  EXPECT_EQ(h->getItemSize(1), 80);
}

TEST_F(Headers, ItemsArrowsAndNotifications) {
  FXHeader* h = make(HEADER_BUTTON, {});
  target.sent.clear();
  EXPECT_EQ(h->appendItem(u"A", nullptr, 10, nullptr, true), 0);
  EXPECT_EQ(h->prependItem(u"B", nullptr, 20, nullptr, true), 0);
  EXPECT_EQ(h->getItemText(0), FXWString(u"B"));
  EXPECT_EQ(h->insertItem(5, u"X"), -1);
  EXPECT_EQ(h->replaceItem(1, u"C", nullptr, 30, nullptr, true), 1);
  h->removeItem(0, true);
  EXPECT_EQ(target.sent, (std::vector<Sent>{{SEL_INSERTED, 9, 0},
                                            {SEL_INSERTED, 9, 0},
                                            {SEL_REPLACED, 9, 1},
                                            {SEL_DELETED, 9, 0}}));
  ASSERT_EQ(h->getNumItems(), 1);
  EXPECT_EQ(h->getItemText(0), FXWString(u"C"));
  // Arrows: 0 down, 1 up, 2 none (also for anything larger).
  EXPECT_EQ(h->getArrowDir(0), FXHeaderItem::ARROW_NONE);
  h->setArrowDir(0, FXHeaderItem::ARROW_UP);
  EXPECT_EQ(h->getArrowDir(0), 1);
  h->setArrowDir(0, FXHeaderItem::ARROW_DOWN);
  EXPECT_EQ(h->getArrowDir(0), 0);
  h->setArrowDir(0, 7);
  EXPECT_EQ(h->getArrowDir(0), 2);
  EXPECT_EQ(h->getArrowDir(3), 2);
  h->setItemSize(0, -5);
  EXPECT_EQ(h->getItemSize(0), 0);
  // Removing the item under a press ends the press quietly.
  h->setItemSize(0, 40);
  send(h, SEL_LEFTBUTTONPRESS, 10);
  h->removeItem(0);
  send(h, SEL_LEFTBUTTONRELEASE, 10);
  EXPECT_EQ(target.count(SEL_COMMAND), 0u);
  // A disabled header ignores the pointer.
  h->appendItem(u"D", nullptr, 40);
  h->disable();
  EXPECT_EQ(send(h, SEL_LEFTBUTTONPRESS, 10), 0);
  send(h, SEL_LEFTBUTTONRELEASE, 10);
  EXPECT_EQ(target.count(SEL_COMMAND), 0u);
}

// The stock paint at 8 bits: an item's top-left corner is lit and its bottom-right dark;
// the pressed one the other way round.
TEST(HeaderPaint, RaisedItemsAndSunkenPressedOne) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  FXComposite shell(d.app(), nullptr, 0, 0, 0, 120, 20);
  auto* h = new FXHeader(&shell, nullptr, 0, FXuint(HEADER_BUTTON) | FRAME_RAISED | FRAME_THICK);
  h->appendItem(u"Ab", nullptr, 40);
  h->appendItem(u"Cd", nullptr, 40);
  h->setArrowDir(1, FXHeaderItem::ARROW_UP);
  h->position(0, 0, 120, 20);
  h->show();
  FXEvent ev;
  ev.win_x = 50;
  ev.win_y = 5;
  h->handle(d.app(), FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
  ASSERT_TRUE(h->isItemPressed(1));
  auto px = lstt::painted(d.app(), h);
  auto at = [&](FXint x, FXint y) { return px[size_t(y) * 120 + x]; };
  // Brightness, so that the 8-bit palette's nearest colours compare.
  auto lum = [&](FXint x, FXint y) { return lstt::lum(at(x, y)); };
  // Item 0 raised: lit top-left, dark bottom-right.
  EXPECT_GT(lum(0, 0), lum(39, 19));
  EXPECT_GT(lum(0, 10), lum(39, 10));
  // Item 1 pressed: sunken, the other way round.
  EXPECT_LT(lum(40, 0), lum(79, 19));
  EXPECT_LT(lum(40, 10), lum(79, 10));
  // The filler after the last item is an empty raised button.
  EXPECT_GT(lum(80, 0), lum(119, 19));
  EXPECT_EQ(at(100, 10), at(60, 10));
  // Caption text is drawn in the text colour inside item 0.
  int text = 0;
  for (FXint y = 2; y < 18; ++y)
    for (FXint x = 2; x < 38; ++x)
      if (lum(x, y) == 0) ++text;
  EXPECT_GT(text, 5);
  // The up arrow of item 1 sits at its right end, in the border colours.
  int arrow = 0;
  for (FXint y = 4; y < 16; ++y)
    for (FXint x = 66; x < 78; ++x)
      if (at(x, y) != at(60, 10)) ++arrow;
  EXPECT_GT(arrow, 6);
}

}  // namespace
