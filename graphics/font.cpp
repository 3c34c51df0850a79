/*
 * Opens bitmap faces from one QMF font file and answers width and glyph queries about them. The
 * first open_font creates the shared container and fills it through font_file_reader; later calls
 * find the font already there. A GrFont points at a face obtained from that container, so it must
 * not be used after destroy_font_container. Queries go through glyphOf, which returns null for a
 * font that was not opened.
 */
#include "graphics/font.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "resources/qmf.h"
#include "resources/resource.h"

QMF_Container* font_container = nullptr;

namespace {

constexpr size_t kHeaderSize = sizeof(_tagQMF_HEADER);

// The font file through the resource lookup: a file in the working directory, else a
// member of the program's archive.
bool defaultReader(const char* name, std::string& bytes) {
  loaded_resource r = load_resource(name);
  if (!r) return false;
  bytes.assign(reinterpret_cast<const char*>(r.data()), r.size);
  return true;
}

// Loads the font file into the container. The header's total size must cover at least
// the header and no more than the file holds; a shorter or lying file loads nothing.
void loadFontFile() {
  std::string bytes;
  if (!font_file_reader || !font_file_reader("quorcode.qmf", bytes)) return;
  if (bytes.size() < kHeaderSize) return;
  _tagQMF_HEADER h;
  // Copied out because the string's bytes need not be aligned for the header struct.
  std::memcpy(&h, bytes.data(), kHeaderSize);
  if (h.fileSize < kHeaderSize || h.fileSize > bytes.size()) return;
  font_container->Load(bytes.data(), h.fileSize);
}

const QMF_Glyph* glyphOf(const GrFont* f, int ch) {
  if (!f || f->kind != 2 || !f->face) return nullptr;
  // Codes are cut to 16 bits: 0x10041 looks up 0x0041.
  return f->face->GetGlyph(uint32_t(ch) & 0xFFFF);
}

}  // namespace

GrFontFileReader font_file_reader = defaultReader;

bool create_font_container() {
  if (!font_container) font_container = new QMF_Container;
  return true;
}

void destroy_font_container() {
  delete font_container;
  font_container = nullptr;
}

GrFont* open_font(GrFont* f, const char* name, bool flaggedFace, unsigned weight, bool smooth) {
  // The fields are reset first, so a failed open returns null and leaves kind and valid at 0,
  // which drawText and the metrics check.
  f->smooth = smooth;
  f->valid = 0;
  f->syntheticBold = 0;
  f->weight = weight;
  f->face = nullptr;
  f->height = f->ascent = 1;
  f->kind = 0;
  if (!font_container) create_font_container();
  // An empty container means no file has been loaded yet; after a failed load the next open tries
  // again.
  if (!font_container->FindFont(1)) loadFontFile();
  QMF_Font* base = font_container->FindFont(1);
  if (!base) return nullptr;
  QMF_FaceRecord req{};
  if (flaggedFace) req.flags = 8;
  else req.weight = uint16_t(weight);
  QMF_Font* face = font_container->FindFace(req);
  if (!face) face = base;
  const QMF_FaceRecord& r = face->faceRecord();
  f->face = face;
  f->height = r.lineHeight;
  f->weight = r.weight;
  f->ascent = r.ascent;
  // Bold is synthesized when 700 or more is asked for and the face is lighter: 700 on a face of
  // 400 sets it, 699 doesn't.
  if (weight > 699 && r.weight <= 699) {
    f->syntheticBold = 1;
    f->weight = weight;
  }
  f->valid = 1;
  f->kind = 2;
  return f;
}

void close_font(GrFont*) {}

int char_width(const GrFont* f, int ch) {
  const QMF_Glyph* g = glyphOf(f, ch);
  return g ? g->advance : 1;
}

int text_width(const GrFont* f, const uint16_t* text, unsigned count) {
  int w = 0;
  // Synthetic bold adds a column per character, as drawText does: two advances of 7 give 16.
  bool bold = f && f->kind == 2 && f->syntheticBold;
  for (unsigned i = 0; i < count; ++i) w += char_width(f, text[i]) + (bold ? 1 : 0);
  return w;
}

bool glyph_metrics(const GrFont* f, int ch, GrGlyphMetrics* out) {
  const QMF_Glyph* g = glyphOf(f, ch);
  if (!g) return false;
  out->top = g->top;
  out->leftBearing = g->leftBearing;
  out->advance = g->advance;
  out->width = g->width;
  out->height = g->height;
  out->stride = 0;
  out->depth = f->face->faceRecord().depth;
  // Points into the font's data; nothing is copied.
  out->bits = g->bits;
  return true;
}
