// The screen device on the emulated machine (memory framebuffer, fake console on a pty, no
// gpm). A screen opens once per process, so each case runs in a child process of its own
// and reports back what it saw. Proves the format table, the failure rows with their
// messages and retries, the 8-bit colour map, what opening and closing do to the console,
// the refusal to take the screen without the console (framebuffer, colour map and console
// modes untouched, the cause named), and that nothing reaches the framebuffer while
// another console is shown, with the whole screen exposed after the return.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/vt.h>
#include <poll.h>
#include <linux/kd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "graphics/cursor.h"
#include "graphics/gui_lock.h"
#include "graphics/linux_keyboard.h"
#include "graphics/platform_emu.h"
#include "graphics/screen.h"
#include "graphics/screen_device.h"
#include "graphics/vga.h"
#include "graphics/vt_switch.h"
#include "graphics/window.h"
#include "kbd_fixture.h"
#include "tests/fixture/image.h"
#include "platform_guard.h"

using namespace grtest;

namespace {

struct ChildResult {
  std::string out;  // what the child reported
  std::string err;  // its standard error
  int status = 0;
};

// Runs `body` in a child with its standard error captured; the child's report is what it
// writes to the stream it is given.
ChildResult in_child(const std::function<void(std::ostringstream&)>& body)
{
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    std::ostringstream report;
    body(report);
    std::string s = report.str();
    ssize_t r = ::write(out[1], s.data(), s.size());
    (void)r;
    ::_exit(0);
  }
  ::close(out[1]);
  ::close(err[1]);
  ChildResult res;
  auto slurp = [](int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    ::close(fd);
    return s;
  };
  res.out = slurp(out[0]);
  res.err = slurp(err[0]);
  ::waitpid(pid, &res.status, 0);
  return res;
}

class ScreenDevice : public ::testing::Test {
 protected:
  void SetUp() override
  {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    slave = ::ptsname(master);
  }
  void TearDown() override { ::close(master); }
  // The emulated machine inside a child: framebuffer, console, no gpm, counted bells.
  GrMemFramebuffer* machine(const GrMemFramebufferConfig& c)
  {
    GrMemFramebuffer* fb = gr_emulate_framebuffer(c);
    gr_emulate_console(slave.c_str());
    gr_emulate_gpm("/nonexistent/gpmctl", "/nonexistent/gpmdata");
    gr_emulate_bell_and_halt();
    layout_bytes() = serialise({fixture_layout(u"one")});
    GrSmartKeyboard::open_layout_file = open_fixture_layouts;
    return fb;
  }
  int master = -1;
  std::string slave;
};

TEST_F(ScreenDevice, FormatTable)
{
  struct Case {
    int bpp, r, g, b, roff, goff, boff;
    bool opens;
    int depth;
  } cases[] = {
      {16, 5, 5, 5, 10, 5, 0, true, 15},  {16, 5, 6, 5, 11, 5, 0, true, 16}, {24, 8, 8, 8, 16, 8, 0, true, 24},
      {32, 8, 8, 8, 16, 8, 0, true, 24},  {32, 10, 10, 10, 20, 10, 0, false, 0},
      {24, 8, 8, 7, 16, 8, 0, false, 0},  {8, 8, 8, 8, 0, 0, 0, true, 8},     {12, 4, 4, 4, 8, 4, 0, false, 0},
      {16, 5, 6, 5, 0, 5, 11, false, 0},  // blue high: colours would be swapped
      {4, 4, 4, 4, 0, 0, 0, true, 4},
  };
  for (const Case& c : cases) {
    ChildResult r = in_child([&](std::ostringstream& rep) {
      GrMemFramebufferConfig cfg;
      cfg.xres = 64, cfg.yres = 32, cfg.bitsPerPixel = c.bpp;
      cfg.redLength = c.r, cfg.greenLength = c.g, cfg.blueLength = c.b;
      cfg.redOffset = c.roff, cfg.greenOffset = c.goff, cfg.blueOffset = c.boff;
      machine(cfg);
      if (c.bpp == 4) gr_emulate_vga();
      int w = 1, h = 1, d = 1;
      bool ok = open_screen(&w, &h, &d);
      rep << ok << " " << d << " " << w << "x" << h;
      if (ok) close_screen();
    });
    std::ostringstream want;
    want << c.opens << " " << (c.opens ? c.depth : 1) << " " << (c.opens ? "64x32" : "1x1");
    EXPECT_EQ(r.out, want.str()) << c.bpp << " bpp " << c.r << c.g << c.b << "\n" << r.err;
  }
}

