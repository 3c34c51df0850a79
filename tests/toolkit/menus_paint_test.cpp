// The stock look of a menu pane on an 8-bit screen (plain theme): a raised thick border
// ending in the border colour, entries on the base colour with black labels, the
// highlighted entry filled with the selection colour and labelled in the selection text
// colour, the hot-key letter underlined, a disabled entry etched, and the separator a
// shadow line over a lit one.
#include "tests/toolkit/menus_fixture.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXMenuPane.h"
#include "toolkit/FXMenuSeparator.h"

namespace {

using menus::Owner;
using menus::Screen;

struct Box {
  FXint x, y, w, h;
};

// Pixels of a colour inside a box of the screen.
int count(const Screen& s, Box b, uint32_t rgb) {
  int n = 0;
  for (FXint y = b.y; y < b.y + b.h; ++y)
    for (FXint x = b.x; x < b.x + b.w; ++x) n += s.screen.rgb(x, y) == rgb;
  return n;
}

TEST(MenusPaint, PaneAtEightBits) {
  Screen s(0);
  auto* owner = new Owner(&s.app, 100, 80);
  auto* pane = new FXMenuPane(owner);
  auto* open = new FXMenuCommand(pane, u"&Open\tCtrl+O");
  auto* sep = new FXMenuSeparator(pane);
  auto* copy = new FXMenuCommand(pane, u"&Copy");
  auto* gone = new FXMenuCommand(pane, u"Gone");
  gone->disable();
  s.app.create();
  const FXint px = 30, py = 20;
  pane->popup(nullptr, px, py);
  s.stroke(KEY_Down);  // highlights Open
  s.settle();
  ASSERT_TRUE(open->isActive());
  const FXint w = pane->getWidth(), h = pane->getHeight();

  // The border ends in the border colour on the right and at the bottom.
  EXPECT_EQ(s.screen.rgb(px + w - 1, py + h / 2), 0x000000u);
  EXPECT_EQ(s.screen.rgb(px + w / 2, py + h - 1), 0x000000u);
  // Entries fill the inside: the first starts below the 2-pixel border.
  EXPECT_EQ(open->getX(), 2);
  EXPECT_EQ(open->getY(), 2);
  EXPECT_EQ(open->getWidth(), w - 4);

  const uint32_t base = s.screen.rgb(px + copy->getX() + 2, py + copy->getY() + 1);
  const uint32_t sel = s.screen.rgb(px + open->getX() + 2, py + open->getY() + 1);
  EXPECT_NE(base, sel);
  EXPECT_EQ(s.screen.rgb(px + sep->getX() + 2, py + sep->getY()), base);
  // Labels start at the lead space: black on the base colour, white on the selection.
  const FXint lead = FXMenuCaption::LEADSPACE;
  Box copyText{px + copy->getX() + lead, py + copy->getY(), 4 * 6, copy->getHeight()};
  Box openText{px + open->getX() + lead, py + open->getY(), 4 * 6, open->getHeight()};
  EXPECT_GT(count(s, copyText, 0x000000u), 40);
  EXPECT_GT(count(s, openText, 0xffffffu), 40);
  EXPECT_EQ(count(s, Box{px + copy->getX(), py + copy->getY(), lead, copy->getHeight()}, 0x000000u), 0);
  // The accelerator text stands right of the label, ending the trail space from the edge.
  const FXint aw = 6 * 6;
  Box accel{px + open->getX() + open->getWidth() - FXMenuCaption::TRAILSPACE - aw,
            py + open->getY(), aw, open->getHeight()};
  EXPECT_GT(count(s, accel, 0xffffffu), 40);
  // The hot-key letter is underlined one pixel below the baseline (ascent 8, height 10).
  const FXint base_y = py + copy->getY() + 8 + (copy->getHeight() - 10) / 2;
  EXPECT_EQ(count(s, Box{copyText.x, base_y + 1, 6, 1}, 0x000000u), 6);
  EXPECT_EQ(count(s, Box{copyText.x + 6, base_y + 1, 6, 1}, 0x000000u), 0);
  // The disabled entry shows no black text: it is etched in the shadow and lit colours.
  Box goneText{px + gone->getX() + lead, py + gone->getY(), 4 * 6, gone->getHeight()};
  EXPECT_EQ(count(s, goneText, 0x000000u), 0);
  EXPECT_GT(count(s, goneText, 0xffffffu), 20);
  // The separator: a darker line over a lighter one across its middle.
  const FXint my = py + sep->getY() + sep->getHeight() / 2 - 1;
  const uint32_t upper = s.screen.rgb(px + 10, my), lower = s.screen.rgb(px + 10, my + 1);
  auto lum = [](uint32_t c) { return (c >> 16 & 255) + (c >> 8 & 255) + (c & 255); };
  EXPECT_LT(lum(upper), lum(base));
  EXPECT_GT(lum(lower), lum(base));
}

}  // namespace

