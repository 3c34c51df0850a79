// The disk widgets' pictures, drawn at build time by tools/gen_disk_widget_images.py and
// compiled in as PNG data. The widgets make images and icons of them through
// disk_widget_icon / disk_widget_image, which go through the application's image cache
// (its createIcon / createImage, keyed by the data), and hand them back with
// disk_widget_release.
#pragma once

#include <cstddef>

#include "toolkit/fxdefs.h"

class FXApp;
class FXIcon;
class FXImage;
class FXId;

struct disk_widget_image {
  const unsigned char* data;
  size_t size;
};

enum disk_image_index : int {
  DISK_IMAGE_PARTITION_ICONS = 0,  // six: primary, active, hidden primary, logical, hidden logical, free
  DISK_IMAGE_DRIVE_LIST_ICON = 6,
  DISK_IMAGE_BLOCK_BACKGROUND,     // 60 x 116
  DISK_IMAGE_USAGE_BAR,            // 9 x 30
  DISK_IMAGE_MARKING_STRIP,        // 60 x 4
  DISK_IMAGE_STRIP_MASK,           // 9 x 9
  DISK_IMAGE_STRIP_FRAME,          // 9 x 18
  DISK_IMAGE_ERROR_MARK,           // 12 x 12
  DISK_IMAGE_CROSS_MARK,           // 14 x 12
  DISK_IMAGE_CHECK_MARK,           // 13 x 13
  DISK_IMAGE_DRIVE_BACKGROUND,     // 60 x 174
  DISK_IMAGE_DRIVE_CROSS,          // 14 x 12
  DISK_IMAGE_DRIVE_CHECK,          // 11 x 10
  DISK_IMAGE_LOCAL_DISK,           // 32 x 96
  DISK_IMAGE_ARCHIVE_DISK,         // 32 x 96
  DISK_IMAGE_HAND_CURSOR,          // 23 x 31
  DISK_IMAGE_COUNT
};

extern const disk_widget_image disk_widget_images[DISK_IMAGE_COUNT];

// An icon or image of picture `index`, made by the application.
FXIcon* disk_widget_icon(FXApp* app, int index, FXuint opts, FXColor transp);
FXImage* disk_widget_image_of(FXApp* app, int index, FXuint opts);
// A picture the widget made itself (not through the application's cache).
FXImage* disk_widget_own_image(FXApp* app, int index, FXuint opts);
void disk_widget_release(FXApp* app, FXId* image);
