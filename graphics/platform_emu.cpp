/*
 * Emulates the console machine behind the platform table: a framebuffer in ordinary memory, a
 * four-plane VGA, a console that logs its ioctls, substitute mouse paths, and counters for bell
 * and halt. The gr_emulate_ functions prepare the state of one part and then put its functions
 * into gr_platform, so parts can be combined freely, but after the guard, which would wipe them.
 * The VGA depends on the framebuffer, because it turns a mapped address into a plane offset by
 * subtracting the start of that memory. State lives in globals here, and the pointers handed out
 * to tests stay owned by them.
 */
#include "graphics/platform_emu.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

#include "graphics/colors.h"
#include "graphics/platform.h"

// ---- Memory framebuffer ----------------------------------------------------------------

namespace {

std::unique_ptr<GrMemFramebuffer> memfb;

// Bytes per row; a configured length wins. At 4 bits each plane holds one bit per pixel, so 800
// pixels take 100 bytes; otherwise the pixel is rounded up to whole bytes, and 800 pixels of 24
// bits take 2400.
int memfb_line(const GrMemFramebufferConfig& c)
{
  if (c.lineLength) return c.lineLength;
  return c.bitsPerPixel == 4 ? c.xres / 8 : c.xres * ((c.bitsPerPixel + 7) / 8);
}

int emu_fb_open(const char* path)
{
  if (!memfb) return -1;
  // Recorded before the checks, so that refused attempts show up as well.
  memfb->openedPaths.push_back(path);
  if (memfb->failOpen || std::strcmp(path, "/dev/fb0") != 0) {
    errno = ENOENT;
    return -1;
  }
  ++memfb->opens;
  return ::open("/dev/null", O_RDWR | O_CLOEXEC);  // a real descriptor to close later
}

int emu_fb_get_fix(int, fb_fix_screeninfo* fix)
{
  if (!memfb || memfb->failFix) {
    errno = EINVAL;
    return -1;
  }
  std::memset(fix, 0, sizeof *fix);
  std::strcpy(fix->id, "memfb");
  fix->line_length = uint32_t(memfb_line(memfb->config));
  fix->smem_len = uint32_t(memfb->memory.size());
  // Up to 8 bits a pixel is an index into the colour map; above that it carries its own colour
  // bits.
  fix->visual = memfb->config.bitsPerPixel <= 8 ? FB_VISUAL_PSEUDOCOLOR : FB_VISUAL_TRUECOLOR;
  return 0;
}

int emu_fb_get_var(int, fb_var_screeninfo* var)
{
  if (!memfb || memfb->failVar) {
    errno = EINVAL;
    return -1;
  }
  const GrMemFramebufferConfig& c = memfb->config;
  std::memset(var, 0, sizeof *var);
  var->xres = var->xres_virtual = uint32_t(c.xres);
  var->yres = var->yres_virtual = uint32_t(c.yres);
  var->bits_per_pixel = uint32_t(c.bitsPerPixel);
  var->red = {uint32_t(c.redOffset), uint32_t(c.redLength), 0};
  var->green = {uint32_t(c.greenOffset), uint32_t(c.greenLength), 0};
  var->blue = {uint32_t(c.blueOffset), uint32_t(c.blueLength), 0};
  return 0;
}

int emu_fb_put_cmap(int, fb_cmap* cmap)
{
  if (!memfb) return -1;
  // Entries past 255 are dropped while the call still succeeds: start 250 with length 10 stores
  // 250 to 255.
  for (uint32_t i = 0; i < cmap->len && cmap->start + i < 256; ++i) {
    memfb->cmapRed[cmap->start + i] = cmap->red[i];
    memfb->cmapGreen[cmap->start + i] = cmap->green[i];
    memfb->cmapBlue[cmap->start + i] = cmap->blue[i];
  }
  ++memfb->cmapWrites;
  return 0;
}

// Hands out the start of the vector itself, so the memory must not be resized while a caller holds
// the address. A request longer than the memory fails with ENOMEM, as a failed mapping would.
void* emu_fb_map(int, size_t length)
{
  if (!memfb || memfb->failMap || length > memfb->memory.size()) {
    errno = ENOMEM;
    return nullptr;
  }
  ++memfb->maps;
  return memfb->memory.data();
}

// Only counts: the memory belongs to memfb and stays readable, so a dump after unmapping still
// works.
int emu_fb_unmap(void*, size_t)
{
  if (memfb) ++memfb->unmaps;
  return 0;
}

int emu_fb_close(int fd)
{
  if (memfb) ++memfb->closes;
  return ::close(fd);
}

}  // namespace

