// The console keyboard on a pty with a fake console answering the console ioctls: the
// terminal fallback, the exact mode changes of init and their restoration in order, no
// write-back after a failed init, the refusals (no terminal, a console owned by a
// display server, a terminal that is no console) naming what is missing, raw key bytes
// (three-byte key numbers skipped), a non-blocking key test, Ctrl+Alt+Fn console
// switching with the release and return handshake, and the console restore on a fatal
// signal.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "graphics/cursor.h"
#include "graphics/linux_keyboard.h"
#include "graphics/platform_emu.h"
#include "graphics/vt_switch.h"
#include "kbd_fixture.h"
#include "platform_guard.h"

using namespace grtest;

namespace {

class Pty {
 public:
  Pty()
  {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    slavePath = ::ptsname(master);
    // Our own descriptor on the slave keeps it open and lets the test read its termios.
    slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty()
  {
    ::close(slave);
    ::close(master);
  }
  void send(std::initializer_list<uint8_t> bytes)
  {
    for (uint8_t b : bytes) ASSERT_EQ(::write(master, &b, 1), 1);
    ::tcdrain(master);
    ::usleep(2000);  // let the line discipline pass them on
  }
  termios attrs() const
  {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  int master = -1, slave = -1;
  std::string slavePath;
};

class ConsoleKeyboard : public ::testing::Test {
 protected:
  void SetUp() override
  {
    layout_bytes() = serialise({fixture_layout(u"one")});
    layout_missing() = false;
    GrSmartKeyboard::open_layout_file = open_fixture_layouts;
    gr_emulate_bell_and_halt();
    console = gr_emulate_console(pty.slavePath.c_str());
    console->leds = GR_LED_NUM;
  }
  void TearDown() override
  {
    close_keyboard();
  }
  // Presses and releases through the terminal, returning the texts of the events.
  GrEvent next()
  {
    GrEvent e;
    for (int i = 0; i < 8; ++i) {
      if (!keyboard->keyPending()) break;
      keyboard->readKey(&e);
      if (e.keysym) return e;
    }
    return GrEvent{};
  }
  Pty pty;
  GrFakeConsole* console = nullptr;
};

TEST_F(ConsoleKeyboard, InitSetsTheConsoleUpAndCloseRestoresItInOrder)
{
  // The first terminal of the list is missing: the second opens.
  static const char* paths[3];
  paths[0] = "/nonexistent/tty0";
  paths[1] = pty.slavePath.c_str();
  paths[2] = nullptr;
  gr_platform.tty_paths = paths;
  termios before = pty.attrs();
  ASSERT_TRUE(before.c_lflag & ICANON);

  ASSERT_TRUE(open_keyboard());
  EXPECT_EQ(keyboard->modifiers(), GR_NUM_LOCK);
  std::vector<std::string> expected = {"KDGKBLED", "KDSKBLED 2", "KDGETMODE", "KDGKBMODE", "KDSKBMODE 3",
                                       "KDSETMODE 1", "VT_GETMODE", "VT_SETMODE 1"};
  expected[4] = "KDSKBMODE " + std::to_string(K_MEDIUMRAW);
  EXPECT_EQ(console->takeLog(), expected);
  termios raw = pty.attrs();
  EXPECT_EQ(raw.c_lflag, 0u);
  EXPECT_EQ(raw.c_iflag, tcflag_t(IGNBRK | IGNPAR));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(console->relsig, SIGUSR2);
  EXPECT_EQ(console->acqsig, SIGUSR2);

  EXPECT_TRUE(close_keyboard());
  EXPECT_EQ(console->takeLog(), (std::vector<std::string>{"KDSKBMODE 1", "KDSETMODE 0", "VT_SETMODE 0"}));
  termios after = pty.attrs();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(keyboard, nullptr);
  EXPECT_FALSE(close_keyboard()) << "a second close has nothing to close";
}

TEST_F(ConsoleKeyboard, NoTerminalFailsNamingTheTerminalsTried)
{
  static const char* none[] = {"/nonexistent/tty0", "/nonexistent/tty", nullptr};
  gr_platform.tty_paths = none;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open_keyboard());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller prints the one line";
  EXPECT_EQ(keyboard_open_problem(), "no console terminal can be opened (/nonexistent/tty0, /nonexistent/tty)");
  EXPECT_FALSE(keyboard->keyPending()) << "no descriptor: nothing pending, no select on -1";
  GrEvent e;
  e.keysym = 99;
  EXPECT_EQ(keyboard->readKey(&e), 0);
  EXPECT_EQ(e.keysym, 0u);
}

TEST_F(ConsoleKeyboard, FailedInitWritesNothingBack)
{
  layout_missing() = true;  // no "keyboard.kbd"
  termios before = pty.attrs();
  EXPECT_FALSE(open_keyboard());
  console->takeLog();
  EXPECT_TRUE(close_keyboard());
  EXPECT_EQ(console->takeLog(), std::vector<std::string>{}) << "nothing was saved, so nothing is restored";
  EXPECT_EQ(pty.attrs().c_lflag, before.c_lflag);
}

TEST_F(ConsoleKeyboard, AConsoleInGraphicsModeIsNotTakenOver)
{
  console->displayMode = KD_GRAPHICS;  // a display server runs on it
  termios before = pty.attrs();
  EXPECT_FALSE(open_keyboard());
  EXPECT_NE(keyboard_open_problem().find("is in graphics mode"), std::string::npos) << keyboard_open_problem();
  close_keyboard();
  for (const std::string& l : console->takeLog())
    EXPECT_TRUE(l == "KDGKBLED" || l.rfind("KDSKBLED", 0) == 0 || l == "KDGETMODE") << l << " changes the console";
  EXPECT_EQ(pty.attrs().c_lflag, before.c_lflag);
  EXPECT_EQ(console->kbMode, K_XLATE);
}

TEST_F(ConsoleKeyboard, ATerminalWithoutAKeyboardModeIsNoConsole)
{
  console->failRequest = "KDGKBMODE";  // a serial line or a pseudo-terminal
  termios before = pty.attrs();
  EXPECT_FALSE(open_keyboard());
  EXPECT_EQ(keyboard_open_problem(), pty.slavePath + " is not a console keyboard");
  close_keyboard();
  for (const std::string& l : console->takeLog())
    EXPECT_TRUE(l == "KDGKBLED" || l.rfind("KDSKBLED", 0) == 0 || l == "KDGETMODE" || l == "KDGKBMODE failed")
        << l << " changes the console";
  EXPECT_EQ(pty.attrs().c_lflag, before.c_lflag);
  console->failRequest.clear();
  ASSERT_TRUE(open_keyboard()) << "a later open on a console works";
  EXPECT_EQ(keyboard_open_problem(), "");
}

TEST_F(ConsoleKeyboard, UnknownDisplayModeIsLeftAlone)
{
  console->failRequest = "KDGETMODE";
  ASSERT_TRUE(open_keyboard());
  console->takeLog();
  close_keyboard();
  for (const std::string& l : console->takeLog()) EXPECT_EQ(l.find("KDSETMODE"), std::string::npos) << l;
}

TEST_F(ConsoleKeyboard, ReadsRawKeyBytesAndSkipsLongKeyNumbers)
{
  ASSERT_TRUE(open_keyboard());
  EXPECT_FALSE(keyboard->keyPending()) << "never blocks";
  // Key 200 pressed (0x00 0x81 0x48) and released (0x80 0x81 0x48) around an 'a'.
  pty.send({0x00, 0x81, 0x48, KC_A, 0x80, 0x81, 0x48, uint8_t(KC_A | 0x80)});
  GrEvent a = next();
  EXPECT_EQ(a.code, GR_KEY_PRESS);
  EXPECT_EQ(a.keysym, u'a');
  GrEvent up = next();
  EXPECT_EQ(up.code, GR_KEY_RELEASE);
  EXPECT_EQ(up.keysym, u'a');
  EXPECT_FALSE(keyboard->keyPending());
  EXPECT_EQ(keyboard->modifiers(), GR_NUM_LOCK) << "no stray Shift release or key 0";
}

TEST_F(ConsoleKeyboard, ControlAltFunctionKeySwitchesConsolesOnPressOnly)
{
  ASSERT_TRUE(open_keyboard());
  console->takeLog();
  int beeps = gr_emulated_beeps();
  pty.send({KC_LCTRL, KC_LALT, KC_F2});
  for (int i = 0; i < 3; ++i) next();
  vt_switch_settle();
  EXPECT_FALSE(console_is_active());
  EXPECT_EQ(pthread_mutex_trylock(&screen_lock), EBUSY) << "drawing is parked while away";
  pty.send({uint8_t(KC_F2 | 0x80)});
  next();
  EXPECT_EQ(gr_emulated_beeps(), beeps + 1);
  std::vector<std::string> log = console->takeLog();
  EXPECT_EQ(log, (std::vector<std::string>{"VT_ACTIVATE 2", "VT_RELDISP 1"}));

  console->switchBack();
  vt_switch_settle();
  EXPECT_TRUE(console_is_active());
  EXPECT_TRUE(vt_take_root_invalidation()) << "the whole screen is exposed after return";
  EXPECT_FALSE(vt_take_root_invalidation());
  ASSERT_EQ(pthread_mutex_trylock(&screen_lock), 0);
  pthread_mutex_unlock(&screen_lock);
  EXPECT_EQ(console->takeLog(), (std::vector<std::string>{"VT_RELDISP 2"}));

  // The Ctrl and Alt releases went to the other console; after the return they do not
  // count as held, and the lights are read again.
  GrEvent ctrl;
  pty.send({KC_LCTRL});
  ctrl = next();
  EXPECT_EQ(ctrl.repeat, 0);
  EXPECT_EQ(ctrl.state, GR_NUM_LOCK);
  pty.send({uint8_t(KC_LCTRL | 0x80)});
  next();

  // With Shift as well, the console is 10 higher.
  console->takeLog();
  pty.send({KC_LCTRL, KC_LALT, KC_LSHIFT, KC_F2});
  for (int i = 0; i < 4; ++i) next();
  vt_switch_settle();
  EXPECT_EQ(console->takeLog(), (std::vector<std::string>{"VT_ACTIVATE 12", "VT_RELDISP 1"}));
  console->switchBack();
  vt_switch_settle();
  EXPECT_TRUE(console_is_active());
}

TEST_F(ConsoleKeyboard, FatalSignalRestoresTheTerminal)
{
  termios before = pty.attrs();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!open_keyboard()) ::_exit(2);
    ::abort();  // the terminal is raw now; the abort must put it back
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_EQ(pty.attrs().c_lflag, before.c_lflag);
}

}  // namespace
