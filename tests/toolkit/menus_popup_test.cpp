// Popups and menu panes driven by scripted pointer and key events on the memory screen:
// a popup at a screen position takes the pointer and keyboard grabs and marks its owner's
// shell, stays inside the screen, and closes on a press outside or Escape; the keyboard
// walks the entries skipping separators, captions and disabled entries (wrapping at the
// ends) and Return, Space and hot keys choose; the pointer highlights and a release
// chooses; a command reaches its target with its own selector; the target's answers to
// SEL_UPDATE disable and check entries; accelerators sit in the owner shell's table.
#include "tests/toolkit/menus_fixture.h"
#include "toolkit/FXMenuCaption.h"
#include "toolkit/FXMenuCommand.h"
#include "toolkit/FXMenuPane.h"
#include "toolkit/FXMenuSeparator.h"
#include "toolkit/FXTopWindow.h"

namespace {

using menus::Owner;
using menus::Screen;
using menus::Target;

// A pane of:  0 "&Open\tCtrl+O"  1 separator  2 "&Broken" (disabled)  3 "&Copy"
//             4 caption "Group"  5 "&Delete\tDel"
struct Menu {
  explicit Menu(Screen& s) : owner(new Owner(&s.app, 200, 150)), pane(new FXMenuPane(owner)) {
    open = new FXMenuCommand(pane, u"&Open\tCtrl+O", nullptr, &target, 10);
    new FXMenuSeparator(pane);
    broken = new FXMenuCommand(pane, u"&Broken", nullptr, &target, 12);
    copy = new FXMenuCommand(pane, u"&Copy", nullptr, &target, 13);
    new FXMenuCaption(pane, u"Group");
    del = new FXMenuCommand(pane, u"&Delete\tDel", nullptr, &target, 15);
    target.disable = {12};  // the update walk keeps it disabled
    s.app.create();
    s.settle();
  }
  FXWindow* focused() const { return pane->getFocus(); }
  Target target;
  Owner* owner;
  FXMenuPane* pane;
  FXMenuCommand *open, *broken, *copy, *del;
};

TEST(MenusPopup, PopsUpGrabbingAndClosesOnAnOutsidePressOrEscape) {
  Screen s;
  Menu m(s);
  m.pane->popup(nullptr, 50, 40);
  s.settle();
  EXPECT_TRUE(m.pane->shown());
  EXPECT_EQ(m.pane->getX(), 50);
  EXPECT_EQ(m.pane->getY(), 40);
  EXPECT_EQ(m.pane->getWidth(), m.pane->getDefaultWidth());
  EXPECT_EQ(m.pane->getHeight(), m.pane->getDefaultHeight());
  EXPECT_EQ(s.app.getGrabWindow(), m.pane);
  EXPECT_EQ(s.app.getKeyboardGrabWindow(), m.pane);
  EXPECT_TRUE(m.owner->getFlags() & FLAG_POPUP_OWNER);
  EXPECT_EQ(m.focused(), nullptr);  // nothing highlighted before the user picks
  EXPECT_TRUE(m.pane->doesOverrideRedirect());
  EXPECT_TRUE(m.pane->doesSaveUnder());

  // A click on the separator keeps it up; a press outside closes it without a command.
  FXWindow* sep = m.open->getNext();
  const FXint sy = 40 + sep->getY() + sep->getHeight() / 2;
  s.pointer(GR_LEFT_PRESS, 60, sy);
  EXPECT_TRUE(m.pane->shown());
  s.pointer(GR_LEFT_RELEASE, 60, sy);
  EXPECT_TRUE(m.pane->shown());
  s.pointer(GR_LEFT_PRESS, 10, 10);
  EXPECT_FALSE(m.pane->shown());
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);
  EXPECT_EQ(s.app.getKeyboardGrabWindow(), nullptr);
  EXPECT_FALSE(m.owner->getFlags() & FLAG_POPUP_OWNER);
  s.pointer(GR_LEFT_RELEASE, 10, 10);

  m.pane->popup(nullptr, 60, 30);
  s.stroke(KEY_Escape);
  EXPECT_FALSE(m.pane->shown());
  EXPECT_EQ(s.app.getGrabWindow(), nullptr);
  EXPECT_TRUE(m.target.commandIds().empty());
}

