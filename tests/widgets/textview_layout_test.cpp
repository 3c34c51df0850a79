// The text view's line layout with the program's own fixed font (6 pixels a character, 13
// a line, margins 4): centred, right-aligned and justified lines (gaps of at most 19
// pixels, the last line of a paragraph left-aligned), tab stops, two-column tables with and
// without a width (a table without one laid out exactly twice), nowrap runs moving to the
// next line as a whole, and the content size the scroll area is given.
#include <gtest/gtest.h>

#include "tests/widgets/textview_fixture.h"

namespace {

using tvfx::linesOf;
using tvfx::xs;
using V = std::vector<FXint>;

struct AlignCase {
  const char* name;
  const char16_t* marked;
  FXint width;  // of the view; the line limit is width - 4
  V x;
  const char* lines;
};

// "ab " and "cd" are 12 pixels wide without their blanks; words placed one after another
// start 18 pixels apart.
const AlignCase kAlign[] = {
    // c = 22 + 12 = 34, limit 96: centred lines move by (96 - 34) / 2 = 31.
    {"Centre", u"<c>ab cd</c>", 100, {35, 53}, "0-1"},
    {"Right", u"<r>ab cd</r>", 100, {66, 84}, "0-1"},
    // Without its line end the last line is not aligned, even inside "center".
    {"CentreWithoutLineEnd", u"<c>ab cd", 100, {4, 22}, "0-1"},
    // Limit 75: "ee" does not fit; the first line ends at 70, so its three gaps share 5
    // pixels (0, 1, 3, 5); the paragraph's last line stays left-aligned.
    {"Justify", u"<w>aa bb cc dd ee</w>", 79, {4, 23, 43, 63, 4}, "0-3 4-4"},
    // Limit 127: 57 pixels over 3 gaps is 19 each, the widest justified gap.
    {"JustifyNineteen", u"<w>aa bb cc dd eeeeeeeeeeeeee</w>", 131, {4, 41, 78, 115, 4}, "0-3 4-4"},
    // Limit 130: 60 over 3 gaps would be 20: the line stays left-aligned.
    {"JustifyTwentyStaysLeft", u"<w>aa bb cc dd eeeeeeeeeeeeee</w>", 134, {4, 22, 40, 58, 4},
     "0-3 4-4"},
    // The line's last blank is no gap: one gap of 41 pixels is too wide.
    {"JustifyOneWideGap", u"<w>aa bb cccccccccccccccccccc</w>", 79, {4, 22, 4}, "0-1 2-2"},
    // A word longer than the width stays alone on its line.
    {"LongWordAlone", u"aa bbbbbbbbbbbbbbbbbbbb cc", 60, {4, 4, 4}, "0-0 1-1 2-2"},
    // Tab stops every 8 x-widths (48 pixels) from the left margin: strictly to the right.
    {"TabAfterALetter", u"a<tab>b", 300, {4, 52}, "0-1"},
    {"TabAtTheMargin", u"<tab>b", 300, {4, 52}, "0-1"},
    {"TabAtAStop", u"aaaaaaaa<tab>b", 300, {4, 100}, "0-1"},
    {"TabPointFour", u"<tabpoint value=4>a<tab>b", 300, {4, 28}, "0-1"},
    // A tab point of any size stays a number of pixels the layout can add up.
    {"TabPointHuge", u"<tabpoint value=0x7fffffff>a<tab>b", 300, {4, 4 + (1 << 24)}, "0-0 1-1"},
    // A table with a width: the second column at (10 + 1) x-widths, or right after a
    // wider first column.
    {"TableWidth", u"<table width=10 pad=1>ab<column>cd</table>", 300, {4, 70}, "0-1"},
    {"TableWidthWideFirstColumn", u"<table width=10 pad=1>aaaaaaaaaaaa<column>cd</table>", 300,
     {4, 76}, "0-1"},
    // "bb" and "cc" are one nowrap run: "cc" ends at 52 beyond the limit 50, so the run
    // moves to the next line as a whole.
    {"NowrapMovesAsAWhole", u"aa <nowrap>bb cc</nowrap> dd", 54, {4, 4, 22, 34, 4},
     "0-0 1-3 4-4"},
    // A nowrap run that starts its line and does not fit breaks after the line's first
    // segment.
    {"NowrapAtLineStart", u"<nowrap>aa bb cc</nowrap> dd", 40, {4, 4, 22, 34, 4},
     "0-0 1-3 4-4"},
    // Indented lines start 4 x-widths in.
    {"Indent", u"<indent>ab cd</indent>", 300, {28, 46}, "0-1"},
};

void PrintTo(const AlignCase& c, std::ostream* os) { *os << c.name; }

class Align : public ::testing::TestWithParam<AlignCase> {};

TEST_P(Align, PlacesEverySegment) {
  const AlignCase& c = GetParam();
  TVFX_NEED_FONT(font);
  tvfx::ViewStage st(font);
  FXQTextView* v = st.view(c.marked, c.width);
  ASSERT_EQ(v->getXWidth(), 6);
  ASSERT_EQ(v->getLineHeight(), 13);
  EXPECT_EQ(xs(v), c.x);
  EXPECT_EQ(linesOf(v), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, Align, ::testing::ValuesIn(kAlign),
                         [](const ::testing::TestParamInfo<AlignCase>& i) { return i.param.name; });

// Rows with first columns of 1 and 3 letters: every second column starts at the widest
// first column plus 2 x-widths (4 + 18 + 12 = 34). The block is laid out a second time with
// that column, and never a third, whether the table ends the text or text follows it.
TEST(TextLayout, TableWithoutWidthIsLaidOutExactlyTwice) {
  TVFX_NEED_FONT(font);
  tvfx::ViewStage st(font);
  for (const char16_t* marked :
       {u"<table>a<column>x</column>\nbbb<column>y</column>\n</table>",
        u"<table>a<column>x</column>\nbbb<column>y</column>\n</table>after"}) {
    FXQTextView* v = st.view(marked, 300);
    const auto& segs = v->model().segments();
    ASSERT_GE(segs.size(), 4u);
    EXPECT_EQ(segs[1].x, 34) << FXWString(marked).utf8();
    EXPECT_EQ(segs[3].x, 34);
    EXPECT_EQ(v->getTableRelayouts(), 1);
    EXPECT_EQ(linesOf(v).substr(0, 7), "0-1 2-3");
    delete v;
  }
  // A second column never wraps at its start, however narrow the view.
  FXQTextView* narrow = st.view(u"<table>aaaaaaaaaa<column>bbbbbbbbbb</table>", 80);
  EXPECT_EQ(linesOf(narrow), "0-1");
  EXPECT_EQ(narrow->model().segments()[1].x, 4 + 60 + 12);
}

// The content size follows the layout: lines times 13 plus the margins, the longest line
// plus the margins; the default width is the longest unbroken paragraph.
TEST(TextLayout, ContentAndDefaultSizes) {
  TVFX_NEED_FONT(font);
  tvfx::ViewStage st(font);
  FXQTextView* v = st.view(u"aaaa bbbb cccc\ndd", 60);
  EXPECT_EQ(v->getLineCount(), 4);
  EXPECT_EQ(v->getContentHeight(), 4 * 13 + 8);
  EXPECT_EQ(v->getHardLineCount(), 2);
  EXPECT_EQ(v->getDefaultWidth(), 4 + 84 + 4);
  // Back at the view's width, the next layout wraps again.
  v->layout();
  EXPECT_EQ(v->getLineCount(), 4);
  EXPECT_EQ(v->getHeightForWidth(200), 2 * 13 + 8);
  // An empty text lays out to no lines.
  ASSERT_TRUE(v->setText(FXWString(u"")));
  EXPECT_EQ(v->getContentHeight(), 8);
  EXPECT_EQ(v->getLineCount(), 0);
}

// A stray "<" from a label never empties the view, and plain text appended to it shows as
// it stands.
TEST(TextLayout, DataTextShowsLiterally) {
  TVFX_NEED_FONT(font);
  tvfx::ViewStage st(font);
  FXQTextView* v = st.view(u"Label <b", 300);
  EXPECT_EQ(v->model().text().utf8(), "Label <b");
  EXPECT_EQ(v->getLineCount(), 1);
  ASSERT_TRUE(v->setText(FXWString(u"<b>Volume</b> ")));
  ASSERT_TRUE(v->appendPlainText(FXWString(u"<link url=x>y</link>")));
  EXPECT_EQ(v->model().text().utf8(), "Volume <link url=x>y</link>");
  EXPECT_TRUE(v->model().links().empty());
  EXPECT_EQ(v->getText().utf8(), "<b>Volume</b> <lt>link url=x>y<lt>/link>");
}

}  // namespace