GrMemFramebufferConfig gr_fb_config_for(int xres, int yres, int depth)
{
  GrMemFramebufferConfig c;
  c.xres = xres;
  c.yres = yres;
  switch (depth) {
    case 4:
    case 8:
      c.bitsPerPixel = depth;
      c.redLength = c.greenLength = c.blueLength = depth == 8 ? 8 : 4;
      c.redOffset = c.greenOffset = c.blueOffset = 0;
      break;
    // Depth 15 also occupies 16 bits per pixel, with the top bit unused, so only the channel
    // lengths and offsets tell it from depth 16, where green has six bits and red starts at 11.
    case 15:
      c.bitsPerPixel = 16;
      c.redLength = c.greenLength = c.blueLength = 5;
      c.redOffset = 10, c.greenOffset = 5, c.blueOffset = 0;
      break;
    case 16:
      c.bitsPerPixel = 16;
      c.redLength = 5, c.greenLength = 6, c.blueLength = 5;
      c.redOffset = 11, c.greenOffset = 5, c.blueOffset = 0;
      break;
    case 24:
      c.bitsPerPixel = 24;
      break;
    default:
      c.bitsPerPixel = 32;
      break;
  }
  return c;
}

// Gives the pixel as 0xRRGGBB. The coordinates are not checked and must lie on the screen. Planar
// 4-bit pixels are not in this memory; dumpPpm takes them from the VGA planes.
uint32_t GrMemFramebuffer::rgb(int x, int y) const
{
  const GrMemFramebufferConfig& c = config;
  int line = memfb_line(c);
  int bpp = (c.bitsPerPixel + 7) / 8;
  const uint8_t* p = memory.data() + size_t(y) * line + size_t(x) * bpp;
  // Colour map entries have 16 bits per channel, of which the high byte is kept.
  if (c.bitsPerPixel == 8) return uint32_t(cmapRed[*p] >> 8) << 16 | uint32_t(cmapGreen[*p] >> 8) << 8 | cmapBlue[*p] >> 8;
  uint32_t v = 0;
  for (int i = 0; i < bpp; ++i) v |= uint32_t(p[i]) << (8 * i);
  auto channel = [v](int off, int len) {
    uint32_t m = (1u << len) - 1;
    uint32_t raw = (v >> off) & m;
    // Short channels are widened by repeating their top bits, so that full intensity becomes 255:
    // a 5-bit 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. The inner test keeps the shift
    // from going negative for lengths below 4.
    return len >= 8 ? raw >> (len - 8) : (raw << (8 - len)) | (raw >> (2 * len - 8 > 0 ? 2 * len - 8 : 0));
  };
  return channel(c.redOffset, c.redLength) << 16 | channel(c.greenOffset, c.greenLength) << 8 |
         channel(c.blueOffset, c.blueLength);
}

namespace {
// Declared ahead because dumpPpm needs the VGA, whose pointer is defined further down.
std::unique_ptr<struct GrVgaEmu>& vga_instance();
}

