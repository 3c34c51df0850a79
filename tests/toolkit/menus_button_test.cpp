// Menu buttons on the memory screen: a press posts the pane below the button (above it,
// or to a side, by the popup style; turned over or moved in when it would leave the
// screen) while the button holds the pointer grab; a drag into the pane and a release
// over an entry chooses it; pressing the button again, a press elsewhere, Escape, Space
// and ID_UNPOST close it; the hot key posts it; the theme's slot paints only buttons
// that ask for it.
#include "tests/toolkit/menus_fixture.h"
#include "toolkit/FXMenuButton.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXMenuPane.h"
#include "toolkit/FXTheme.h"

namespace {

using menus::Owner;
using menus::Screen;
using menus::Target;

struct Posting {
  explicit Posting(Screen& s, FXuint opts = MENUBUTTON_NORMAL, FXint x = 40, FXint y = 30)
      : owner(new Owner(&s.app, 320, 240)), pane(new FXMenuPane(owner)) {
    open = new FXMenuCommand(pane, u"&Open", nullptr, &target, 1);
    copy = new FXMenuCommand(pane, u"&Copy", nullptr, &target, 2);
    button = new FXMenuButton(owner, u"&File", nullptr, pane, opts | FRAME_RAISED | FRAME_THICK,
                              x, y, 60, 20);
    s.app.create();
    s.settle();
  }
  FXint midX() const { return button->getX() + 30; }
  FXint midY() const { return button->getY() + 10; }
  Target target;
  Owner* owner;
  FXMenuPane* pane;
  FXMenuCommand *open, *copy;
  FXMenuButton* button;
};

TEST(MenusButton, PostsItsPaneBelowItselfAndUnposts) {
  Screen s;
  Posting p(s);
  s.pointer(GR_LEFT_PRESS, p.midX(), p.midY());
  ASSERT_TRUE(p.button->isPosted());
  EXPECT_TRUE(p.pane->shown());
  EXPECT_EQ(p.pane->getX(), 40);
  EXPECT_EQ(p.pane->getY(), 50);
  EXPECT_EQ(s.app.getGrabWindow(), p.button);
  EXPECT_EQ(s.app.getKeyboardGrabWindow(), p.pane);
  EXPECT_EQ(p.pane->getGrabOwner(), p.button);
  // Letting go on the button keeps it posted; pressing it again closes it.
  s.pointer(GR_LEFT_RELEASE, p.midX(), p.midY());
  EXPECT_TRUE(p.pane->shown());
  s.click(p.midX(), p.midY());
  EXPECT_FALSE(p.button->isPosted());
  EXPECT_FALSE(p.pane->shown());
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);
  EXPECT_EQ(s.app.getKeyboardGrabWindow(), nullptr);

  // Press, drag into the pane onto Copy, let go: Copy is chosen and everything closes.
  s.pointer(GR_LEFT_PRESS, p.midX(), p.midY());
  const FXint cx = p.pane->getX() + 10, cy = p.pane->getY() + p.copy->getY() + 5;
  s.motion(cx, cy);
  EXPECT_TRUE(p.copy->isActive());
  s.pointer(GR_LEFT_RELEASE, cx, cy);
  EXPECT_EQ(p.target.commandIds(), (std::vector<FXuint>{2}));
  EXPECT_FALSE(p.button->isPosted());
  EXPECT_FALSE(p.pane->shown());
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);

  // A press elsewhere closes it without a command; so does Escape.
  s.click(p.midX(), p.midY());
  s.pointer(GR_LEFT_PRESS, 300, 200);
  EXPECT_FALSE(p.button->isPosted());
  s.pointer(GR_LEFT_RELEASE, 300, 200);
  p.button->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_POST), nullptr);
  EXPECT_TRUE(p.button->isPosted());
  s.stroke(KEY_Escape);
  EXPECT_FALSE(p.button->isPosted());
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);
  // Keyboard: Space on the focused button posts, Down and Return choose, Space closes.
  p.button->setFocus();
  p.owner->setFocus();
  s.stroke(KEY_space);
  EXPECT_TRUE(p.button->isPosted());
  s.stroke(KEY_Down);
  s.stroke(KEY_Return);
  EXPECT_EQ(p.target.commandIds(), (std::vector<FXuint>{2, 1}));
  EXPECT_FALSE(p.button->isPosted());
  p.button->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_POST), nullptr);
  p.button->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_UNPOST), nullptr);
  EXPECT_FALSE(p.pane->shown());
  EXPECT_EQ(p.target.commandIds().size(), 2u);
}

TEST(MenusButton, TheHotKeyPostsThePane) {
  Screen s;
  Posting p(s);
  EXPECT_EQ(p.owner->getAccelTable()->targetOfAccel(MKUINT('f', ALTMASK)), p.button);
  p.owner->setFocus();
  s.stroke('f', ALTMASK);
  EXPECT_TRUE(p.button->isPosted());
  EXPECT_TRUE(p.button->hasFocus());
}

