// The XP-look theme's image strips, compiled into the program as PNG data (drawn from one
// palette by tools/gen_skins.py at build time). Entry 17, the logo, is not compiled in:
// it is the resource "quorvane_logo.png". The default cursors' pictures are drawn there too.
#pragma once

#include <cstddef>

#include "toolkit/fxdefs.h"

const int FXTHEME_IMAGES = 34;
const int FXTHEME_LOGO = 17;

struct FXThemeImageData {
  const unsigned char* data;  // PNG bytes; null for the logo
  std::size_t size;
  FXint width;
  FXint height;
  FXint rows;      // states stacked vertically, height / rows pixels each
  FXuint options;  // image options to create the strip with
};

extern const FXThemeImageData fxthemeImages[FXTHEME_IMAGES];

// The pictures of the application's PNG cursors: entry 0 the wait cursor, entry i + 1 the
// default cursor i; null where the cursor is not a PNG cursor.
const int FXCURSOR_IMAGES = 23;
extern const FXThemeImageData fxcursorImages[FXCURSOR_IMAGES];

// Push buttons' private strips: entry 0 the framed button (20 x 115, 5 rows of 23: normal,
// hot, pressed, disabled, focused or default), entry 1 the toolbar button (20 x 138, 6 rows;
// row 1 hot, row 2 pressed).
const int FXBUTTON_IMAGES = 2;
extern const FXThemeImageData fxbuttonImages[FXBUTTON_IMAGES];

// Arrow buttons' private strips (4 rows each: normal, hot, pressed, disabled): backgrounds
// 15 x 64 and glyphs (7 x 24 pointing up or down, 6 x 28 left or right) by direction, the
// toolbar backgrounds 14 x 104 for left and right, and the theme's arrow glyphs (10 x 160,
// up, down, left and right by 4 states).
enum {
  FXARROW_DOWN_BACK = 0,
  FXARROW_DOWN_GLYPH = 1,
  FXARROW_UP_BACK = 2,
  FXARROW_UP_GLYPH = 3,
  FXARROW_LEFT_BACK = 4,
  FXARROW_LEFT_GLYPH = 5,
  FXARROW_RIGHT_BACK = 6,
  FXARROW_RIGHT_GLYPH = 7,
  FXARROW_TOOLBAR_LEFT_BACK = 8,
  FXARROW_TOOLBAR_RIGHT_BACK = 9,
  FXARROW_GLYPHS = 10
};
const int FXARROW_IMAGES = 11;
extern const FXThemeImageData fxarrowImages[FXARROW_IMAGES];
