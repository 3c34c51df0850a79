// The two-part size slider: the labels give the left part's share of the range and the
// rest, formatted when made and when the range changes (so 0% and 100% show at the low
// end), again only when the share changes, measured from the range's low end, and an
// empty range divides by nothing.
#include <gtest/gtest.h>

#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXFont.h"
#include "widgets/FXQSizer.h"

namespace {

struct SizerCase {
  const char* name;
  FXint lo, hi, value;
  const char16_t* left;
  const char16_t* right;
};
void PrintTo(const SizerCase& c, std::ostream* os) { *os << c.name; }

class Sizer : public ::testing::TestWithParam<SizerCase> {};

TEST_P(Sizer, LabelsShowBothShares) {
  const SizerCase& c = GetParam();
  xpt::Stage s(4, 200, 40);
  auto* sizer = new FXQSizer(s.shell());
  sizer->setRange(c.lo, c.hi);
  sizer->setValue(c.value);
  EXPECT_EQ(sizer->getLeftText(), FXWString(c.left));
  EXPECT_EQ(sizer->getRightText(), FXWString(c.right));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sizer,
    ::testing::Values(SizerCase{"LowEnd", 0, 100, 0, u"0%", u"100%"},
                      SizerCase{"HighEnd", 0, 100, 100, u"100%", u"0%"},
                      SizerCase{"Middle", 0, 400, 100, u"25%", u"75%"},
                      SizerCase{"FromTheLowEnd", 100, 300, 200, u"50%", u"50%"},
                      SizerCase{"EmptyRange", 7, 7, 7, u"0%", u"100%"}),
    [](const ::testing::TestParamInfo<SizerCase>& i) { return std::string(i.param.name); });

TEST(Sizer, LabelsChangeOnlyWithTheShare) {
  xpt::Stage s(4, 200, 40);
  auto* sizer = new FXQSizer(s.shell());
  sizer->setLeftPattern(FXWString(u"{0}% ({1})"));
  sizer->setRightPattern(FXWString(u"{0}% ({1})"));
  sizer->setRange(0, 400);
  sizer->setValue(0);
  EXPECT_EQ(sizer->getLeftText(), FXWString(u"0% (0)"));
  EXPECT_EQ(sizer->getRightText(), FXWString(u"100% (400)"));
  // 3 of 400 is still 0 %: the labels keep the value they were made with.
  sizer->setValue(3);
  EXPECT_EQ(sizer->getLeftText(), FXWString(u"0% (0)"));
  sizer->setValue(200);
  EXPECT_EQ(sizer->getLeftText(), FXWString(u"50% (200)"));
  EXPECT_EQ(sizer->getRightText(), FXWString(u"50% (200)"));
  EXPECT_EQ(sizer->getDefaultHeight(), sizer->getApp()->getNormalFont()->getFontHeight() + 10);
  EXPECT_EQ(sizer->getSlotColor(), 0xFFFF0000u);
  EXPECT_TRUE(sizer->getSliderStyle() & SLIDER_INSIDE_BAR);
}

}  // namespace
