// The MDI client's arrangements and commands: tiling in rows and columns (nothing to do
// when every child is minimised), cascading that takes maximised children out of their
// state, the frame commands passed to the active child, and the window menu, whose entries
// all carry a text or an icon.
#include "tests/toolkit/mdi_fixture.h"

#include "toolkit/FXIcon.h"
#include "toolkit/FXMDIMenu.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXScrollbar.h"
#include "toolkit/FXShell.h"

namespace {

using mdit::Rect;
using mdit::Screen;

// Puts n MDI children into the root client, each with a plain content window, and leaves the last
// one active. n must be at least 1, because kids.back() is read. Child i starts at (10 + 30i, 10 +
// 20i) at 200 x 150, so the third is at (70, 50). Declare it after the Screen: locals go in
// reverse order, and the frames must be deleted while the application still exists.
struct Docs {
  explicit Docs(Screen& s, int n) {
    s.app.create();
    for (int i = 0; i < n; ++i) {
      auto* c = new FXMDIChild(s.client(), u"Doc", nullptr, nullptr, 0, 10 + 30 * i, 10 + 20 * i,
                               200, 150);
      // The frame is the parent of this window, so it is not kept here and the destructor deletes
      // the frames only.
      new FXWindow(c);
      c->create();
      kids.push_back(c);
    }
    s.client()->setActiveChild(kids.back());
  }
  ~Docs() {
    for (FXMDIChild* c : kids) delete c;
  }
  std::vector<FXMDIChild*> kids;
};

TEST(MDIClient, TilingMakesRowsAndColumns) {
  struct Case {
    FXint n;
    FXuint id;
    std::vector<Rect> want;
  };
  // Cells come from whole-number division of the 800 x 600 client: three columns are 800 / 3 = 266
  // wide, which leaves 2 pixels unused at the right. With five children the grid fills row by row
  // and the sixth cell stays empty.
  const Case cases[] = {
      {3, FXWindow::ID_MDI_TILEHORIZONTAL, {{0, 0, 800, 200}, {0, 200, 800, 200}, {0, 400, 800, 200}}},
      {3, FXWindow::ID_MDI_TILEVERTICAL, {{0, 0, 266, 600}, {266, 0, 266, 600}, {532, 0, 266, 600}}},
      // Five: two columns of three rows.
      {5, FXWindow::ID_MDI_TILEHORIZONTAL,
       {{0, 0, 400, 200}, {400, 0, 400, 200}, {0, 200, 400, 200}, {400, 200, 400, 200}, {0, 400, 400, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Screen s;
    Docs d(s, c.n);
    // One child starts maximised, so the tiling has to end that state as well as set the
    // rectangle; both are checked below.
    d.kids[0]->maximize();
    s.client()->handle(&s.app, FXSEL(SEL_COMMAND, c.id), nullptr);
    for (FXint i = 0; i < c.n; ++i) {
      EXPECT_EQ(mdit::geometry(d.kids[static_cast<size_t>(i)]), c.want[static_cast<size_t>(i)]) << i;
      EXPECT_FALSE(d.kids[static_cast<size_t>(i)]->isMaximized());
    }
  }
}

TEST(MDIClient, TilingWithEveryChildMinimisedDoesNothing) {
  Screen s;
  Docs d(s, 3);
  std::vector<Rect> before;
  for (FXMDIChild* c : d.kids) {
    c->minimize();
    // Taken after minimize(), so the comparison below is with the minimised rectangles, not the
    // starting ones.
    before.push_back(mdit::geometry(c));
  }
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_TILEHORIZONTAL), nullptr);
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_TILEVERTICAL), nullptr);
  for (size_t i = 0; i < d.kids.size(); ++i) {
    EXPECT_TRUE(d.kids[i]->isMinimized());
    EXPECT_EQ(mdit::geometry(d.kids[i]), before[i]);
  }
}

