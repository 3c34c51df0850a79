// Text fields: a table of typed keys checks the text, cursor, anchor and the messages to the
// target (SEL_CHANGED per edit, SEL_COMMAND on Return and on leaving after an edit); the
// integer, real, column and read-only limits refuse edits; the pointer places the cursor
// and selects; cut, copy and paste go through the application's clipboard and selection
// between two created fields; a password field never gives its text to the selection, the
// clipboard or the screen; the cursor blinks by timer; the value messages are quiet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit/dc_fixture.h"
#include "tests/toolkit/xp_fixture.h"
#include "toolkit/FXDCWindow.h"
#include "toolkit/FXEvent.h"
#include "toolkit/FXImage.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXCheckButton.h"
#include "toolkit/FXShell.h"
#include "toolkit/FXTopWindow.h"
#include "toolkit/FXTextField.h"
#include "toolkit/fxkeys.h"

namespace {

class Recorder : public FXObject {
  FXDECLARE(Recorder)
public:
  long onMessage(FXObject*, FXSelector sel, void* ptr) {
    FXuint t = FXSELTYPE(sel);
    if (t == SEL_CHANGED) changes++;
    if (t == SEL_COMMAND) {
      commands++;
      if (ptr) lastText = *static_cast<FXWString*>(ptr);
    }
    return t == SEL_COMMAND ? answerCommands : 0;
  }
  int changes = 0, commands = 0;
  long answerCommands = 1;
  FXWString lastText;
};
const FXMapEntry RecorderMap[] = {FXMAPTYPES(SEL_COMMAND, SEL_CHANGED, Recorder::onMessage)};
FXIMPLEMENT(Recorder, FXObject, RecorderMap, ARRAYNUMBER(RecorderMap))

std::string utf8(const FXWString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A key: a symbol with its text (typed characters), or a symbol with modifiers.
struct Key {
  FXuint code;
  const char16_t* text;
  FXuint state;
};
Key ch(char16_t c) {
  static thread_local char16_t buf[64][2];
  static thread_local int next = 0;
  char16_t* b = buf[next++ % 64];
  b[0] = c, b[1] = 0;
  return {static_cast<FXuint>(c), b, 0};
}
Key key(FXuint code, FXuint state = 0) { return {code, u"", state}; }

// Fields in a shell of an application whose windows can be created.
struct Fields : ::testing::Test {
  Fields() { shell = new FXShell(&app, nullptr, 0, 0, 0, 300, 100); }
  ~Fields() override { delete shell; }
  FXTextField* field(FXuint opts = TEXTFIELD_NORMAL, FXint cols = 10) {
    auto* f = new FXTextField(shell, cols, &rec, 3, opts);
    f->position(0, 0, 200, 20);
    f->show();
    return f;
  }
  long press(FXWindow* w, const Key& k) {
    ev.code = static_cast<FXint>(k.code);
    ev.text = FXWString(k.text);
    ev.state = k.state;
    long r = w->handle((&app), FXSEL(SEL_KEYPRESS, 0), &ev);
    w->handle((&app), FXSEL(SEL_KEYRELEASE, 0), &ev);
    return r;
  }
  long mouse(FXWindow* w, FXuint type, FXint x, FXint clicks = 1, FXuint state = 0) {
    ev.win_x = x;
    ev.win_y = 10;
    ev.click_count = clicks;
    ev.state = state;
    return w->handle((&app), FXSEL(type, 0), &ev);
  }
  xpt::Screen screen;
  // The application is created before any window of the test is made.
  bool created = (screen.app.create(), true);
  FXApp& app = screen.app;
  FXShell* shell;
  Recorder rec;
  FXEvent ev;
};

TEST_F(Fields, TypingTable) {
  struct Case {
    const char* name;
    FXuint opts;
    const char16_t* start;
    std::vector<Key> keys;
    const char* text;
    FXint cursor, anchor;
    int changes;
  };
  const FXuint N = TEXTFIELD_NORMAL;
  const Case cases[] = {
      {"type", N, u"", {ch('a'), ch('b'), ch('c')}, "abc", 3, 3, 3},
      {"home then type", N, u"abc", {key(KEY_Home), ch('x')}, "xabc", 1, 1, 1},
      {"backspace", N, u"abcd", {key(KEY_Left), key(KEY_BackSpace)}, "abd", 2, 2, 1},
      {"backspace at the start", N, u"ab", {key(KEY_Home), key(KEY_BackSpace)}, "ab", 0, 0, 0},
      {"delete", N, u"abcd", {key(KEY_Home), key(KEY_Right), key(KEY_Delete)}, "acd", 1, 1, 1},
      {"delete at the end", N, u"ab", {key(KEY_Delete)}, "ab", 2, 2, 0},
      {"shift+left selects, typing replaces", N, u"abcd",
       {key(KEY_Left, SHIFTMASK), key(KEY_Left, SHIFTMASK), ch('Z')}, "abZ", 3, 3, 1},
      {"shift+home, backspace", N, u"abcd", {key(KEY_Left), key(KEY_Home, SHIFTMASK), key(KEY_BackSpace)},
       "d", 0, 0, 1},
      {"selection kept by shift+end", N, u"abcd", {key(KEY_Home), key(KEY_Right), key(KEY_End, SHIFTMASK)},
       "abcd", 4, 1, 0},
      {"plain motion drops the selection", N, u"abcd", {key(KEY_Left, SHIFTMASK), key(KEY_Left)},
       "abcd", 2, 2, 0},
      {"ctrl+a replaces all", N, u"abcd", {key(KEY_a, CONTROLMASK), ch('q')}, "q", 1, 1, 1},
      {"overstrike", N, u"xyz", {key(KEY_Home), key(KEY_Insert), ch('a'), ch('b')}, "abz", 2, 2, 2},
      {"overstrike past the end", TEXTFIELD_NORMAL | TEXTFIELD_OVERSTRIKE, u"x", {ch('a'), ch('b')},
       "xab", 3, 3, 2},
      {"words", N, u"one two", {key(KEY_Left, CONTROLMASK), key(KEY_Left, CONTROLMASK), ch('_')},
       "_one two", 1, 1, 1},
      {"integer", TEXTFIELD_NORMAL | TEXTFIELD_INTEGER, u"",
       {ch('1'), ch('a'), ch('2'), ch('-'), key(KEY_Home), ch('-')}, "-12", 1, 1, 3},
      {"real", TEXTFIELD_NORMAL | TEXTFIELD_REAL, u"",
       {ch('-'), ch('1'), ch('.'), ch('5'), ch('.'), ch('e'), ch('3')}, "-1.5e3", 6, 6, 6},
      {"limited to the columns", TEXTFIELD_NORMAL | TEXTFIELD_LIMITED, u"abcdefgh",
       {ch('i'), ch('j'), ch('k')}, "abcdefghij", 10, 10, 2},
      {"read-only", TEXTFIELD_NORMAL | TEXTFIELD_READONLY, u"ab",
       {ch('x'), key(KEY_BackSpace), key(KEY_Home), key(KEY_Delete)}, "ab", 0, 0, 0},
      {"surrogate pair moves and goes whole", N, u"a\U0001F600b",
       {key(KEY_Left), key(KEY_Left), key(KEY_Right), key(KEY_BackSpace)}, "ab", 1, 1, 1},
      {"control characters are not text", N, u"", {{0x1b, u"\x1b", 0}, {'x', u"x", ALTMASK}}, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.changes = rec.commands = 0;
    FXTextField* f = field(c.opts);
    f->setText(c.start);
    f->setFocus();
    for (const Key& k : c.keys) press(f, k);
    EXPECT_EQ(utf8(f->getText()), c.text);
    EXPECT_EQ(f->getCursorPos(), c.cursor);
    EXPECT_EQ(f->getAnchorPos(), c.anchor);
    EXPECT_EQ(rec.changes, c.changes);
    EXPECT_EQ(rec.commands, 0);
    delete f;
  }
}

TEST_F(Fields, ReturnAndFocusOutComplete) {
  FXTextField* f = field();
  FXTextField* other = field();
  f->setFocus();
  press(f, ch('a'));
  EXPECT_EQ(press(f, key(KEY_Return)), 1);  // the target took it
  EXPECT_EQ(rec.commands, 1);
  EXPECT_EQ(utf8(rec.lastText), "a");
  // Unchanged since: leaving sends nothing.
  other->setFocus();
  EXPECT_EQ(rec.commands, 1);
  f->setFocus();
  press(f, ch('b'));
  other->setFocus();
  EXPECT_EQ(rec.commands, 2);
  EXPECT_EQ(utf8(rec.lastText), "ab");
  // A Return the target refuses goes on (to the shell's default button).
  rec.answerCommands = 0;
  f->setFocus();
  EXPECT_EQ(press(f, key(KEY_Return)), 0);
  EXPECT_EQ(rec.commands, 3);
  // Tab and the vertical arrows are the shell's.
  EXPECT_EQ(press(f, key(KEY_Tab)), 0);
  EXPECT_EQ(press(f, key(KEY_Up)), 0);
  // Enter-only fields report no changes.
  FXTextField* e = field(TEXTFIELD_NORMAL | TEXTFIELD_ENTER_ONLY);
  e->setFocus();
  int before = rec.changes;
  press(e, ch('z'));
  EXPECT_EQ(rec.changes, before);
}

TEST_F(Fields, HotKeysPassThroughTheField) {
  fxsetKeysymLookup([](FXwchar c) -> FXuint { return c; });
  {
    FXTopWindow top(&app, u"t", 0, 0, 0, 200, 60);
    auto* f = new FXTextField(&top, 10, &rec, 3);
    auto* c = new FXCheckButton(&top, u"&Keep");
    f->setFocus();
    Key alt{'k', u"k", ALTMASK};
    EXPECT_EQ(press(&top, alt), 1);
    EXPECT_EQ(c->getCheck(), TRUE);
    EXPECT_FALSE(c->isPressed());  // the release reached the button too
    EXPECT_EQ(utf8(f->getText()), "");
  }
  fxsetKeysymLookup(nullptr);
}

TEST_F(Fields, LongTextScrollsToTheCursor) {
  FXTextField* f = field();
  f->position(0, 0, 40, 20);  // 32 pixels inside: five letters of the test font
  f->setText(u"abcdefghijklmnopqrst");
  EXPECT_TRUE(f->isPosVisible(20));
  EXPECT_FALSE(f->isPosVisible(0));
  f->setFocus();
  press(f, key(KEY_Home));
  EXPECT_TRUE(f->isPosVisible(0));
  EXPECT_FALSE(f->isPosVisible(20));
  // The pointer finds characters where they are drawn after scrolling.
  press(f, key(KEY_End));
  mouse(f, SEL_LEFTBUTTONPRESS, f->coord(18));
  mouse(f, SEL_LEFTBUTTONRELEASE, f->coord(18));
  EXPECT_EQ(f->getCursorPos(), 18);
}

TEST_F(Fields, PointerPlacesAndSelects) {
  // Frame 2 + padding 2: the text starts at x 4; the test font's letters are 6 wide.
  FXTextField* f = field(FXuint(TEXTFIELD_NORMAL) | JUSTIFY_LEFT);
  shell->create();
  f->setText(u"abcd efgh");
  mouse(f, SEL_LEFTBUTTONPRESS, 4 + 6 * 2 + 2);  // nearer the boundary after "ab"
  EXPECT_TRUE(f->hasFocus());
  EXPECT_EQ(f->getCursorPos(), 2);
  mouse(f, SEL_MOTION, 4 + 6 * 4 - 1);
  mouse(f, SEL_LEFTBUTTONRELEASE, 4 + 6 * 4 - 1);
  EXPECT_EQ(f->getAnchorPos(), 2);
  EXPECT_EQ(f->getCursorPos(), 4);
  EXPECT_EQ(utf8(f->getSelectedText()), "cd");
  EXPECT_TRUE(f->hasSelection());  // the primary selection is the field's
  // Shift+click extends; a double click takes the word.
  mouse(f, SEL_LEFTBUTTONPRESS, 500, 1, SHIFTMASK);
  mouse(f, SEL_LEFTBUTTONRELEASE, 500);
  EXPECT_EQ(utf8(f->getSelectedText()), "cd efgh");
  mouse(f, SEL_LEFTBUTTONPRESS, 4 + 6 * 1, 2);
  mouse(f, SEL_LEFTBUTTONRELEASE, 4 + 6 * 1);
  EXPECT_EQ(utf8(f->getSelectedText()), "abcd");
  mouse(f, SEL_LEFTBUTTONPRESS, 0, 3);
  EXPECT_EQ(utf8(f->getSelectedText()), "abcd efgh");
  // Motion without a press selects nothing.
  mouse(f, SEL_LEFTBUTTONRELEASE, 0);
  mouse(f, SEL_LEFTBUTTONPRESS, 4);
  mouse(f, SEL_LEFTBUTTONRELEASE, 4);
  mouse(f, SEL_MOTION, 40);
  EXPECT_FALSE(f->hasSelectedText());
}

TEST_F(Fields, ClipboardAndSelectionBetweenFields) {
  FXTextField* a = field();
  FXTextField* b = field();
  shell->create();
  a->setText(u"hello world");
  b->setText(u"");
  a->setFocus();
  press(a, key(KEY_Home));
  for (int i = 0; i < 5; ++i) press(a, key(KEY_Right, SHIFTMASK));
  press(a, key(KEY_c, CONTROLMASK));
  EXPECT_TRUE(a->hasClipboard());
  b->setFocus();
  press(b, key(KEY_v, CONTROLMASK));
  EXPECT_EQ(utf8(b->getText()), "hello");
  // Cut: the text leaves a, the clipboard holds it.
  a->setFocus();
  press(a, key(KEY_End));
  press(a, key(KEY_Left, CONTROLMASK | SHIFTMASK));
  press(a, key(KEY_x, CONTROLMASK));
  EXPECT_EQ(utf8(a->getText()), "hello ");
  b->setFocus();
  press(b, key(KEY_Insert, SHIFTMASK));
  EXPECT_EQ(utf8(b->getText()), "helloworld");
  // The primary selection: selected in a, pasted into b by the middle button.
  press(a, key(KEY_a, CONTROLMASK));
  EXPECT_TRUE(a->hasSelection());
  b->setText(u"");
  mouse(b, SEL_MIDDLEBUTTONPRESS, 4);
  EXPECT_EQ(utf8(b->getText()), "hello ");
  // A pasted text keeps its first line only.
  a->setText(u"one\ntwo");
  a->selectAll();
  press(a, key(KEY_c, CONTROLMASK));
  b->setText(u"");
  b->pasteClipboard();
  EXPECT_EQ(utf8(b->getText()), "one");
}

TEST_F(Fields, PasswordNeverLeavesTheField) {
  FXTextField* plain = field();
  FXTextField* pw = field(TEXTFIELD_NORMAL | TEXTFIELD_PASSWD);
  FXTextField* sink = field();
  shell->create();
  plain->setText(u"public");
  plain->selectAll();
  plain->copySelection();
  ASSERT_TRUE(plain->hasClipboard());

  pw->setFocus();
  for (char16_t c : std::u16string(u"s3cret")) press(pw, ch(c));
  EXPECT_EQ(utf8(pw->getText()), "s3cret");
  EXPECT_EQ(utf8(pw->shownText()), "******");
  press(pw, key(KEY_a, CONTROLMASK));
  EXPECT_TRUE(pw->hasSelectedText());
  EXPECT_FALSE(pw->hasSelection());  // never the primary selection's owner
  EXPECT_TRUE(pw->getSelectedText().isEmpty());
  press(pw, key(KEY_c, CONTROLMASK));
  press(pw, key(KEY_Insert, CONTROLMASK));
  press(pw, key(KEY_x, CONTROLMASK));
  press(pw, key(KEY_Delete, SHIFTMASK));
  EXPECT_EQ(utf8(pw->getText()), "s3cret");  // a refused cut deletes nothing
  EXPECT_FALSE(pw->hasClipboard());
  sink->pasteClipboard();
  EXPECT_EQ(utf8(sink->getText()), "public");
  // Asked directly, it answers nothing.
  FXEvent req;
  req.target = FXWindow::textType;
  EXPECT_EQ(pw->handle(sink, FXSEL(SEL_SELECTION_REQUEST, 0), &req), 0);
  EXPECT_EQ(pw->handle(sink, FXSEL(SEL_CLIPBOARD_REQUEST, 0), &req), 0);
  // Word selection shows nothing of the text's shape: the whole field is one word.
  pw->setText(u"a b");
  mouse(pw, SEL_LEFTBUTTONPRESS, 5, 2);
  EXPECT_EQ(pw->getAnchorPos(), 0);
  EXPECT_EQ(pw->getCursorPos(), 3);
  // A field that turns into a password field withdraws what it offered.
  plain->setText(u"token");
  plain->selectAll();
  plain->copySelection();
  ASSERT_TRUE(plain->hasSelection());
  ASSERT_TRUE(plain->hasClipboard());
  plain->setTextStyle(TEXTFIELD_PASSWD);
  EXPECT_FALSE(plain->hasSelection());
  EXPECT_FALSE(plain->hasClipboard());
  sink->setText(u"");
  sink->pasteClipboard();
  EXPECT_EQ(utf8(sink->getText()), "");
}

// A password's keystrokes are not left in the event they came in, nor in a string that
// goes away: wipe overwrites the characters where the string keeps them, short strings
// (inside the object) and long ones (on the heap) alike.
TEST_F(Fields, PasswordKeystrokesAreWiped) {
  FXTextField* plain = field();
  FXTextField* pw = field(TEXTFIELD_NORMAL | TEXTFIELD_PASSWD);
  shell->create();
  ev.code = 'k';
  ev.text = FXWString(u"k");
  ev.state = 0;
  plain->handle(&app, FXSEL(SEL_KEYPRESS, 0), &ev);
  EXPECT_EQ(utf8(ev.text), "k");
  ev.text = FXWString(u"q");
  pw->handle(&app, FXSEL(SEL_KEYPRESS, 0), &ev);
  EXPECT_TRUE(ev.text.isEmpty());
  EXPECT_EQ(utf8(pw->getText()), "q");
  press(pw, key(KEY_BackSpace));
  EXPECT_EQ(utf8(pw->getText()), "");

  for (const char16_t* secret : {u"s3cret", u"a passphrase much longer than a short buffer"}) {
    FXWString s(secret);
    const FXint n = s.length();
    const char16_t* kept = s.getBuffer();
    s.wipe();
    EXPECT_TRUE(s.isEmpty());
    EXPECT_EQ(s.getBuffer(), kept) << "wiped where it was kept";
    for (FXint i = 0; i < n; ++i) EXPECT_EQ(kept[i], 0) << i;
  }
}

TEST_F(Fields, ValueMessagesAndBlink) {
  FXTextField* f = field();
  FXWString s(u"42");
  f->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &s);
  FXint v = 0;
  f->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &v);
  EXPECT_EQ(v, 42);
  v = 123456;
  f->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &v);
  EXPECT_EQ(utf8(f->getText()), "123456");  // no digit grouping: it stays a valid integer
  FXdouble r = 2.5;
  f->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETREALVALUE), &r);
  r = 0;
  f->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETREALVALUE), &r);
  EXPECT_EQ(r, 2.5);
  FXWString got;
  f->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &got);
  EXPECT_EQ(utf8(got), "2.5");
  EXPECT_EQ(rec.changes + rec.commands, 0);
  EXPECT_EQ(f->getCursorPos(), 3);

  const FXSelector blink = FXSEL(SEL_TIMEOUT, FXTextField::ID_BLINK);
  f->setFocus();
  EXPECT_TRUE((&app)->hasTimeout(f, blink));
  EXPECT_TRUE(f->getFlags() & FLAG_CARET);
  f->handle((&app), blink, nullptr);
  EXPECT_FALSE(f->getFlags() & FLAG_CARET);
  EXPECT_TRUE((&app)->hasTimeout(f, blink));
  f->handle((&app), blink, nullptr);
  EXPECT_TRUE(f->getFlags() & FLAG_CARET);
  f->killFocus();
  EXPECT_FALSE((&app)->hasTimeout(f, blink));
  EXPECT_FALSE(f->getFlags() & FLAG_CARET);
  delete f;
  EXPECT_FALSE((&app)->hasTimeout(f, blink));
}

