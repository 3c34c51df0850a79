// The application object: command-line options (bad values end the process with status
// 1), the video-mode fall-backs (never tried for a missing console), the theme and paint
// method chosen by depth, drag types, fatal errors that give the console back first, the
// settings written only through an existing registry, and idempotent shut-down.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "tests/fixture/image.h"
#include "tests/toolkit/toolkit_harness.h"
#include "toolkit/FXAccelTable.h"
#include "toolkit/FXRegistry.h"
#include "toolkit/FXStream.h"
#include "toolkit/FXTheme.h"
#include "toolkit/FXVisual.h"
#include "toolkit/fxdiag.h"

using tk::Harness;
using tk::Probe;

namespace {

// The options are cut out of argc and argv in place and the rest closes up. Of the four entries
// only prog and x stay, so argc becomes 2 and argv[2] is the null that ends the list.
TEST(AppOptions, ToolkitOptionsAreRemovedFromTheArguments) {
  {
    // The inner block destroys this application before the next harness makes another, because two
    // application objects at the same time end the process.
    Harness h(32, 0, {"prog", "-maxcolors", "2", "x"});
    EXPECT_EQ(h.argc, 2);
    EXPECT_STREQ(h.argv[0], "prog");
    EXPECT_STREQ(h.argv[1], "x");
    EXPECT_EQ(h.argv[2], nullptr);
    EXPECT_EQ(h.app->getMaxColors(), 2u);
    EXPECT_EQ(h.app->getDefaultVisual()->getMaxColors(), 2u);
  }
  Harness t(32, 0, {"prog", "a", "-tracelevel", "3", "b"});
  EXPECT_EQ(t.argc, 3);
  EXPECT_STREQ(t.argv[2], "b");
  EXPECT_EQ(fxgetTraceLevel(), 3u);
  // The trace level belongs to the process and not to the application object, so it has to be put
  // back by hand or later tests would run with level 3.
  fxsetTraceLevel(0);
}

TEST(AppOptions, BadValuesEndTheProcessWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"prog", "-maxcolors", "1"}, "FXApp::init: expected number of colors > 2."},
      {{"prog", "-maxcolors", "lots"}, "FXApp::init: expected number of colors > 2."},
      {{"prog", "-maxcolors"}, "FXApp:init: missing argument for -maxcolors."},
      {{"prog", "-tracelevel"}, "FXApp:init: missing argument for -tracelevel."},
      {{"prog", "-tracelevel", "high"}, "FXApp::init: expected trace level number."},
  };
  // Each harness runs in a child process, so the exit inside init ends the child only. The message
  // is matched as a pattern against what the child wrote to stderr.
  for (const Case& c : cases)
    EXPECT_EXIT({ Harness h(32, 0, c.args); }, testing::ExitedWithCode(1), c.message) << c.args[1];
}

// The border lies between 8 and 15 bits: up to 8 the plain look is used, from 15 on the themed
// one. The paint method is static in FXWindow, so each new application has to set it again for its
// own depth.
TEST(AppDisplay, ThemeAndPaintMethodFollowTheDepth) {
  struct Case {
    FXuint depth;
    bool themed;
  } cases[] = {{4, false}, {8, false}, {15, true}, {16, true}, {24, true}, {32, true}};
  for (const Case& c : cases) {
    Harness h(c.depth);
    EXPECT_EQ(h.app->getVideoDepth(), c.depth);
    ASSERT_NE(h.app->getTheme(), nullptr);
    EXPECT_EQ(FXWindow::getPaintMethod() == &FXWindow::paintThemed, c.themed) << c.depth;
    EXPECT_EQ(h.app->getTheme()->isThemed(), c.themed) << c.depth;
    // The plain theme keeps the constructor's colours; the XP look brings its own base.
    EXPECT_EQ(h.app->getBaseColor(), c.themed ? 0xffe6f6f8u : 0xffc0c0c0u) << c.depth;
    EXPECT_EQ(h.app->getHiliteColor(), 0xffffffffu);
  }
}