bool GrMemFramebuffer::dumpPpm(const char* path) const
{
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", config.xres, config.yres);
  for (int y = 0; y < config.yres; ++y)
    for (int x = 0; x < config.xres; ++x) {
      uint32_t c;
      if (config.bitsPerPixel == 4) {
        const GrVgaEmu* v = vga_instance().get();
        // The plane bits form an index from 0 to 15 into the fixed palette, not into the colour
        // map. Without an emulated VGA each pixel takes entry 0.
        const uint8_t* e = palette16[v ? v->index(x, y, memfb_line(config)) : 0];
        c = uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
      } else {
        c = rgb(x, y);
      }
      unsigned char px[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
      std::fwrite(px, 1, 3, f);
    }
  // Buffered bytes may only be written on closing, so a failure there counts as a failed dump.
  return std::fclose(f) == 0;
}

void gr_dump_framebuffer_if_asked()
{
  const char* path = std::getenv("QV_FB_DUMP");
  if (path && *path && memfb && !memfb->dumpPpm(path)) std::fprintf(stderr, "QV_FB_DUMP: cannot write %s\n", path);
}

// Installing a new framebuffer destroys the previous one, so pointers to it and addresses mapped
// from it become invalid.
GrMemFramebuffer* gr_emulate_framebuffer(const GrMemFramebufferConfig& config)
{
  memfb = std::make_unique<GrMemFramebuffer>();
  memfb->config = config;
  // Unless a length is given, 65536 bytes follow the last row: 800x600 at 32 bits gets 3200 * 600
  // + 65536 = 1985536. The size_t cast keeps the product out of int.
  size_t len = config.memLength ? config.memLength : size_t(memfb_line(config)) * config.yres + 65536;
  memfb->memory.assign(len, 0);
  gr_platform.fb_open = emu_fb_open;
  gr_platform.fb_get_fix = emu_fb_get_fix;
  gr_platform.fb_get_var = emu_fb_get_var;
  gr_platform.fb_put_cmap = emu_fb_put_cmap;
  gr_platform.fb_map = emu_fb_map;
  gr_platform.fb_unmap = emu_fb_unmap;
  gr_platform.fb_close = emu_fb_close;
  return memfb.get();
}

GrMemFramebuffer* gr_memory_framebuffer() { return memfb.get(); }

// ---- Emulated VGA ---------------------------------------------------------------------

namespace {

std::unique_ptr<GrVgaEmu> vga;
std::unique_ptr<GrVgaEmu>& vga_instance() { return vga; }

// Without a framebuffer it returns plane_size, which vga_read and vga_write reject as out of
// range. An address below the start wraps to a huge offset and is rejected the same way.
size_t vga_offset(volatile uint8_t* addr)
{
  if (!memfb) return GrVgaEmu::plane_size;
  return size_t(const_cast<uint8_t*>(addr) - memfb->memory.data());
}

int vga_io_perm(unsigned long from, unsigned long count, int)
{
  ++vga->ioperms;
  // Grants just the two ports at 0x3CE; a request for another range fails. The attempt is counted
  // either way.
  return from == 0x3CE && count == 2 ? 0 : -1;
}

void vga_outw(uint16_t value, uint16_t port)
{
  if (port != 0x3CE) return;
  vga->outLog.push_back(value);
  // The low byte picks the register and the high byte is its value: 0x0205 puts 2 into register 5,
  // which selects write mode 2.
  vga->regs[value & 15] = uint8_t(value >> 8);
}

uint8_t vga_read(volatile uint8_t* addr)
{
  size_t off = vga_offset(addr);
  if (off >= GrVgaEmu::plane_size) return 0;
  // A read loads all four latches, whichever plane is returned. vga_write takes its unmasked bits,
  // logic functions and mode 1 data from them, so a caller has to read an address before a write
  // that should keep part of it.
  for (int k = 0; k < 4; ++k) vga->latch[k] = vga->planes[k][off];
  return vga->planes[vga->regs[4] & 3][off];
}

void vga_write(volatile uint8_t* addr, uint8_t v)
{
  size_t off = vga_offset(addr);
  if (off >= GrVgaEmu::plane_size) return;
  int mode = vga->regs[5] & 3;
  int function = (vga->regs[3] >> 3) & 3;
  uint8_t mask = vga->regs[8];
  for (int k = 0; k < 4; ++k) {
    if (mode == 1) {
      // Mode 1 ignores the value and the mask and stores the latches, so a read followed by a
      // write copies eight pixels in all planes.
      vga->planes[k][off] = vga->latch[k];
      continue;
    }
    uint8_t data;
    // In mode 2 the value is a colour, one bit per plane: 5 gives 0xFF for planes 0 and 2 and 0
    // for planes 1 and 3.
    if (mode == 2) data = (v >> k) & 1 ? 0xFF : 0x00;
    else if (vga->regs[1] >> k & 1) data = (vga->regs[0] >> k) & 1 ? 0xFF : 0x00;  // set/reset
    else data = v;
    uint8_t l = vga->latch[k];
    switch (function) {
      case 1: data &= l; break;
      case 2: data |= l; break;
      case 3: data ^= l; break;
      default: break;
    }
    // Mask bits that are 0 keep the latched pixel: data 0xFF, mask 0x80 and latch 0x0F store 0x8F.
    vga->planes[k][off] = uint8_t((data & mask) | (l & ~mask));
  }
}

}  // namespace

// The leftmost pixel is the top bit of its byte: x = 10 is bit 0x20 of byte 1. Plane k supplies
// bit k of the colour, and offsets beyond the plane read as 0.
uint8_t GrVgaEmu::index(int x, int y, int line) const
{
  size_t off = size_t(y) * line + x / 8;
  uint8_t bit = uint8_t(0x80 >> (x & 7)), i = 0;
  for (int k = 0; k < 4; ++k)
    if (off < plane_size && (planes[k][off] & bit)) i |= uint8_t(1 << k);
  return i;
}

GrVgaEmu* gr_emulate_vga()
{
  vga = std::make_unique<GrVgaEmu>();
  for (auto& p : vga->planes) p.assign(GrVgaEmu::plane_size, 0);
  // With a zero mask, writes in modes 0 and 2 would only store the latches back, so drawing before
  // any register setup would leave no trace.
  vga->regs[8] = 0xFF;
  gr_platform.io_perm = vga_io_perm;
  gr_platform.vga_outw = vga_outw;
  gr_platform.vga_read8 = vga_read;
  gr_platform.vga_write8 = vga_write;
  return vga.get();
}

// ---- Fake console ----------------------------------------------------------------------

namespace {

GrFakeConsole fake_console;
const char* fake_tty_paths[2] = {nullptr, nullptr};
// Holds a copy of the path, since fake_tty_paths keeps only a pointer and the caller's string may
// go away.
std::string fake_tty_path;

// These names are what the log shows and what failRequest is compared with; null marks a request
// the fake console does not know.
const char* request_name(unsigned long req)
{
  switch (req) {
    case KDGKBLED: return "KDGKBLED";
    case KDSKBLED: return "KDSKBLED";
    case KDGKBMODE: return "KDGKBMODE";
    case KDSKBMODE: return "KDSKBMODE";
    case KDGETMODE: return "KDGETMODE";
    case KDSETMODE: return "KDSETMODE";
    case VT_GETMODE: return "VT_GETMODE";
    case VT_SETMODE: return "VT_SETMODE";
    case VT_ACTIVATE: return "VT_ACTIVATE";
    case VT_RELDISP: return "VT_RELDISP";
    default: return nullptr;
  }
}

// Answers a console ioctl from the recorded state and logs it. Setters add their argument, as in
// "KDSKBMODE 1"; getters write through arg in the width the kernel uses, one byte for the LEDs and
// an int for the modes.
int fake_con_ioctl(int, unsigned long req, unsigned long arg)
{
  GrFakeConsole& c = fake_console;
  const char* name = request_name(req);
  int raise_sig = 0;
  {
    std::lock_guard<std::mutex> g(c.mutex);
    if (!name) {
      c.log.push_back("unknown " + std::to_string(req));
      errno = ENOTTY;
      return -1;
    }
    // The chosen request fails before any state changes, and the log says so.
    if (c.failRequest == name) {
      c.log.push_back(std::string(name) + " failed");
      errno = EINVAL;
      return -1;
    }
    std::string entry = name;
    switch (req) {
      case KDGKBLED: *reinterpret_cast<unsigned char*>(arg) = c.leds; break;
      case KDSKBLED:
        c.leds = (unsigned char)arg;
        entry += " " + std::to_string(arg);
        break;
      case KDGKBMODE: *reinterpret_cast<int*>(arg) = c.kbMode; break;
      case KDSKBMODE:
        c.kbMode = int(arg);
        entry += " " + std::to_string(arg);
        break;
      case KDGETMODE: *reinterpret_cast<int*>(arg) = c.displayMode; break;
      case KDSETMODE:
        c.displayMode = int(arg);
        entry += " " + std::to_string(arg);
        break;
      case VT_GETMODE: {
        vt_mode* m = reinterpret_cast<vt_mode*>(arg);
        std::memset(m, 0, sizeof *m);
        m->mode = char(c.vtMode);
        m->relsig = short(c.relsig);
        m->acqsig = short(c.acqsig);
        break;
      }
      case VT_SETMODE: {
        const vt_mode* m = reinterpret_cast<const vt_mode*>(arg);
        c.vtMode = m->mode;
        c.relsig = m->relsig;
        c.acqsig = m->acqsig;
        entry += " " + std::to_string(int(m->mode));
        break;
      }
      case VT_ACTIVATE:
        entry += " " + std::to_string(arg);
        if (int(arg) != c.activeVt) {
          // Leaving our own terminal under process control has to be released: the switch is noted
          // at once, but releaseRequested stays set until VT_RELDISP 1 arrives. In the other cases
          // the switch needs no signal.
          if (c.vtMode == VT_PROCESS && c.activeVt == c.ourVt) {
            c.releaseRequested = true;
            c.activeVt = int(arg);  // effective once released
            raise_sig = c.relsig;
          } else {
            c.activeVt = int(arg);
          }
        }
        break;
      case VT_RELDISP:
        entry += " " + std::to_string(arg);
        // 1 answers a pending release and VT_ACKACQ a pending acquire. An answer nobody asked for,
        // or another value, is logged as unexpected and fails.
        if (arg == 1 && c.releaseRequested) c.releaseRequested = false;
        else if (arg == VT_ACKACQ && c.acquireRequested) c.acquireRequested = false;
        else {
          c.log.push_back(entry + " unexpected");
          errno = EINVAL;
          return -1;
        }
        break;
    }
    c.log.push_back(entry);
  }
  // Raised after the lock is released, because the handler runs before raise returns; if it
  // answers through this function, it needs the same mutex.
  if (raise_sig) ::raise(raise_sig);
  return 0;
}

}  // namespace

// Swapping under the lock empties the log, so each call returns only what was added since the
// last.
std::vector<std::string> GrFakeConsole::takeLog()
{
  std::lock_guard<std::mutex> g(mutex);
  std::vector<std::string> out;
  out.swap(log);
  return out;
}

// Plays the user returning to our terminal. It does nothing if that terminal is already active or
// not under process control. The signal goes out after the lock is released, so that its handler
// can answer with VT_ACKACQ.
void GrFakeConsole::switchBack()
{
  int sig = 0;
  {
    std::lock_guard<std::mutex> g(mutex);
    if (activeVt == ourVt || vtMode != VT_PROCESS) return;
    activeVt = ourVt;
    acquireRequested = true;
    sig = acqsig;
  }
  ::raise(sig);
}

GrFakeConsole* gr_emulate_console(const char* tty_path)
{
  {
    std::lock_guard<std::mutex> g(fake_console.mutex);
    GrFakeConsole& c = fake_console;
    // Reset field by field, since the mutex in the object rules out assigning a fresh one.
    c.kbMode = K_XLATE;
    c.displayMode = KD_TEXT;
    c.leds = 0;
    c.vtMode = VT_AUTO;
    c.relsig = c.acqsig = 0;
    c.activeVt = c.ourVt = 1;
    c.releaseRequested = c.acquireRequested = false;
    c.log.clear();
    c.failRequest.clear();
  }
  fake_tty_path = tty_path ? tty_path : "";
  // Taken after the string is assigned, which may move its characters. A null path leaves the list
  // empty, so there is no terminal to open.
  fake_tty_paths[0] = tty_path ? fake_tty_path.c_str() : nullptr;
  gr_platform.tty_paths = fake_tty_paths;
  // Opening and termios go back to the real calls even after a guard, so the path given must be
  // one that can really be opened; only the console ioctls are faked.
  gr_platform.tty_open = gr_platform_real().tty_open;
  gr_platform.con_ioctl = fake_con_ioctl;
  gr_platform.tc_get = gr_platform_real().tc_get;
  gr_platform.tc_set = gr_platform_real().tc_set;
  return &fake_console;
}

GrFakeConsole* gr_fake_console() { return &fake_console; }

// ---- gpm paths, bell and halt ----------------------------------------------------------

namespace {

// These own the characters that the table's path pointers refer to, so they have to live as long
// as the table.
std::string gpm_ctl, gpm_data, mice;
std::atomic<int> beeps{0}, halts{0};

void counted_beep() { ++beeps; }
// Counted, and with QV_HALT_RECORD=path one line appended to that file, so that a test
// outside the process sees each halt that would have run.
int counted_halt()
{
  ++halts;
  if (const char* record = std::getenv("QV_HALT_RECORD")) {
    // Appending lets several halts, even from different processes, add their lines without
    // overwriting each other.
    int fd = open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      static const char line[] = "halt\n";
      ssize_t n = write(fd, line, sizeof line - 1);
      (void)n;
      close(fd);
    }
  }
  // Reports success, as a halt that ran would.
  return 0;
}

}  // namespace

