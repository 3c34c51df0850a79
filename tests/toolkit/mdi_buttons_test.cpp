// The title buttons and the window-menu button: their stock sizes, the glyph one pixel
// lower and to the right on a sunken frame while pressed and in the border colour while
// disabled; Alt+Space (and the Menu key of an owned window) pops the window menu up below
// the window button, and F1 asks the focused widget for help before the window.
#include "tests/toolkit/mdi_fixture.h"

#include "toolkit/FXMDIMenu.h"
#include "toolkit/FXPopup.h"
#include "toolkit/fxkeys.h"

namespace {

using mdit::Rect;
using mdit::Screen;

FXTopWindow* window(Screen& s, FXuint decor = DECOR_ALL) {
  auto* top = new FXTopWindow(&s.app, u"Window", decor, 0, 0, 240, 120);
  top->create();
  top->show(PLACEMENT_SCREEN);
  s.settle();
  return top;
}

TEST(MDIButtons, StockSizesWithoutTheTheme) {
  Screen s;
  auto* top = window(s);
  FXTopMDIChild* f = top->getFrame();
  EXPECT_EQ(f->getDeleteButton()->getDefaultWidth(), 16);
  EXPECT_EQ(f->getDeleteButton()->getDefaultHeight(), 14);
  EXPECT_EQ(f->getMinimizeButton()->getDefaultWidth(), 16);
  EXPECT_EQ(f->getMaximizeButton()->getDefaultHeight(), 14);
  EXPECT_EQ(f->getWindowButton()->getDefaultWidth(), 16);
  EXPECT_EQ(f->getWindowButton()->getDefaultHeight(), 14);
  // Close at the right, then maximise and minimise, 3 pixels apart.
  const FXint b = f->getBorderWidth();
  EXPECT_EQ(f->getDeleteButton()->getX(), f->getWidth() - b - 16 - 2);
  EXPECT_EQ(f->getMaximizeButton()->getX(), f->getDeleteButton()->getX() - 19);
  EXPECT_EQ(f->getMinimizeButton()->getX(), f->getMaximizeButton()->getX() - 19);
  EXPECT_EQ(f->getWindowButton()->getX(), b + 2);
  delete top;
}

// The screen position of the first glyph pixel in a button's 8 x 8 glyph area: the top
// left of the X of the close button.
TEST(MDIButtons, PressedGlyphMovesAndDisabledGlyphTakesTheBorderColour) {
  Screen s(0);  // 8 bits: the stock look
  auto* top = window(s);
  FXMDIButton* close = top->getFrame()->getDeleteButton();
  FXint sx = 0, sy = 0;
  s.app.getRootWindow()->translateCoordinatesFrom(sx, sy, close, 0, 0);
  const FXint gx = sx + (16 - 8) / 2, gy = sy + (14 - 8) / 2;
  auto rgbOf = [](FXColor c) { return (c & 0xffu) << 16 | (c & 0xff00u) | (c >> 16 & 0xffu); };
  const uint32_t text = rgbOf(close->getTextColor());
  EXPECT_EQ(s.rgb(gx, gy), text);
  EXPECT_NE(s.rgb(gx + 4, gy), text);  // the X's arms only
  const uint32_t up = s.rgb(sx, sy);   // raised: lit top-left corner
  close->setState(STATE_DOWN);
  s.settle();
  EXPECT_EQ(s.rgb(gx + 1, gy + 1), text);
  EXPECT_NE(s.rgb(gx, gy), text);  // moved off the first pixel
  EXPECT_NE(s.rgb(sx, sy), up);    // sunken: the corner is shadowed
  close->setState(STATE_UP);
  close->setTextColor(0xff0000ff);
  close->setBorderColor(0xff00ff00);
  s.settle();
  EXPECT_EQ(s.rgb(gx, gy), 0xFF0000u);
  // Disabled (the frame's update answer would enable it again: painted at once).
  close->disable();
  close->repaint(0, 0, close->getWidth(), close->getHeight());
  EXPECT_EQ(s.rgb(gx, gy), 0x00FF00u);
  delete top;
}

TEST(MDIButtons, AltSpacePopsTheWindowMenuUpBelowTheWindowButton) {
  Screen s;
  auto* top = window(s);
  FXMDIWindowButton* wb = top->getFrame()->getWindowButton();
  auto* menu = dynamic_cast<FXMDIMenu*>(wb->getMenu());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, top->getWindowMenu());  // one menu for the application
  EXPECT_EQ(menu->getOwner(), s.app.getRootWindow());
  FXEvent ev;
  ev.code = KEY_space;
  ev.state = ALTMASK;
  top->handle(&s.app, FXSEL(SEL_KEYPRESS, 0), &ev);
  EXPECT_TRUE(wb->isPosted());
  EXPECT_TRUE(menu->shown());
  FXint bx = 0, by = 0;
  s.app.getRootWindow()->translateCoordinatesFrom(bx, by, wb, 0, wb->getHeight());
  EXPECT_EQ(menu->getY(), by);
  wb->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_UNPOST), nullptr);
  EXPECT_FALSE(menu->shown());
  // The Menu key does it for an owned window only.
  auto* owned = new FXTopWindow(top, u"Owned", DECOR_ALL, 0, 0, 100, 60);
  owned->create();
  owned->show(PLACEMENT_OWNER);
  ev.code = 0xFF67;
  ev.state = 0;
  top->handle(&s.app, FXSEL(SEL_KEYPRESS, 0), &ev);
  EXPECT_FALSE(wb->isPosted());
  owned->handle(&s.app, FXSEL(SEL_KEYPRESS, 0), &ev);
  EXPECT_TRUE(owned->getFrame()->getWindowButton()->isPosted());
  owned->getFrame()->getWindowButton()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_UNPOST),
                                               nullptr);
  delete owned;
  delete top;
}

