// Builds the QMF font file from X11 PCF bitmap fonts (gzip-compressed or plain).
//
//   mkqmf OUTPUT.qmf ID:WEIGHT:FLAGS:FONT.pcf[.gz] ...
//
// Faces are written in the order given; the container finds later faces first, so the
// regular face (id 1) goes last. Every glyph of the Basic Multilingual Plane that the
// font encodes is kept, one bit per pixel.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/qmf.h"

namespace {

enum : uint32_t {
  kProperties = 1u << 0,
  kAccelerators = 1u << 1,
  kMetrics = 1u << 2,
  kBitmaps = 1u << 3,
  kEncodings = 1u << 5,
  kBdfAccelerators = 1u << 8,
};
constexpr uint32_t kCompressedMetrics = 0x100;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

std::vector<uint8_t> readGz(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) fail("cannot open " + path);
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  gzclose(f);
  if (n < 0) fail("cannot read " + path);
  return out;
}

// A bounded reader over one table, in the byte order its format word gives.
struct Reader {
  // Refers to the bytes held by the Pcf and does not copy them, so the Pcf must outlive every
  // Reader made from it.
  const std::vector<uint8_t>& d;
  size_t pos, end;
  bool msb = false;
  void need(size_t n) const {
    // The second test catches a pos + n that wraps around.
    if (pos + n > end || pos + n < pos) fail("truncated PCF table");
  }
  uint32_t u32() {
    need(4);
    const uint8_t* p = &d[pos];
    pos += 4;
    return msb ? uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
               : uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
  uint16_t u16() {
    need(2);
    const uint8_t* p = &d[pos];
    pos += 2;
    return msb ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
  }
  uint8_t u8() { need(1); return d[pos++]; }
  uint32_t lsb32() {  // the format word is always least significant byte first
    need(4);
    const uint8_t* p = &d[pos];
    pos += 4;
    return uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
  }
};

struct Metric {
  int lsb, rsb, width, ascent, descent;
};

struct Pcf {
  std::vector<uint8_t> data;
  struct Toc { uint32_t type, format, size, offset; };
  std::vector<Toc> toc;