TEST(MDIClient, CascadeRestoresMaximisedChildrenAndPutsTheActiveOneLast) {
  Screen s;
  Docs d(s, 3);
  // The fixture left the third child active. Making the first one active gives a cascade order, 1,
  // 2, 0, that differs from the creation order.
  s.client()->setActiveChild(d.kids[0]);
  d.kids[1]->maximize();
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_CASCADE), nullptr);
  // Two thirds of the client, rounded down: 533 x 400. Each following child is placed 24 pixels
  // further right and down: 5, 29, 53.
  const FXint w = 2 * 800 / 3, h = 2 * 600 / 3;
  EXPECT_FALSE(d.kids[1]->isMaximized());
  EXPECT_EQ(mdit::geometry(d.kids[1]), (Rect{5, 5, w, h}));
  EXPECT_EQ(mdit::geometry(d.kids[2]), (Rect{29, 29, w, h}));
  EXPECT_EQ(mdit::geometry(d.kids[0]), (Rect{53, 53, w, h}));
  EXPECT_EQ(s.client()->getLast(), d.kids[0]);  // raised last
}

TEST(MDIClient, FrameCommandsGoToTheActiveChild) {
  Screen s;
  Docs d(s, 2);
  // The fixture made the last child active, so the command has to reach kids[1].
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_MAXIMIZE), nullptr);
  EXPECT_TRUE(d.kids[1]->isMaximized());
  EXPECT_EQ(mdit::geometry(d.kids[1]), (Rect{0, 0, 800, 600}));
  // Activating another child while the active one is maximised maximises the new one.
  s.client()->setActiveChild(d.kids[0]);
  EXPECT_TRUE(d.kids[0]->isMaximized());
  EXPECT_FALSE(d.kids[1]->isMaximized());
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_RESTORE), nullptr);
  // This child was maximised by activation and not by a command, yet it returns to the rectangle
  // it was constructed with.
  EXPECT_EQ(mdit::geometry(d.kids[0]), (Rect{10, 10, 200, 150}));
  s.client()->handle(&s.app, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_MINIMIZE), nullptr);
  EXPECT_TRUE(d.kids[0]->isMinimized());
  EXPECT_EQ(d.kids[0]->getHeight(), d.kids[0]->getDefaultHeight());
}

// Lists the menu's command entries in child order as text and whether there is an icon. Children
// of other classes are skipped, so the size counts commands only.
std::vector<std::pair<std::u16string, bool>> entries(FXMDIMenu* m) {
  std::vector<std::pair<std::u16string, bool>> out;
  for (FXWindow* c = m->getFirst(); c; c = c->getNext())
    if (auto* mc = dynamic_cast<FXMenuCommand*>(c)) {
      const FXWString& t = mc->getText();
      out.push_back({std::u16string(t.getBuffer(), static_cast<size_t>(t.length())),
                     mc->getIcon() != nullptr});
    }
  return out;
}

TEST(MDIClient, TheWindowMenuHasNoBlankEntries) {
  Screen s;
  Docs d(s, 1);
  {
    // Without texts: the four icon entries, no blank next and previous rows.
    FXMDIMenu menu(s.app.getRootWindow(), s.client());
    const auto e = entries(&menu);
    ASSERT_EQ(e.size(), 4u);
    for (const auto& [text, icon] : e) EXPECT_TRUE(icon);
    EXPECT_EQ(menu.getRestoreIcon()->getWidth(), 15);
    EXPECT_EQ(menu.getRestoreIcon()->getHeight(), 14);
  }
  const FXwchar* texts[] = {u"Next", u"Previous", u"Restore", u"Minimize", u"Maximize", u"Close"};
  // The array must follow the order of the MDITEXT_ constants, since entry i is stored under
  // MDITEXT_NEXT + i.
  for (int i = 0; i < 6; ++i) fxsetMDIText(MDITEXT_NEXT + i, texts[i]);
  {
    FXMDIMenu menu(s.app.getRootWindow(), s.client());
    const auto e = entries(&menu);
    ASSERT_EQ(e.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e[static_cast<size_t>(i)].first, texts[i]);
    // Next has no icon, so its text alone gives it a place in the menu; Close has both.
    EXPECT_FALSE(e[0].second);
    EXPECT_TRUE(e[5].second);
    // A command reaches the active child through the client.
    auto* maximize = dynamic_cast<FXMenuCommand*>(menu.childAtIndex(4));
    // Index 4 counts from zero through Next, Previous, Restore and Minimize to Maximize.
    ASSERT_NE(maximize, nullptr);
    EXPECT_EQ(maximize->getTarget(), s.client());
    s.client()->handle(maximize, FXSEL(SEL_COMMAND, FXWindow::ID_MDI_MAXIMIZE), nullptr);
    EXPECT_TRUE(d.kids[0]->isMaximized());
  }
  // The texts are set without naming an application, so they would outlast this Screen and change
  // the menus of later tests. Empty strings bring back the state the first block relies on.
  for (int i = 0; i < MDITEXT_COUNT; ++i) fxsetMDIText(i, FXWString());
}