const FXColor kBack = 0xffffffffu, kText = 0xff000000u;

std::vector<FXColor> painted(FXApp* app, FXuint opts, const char16_t* text) {
  FXShell top(app, nullptr, 0, 0, 0, 60, 16);
  auto* f = new FXTextField(&top, 5, nullptr, 0, opts);
  f->setBackColor(kBack);
  f->setTextColor(kText);
  f->setShadowColor(0xff999999u);
  f->setBorderColor(0xff000000u);
  f->setText(text);
  f->position(0, 0, 60, 16);
  f->layout();
  FXImage image(app, nullptr, IMAGE_OWNED | IMAGE_KEEP, 60, 16);
  image.create();
  {
    FXDCWindow dc(&image);
    f->paint(dc, 0, 0, 60, 16);
  }
  return tkd::pixels_of(image);
}

TEST(TextFieldPaint, HiddenTextIsNeverDrawnAt8Bits) {
  tkd::Drawing d(8, 0);
  d.app()->create();
  auto hidden = painted(d.app(), TEXTFIELD_NORMAL | TEXTFIELD_PASSWD, u"ab");
  auto stars = painted(d.app(), TEXTFIELD_NORMAL, u"**");
  auto shown = painted(d.app(), TEXTFIELD_NORMAL, u"ab");
  EXPECT_EQ(hidden, stars);
  EXPECT_NE(hidden, shown);
  // The stock double-sunken frame: shadow, then border at the top left.
  EXPECT_EQ(shown[0], 0x999999u);
  EXPECT_EQ(shown[61], 0u);
  // Text pixels inside, the background around them.
  int text = 0;
  for (FXint y = 4; y < 12; ++y)
    for (FXint x = 4; x < 20; ++x) text += shown[size_t(y) * 60 + x] == 0u;
  EXPECT_GT(text, 5);
  EXPECT_EQ(shown[size_t(8) * 60 + 50], 0xffffffu);
}

}  // namespace