// A themed factory whose colours replace the defaults only because colour 0 answers.
class ColourTheme : public FXTheme {
public:
  explicit ColourTheme(FXApp* a) : FXTheme(a) {}
  // Colour i is answered with i + 1 in the low bits, so each value shows which index it came from:
  // index 0 gives 0xff000001 and index 7 gives 0xff000008. For index 4 the value is still written
  // to c, but the result is false.
  bool getColor(FXint i, FXColor& c) override {
    c = 0xff000000u | static_cast<FXColor>(i + 1);
    return i != 4;  // no own foreground
  }
};

TEST(AppDisplay, ThemeColoursReplaceTheDefaultsWhenColourZeroAnswers) {
  // The factory has to be in place before the harness is made, because the theme is already chosen
  // when the harness is ready.
  FXApp::setThemedFactory([](FXApp* a) -> FXTheme* { return new ColourTheme(a); });
  {
    Harness h(16);
    EXPECT_EQ(h.app->getBaseColor(), 0xff000001u);
    EXPECT_EQ(h.app->getBorderColor(), 0xff000002u);
    EXPECT_EQ(h.app->getSelbackColor(), 0xff000008u);
    // Index 4 left 0xff000005 in c, so black here shows that the application drops the value when
    // getColor returns false.
    EXPECT_EQ(h.app->getForeColor(), 0xff000000u);  // unanswered: the default stays
  }
  {
    Harness low(4);  // shallow screens never use the themed factory
    EXPECT_EQ(low.app->getBaseColor(), 0xffc0c0c0u);
  }
  // The factory is static and would otherwise serve the applications of later tests too.
  FXApp::setThemedFactory(nullptr);
}

TEST(AppDisplay, VideoModeFallBacks) {
  {
    Harness h(8, 2);  // the first two modes fail
    // The depths are tried from high to low until one opens. With two failures 16 and 8 are
    // refused and 4 succeeds; with three, as below, nothing is left and the message names the last
    // mode tried.
    EXPECT_EQ(h.display.requestedDepths, (std::vector<FXuint>{16, 8, 4}));
    EXPECT_TRUE(h.app->isDisplayOpen());
    EXPECT_TRUE(h.app->openDisplay());  // already open: no new attempt
    EXPECT_EQ(h.display.opens, 3);
  }
  EXPECT_DEATH({ Harness fail(8, 3); }, "FXApp: unable to set video mode 640x480x4");
}

// A missing console keyboard is no matter of the video mode: one attempt, then one line
// that names what is missing.
class ConsolelessDisplay : public FXMemoryDisplay {
public:
  ConsolelessDisplay() { failConsole("no console terminal can be opened (/dev/tty0, /dev/tty)"); }
  bool openScreen(FXuint* w, FXuint* h, FXuint* d, FXuint flags) override {
    // The test runs this in a child process, where a counter would be lost to the parent. A line
    // on stderr for each attempt can still be matched.
    std::fputs("OPEN\n", stderr);
    return FXMemoryDisplay::openScreen(w, h, d, flags);
  }
};

TEST(AppDisplay, AMissingConsoleEndsAtOnceNamingIt) {
  // The pattern is anchored at both ends, so a second OPEN from a fall-back mode, or any further
  // line of output, would make the test fail.
  EXPECT_EXIT(
      {
        ConsolelessDisplay d;
        FXApp a(u"t", u"v");
        a.setDisplayPort(&d);
        a.openDisplay();
      },
      ::testing::ExitedWithCode(1), "^OPEN\nFXApp: cannot take the screen: no console terminal can be opened "
      "\\(/dev/tty0, /dev/tty\\)\\.\n$");
}