TEST_F(ScreenDevice, FailuresPrintTheirTextAndAllowARetry)
{
  struct Case {
    const char* what;
    std::function<void(GrMemFramebuffer*)> spoil;
    const char* printed;
  } cases[] = {
      {"no node", [](GrMemFramebuffer* fb) { fb->failOpen = true; }, ""},
      {"fix", [](GrMemFramebuffer* fb) { fb->failFix = true; }, "reading /dev/fb0: "},
      {"var", [](GrMemFramebuffer* fb) { fb->failVar = true; }, "reading /dev/fb0 : "},
      {"map", [](GrMemFramebuffer* fb) { fb->failMap = true; }, "mapping /dev/fb0: "},
  };
  for (const Case& c : cases) {
    ChildResult r = in_child([&](std::ostringstream& rep) {
      GrMemFramebuffer* fb = machine(gr_fb_config_for(32, 16, 16));
      c.spoil(fb);
      int w, h, d;
      rep << open_screen(&w, &h, &d);
      fb->failOpen = fb->failFix = fb->failVar = fb->failMap = false;
      rep << open_screen(&w, &h, &d) << open_screen(&w, &h, &d);
      rep << " maps " << fb->maps << " unmaps " << fb->unmaps;
      close_screen();
    });
    EXPECT_EQ(r.out.substr(0, 3), "010") << c.what << ": fails, then opens once";
    // The opens that succeed say that there is no mouse; the failure itself prints only
    // its own text.
    std::string failure = r.err.substr(0, r.err.find("ZADEDEVE: no mouse"));
    if (*c.printed) EXPECT_EQ(failure.substr(0, std::strlen(c.printed)), c.printed) << c.what;
    else EXPECT_EQ(failure, "") << c.what;
  }
  ChildResult io = in_child([&](std::ostringstream& rep) {
    GrMemFramebufferConfig cfg = gr_fb_config_for(64, 32, 4);
    machine(cfg);
    rep << open_screen(nullptr, nullptr, nullptr);  // no VGA emulation: ioperm is refused
  });
  EXPECT_EQ(io.out, "0");
  EXPECT_NE(io.err.find("ZADEDEVE: ioperm: "), std::string::npos) << io.err;
}

TEST_F(ScreenDevice, EightBitColourMapShowsWhiteAsWhite)
{
  ChildResult r = in_child([&](std::ostringstream& rep) {
    GrMemFramebuffer* fb = machine(gr_fb_config_for(32, 16, 8));
    open_screen(nullptr, nullptr, nullptr);
    rep << fb->cmapWrites << " " << std::hex << fb->cmapRed[0] << " " << fb->cmapRed[255] << " " << fb->cmapGreen[255]
        << " " << fb->cmapBlue[20 + 36 * 5] << " " << fb->cmapGreen[20 + 6 * 3];
    close_screen();
  });
  EXPECT_EQ(r.out, "1 0 ffff ffff ff00 9900") << r.err;
}

