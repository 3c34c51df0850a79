#include "graphics/mouse.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "graphics/cursor.h"
#include "graphics/event.h"
#include "graphics/platform.h"
#include "graphics/screen.h"

pthread_mutex_t pointer_queue_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

struct Entry {
  int flags;
  int x, y;
  uint32_t time;
};

constexpr int ring_size = 128;

// Guarded by pointer_queue_mutex, except where noted.
int pos_x = 0, pos_y = 0;            // the thread writes them under the mutex, reads them without
int reported_x = 0, reported_y = 0;
uint8_t button_byte = 7;  // gpm's inverted encoding: 7 is all released
uint8_t previous_buttons = 7;  // the last packet's buttons; only the thread, once started
Entry ring[ring_size];
int write_index = 0, read_index = 0;
bool running = false;
bool start_pending = false;
bool wake_outstanding = false;
int gpm_fd = -1;  // the repeater or the kernel's mouse device, whichever was opened

// The two packet formats the thread reads: gpm's repeater relays 5-byte Mouse Systems
// packets; the kernel's /dev/input/mice gives 3-byte PS/2 packets (it stays in that mode
// for us whatever gpm asked of its own descriptor).
enum class Source { repeater, mice };
Source source = Source::repeater;
bool told_no_mouse = false;  // the missing mouse is reported once a process
int wake_pipe[2] = {-1, -1};
int stop_pipe[2] = {-1, -1};
pthread_t input_thread;
std::atomic<unsigned long> packets{0};

