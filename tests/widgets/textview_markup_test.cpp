// The mark-up parser of the text view: one table of marked-up texts with the display text,
// style runs, links, hot key and break segments each must give, including the cases where
// text from a disk (a volume label) holds "<" and must show literally.
//
// Runs are written "position:flags" in hex, with "/c=" colour, "/i=" indent, "/tp=" tab
// point, "/tw=" table width, "/p=" pad and "/k=" link index where they differ from the
// initial style; segments "start-end:flags".
#include <gtest/gtest.h>

#include <unicode/brkiter.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/FXAccelTable.h"
#include "widgets/FXQTextModel.h"
#include "widgets/FXQTextView.h"

namespace {

const FXColor kText = 0xff000000;
const FXColor kLink = 0xffff0000;

std::string hex(FXuint v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

std::string runsOf(const FXQTextModel& m) {
  const FXQTextStyle initial;
  std::string out;
  for (const auto& [pos, st] : m.runs()) {
    if (!out.empty()) out += ' ';
    out += std::to_string(pos) + ":" + hex(st.flags);
    if (st.color != initial.color) out += "/c=" + hex(st.color);
    if (st.indent != initial.indent) out += "/i=" + std::to_string(st.indent);
    if (st.tabPoint != initial.tabPoint) out += "/tp=" + std::to_string(st.tabPoint);
    if (st.tableWidth != initial.tableWidth) out += "/tw=" + std::to_string(st.tableWidth);
    if (st.pad != initial.pad) out += "/p=" + std::to_string(st.pad);
    if (st.flags & TEXTSTYLE_LINK) out += "/k=" + std::to_string(st.link);
  }
  return out;
}

std::string segmentsOf(const FXQTextModel& m) {
  std::string out;
  for (const FXQTextSegment& s : m.segments()) {
    if (!out.empty()) out += ' ';
    out += std::to_string(s.start) + "-" + std::to_string(s.end) + ":" + hex(s.flags);
  }
  return out;
}

std::string linksOf(const FXQTextModel& m) {
  std::string out;
  for (const FXWString& l : m.links()) out += "[" + l.utf8() + "]";
  return out;
}

// The display text with its substitutes made visible.
std::string shown(const FXWString& t) {
  std::string out;
  for (char c : t.utf8()) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\x03') out += "\\c";
    else out += c;
  }
  return out;
}

// Keys of the letters and digits (lower case) on a stand-in layout.
FXuint letterKeys(FXwchar c) {
  if (c >= u'A' && c <= u'Z') c = static_cast<FXwchar>(c + 32);
  return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ? c : 0;
}

std::unique_ptr<icu::BreakIterator> lineBreaker() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> b(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) b.reset();
  return b;
}

struct Row {
  const char* name;
  const char16_t* marked;
  const char* text;
  const char* runs;
  const char* segments;
  const char* links;
  FXHotKey hotkey;
};

const FXHotKey kAltS = MKUINT('s', ALTMASK);

