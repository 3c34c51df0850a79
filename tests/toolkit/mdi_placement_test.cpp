// Top-level windows are frames in the root MDI client: the frame lies around the content
// area at the border and title bar, the placement codes move the content, and the
// placement kept in the settings store wins over the code (maximised from "TopState" 6; a
// window minimised at the end comes back normal).
#include "tests/toolkit/mdi_fixture.h"

namespace {

using mdit::Rect;
using mdit::Screen;

TEST(MDIPlacement, ATopWindowIsAFrameAroundItsContentInTheRootClient) {
  Screen s;
  auto* top = new FXTopWindow(&s.app, u"Top", DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER, 0, 0,
                              200, 100);
  s.app.create();
  top->show(PLACEMENT_SCREEN);
  s.settle();
  FXTopMDIChild* f = top->getFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getParent(), s.client());
  EXPECT_EQ(f->getOwner(), top);
  const FXint b = f->getBorderWidth(), t = f->getTitleHeight();
  EXPECT_EQ(b, 5);
  EXPECT_GT(t, 0);
  // Placement 5 centres the content; the frame takes the border and title around it.
  EXPECT_EQ(mdit::geometry(top), (Rect{300, 250, 200, 100}));
  EXPECT_EQ(mdit::layerRect(f), (Rect{300 - b, 250 - b - t, 200 + 2 * b, 100 + t + 2 * b}));
  EXPECT_EQ(mdit::layerRect(top), (Rect{300, 250, 200, 100}));
  // The content window's layer window is the top window's, and events there name it.
  EXPECT_EQ(top->id(), top->getContentWindow()->id());
  EXPECT_EQ(s.port.ownerOf(top->id()), top);
  EXPECT_TRUE(mdit::gr(f)->flags & GR_WF_MAPPED);
  EXPECT_TRUE(mdit::gr(f)->flags & GR_WF_SHADOW);
  EXPECT_FALSE(mdit::gr(top)->flags & GR_WF_SHADOW);  // the frame carries the shadow
  // Only the close button of the decorations is shown.
  EXPECT_TRUE(f->getDeleteButton()->shown());
  EXPECT_FALSE(f->getMaximizeButton()->shown());
  EXPECT_FALSE(f->getMinimizeButton()->shown());
  EXPECT_FALSE(f->getWindowButton()->shown());
  EXPECT_TRUE(top->hasFocus());
  EXPECT_EQ(s.app.getActiveWindow(), top);
  EXPECT_EQ(s.client()->getActiveChild(), f);
  delete top;
}

