/*
 * Couples a recursive mutex and a per-thread hold count with a non-blocking pipe for wake-ups.
 * gui_wake writes a byte, gui_wake_fd hands out the end to wait on and gui_drain_wake empties it.
 * Each of them builds the pipe through the same once flag, so either side may come first.
 */
#include "graphics/gui_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "graphics/platform.h"

pthread_mutex_t gui_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

namespace {

int wake_pipe[2] = {-1, -1};
std::once_flag wake_once;
pthread_t the_gui_thread;

void make_wake_pipe()
{
  if (::pipe(wake_pipe) != 0) {
    // With both ends at -1 a wake's write just fails and gui_drain_wake returns false; call_once
    // does not try again.
    wake_pipe[0] = wake_pipe[1] = -1;
    return;
  }
  for (int fd : wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

// How many times the calling thread holds gui_lock through lock_gui.
thread_local int held_here = 0;

}  // namespace

void lock_gui()
{
  pthread_mutex_lock(&gui_lock);
  ++held_here;
}

bool gui_lock_held() { return held_here > 0; }

void gui_wake()
{
  std::call_once(wake_once, make_wake_pipe);
  // A full pipe already holds a wake-up; the write may then fail harmlessly.
  char b = 1;
  ssize_t r = ::write(wake_pipe[1], &b, 1);
  (void)r;
}

void unlock_gui(bool wake)
{
  if (wake) gui_wake();
  if (held_here > 0) --held_here;
  pthread_mutex_unlock(&gui_lock);
}

int gui_wake_fd()
{
  std::call_once(wake_once, make_wake_pipe);
  return wake_pipe[0];
}

bool gui_drain_wake()
{
  std::call_once(wake_once, make_wake_pipe);
  if (wake_pipe[0] < 0) return false;
  char buf[64];
  // Reads until nothing is left, so several queued wakes collapse into one true.
  bool any = false;
  while (::read(wake_pipe[0], buf, sizeof buf) > 0) any = true;
  return any;
}

void set_gui_thread(pthread_t t) { the_gui_thread = t; }
pthread_t gui_thread() { return the_gui_thread; }

void wake_signal_handler(int) {}

void console_beep() { gr_platform.beep(); }

int halt_system() { return gr_platform.run_halt(); }