  // Returns a reader placed just after the format word of the first table of this type, already
  // set to that table's byte order. Its end is clamped to the end of the file.
  Reader table(uint32_t type, uint32_t* format) const {
    for (const Toc& t : toc) {
      if (t.type != type) continue;
      // Writers round the last table's size up; the reads below stay inside the file.
      if (t.offset > data.size()) fail("PCF table outside file");
      size_t size = std::min<size_t>(t.size, data.size() - t.offset);
      Reader r{data, t.offset, size_t(t.offset) + size};
      *format = r.lsb32();
      r.msb = (*format & 4) != 0;
      return r;
    }
    fail("PCF table missing");
  }
  bool has(uint32_t type) const {
    for (const Toc& t : toc) if (t.type == type) return true;
    return false;
  }
};

Pcf loadPcf(const std::string& path) {
  Pcf p;
  p.data = readGz(path);
  Reader r{p.data, 0, p.data.size()};
  if (r.lsb32() != 0x70636601) fail(path + ": not a PCF font");
  uint32_t n = r.lsb32();
  if (n > 64) fail(path + ": bad table count");
  for (uint32_t i = 0; i < n; ++i) {
    // Braces evaluate the four reads from left to right, which is the order of the fields in the
    // file; function arguments would not guarantee that.
    Pcf::Toc t{r.lsb32(), r.lsb32(), r.lsb32(), r.lsb32()};
    p.toc.push_back(t);
  }
  return p;
}

Metric readMetric(Reader& r, bool compressed) {
  Metric m;
  // Compressed values are single bytes offset by 0x80: 0x85 means 5 and 0x7E means -2.
  if (compressed) {
    m.lsb = int(r.u8()) - 0x80;
    m.rsb = int(r.u8()) - 0x80;
    m.width = int(r.u8()) - 0x80;
    m.ascent = int(r.u8()) - 0x80;
    m.descent = int(r.u8()) - 0x80;
  } else {
    m.lsb = int16_t(r.u16());
    m.rsb = int16_t(r.u16());
    m.width = int16_t(r.u16());
    m.ascent = int16_t(r.u16());
    m.descent = int16_t(r.u16());
    r.u16();  // attributes
  }
  return m;
}

void addFace(QMF_Builder& b, uint8_t id, uint16_t weight, uint8_t flags, const std::string& path) {
  Pcf pcf = loadPcf(path);
  uint32_t fmt;

  // The BDF accelerators are preferred when the font has them. Both kinds start with eight
  // one-byte fields, skipped here to reach the ascent and descent.
  Reader acc = pcf.table(pcf.has(kBdfAccelerators) ? kBdfAccelerators : kAccelerators, &fmt);
  for (int i = 0; i < 8; ++i) acc.u8();
  int fontAscent = int32_t(acc.u32()), fontDescent = int32_t(acc.u32());

  Reader met = pcf.table(kMetrics, &fmt);
  bool compressed = (fmt & kCompressedMetrics) != 0;
  uint32_t nMetrics = compressed ? met.u16() : met.u32();
  std::vector<Metric> metrics;
  for (uint32_t i = 0; i < nMetrics; ++i) metrics.push_back(readMetric(met, compressed));

  Reader bm = pcf.table(kBitmaps, &fmt);
  uint32_t bitmapFormat = fmt;
  uint32_t nGlyphs = bm.u32();
  // One glyph index is used for both metrics and offsets, so the counts must agree. Since that
  // many metrics have already been read from the file, a wild count fails before offsets is
  // allocated.
  if (nGlyphs != nMetrics) fail(path + ": bitmap and metric counts differ");
  std::vector<uint32_t> offsets(nGlyphs);
  for (auto& o : offsets) o = bm.u32();
  uint32_t sizes[4];
  for (auto& s : sizes) s = bm.u32();
  size_t dataStart = bm.pos;
  // The table lists four total sizes, one for each row padding; the low two format bits choose the
  // one that applies. A value of 2 there means rows padded to 4 bytes.
  size_t dataSize = sizes[bitmapFormat & 3];
  bm.need(dataSize);
  const int pad = 1 << (bitmapFormat & 3);
  const int unit = 1 << ((bitmapFormat >> 4) & 3);
  const bool byteMsb = (bitmapFormat & 4) != 0, bitMsb = (bitmapFormat & 8) != 0;

  Reader enc = pcf.table(kEncodings, &fmt);
  int min2 = enc.u16(), max2 = enc.u16(), min1 = enc.u16(), max1 = enc.u16();
  int defaultChar = enc.u16();
  std::vector<std::pair<uint16_t, uint16_t>> codeToGlyph;
  for (int b1 = min1; b1 <= max1; ++b1)
    for (int b2 = min2; b2 <= max2; ++b2) {
      // The cells are found by position alone, so each must be read even when it holds 0xFFFF for
      // no glyph. Row 0x04, column 0x10 is code 0x0410.
      uint16_t g = enc.u16();
      if (g != 0xFFFF && g < nGlyphs) codeToGlyph.emplace_back(uint16_t(b1 << 8 | b2), g);
    }

  QMF_FaceRecord face{};
  face.lineHeight = uint8_t(fontAscent + fontDescent);
  face.flags = flags;
  face.weight = weight;
  face.ascent = uint8_t(fontAscent);
  face.depth = 1;
  bool haveDefault = false, haveQuestion = false;
  for (auto& [code, g] : codeToGlyph) {
    haveDefault |= code == defaultChar;
    haveQuestion |= code == '?';
  }
  // The font's default character is used only if it has a glyph, then the question mark, then 0.
  face.defaultChar = haveDefault ? uint32_t(defaultChar) : haveQuestion ? '?' : 0;
  b.addFace(id, face);

  for (auto& [code, gi] : codeToGlyph) {
    const Metric& m = metrics[gi];
    int w = m.rsb - m.lsb, h = m.ascent + m.descent;
    // Glyphs without a positive advance, or with a size that does not fit in a byte, are left out;
    // the rest of the face is still built.
    if (m.width <= 0 || m.width > 255 || w < 0 || w > 255 || h < 0 || h > 255) continue;
    // Rounds up to whole bytes, then to the padding: 9 pixels need 2 bytes, which become 4 with
    // pad 4.
    int rowBytes = ((w + 7) / 8 + pad - 1) / pad * pad;
    size_t off = offsets[gi];
    // Comparing off first keeps the unsigned subtraction from wrapping.
    if (off > dataSize || size_t(rowBytes) * h > dataSize - off) fail(path + ": glyph outside bitmaps");
    std::vector<uint8_t> rows(pcf.data.begin() + long(dataStart + off),
                              pcf.data.begin() + long(dataStart + off + size_t(rowBytes) * h));
    // Reverses the bits of each byte, so the leftmost pixel becomes the top bit: 0x01 turns into
    // 0x80.
    if (!bitMsb)
      for (auto& v : rows) {
        uint8_t r = 0;
        for (int k = 0; k < 8; ++k) if (v >> k & 1) r |= uint8_t(0x80 >> k);
        v = r;
      }
    // When byte and bit order differ, the bytes of each scan unit are stored in reverse of pixel
    // order. Swapping them puts the leftmost pixels in the first byte, as the loop below expects.
    if (byteMsb != bitMsb && unit > 1)
      for (size_t k = 0; k + unit <= rows.size(); k += unit)
        std::reverse(rows.begin() + long(k), rows.begin() + long(k + unit));
    // One byte per pixel, with the row padding dropped. Pixel x = 10 comes from byte 1 of its row,
    // shifted right by 5.
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[size_t(y) * w + x] = rows[size_t(y) * rowBytes + x / 8] >> (7 - x % 8) & 1;
    QMF_Builder::Glyph g;
    g.leftBearing = int8_t(m.lsb);
    g.top = int8_t(m.ascent);
    g.advance = uint8_t(m.width);
    g.width = uint8_t(w);
    g.height = uint8_t(h);
    g.bits = QMF_Builder::packBits(px);
    b.addGlyph(code, g);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mkqmf OUTPUT.qmf ID:WEIGHT:FLAGS:FONT.pcf[.gz] ...\n");
    return 2;
  }
  try {
    QMF_Builder b;
    for (int i = 2; i < argc; ++i) {
      std::string face = argv[i];
      unsigned id, weight, flags;
      int used = 0;
      // The %n is not counted in the result and is stored only once the third colon has matched,
      // so used stays 0 without it. For "1:50:0:a.pcf" it is 7, where the path begins.
      if (std::sscanf(face.c_str(), "%u:%u:%u:%n", &id, &weight, &flags, &used) != 3 || !used ||
          id == 0 || id > 255 || weight > 0xFFFF || flags > 255)
        fail("bad face description " + face);
      addFace(b, uint8_t(id), uint16_t(weight), uint8_t(flags), face.substr(size_t(used)));
    }
    // The output is opened only after all faces have been read and built.
    std::string out = b.build();
    std::ofstream f(argv[1], std::ios::binary);
    f.write(out.data(), long(out.size()));
    if (!f) fail(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkqmf: %s\n", e.what());
    // Every fail() ends up here, so after an error no output file is left, not even one from an
    // earlier run.
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
