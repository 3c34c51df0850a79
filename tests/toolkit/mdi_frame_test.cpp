// Frames of top-level windows on the memory screen: the title bar drags the frame by an
// outline that is fully taken away again (four strips as wide as the border), the border
// resizes it down to its minimum, minimise, maximise and restore change its geometry and
// take the owned windows along, the focus moves between frames, a dialog runs modally as a
// frame and Escape closes it, and the stock frame's pixels at 8 bits.
#include "tests/toolkit/mdi_fixture.h"

#include "toolkit/FXButton.h"
#include "toolkit/FXDialogBox.h"
#include "toolkit/FXTheme.h"
#include "toolkit/FXThemeXP.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXMDIButton.h"
#include "toolkit/fxkeys.h"

namespace {

using mdit::Rect;
using mdit::Screen;

// Pixels of the screen that differ between two copies, outside the given rectangles.
int changedOutside(const Screen& s, const std::vector<uint8_t>& before, std::vector<Rect> keep) {
  int n = 0;
  for (int y = 0; y < s.screen.height; ++y)
    for (int x = 0; x < s.screen.width; ++x) {
      bool kept = false;
      for (const Rect& r : keep) kept |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      if (kept) continue;
      const size_t i = size_t(y) * s.screen.line + size_t(x) * s.screen.bytes;
      if (std::memcmp(&before[i], &s.screen.mem[i], s.screen.bytes)) ++n;
    }
  return n;
}

FXTopWindow* window(Screen& s, FXuint decor = DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER,
                    FXint w = 200, FXint h = 100) {
  auto* top = new FXTopWindow(&s.app, u"Window", decor, 0, 0, w, h);
  top->create();
  top->show(PLACEMENT_SCREEN);
  s.settle();
  return top;
}

TEST(MDIFrame, DraggingTheTitleMovesTheFrameAndErasesItsOutline) {
  Screen s(4);
  auto* top = window(s);
  FXTopMDIChild* f = top->getFrame();
  const Rect old = mdit::layerRect(f);
  const FXint b = f->getBorderWidth();
  const auto before = s.bytes();

  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(60, 10));
  EXPECT_EQ(f->getDragMode(), DRAG_TITLE);
  f->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(100, 40, 1, true));
  // The outline: four strips as wide as the border, inverted; nothing inside them.
  const FXint ox = old.x + 40, oy = old.y + 30;
  EXPECT_NE(s.rgb(ox + old.w / 2, oy + b - 1), 0u);
  for (FXint i = 0; i < b; ++i) {
    const size_t at = size_t(oy + i) * s.screen.line + size_t(ox + old.w / 2) * s.screen.bytes;
    EXPECT_NE(std::memcmp(&before[at], &s.screen.mem[at], s.screen.bytes), 0) << i;
  }
  const size_t inside = size_t(oy + b) * s.screen.line + size_t(ox + old.w / 2) * s.screen.bytes;
  EXPECT_EQ(std::memcmp(&before[inside], &s.screen.mem[inside], s.screen.bytes), 0);
  EXPECT_EQ(mdit::layerRect(f), old);  // nothing moves before the release

  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(100, 40, 1, true));
  const Rect now = mdit::layerRect(f);
  EXPECT_EQ(now, (Rect{old.x + 40, old.y + 30, old.w, old.h}));
  s.settle();
  // Every pixel outside the old and new frame (and their shadows) is as it was.
  EXPECT_EQ(changedOutside(s, before, {{old.x, old.y, old.w + 5, old.h + 5},
                                       {now.x, now.y, now.w + 5, now.h + 5}}),
            0);
  FXWindowPlacement pl;
  top->getPlacement(pl);
  EXPECT_EQ(pl.state, 0);
  EXPECT_EQ((Rect{pl.x, pl.y, pl.w, pl.h}), now);
  EXPECT_EQ(top->getX(), now.x + b);
  EXPECT_EQ(top->getY(), now.y + b + f->getTitleHeight());
  EXPECT_EQ(mdit::layerRect(top), (Rect{top->getX(), top->getY(), 200, 100}));

  // A repaint under the outline while it is up (the desktop painted over it) leaves no
  // inverted trace once the drag has ended and the screen has been repainted.
  const auto before2 = s.bytes();
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(60, 10));
  f->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(60 + 150, 10 + 120, 1, true));
  s.client()->repaint(0, 0, 800, 600);
  f->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(60 - 200, 10 - 150, 1, true));
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(60 - 200, 10 - 150, 1, true));
  s.settle();
  const Rect last = mdit::layerRect(f);
  EXPECT_EQ(last, (Rect{now.x - 200, now.y - 150, now.w, now.h}));
  EXPECT_EQ(changedOutside(s, before2, {{now.x, now.y, now.w + 5, now.h + 5},
                                        {last.x, last.y, last.w + 5, last.h + 5}}),
            0);
  delete top;
}

