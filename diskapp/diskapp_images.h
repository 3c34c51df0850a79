// The disk application's pictures, drawn at build time by tools/gen_diskapp_images.py:
// the volume-lock dialog's buttons (24 x 72 pixels, RGBA PNG; 1 close the programs,
// 2 try again, 3 go on another way, 4 give up) and the status window's animation strip
// (14 frames of 32 x 32 side by side).
#pragma once

#include <cstddef>

struct diskapp_image {
  const unsigned char* data;
  size_t size;
};

constexpr int LOCK_ICON_COUNT = 4;
extern const diskapp_image lock_icons[LOCK_ICON_COUNT];
extern const diskapp_image status_animation;
