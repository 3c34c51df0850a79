// Label texts: hot-key marks ("&&" is a literal ampersand, the hot-key offset counts in the
// shown text), the tab-separated tip and help fields, wrapping by default, and the
// single-line cut with and without "..." (fixed advances of 6 px, 10 px lines: "..." is
// 18 px, "abcdef" 36 px). The returned text width always equals what is drawn.
#include <gtest/gtest.h>

#include "toolkit/FXApp.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXLabel.h"

namespace {

class FixedLabel : public FXLabel {
public:
  FixedLabel(FXWindow* p, const FXWString& text, FXuint opts = LABEL_NORMAL)
      : FXLabel(p, text, nullptr, opts, 0, 0, 0, 0, 0, 0, 0, 0) {}

protected:
  FXint measureText(const FXwchar*, FXint n) const override { return 6 * n; }
  FXint fontHeight() const override { return 10; }
  FXint fontAscent() const override { return 8; }
};

struct Labels : ::testing::Test {
  FXApp app{u"test", u"vendor"};
  FXComposite shell{&app, nullptr, 0, 0, 0, 200, 100};
};

TEST_F(Labels, HotKeyMarksAndFields) {
  struct Case {
    const char16_t* text;
    const char16_t* shown;
    FXint hotoff;
  };
  const Case cases[] = {
      {u"A&&B", u"A&B", -1},
      {u"&File", u"File", 0},
      {u"Sa&ve && E&xit", u"Save & Exit", 2},
      {u"&&&x", u"&x", 1},
      {u"end&", u"end", -1},
      {u"&Open\tOpens a disk\tHelp text", u"Open", 0},
  };
  for (const Case& c : cases) {
    FixedLabel l(&shell, c.text);
    EXPECT_EQ(l.getText(), FXWString(c.shown)) << FXWString(c.text).utf8();
    EXPECT_EQ(l.getHotOff(), c.hotoff) << FXWString(c.text).utf8();
  }
  FixedLabel l(&shell, u"&Open\tOpens a disk\tHelp text");
  EXPECT_EQ(l.getTipText(), FXWString(u"Opens a disk"));
  EXPECT_EQ(l.getHelpText(), FXWString(u"Help text"));
  FXWString got;
  l.handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &got);
  EXPECT_EQ(got, FXWString(u"Open"));
  FXWString set(u"Cl&ose");
  l.handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &set);
  EXPECT_EQ(l.getText(), FXWString(u"Close"));
  EXPECT_EQ(l.getHotOff(), 2);
}

TEST_F(Labels, WrapsByDefault) {
  FixedLabel l(&shell, u"aaa bbb ccc");
  EXPECT_TRUE(l.isWrapping());
  // The natural width is the whole paragraph; narrower, the label asks for more height.
  EXPECT_EQ(l.getDefaultWidth(), 66);
  EXPECT_EQ(l.getDefaultHeight(), 10);
  EXPECT_EQ(l.getHeightForWidth(42), 20);
  EXPECT_EQ(l.getHeightForWidth(30), 30);
  l.position(0, 0, 42, 20);
  l.layout();
  ASSERT_NE(l.getWordLayout(), nullptr);
  EXPECT_EQ(l.getWordLayout()->getLines().size(), 2u);
  EXPECT_EQ(l.getTextWidth(), 42);
  EXPECT_EQ(l.getTextHeight(), 20);
  // Centred by default: the shorter second line is offset by half the difference.
  EXPECT_EQ(l.getWordLayout()->getLines()[1].offset, 12);
}

TEST_F(Labels, SingleLineCut) {
  struct Case {
    FXuint style;
    FXint width;
    FXint shown;
    FXint textWidth;
    bool truncated;
  };
  const Case cases[] = {
      {LABELSTYLE_SINGLELINE | LABELSTYLE_ELLIPSIS, 36, 6, 36, false},  // fits exactly
      {LABELSTYLE_SINGLELINE | LABELSTYLE_ELLIPSIS, 35, 2, 30, true},   // "ab..."
      {LABELSTYLE_SINGLELINE, 35, 5, 30, false},                        // "abcde", cut
      {LABELSTYLE_SINGLELINE, 31, 5, 30, false},
      {LABELSTYLE_SINGLELINE, 30, 4, 24, false},                        // strictly narrower
      // Less room than the dots: "..." alone, its width the drawn width.
      {LABELSTYLE_SINGLELINE | LABELSTYLE_ELLIPSIS, 10, 0, 18, true},
      {LABELSTYLE_ELLIPSIS, 20, 0, 18, true},
  };
  for (const Case& c : cases) {
    FixedLabel l(&shell, u"abcdef", JUSTIFY_LEFT);
    l.setLabelStyle(c.style);
    EXPECT_FALSE(l.isWrapping());
    l.position(0, 0, c.width, 10);
    l.layout();
    SCOPED_TRACE(c.width);
    EXPECT_EQ(l.getShownLength(), c.shown);
    EXPECT_EQ(l.getTextWidth(), c.textWidth);
    EXPECT_EQ(l.isTruncated(), c.truncated);
    EXPECT_EQ(l.getTextX(), 0);
    EXPECT_EQ(l.getDefaultWidth(), 36);
    EXPECT_EQ(l.getDefaultHeight(), 10);
  }
  // A text with a line break wraps in either style.
  FixedLabel l(&shell, u"ab\ncd");
  l.setLabelStyle(LABELSTYLE_SINGLELINE | LABELSTYLE_ELLIPSIS);
  EXPECT_TRUE(l.isWrapping());
  EXPECT_EQ(l.getDefaultHeight(), 20);
  l.setText(u"abcd");
  EXPECT_FALSE(l.isWrapping());
}

TEST_F(Labels, Justification) {
  FixedLabel l(&shell, u"ab", LABEL_NORMAL);
  l.setLabelStyle(LABELSTYLE_SINGLELINE);
  l.position(0, 0, 40, 30);
  l.layout();
  EXPECT_EQ(l.getTextX(), 14);
  EXPECT_EQ(l.getTextY(), 10);
  l.setJustify(JUSTIFY_RIGHT | JUSTIFY_BOTTOM);
  l.layout();
  EXPECT_EQ(l.getTextX(), 28);
  EXPECT_EQ(l.getTextY(), 20);
}

TEST_F(Labels, NullFontIsFatal) {
  EXPECT_DEATH(
      {
        FixedLabel l(&shell, u"x");
        l.setFont(nullptr);
      },
      "setFont: NULL font specified");
}

}  // namespace