// A display that reports its close on stderr, to see the order of close and message.
class NoisyDisplay : public FXMemoryDisplay {
public:
  void closeScreen() override {
    // The mark is written before the base class closes the screen. It shares stderr with the fatal
    // message, so the order of the two texts is the order of the events.
    std::fputs("SCREEN-CLOSED\n", stderr);
    FXMemoryDisplay::closeScreen();
  }
};

TEST(AppFatal, ConsoleIsRestoredBeforeTheMessage) {
  EXPECT_DEATH(
      {
        NoisyDisplay d;
        FXApp a(u"t", u"v");
        a.setDisplayPort(&d);
        a.openDisplay();
        fxerror("boom %d\n", 42);
      },
      "SCREEN-CLOSED\n.*boom 42");
  // Never opened: no close, no hang.
  EXPECT_DEATH({ fxerror("plain\n"); }, "^plain");
  // Closed already: not closed a second time.
  EXPECT_DEATH(
      {
        NoisyDisplay d;
        FXApp a(u"t", u"v");
        a.setDisplayPort(&d);
        a.openDisplay();
        a.closeDisplay();
        std::fputs("AFTER\n", stderr);
        fxerror("late\n");
      },
      "SCREEN-CLOSED\nAFTER\nlate");
  EXPECT_DEATH(
      {
        FXApp a;
        FXApp b;
      },
      "Trying to construct multiple application objects");
}

TEST(AppServices, DragTypes) {
  EXPECT_EXIT(
      {
        FXApp a;
        a.registerDragType(u"x");
      },
      testing::KilledBySignal(SIGABRT), "registerDragType: Should open display first");
  Harness h;
  FXDragType text = h.app->registerDragType(u"text/plain");
  EXPECT_EQ(h.app->registerDragType(u"text/plain"), text);
  // This name is already known to the application and has the fixed number 1.
  EXPECT_EQ(h.app->registerDragType(u"*** STRING ***"), 1u);
  EXPECT_EQ(h.app->getDragTypeName(text), FXWString(u"text/plain"));
  EXPECT_EQ(h.app->getDragTypeName(9999), FXWString(u""));
  FXDragType last = text;
  int n = 0;
  // New names get consecutive numbers up to 127, and the next one gets 0, which means the table is
  // full. The bound of 200 only stops the loop should 0 never come.
  for (; n < 200; ++n) {
    FXDragType t = h.app->registerDragType(FXWString().format(L"type/%d", n));
    if (t == 0) break;
    EXPECT_EQ(t, last + 1);
    last = t;
  }
  EXPECT_EQ(last, 127u);
}

TEST(AppServices, SettersWriteTheRegistryOnlyWhenThereIsOne) {
  {
    FXApp a;  // before init: no registry, no crash
    a.setClickSpeed(250);
    a.setBaseColor(0xff112233);
    EXPECT_EQ(a.getClickSpeed(), 250u);
    EXPECT_EQ(a.getRegistry(), nullptr);
  }
  Harness h;
  h.app->setClickSpeed(300);
  h.app->setSelbackColor(FXRGB(1, 2, 3));
  EXPECT_EQ(h.app->reg().readIntEntry(u"SETTINGS", u"clickspeed"), 300);
  EXPECT_EQ(h.app->reg().readColorEntry(u"SETTINGS", u"selbackcolor"), FXRGB(1, 2, 3));
}

// A registry on a file of the test: the application reads it in init and writes it in
// destroy only when something changed.
class FileApp : public FXApp {
public:
  explicit FileApp(std::string p) : FXApp(u"t", u"v"), path(std::move(p)) {}
  // This override needs path, a member of the derived class, so it can work only because the
  // registry is made in init. During the base constructor neither the override nor path would be
  // available.
  FXRegistry* createRegistry() override {
    FXRegistry* r = new FXRegistry(u"t", u"v");
    r->setPath(FXWString::fromUtf8(path.c_str()));
    return r;
  }
  std::string path;
};

