// Progress bars: the progress never passes the total (setter, increment, value messages),
// a total of 0 shows an empty bar and divides by nothing, a value change marks only the
// changed stretch for repaint (or goes to the theme's updateProgressBar), and the stock
// paint fills in proportion from the left or from the bottom, checked pixel by pixel on an
// 8-bit screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXProgressBar.h"
#include "toolkit/FXTheme.h"

namespace {

// A bar that records the areas it marks for repaint.
class Bar : public FXProgressBar {
public:
  using FXProgressBar::FXProgressBar;
  void update(FXint x, FXint y, FXint w, FXint h) override { marked.push_back({x, y, w, h}); }
  std::vector<std::vector<FXint>> marked;
};

TEST(ProgressBar, ValuesStayWithinTheTotal) {
  FXApp app(u"t", u"v");
  FXComposite top(&app, nullptr, 0, 0, 0, 100, 20);
  auto* bar = new FXProgressBar(&top);
  EXPECT_EQ(bar->getTotal(), 100u);
  EXPECT_EQ(bar->getProgress(), 0u);
  enum Op { SET, TOTAL, INC, SETINT, SETVAL };
  struct Case {
    Op op;
    long long arg;
    FXuint progress, total;
  };
  const Case cases[] = {
      {SET, 40, 40, 100},       {SET, 250, 100, 100},  // over the total: the total
      {TOTAL, 50, 50, 50},      // a smaller total cuts the progress
      {INC, 7, 50, 50},         {TOTAL, 200, 50, 200}, {INC, 7, 57, 200},
      {INC, 0xffffffffu, 200, 200},  // saturates instead of wrapping
      {SETINT, -5, 0, 200},     {SETINT, 120, 120, 200}, {SETVAL, 30, 30, 200},
      {TOTAL, 0, 0, 0},         {SET, 9, 0, 0},        {INC, 3, 0, 0},
  };
  for (const Case& c : cases) {
    switch (c.op) {
      case SET: bar->setProgress(static_cast<FXuint>(c.arg)); break;
      case TOTAL: bar->setTotal(static_cast<FXuint>(c.arg)); break;
      case INC: bar->increment(static_cast<FXuint>(c.arg)); break;
      case SETINT: {
        FXint v = static_cast<FXint>(c.arg);
        bar->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
        break;
      }
      case SETVAL:
        bar->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETVALUE),
                    reinterpret_cast<void*>(static_cast<std::intptr_t>(c.arg)));
        break;
    }
    EXPECT_EQ(bar->getProgress(), c.progress) << c.op << " " << c.arg;
    EXPECT_EQ(bar->getTotal(), c.total) << c.op << " " << c.arg;
    FXint got = -1;
    bar->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &got);
    EXPECT_EQ(got, static_cast<FXint>(c.progress));
  }
  EXPECT_EQ(bar->filledLength(5, 100), 0);  // total 0
}

TEST(ProgressBar, StockUpdateMarksTheChangedStretch) {
  FXApp app(u"t", u"v");
  FXComposite top(&app, nullptr, 0, 0, 0, 200, 20);
  // Frame 2 + padding 2: the inside is (4, 4, 100, 12).
  auto* bar = new Bar(&top, nullptr, 0, PROGRESSBAR_NORMAL);
  bar->position(0, 0, 108, 20);
  bar->marked.clear();
  bar->setProgress(25);
  ASSERT_EQ(bar->marked.size(), 1u);
  EXPECT_EQ(bar->marked[0], (std::vector<FXint>{4, 4, 25, 12}));
  bar->setProgress(10);
  EXPECT_EQ(bar->marked.back(), (std::vector<FXint>{14, 4, 15, 12}));
  bar->marked.clear();
  bar->setProgress(10);  // unchanged: nothing
  EXPECT_TRUE(bar->marked.empty());
  bar->setBarStyle(PROGRESSBAR_VERTICAL);
  bar->position(0, 0, 20, 108);
  bar->marked.clear();
  bar->setProgress(50);  // from the bottom: 10 -> 50 of 100 pixels
  EXPECT_EQ(bar->marked.back(), (std::vector<FXint>{4, 4 + 50, 12, 40}));
}

// Records the progress slots and answers them.
class SlotTheme : public FXTheme {
public:
  using FXTheme::FXTheme;
  bool updateProgressBar(FXProgressBar*, FXuint value, FXuint old) override {
    updates.push_back({value, old});
    return true;
  }
  bool drawProgressBar(FXDCWindow&, FXProgressBar*) override {
    draws++;
    return true;
  }
  bool isThemed() const override { return true; }
  std::vector<std::pair<FXuint, FXuint>> updates;
  int draws = 0;
};

