// The stock look of scroll bars and arrow buttons pixel by pixel on 8- and 32-bit images
// (B back, H hilite, S shadow, K border, A arrow): raised arrow buttons and thumb, the
// pressed arrow flat in a shadow outline with its triangle one pixel right and down, the
// trough in the grey stipple (darker while paged). On deep screens the bar asks the theme
// first with the pressed parts (1 down or right, 2 up or left, 4 after, 8 before the thumb,
// 16 the thumb) and the thumb's place, and paints itself when the theme declines; arrow
// buttons draw from their own strips, a row per state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXArrowButton.h"
#include "toolkit/FXComposite.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXTheme.h"

namespace {

const FXColor kBack = FXRGB(0, 0, 255), kHilite = FXRGB(255, 255, 255),
              kShadow = FXRGB(255, 0, 0), kBorder = FXRGB(0, 0, 0), kArrow = FXRGB(0, 255, 0);

// Each pixel as the letter of the nearest of the five colours (8-bit screens quantise).
std::vector<std::string> grid(FXImage& image) {
  const std::pair<char, FXColor> known[] = {
      {'B', kBack}, {'H', kHilite}, {'S', kShadow}, {'K', kBorder}, {'A', kArrow}};
  auto px = tkd::pixels_of(image);
  std::vector<std::string> rows;
  for (FXint y = 0; y < image.getHeight(); ++y) {
    std::string row;
    for (FXint x = 0; x < image.getWidth(); ++x) {
      FXColor c = px[size_t(y) * image.getWidth() + x];
      char best = '?';
      int bestd = 1 << 30;
      for (auto [ch, k] : known) {
        int d = std::abs(int(FXREDVAL(c)) - FXREDVAL(k)) + std::abs(int(FXGREENVAL(c)) - FXGREENVAL(k)) +
                std::abs(int(FXBLUEVAL(c)) - FXBLUEVAL(k));
        if (d < bestd) bestd = d, best = ch;
      }
      row += best;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> slice(const std::vector<std::string>& g, size_t from, size_t n) {
  return {g.begin() + static_cast<long>(from), g.begin() + static_cast<long>(from + n)};
}

// Checkerboard of two letters only.
bool stippled(const std::vector<std::string>& rows, char a, char b) {
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      char c = rows[y][x];
      if (c != a && c != b) return false;
      if (x + 1 < rows[y].size() && rows[y][x + 1] == c) return false;
      if (y + 1 < rows.size() && rows[y + 1][x] == c) return false;
    }
  return true;
}

const std::vector<std::string> kUpArrow = {
    "BBBBBBBBBBBBBBK", "BHHHHHHHHHHHHSK", "BHBBBBBBBBBBBSK", "BHBBBBBBBBBBBSK",
    "BHBBBBBBBBBBBSK", "BHBBBBBABBBBBSK", "BHBBBBAAABBBBSK", "BHBBBAAAAABBBSK",
    "BHBBAAAAAAABBSK", "BHBAAAAAAAAABSK", "BHBBBBBBBBBBBSK", "BHBBBBBBBBBBBSK",
    "BHBBBBBBBBBBBSK", "BSSSSSSSSSSSSSK", "KKKKKKKKKKKKKKK"};
const std::vector<std::string> kUpArrowPressed = {
    "SSSSSSSSSSSSSSS", "SBBBBBBBBBBBBBS", "SBBBBBBBBBBBBBS", "SBBBBBBBBBBBBBS",
    "SBBBBBBBBBBBBBS", "SBBBBBBBBBBBBBS", "SBBBBBBBABBBBBS", "SBBBBBBAAABBBBS",
    "SBBBBBAAAAABBBS", "SBBBBAAAAAAABBS", "SBBBAAAAAAAAABS", "SBBBBBBBBBBBBBS",
    "SBBBBBBBBBBBBBS", "SBBBBBBBBBBBBBS", "SSSSSSSSSSSSSSS"};
const std::vector<std::string> kDownArrow = {
    "BBBBBBBBBBBBBBK", "BHHHHHHHHHHHHSK", "BHBBBBBBBBBBBSK", "BHBBBBBBBBBBBSK",
    "BHBBBBBBBBBBBSK", "BHBAAAAAAAAABSK", "BHBBAAAAAAABBSK", "BHBBBAAAAABBBSK",
    "BHBBBBAAABBBBSK", "BHBBBBBABBBBBSK", "BHBBBBBBBBBBBSK", "BHBBBBBBBBBBBSK",
    "BHBBBBBBBBBBBSK", "BSSSSSSSSSSSSSK", "KKKKKKKKKKKKKKK"};

struct Painter {
  explicit Painter(FXuint depth) : d(depth, depth == 8 ? 0 : 4) {
    shell = new FXComposite(d.app(), nullptr, 0, 0, 0, 200, 200);
  }
  ~Painter() { delete shell; }
  FXScrollbar* bar(FXuint opts, FXint w, FXint h) {
    auto* b = new FXScrollbar(shell, nullptr, 0, opts);
    b->setBackColor(kBack);
    b->setHiliteColor(kHilite);
    b->setShadowColor(kShadow);
    b->setBorderColor(kBorder);
    b->setArrowColor(kArrow);
    b->position(0, 0, w, h);
    b->setRange(100);
    b->setPage(50);
    b->layout();
    return b;
  }
  // Paints through the stock paint (themed: through the window's themed paint).
  std::vector<std::string> paint(FXWindow* w, bool themed = false) {
    FXImage image(d.app(), nullptr, IMAGE_OWNED | IMAGE_KEEP, w->getWidth(), w->getHeight());
    image.create();
    {
      FXDCWindow dc(&image);
      dc.setForeground(kBorder);
      dc.fillRectangle(0, 0, w->getWidth(), w->getHeight());
      if (themed)
        w->paintThemed(dc, 0, 0, w->getWidth(), w->getHeight());
      else
        w->paint(dc, 0, 0, w->getWidth(), w->getHeight());
    }
    return grid(image);
  }
  void press(FXScrollbar* b, FXint y) {
    FXEvent ev;
    ev.win_x = 5;
    ev.win_y = y;
    b->handle(d.app(), FXSEL(SEL_LEFTBUTTONPRESS, 0), &ev);
  }
  void release(FXScrollbar* b) {
    FXEvent ev;
    b->handle(d.app(), FXSEL(SEL_LEFTBUTTONRELEASE, 0), &ev);
  }
  tkd::Drawing d;
  FXComposite* shell;
};

class StockLook : public ::testing::TestWithParam<FXuint> {};

TEST_P(StockLook, VerticalBarPieceByPiece) {
  Painter p(GetParam());
  // 15 x 60 with half the range visible: up arrow 0-14, thumb 15-29, trough 30-44, down
  // arrow 45-59.
  FXScrollbar* b = p.bar(SCROLLBAR_VERTICAL, 15, 60);
  ASSERT_EQ(b->getThumbPos(), 15);
  ASSERT_EQ(b->getThumbSize(), 15);
  auto g = p.paint(b);
  EXPECT_EQ(slice(g, 0, 15), kUpArrow);
  std::vector<std::string> thumb = slice(kUpArrow, 0, 15);
  for (size_t y = 5; y < 10; ++y) thumb[y] = "BHBBBBBBBBBBBSK";
  EXPECT_EQ(slice(g, 15, 15), thumb);
  EXPECT_TRUE(stippled(slice(g, 30, 15), 'H', 'B'));
  EXPECT_EQ(slice(g, 45, 15), kDownArrow);

  // Held: the up arrow is flat and its triangle moves; paging after the thumb darkens the
  // trough.
  p.press(b, 3);
  g = p.paint(b);
  EXPECT_EQ(slice(g, 0, 15), kUpArrowPressed);
  EXPECT_EQ(slice(g, 45, 15), kDownArrow);
  p.release(b);
  b->setPage(20);  // thumb 8 long at 15; a page step puts it at 20
  b->setPosition(0);
  p.press(b, 40);
  ASSERT_EQ(b->getMode(), FXScrollbar::MODE_PAGE_INC);
  g = p.paint(b);
  const FXint tp = b->getThumbPos(), ts = b->getThumbSize();
  ASSERT_EQ(tp, 20);
  ASSERT_EQ(ts, 8);
  EXPECT_TRUE(stippled(slice(g, 15, size_t(tp - 15)), 'H', 'B'));
  EXPECT_TRUE(stippled(slice(g, size_t(tp + ts), size_t(45 - tp - ts)), 'S', 'B'));
  p.release(b);

  // All of the content visible: no thumb, the whole trough stippled.
  b->setPage(100);
  g = p.paint(b);
  EXPECT_TRUE(stippled(slice(g, 15, 30), 'H', 'B'));
}

TEST_P(StockLook, HorizontalArrowsPointSideways) {
  Painter p(GetParam());
  FXScrollbar* b = p.bar(SCROLLBAR_HORIZONTAL, 60, 15);
  auto g = p.paint(b);
  auto column = [&](FXint x) {
    std::string c;
    for (FXint y = 2; y < 13; ++y) c += g[size_t(y)][size_t(x)];
    return c;
  };
  // Left triangle: its tip at column 5, its base at column 9; the right one mirrored.
  EXPECT_EQ(column(5), "BBBBBABBBBB");
  EXPECT_EQ(column(9), "BAAAAAAAAAB");
  EXPECT_EQ(column(10), "BBBBBBBBBBB");
  EXPECT_EQ(column(60 - 15 + 9), "BBBBBABBBBB");
  EXPECT_EQ(column(60 - 15 + 5), "BAAAAAAAAAB");
}

TEST_P(StockLook, ArrowButtonsRaisedSunkenAndGrey) {
  Painter p(GetParam());
  auto* a = new FXArrowButton(p.shell, nullptr, 0, ARROW_NORMAL | ARROW_RIGHT);
  a->setBackColor(kBack);
  a->setBaseColor(kBack);
  a->setHiliteColor(kHilite);
  a->setShadowColor(kShadow);
  a->setBorderColor(kBorder);
  a->setArrowColor(kArrow);
  a->position(0, 0, 17, 17);
  auto g = p.paint(a);
  // Double raised border; a right triangle of base 9 centred: tip column 10, base column 6.
  EXPECT_EQ(g[0], "HHHHHHHHHHHHHHHHK");
  EXPECT_EQ(g[16], "KKKKKKKKKKKKKKKKK");
  auto column = [&](const std::vector<std::string>& rows, FXint x) {
    std::string c;
    for (FXint y = 3; y < 14; ++y) c += rows[size_t(y)][size_t(x)];
    return c;
  };
  EXPECT_EQ(column(g, 6), "BAAAAAAAAAB");
  EXPECT_EQ(column(g, 10), "BBBBBABBBBB");
  // Pressed: sunken, the triangle one pixel right and down.
  a->setState(true);
  auto down = p.paint(a);
  EXPECT_EQ(down[0], "SSSSSSSSSSSSSSSSH");
  EXPECT_EQ(column(down, 7), "BBAAAAAAAAA");
  EXPECT_EQ(column(down, 11), "BBBBBBABBBB");
  // Disabled: the triangle in the shadow colour.
  a->setState(false);
  a->disable();
  auto grey = p.paint(a);
  EXPECT_EQ(column(grey, 6), "BSSSSSSSSSB");
  // A toolbar button is flat until the pointer is over it.
  a->enable();
  a->setArrowStyle(ARROW_RIGHT | ARROW_TOOLBAR);
  auto flat = p.paint(a);
  EXPECT_EQ(flat[0], std::string(17, 'B'));
  a->handle(p.d.app(), FXSEL(SEL_ENTER, 0), nullptr);
  auto hot = p.paint(a);
  EXPECT_EQ(hot[0], "HHHHHHHHHHHHHHHHS");
}

INSTANTIATE_TEST_SUITE_P(Depths, StockLook, ::testing::Values(8u, 32u),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

// A theme that records the scroll-bar paints it is asked for.
struct Asked {
  FXuchar pressed;
  FXint pos, size;
};
std::vector<Asked>& asked() {
  static std::vector<Asked> a;
  return a;
}
bool themeDraws = true;

class RecordingTheme : public FXTheme {
public:
  explicit RecordingTheme(FXApp* a) : FXTheme(a) {}
  bool getScrollbarSize(FXint& size) override {
    size = 19;
    return true;
  }
  bool drawScrollbar(FXDCWindow& dc, FXScrollbar*, FXuchar pressed, FXint pos,
                     FXint size) override {
    asked().push_back({pressed, pos, size});
    if (themeDraws) {
      dc.setForeground(kArrow);
      dc.fillRectangle(0, 0, 100, 100);
    }
    return themeDraws;
  }
  bool isThemed() const override { return true; }
};

TEST(ThemedBar, TheThemeHearsThePressedPartsAndTheThumb) {
  FXApp::setThemedFactory([](FXApp* a) -> FXTheme* { return new RecordingTheme(a); });
  {
    Painter p(32);
    FXScrollbar* b = p.bar(SCROLLBAR_VERTICAL, 19, 100);
    EXPECT_EQ(b->getBarSize(), 19);  // the theme's size
    // Arrows 19 long; trough 62 from 19; thumb 31 long.
    struct Case {
      FXint at;
      FXuchar pressed;
    };
    const Case cases[] = {{-1, 0}, {3, SCROLLBAR_PRESSED_DEC}, {97, SCROLLBAR_PRESSED_INC},
                          {75, SCROLLBAR_PRESSED_PAGE_INC}, {30, SCROLLBAR_PRESSED_THUMB}};
    for (const Case& c : cases) {
      b->setPosition(0);
      if (c.at >= 0) p.press(b, c.at);
      asked().clear();
      auto g = p.paint(b, true);
      ASSERT_EQ(asked().size(), 1u);
      EXPECT_EQ(asked()[0].pressed, c.pressed) << c.at;
      EXPECT_EQ(asked()[0].pos, b->getThumbPos());
      EXPECT_EQ(asked()[0].size, b->getThumbSize());
      EXPECT_EQ(g[50][5], 'A');  // what the theme drew, and nothing over it
      if (c.at >= 0) p.release(b);
    }
    b->setPosition(40);
    p.press(b, 25);
    asked().clear();
    p.paint(b, true);
    EXPECT_EQ(asked()[0].pressed, SCROLLBAR_PRESSED_PAGE_DEC);
    p.release(b);
    // A theme that declines leaves the stock look.
    themeDraws = false;
    EXPECT_EQ(p.paint(b, true), p.paint(b));
  }
  FXApp::setThemedFactory(nullptr);
}

TEST(ThemedArrow, EachStateDrawsItsOwnRowOfTheStrips) {
  Painter p(32);  // the XP look
  auto* a = new FXArrowButton(p.shell, nullptr, 0, ARROW_NORMAL | ARROW_DOWN);
  a->position(0, 0, 17, 17);
  FXImage image(p.d.app(), nullptr, IMAGE_OWNED | IMAGE_KEEP, 17, 17);
  image.create();
  auto picture = [&]() {
    {
      FXDCWindow dc(&image);
      dc.setForeground(FXRGB(255, 0, 255));
      dc.fillRectangle(0, 0, 17, 17);
      a->paintThemed(dc, 0, 0, 17, 17);
    }
    return tkd::pixels_of(image);
  };
  auto normal = picture();
  a->setState(true);
  auto pressed = picture();
  a->setState(false);
  a->disable();
  auto grey = picture();
  EXPECT_NE(normal, pressed);
  EXPECT_NE(normal, grey);
  EXPECT_NE(pressed, grey);
  // The opaque background covers the whole button; the glyph darkens its middle.
  for (FXColor c : normal) EXPECT_NE(c, 0xff00ffu);
  auto lum = [](FXColor c) { return FXREDVAL(c) + FXGREENVAL(c) + FXBLUEVAL(c); };
  EXPECT_LT(lum(normal[8 * 17 + 8]), lum(normal[2 * 17 + 8]) - 100);

  // A toolbar button shows its back colour until the pointer is over it.
  a->enable();
  a->setArrowStyle(ARROW_LEFT | ARROW_TOOLBAR);
  a->setBackColor(FXRGB(0, 128, 0));
  auto flat = picture();
  EXPECT_EQ(flat[1 * 17 + 1], 0x008000u);
  EXPECT_NE(flat[8 * 17 + 8], 0x008000u);  // the glyph in the middle
  a->handle(p.d.app(), FXSEL(SEL_ENTER, 0), nullptr);
  auto hot = picture();
  EXPECT_NE(hot[1 * 17 + 1], 0x008000u);
}

}  // namespace