TEST(MenusPopup, StaysOnTheScreenAndTakesAGivenSize) {
  Screen s;
  Menu m(s);
  struct Case {
    FXint x, y, w, h;
    FXint ex, ey;  // expected position (-1: the far edge less the size)
  } cases[] = {{10, 10, 0, 0, 10, 10},
               {300, 10, 0, 0, -1, 10},
               {10, 230, 0, 0, 10, -1},
               {-20, -5, 0, 0, 0, 0},
               {100, 100, 90, 60, 100, 100}};
  for (const Case& c : cases) {
    m.pane->popup(nullptr, c.x, c.y, c.w, c.h);
    const FXint w = c.w > 1 ? c.w : m.pane->getDefaultWidth();
    const FXint h = c.h > 1 ? c.h : m.pane->getDefaultHeight();
    EXPECT_EQ(m.pane->getWidth(), w);
    EXPECT_EQ(m.pane->getHeight(), h);
    EXPECT_EQ(m.pane->getX(), c.ex < 0 ? 320 - w : c.ex) << c.x;
    EXPECT_EQ(m.pane->getY(), c.ey < 0 ? 240 - h : c.ey) << c.y;
    m.pane->popdown();
  }
}

TEST(MenusPopup, KeyboardWalksTheEntriesThatTakeTheFocus) {
  Screen s;
  Menu m(s);
  m.pane->popup(nullptr, 20, 20);
  struct Step {
    FXuint key;
    FXMenuCommand* Menu::*expect;
  } steps[] = {{KEY_Down, &Menu::open},   // first entry
               {KEY_Down, &Menu::copy},   // over the separator and the disabled entry
               {KEY_Down, &Menu::del},    // over the caption
               {KEY_Down, &Menu::open},   // wraps
               {KEY_Up, &Menu::del},      // wraps back
               {KEY_Up, &Menu::copy},
               {KEY_Tab, &Menu::del}};
  for (const Step& st : steps) {
    s.stroke(st.key);
    FXMenuCommand* want = m.*(st.expect);
    EXPECT_EQ(m.focused(), want) << want->getText().utf8();
    EXPECT_TRUE(want->isActive());
  }
  EXPECT_FALSE(m.copy->isActive());
  // Return chooses the highlighted entry: the pane closes, then the target hears it.
  s.stroke(KEY_Return);
  EXPECT_FALSE(m.pane->shown());
  ASSERT_EQ(m.target.heard.size(), 1u);
  EXPECT_EQ(m.target.heard[0].sender, m.del);
  EXPECT_EQ(m.target.heard[0].type, static_cast<FXuint>(SEL_COMMAND));
  EXPECT_EQ(m.target.heard[0].id, 15u);

  // Space does the same; Up from nothing starts at the last entry.
  m.pane->popup(nullptr, 20, 20);
  s.stroke(KEY_Up);
  s.stroke(KEY_Up);
  s.stroke(KEY_space);
  EXPECT_EQ(m.target.commandIds(), (std::vector<FXuint>{15, 13}));
}

TEST(MenusPopup, HotKeysChooseWithOrWithoutAlt) {
  Screen s;
  Menu m(s);
  EXPECT_EQ(m.copy->getHotKey(), MKUINT('c', ALTMASK));
  EXPECT_EQ(m.copy->getHotOff(), 0);
  m.pane->popup(nullptr, 20, 20);
  s.stroke('c');
  EXPECT_EQ(m.target.commandIds(), (std::vector<FXuint>{13}));
  EXPECT_FALSE(m.pane->shown());
  m.pane->popup(nullptr, 20, 20);
  s.stroke('d', ALTMASK);
  // A disabled entry's hot key does nothing, and the pane stays up.
  m.pane->popup(nullptr, 20, 20);
  s.stroke('b');
  EXPECT_TRUE(m.pane->shown());
  EXPECT_EQ(m.target.commandIds(), (std::vector<FXuint>{13, 15}));
  // While the pane is down its hot keys reach nobody.
  m.pane->popdown();
  m.owner->setFocus();
  s.stroke('c', ALTMASK);
  EXPECT_EQ(m.target.commandIds(), (std::vector<FXuint>{13, 15}));
}

TEST(MenusPopup, PointerHighlightsAndAReleaseChooses) {
  Screen s;
  Menu m(s);
  m.pane->popup(nullptr, 40, 30);
  s.settle();
  auto at = [&](FXWindow* w) {
    return std::pair<FXint, FXint>{40 + w->getX() + 5, 30 + w->getY() + w->getHeight() / 2};
  };
  auto [cx, cy] = at(m.copy);
  s.motion(cx, cy);
  EXPECT_TRUE(m.copy->isActive());
  auto [ox, oy] = at(m.open);
  s.motion(ox, oy);
  EXPECT_FALSE(m.copy->isActive());
  EXPECT_TRUE(m.open->isActive());
  // Off the pane: nothing highlighted, nothing chosen by a release there.
  s.motion(5, 5);
  EXPECT_FALSE(m.open->isActive());
  // A click on the disabled entry chooses nothing and leaves the pane up.
  auto [bx, by] = at(m.broken);
  s.motion(bx, by);
  s.click(bx, by);
  EXPECT_TRUE(m.pane->shown());
  EXPECT_TRUE(m.target.heard.empty());
  s.motion(cx, cy);
  s.click(cx, cy);
  EXPECT_FALSE(m.pane->shown());
  EXPECT_EQ(m.target.commandIds(), (std::vector<FXuint>{13}));
  EXPECT_EQ(m.target.heard[0].sender, m.copy);
}

