/*
 * Reads and writes container images of bitmap faces. Load copies the header, then walks the chunks
 * in order; ProcessChunk hands them to AddFont or AddGlyphSet, and the latter bounds-checks its
 * chunk before QMF_Font::AddSet copies it into a table of sets indexed by high byte. A glyph set
 * attaches to a font already loaded, so the font chunk has to come first. Lookup goes from the
 * font through the set to the glyph, whose bits point into the set's own copy of the chunk.
 * QMF_Builder::build lays out the same chunks from glyphs held in memory.
 */
#include "resources/qmf.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <map>

namespace {

const uint16_t kMagic[6] = {'Q', 'M', 'F', '1', '0', 0};
const char kNotice[] = "Bitmap faces converted from public-domain fonts";

template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bits of a depth-1 glyph run on from row to row and are rounded up to a byte once, at the
// end: 5 x 7 pixels are 35 bits, so 5 bytes, against 35 bytes at other depths.
size_t glyphBitmapBytes(unsigned w, unsigned h, unsigned depth) {
  size_t n = size_t(w) * h;
  return depth == 1 ? (n + 7) / 8 : n;
}

}  // namespace

const QMF_Glyph* QMF_Set::GetItem(uint32_t code) const {
  // A code below firstCode wraps to a huge value and fails the same test as one past the end: 0x40
  // - 0x41 gives 0xFFFFFFFF.
  uint32_t i = code - firstCode;
  return i < count ? glyphs[i].get() : nullptr;
}

QMF_Font::QMF_Font(const _tagQMF_FONT_HEADER& h) : _tagQMF_FONT_HEADER(h) {}

QMF_Font::~QMF_Font() = default;

const QMF_Glyph* QMF_Font::GetGlyph(uint32_t code) const {
  const QMF_Set* s = code <= 0xFFFF ? sets[code >> 8].get() : nullptr;
  const QMF_Glyph* g = s ? s->GetItem(code) : nullptr;
  if (g && g->advance) return g;
  return defaultGlyph;
}

void QMF_Font::AddSet(const uint8_t* c, size_t size) {
  auto set = std::make_unique<QMF_Set>();
  set->highByte = c[6];
  set->firstCode = load<uint32_t>(c + 7);
  set->count = c[11];
  const uint8_t* offsets = c + kQmfGlyphSetHeader;
  size_t blockStart = kQmfGlyphSetHeader + 2 * size_t(set->count);
  // The glyphs' bits point into this copy, so the caller may free the chunk, but block must not be
  // resized once the loop below has run.
  set->block.assign(c + blockStart, c + size);
  set->glyphs.resize(set->count);
  for (unsigned i = 0; i < set->count; ++i) {
    uint16_t off = load<uint16_t>(offsets + 2 * i);
    if (off == kQmfNoGlyph) continue;
    auto g = std::make_unique<QMF_Glyph>();
    const uint8_t* r = set->block.data() + off;
    g->leftBearing = int8_t(r[0]);
    g->top = int8_t(r[1]);
    g->advance = r[2];
    g->height = r[3];
    g->width = r[4];
    g->offset = off;
    g->bits = r + 5;
    set->glyphs[i] = std::move(g);
  }
  // A set already there is replaced; a default glyph that lived in it goes with it.
  const QMF_Glyph* previous = defaultGlyph;
  if (const QMF_Set* old = sets[set->highByte].get())
    for (const auto& g : old->glyphs)
      if (g.get() == previous) previous = nullptr;
  // Cleared so that GetGlyph answers null, not the old default, when defaultChar is still missing;
  // the previous glyph then stays in use unless it went with the replaced set.
  defaultGlyph = nullptr;
  sets[set->highByte] = std::move(set);
  const QMF_Glyph* d = GetGlyph(face.defaultChar);
  defaultGlyph = d ? d : previous;
}

QMF_Container::QMF_Container() {
  _tagQMF_HEADER& h = *this;
  std::memset(&h, 0, sizeof h);
  std::memcpy(magic, kMagic, sizeof kMagic);
  format = 257;
  // The text has 47 characters and the field 45 units, so the last two are dropped and no NUL
  // follows.
  for (size_t i = 0; i < sizeof kNotice - 1 && i < 45; ++i) notice[i] = uint16_t(kNotice[i]);
}