void set_nonblocking(int fd)
{
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

int accelerate(int d) { return d > 5 || d < -5 ? d * 2 : d; }

// One packet in gpm's terms (buttons inverted: bit 2 left, 1 middle, 0 right; movement
// with y growing downwards): button changes, the cursor move, the queue, the wake.
void apply(uint8_t buttons, int dx, int dy)
{
  dx = accelerate(dx);
  dy = accelerate(dy);
  int flags = dx || dy ? GR_MOTION : 0;
  uint8_t changed = uint8_t((buttons ^ previous_buttons) & 7);
  if (changed & 4) flags |= buttons & 4 ? GR_LEFT_RELEASE : GR_LEFT_PRESS;
  if (changed & 2) flags |= buttons & 2 ? GR_MIDDLE_RELEASE : GR_MIDDLE_PRESS;
  if (changed & 1) flags |= buttons & 1 ? GR_RIGHT_RELEASE : GR_RIGHT_PRESS;
  previous_buttons = buttons;
  int x = clamp(pos_x + dx, gr_screen.width - 1);
  int y = clamp(pos_y + dy, gr_screen.height - 1);
  if (flags) push_pointer_event(flags, buttons, x, y);
  pthread_mutex_lock(&pointer_queue_mutex);
  if (flags && !wake_outstanding) {
    char b = 1;
    if (::write(wake_pipe[1], &b, 1) == 1) wake_outstanding = true;
  }
  pthread_mutex_unlock(&pointer_queue_mutex);
  packets.fetch_add(1);
}

// A repeater packet: 0x80 | inverted buttons, then two pairs of signed movements with y
// growing upwards.
void decode_repeater(const uint8_t* p)
{
  apply(p[0] & 7, int8_t(p[1]) + int8_t(p[3]), -(int8_t(p[2]) + int8_t(p[4])));
}

// A PS/2 packet: buttons held (bit 0 left, 1 right, 2 middle), bit 3 always set, the
// movements' sign bits 4 and 5 and overflow bits 6 and 7, then the low bytes of the two
// 9-bit movements, y growing upwards. An overflowed movement is no movement.
void decode_ps2(const uint8_t* p)
{
  int dx = p[1] - (p[0] & 0x10 ? 256 : 0);
  int dy = p[2] - (p[0] & 0x20 ? 256 : 0);
  if (p[0] & 0x40) dx = 0;
  if (p[0] & 0x80) dy = 0;
  uint8_t held = uint8_t((p[0] & 1 ? 4 : 0) | (p[0] & 4 ? 2 : 0) | (p[0] & 2 ? 1 : 0));
  apply(uint8_t(~held & 7), dx, -dy);
}

bool starts_packet(uint8_t b)
{
  return source == Source::repeater ? (b & 0xF8) == 0x80 : (b & 0x08) != 0;
}

// A short read keeps its bytes, and bytes that cannot start a packet are skipped until
// one can, so that one lost byte costs one packet rather than misreading every packet
// after it.
void* gpm_reader(void*)
{
  const int size = source == Source::repeater ? 5 : 3;
  uint8_t buf[5];
  int have = 0;
  for (;;) {
    pollfd fds[2] = {{gpm_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || fds[1].revents) break;
    if (fds[0].revents & (POLLERR | POLLNVAL)) break;
    ssize_t n = ::read(gpm_fd, buf + have, size_t(size - have));
    if (n <= 0) {
      // No writer on the repeater (gpm restarting): wait rather than spin.
      if (n == 0 || errno != EINTR) {
        pollfd stop{stop_pipe[0], POLLIN, 0};
        if (::poll(&stop, 1, 20) > 0) break;
      }
      continue;
    }
    have += int(n);
    while (have > 0 && !starts_packet(buf[0])) {
      std::memmove(buf, buf + 1, size_t(--have));
    }
    if (have == size) {
      if (source == Source::repeater) decode_repeater(buf);
      else decode_ps2(buf);
      have = 0;
    }
  }
  return nullptr;
}

// Connecting to the control socket only tells whether gpm runs.
bool gpm_running()
{
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const char* ctl = gr_platform.gpm_ctl_path ? gr_platform.gpm_ctl_path : "";
  bool found = false;
  if (std::strlen(ctl) < sizeof addr.sun_path) {
    std::strcpy(addr.sun_path, ctl);
    found = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ::close(s);
  return found;
}

// Opened without blocking (a FIFO without a writer would block the open), then switched
// to blocking reads; -1 when either fails.
int open_blocking(const char* path)
{
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fcntl(fd, F_SETFL, 0) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

}  // namespace

void open_mouse()
{
  pthread_mutex_lock(&pointer_queue_mutex);
  bool was_running = running;
  pthread_mutex_unlock(&pointer_queue_mutex);
  if (was_running) close_mouse();

  pthread_mutex_lock(&pointer_queue_mutex);
  pos_x = reported_x = gr_screen.width / 2;
  pos_y = reported_y = gr_screen.height / 2;
  button_byte = previous_buttons = 7;
  write_index = read_index = 0;
  running = start_pending = wake_outstanding = false;
  packets = 0;
  // A wake byte of an earlier run is stale: the new run starts with none outstanding.
  char junk[64];
  while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], junk, sizeof junk) > 0) {
  }
  cursor_publish_pointer(pos_x, pos_y);
  pthread_mutex_unlock(&pointer_queue_mutex);

  // gpm's repeater first; where gpm runs without one (or not at all), the kernel's own
  // mouse device, which gpm leaves readable by others.
  std::string why;
  int fd = -1;
  if (gpm_running()) {
    fd = open_blocking(gr_platform.gpm_data_path);
    if (fd >= 0) source = Source::repeater;
    else why = std::string("gpm has no repeater at ") + gr_platform.gpm_data_path;
  } else {
    why = "gpm does not run";
  }
  if (fd < 0) {
    fd = open_blocking(gr_platform.mice_path);
    if (fd >= 0) source = Source::mice;
    else if (!gr_platform.mice_path || !*gr_platform.mice_path) why += " and there is no mouse device";
    else why += std::string(" and ") + gr_platform.mice_path + " cannot be read (" + std::strerror(errno) + ")";
  }
  if (fd < 0) {
    if (!told_no_mouse)
      std::fprintf(stderr, "ZADEDEVE: no mouse: %s; going on with the keyboard alone\n", why.c_str());
    told_no_mouse = true;
    return;
  }
  pthread_mutex_lock(&pointer_queue_mutex);
  gpm_fd = fd;
  start_pending = true;
  pthread_mutex_unlock(&pointer_queue_mutex);
  start_input_thread();
}

void start_input_thread()
{
  pthread_mutex_lock(&pointer_queue_mutex);
  if (!start_pending) {
    pthread_mutex_unlock(&pointer_queue_mutex);
    return;
  }
  start_pending = false;
  if (wake_pipe[0] < 0) {
    if (::pipe(wake_pipe) == 0) {
      set_nonblocking(wake_pipe[0]);
      set_nonblocking(wake_pipe[1]);
    } else {
      wake_pipe[0] = wake_pipe[1] = -1;
    }
  }
  if (stop_pipe[0] < 0 && ::pipe(stop_pipe) == 0) {
    set_nonblocking(stop_pipe[0]);
    set_nonblocking(stop_pipe[1]);
  }
  // Drain a stop request of an earlier thread.
  char junk[16];
  while (stop_pipe[0] >= 0 && ::read(stop_pipe[0], junk, sizeof junk) > 0) {
  }
  if (wake_pipe[0] < 0 || stop_pipe[0] < 0) {
    ::close(gpm_fd);
    gpm_fd = -1;
    pthread_mutex_unlock(&pointer_queue_mutex);
    return;
  }
  // The thread starts with every signal blocked, so that SIGUSR1 and SIGUSR2 always reach
  // other threads.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  running = pthread_create(&input_thread, nullptr, gpm_reader, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (running) cursor_enable();
  else {
    ::close(gpm_fd);
    gpm_fd = -1;
  }
  pthread_mutex_unlock(&pointer_queue_mutex);
}