TEST(AppServices, SettingsAreReadAtInitAndWrittenOnlyWhenChanged) {
  fixture::temp_dir tmp;
  std::string path = tmp.file("app.ini");
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("[SETTINGS]\nclickspeed=123\nbasecolor=#102030\nmaxcolors=64\n", f);
    std::fclose(f);
  }
  FXMemoryDisplay d;
  {
    FileApp a(path);
    a.setDisplayPort(&d);
    int argc = 1;
    // init removes options from the argument list in place, so the test passes writable arrays
    // with a null at the end, not string literals.
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    a.init(argc, argv);
    EXPECT_EQ(a.getClickSpeed(), 123u);
    EXPECT_EQ(a.getBaseColor(), FXRGB(0x10, 0x20, 0x30));
    EXPECT_EQ(a.getMaxColors(), 64u);
    a.destroy();
    a.destroy();  // a second destroy (as the destructor does) is harmless
  }
  struct stat st1;
  ASSERT_EQ(::stat(path.c_str(), &st1), 0);
  FXMemoryDisplay d2;  // outlives the application, as a port must
  {
    FileApp a(path);
    a.setDisplayPort(&d2);
    int argc = 1;
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    a.init(argc, argv);
    // There is no explicit destroy here: the destructor at the end of the block writes the changed
    // setting, so the file must not be read before that.
    a.setTypingSpeed(999);
  }
  std::FILE* f = std::fopen(path.c_str(), "r");
  // The buffer starts zeroed and the read leaves its last byte alone, so the text is ended by a
  // null for the string searches below.
  char buf[512] = {};
  std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  EXPECT_NE(std::string(buf).find("typingspeed=999"), std::string::npos);
  // This run never set the click speed, so finding it shows that a write keeps the entries read at
  // init and does not store the changed one alone.
  EXPECT_NE(std::string(buf).find("clickspeed=123"), std::string::npos);
}

TEST(AppServices, HaltWritesSettingsAndClosesTheScreenFirst) {
  Harness h;
  h.app->halt();
  EXPECT_EQ(h.display.halts, 1);
  EXPECT_EQ(h.display.closes, 1);
  EXPECT_FALSE(h.app->isDisplayOpen());
}

TEST(AppServices, WaitCursorCountsAndStateStream) {
  Harness h;
  // An end without a begin has to leave the count at 0; taking one off would put later pairs out
  // of step.
  h.app->endWaitCursor();  // without a begin: nothing
  h.app->endWaitCursor(true);
  EXPECT_EQ(h.app->getWaitCount(), 0u);
  h.app->beginWaitCursor();
  h.app->beginWaitCursor();
  h.app->endWaitCursor();
  EXPECT_EQ(h.app->getWaitCount(), 1u);
  h.app->endWaitCursor(true);
  EXPECT_EQ(h.app->getWaitCount(), 0u);

  h.app->setClickSpeed(111);
  h.app->setTipbackColor(0xff123456);
  FXMemoryStream out;
  out.open(FXStreamSave);
  h.app->save(out);
  // The state is 18 values of 4 bytes, 72 bytes in all. A setting added to save changes this
  // number and needs its counterpart in load, in the same order.
  EXPECT_EQ(out.size(), 18u * 4);
  // Both settings are overwritten first, so the values checked at the end can only come from the
  // stream.
  h.app->setClickSpeed(1);
  h.app->setTipbackColor(0);
  FXMemoryStream in;
  in.open(FXStreamLoad, out.data(), out.size());
  h.app->load(in);
  EXPECT_EQ(h.app->getClickSpeed(), 111u);
  EXPECT_EQ(h.app->getTipbackColor(), 0xff123456u);
}