TEST(MDIPlacement, PlacementCodesMoveTheContent) {
  struct Case {
    const char* name;
    FXuint code;
    Rect start;
    Rect want;  // content rectangle
  };
  const Case cases[] = {
      {"centred on the screen", PLACEMENT_SCREEN, {0, 0, 600, 440}, {100, 80, 600, 440}},
      {"kept (0)", PLACEMENT_DEFAULT, {40, 60, 100, 50}, {40, 60, 100, 50}},
      {"kept (1)", PLACEMENT_KEEP, {40, 60, 100, 50}, {40, 60, 100, 50}},
      // (the frame already stops at the left edge: the content starts at its border)
      {"made visible", PLACEMENT_VISIBLE, {-30, 700, 100, 50}, {5, 540, 100, 50}},
      {"visible on the right", PLACEMENT_VISIBLE, {760, 200, 100, 50}, {690, 200, 100, 50}},
      // The frame stops at the client's origin: its content comes below the title bar.
      {"frame kept on the client", PLACEMENT_DEFAULT, {2, 3, 100, 50}, {5, 23, 100, 50}},
      {"centred without owner", PLACEMENT_OWNER, {0, 0, 200, 100}, {300, 250, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    auto* top = new FXTopWindow(&s.app, u"W", DECOR_TITLE | DECOR_BORDER, c.start.x, c.start.y,
                                c.start.w, c.start.h);
    s.app.create();
    top->show(c.code);
    s.settle();
    EXPECT_EQ(mdit::geometry(top), c.want);
    EXPECT_EQ(mdit::layerRect(top), c.want);
    delete top;
  }
}

TEST(MDIPlacement, OwnedWindowsCentreOnTheOwnerAndUnderThePointer) {
  Screen s;
  auto* owner = new FXTopWindow(&s.app, u"Owner", DECOR_TITLE | DECOR_BORDER, 100, 100, 400, 300);
  auto* dialog = new FXTopWindow(owner, u"Dialog", DECOR_TITLE | DECOR_BORDER, 0, 0, 100, 60);
  s.app.create();
  owner->show();
  dialog->show(PLACEMENT_OWNER);
  EXPECT_EQ(mdit::geometry(dialog), (Rect{100 + 150, 100 + 120, 100, 60}));
  // Under the pointer: a window outside it is centred on the owner and then brought to
  // the pointer, 20 pixels in from the pointer on each side it lies beyond.
  dialog->hide();
  s.app.getEventPtr()->root_x = 700;
  s.app.getEventPtr()->root_y = 150;
  dialog->show(PLACEMENT_CURSOR);
  EXPECT_EQ(mdit::geometry(dialog), (Rect{700 - 100 + 20, 150 - 20, 100, 60}));
  // With the pointer inside a window that is not at (0, 0) it stays where it is.
  dialog->hide();
  s.app.getEventPtr()->root_x = 650;
  s.app.getEventPtr()->root_y = 150;
  dialog->show(PLACEMENT_CURSOR);
  EXPECT_EQ(mdit::geometry(dialog), (Rect{620, 130, 100, 60}));
  delete dialog;
  delete owner;
}

TEST(MDIPlacement, MaximisedPlacementAndTheMinimumSize) {
  Screen s;
  auto* top = new FXTopWindow(&s.app, u"W", DECOR_ALL, 10, 10, 100, 100);
  s.app.create();
  top->show(PLACEMENT_MAXIMIZED);
  s.settle();
  EXPECT_EQ(mdit::layerRect(top->getFrame()).x, 0);
  EXPECT_EQ(mdit::layerRect(top->getFrame()).y, 0);
  EXPECT_EQ(top->getWidth(), 800);
  EXPECT_EQ(top->getHeight(), 600);
  // A created window is never smaller than 50 x 20.
  top->resize(10, 5);
  EXPECT_EQ(top->getWidth(), 50);
  EXPECT_EQ(top->getHeight(), 20);
  EXPECT_EQ(top->getContentWindow()->getWidth(), 50);
  EXPECT_EQ(top->getContentWindow()->getHeight(), 20);
  delete top;
}

TEST(MDIPlacement, TheSettingsStorePlacementWinsAndAMinimisedWindowComesBackNormal) {
  Screen s;
  FXRegistry& reg = s.app.reg();
  reg.writeIntEntry(u"Wizard", u"TopState", 6);
  auto* top = new FXTopWindow(&s.app, u"W", DECOR_ALL, 0, 0, 300, 200);
  top->setRegistrySection(u"Wizard");
  s.app.create();
  top->show(PLACEMENT_SCREEN);
  s.settle();
  EXPECT_TRUE(top->isMaximized());
  EXPECT_EQ(mdit::layerRect(top->getFrame()), (Rect{0, 0, 800, 600}));
  FXWindowPlacement pl;
  top->getPlacement(pl);
  EXPECT_EQ(pl.state, 6);

  // Restored, moved, minimised and destroyed: saved normal, with the normal rectangle.
  top->restore();
  top->getFrame()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_RESTORE), nullptr);
  EXPECT_FALSE(top->isMaximized());
  top->position(50, 60, 300, 200);
  Rect normal = mdit::layerRect(top->getFrame());
  top->getFrame()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_MINIMIZE), nullptr);
  EXPECT_TRUE(top->isMinimized());
  top->destroy();
  EXPECT_EQ(reg.readIntEntry(u"Wizard", u"TopState", -5), 0);
  EXPECT_EQ(reg.readIntEntry(u"Wizard", u"Xnormal", -5), normal.x);
  EXPECT_EQ(reg.readIntEntry(u"Wizard", u"Ynormal", -5), normal.y);
  EXPECT_EQ(reg.readIntEntry(u"Wizard", u"Widthnormal", -5), normal.w);
  EXPECT_EQ(reg.readIntEntry(u"Wizard", u"Heightnormal", -5), normal.h);
  EXPECT_EQ(reg.readIntEntry(u"Wizard", u"X", -5), -5);  // no plain window keys

  // Made again: it comes up normal at the saved rectangle, whatever the code.
  top->create();
  top->show(PLACEMENT_SCREEN);
  s.settle();
  EXPECT_FALSE(top->isMaximized());
  EXPECT_FALSE(top->isMinimized());
  EXPECT_EQ(mdit::layerRect(top->getFrame()), normal);
  delete top;
}

TEST(MDIPlacement, ASectionWithoutTheRectangleKeepsTheWindowWhereItIs) {
  Screen s;
  s.app.reg().writeIntEntry(u"Box", u"TopState", 0);
  auto* top = new FXTopWindow(&s.app, u"W", DECOR_TITLE | DECOR_BORDER, 120, 140, 200, 100);
  top->setRegistrySection(u"Box");
  s.app.create();
  top->show();
  s.settle();
  // The rectangle defaults to the frame around the content: neither shifted nor shrunk.
  EXPECT_EQ(mdit::geometry(top), (Rect{120, 140, 200, 100}));
  delete top;
}

TEST(MDIPlacement, TheXPLookFrameAroundACentredWindow) {
  Screen s(4);
  s.app.create();
  auto* top = new FXTopWindow(&s.app, u"Top", 0x320000, 0, 0, 200, 100);
  top->create();
  top->show(PLACEMENT_SCREEN);
  s.settle();
  FXTopMDIChild* f = top->getFrame();
  // The theme's border and title: the frame lies around the centred content.
  const FXint b = f->getBorderWidth(), t = f->getTitleHeight();
  EXPECT_EQ(mdit::geometry(top), (Rect{300, 250, 200, 100}));
  EXPECT_EQ(mdit::layerRect(f), (Rect{300 - b, 250 - b - t, 200 + 2 * b, 100 + t + 2 * b}));
  EXPECT_TRUE(f->getDeleteButton()->shown());
  EXPECT_EQ(mdit::layerRect(f), (Rect{295, 221, 210, 134}));
  EXPECT_EQ(mdit::geometry(f->getDeleteButton()), (Rect{184, 4, 21, 21}));
  const uint32_t desktop = s.rgb(5, 5);
  EXPECT_NE(s.rgb(f->getX() + f->getWidth() + 2, f->getY() + f->getHeight() / 2), desktop);
  EXPECT_EQ(s.rgb(f->getX() + f->getWidth() + 7, f->getY() + f->getHeight() / 2), desktop);
  // The rounded title corner lies outside the frame's shape: the desktop shows there.
  EXPECT_EQ(s.rgb(295, 221), desktop);
  delete top;
}

}  // namespace