QMF_Container::~QMF_Container() {
  for (QMF_Font* f : fonts) delete f;
}

bool QMF_Container::Load(const void* image, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(image);
  if (!p || size < sizeof(_tagQMF_HEADER)) return false;
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return false;
  _tagQMF_HEADER& h = *this;
  std::memcpy(&h, p, sizeof h);
  // The walk is bounded by the image actually present as well as by the header's total.
  size_t avail = size - sizeof h;
  if (chunkCount == 0) return chunkBytes == 0;
  if (chunkBytes > avail) return false;
  size_t pos = sizeof h, sum = 0;
  for (uint32_t i = 0; i < chunkCount; ++i) {
    if (sum + sizeof(_tagQMF_CHUNK) > chunkBytes) return false;
    const uint8_t* c = p + pos;
    uint32_t csize = load<uint32_t>(c);
    // sum is at most chunkBytes here, so the subtraction cannot wrap; the minimum size keeps a
    // chunk of size 0 from stalling the walk.
    if (csize < sizeof(_tagQMF_CHUNK) || csize > chunkBytes - sum) return false;
    // ProcessChunk receives a bare pointer; AddFont and AddGlyphSet take the chunk's length from
    // here.
    chunkLimit = csize;
    _tagQMF_CHUNK hdr;
    std::memcpy(&hdr, c, sizeof hdr);
    if (!ProcessChunk(reinterpret_cast<const _tagQMF_CHUNK*>(c))) return false;
    sum += csize;
    pos += csize;
  }
  return sum == chunkBytes;
}

bool QMF_Container::ProcessChunk(const _tagQMF_CHUNK* chunk) {
  uint8_t type = reinterpret_cast<const uint8_t*>(chunk)[4];
  if (type == 1) return AddFont(chunk);
  if (type == 2) return AddGlyphSet(chunk);
  return true;
}

bool QMF_Container::AddFont(const _tagQMF_CHUNK* chunk) {
  if (chunkLimit < sizeof(_tagQMF_FONT_HEADER)) return false;
  _tagQMF_FONT_HEADER h;
  std::memcpy(&h, chunk, sizeof h);
  // Inserted at the front, so of two fonts with the same id the later one is found, and the glyph
  // sets that follow go to it.
  fonts.insert(fonts.begin(), new QMF_Font(h));
  return h.chunk.fontId != 0;
}

// The whole chunk is checked before AddSet runs, so a refused one leaves the font unchanged. With
// a 20-byte block at depth 1, an 8 x 8 glyph needs 5 + 8 bytes: offset 7 fits exactly, offset 8 is
// refused.
bool QMF_Container::AddGlyphSet(const _tagQMF_CHUNK* chunk) {
  const uint8_t* c = reinterpret_cast<const uint8_t*>(chunk);
  size_t size = chunkLimit;
  if (size < kQmfGlyphSetHeader) return false;
  QMF_Font* f = FindFont(c[5]);
  if (!f) return false;
  unsigned count = c[11];
  size_t blockStart = kQmfGlyphSetHeader + 2 * size_t(count);
  if (blockStart > size) return false;
  size_t blockSize = size - blockStart;
  unsigned depth = f->faceRecord().depth;
  for (unsigned i = 0; i < count; ++i) {
    uint16_t off = load<uint16_t>(c + kQmfGlyphSetHeader + 2 * i);
    if (off == kQmfNoGlyph) continue;
    if (size_t(off) + 5 > blockSize) return false;
    const uint8_t* r = c + blockStart + off;
    if (size_t(off) + 5 + glyphBitmapBytes(r[4], r[3], depth) > blockSize) return false;
  }
  f->AddSet(c, size);
  return true;
}

QMF_Font* QMF_Container::FindFont(unsigned id) const {
  for (QMF_Font* f : fonts)
    if (f->id() == id) return f;
  return nullptr;
}

QMF_Font* QMF_Container::FindFace(const QMF_FaceRecord& request) const {
  for (QMF_Font* f : fonts) {
    if (request.flags == 0 ? f->faceRecord().weight == request.weight : f->faceRecord().flags != 0)
      return f;
  }
  return nullptr;
}