class Helped : public FXWindow {
public:
  Helped(FXComposite* p) : FXWindow(p, 0, 0, 0, 10, 10) { flags |= FLAG_SHOWN; }
  bool canFocus() const override { return true; }
};

TEST(MDIButtons, F1AsksTheFocusedWidgetFirstThenTheWindow) {
  Screen s;
  auto* top = window(s);
  auto* w = new Helped(top);
  w->create();
  w->setFocus();
  FXEvent ev;
  ev.code = 0xFFBE;  // F1
  // Nobody has a topic: not handled.
  EXPECT_EQ(top->handle(&s.app, FXSEL(SEL_KEYPRESS, FXWindow::ID_HOTKEY), &ev), 0);
  top->setHelpTopic(7);
  EXPECT_EQ(top->handle(&s.app, FXSEL(SEL_KEYPRESS, FXWindow::ID_HOTKEY), &ev), 1);
  top->setHelpTopic(0);
  w->setHelpTopic(1003);
  EXPECT_EQ(top->handle(&s.app, FXSEL(SEL_KEYPRESS, FXWindow::ID_HOTKEY), &ev), 1);
  EXPECT_EQ(top->handle(&s.app, FXSEL(SEL_KEYRELEASE, FXWindow::ID_HOTKEY), &ev), 1);
  delete top;
}

TEST(MDIButtons, ArrowKeysMoveTheFocusByPosition) {
  Screen s;
  auto* top = window(s, DECOR_TITLE | DECOR_BORDER);
  Helped* grid[4];
  for (int i = 0; i < 4; ++i) {
    grid[i] = new Helped(top);
    grid[i]->setLayoutHints(LAYOUT_EXPLICIT);
    grid[i]->position((i % 2) * 100, (i / 2) * 50, 40, 20);
    grid[i]->create();
  }
  grid[0]->setFocus();
  auto move = [&](FXuint type) { return top->handle(&s.app, FXSEL(type, 0), nullptr); };
  EXPECT_EQ(move(SEL_FOCUS_RIGHT), 1);
  EXPECT_TRUE(grid[1]->hasFocus());
  EXPECT_EQ(move(SEL_FOCUS_DOWN), 1);
  EXPECT_TRUE(grid[3]->hasFocus());
  EXPECT_EQ(move(SEL_FOCUS_LEFT), 1);
  EXPECT_TRUE(grid[2]->hasFocus());
  EXPECT_EQ(move(SEL_FOCUS_UP), 1);
  EXPECT_TRUE(grid[0]->hasFocus());
  EXPECT_EQ(move(SEL_FOCUS_LEFT), 0);  // nothing further left
  EXPECT_TRUE(grid[0]->hasFocus());
  delete top;
}

}  // namespace