void gr_emulate_gpm(const char* ctl_path, const char* data_path)
{
  // A null path is stored as an empty string, so the table gets a valid pointer and the previous
  // path is replaced in either case.
  gpm_ctl = ctl_path ? ctl_path : "";
  gpm_data = data_path ? data_path : "";
  gr_platform.gpm_ctl_path = gpm_ctl.c_str();
  gr_platform.gpm_data_path = gpm_data.c_str();
}

void gr_emulate_mice(const char* path)
{
  mice = path ? path : "";
  gr_platform.mice_path = mice.c_str();
}

void gr_emulate_bell_and_halt()
{
  gr_platform.beep = counted_beep;
  gr_platform.run_halt = counted_halt;
}

int gr_emulated_beeps() { return beeps; }
int gr_emulated_halts() { return halts; }

// ---- From the environment --------------------------------------------------------------

void gr_platform_configure()
{
  static bool done = false;
  if (done) return;
  // Set before the environment is read, so the first call decides for the whole process, even if
  // it installs nothing.
  done = true;
  const char* mode = std::getenv("QV_GR_PLATFORM");
  if (!mode || std::strcmp(mode, "emulated") != 0) return;
  // Must come first, as it overwrites the whole table. What is not emulated below, such as the VGA
  // at depths other than 4, then refuses instead of reaching the machine.
  gr_platform_guard();
  int w = 800, h = 600, depth = 32, line = 0;
  bool redLow = false;
  if (const char* fb = std::getenv("QV_FB_MODE")) {
    // WIDTHxHEIGHTxDEPTH, "/LINE" for a line longer than a row, as firmware framebuffers
    // often have, and ",rgb" for red in the low byte of a 24- or 32-bit pixel.
    const int n = std::sscanf(fb, "%dx%dx%d/%d", &w, &h, &depth, &line);
    redLow = std::strstr(fb, ",rgb") != nullptr;
    // n counts the numbers read: "1024x768x16/2304" gives 4, and without "/LINE" it is 3 and line
    // stays 0. The ",rgb" suffix ends the scan and is searched for separately.
    if (n < 3 || w <= 0 || h <= 0 || w > 8192 || h > 8192 || line < 0 || line > 65536) {
      std::fprintf(stderr, "QV_FB_MODE: expected WIDTHxHEIGHTxDEPTH[/LINE][,rgb], using 800x600x32\n");
      // All values are set again, because a partial match has already overwritten some: "640x480"
      // stores both sizes before the depth is found missing.
      w = 800, h = 600, depth = 32, line = 0, redLow = false;
    }
  }
  GrMemFramebufferConfig config = gr_fb_config_for(w, h, depth);
  config.lineLength = line;
  // Swaps the places of red and blue; green stays in the middle. At smaller depths the suffix has
  // no effect.
  if (redLow && config.bitsPerPixel >= 24) config.redOffset = 0, config.blueOffset = 16;
  gr_emulate_framebuffer(config);
  if (depth == 4) gr_emulate_vga();
  gr_emulate_console(std::getenv("QV_KBD_INPUT"));
  gr_emulate_gpm(std::getenv("QV_GPM_CTL"), std::getenv("QV_GPM_DATA"));
  gr_emulate_mice(std::getenv("QV_INPUT_MICE"));
  gr_emulate_bell_and_halt();
}
