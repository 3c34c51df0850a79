/*
 * Fills the platform table in two ways: with thin wrappers around the real system calls, and with
 * refusals that touch no device. Callers go through the mutable global table, which starts as a
 * copy of the constant real one. The guard overwrites the whole table, so it has to run before
 * emulations put their own entries in; single real calls can still be fetched from the constant
 * table afterwards.
 */
#include "graphics/platform.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define GR_HAVE_PORTS 1
#endif

namespace {

const char* const real_tty_paths[] = {"/dev/tty0", "/dev/tty", nullptr};

int real_fb_open(const char* path) { return ::open(path, O_RDWR); }
int real_fb_get_fix(int fd, fb_fix_screeninfo* fix) { return ::ioctl(fd, FBIOGET_FSCREENINFO, fix); }
int real_fb_get_var(int fd, fb_var_screeninfo* var) { return ::ioctl(fd, FBIOGET_VSCREENINFO, var); }
int real_fb_put_cmap(int fd, fb_cmap* cmap) { return ::ioctl(fd, FBIOPUTCMAP, cmap); }
// mmap reports failure as MAP_FAILED, which is not null, so it is converted to the null the table
// promises. MAP_SHARED makes the stores reach the device; a private mapping would keep them in
// this process.
void* real_fb_map(int fd, size_t length)
{
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}
int real_fb_unmap(void* addr, size_t length) { return ::munmap(addr, length); }
int real_fb_close(int fd) { return ::close(fd); }

int real_io_perm(unsigned long from, unsigned long count, int on)
{
#ifdef GR_HAVE_PORTS
  return ::ioperm(from, count, on);
#else
  errno = ENOSYS;
  return -1;
#endif
}
// A 16-bit write puts the low byte on the port and the high byte on the next one, so index and
// data register are set together: 0xFF08 on 0x3CE puts 0xFF into register 8.
void real_vga_outw(uint16_t value, uint16_t port)
{
#ifdef GR_HAVE_PORTS
  ::outw(value, port);
#endif
}
uint8_t real_vga_read8(volatile uint8_t* addr) { return *addr; }
void real_vga_write8(volatile uint8_t* addr, uint8_t value) { *addr = value; }

FILE* real_tty_open(const char* path) { return std::fopen(path, "r"); }
int real_con_ioctl(int fd, unsigned long request, unsigned long arg) { return ::ioctl(fd, request, arg); }
int real_tc_get(int fd, termios* t) { return ::tcgetattr(fd, t); }
int real_tc_set(int fd, const termios* t) { return ::tcsetattr(fd, TCSANOW, t); }

void real_beep()
{
  std::fputc(7, stdout);
  // The byte has no newline after it, so without the flush it could wait in the stdio buffer.
  std::fflush(stdout);
}
// The system's halt by its absolute path, without a shell and without a PATH search; the
// caller has given the console back first.
int real_run_halt()
{
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    char name[] = "halt";
    char* const args[] = {name, nullptr};
    char* const env[] = {nullptr};
    execve("/sbin/halt", args, env);
    // Reached only if execve failed. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise be run or written twice.
    _exit(127);
  }
  int status = 0;
  // A signal handler can interrupt the wait; retrying on EINTR still reaps the child and gets its
  // status.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entries are matched by position, so their order must follow the members of GrPlatform. Two
// swapped paths would still compile.
const GrPlatform real_platform = {
    real_fb_open,   real_fb_get_fix, real_fb_get_var, real_fb_put_cmap, real_fb_map,    real_fb_unmap,
    real_fb_close,  real_io_perm,    real_vga_outw,   real_vga_read8,   real_vga_write8, real_tty_paths,
    real_tty_open,  real_con_ioctl,  real_tc_get,     real_tc_set,      "/dev/gpmctl",  "/dev/gpmdata",
    "/dev/input/mice",
    real_beep,      real_run_halt,
};

// Refusals: each names what a test tried to reach.
int refuse(const char* what)
{
  std::fprintf(stderr, "graphics platform: refused %s (no emulation installed)\n", what);
  // Set after the print, because fprintf may change errno itself.
  errno = ENODEV;
  return -1;
}
int refuse_fb_open(const char*) { return refuse("framebuffer open"); }
int refuse_fb_get_fix(int, fb_fix_screeninfo*) { return refuse("FBIOGET_FSCREENINFO"); }
int refuse_fb_get_var(int, fb_var_screeninfo*) { return refuse("FBIOGET_VSCREENINFO"); }
int refuse_fb_put_cmap(int, fb_cmap*) { return refuse("FBIOPUTCMAP"); }
void* refuse_fb_map(int, size_t)
{
  refuse("framebuffer mapping");
  return nullptr;
}
int refuse_fb_unmap(void*, size_t) { return refuse("framebuffer unmapping"); }
int refuse_fb_close(int) { return refuse("framebuffer close"); }
int refuse_io_perm(unsigned long, unsigned long, int) { return refuse("ioperm"); }
void refuse_vga_outw(uint16_t, uint16_t) { refuse("VGA port write"); }
uint8_t refuse_vga_read8(volatile uint8_t*)
{
  refuse("planar memory read");
  return 0;
}
void refuse_vga_write8(volatile uint8_t*, uint8_t) { refuse("planar memory write"); }
FILE* refuse_tty_open(const char*)
{
  refuse("console terminal open");
  return nullptr;
}
int refuse_con_ioctl(int, unsigned long, unsigned long) { return refuse("console ioctl"); }
int refuse_tc_get(int, termios*) { return refuse("tcgetattr"); }
int refuse_tc_set(int, const termios*) { return refuse("tcsetattr"); }
void refuse_beep() {}
int refuse_run_halt() { return refuse("halt"); }

const char* const no_tty_paths[] = {nullptr};

}  // namespace

GrPlatform gr_platform = real_platform;

const GrPlatform& gr_platform_real() { return real_platform; }

void gr_platform_guard()
{
  // Replacing the table in one assignment also drops emulations installed earlier. The paths need
  // replacing too, since code can open them without going through a table function.
  gr_platform = GrPlatform{
      refuse_fb_open,  refuse_fb_get_fix,  refuse_fb_get_var, refuse_fb_put_cmap, refuse_fb_map,
      refuse_fb_unmap, refuse_fb_close,    refuse_io_perm,    refuse_vga_outw,    refuse_vga_read8,
      refuse_vga_write8, no_tty_paths,     refuse_tty_open,   refuse_con_ioctl,   refuse_tc_get,
      refuse_tc_set,   "/nonexistent/gpmctl", "/nonexistent/gpmdata", "/nonexistent/mice", refuse_beep, refuse_run_halt,
  };
}
