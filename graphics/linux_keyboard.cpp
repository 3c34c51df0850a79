#include "graphics/linux_keyboard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <linux/kd.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <utility>

#include "graphics/gui_lock.h"
#include "graphics/platform.h"
#include "graphics/vt_switch.h"

namespace {

// What must be put back on the console, kept apart from the keyboard object so that the
// exit and fatal-signal paths can restore it without touching the heap.
struct ConsoleRestore {
  int fd = -1;
  bool kbMode = false, displayMode = false, vtMode = false, termiosSaved = false;
  int savedKbMode = 0, savedDisplayMode = 0;
  vt_mode vt{};
  termios tio{};
};
ConsoleRestore restore_record;
std::atomic<bool> restore_armed{false};
std::string open_problem;  // what the last failed init found missing

// Puts the console back as init found it; runs once per arming. Only system calls, so it
// may run inside a signal handler.
void restore_console()
{
  if (!restore_armed.exchange(false)) return;
  const ConsoleRestore& r = restore_record;
  if (r.kbMode) gr_platform.con_ioctl(r.fd, KDSKBMODE, (unsigned long)r.savedKbMode);
  if (r.displayMode) gr_platform.con_ioctl(r.fd, KDSETMODE, (unsigned long)r.savedDisplayMode);
  if (r.vtMode) {
    vt_mode auto_mode = r.vt;
    auto_mode.mode = VT_AUTO;
    gr_platform.con_ioctl(r.fd, VT_SETMODE, (unsigned long)&auto_mode);
  }
  if (r.termiosSaved) gr_platform.tc_set(r.fd, &r.tio);
}

const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void fatal_handler(int sig)
{
  restore_console();
  // The handler was installed resetting: the re-raised signal takes its default course.
  ::raise(sig);
}

void install_restore_paths()
{
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(restore_console);
    for (int sig : fatal_signals) {
      struct sigaction sa{};
      sa.sa_handler = fatal_handler;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESETHAND | SA_NODEFER;
      struct sigaction old{};
      sigaction(sig, nullptr, &old);
      // A signal the caller ignores stays ignored.
      if (old.sa_handler == SIG_IGN) continue;
      sigaction(sig, &sa, nullptr);
    }
  });
}

}  // namespace

GrLinuxKeyboard::GrLinuxKeyboard() = default;

GrLinuxKeyboard::~GrLinuxKeyboard() = default;

bool GrLinuxKeyboard::init()
{
  open_problem.clear();
  ended = false;
  // 1. The first terminal of the list that opens.
  stream = nullptr;
  const char* const* paths = gr_platform.tty_paths;
  std::string tried;
  for (ttyIndex = 0; paths && paths[ttyIndex]; ++ttyIndex) {
    stream = gr_platform.tty_open(paths[ttyIndex]);
    if (stream) break;
    tried += (tried.empty() ? "" : ", ") + std::string(paths[ttyIndex]);
  }
  if (!stream) return fail("no console terminal can be opened" + (tried.empty() ? "" : " (" + tried + ")"));
  const std::string tty = paths[ttyIndex];
  // 2. Its descriptor.
  fd = ::fileno(stream);
  if (fd < 0) {
    std::fclose(stream);
    stream = nullptr;
    return fail("the console terminal " + tty + " has no descriptor: " + std::strerror(errno));
  }
  // 3. Lock state and layouts.
  if (!GrSmartKeyboard::init()) return fail("the keyboard layouts (keyboard.kbd) cannot be read");

  // A console already in graphics mode belongs to a display server (a desktop's VT, when
  // the program is started by hand from it): taking it over would blank that desktop and
  // leave it without its keyboard.
  haveDisplayMode = gr_platform.con_ioctl(fd, KDGETMODE, (unsigned long)&savedDisplayMode) == 0;
  if (haveDisplayMode && savedDisplayMode == KD_GRAPHICS) {
    haveDisplayMode = false;
    return fail("the console " + tty + " is in graphics mode: another display server owns it");
  }
  // A terminal without a keyboard mode (a serial line, a pseudo-terminal) is no console:
  // its bytes are characters, not key numbers, and nothing could be typed.
  haveKbMode = gr_platform.con_ioctl(fd, KDGKBMODE, (unsigned long)&savedKbMode) == 0;
  if (!haveKbMode) {
    haveDisplayMode = false;
    return fail(tty + " is not a console keyboard");
  }

  // 4. Medium-raw keyboard.
  haveTermios = gr_platform.tc_get(fd, &savedTermios) == 0;
  gr_platform.con_ioctl(fd, KDSKBMODE, K_MEDIUMRAW);

  // 5. Raw terminal input.
  if (haveTermios) {
    termios t = savedTermios;
    t.c_iflag = IGNBRK | IGNPAR;
    t.c_oflag = 0;
    t.c_cflag = CS8 | CREAD;
    t.c_lflag = 0;
    t.c_cc[VTIME] = 0;
    t.c_cc[VMIN] = 1;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    gr_platform.tc_set(fd, &t);
  }

  // 6. Graphics display mode, only when the current mode is known (read above).
  if (haveDisplayMode) gr_platform.con_ioctl(fd, KDSETMODE, KD_GRAPHICS);

  // 7. Console switching under our control.
  haveVtMode = gr_platform.con_ioctl(fd, VT_GETMODE, (unsigned long)&vtMode) == 0;
  if (haveVtMode) {
    vt_switch_start(fd);
    vtMode.mode = VT_PROCESS;
    vtMode.relsig = SIGUSR2;
    vtMode.acqsig = SIGUSR2;
    std::signal(SIGUSR2, vt_switch_handler);
    gr_platform.con_ioctl(fd, VT_SETMODE, (unsigned long)&vtMode);
  }

  restore_record.fd = fd;
  restore_record.kbMode = haveKbMode;
  restore_record.savedKbMode = savedKbMode;
  restore_record.displayMode = haveDisplayMode;
  restore_record.savedDisplayMode = savedDisplayMode;
  restore_record.vtMode = haveVtMode;
  restore_record.vt = vtMode;
  restore_record.termiosSaved = haveTermios;
  restore_record.tio = savedTermios;
  install_restore_paths();
  restore_armed = true;
  return true;
}