const Row kRows[] = {
    {"BoldSecondLetter", u"a<b>b</b>", "ab", "0:0 1:20 2:0", "0-2:0", "", 0},
    {"CapitalTagsAreText", u"a<B>b</B>", "a<B>b</B>", "0:0", "0-7:0 7-9:0", "", 0},
    {"LessThanBlankIsText", u"a < b", "a < b", "0:0", "0-2:8 2-4:8 4-5:0", "", 0},
    {"MissingCloseIsText", u"x <b y", "x <b y", "0:0", "0-2:8 2-5:8 5-6:0", "", 0},
    {"StrayLessThanBeforeATag", u"a<b c<b>d</b>", "a<b cd", "0:0 5:20 6:0",
     "0-4:8 4-6:0", "", 0},
    {"UnknownTagIsText", u"<q>x</q>", "<q>x</q>", "0:0", "0-6:0 6-8:0", "", 0},
    {"CenterAtStartWritesNoBreak", u"<center>Hi</center>", "Hi\\n", "0:2 2:0", "0-2:1", "", 0},
    {"CenterAfterNewlineWritesNoBreak", u"a\n<c>b", "a\\nb", "0:0 2:2", "0-1:1 2-3:0", "", 0},
    {"BlockTagAfterATagWritesABreak", u"<b><c>x", "\\nx", "0:22", "0-0:1 1-2:0", "", 0},
    {"TextColorValue", u"<textcolor value=0xFF0000FF>r</textcolor>", "r",
     "0:0/c=ff0000ff 1:0/c=ff000000", "0-1:0", "", 0},
    {"TextColorWithoutAttributes", u"<textcolor>x", "x", "0:0", "0-1:0", "", 0},
    {"TextColorEmptyValue", u"<textcolor value=>x", "x", "0:0/c=ff000000", "0-1:0", "", 0},
    {"TextColorNonAsciiValue", u"<textcolor value=1\u00e9>x", "x", "0:0/c=0", "0-1:0", "", 0},
    {"AttributesAreWholeTokens", u"<textcolor novalue=0xff value=0x20>x", "x", "0:0/c=20",
     "0-1:0", "", 0},
    {"Indent", u"<indent>a</indent><indent value=8>b", "ab", "0:200 1:200/i=8", "0-2:0", "", 0},
    {"TwoLinks", u"<link url=a>x</link> <link title=url=z url=b>y</link>", "x y",
     "0:180/c=ffff0000/k=0 1:0 2:180/c=ffff0000/k=1 3:0", "0-1:8 1-2:0 2-3:0", "[a][b]", 0},
    {"HotKey", u"<hotkey>S</hotkey>ave", "Save", "0:80 1:0", "0-4:0", "", kAltS},
    {"HotKeyAtTheEnd", u"x<hotkey>", "x", "0:0 1:80", "0-1:0", "", 0},
    {"StyleChangeAtABlank", u"ab<b> </b>cd", "ab cd", "0:0 2:20 3:0", "0-2:8 2-3:0 3-5:0", "", 0},
    {"TwoTagsAtOnePosition", u"<b><nowrap>x", "x", "0:420", "0-1:0", "", 0},
    {"TableWithWidthAndColumn", u"<table width=10 pad=1>ab<column>cd</column></table>",
     "ab\\ccd\\n", "0:800/tw=10/p=1 2:808/tw=10/p=1 5:0", "0-2:0 3-5:21", "", 0},
    {"TwoColumnMarksInOneSegment", u"a<column>b<column>c", "a\\cb\\cc", "0:0 1:8 3:8",
     "0-1:0 2-3:20 4-5:20", "", 0},
    {"Tab", u"a<tab>b<tabpoint value=4>c</tabpoint>", "a\\tbc", "0:0 1:0 3:0/tp=4 4:0",
     "0-1:0 2-4:10", "", 0},
    // A volume label holding "<b" or a whole link, put in through the escape: shown as is.
    {"EscapedLabelLessThanB", u"Label: <lt>b", "Label: <b", "0:0", "0-7:8 7-9:0", "", 0},
    {"EscapedLabelWithALink", u"Label: <lt>link url=x>evil<lt>/link>",
     "Label: <link url=x>evil</link>", "0:0", "0-7:8 7-13:8 13-25:0 25-30:0", "", 0},
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class Markup : public ::testing::TestWithParam<Row> {};

TEST_P(Markup, ParsesIntoTextRunsLinksAndSegments) {
  const Row& r = GetParam();
  auto breaker = lineBreaker();
  ASSERT_TRUE(breaker) << "no line-break data";
  fxsetKeysymLookup(&letterKeys);
  FXQTextModel m;
  ASSERT_TRUE(m.parse(FXWString(r.marked), breaker.get(), FXQTextStyle(), kText, kLink));
  fxsetKeysymLookup(nullptr);
  EXPECT_EQ(shown(m.text()), r.text);
  EXPECT_EQ(runsOf(m), r.runs);
  EXPECT_EQ(segmentsOf(m), r.segments);
  EXPECT_EQ(linksOf(m), r.links);
  EXPECT_EQ(m.hotKey(), r.hotkey);
}

INSTANTIATE_TEST_SUITE_P(Table, Markup, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

// The escape turns any text into mark-up that shows exactly that text: "<" before a letter
// or "/" and the substitute characters can no longer act.
TEST(MarkupEscape, DataShowsLiterallyWhateverItHolds) {
  auto breaker = lineBreaker();
  ASSERT_TRUE(breaker);
  const char16_t* labels[] = {u"<b", u"<link url=x>evil</link>", u"a<b>c", u"<textcolor value=0xff>",
                              u"<", u"<<b>>", u"x>y"};
  for (const char16_t* l : labels) {
    FXQTextModel m;
    ASSERT_TRUE(m.parse(FXQTextModel::escape(FXWString(l)), breaker.get(), FXQTextStyle(), kText, kLink));
    EXPECT_EQ(m.text().utf8(), FXWString(l).utf8());
    EXPECT_EQ(runsOf(m), "0:0") << FXWString(l).utf8();
    EXPECT_TRUE(m.links().empty());
  }
  // Line breaks, tabs and column marks of a label become blanks: a label is one line.
  EXPECT_EQ(FXQTextModel::escape(FXWString(u"a\nb\tc\x03" u"d")).utf8(), "a b c d");
  EXPECT_EQ(FXQTextView::escape(FXWString(u"<b")).utf8(), "<lt>b");
}

TEST(MarkupParse, CountsHardLinesAndKeepsTheModelWithoutABreaker) {
  auto breaker = lineBreaker();
  ASSERT_TRUE(breaker);
  FXQTextModel m;
  ASSERT_TRUE(m.parse(FXWString(u"one\ntwo<c>three</c>"), breaker.get(), FXQTextStyle(), kText, kLink));
  EXPECT_EQ(m.hardLines(), 4);
  EXPECT_FALSE(m.parse(FXWString(u"other"), nullptr, FXQTextStyle(), kText, kLink));
  EXPECT_EQ(m.text().utf8(), "one\ntwo\nthree\n");
  // The justified initial style starts the text.
  FXQTextStyle justified;
  justified.flags = TEXTSTYLE_JUSTIFY;
  ASSERT_TRUE(m.parse(FXWString(u"a<b>b"), breaker.get(), justified, kText, kLink));
  EXPECT_EQ(runsOf(m), "0:4 1:24");
}

}  // namespace