TEST(MDIFrame, TheBorderResizesTheFrameDownToItsMinimum) {
  Screen s;
  auto* top = window(s, DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE);
  FXTopMDIChild* f = top->getFrame();
  const Rect old = mdit::layerRect(f);
  const auto before = s.bytes();
  // The bottom-right corner, dragged far up and left.
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(old.w - 2, old.h - 2));
  EXPECT_EQ(f->getDragMode() & 15, DRAG_BOTTOM | DRAG_RIGHT);
  EXPECT_NE(s.bytes(), before);  // the outline is drawn at once for an edge
  f->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(-300, -300, 1, true));
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(-300, -300, 1, true));
  EXPECT_EQ(top->getWidth(), 50);
  EXPECT_EQ(top->getHeight(), 20);
  EXPECT_EQ(mdit::layerRect(f), (Rect{old.x, old.y, f->frameWidthFor(50), f->frameHeightFor(20)}));
  EXPECT_EQ(mdit::layerRect(top).w, 50);

  // The left edge, dragged right past the minimum: the right edge stays.
  const Rect r2 = mdit::layerRect(f);
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(1, r2.h / 2));
  EXPECT_EQ(f->getDragMode() & 15, DRAG_LEFT);
  f->handle(&s.app, FXSEL(SEL_MOTION, 0), s.event(500, r2.h / 2, 1, true));
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(500, r2.h / 2, 1, true));
  EXPECT_EQ(mdit::layerRect(f), r2);
  // Without the resize decorations the border drags nothing.
  auto* fixed = window(s);
  fixed->getFrame()->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(1, 50));
  EXPECT_EQ(fixed->getFrame()->getDragMode(), DRAG_NONE);
  fixed->getFrame()->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(1, 50));
  delete fixed;
  delete top;
}

TEST(MDIFrame, PositionNeverGoesBelowTheMinimumInEitherDirection) {
  Screen s;
  s.app.create();
  auto* plain = new FXMDIChild(s.client(), u"Doc", nullptr, nullptr, 0, 10, 10, 300, 200);
  new FXWindow(plain);
  plain->create();
  const FXint minw = plain->getMinWidth(), minh = plain->getMinHeight();
  EXPECT_GT(minw, minh);  // a width raised to the minimum height would pass unseen
  plain->position(10, 10, 1, 1);
  EXPECT_EQ(plain->getWidth(), minw);
  EXPECT_EQ(plain->getHeight(), minh);
  // Minimised, the frame keeps its title-bar height.
  plain->minimize();
  EXPECT_EQ(plain->getHeight(), plain->getDefaultHeight());
  plain->position(40, 40, 1, 1);
  EXPECT_EQ(plain->getHeight(), plain->getDefaultHeight());
  delete plain;
}

TEST(MDIFrame, MinimiseMaximiseAndRestoreTakeTheOwnedWindowsAlong) {
  Screen s;
  auto* owner = window(s, DECOR_ALL, 300, 200);
  auto* shown = new FXTopWindow(owner, u"Shown", DECOR_TITLE | DECOR_BORDER, 0, 0, 80, 40);
  auto* hidden = new FXTopWindow(owner, u"Hidden", DECOR_TITLE | DECOR_BORDER, 0, 0, 80, 40);
  shown->create();
  hidden->create();
  shown->show(PLACEMENT_OWNER);
  s.settle();
  FXTopMDIChild* f = owner->getFrame();
  const Rect normal = mdit::layerRect(f);

  f->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_MAXIMIZE), nullptr);
  EXPECT_TRUE(owner->isMaximized());
  EXPECT_EQ(mdit::layerRect(f), (Rect{0, 0, 800, 600}));
  // Maximised, the content reaches the frame's sides: no border around it.
  EXPECT_EQ(mdit::geometry(owner->getContentWindow()), (Rect{0, f->getTitleHeight(), 800, 600 - f->getTitleHeight()}));
  EXPECT_EQ(owner->getWidth(), 800);
  EXPECT_TRUE(f->getRestoreButton()->shown());
  EXPECT_FALSE(f->getMaximizeButton()->shown());

  f->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_MINIMIZE), nullptr);
  EXPECT_TRUE(owner->isMinimized());
  EXPECT_EQ(mdit::layerRect(f).w, f->getDefaultWidth());
  EXPECT_EQ(mdit::layerRect(f).h, f->getDefaultHeight());
  EXPECT_FALSE(owner->getContentWindow()->shown());
  EXPECT_FALSE(shown->shown());
  EXPECT_TRUE(shown->getFlags() & FLAG_HIDDENBYOWNER);
  EXPECT_FALSE(hidden->getFlags() & FLAG_HIDDENBYOWNER);

  f->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_RESTORE), nullptr);
  EXPECT_FALSE(owner->isMinimized());
  EXPECT_FALSE(owner->isMaximized());
  EXPECT_EQ(mdit::layerRect(f), normal);
  EXPECT_EQ(owner->getWidth(), 300);
  EXPECT_TRUE(shown->shown());
  EXPECT_FALSE(hidden->shown());
  EXPECT_FALSE(shown->getFlags() & FLAG_HIDDENBYOWNER);

  // A double click on the title maximises, another restores.
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(40, 8, 2));
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(40, 8, 2));
  EXPECT_TRUE(owner->isMaximized());
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(40, 8, 2));
  f->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(40, 8, 2));
  EXPECT_EQ(mdit::layerRect(f), normal);

  // Raising the owner keeps its dialog above it.
  owner->raise();
  EXPECT_EQ(s.client()->getLast(), shown->getFrame());
  delete shown;
  delete hidden;
  delete owner;
}

