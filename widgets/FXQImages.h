// The widget library's built-in pictures, compiled into the program as PNG data (drawn from
// the theme's palette by tools/gen_widget_images.py at build time). The pictures that the
// program loads by name ("splash.png", "banner.png", "quorvane.png", "congratulation.png")
// are drawn by the same tool into the resource archive.
#pragma once

#include <cstddef>

#include "toolkit/fxdefs.h"

struct FXQImageData {
  const unsigned char* data;  // PNG bytes
  std::size_t size;
  FXint width;
  FXint height;
};

// The message boxes' 60 x 60 icons: 0 error, 1 warning, 2 question, 3 information.
const int FXQ_MESSAGE_ICONS = 4;
extern const FXQImageData fxqMessageIcons[FXQ_MESSAGE_ICONS];
// The password dialog's 320 x 60 picture.
extern const FXQImageData fxqPasswordPicture;
// The progress dialog's animation: twelve 32 x 32 frames side by side.
extern const FXQImageData fxqProgressStrip;
