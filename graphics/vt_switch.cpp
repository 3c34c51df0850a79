/*
 * Hands the display to the kernel and takes it back on console switches. The signal handler queues
 * a byte in a pipe, and the switch thread reads it and releases or acquires according to `active`.
 * `control` serialises start and stop, while the `signalled` and `handled` counts let
 * vt_switch_settle wait for the thread.
 */
#include "graphics/vt_switch.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <linux/vt.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

#include "graphics/cursor.h"
#include "graphics/gui_lock.h"
#include "graphics/linux_keyboard.h"
#include "graphics/platform.h"

namespace {

int vt_pipe[2] = {-1, -1};
std::once_flag pipe_once;
std::mutex control;  // start and stop
pthread_t switch_thread;
bool running = false;
int tty_fd = -1;
std::atomic<bool> active{true};
std::atomic<bool> root_invalidation{false};
bool holding_screen = false;  // only the switch thread touches it

std::atomic<unsigned long> signalled{0};
unsigned long handled = 0;
std::mutex settle_mutex;
std::condition_variable settle_cv;

void make_pipe()
{
  if (::pipe(vt_pipe) != 0) {
    vt_pipe[0] = vt_pipe[1] = -1;
    return;
  }
  // The handler must never block; the thread waits on the read end.
  ::fcntl(vt_pipe[1], F_SETFL, ::fcntl(vt_pipe[1], F_GETFL) | O_NONBLOCK);
  for (int fd : vt_pipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void release_display()
{
  // The lock comes before the acknowledgement: once the kernel has its answer the other console
  // may appear, and no drawing may be under way then.
  pthread_mutex_lock(&screen_lock);  // waits for the drawing in progress
  holding_screen = true;
  active = false;
  if (gr_platform.con_ioctl(tty_fd, VT_RELDISP, 1) < 0) console_beep();
}

void acquire_display()
{
  if (gr_platform.con_ioctl(tty_fd, VT_RELDISP, VT_ACKACQ) < 0) console_beep();
  active = true;
  keyboard_refresh_locks();
  root_invalidation = true;
  if (holding_screen) {
    holding_screen = false;
    pthread_mutex_unlock(&screen_lock);
  }
  gui_wake();
}

void* switch_main(void*)
{
  for (;;) {
    char b;
    ssize_t r = ::read(vt_pipe[0], &b, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || b == 'q') break;
    if (active) release_display();
    else acquire_display();
    {
      std::lock_guard<std::mutex> g(settle_mutex);
      ++handled;
    }
    settle_cv.notify_all();
  }
  // A stop while the console is away ends here. The mutex must be unlocked by the thread that
  // locked it, so vt_switch_stop cannot do it.
  if (holding_screen) {
    holding_screen = false;
    active = true;
    pthread_mutex_unlock(&screen_lock);
  }
  return nullptr;
}

}  // namespace

void vt_switch_handler(int sig)
{
  // The handler may interrupt code that is about to look at errno, so its own calls must not alter
  // it.
  int saved = errno;
  std::signal(sig, vt_switch_handler);
  if (sig == SIGUSR2 && vt_pipe[1] >= 0) {
    // Counted before the write, so `handled` cannot get ahead; a failed write takes the count
    // back.
    signalled.fetch_add(1);
    char b = 's';
    if (::write(vt_pipe[1], &b, 1) != 1) signalled.fetch_sub(1);
  }
  errno = saved;
}

bool vt_switch_start(int fd)
{
  std::lock_guard<std::mutex> g(control);
  std::call_once(pipe_once, make_pipe);
  if (vt_pipe[0] < 0) return false;
  tty_fd = fd;
  if (running) return true;
  active = true;
  sigset_t all, old;
  sigfillset(&all);
  // A new thread inherits the signal mask, so everything is blocked around its creation and the
  // caller's mask is restored afterwards.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  running = pthread_create(&switch_thread, nullptr, switch_main, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return running;
}

void vt_switch_stop()
{
  std::lock_guard<std::mutex> g(control);
  if (!running) return;
  // The byte queues behind earlier requests, which are therefore handled before the thread ends.
  char b = 'q';
  while (::write(vt_pipe[1], &b, 1) != 1 && errno == EAGAIN) ::usleep(1000);
  pthread_join(switch_thread, nullptr);
  running = false;
  {
    std::lock_guard<std::mutex> s(settle_mutex);
    handled = signalled.load();
  }
  settle_cv.notify_all();
}

bool console_is_active() { return active; }

bool vt_take_root_invalidation() { return root_invalidation.exchange(false); }

void vt_switch_settle()
{
  std::unique_lock<std::mutex> l(settle_mutex);
  // Gives up after five seconds, so a request that is never handled cannot hang the caller.
  settle_cv.wait_for(l, std::chrono::seconds(5), [] { return handled >= signalled.load() || !running; });
}