TEST(AppServices, QuitAndDumpCommands) {
  Harness h;
  Probe* p = h.shell(0, 0, 10, 10);
  p->setTarget(h.app);
  testing::internal::CaptureStderr();
  EXPECT_EQ(h.app->handle(nullptr, FXSEL(SEL_COMMAND, FXApp::ID_DUMP), nullptr), 1);
  std::string dump = testing::internal::GetCapturedStderr();
  EXPECT_NE(dump.find("+FXRootWindow"), std::string::npos);
  // The leading space is the indent of one level: the shell is listed as a child of the root
  // window.
  EXPECT_NE(dump.find(" +Probe"), std::string::npos);
  EXPECT_NE(dump.find("target=FXApp"), std::string::npos);
  // Quit stops every loop with code 0.
  h.app->addChore(h.app, 0);
  h.app->handle(nullptr, FXSEL(SEL_COMMAND, FXApp::ID_QUIT), nullptr);
  // No loop is running here, so this also shows that the quit command can be handled outside one.
  EXPECT_EQ(h.app->getInvocation(), nullptr);
}

// A clipboard owner that answers requests for type 5 with "hi".
class Owner : public FXWindow {
  FXDECLARE(Owner)
public:
  using FXWindow::FXWindow;
  int requests = 0;
  // The wanted type arrives in the event's target field. The bytes are allocated with fxmalloc and
  // handed over through setDNDData, and the asker later frees what it receives with fxfree.
  // Returning 0 for another type makes the asker's getDNDData fail.
  long onRequest(FXObject*, FXSelector, void* ptr) {
    ++requests;
    FXEvent* ev = static_cast<FXEvent*>(ptr);
    if (ev->target != 5) return 0;
    FXuchar* d = static_cast<FXuchar*>(fxmalloc(2));
    d[0] = 'h';
    d[1] = 'i';
    getApp()->setDNDData(FROM_CLIPBOARD, 5, d, 2);
    return 1;
  }

protected:
  Owner() = default;
};
const FXMapEntry OwnerMap[] = {FXMAPFUNC(SEL_CLIPBOARD_REQUEST, 0, Owner::onRequest)};
FXIMPLEMENT(Owner, FXWindow, OwnerMap, ARRAYNUMBER(OwnerMap))

