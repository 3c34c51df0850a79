// Events of the graphics layer: pointer and key input, window notifications and exposes.
#pragma once

#include <cstdint>

#include "graphics/region.h"

class GrWindow;

enum : int {
  GR_MOTION = 1,
  GR_LEFT_PRESS = 2,
  GR_LEFT_RELEASE = 4,
  GR_RIGHT_PRESS = 8,
  GR_RIGHT_RELEASE = 16,
  GR_MIDDLE_PRESS = 32,
  GR_MIDDLE_RELEASE = 64,
  GR_KEY_PRESS = 256,
  GR_KEY_RELEASE = 257,
  GR_WINDOW_CREATED = 258,
  GR_WINDOW_DESTROYED = 259,
  GR_WINDOW_CONFIGURED = 260,
  GR_WINDOW_MAPPED = 261,
  GR_WINDOW_UNMAPPED = 262,
  GR_EXPOSE = 263,
};

// The pointer event bits (a packet's flags may combine a motion with button changes).
constexpr int GR_BUTTON_EVENTS = 0x7E;

struct GrEvent {
  int code = 0;
  GrWindow* window = nullptr;  // null for key events
  GrRect rect{0, 0, 0, 0};     // window events: absolute box; expose: window-relative area
  int x = 0, y = 0;            // pointer position in screen coordinates
  uint32_t keysym = 0;
  int textLength = 0;  // 0 to 2 UTF-16 units
  uint32_t text[2] = {0, 0};
  int repeat = 0;
  uint32_t state = 0;  // keyboard modifier flags at the time of the event
  uint32_t time = 0;   // always 0
};

using GrEventCallback = void (*)(GrEvent*);