TEST_F(ScreenDevice, OpenSetsEverythingUpAndCloseRestoresIt)
{
  ChildResult r = in_child([&](std::ostringstream& rep) {
    GrMemFramebufferConfig cfg = gr_fb_config_for(40, 20, 32);
    GrMemFramebuffer* fb = machine(cfg);
    std::fill(fb->memory.begin(), fb->memory.end(), 0x5A);
    int w, h, d;
    rep << open_screen(&w, &h, &d) << " ";
    bool black = true;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) black = black && fb->rgb(x, y) == 0;
    rep << "black " << black << " root " << (root_window()->flags & GR_WF_MAPPED) << " " << root_window()->rect.x2 << " ";
    bool held = false;
    std::thread([&] { held = pthread_mutex_trylock(&gui_lock) != 0; }).join();
    rep << "lock " << held << " kb " << (keyboard != nullptr) << " mode " << gr_fake_console()->kbMode << "/"
        << gr_fake_console()->displayMode << "/" << gr_fake_console()->vtMode << " ";
    int beeps = gr_emulated_beeps();
    console_beep();
    rep << "beep " << gr_emulated_beeps() - beeps << " halt " << halt_system() << gr_emulated_halts() << " ";
    unlock_gui(false);
    pollfd p{gui_wake_fd(), POLLIN, 0};
    rep << "woken " << ::poll(&p, 1, 0) << " ";
    lock_gui();
    close_screen();
    rep << "after " << gr_fake_console()->kbMode << "/" << gr_fake_console()->displayMode << "/"
        << gr_fake_console()->vtMode << " kb " << (keyboard != nullptr) << " unmaps " << fb->unmaps << " closes "
        << fb->closes;
  });
  EXPECT_EQ(r.out, "1 black 1 root 1 40 lock 1 kb 1 mode 2/1/1 beep 1 halt 01 woken 0 after 1/0/0 kb 0 unmaps 1 closes 1")
      << r.err;
}

// The console's text stands for what the user sees before the program: nothing may touch
// it, nor the colour map or the console's modes, when the console cannot be had.
TEST_F(ScreenDevice, WithoutTheConsoleTheScreenIsNeverTaken)
{
  static const char* const no_tty[] = {"/nonexistent/tty0", "/nonexistent/tty", nullptr};
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* problem;
  } cases[] = {
      {"no terminal", [] { gr_platform.tty_paths = no_tty; },
       "no console terminal can be opened (/nonexistent/tty0, /nonexistent/tty)"},
      {"no layouts", [] { layout_missing() = true; }, "the keyboard layouts (keyboard.kbd) cannot be read"},
      {"display server", [] { gr_fake_console()->displayMode = KD_GRAPHICS; }, "is in graphics mode"},
      {"no console", [] { gr_fake_console()->failRequest = "KDGKBMODE"; }, "is not a console keyboard"},
  };
  for (int depth : {8, 32})
    for (const Case& c : cases) {
      ChildResult r = in_child([&](std::ostringstream& rep) {
        GrMemFramebuffer* fb = machine(gr_fb_config_for(32, 16, depth));
        std::fill(fb->memory.begin(), fb->memory.end(), 0x5A);
        const std::vector<uint8_t> text = fb->memory;
        c.spoil();
        const int displayMode = gr_fake_console()->displayMode;
        bool ok = open_screen(nullptr, nullptr, nullptr);
        const char* problem = screen_console_problem();
        bool changed = false;
        for (const std::string& l : gr_fake_console()->takeLog())
          changed = changed || l.rfind("KDSKBMODE", 0) == 0 || l.rfind("KDSETMODE", 0) == 0 ||
                    l.rfind("VT_SETMODE", 0) == 0;
        rep << ok << " untouched " << (fb->memory == text) << " cmap " << fb->cmapWrites << " console "
            << changed << gr_fake_console()->kbMode << (gr_fake_console()->displayMode == displayMode)
            << " maps " << fb->maps - fb->unmaps << " kb " << (keyboard != nullptr) << " problem "
            << (problem && std::strstr(problem, c.problem) ? "named" : problem ? problem : "none");
      });
      EXPECT_EQ(r.out, "0 untouched 1 cmap 0 console 011 maps 0 kb 0 problem named") << c.what << " at " << depth;
      EXPECT_EQ(r.err, "") << c.what << ": the caller prints the one line";
    }
  // A framebuffer failure is none of the console's: a retry in another mode may mend it.
  ChildResult fbFail = in_child([&](std::ostringstream& rep) {
    GrMemFramebuffer* fb = machine(gr_fb_config_for(32, 16, 16));
    fb->failMap = true;
    rep << open_screen(nullptr, nullptr, nullptr) << (screen_console_problem() == nullptr);
    fb->failMap = false;
    layout_missing() = true;
    rep << open_screen(nullptr, nullptr, nullptr) << (screen_console_problem() != nullptr);
    layout_missing() = false;
    rep << open_screen(nullptr, nullptr, nullptr) << (screen_console_problem() == nullptr);
    close_screen();
  });
  EXPECT_EQ(fbFail.out, "010111") << "mode failure, console failure, then a clean open\n" << fbFail.err;
}

