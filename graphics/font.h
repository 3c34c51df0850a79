// Fonts of the graphics layer: every text is drawn with the bitmap faces of one QMF
// font file, loaded on first use into one process-wide container.
#pragma once

#include <cstdint>
#include <string>

class QMF_Font;
class QMF_Container;

struct GrFont {
  QMF_Font* face = nullptr;
  int reserved0 = 0;
  int kind = 0;    // 2 once a QMF face is opened; text functions work only for kind 2
  int height = 1;  // line height in pixels
  int ascent = 1;  // pixels from the top of the line to the baseline
  uint8_t reserved1 = 0;
  uint8_t smooth = 0;
  uint32_t weight = 0;
  uint8_t syntheticBold = 0;
  uint8_t valid = 0;
};

struct GrGlyphMetrics {
  int top;          // rows from the glyph's top row down to the baseline
  int leftBearing;  // columns from the pen to the glyph's left edge
  int advance;
  int width;
  int height;
  int stride;  // always 0: the bits are one continuous bit string
  int depth;   // 1 = one bit per pixel, anything else = one coverage byte per pixel
  const uint8_t* bits;
};

// Reads a named font file completely; false when it cannot be read. The default goes
// through the resource lookup (load_resource); tests serve their own files.
using GrFontFileReader = bool (*)(const char* name, std::string& bytes);
extern GrFontFileReader font_file_reader;

extern QMF_Container* font_container;

bool create_font_container();
void destroy_font_container();
GrFont* open_font(GrFont* f, const char* name, bool flaggedFace, unsigned weight, bool smooth);
void close_font(GrFont* f);
int text_width(const GrFont* f, const uint16_t* text, unsigned count);
int char_width(const GrFont* f, int ch);
bool glyph_metrics(const GrFont* f, int ch, GrGlyphMetrics* out);
