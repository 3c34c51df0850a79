#include "graphics/screen_device.h"

#include <csignal>
#include <cstdio>
#include <linux/fb.h>
#include <pthread.h>
#include <string>

#include "graphics/font.h"
#include "graphics/gui_lock.h"
#include "graphics/linux_keyboard.h"
#include "graphics/mouse.h"
#include "graphics/platform.h"
#include "graphics/platform_emu.h"
#include "graphics/screen.h"
#include "graphics/vga.h"
#include "graphics/vt_switch.h"
#include "graphics/window.h"

namespace {

const char* const fb_paths[] = {"/dev/fb0", "/dev/fb/0", "/devfs/fb/0"};

int fb_fd = -1;  // kept open for later calls once a node opened
bool opened = false;
bool closed = false;
void* mapping = nullptr;
std::string console_problem;  // why the last open failed on the console, if it did
size_t mapping_length = 0;

void release_mapping()
{
  if (mapping) gr_platform.fb_unmap(mapping, mapping_length);
  mapping = nullptr;
  mapping_length = 0;
}

void clear_screen()
{
  if (GrContext* sc = gr_screen.screen_context) {
    sc->setForeground(0);
    sc->fillRegion(GrRegion(GrRect{0, 0, gr_screen.width, gr_screen.height}));
  }
}

}  // namespace

bool open_screen(int* width, int* height, int* depth, unsigned)
{
  gr_platform_configure();
  console_problem.clear();
  // 1. Once per process.
  if (opened) return false;
  // 2. The calling thread is the GUI thread.
  set_gui_thread(pthread_self());
  // 3. The first device node that opens.
  if (fb_fd < 0) {
    for (const char* p : fb_paths) {
      fb_fd = gr_platform.fb_open(p);
      if (fb_fd >= 0) break;
    }
    if (fb_fd < 0) return false;
  }
  // 4. The screen information.
  fb_fix_screeninfo fix{};
  fb_var_screeninfo var{};
  if (gr_platform.fb_get_fix(fb_fd, &fix) < 0) {
    std::perror("reading /dev/fb0");
    return false;
  }
  if (gr_platform.fb_get_var(fb_fd, &var) < 0) {
    std::perror("reading /dev/fb0 ");
    return false;
  }
  // 5. The mapping. A failed attempt never keeps one: the caller retries.
  int bpp = int(var.bits_per_pixel);
  int w = int(var.xres), h = int(var.yres);
  int line = int(fix.line_length);
  release_mapping();
  mapping = gr_platform.fb_map(fb_fd, fix.smem_len);
  if (!mapping) {
    std::perror("mapping /dev/fb0");
    return false;
  }
  mapping_length = fix.smem_len;

  // 6. The pixel format. Up to the keyboard nothing is written to the framebuffer, its
  // colour map or the console, so a failure leaves the user's screen as it was.
  int sum = int(var.red.length + var.green.length + var.blue.length);
  const bool redLow = screen_channels_red_low(bpp, sum, int(var.red.offset), int(var.green.offset),
                                              int(var.blue.offset));
  if (bpp == 4) {
    if (gr_platform.io_perm(vga_gc_index_port, 2, 1) < 0) {
      std::perror("ZADEDEVE: ioperm");
      release_mapping();
      return false;
    }
    // A driver that reports no line length gets the packed one; one that reports a wider
    // line (a larger virtual screen) keeps it, or every row would be skewed.
    if (line < w / 8) line = w / 8;
    vga_install();
  } else if (bpp != 8 && !redLow &&
             !screen_channel_offsets_ok(bpp, sum, int(var.red.offset), int(var.green.offset),
                                        int(var.blue.offset))) {
    std::fprintf(stderr, "ZADEDEVE: unsupported framebuffer channel layout\n");
    release_mapping();
    return false;
  }
  if (!screen_attach(static_cast<uint8_t*>(mapping), w, h, bpp, sum, line, fix.smem_len, redLow)) {
    release_mapping();
    return false;
  }
  // The console keyboard and terminal come before the screen is taken: without them the
  // program would run on a cooked terminal that echoes over the screen, with no way to
  // type. Their failure is no matter of the video mode, so the caller must not retry
  // with other modes; the console is put back as it was and the screen never touched.
  if (!open_keyboard()) {
    console_problem = keyboard_open_problem();
    if (console_problem.empty()) console_problem = "the console keyboard cannot be opened";
    close_keyboard();
    screen_detach();
    release_mapping();
    return false;
  }
  // The colour map of the 8-bit mode.
  if (bpp == 8) {
    uint16_t r[256], g[256], b[256];
    screen_colour_map(r, g, b);
    fb_cmap cmap{0, 256, r, g, b, nullptr};
    gr_platform.fb_put_cmap(fb_fd, &cmap);
  }
  // 7. Fonts.
  create_font_container();
  // 8.-11. Opened; the screen context exists; the screen is black.
  opened = true;
  clear_screen();
  // 12. The root window takes the screen.
  init_root_window();
  // 13. The mouse (the keyboard is open already).
  open_mouse();
  // 14. The wake signal stays harmless (wake-ups travel through a pipe).
  std::signal(SIGUSR1, wake_signal_handler);
  // 15. The GUI thread holds the lock from here on.
  lock_gui();
  // 16. The graphics controller's state the planar drawing relies on.
  if (bpp == 4) vga_init_controller();
  // 17.
  if (width) *width = gr_screen.width;
  if (height) *height = gr_screen.height;
  if (depth) *depth = gr_screen.depth;
  return true;
}

const char* screen_console_problem() { return console_problem.empty() ? nullptr : console_problem.c_str(); }

void close_screen()
{
  if (!opened || closed) return;
  closed = true;
  if (console_is_active()) {
    gr_dump_framebuffer_if_asked();
    clear_screen();
  } else {
    // Another console is shown and drawing waits for its return, which may never come
    // (a fatal error on the way out): take the display back from the switch thread.
    vt_switch_stop();
  }
  // The mouse thread moves the cursor in the mapping: it stops first.
  close_mouse();
  close_keyboard();
  screen_detach();
  release_mapping();
  if (fb_fd >= 0) gr_platform.fb_close(fb_fd);
  fb_fd = -1;
  // gui_lock is static and stays: destroying it while this thread holds it, or while a
  // worker waits on it, would be undefined.
}