TEST(MenusPopup, TheTargetsUpdateAnswersDisableAndCheckEntries) {
  Screen s;
  Menu m(s);
  auto* gray = new FXMenuCommand(m.pane, u"Gray", nullptr, &m.target, 16, MENU_AUTOGRAY);
  auto* hidden = new FXMenuCommand(m.pane, u"Hidden", nullptr, &m.target, 17, MENU_AUTOHIDE);
  gray->create();
  hidden->create();
  m.target.disable = {10};
  m.target.checked = {13};
  m.target.silent = {16, 17};
  m.pane->forceRefresh();
  EXPECT_FALSE(m.open->isEnabled());
  EXPECT_TRUE(m.broken->isEnabled());
  EXPECT_TRUE(m.copy->isChecked());
  EXPECT_FALSE(m.del->isChecked());
  EXPECT_FALSE(gray->isEnabled());  // no answer: grayed
  EXPECT_FALSE(hidden->shown());    // no answer: hidden
  // The answers change: the entries follow at the next update.
  m.target.disable = {};
  m.target.checked = {15};
  m.target.silent = {};
  m.pane->forceRefresh();
  EXPECT_TRUE(m.open->isEnabled());
  EXPECT_FALSE(m.copy->isChecked());
  EXPECT_TRUE(m.del->isChecked());
  EXPECT_TRUE(gray->isEnabled());
  EXPECT_TRUE(hidden->shown());
  // The state messages themselves.
  m.copy->handle(&m.target, FXSEL(SEL_COMMAND, FXWindow::ID_CHECK), nullptr);
  EXPECT_TRUE(m.copy->isChecked());
  m.copy->handle(&m.target, FXSEL(SEL_COMMAND, FXWindow::ID_DISABLE), nullptr);
  EXPECT_FALSE(m.copy->isEnabled());
  m.copy->checkRadio();
  EXPECT_TRUE(m.copy->isRadioChecked());
}

TEST(MenusPopup, AcceleratorsSitInTheOwnerShellsTable) {
  Screen s;
  Menu m(s);
  FXAccelTable* table = m.owner->getAccelTable();
  const FXHotKey ctrlO = MKUINT('o', CONTROLMASK);
  ASSERT_TRUE(table->hasAccel(ctrlO));
  EXPECT_EQ(table->targetOfAccel(ctrlO), m.open);
  EXPECT_EQ(table->targetOfAccel(MKUINT(KEY_Delete, 0)), m.del);
  // The accelerator works while the menu is down, through the owner's keyboard.
  m.owner->setFocus();
  s.stroke('o', CONTROLMASK);
  EXPECT_EQ(m.target.commandIds(), (std::vector<FXuint>{10}));
  EXPECT_EQ(m.target.heard[0].sender, m.open);
  // A disabled command's accelerator does nothing.
  m.open->disable();
  s.stroke('o', CONTROLMASK);
  EXPECT_EQ(m.target.commandIds().size(), 1u);
  // A changed accelerator text moves the key; a deleted command takes its key along.
  m.open->setAccelText(u"Shift+F3");
  EXPECT_FALSE(table->hasAccel(ctrlO));
  EXPECT_EQ(table->targetOfAccel(MKUINT(0xffc0, SHIFTMASK)), m.open);
  delete m.del;
  EXPECT_FALSE(table->hasAccel(MKUINT(KEY_Delete, 0)));
  // Top windows carry a table of their own.
  FXTopWindow top(&s.app, u"Top");
  FXMenuPane topPane(&top);
  new FXMenuCommand(&topPane, u"Save\tCtl-S");
  ASSERT_NE(top.getAccelTable(), nullptr);
  EXPECT_TRUE(top.getAccelTable()->hasAccel(MKUINT('s', CONTROLMASK)));
}

