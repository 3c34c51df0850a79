// An emulated machine for the graphics layer: a framebuffer in memory, a console that
// answers the keyboard and console-switch ioctls, and scripted gpm paths. Tests install
// the parts they exercise; a headless run installs them from the environment:
//
//   QV_GR_PLATFORM=emulated   use the emulated machine instead of the real devices
//   QV_FB_MODE=WxHxBPP        memory framebuffer mode (default 800x600x32; BPP 8, 15, 16,
//                             24 or 32; 15 means 16 bits per pixel in 5-5-5)
//   QV_KBD_INPUT=PATH         the console terminal: a file, FIFO or pty slave from which
//                             the medium-raw key bytes are read (default: no keyboard)
//   QV_GPM_CTL=PATH           gpm's control socket (default: none, so no mouse)
//   QV_GPM_DATA=PATH          gpm's repeater: a FIFO of 5-byte packets
//   QV_INPUT_MICE=PATH        the kernel's mouse device, read where there is no repeater:
//                             a FIFO of 3-byte PS/2 packets (default: none)
//   QV_FB_DUMP=PATH           when the screen closes, its last image as a binary PPM
//
// In the emulated machine "halt" is never run: it is counted, as are bells.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// ---- Memory framebuffer ----------------------------------------------------------------

struct GrMemFramebufferConfig {
  int xres = 640, yres = 480, bitsPerPixel = 32;
  int redLength = 8, greenLength = 8, blueLength = 8;
  int redOffset = 16, greenOffset = 8, blueOffset = 0;
  int lineLength = 0;     // 0: xres * bytes per pixel (xres / 8 for 4 bits per pixel)
  uint32_t memLength = 0;  // 0: lineLength * yres plus 64 KiB of slack
};

// The usual channel layout for a depth: 15 (5-5-5), 16 (5-6-5), 24 and 32 (8-8-8, red
// high), 8 and 4 (palette).
GrMemFramebufferConfig gr_fb_config_for(int xres, int yres, int depth);

struct GrMemFramebuffer {
  GrMemFramebufferConfig config;
  std::vector<uint8_t> memory;
  uint16_t cmapRed[256] = {}, cmapGreen[256] = {}, cmapBlue[256] = {};
  int cmapWrites = 0;
  int opens = 0, maps = 0, unmaps = 0, closes = 0;
  // Failure injection: the named call fails.
  bool failOpen = false, failFix = false, failVar = false, failMap = false;
  std::vector<std::string> openedPaths;

  // The pixel at (x, y) as 0xRRGGBB, decoded from the configured format (8 bits per
  // pixel through the recorded colour map).
  uint32_t rgb(int x, int y) const;
  // The visible screen as a binary PPM (P6); 4 bits per pixel through an emulated VGA.
  bool dumpPpm(const char* path) const;
};

// Writes the memory framebuffer to the QV_FB_DUMP path when one is set; open_screen's
// counterpart calls it before it clears the screen.
void gr_dump_framebuffer_if_asked();

// Installs the memory framebuffer (replacing any earlier one) and returns it.
GrMemFramebuffer* gr_emulate_framebuffer(const GrMemFramebufferConfig& config);
GrMemFramebuffer* gr_memory_framebuffer();

// ---- Emulated VGA ---------------------------------------------------------------------

// The VGA's planar memory behind the memory framebuffer's mapping: four 64 KiB planes, the
// latches and the graphics controller's registers. Reads in read mode 0 load the latches
// and return the plane register 4 selects; writes in modes 0, 1 and 2 combine with the
// latches through the function of register 3 and the bit mask of register 8.
struct GrVgaEmu {
  static constexpr size_t plane_size = 65536;
  std::vector<uint8_t> planes[4];
  uint8_t latch[4] = {};
  uint8_t regs[16] = {};
  std::vector<uint16_t> outLog;  // every 16-bit output to the index port
  int ioperms = 0;

  // The colour index of pixel (x, y) with `line` bytes a row.
  uint8_t index(int x, int y, int line) const;
};

// Installs the emulated VGA over the memory framebuffer (install that first).
GrVgaEmu* gr_emulate_vga();

// ---- Fake console ----------------------------------------------------------------------

struct GrFakeConsole {
  std::mutex mutex;
  int kbMode = 1;       // K_XLATE
  int displayMode = 0;  // KD_TEXT
  unsigned char leds = 0;
  int vtMode = 0;  // VT_AUTO
  int relsig = 0, acqsig = 0;
  int activeVt = 1, ourVt = 1;
  bool releaseRequested = false, acquireRequested = false;
  std::vector<std::string> log;  // "KDSKBMODE 2", "VT_RELDISP 1", ...
  std::string failRequest;       // a request name that fails (e.g. "VT_GETMODE")

  std::vector<std::string> takeLog();
  // The kernel giving the display back after the user returned to our console.
  void switchBack();
};

// Installs the fake console: the terminal list becomes {tty_path}, the console ioctls are
// answered by the returned fake (reset to a text console), termios stays real (a pty
// slave has real termios).
GrFakeConsole* gr_emulate_console(const char* tty_path);
GrFakeConsole* gr_fake_console();

// ---- gpm paths, bell and halt ----------------------------------------------------------

void gr_emulate_gpm(const char* ctl_path, const char* data_path);
// The kernel's mouse device (/dev/input/mice); null or empty: none.
void gr_emulate_mice(const char* path);
void gr_emulate_bell_and_halt();
int gr_emulated_beeps();
int gr_emulated_halts();