TEST(ProgressBar, ThemeSlotsComeFirst) {
  FXApp::setThemedFactory([](FXApp* a) -> FXTheme* { return new SlotTheme(a); });
  {
    tkd::Drawing d(32, 4);
    d.app()->create();
    auto* theme = static_cast<SlotTheme*>(d.app()->getTheme());
    FXComposite top(d.app(), nullptr, 0, 0, 0, 60, 20);
    auto* bar = new Bar(&top);
    bar->position(0, 0, 60, 20);
    bar->marked.clear();
    bar->setProgress(30);
    bar->setProgress(30);
    bar->setProgress(500);
    EXPECT_EQ(theme->updates, (std::vector<std::pair<FXuint, FXuint>>{{30, 0}, {100, 30}}));
    EXPECT_TRUE(bar->marked.empty());  // the theme repainted
    FXImage image(d.app(), nullptr, IMAGE_OWNED | IMAGE_KEEP, 60, 20);
    image.create();
    {
      FXDCWindow dc(&image);
      dc.setForeground(0xff123456u);
      dc.fillRectangle(0, 0, 60, 20);
      bar->paintThemed(dc, 0, 0, 60, 20);
    }
    EXPECT_EQ(theme->draws, 1);
    EXPECT_EQ(tkd::pixels_of(image)[0], 0x123456u);  // no stock paint under the theme's
  }
  FXApp::setThemedFactory(nullptr);
}

const FXColor kBar = 0xffff0000u, kEmpty = 0xff00ff00u, kBack = 0xff0000ffu;

// The colours of row y (or column x when vertical) of a painted bar: F filled, E empty,
// '.' back colour, '?' other.
std::string strip(FXApp* app, FXuint opts, FXuint total, FXuint progress, FXint w, FXint h,
                  bool column, FXint at) {
  FXComposite top(app, nullptr, 0, 0, 0, w, h);
  auto* bar = new FXProgressBar(&top, nullptr, 0, opts, 0, 0, 0, 0, 1, 1, 1, 1);
  bar->setBarColor(kBar);
  bar->setBarBGColor(kEmpty);
  bar->setBackColor(kBack);
  bar->setTotal(total);
  bar->setProgress(progress);
  bar->position(0, 0, w, h);
  FXImage image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, w, h);
  image.create();
  {
    FXDCWindow dc(&image);
    bar->paint(dc, 0, 0, w, h);
  }
  auto px = tkd::pixels_of(image);
  std::string out;
  FXint n = column ? h : w;
  for (FXint i = 0; i < n; ++i) {
    FXColor c = column ? px[size_t(i) * w + at] : px[size_t(at) * w + i];
    out += c == (kBar & 0xffffff) ? 'F' : c == (kEmpty & 0xffffff) ? 'E'
         : c == (kBack & 0xffffff) ? '.' : '?';
  }
  return out;
}

TEST(ProgressBar, StockPaintAt8Bits) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  struct Case {
    FXuint opts, total, progress;
    bool column;
    const char* expected;
  };
  // 12 x 6 bars without a frame, padding 1: an inside of 10 x 4.
  const Case cases[] = {
      {0, 0, 0, false, ".EEEEEEEEEE."},     // total 0: empty, no division
      {0, 0, 7, false, ".EEEEEEEEEE."},
      {0, 4, 1, false, ".FFEEEEEEEE."},     // 10 / 4 rounds down
      {0, 4, 2, false, ".FFFFFEEEEE."},
      {0, 4, 9, false, ".FFFFFFFFFF."},     // over the total: full
      {0, 100, 100, false, ".FFFFFFFFFF."},
      {PROGRESSBAR_VERTICAL, 4, 1, true, ".EEEEEEEEFF."},  // from the bottom
  };
  for (const Case& c : cases) {
    bool v = c.opts & PROGRESSBAR_VERTICAL;
    EXPECT_EQ(strip(d.app(), c.opts, c.total, c.progress, v ? 6 : 12, v ? 12 : 6, c.column, 2),
              c.expected)
        << c.total << " " << c.progress;
  }
  // The dial: a disc filled clockwise from the top, a quarter for a quarter of the total.
  std::string across = strip(d.app(), PROGRESSBAR_DIAL, 4, 1, 22, 22, false, 6);
  EXPECT_EQ(across[7], 'E');   // upper left
  EXPECT_EQ(across[15], 'F');  // upper right
  std::string low = strip(d.app(), PROGRESSBAR_DIAL, 4, 1, 22, 22, false, 15);
  EXPECT_EQ(low[7], 'E');
  EXPECT_EQ(low[15], 'E');
  // The stock frame: a 2-pixel double-sunken border, padding 1, then the bar.
  std::string framed = strip(d.app(), PROGRESSBAR_NORMAL, 2, 1, 16, 10, false, 4);
  EXPECT_EQ(framed.substr(2), ".FFFFFEEEEE.??");
}

}  // namespace
