// The 16-colour planar screen: four bit planes behind each byte of video memory, steered
// through the VGA graphics controller (index port 0x3CE, one 16-bit write per register:
// index in the low byte, value in the high byte). A read of video memory loads the
// controller's latches; a write in mode 2 puts the colour index into the bits the bit
// mask selects, the other bits keeping the latched byte. All video-memory accesses and
// register writes go through the platform layer, so that an emulated VGA can stand in.
#pragma once

#include <cstdint>

#include "graphics/context.h"

constexpr uint16_t vga_gc_index_port = 0x3CE;

enum : uint8_t {
  VGA_SET_RESET_ENABLE = 1,
  VGA_FUNCTION = 3,  // 0 replace, 0x18 XOR
  VGA_READ_MAP = 4,
  VGA_MODE = 5,      // 0x02: write mode 2, read mode 0; 0x01: write mode 1 (latch copy)
  VGA_BIT_MASK = 8,
};

void vga_set(uint8_t reg, uint8_t value);

// Makes the planar family the screen's 4-bit context family.
void vga_install();
// The controller state the planar drawing relies on: set/reset enabled on all planes,
// replace without rotation, mode 0.
void vga_init_controller();

// The screen context of the 4-bit mode (what the screen's window_context_factory makes).
GrContext* new_planar_context(const GrRegion& clip, int originX, int originY);

// The colour index of a screen pixel, read plane by plane (read map select).
uint8_t vga_read_index(int x, int y);
// The indices of pixels x1 .. x2-1 of row y, one byte each.
void vga_read_row(int y, int x1, int x2, uint8_t* out);

// Planar primitives on row y of the screen; exposed for tests of the register sequences.
void planar_fill_span(int y, int x, int n, uint8_t index);
void planar_invert_span(int y, int x, int n);
void planar_put_bytes(int y, int x, const uint8_t* indices, int n);