void QMF_Builder::addFace(uint8_t id, const QMF_FaceRecord& face) {
  faces.push_back(Face{id, face, {}});
}

void QMF_Builder::addGlyph(uint16_t code, const Glyph& g) {
  if (!faces.empty()) faces.back().glyphs.emplace_back(code, g);
}

// Pixel i goes to bit i & 7 of byte i >> 3, lowest bit first: of nine pixels with the first and
// last set, both bytes become 0x01.
std::vector<uint8_t> QMF_Builder::packBits(const std::vector<uint8_t>& px) {
  std::vector<uint8_t> out((px.size() + 7) / 8, 0);
  for (size_t i = 0; i < px.size(); ++i)
    if (px[i]) out[i >> 3] |= uint8_t(1u << (i & 7));
  return out;
}

std::string QMF_Builder::build() const {
  std::string chunks;
  uint32_t count = 0;
  auto put = [](std::string& s, const void* p, size_t n) {
    s.append(static_cast<const char*>(p), n);
  };
  for (const Face& f : faces) {
    _tagQMF_FONT_HEADER h{};
    h.chunk.size = sizeof h;
    h.chunk.type = 1;
    h.chunk.fontId = f.id;
    h.face = f.record;
    h.face.size = sizeof(QMF_FaceRecord);
    put(chunks, &h, sizeof h);
    ++count;
    // Sets of at most 255 consecutive codes sharing the high byte.
    std::map<uint16_t, const Glyph*> byCode;
    for (auto& [code, g] : f.glyphs) byCode[code] = &g;
    // One set per high byte (a later set of the same high byte would replace it): a
    // set holds at most 255 consecutive codes, so of a fully populated high byte the
    // lowest code is left out, and glyphs that would push the block past the 16-bit
    // offsets are left out too.
    auto it = byCode.begin();
    while (it != byCode.end()) {
      uint8_t high = uint8_t(it->first >> 8);
      auto endOfHigh = it;
      while (endOfHigh != byCode.end() && (endOfHigh->first >> 8) == high) ++endOfHigh;
      // With 0x4100 to 0x41FF all present, last - first is 255, so the loop steps to 0x4101 and
      // 255 codes remain, which fits the one-byte count.
      uint16_t last = std::prev(endOfHigh)->first;
      while (last - it->first > 254) ++it;
      uint16_t first = it->first;
      std::vector<std::pair<uint16_t, const Glyph*>> run;
      size_t blockBytes = 0;
      for (; it != endOfHigh; ++it) {
        if (blockBytes + 5 + it->second->bits.size() >= kQmfNoGlyph) continue;
        blockBytes += 5 + it->second->bits.size();
        run.push_back(*it);
      }
      it = endOfHigh;
      unsigned n = unsigned(run.back().first - first + 1);
      // Gaps keep a slot: codes 0x41 and 0x44 give four offsets, the middle two kQmfNoGlyph.
      std::vector<uint16_t> offsets(n, kQmfNoGlyph);
      std::string block;
      for (auto& [code, g] : run) {
        offsets[code - first] = uint16_t(block.size());
        uint8_t rec[5] = {uint8_t(g->leftBearing), uint8_t(g->top), g->advance, g->height,
                          g->width};
        put(block, rec, 5);
        put(block, g->bits.data(), g->bits.size());
      }
      std::string c;
      uint32_t size = uint32_t(kQmfGlyphSetHeader + 2 * n + block.size());
      uint32_t firstCode = first;
      put(c, &size, 4);
      c.push_back(2);
      c.push_back(char(f.id));
      c.push_back(char(high));
      put(c, &firstCode, 4);
      c.push_back(char(n));
      put(c, offsets.data(), 2 * n);
      c += block;
      chunks += c;
      ++count;
    }
  }
  // Filled in last, because the totals are known only once the chunks are complete.
  _tagQMF_HEADER h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.format = 257;
  for (size_t i = 0; i < sizeof kNotice - 1 && i < 45; ++i) h.notice[i] = uint16_t(kNotice[i]);
  h.fileSize = uint32_t(sizeof h + chunks.size());
  h.chunkCount = count;
  h.chunkBytes = uint32_t(chunks.size());
  std::string out;
  put(out, &h, sizeof h);
  return out + chunks;
}