TEST(MDIFrame, TheFocusMovesBetweenFrames) {
  Screen s;
  auto* a = window(s);
  auto* b = window(s);
  a->move(20, 60);
  EXPECT_EQ(s.app.getActiveWindow(), b);  // the last shown
  EXPECT_TRUE(b->getFrame()->getFlags() & FLAG_ACTIVE);
  // A press on a's title bar makes it the active window and its frame the active child.
  a->getFrame()->handle(&s.app, FXSEL(SEL_LEFTBUTTONPRESS, 0), s.event(30, 8));
  a->getFrame()->handle(&s.app, FXSEL(SEL_LEFTBUTTONRELEASE, 0), s.event(30, 8));
  EXPECT_EQ(s.app.getActiveWindow(), a);
  EXPECT_TRUE(a->hasFocus());
  EXPECT_FALSE(b->hasFocus());
  EXPECT_EQ(s.client()->getActiveChild(), a->getFrame());
  EXPECT_TRUE(a->getFrame()->getFlags() & FLAG_ACTIVE);
  EXPECT_FALSE(b->getFrame()->getFlags() & FLAG_ACTIVE);
  // The next window of the client's list.
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_NEXT), nullptr);
  EXPECT_EQ(s.client()->getActiveChild(), b->getFrame());
  // The last child has no next one.
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_NEXT), nullptr);
  EXPECT_EQ(s.client()->getActiveChild(), b->getFrame());
  // A destroyed window's frame hands the focus to the one beside it.
  b->getFrame()->handle(&s.app, FXSEL(SEL_FOCUS_SELF, 0), nullptr);
  EXPECT_EQ(s.app.getActiveWindow(), b);
  b->destroy();
  EXPECT_EQ(s.app.getActiveWindow(), a);
  EXPECT_EQ(s.client()->getActiveChild(), a->getFrame());
  delete b;
  delete a;
}

// Looks at the dialog from inside its modal loop, then presses Escape.
struct Inside {
  FXDialogBox* dialog = nullptr;
  FXRootMDIClient* client = nullptr;
  bool asFrame = false, mapped = false, modal = false, focused = false;
};
Inside inside;

class Stepper : public FXObject {
  FXDECLARE(Stepper)
public:
  long onTimeout(FXObject*, FXSelector, void*) {
    FXDialogBox* d = inside.dialog;
    FXApp* a = d->getApp();
    a->repaint();
    inside.asFrame = d->getFrame() && d->getFrame()->getParent() == inside.client;
    inside.mapped = d->getFrame() && (mdit::gr(d->getFrame())->flags & GR_WF_MAPPED) &&
                    (mdit::gr(d)->flags & GR_WF_MAPPED);
    inside.modal = a->getModalWindow() == d;
    inside.focused = a->getActiveWindow() == d;
    FXEvent ev;
    ev.code = KEY_Escape;
    d->handle(a, FXSEL(SEL_KEYPRESS, 0), &ev);
    d->handle(a, FXSEL(SEL_KEYRELEASE, 0), &ev);
    return 1;
  }
};
const FXMapEntry StepperMap[] = {FXMAPTYPE(SEL_TIMEOUT, Stepper::onTimeout)};
FXIMPLEMENT(Stepper, FXObject, StepperMap, ARRAYNUMBER(StepperMap))