TEST(MenusPopup, AcceleratorTexts) {
  struct Case {
    const char16_t* text;
    FXHotKey key;
  } cases[] = {{u"Ctrl+O", MKUINT('o', CONTROLMASK)},
               {u"Ctl-o", MKUINT('o', CONTROLMASK)},
               {u"Shift-Ctrl-X", MKUINT('x', CONTROLMASK | SHIFTMASK)},
               {u"Alt+F4", MKUINT(0xffc1, ALTMASK)},
               {u"F1", MKUINT(0xffbe, 0)},
               {u"Del", MKUINT(KEY_Delete, 0)},
               {u" Esc ", MKUINT(KEY_Escape, 0)},
               {u"Ctrl+-", MKUINT('-', CONTROLMASK)},
               {u"-", MKUINT('-', 0)},
               {u"Hyper+X", 0},
               {u"F0", 0},
               {u"F36", 0},
               {u"Ctrl+", 0},
               {u"", 0},
               {u"Nonsense", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(fxparseAccel(FXWString(c.text)), c.key) << FXWString(c.text).utf8();
}

}  // namespace

namespace {

TEST(MenusPopup, SuspendingTheApplicationClosesTheOpenPopup) {
  Screen s;
  Menu m(s);
  m.pane->popup(nullptr, 20, 20);
  EXPECT_TRUE(m.pane->getFlags() & FLAG_SELECTABLE_CHILD);
  s.app.suspend();
  EXPECT_FALSE(m.pane->shown());
  EXPECT_EQ(s.app.getKeyboardGrabWindow(), nullptr);
  EXPECT_FALSE(m.owner->getFlags() & FLAG_POPUP_OWNER);
  s.app.resume();
}

TEST(MenusPopup, HorizontalPopupsWalkWithLeftAndRight) {
  Screen s;
  auto* owner = new Owner(&s.app, 100, 100);
  auto* bar = new FXPopup(owner, FXuint(POPUP_HORIZONTAL) | FRAME_RAISED);
  auto* a = new FXMenuCommand(bar, u"Aa");
  auto* b = new FXMenuCommand(bar, u"Bb");
  s.app.create();
  bar->popup(nullptr, 10, 10);
  // Side by side, each its own width, all one height.
  EXPECT_EQ(b->getX(), a->getX() + a->getWidth());
  EXPECT_EQ(a->getHeight(), bar->getHeight() - 2);
  EXPECT_EQ(bar->getWidth(), a->getDefaultWidth() + b->getDefaultWidth() + 2);
  s.stroke(KEY_Right);
  EXPECT_EQ(bar->getFocus(), a);
  s.stroke(KEY_Right);
  EXPECT_EQ(bar->getFocus(), b);
  s.stroke(KEY_Down);  // not this popup's direction
  EXPECT_EQ(bar->getFocus(), b);
  s.stroke(KEY_Left);
  EXPECT_EQ(bar->getFocus(), a);
}

TEST(MenusPopup, EntriesOutlivingTheirOwnerLeaveItsTableAlone) {
  Screen s;
  auto* owner = new Owner(&s.app, 100, 100);
  auto* pane = new FXMenuPane(owner);
  new FXMenuCommand(pane, u"&Quit\tCtrl+Q");
  ASSERT_TRUE(owner->getAccelTable()->hasAccel(MKUINT('q', CONTROLMASK)));
  s.app.create();
  pane->popup(nullptr, 5, 5);
  delete owner;  // the owner goes first; the pane keeps a stale owner
  pane->popdown();
  delete pane;  // must not reach into the deleted owner's table
  SUCCEED();
}

}  // namespace

namespace {

// Presses Escape from inside a running loop when its timer fires.
class Closer : public FXObject {
  FXDECLARE(Closer)
public:
  long onTimeout(FXObject*, FXSelector, void*) {
    fired++;
    screen->stroke(KEY_Escape);
    return 1;
  }
  Screen* screen = nullptr;
  int fired = 0;
};
const FXMapEntry CloserMap[] = {FXMAPTYPE(SEL_TIMEOUT, Closer::onTimeout)};
FXIMPLEMENT(Closer, FXObject, CloserMap, ARRAYNUMBER(CloserMap))

TEST(MenusPopup, APopupLoopTakesTheKeysAndEndsWhenThePopupCloses) {
  Screen s;
  Menu m(s);
  Closer closer;
  closer.screen = &s;
  m.pane->popup(nullptr, 20, 20);
  s.app.addTimeout(0, &closer, 1);
  s.app.runPopup(m.pane);
  EXPECT_EQ(closer.fired, 1);
  EXPECT_FALSE(m.pane->shown());
  EXPECT_EQ(s.app.getInvocation(), nullptr);
}

}  // namespace
