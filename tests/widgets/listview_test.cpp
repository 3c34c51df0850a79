// The list view on the memory screen: columns sized from their contents, the view's width
// shared among the stretchable columns when it grows and shrinks (columns at their minimum
// take part of a cut, hidden ones none), sorting by a header press that keeps the current
// and anchor rows on their items and survives a refill, a thousand rows scrolled by the
// view's own bar, cells measured and shortened, the full text of a shortened cell in the
// view's tooltip after 300 ms, and the header's column menu.
#include <gtest/gtest.h>

#include "tests/widgets/listview_fixture.h"
#include "toolkit/FXFont.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXMenuPane.h"
#include "toolkit/FXScrollbar.h"

namespace {

using lvt::COL_NAME;
using lvt::COL_SIZE;
using lvt::COL_TYPE;
using lvt::FileList;
using lvt::Stage;

FXint textWidth(Stage& s, const char16_t* t) { return s.list()->getFont()->getTextWidth(FXWString(t)); }

TEST(ListView, ColumnsStartAtTheWidestOfCaptionAndCells) {
  Stage s(400, 200);
  s.open();
  // Each column needs its widest cell's text and 8 pixels of margin, or its caption.
  const FXint name = textWidth(s, u"charlie.log") + 8;
  const FXint size = FXMAX(textWidth(s, u"4096") + 8, s.header()->naturalWidth(1));
  const FXint type = textWidth(s, u"Log file of the last run") + 8;
  EXPECT_EQ(s.view->findColumn(COL_NAME)->minWidth, name);
  EXPECT_EQ(s.view->findColumn(COL_SIZE)->minWidth, size);
  EXPECT_EQ(s.view->findColumn(COL_TYPE)->minWidth, type);
  // The size column does not stretch; the two others share the rest of the 400 pixels.
  EXPECT_EQ(s.widths()[1], size);
  EXPECT_EQ(s.header()->getTotalSize(), 400);
  EXPECT_GT(s.widths()[0], name);
  EXPECT_GT(s.widths()[2], type);
}

// Two stretching columns A (100, minimum 40) and C (50, minimum 45) around a fixed B (50);
// the view starts at their sum and is then made `width` wide.
struct ShareCase {
  const char* name;
  FXint width;
  bool hideC;
  std::vector<FXint> expected;
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class ListViewShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ListViewShare, WidthIsSharedByTheStretchingColumns) {
  const ShareCase& c = GetParam();
  Stage s(400, 200);
  s.view->columns = {FileList::column(COL_NAME, u"A", LISTCOLUMN_STRETCH, 100, 40),
                     FileList::column(COL_SIZE, u"B", 0, 50, 20),
                     FileList::column(COL_TYPE, u"C", LISTCOLUMN_STRETCH, 50, 45)};
  s.top->resize(200, 200);
  s.open();
  ASSERT_EQ(s.widths(), (std::vector<FXint>{100, 50, 50}));
  if (c.hideC) s.header()->hideColumn(2);
  s.top->resize(c.width, 200);
  screenfx::settle(s.app, s.port);
  EXPECT_EQ(s.widths(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListViewShare,
    ::testing::Values(
        ShareCase{"GrowByWidth", 260, false, {140, 50, 70}},
        // C would go below 45: it stays there and takes 5 of the cut, A takes the other 25.
        ShareCase{"ShrinkPastAMinimum", 170, false, {75, 50, 45}},
        // Both at their minimum: the fixed column keeps its width, the total passes 120.
        ShareCase{"ShrinkBelowAllMinimums", 120, false, {40, 50, 45}},
        // The shares round to nothing: the last stretching column gives the pixel.
        ShareCase{"OnePixelLess", 199, false, {100, 50, 49}},
        // A hidden column has no share: A alone grows (C keeps its width for later).
        ShareCase{"HiddenColumnHasNoShare", 260, true, {210, 50, 0}}),
    [](const ::testing::TestParamInfo<ShareCase>& i) { return std::string(i.param.name); });

TEST(ListView, HeaderPressesSortAndKeepCurrentAndAnchorOnTheirItems) {
  Stage s(400, 200);
  s.open();
  // "charlie.log" (row 3) is current, "echo" (row 2) the anchor.
  s.list()->setCurrentItem(3);
  s.list()->setAnchorItem(2);
  s.clickHeader(0);
  EXPECT_EQ(s.names(), (std::vector<std::u16string>{u"alpha.img", u"bravo.doc", u"charlie.log",
                                                     u"delta.txt", u"echo"}));
  EXPECT_EQ(s.view->findColumn(COL_NAME)->direction, -1);
  EXPECT_EQ(s.header()->getArrowDir(0), FXHeaderItem::ARROW_UP);
  EXPECT_EQ(s.list()->getCurrentItem(), 2);
  EXPECT_EQ(s.list()->getAnchorItem(), 4);
  s.clickHeader(0);
  EXPECT_EQ(s.names().front(), u"echo");
  EXPECT_EQ(s.header()->getArrowDir(0), FXHeaderItem::ARROW_DOWN);
  EXPECT_EQ(s.list()->getCurrentItem(), 2);
  EXPECT_EQ(s.list()->getAnchorItem(), 0);
  // Another column starts ascending; the name column then comes back descending.
  s.clickHeader(1);
  EXPECT_EQ(s.names().front(), u"echo");
  EXPECT_EQ(s.names()[1], u"charlie.log");
  EXPECT_EQ(s.header()->getArrowDir(0), FXHeaderItem::ARROW_NONE);
  s.clickHeader(0);
  EXPECT_EQ(s.view->findColumn(COL_NAME)->direction, 1);
  EXPECT_EQ(s.names().back(), u"alpha.img");
  // A refill comes in file order and is sorted again by the same column.
  s.view->applyChanges(~0u);
  EXPECT_EQ(s.names(), (std::vector<std::u16string>{u"echo", u"delta.txt", u"charlie.log",
                                                     u"bravo.doc", u"alpha.img"}));
  // The type column is not sortable.
  s.clickHeader(2);
  EXPECT_EQ(s.view->getSortColumn(), COL_NAME);
}

TEST(ListView, AThousandRowsScrollByTheViewsOwnBar) {
  Stage s(300, 200);
  s.view->files.clear();
  for (int i = 0; i < 1000; ++i) s.view->files.push_back({u"row", i, u"Data"});
  s.open();
  const FXint r = s.list()->getItemHeight();
  const FXint h = s.header()->getHeight();
  // The row list holds every row and never scrolls itself.
  EXPECT_EQ(s.list()->getHeight(), 1000 * r);
  EXPECT_FALSE(s.list()->verticalScrollbar()->shown());
  ASSERT_TRUE(s.view->verticalScrollbar()->shown());
  EXPECT_EQ(s.view->verticalScrollbar()->getRange(), 1000 * r + h);
  EXPECT_EQ(s.view->verticalScrollbar()->getLine(), r);
  // The last row made visible: it ends at the bottom of the viewport.
  s.view->selectRow(999);
  EXPECT_TRUE(s.list()->isItemSelected(999));
  EXPECT_EQ(s.list()->getY() + 1000 * r, s.view->getViewportHeight());
  EXPECT_EQ(s.header()->getY(), 0);
  // The bar moves the rows (the header stays).
  s.view->verticalScrollbar()->setPosition(50 * r);
  s.view->handle(s.view->verticalScrollbar(), FXSEL(SEL_COMMAND, FXWindow::ID_VSCROLLED),
                 fxintToData(50 * r));
  EXPECT_EQ(s.list()->getY(), h - 50 * r);
  s.view->makeRowVisible(10);
  EXPECT_EQ(s.list()->getY(), h - 10 * r);
}

TEST(ListView, NoSelectViewsOnlyScrollAndClear) {
  Stage s(300, 60, 4, LISTVIEW_NOSELECT);
  s.open();
  s.list()->selectItem(0);
  s.view->selectRow(4);
  EXPECT_FALSE(s.list()->isItemSelected(4));
  EXPECT_FALSE(s.list()->isItemSelected(0));
  EXPECT_LT(s.list()->getY(), s.header()->getHeight());
}

// Cells measured in a rectangle of exactly the text's width, and narrower.
TEST(ListView, CellsAreShortenedOnlyWhenNarrowerThanTheirText) {
  Stage s(300, 100);
  s.open();
  auto* row = s.view->getRow(0);  // "delta.txt", 300
  const FXint tw = textWidth(s, u"delta.txt");
  FXQListCell cell;
  const FXQListViewColumn& name = *s.view->findColumn(COL_NAME);
  EXPECT_EQ(row->measureCell(cell, name, s.list(), 10, 0, tw, 20), tw + 8);
  EXPECT_FALSE(cell.truncated);
  EXPECT_EQ(cell.text, FXWString(u"delta.txt"));
  row->measureCell(cell, name, s.list(), 10, 0, tw - 1, 20);
  EXPECT_TRUE(cell.truncated);
  EXPECT_NE(cell.text, FXWString(u"delta.txt"));
  // Right alignment moves the text to the cell's right edge.
  const FXint sw = textWidth(s, u"300");
  row->measureCell(cell, *s.view->findColumn(COL_SIZE), s.list(), 10, 0, 60, 20);
  EXPECT_EQ(cell.textX, 10 + 60 - sw);
  EXPECT_EQ(cell.textY, (20 - s.list()->getFont()->getFontHeight()) / 2);
}

TEST(ListView, ShortenedCellsShowTheirWholeTextInTheTooltipAfter300ms) {
  Stage s(400, 120);
  s.view->columns[2].width = 40;  // "Log file of the last run" is shortened
  s.view->columns[2].options = 0;
  s.view->columns[0].options = 0;
  s.open();
  FXQListTooltip* tip = s.view->getTooltip();
  const FXint r = s.list()->getItemHeight();
  const FXint typeX = s.header()->getItemOffset(2);
  FXint x = 0, y = 0;
  s.app.getRootWindow()->translateCoordinatesFrom(x, y, s.list(), typeX + 10, 3 * r + r / 2);
  s.motion(x, y);
  s.turns();
  EXPECT_FALSE(tip->shown());
  s.clock.advance(299);
  s.turns();
  EXPECT_FALSE(tip->shown());
  s.clock.advance(1);
  s.turns();
  ASSERT_TRUE(tip->shown());
  EXPECT_EQ(tip->getText(), FXWString(u"Log file of the last run"));
  // Over the cell's text: its position less (5, 3), on the screen.
  FXint tx = 0, ty = 0;
  s.app.getRootWindow()->translateCoordinatesFrom(tx, ty, s.list(), typeX + 4, 3 * r);
  EXPECT_EQ(tip->getX(), tx - 5);
  EXPECT_EQ(tip->getY(), ty - 3);
  // A cell that fits has no tip.
  s.app.getRootWindow()->translateCoordinatesFrom(x, y, s.list(), typeX + 10, r / 2);
  s.motion(x, y);
  s.app.refresh();
  s.turns();
  EXPECT_FALSE(tip->shown());
}

TEST(ListView, TheTooltipIsKeptOnTheScreen) {
  Stage s(200, 120);
  s.open();
  FXQListTooltip* tip = s.view->getTooltip();
  tip->setText(FXWString(u"A long text near the corner"));
  tip->place(190, 115);
  EXPECT_EQ(tip->getX(), 200 - tip->getDefaultWidth());
  EXPECT_EQ(tip->getY(), 120 - tip->getDefaultHeight());
  tip->place(2, 1);
  EXPECT_EQ(tip->getX(), 0);
  EXPECT_EQ(tip->getY(), 0);
}

TEST(ListView, TheColumnMenuHidesAndShowsColumns) {
  Stage s(300, 120);
  s.open();
  const FXint typeWidth = s.widths()[2];
  s.clickHeader(1, GR_RIGHT_PRESS, GR_RIGHT_RELEASE);
  FXMenuPane* menu = s.header()->getColumnMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->numChildren(), 3);
  auto* nameEntry = static_cast<FXMenuCommand*>(menu->childAtIndex(0));
  auto* typeEntry = static_cast<FXMenuCommand*>(menu->childAtIndex(2));
  // The fixed name column's entry is checked and cannot be chosen.
  EXPECT_TRUE(nameEntry->isChecked());
  EXPECT_FALSE(nameEntry->isEnabled());
  EXPECT_TRUE(typeEntry->isChecked());
  typeEntry->handle(s.app.getRootWindow(), FXSEL(SEL_COMMAND, FXWindow::ID_ACCEL), nullptr);
  menu->popdown();
  screenfx::settle(s.app, s.port);
  EXPECT_TRUE(s.view->findColumn(COL_TYPE)->options & LISTCOLUMN_HIDDEN);
  EXPECT_EQ(s.widths()[2], 0);
  EXPECT_EQ(s.header()->getTotalSize(), 300 - typeWidth);
  // Shown again, it comes back at its width.
  s.header()->showColumn(2);
  screenfx::settle(s.app, s.port);
  EXPECT_EQ(s.widths()[2], typeWidth);
  EXPECT_EQ(s.header()->getTotalSize(), 300);
  // Columns all kept out of the menu: a right click posts none.
  for (FXint i = 0; i < 3; ++i) s.header()->getColumn(i)->options |= LISTCOLUMN_NOMENU;
  s.clickHeader(0, GR_RIGHT_PRESS, GR_RIGHT_RELEASE);
  EXPECT_EQ(s.header()->getColumnMenu(), nullptr);
}

// The list at 32 bits (XP look) and 8 bits (plain): header with the sort arrow, a selected
// current row, a right-aligned column and a shortened cell.
class ListViewScreen : public ::testing::TestWithParam<int> {};

TEST_P(ListViewScreen, MatchesTheReference) {
  const int depth = GetParam();
  REQUIRE_PROGRAM_FONT(lvt::font());
  Stage s(260, 110, depth == 8 ? 0 : 4);
  s.view->columns[2].options = 0;
  s.view->columns[2].width = 70;
  s.open();
  s.clickHeader(0);
  s.list()->setCurrentItem(1);
  s.list()->selectItem(1);
  screenfx::settle(s.app, s.port);
  screenfx::expectMatchesReference("listview-" + std::to_string(depth) + ".png",
                               screenfx::pixelsOf(s.screen, 0, 0, 260, 110), 260, 110,
                               screenfx::referenceDir("screens", "tests/widgets"));
}

INSTANTIATE_TEST_SUITE_P(Depths, ListViewScreen, ::testing::Values(8, 32),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::to_string(i.param) + "bit";
                         });

}  // namespace