// A control that records what the client tells it.
class Control : public FXObject {
  FXDECLARE(Control)
public:
  long onCmd(FXObject*, FXSelector sel, void* ptr) {
    // The string is copied during the call, so the test can read it after the sender's own string
    // is gone.
    if (FXSELID(sel) == FXWindow::ID_SETSTRINGVALUE) text = *static_cast<FXWString*>(ptr);
    ids.push_back(FXSELID(sel));
    return 1;
  }
  FXWString text;
  std::vector<FXuint> ids;
};
// Mapped by message type alone, so a command with whatever id ends up in onCmd and is recorded.
const FXMapEntry ControlMap[] = {FXMAPTYPE(SEL_COMMAND, Control::onCmd)};
FXIMPLEMENT(Control, FXObject, ControlMap, ARRAYNUMBER(ControlMap))

TEST(MDIClient, TheWindowListAnswersWithNumberedTitles) {
  Screen s;
  Docs d(s, 2);
  d.kids[1]->setTitle(u"Second");
  Control control;
  // The client answers an update by sending commands back to the sender, here the control. The
  // second child gives "&2 Second", and the check mark comes last because that child is active.
  s.client()->handle(&control, FXSEL(SEL_UPDATE, FXMDIClient::ID_MDI_2), nullptr);
  EXPECT_EQ(control.text, FXWString(u"&2 Second"));
  EXPECT_EQ(control.ids.back(), static_cast<FXuint>(FXWindow::ID_CHECK));
  // The next check compares the whole list, so ids from the first answer must not remain.
  control.ids.clear();
  s.client()->handle(&control, FXSEL(SEL_UPDATE, FXMDIClient::ID_MDI_3), nullptr);
  // With two children there is no third title: the entry is told to hide and gets nothing else.
  EXPECT_EQ(control.ids, std::vector<FXuint>{FXWindow::ID_HIDE});
}

TEST(MDIClient, AChildPastTheEdgeScrollsAPlainClientButNeverTheRootOne) {
  Screen s;
  s.app.create();
  auto* shell = new FXShell(&s.app, nullptr, 0, 0, 0, 400, 300);
  auto* client = new FXMDIClient(shell, 0, 0, 0, 400, 300);
  auto* c = new FXMDIChild(client, u"Doc", nullptr, nullptr, 0, 20, 20, 200, 150);
  new FXWindow(c);
  shell->create();
  client->position(0, 0, 400, 300);
  // Puts the child's top left corner outside the client, which makes the extent start at (-50,
  // -30) instead of at zero.
  c->move(-50, -30);
  client->recalc();
  client->layout();
  FXint l, r, t, b;
  client->getExtent(l, r, t, b);
  EXPECT_EQ(l, -50);
  EXPECT_EQ(t, -30);
  // The bar positions are the distance from the extent's start, 0 - (-50) = 50, while the content
  // position is the same number negated.
  EXPECT_EQ(client->horizontalScrollbar()->getPosition(), 50);
  EXPECT_EQ(client->verticalScrollbar()->getPosition(), 30);
  EXPECT_EQ(client->getXPosition(), -50);
  // 30 pixels above the top: a vertical bar (15) takes its width from the viewport.
  EXPECT_EQ(client->getContentWidth(), 400 - 15 + 50);
  // Scrolling moves the children by the change.
  client->moveContents(-20, -30);
  // The content went from -50 to -20, so the child moves by +30, from -50 to -20.
  EXPECT_EQ(c->getX(), -20);
  delete shell;

  // The same overhang in the root client: the content stays at zero and neither bar appears.
  Docs d(s, 1);
  d.kids[0]->move(-50, -30);
  s.client()->recalc();
  s.client()->layout();
  EXPECT_EQ(s.client()->getXPosition(), 0);
  EXPECT_EQ(s.client()->getYPosition(), 0);
  EXPECT_FALSE(s.client()->horizontalScrollbar()->shown());
  EXPECT_FALSE(s.client()->verticalScrollbar()->shown());
}

}  // namespace