TEST_F(ScreenDevice, NothingIsDrawnWhileAwayAndAllIsExposedOnReturn)
{
  ChildResult r = in_child([&](std::ostringstream& rep) {
    GrMemFramebuffer* fb = machine(gr_fb_config_for(32, 16, 32));
    if (!open_screen(nullptr, nullptr, nullptr)) return;
    GrEvent ev;
    while (take_expose_event(&ev)) {
    }
    // A drawing loop on another thread, as a worker's progress would run.
    std::atomic<bool> stop{false};
    std::atomic<long> drawn{0};
    std::thread painter([&] {
      GrContext* c = gr_screen.window_context_factory(GrRegion(GrRect{0, 0, 32, 16}), 0, 0);
      for (unsigned i = 0; !stop; ++i) {
        c->setForeground(0xFF000000u | (i * 2654435761u & 0xFFFFFF));
        c->fillRegion(GrRegion(GrRect{0, 0, 32, 16}));
        ++drawn;
      }
      delete c;
    });
    auto* lk = dynamic_cast<GrLinuxKeyboard*>(keyboard);
    while (drawn < 10) std::this_thread::yield();
    gr_platform.con_ioctl(lk->descriptor(), VT_ACTIVATE, 2);  // the user switches away
    vt_switch_settle();
    std::vector<uint8_t> away = fb->memory;
    long count = drawn;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rep << "away " << !console_is_active() << " unchanged " << (fb->memory == away) << " parked "
        << (drawn - count <= 1) << " expose " << take_expose_event(nullptr) << " ";
    gr_fake_console()->switchBack();
    vt_switch_settle();
    while (drawn < count + 10) std::this_thread::yield();
    stop = true;
    painter.join();
    // The return exposes the whole screen.
    bool exposed = take_expose_event(&ev);
    rep << "back " << exposed << " " << console_is_active() << " window " << (ev.window == root_window()) << " rect " << ev.rect.x2
        << "x" << ev.rect.y2;
    close_screen();
  });
  EXPECT_EQ(r.out, "away 1 unchanged 1 parked 1 expose 0 back 1 1 window 1 rect 32x16") << r.err;
}

TEST_F(ScreenDevice, ClosingWhileAwayDoesNotWaitForTheReturn)
{
  ChildResult r = in_child([&](std::ostringstream& rep) {
    GrMemFramebuffer* fb = machine(gr_fb_config_for(32, 16, 16));
    if (!open_screen(nullptr, nullptr, nullptr)) return;
    auto* lk = dynamic_cast<GrLinuxKeyboard*>(keyboard);
    gr_platform.con_ioctl(lk->descriptor(), VT_ACTIVATE, 3);
    vt_switch_settle();
    std::vector<uint8_t> away = fb->memory;
    rep << "away " << !console_is_active();
    close_screen();
    rep << " closed, untouched " << (fb->memory == away) << " kbmode " << gr_fake_console()->kbMode;
  });
  EXPECT_EQ(r.out, "away 1 closed, untouched 1 kbmode 1") << r.err;
}