TEST(MDIFrame, ADialogRunsModallyAsAFrameAndEscapeClosesIt) {
  Screen s;
  s.app.create();
  Stepper stepper;
  auto* d = new FXDialogBox(&s.app, u"Question", DECOR_TITLE | DECOR_BORDER, 0, 0, 600, 440);
  new FXButton(d, u"OK", nullptr, d, FXDialogBox::ID_ACCEPT, BUTTON_NORMAL | BUTTON_INITIAL);
  inside = Inside{d, s.client()};
  s.app.addTimeout(0, &stepper, 0);
  EXPECT_EQ(d->execute(PLACEMENT_SCREEN), 0);
  EXPECT_TRUE(inside.asFrame);
  EXPECT_TRUE(inside.mapped);
  EXPECT_TRUE(inside.modal);
  EXPECT_TRUE(inside.focused);
  // Placement 5 centred the 600 x 440 window; the run ended with the frame gone.
  EXPECT_EQ(d->getX(), 100);
  EXPECT_EQ(d->getY(), 80);
  EXPECT_FALSE(d->shown());
  EXPECT_FALSE(d->isCreated());
  EXPECT_EQ(d->getFrame(), nullptr);
  EXPECT_EQ(s.client()->getMDIChildFirst(), nullptr);
  delete d;
}

TEST(MDIFrame, TheStockFramePaintsBorderTitleAndShadowAt8Bits) {
  Screen s(0);
  auto* top = window(s, DECOR_TITLE | DECOR_CLOSE | DECOR_BORDER);
  top->setBackColor(0xff00ff00);
  s.settle();
  FXTopMDIChild* f = top->getFrame();
  const Rect r = mdit::layerRect(f);
  const FXint t = f->getTitleHeight(), b = f->getBorderWidth();
  auto at = [&](FXint x, FXint y) { return s.rgb(r.x + x, r.y + y); };
  // On the 8-bit palette: black border, white hilite, the grey base, the active title in
  // the selection colour (dark blue), the desktop around, the shadow darker than it.
  EXPECT_EQ(at(r.w - 1, r.h - 1), 0x000000u);
  EXPECT_EQ(at(r.w - 1, 3), 0x000000u);
  EXPECT_EQ(at(1, 1), 0xFFFFFFu);
  EXPECT_EQ(at(0, 5), at(3, 3));  // the base colour, outside and inside the lit line
  EXPECT_NE(at(0, 5), at(1, 5));
  EXPECT_EQ(at(b + t - 2, b + 1), at(r.w / 2, b + t - 1));  // one title fill
  EXPECT_NE(at(r.w / 2, b + t - 1), at(3, 3));
  EXPECT_EQ(s.rgb(r.x + r.w / 2, r.y + b + t + 10), 0x00FF00u);  // the content's own paint
  const uint32_t desktop = s.rgb(5, 5);
  EXPECT_NE(desktop, 0u);
  EXPECT_EQ(s.rgb(r.x - 1, r.y + r.h / 2), desktop);
  EXPECT_NE(s.rgb(r.x + r.w + 2, r.y + r.h / 2), desktop);  // the drop shadow
  EXPECT_EQ(s.rgb(r.x + r.w + 6, r.y + r.h / 2), desktop);
  delete top;
}

// A theme that answers the frame's title height and records the frame paints it is asked.
class CountingTheme : public FXTheme {
public:
  explicit CountingTheme(FXApp* a) : FXTheme(a) {}
  bool getTitleHeight(FXMDIChild* f, FXint& h) override {
    h = (f->getOptions() & MDI_TITLE) ? 29 : 0;
    return true;
  }
  bool drawMDIChild(FXDCWindow&, FXMDIChild* f) override {
    ++paints;
    titleHeights += f->getTitleHeight() > 0 ? 0 : 1;
    return false;
  }
  static int paints, titleHeights;
};
int CountingTheme::paints = 0;
int CountingTheme::titleHeights = 0;

TEST(MDIFrame, ATitleLessFrameUnderTheThemeIsPaintedWithoutTitleComposition) {
  FXApp::setThemedFactory([](FXApp* a) -> FXTheme* { return new CountingTheme(a); });
  {
    Screen s(4);
    CountingTheme::paints = CountingTheme::titleHeights = 0;
    auto* splash = window(s, DECOR_BORDER | DECOR_MENU);
    EXPECT_EQ(splash->getFrame()->getTitleHeight(), 0);
    auto* titled = window(s, DECOR_TITLE | DECOR_BORDER);
    EXPECT_EQ(titled->getFrame()->getTitleHeight(), 29 - 5);
    s.settle();
    // The theme was asked for the titled frame only, never for one without a title.
    EXPECT_GT(CountingTheme::paints, 0);
    EXPECT_EQ(CountingTheme::titleHeights, 0);
    // The title-less frame shows its stock border.
    const Rect r = mdit::layerRect(splash->getFrame());
    EXPECT_EQ(s.rgb(r.x + r.w - 1, r.y + r.h - 1), 0x000000u);
    delete titled;
    delete splash;
  }
  FXApp::setThemedFactory(nullptr);
}