#include "toolkit/FXMenuButton.h"
#include "toolkit/FXTheme.h"

namespace {

// A theme that draws menu entries and menu buttons itself, and tracks the pointer.
class Drawing : public FXTheme {
public:
  explicit Drawing(FXApp* a) : FXTheme(a) {}
  bool drawMenuItem(FXDCWindow&, FXMenuCommand* item) override {
    items.push_back(item);
    return true;
  }
  bool drawMenuButton(FXDCWindow&, FXMenuButton* b) override {
    buttons.push_back(b);
    return true;
  }
  bool hasHotTracking(FXint) override { return true; }
  bool isThemed() const override { return true; }
  static std::vector<FXMenuCommand*> items;
  static std::vector<FXMenuButton*> buttons;
};
std::vector<FXMenuCommand*> Drawing::items;
std::vector<FXMenuButton*> Drawing::buttons;
FXTheme* makeDrawing(FXApp* a) { return new Drawing(a); }

TEST(MenusPaint, ThemedScreensAskTheThemeFirstAndRepaintOnHover) {
  FXApp::setThemedFactory(&makeDrawing);
  Drawing::items.clear();
  Drawing::buttons.clear();
  {
    Screen s(4);
    auto* owner = new Owner(&s.app, 200, 100);
    auto* pane = new FXMenuPane(owner);
    auto* open = new FXMenuCommand(pane, u"Open");
    auto* button = new FXMenuButton(owner, u"M", nullptr, pane, MENUBUTTON_THEMED, 10, 10, 40, 20);
    s.app.create();
    pane->popup(nullptr, 60, 40);
    s.settle();
    EXPECT_FALSE(Drawing::items.empty());
    for (FXMenuCommand* c : Drawing::items) EXPECT_EQ(c, open);
    // Hover repaints the button for the theme's hot look, entering and leaving.
    pane->popdown();
    s.settle();
    Drawing::buttons.clear();
    s.motion(20, 20);
    s.settle();
    const size_t entered = Drawing::buttons.size();
    EXPECT_GT(entered, 0u);
    s.motion(150, 80);
    s.settle();
    EXPECT_GT(Drawing::buttons.size(), entered);
    (void)button;
  }
  FXApp::setThemedFactory(nullptr);
}

}  // namespace

namespace {

TEST(MenusPaint, ToolbarMenuButtonRaisesUnderThePointerAndSinksWhilePosted) {
  Screen s(0);
  auto* owner = new Owner(&s.app, 200, 100);
  auto* pane = new FXMenuPane(owner);
  new FXMenuCommand(pane, u"Tool");
  auto* button = new FXMenuButton(owner, u"Tools", nullptr, pane,
                                  MENUBUTTON_TOOLBAR | MENUBUTTON_NORMAL | FRAME_RAISED, 10, 10,
                                  60, 20);
  s.app.create();
  s.settle();
  auto topLeft = [&] { return s.screen.rgb(10, 10); };
  auto bottomRight = [&] { return s.screen.rgb(69, 29); };
  // Inside the border, outside the focus rectangle (the button has the shell's focus).
  const uint32_t base = s.screen.rgb(11, 11);
  EXPECT_TRUE(button->hasFocus());
  // Flat at rest, with the arrow in the text colour before the label.
  EXPECT_EQ(topLeft(), base);
  EXPECT_EQ(bottomRight(), base);
  const FXint ax = 10 + button->getIconX(), ay = 10 + button->getIconY();
  EXPECT_EQ(s.screen.rgb(ax, ay), 0x000000u);
  EXPECT_EQ(s.screen.rgb(ax + MENUBUTTONARROW_WIDTH - 1, ay), 0x000000u);
  EXPECT_EQ(s.screen.rgb(ax + MENUBUTTONARROW_WIDTH / 2, ay + MENUBUTTONARROW_HEIGHT - 1), 0x000000u);
  EXPECT_EQ(s.screen.rgb(ax, ay + 1), base);  // the point narrows downwards
  // Under the pointer: raised (lit top left, shadowed bottom right).
  s.motion(30, 20);
  s.settle();
  EXPECT_EQ(topLeft(), 0xffffffu);
  EXPECT_NE(bottomRight(), base);
  EXPECT_NE(bottomRight(), 0xffffffu);
  // Posted: sunken (the other way round).
  s.pointer(GR_LEFT_PRESS, 30, 20);
  ASSERT_TRUE(button->isPosted());
  s.settle();
  EXPECT_EQ(bottomRight(), 0xffffffu);
  EXPECT_NE(topLeft(), 0xffffffu);
  EXPECT_NE(topLeft(), base);
}

}  // namespace