bool GrLinuxKeyboard::fail(std::string why)
{
  open_problem = std::move(why);
  return false;
}

bool GrLinuxKeyboard::shutdown()
{
  vt_switch_stop();
  // Only what init changed goes back (after a failed init nothing was saved).
  restore_console();
  haveKbMode = haveTermios = haveDisplayMode = haveVtMode = false;
  ended = false;
  if (stream) std::fclose(stream);
  stream = nullptr;
  fd = -1;
  return GrSmartKeyboard::shutdown();
}

int GrLinuxKeyboard::getLeds()
{
  if (fd < 0) return 0;
  unsigned char leds = 0;
  gr_platform.con_ioctl(fd, KDGKBLED, (unsigned long)&leds);
  return leds;
}

void GrLinuxKeyboard::setLeds(int leds)
{
  if (fd >= 0) gr_platform.con_ioctl(fd, KDSKBLED, (unsigned long)leds);
}

bool GrLinuxKeyboard::keyPending()
{
  if (fd < 0 || ended) return false;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void GrLinuxKeyboard::applyPendingRefresh()
{
  if (refreshPending.exchange(false)) refreshLocks();
}

int GrLinuxKeyboard::readKey(GrEvent* ev)
{
  applyPendingRefresh();
  ev->keysym = 0;
  if (fd < 0 || ended) return 0;
  unsigned char b;
  const ssize_t got = ::read(fd, &b, 1);
  if (got != 1) {
    // A console never reads 0 bytes; a file, a FIFO whose writers closed or a hung-up
    // terminal does, and does so at once every time.
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;
    return 0;
  }
  // Key numbers above 127 come as three bytes: 0x00 (or 0x80 for a release), then two
  // bytes with bit 7 set holding the number. The layouts cover 0-127, so such keys are
  // skipped whole rather than read as a key 0 and two releases.
  if (longCodeBytes > 0) {
    --longCodeBytes;
    return 0;
  }
  if ((b & 0x7F) == 0) {
    longCodeBytes = 2;
    return 0;
  }
  return translateKey(ev, b);
}

void GrLinuxKeyboard::updateModifiers(uint32_t keysym, bool pressed)
{
  GrSmartKeyboard::updateModifiers(keysym, pressed);
  // Ctrl+Alt+Fn switches consoles, on the press only: the release may reach the other
  // console, and a second switch would beep and switch twice.
  if (pressed && (flags & GR_CONTROL) && (flags & GR_ALT) && keysym >= grkey::F1 && keysym <= grkey::F10) {
    console_beep();
    unsigned long n = keysym - grkey::F1 + 1 + ((flags & GR_SHIFT) ? 10 : 0);
    if (fd >= 0) gr_platform.con_ioctl(fd, VT_ACTIVATE, n);
  }
}

void GrLinuxKeyboard::refreshLocks()
{
  readLockState();
  // Keys held when the console went away were released elsewhere.
  std::memset(keyDown, 0, sizeof keyDown);
  heldLocks = 0;
  pendingSwitch = 0;
  deadIndex = -1;
  deadChar = 0;
  longCodeBytes = 0;
}

bool open_keyboard()
{
  if (!keyboard) keyboard = new GrLinuxKeyboard;
  return keyboard->init();
}

const std::string& keyboard_open_problem() { return open_problem; }

bool close_keyboard()
{
  if (!keyboard) return false;
  bool ok = keyboard->shutdown();
  delete keyboard;
  keyboard = nullptr;
  return ok;
}

bool keyboard_key_pending() { return keyboard && keyboard->keyPending(); }

void keyboard_refresh_locks()
{
  if (auto* k = dynamic_cast<GrLinuxKeyboard*>(keyboard)) k->requestRefresh();
  else if (keyboard) keyboard->refreshLocks();
}
