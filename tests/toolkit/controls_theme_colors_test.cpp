// Theme colours: a theme that answers true for a colour index without giving a colour of
// its own leaves the application's colour as it was (the text of the controls stays in the
// fore colour instead of taking the previous answer's white).
#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXTheme.h"

namespace {

class KeepingTheme : public FXTheme {
public:
  using FXTheme::FXTheme;
  bool getColor(FXint index, FXColor& color) override {
    if (index == 0) color = 0xffe6f6f8u;
    if (index == 2) color = 0xffffffffu;
    return index <= 7;
  }
  bool isThemed() const override { return true; }
};

TEST(ThemeColors, AnAnswerWithoutAColourKeepsTheApplications) {
  FXApp::ThemeFactory old = nullptr;
  FXApp::setThemedFactory([](FXApp* a) -> FXTheme* { return new KeepingTheme(a); });
  FXColor fore, back, shadow, selback;
  {
    tk::Harness plain(8);
    fore = plain.app->getForeColor();
    back = plain.app->getBackColor();
    shadow = plain.app->getShadowColor();
    selback = plain.app->getSelbackColor();
  }
  {
    tk::Harness themed(32);
    EXPECT_EQ(themed.app->getBaseColor(), 0xffe6f6f8u);
    EXPECT_EQ(themed.app->getHiliteColor(), 0xffffffffu);
    EXPECT_EQ(themed.app->getForeColor(), fore);
    EXPECT_EQ(themed.app->getBackColor(), back);
    EXPECT_EQ(themed.app->getShadowColor(), shadow);
    EXPECT_EQ(themed.app->getSelbackColor(), selback);
  }
  FXApp::setThemedFactory(old);
}

}  // namespace
