// The operating-system calls of the console graphics layer, gathered in one table.
//
// Everything the layer does to the machine (framebuffer ioctls and mapping, VGA port
// access, console keyboard ioctls and termios, the gpm paths, the bell and "halt") goes
// through `gr_platform`. Its defaults are the real calls. An emulated machine (memory
// framebuffer, emulated VGA, fake console, scripted gpm) replaces them for tests and for
// headless runs (graphics/platform_emu.h); `gr_platform_guard` replaces them with refusals,
// so that a test can never reach the developer's console or framebuffer by accident.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct fb_fix_screeninfo;
struct fb_var_screeninfo;
struct fb_cmap;
struct termios;

struct GrPlatform {
  // Framebuffer.
  int (*fb_open)(const char* path);
  int (*fb_get_fix)(int fd, fb_fix_screeninfo* fix);
  int (*fb_get_var)(int fd, fb_var_screeninfo* var);
  int (*fb_put_cmap)(int fd, fb_cmap* cmap);
  void* (*fb_map)(int fd, size_t length);  // null on failure
  int (*fb_unmap)(void* addr, size_t length);
  int (*fb_close)(int fd);

  // VGA graphics controller and planar video memory.
  int (*io_perm)(unsigned long from, unsigned long count, int on);
  void (*vga_outw)(uint16_t value, uint16_t port);
  uint8_t (*vga_read8)(volatile uint8_t* addr);
  void (*vga_write8)(volatile uint8_t* addr, uint8_t value);

  // Console terminal: the terminals tried in order (null-terminated list), the open, the
  // console ioctls (integer or pointer argument, as ioctl takes it) and termios.
  const char* const* tty_paths;
  FILE* (*tty_open)(const char* path);
  int (*con_ioctl)(int fd, unsigned long request, unsigned long arg);
  int (*tc_get)(int fd, termios* t);
  int (*tc_set)(int fd, const termios* t);

  // gpm: the control socket and the repeater device; the kernel's own mouse device, read
  // where gpm has no repeater.
  const char* gpm_ctl_path;
  const char* gpm_data_path;
  const char* mice_path;

  // The bell (BEL on standard output) and the system's "halt" command.
  void (*beep)();
  int (*run_halt)();
};

extern GrPlatform gr_platform;

// The real calls, as `gr_platform` holds them at start.
const GrPlatform& gr_platform_real();

// Replaces every operation by one that refuses (returns failure with ENODEV and prints a
// line to standard error naming what was refused). Test programs install it first and
// then put emulations in place of the parts they exercise.
void gr_platform_guard();

// Reads the environment once and installs the emulated machine when it asks for one
// (see graphics/platform_emu.h for the variables); open_screen calls it.
void gr_platform_configure();
