// Word layout of label texts: break opportunities from ICU's line-break rules, widths from
// a fixed-advance measure (6 px a unit, 10 px a line), so every expected figure below is
// counted by hand.
#include <gtest/gtest.h>

#include "toolkit/FXApp.h"
#include "toolkit/FXWordLayout.h"

namespace {

struct FixedMeasure : FXTextMeasure {
  FXint textWidth(const FXwchar*, FXint n) const override { return 6 * n; }
  FXint textHeight() const override { return 10; }
};

struct Layout : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FixedMeasure measure;
  FXWordLayout layout{&app, &measure};
  std::vector<std::u16string> lineTexts() {
    std::vector<std::u16string> out;
    const FXwchar* s = layout.getText().getBuffer();
    for (const FXLineRecord& l : layout.getLines()) out.emplace_back(s + l.start, s + l.end);
    return out;
  }
};

// A line's text keeps the blanks that end it; its width never counts them.
struct WrapCase {
  const char16_t* text;
  FXint width;
  std::vector<std::u16string> lines;
  std::vector<FXint> widths;
};

TEST_F(Layout, WrapTable) {
  const WrapCase cases[] = {
      // At the width of "a " the second word no longer fits; the first line is the letter.
      {u"a b", 12, {u"a ", u"b"}, {6, 6}},
      // Only the trailing blank of "b " overflows 18 px: it stays on the line.
      {u"a b ", 18, {u"a b "}, {18}},
      // An unbreakable word wider than the width stands alone, never split.
      {u"x abcdefghij y", 30, {u"x ", u"abcdefghij ", u"y"}, {6, 60, 6}},
      // Hard line ends: an empty paragraph gives an empty line.
      {u"x\n\ny", 100, {u"x", u"", u"y"}, {6, 0, 6}},
      // A text ending with a line break ends with an empty line.
      {u"ab\n", 100, {u"ab", u""}, {12, 0}},
      {u"one two three", 48, {u"one two ", u"three"}, {42, 30}},
      {u"", 10, {}, {}},
  };
  for (const WrapCase& c : cases) {
    layout.setText(c.text);
    layout.wrap(c.width);
    SCOPED_TRACE(std::string(FXWString(c.text).utf8()));
    EXPECT_EQ(lineTexts(), c.lines);
    std::vector<FXint> widths;
    for (const FXLineRecord& l : layout.getLines()) widths.push_back(l.width);
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(layout.getWrappedHeight(), 10 * static_cast<FXint>(c.lines.size()));
  }
}

TEST_F(Layout, WordsAndParagraphs) {
  layout.setText(u"x\n\ny");
  ASSERT_EQ(layout.getWords().size(), 3u);
  // The empty word between the two breaks carries the hard-end flag.
  EXPECT_EQ(layout.getWords()[1].start, layout.getWords()[1].end);
  EXPECT_EQ(layout.getWords()[1].flags, WORD_HARDBREAK);
  EXPECT_EQ(layout.getParagraphs(), 3);
  EXPECT_EQ(layout.getHeight(), 30);

  layout.setText(u"ab \nabcd  efg");
  // Widest paragraph counts trailing blanks: "abcd  efg" = 9 units.
  EXPECT_EQ(layout.getWidth(), 54);
  EXPECT_EQ(layout.getWords()[0].flags, WORD_HARDBREAK);
  EXPECT_EQ(layout.getWords()[1].flags, WORD_BLANKEND);
  EXPECT_EQ(layout.getWords()[1].trailing, 12);

  layout.setText(u"nobreakshere");
  EXPECT_EQ(layout.getWords().size(), 1u);
}

TEST_F(Layout, HeightForWidthKeepsLiveLines) {
  layout.setText(u"aa bb cc dd");
  layout.wrap(1000);
  ASSERT_EQ(layout.getLines().size(), 1u);
  EXPECT_EQ(layout.getHeightForWidth(18), 40);
  // The label's drawn lines are those of the last wrap, not of the height question.
  EXPECT_EQ(layout.getLines().size(), 1u);
  EXPECT_EQ(layout.getLines()[0].width, 66);
}

TEST_F(Layout, Align) {
  layout.setText(u"aaaa b");
  layout.wrap(30);
  ASSERT_EQ(layout.getLines().size(), 2u);
  EXPECT_EQ(layout.getWidestLine(), 24);
  layout.align(24, 1);
  EXPECT_EQ(layout.getLines()[0].offset, 0);
  EXPECT_EQ(layout.getLines()[1].offset, 9);
  layout.align(24, 2);
  EXPECT_EQ(layout.getLines()[1].offset, 18);
  layout.align(24, 0);
  EXPECT_EQ(layout.getLines()[1].offset, 0);
  // Wider than the alignment width: centring gives 0, right-aligning goes negative.
  layout.align(10, 1);
  EXPECT_EQ(layout.getLines()[0].offset, 0);
}

}  // namespace