void push_pointer_event(int flags, uint8_t buttons, int x, int y)
{
  pthread_mutex_lock(&pointer_queue_mutex);
  if (flags & GR_MOTION) {
    pos_x = x;
    pos_y = y;
    // The cursor follows at once. The current cursor is looked up under screen_lock (taken
    // after this queue's lock, the layer's order), so one that the GUI thread replaces or
    // deletes meanwhile is never used after it went; show_cursor reads the published
    // position, never this queue's lock.
    cursor_move_pointer(x, y);
  }
  if (flags & GR_BUTTON_EVENTS) {
    button_byte = buttons;
    int next = (write_index + 1) & (ring_size - 1);
    if (next != read_index) {
      ring[write_index] = Entry{flags, x, y, 0};
      write_index = next;
    }
  }
  pthread_mutex_unlock(&pointer_queue_mutex);
}

bool take_pointer_event(int* code, int* x, int* y, uint32_t* time)
{
  pthread_mutex_lock(&pointer_queue_mutex);
  bool got = false;
  if (!running) {
  } else if (write_index == read_index) {
    if (pos_x != reported_x || pos_y != reported_y) {
      *code = GR_MOTION;
      *x = reported_x = pos_x;
      *y = reported_y = pos_y;
      *time = 0;
      got = true;
    }
  } else {
    Entry& e = ring[read_index];
    if (e.x != reported_x || e.y != reported_y) {
      *code = GR_MOTION;
      *x = reported_x = e.x;
      *y = reported_y = e.y;
      *time = 0;
    } else {
      static const int order[] = {GR_LEFT_PRESS, GR_LEFT_RELEASE, GR_RIGHT_PRESS,
                                  GR_RIGHT_RELEASE, GR_MIDDLE_PRESS, GR_MIDDLE_RELEASE};
      for (int bit : order)
        if (e.flags & bit) {
          *code = bit;
          e.flags &= ~bit;
          break;
        }
      *x = e.x;
      *y = e.y;
      *time = e.time;
      if (!(e.flags & GR_BUTTON_EVENTS)) read_index = (read_index + 1) & (ring_size - 1);
    }
    got = true;
  }
  pthread_mutex_unlock(&pointer_queue_mutex);
  return got;
}

bool pointer_event_pending()
{
  start_input_thread();
  pthread_mutex_lock(&pointer_queue_mutex);
  bool pending = running && (write_index != read_index || pos_x != reported_x || pos_y != reported_y);
  pthread_mutex_unlock(&pointer_queue_mutex);
  return pending;
}

void get_pointer_state(int* x, int* y, int* buttons)
{
  pthread_mutex_lock(&pointer_queue_mutex);
  *x = pos_x;
  *y = pos_y;
  int held = 0;
  if (!(button_byte & 4)) held |= GR_LEFT_BUTTON;
  if (!(button_byte & 2)) held |= GR_MIDDLE_BUTTON;
  if (!(button_byte & 1)) held |= GR_RIGHT_BUTTON;
  *buttons = held;
  pthread_mutex_unlock(&pointer_queue_mutex);
}

void close_mouse()
{
  pthread_mutex_lock(&pointer_queue_mutex);
  bool was_running = running;
  start_pending = false;
  pthread_mutex_unlock(&pointer_queue_mutex);
  if (was_running) {
    // Stop and join the thread outside the mutex: it may be waiting for it.
    char b = 'q';
    ssize_t r = ::write(stop_pipe[1], &b, 1);
    (void)r;
    pthread_join(input_thread, nullptr);
    cursor_disable();
  }
  pthread_mutex_lock(&pointer_queue_mutex);
  running = false;
  if (gpm_fd >= 0) ::close(gpm_fd);
  gpm_fd = -1;
  pthread_mutex_unlock(&pointer_queue_mutex);
}

int mouse_wake_fd()
{
  pthread_mutex_lock(&pointer_queue_mutex);
  int fd = running ? wake_pipe[0] : -1;
  pthread_mutex_unlock(&pointer_queue_mutex);
  return fd;
}

bool mouse_consume_wake()
{
  pthread_mutex_lock(&pointer_queue_mutex);
  char b;
  bool got = wake_pipe[0] >= 0 && ::read(wake_pipe[0], &b, 1) == 1;
  wake_outstanding = false;
  pthread_mutex_unlock(&pointer_queue_mutex);
  return got;
}

unsigned long mouse_packet_count() { return packets.load(); }