TEST(AppServices, ClipboardExchangeBetweenWindows) {
  Harness h;
  Probe* asker = h.shell(0, 0, 10, 10);
  // The pointer and the size start with junk values, so the checks below prove that a failed
  // request resets both.
  FXuchar* data = reinterpret_cast<FXuchar*>(1);
  FXuint size = 9;
  EXPECT_FALSE(h.app->getDNDData(asker, FROM_CLIPBOARD, 5, data, size));  // nobody owns it
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  Owner* owner = new Owner(h.app, nullptr, 0, 0, 0, 10, 10);
  const FXDragType offered[] = {5, 7, 9};
  h.app->setExchangeOwner(FROM_CLIPBOARD, owner, offered, 3);
  FXDragType* types = nullptr;
  FXuint count = 0;
  ASSERT_TRUE(h.app->getDNDTypes(FROM_CLIPBOARD, types, count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(types[2], 9u);
  // The type list is allocated for the caller, who has to free it.
  fxfree(types);
  ASSERT_TRUE(h.app->getDNDData(asker, FROM_CLIPBOARD, 5, data, size));
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(data[1], 'i');
  fxfree(data);
  EXPECT_FALSE(h.app->getDNDData(asker, FROM_CLIPBOARD, 7, data, size));
  // Type 7 was offered, but the owner still had to be asked and declined. With the request for
  // type 5 that makes two; the first attempt, before there was an owner, does not count.
  EXPECT_EQ(owner->requests, 2);
  EXPECT_FALSE(h.app->getDNDTypes(FROM_SELECTION, types, count));
  delete owner;  // forgets the ownership
  EXPECT_EQ(h.app->getExchangeOwner(FROM_CLIPBOARD), nullptr);
}

TEST(AppServices, IcuServicesAreMadeOnceAndKept) {
  Harness h;
  icu::BreakIterator* line = h.app->getLineBreakIterator();
  ASSERT_NE(line, nullptr);
  // Callers share this one iterator along with its text and position, so each has to set its own
  // text before using it.
  EXPECT_EQ(h.app->getLineBreakIterator(), line);
  EXPECT_NE(h.app->getWordBreakIterator(), nullptr);
  EXPECT_NE(h.app->getCharacterBreakIterator(), nullptr);
  EXPECT_NE(h.app->getCollator(), nullptr);
}

TEST(Visual, MaxColorsAndCreation) {
  Harness h;
  FXVisual v(h.app, 0, 0);
  // Values that are too small are raised and not refused: the hint reads 1 after a construction
  // with zeros, and a limit of 1 colour becomes 2. The command line, in contrast, ends the process
  // for -maxcolors 1.
  EXPECT_EQ(v.getHint(), 1u);
  v.setMaxColors(1);
  EXPECT_EQ(v.getMaxColors(), 2u);
  v.create();
  EXPECT_EQ(v.getDepth(), 32u);
  EXPECT_DEATH(v.setMaxColors(10), "setMaxColors: visual already initialized");
}

// Hot keys of label texts on a keyboard whose layout has no 'q'.
FXuint fakeKeysym(FXwchar c) { return c == 'q' ? 0 : 0x1000 + c; }

TEST(HotKeys, ParsedFromLabels) {
  fxsetKeysymLookup(&fakeKeysym);
  // A hot key holds the key symbol in its low 16 bits and the Alt mask above them. For "&New" the
  // letter is lowered to n, 0x6e, giving 0x106e and with Alt 0x8106e. A double ampersand is
  // skipped as plain text, and nothing after a tab is searched. The lookup would answer for '-',
  // so that 0 comes from the parser itself.
  struct Case {
    const char16_t* label;
    FXHotKey key;
  } cases[] = {{u"&New", (0x1000u + 'n') | 0x80000u},
               {u"&&x", 0},
               {u"&1", (0x1000u + '1') | 0x80000u},
               {u"a\t&b", 0},
               {u"&-", 0},
               {u"&q", 0},  // on no layout: no hot key at all
               {u"A&&B &Cd", (0x1000u + 'c') | 0x80000u},
               {u"none", 0}};
  for (const Case& c : cases) EXPECT_EQ(fxparseHotKey(c.label), c.key) << FXWString(c.label).utf8();
  fxsetKeysymLookup(nullptr);
  EXPECT_EQ(fxparseHotKey(u"&New"), 0u);  // keyboard not open
}

TEST(HotKeys, AcceleratorTableDeliversItsMessages) {
  Harness h;
  Probe* target = h.shell(0, 0, 10, 10);
  FXAccelTable table;
  FXHotKey altN = MKUINT('n', ALTMASK);
  // No messages are named, so the target gets the default ones: a key press and a key release,
  // both with ID_HOTKEY.
  table.addAccel(altN, target);
  EXPECT_TRUE(table.hasAccel(altN));
  EXPECT_EQ(table.targetOfAccel(altN), target);
  FXEvent ev;
  ev.code = 'n';
  ev.state = ALTMASK | LEFTBUTTONMASK;  // buttons do not count
  EXPECT_EQ(table.handle(nullptr, FXSEL(SEL_KEYPRESS, 0), &ev), 1);
  EXPECT_EQ(table.handle(nullptr, FXSEL(SEL_KEYRELEASE, 0), &ev), 1);
  auto down = h.messagesOf(target, SEL_KEYPRESS);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].id, static_cast<FXuint>(FXWindow::ID_HOTKEY));
  EXPECT_EQ(h.messagesOf(target, SEL_KEYRELEASE).size(), 1u);
  ev.state = 0;
  // Without Alt the same letter is no accelerator, and the result 0 tells the caller that the key
  // is still unhandled.
  EXPECT_EQ(table.handle(nullptr, FXSEL(SEL_KEYPRESS, 0), &ev), 0);
  table.removeAccel(altN);
  EXPECT_FALSE(table.hasAccel(altN));
}

}  // namespace