TEST_F(ScreenDevice, EnvironmentSelectsTheEmulatedMachine)
{
  fixture::temp_dir dir;
  std::string dumpPath = dir.file("screen.ppm");
  ChildResult r = in_child([&](std::ostringstream& rep) {
    ::setenv("QV_GR_PLATFORM", "emulated", 1);
    ::setenv("QV_FB_MODE", "48x24x15", 1);
    ::setenv("QV_KBD_INPUT", slave.c_str(), 1);
    ::setenv("QV_FB_DUMP", dumpPath.c_str(), 1);
    layout_bytes() = serialise({fixture_layout(u"one")});
    GrSmartKeyboard::open_layout_file = open_fixture_layouts;
    int w, h, d;
    rep << open_screen(&w, &h, &d) << " " << w << "x" << h << "x" << d << " fb " << (gr_memory_framebuffer() != nullptr);
    ssize_t n = ::write(master, "\x1e", 1);  // key 30 pressed, through the terminal
    (void)n;
    GrEvent ev;
    timeval t{2, 0};
    bool got = next_event(&ev, &t) && ev.code == GR_EXPOSE;  // the first event exposes the root
    while (got && take_expose_event(&ev)) {
    }
    got = next_event(&ev, &t);
    rep << " key " << got << " " << char(ev.keysym);
    close_screen();
  });
  EXPECT_EQ(r.out, "1 48x24x15 fb 1 key 1 a") << r.err;
  std::ifstream dump(dumpPath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(dump)), {});
  EXPECT_EQ(bytes.substr(0, 13), "P6\n48 24\n255\n") << "the last image is dumped at close";
  EXPECT_EQ(bytes.size(), 13u + 48 * 24 * 3);
}

}  // namespace

namespace {

// Keyboard input that ends: an empty file, a file of one key, /dev/null, and a FIFO whose
// only writer wrote one key and closed.
struct EndedInput {
  const char* name;
  bool fifo;
  const char* bytes;   // what the input holds (a file) or what its writer writes (a FIFO)
  const char* path;    // a fixed path instead of a file of the test's own
};
const EndedInput ended_inputs[] = {
    {"EmptyFile", false, "", nullptr},
    {"FileOfOneKey", false, "\x1e\x9e", nullptr},
    {"DevNull", false, "", "/dev/null"},
    {"ClosedFifo", true, "\x1e\x9e", nullptr},
};

void PrintTo(const EndedInput& c, std::ostream* os) { *os << c.name; }

class EndedKeyboardInput : public ::testing::TestWithParam<EndedInput> {};

}  // namespace

// At the end of its input the keyboard is no longer read or waited on: the wait for
// input ends as a wait without input does (by its timeout), rather than finding the
// terminal readable and reading nothing for ever while it holds the GUI lock. The key
// before the end still arrives.
TEST_P(EndedKeyboardInput, EndsTheWaitForKeysWithoutReadingAgain)
{
  const EndedInput& c = GetParam();
  fixture::temp_dir dir;
  const std::string path = c.path ? c.path : dir.file("kbd");
  if (c.fifo) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  } else if (!c.path) {
    fixture::write_text_file(path, c.bytes);
  }
  ChildResult r = in_child([&](std::ostringstream& rep) {
    ::setenv("QV_GR_PLATFORM", "emulated", 1);
    ::setenv("QV_FB_MODE", "48x24x15", 1);
    ::setenv("QV_KBD_INPUT", path.c_str(), 1);
    layout_bytes() = serialise({fixture_layout(u"one")});
    GrSmartKeyboard::open_layout_file = open_fixture_layouts;
    // The FIFO's writer is there before the console opens it and gone after its key.
    const int writer = c.fifo ? ::open(path.c_str(), O_RDWR) : -1;
    if (!open_screen(nullptr, nullptr, nullptr)) return;
    if (writer >= 0) {
      ssize_t n = ::write(writer, c.bytes, std::strlen(c.bytes));
      (void)n;
      ::close(writer);
    }
    GrEvent ev;
    while (take_expose_event(&ev)) {
    }
    std::string keys;
    timeval t{0, 100000};
    for (int i = 0; i < 4; ++i) {
      ev = GrEvent{};
      if (next_event(&ev, &t) && ev.code == GR_KEY_PRESS) keys += char(ev.keysym);
    }
    auto* lk = dynamic_cast<GrLinuxKeyboard*>(keyboard);
    rep << "keys '" << keys << "' ended " << (lk && lk->inputEnded()) << " pending " << events_pending()
        << " waited on " << (lk && lk->descriptor() >= 0);
    close_screen();
  });
  const std::string keys = std::strlen(c.bytes) ? "a" : "";
  EXPECT_EQ(r.out, "keys '" + keys + "' ended 1 pending 0 waited on 0") << r.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, EndedKeyboardInput, ::testing::ValuesIn(ended_inputs),
                         [](const ::testing::TestParamInfo<EndedInput>& i) { return std::string(i.param.name); });