TEST(MenusButton, PaneGoesWhereThePopupStyleSaysAndStaysOnTheScreen) {
  struct Case {
    FXuint opts;
    FXint bx, by;    // button position (60 x 20)
    FXint px, py;    // expected pane position (-1: right or bottom edge of the screen)
  };
  const Case cases[] = {
      {MENUBUTTON_DOWN, 40, 30, 40, 50},
      {MENUBUTTON_UP, 40, 150, 40, -2},                       // above: 150 - pane height
      {MENUBUTTON_RIGHT, 40, 30, 100, 30},
      {MENUBUTTON_LEFT, 200, 30, -3, 30},                     // left: 200 - pane width
      {MENUBUTTON_DOWN | MENUBUTTON_ATTACH_RIGHT, 100, 30, -4, 50},  // right edges aligned
      {MENUBUTTON_DOWN, 40, 218, 40, -2 - 218 + 218},         // no room below: above
      {MENUBUTTON_UP, 40, 5, 40, 25},                         // no room above: below
      {MENUBUTTON_DOWN, 300, 30, -1, 50},                     // moved in from the right edge
  };
  for (const Case& c : cases) {
    Screen s;
    Posting p(s, c.opts, c.bx, c.by);
    p.button->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_POST), nullptr);
    const FXint w = p.pane->getWidth(), h = p.pane->getHeight();
    auto expect = [&](FXint v, FXint b, FXint size, FXint screen) {
      switch (v) {
        case -1: return screen - size;
        case -2: return b - size;
        case -3: return b - size;
        case -4: return b + 60 - size;
        default: return v;
      }
    };
    EXPECT_EQ(p.pane->getX(), expect(c.px, c.bx, w, 320)) << c.opts << " at " << c.bx << "," << c.by;
    EXPECT_EQ(p.pane->getY(), expect(c.py, c.by, h, 240)) << c.opts << " at " << c.bx << "," << c.by;
    EXPECT_LE(p.pane->getX() + w, 320);
    EXPECT_LE(p.pane->getY() + h, 240);
  }
}

TEST(MenusButton, ArrowTakesTheIconsPlace) {
  Screen s;
  Posting p(s);
  auto* bare = new FXMenuButton(p.owner, u"", nullptr, p.pane, MENUBUTTON_NOARROWS, 0, 0, 0, 0,
                                0, 0, 0, 0);
  auto* down = new FXMenuButton(p.owner, u"", nullptr, p.pane, MENUBUTTON_DOWN, 0, 0, 0, 0, 0, 0,
                                0, 0);
  auto* side = new FXMenuButton(p.owner, u"", nullptr, p.pane, MENUBUTTON_RIGHT, 0, 0, 0, 0, 0, 0,
                                0, 0);
  EXPECT_EQ(bare->getDefaultWidth(), 0);
  EXPECT_EQ(down->getDefaultWidth(), MENUBUTTONARROW_WIDTH);
  EXPECT_EQ(down->getDefaultHeight(), MENUBUTTONARROW_HEIGHT);
  EXPECT_EQ(side->getDefaultWidth(), MENUBUTTONARROW_HEIGHT);
  EXPECT_EQ(side->getDefaultHeight(), MENUBUTTONARROW_WIDTH);
  // With a label the arrow stands before it, 4 pixels apart.
  EXPECT_EQ(p.button->getDefaultWidth(), 2 * 2 + 2 * 2 + MENUBUTTONARROW_WIDTH + 4 + 4 * 6);
}

// A theme that paints menu buttons itself and counts the paints.
class CountingTheme : public FXTheme {
public:
  explicit CountingTheme(FXApp* a) : FXTheme(a) {}
  bool drawMenuButton(FXDCWindow&, FXMenuButton* b) override {
    painted.push_back(b);
    return true;
  }
  bool isThemed() const override { return true; }
  static std::vector<FXMenuButton*> painted;
};
std::vector<FXMenuButton*> CountingTheme::painted;
FXTheme* makeCounting(FXApp* a) { return new CountingTheme(a); }

TEST(MenusButton, TheThemeSlotPaintsOnlyButtonsThatAskForIt) {
  FXApp::setThemedFactory(&makeCounting);
  CountingTheme::painted.clear();
  {
    Screen s;
    auto* owner = new Owner(&s.app, 200, 100);
    auto* pane = new FXMenuPane(owner);
    auto* themed = new FXMenuButton(owner, u"A", nullptr, pane, MENUBUTTON_THEMED, 10, 10, 40, 20);
    auto* plain = new FXMenuButton(owner, u"B", nullptr, pane, MENUBUTTON_NORMAL, 60, 10, 40, 20);
    s.app.create();
    s.settle();
    themed->repaint(0, 0, 40, 20);
    plain->repaint(0, 0, 40, 20);
    bool sawThemed = false, sawPlain = false;
    for (FXMenuButton* b : CountingTheme::painted) {
      sawThemed |= b == themed;
      sawPlain |= b == plain;
    }
    EXPECT_TRUE(sawThemed);
    EXPECT_FALSE(sawPlain);
  }
  FXApp::setThemedFactory(nullptr);
}

}  // namespace

namespace {

TEST(MenusButton, TwoButtonsShareOnePane) {
  Screen s;
  Posting p(s);
  auto* other = new FXMenuButton(p.owner, u"&Edit", nullptr, p.pane, MENUBUTTON_NORMAL, 150, 30,
                                 60, 20);
  other->create();
  p.button->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_POST), nullptr);
  ASSERT_TRUE(p.button->isPosted());
  other->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_POST), nullptr);
  EXPECT_FALSE(p.button->isPosted());
  EXPECT_TRUE(other->isPosted());
  EXPECT_TRUE(p.pane->shown());
  EXPECT_EQ(p.pane->getX(), 150);
  EXPECT_EQ(p.pane->getGrabOwner(), other);
  EXPECT_EQ(s.app.getGrabWindow(), other);
  s.stroke(KEY_Escape);
  EXPECT_FALSE(other->isPosted());
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);
}

}  // namespace