TEST(MDIFrame, TheSmallTitleRestoreButtonKeepsTheStockGlyph) {
  Screen s(4);
  s.app.create();  // the theme's strips
  auto* theme = dynamic_cast<FXThemeXP*>(s.app.getTheme());
  ASSERT_NE(theme, nullptr);
  // DECOR_MENU passes the normal-font bit: the small title, which has no restore strip.
  auto* small = window(s, DECOR_TITLE | DECOR_BORDER | DECOR_MAXIMIZE | DECOR_MENU);
  auto* normal = window(s, DECOR_TITLE | DECOR_BORDER | DECOR_MAXIMIZE);
  small->getFrame()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_MAXIMIZE), nullptr);
  s.settle();
  FXMDIButton* restore = small->getFrame()->getRestoreButton();
  ASSERT_TRUE(restore->shown());
  FXImage canvas(&s.app, nullptr, IMAGE_OWNED | IMAGE_KEEP, 40, 40);
  canvas.create();
  {
    FXDCWindow dc(&canvas);
    EXPECT_FALSE(theme->drawMDIButton(dc, restore, MDIBUTTON_RESTORE));
    EXPECT_TRUE(theme->drawMDIButton(dc, normal->getFrame()->getDeleteButton(), MDIBUTTON_CLOSE));
  }
  // The stock glyph is on the screen: the front window's bar in the text colour.
  FXint sx = 0, sy = 0;
  s.app.getRootWindow()->translateCoordinatesFrom(sx, sy, restore, 0, 0);
  const FXint gx = sx + (restore->getWidth() - 8) / 2, gy = sy + (restore->getHeight() - 8) / 2;
  const FXColor c = restore->getTextColor();
  const uint32_t text = (c & 0xffu) << 16 | (c & 0xff00u) | (c >> 16 & 0xffu);
  EXPECT_EQ(s.rgb(gx + 1, gy + 4), text);
  delete normal;
  delete small;
}

TEST(MDIFrame, ShellsLayOutAtTheNextWalkAndTakeTheirGeometryFromConfigureEvents) {
  Screen s;
  s.app.create();
  auto* shell = new FXShell(&s.app, nullptr, 0, 10, 10, 100, 80);
  shell->create();
  s.settle();
  s.app.getRootWindow()->setFlags(s.app.getRootWindow()->getFlags() & ~FLAG_DIRTY);
  shell->recalc();
  EXPECT_TRUE(shell->getFlags() & FLAG_DIRTY);
  EXPECT_FALSE(s.app.getRootWindow()->getFlags() & FLAG_DIRTY);  // not passed on
  EXPECT_TRUE(s.app.refreshPending());
  s.settle();
  EXPECT_FALSE(shell->getFlags() & FLAG_DIRTY);
  FXEvent ev;
  ev.rect = {30, 40, 120, 90};
  shell->handle(&s.app, FXSEL(SEL_CONFIGURE, 0), &ev);
  EXPECT_EQ(mdit::geometry(shell), (Rect{30, 40, 120, 90}));
  delete shell;
}

// The content's layer window serves two toolkit windows: the top window frees it, the
// content window only lets go. Every way of ending (the window deleted while created, its
// frame deleted by a destroy, both left to the application's end) frees each once (the
// address sanitizer build checks).
TEST(MDIFrame, TeardownFreesTheSharedLayerWindowOnce) {
  {
    Screen s;
    auto* a = window(s);
    auto* owned = new FXTopWindow(a, u"Owned", DECOR_ALL, 0, 0, 80, 40);
    owned->create();
    owned->show(PLACEMENT_OWNER);
    s.settle();
    delete a;  // created: destroyed, frame gone; the owned window stays with the root
    EXPECT_EQ(s.client()->getMDIChildFirst(), owned->getFrame());
    owned->destroy();
    EXPECT_EQ(s.client()->getMDIChildFirst(), nullptr);
    owned->create();
    owned->show();
    s.settle();
    // Left to the application: destroyed with the root, then deleted with it.
  }
  SUCCEED();
}

}  // namespace

