// The QMF font container and the fonts of the graphics layer: loading (malformed
// headers, chunk sizes and glyph offsets rejected without reading past the image), the
// face and glyph lookups, open_font's choices and synthetic bold, and the font file that
// the build makes from the misc-fixed fonts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "graphics/font.h"
#include "gr_fixture.h"
#include "resources/qmf.h"
#include "tests/fixture/image.h"

namespace {

// The reader the program uses, before any test replaces it.
const GrFontFileReader kResourceReader = font_file_reader;

std::string testFile() {
  QMF_Builder b;
  grtest::add_test_face(b, 3, 400, 8, 1);
  grtest::add_test_face(b, 2, 700, 0, 1);
  grtest::add_test_face(b, 1, 400, 0, 1);
  return b.build();
}

uint32_t u32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
void put32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }

TEST(Qmf, LoadsAndFindsFacesAndGlyphs) {
  std::string f = testFile();
  QMF_Container c;
  ASSERT_TRUE(c.Load(f.data(), f.size()));
  EXPECT_EQ(c.fontCount(), 3u);
  QMF_Font* one = c.FindFont(1);
  ASSERT_NE(one, nullptr);
  QMF_FaceRecord req{};
  req.weight = 400;
  EXPECT_EQ(c.FindFace(req), one);  // fonts loaded later are found first
  req.weight = 700;
  EXPECT_EQ(c.FindFace(req), c.FindFont(2));
  req.flags = 8;
  EXPECT_EQ(c.FindFace(req), c.FindFont(3));
  const QMF_Glyph* a = one->GetGlyph('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->advance, 6);
  EXPECT_EQ(a->width, 5);
  // A code without a set, outside its set or without a glyph gets the default glyph.
  const QMF_Glyph* q = one->GetGlyph('?');
  EXPECT_EQ(one->GetGlyph(0x4E00), q);
  EXPECT_EQ(one->GetGlyph('~'), q);
  EXPECT_EQ(one->GetGlyph('['), q);
  EXPECT_NE(one->GetGlyph(' '), q);
}

TEST(Qmf, EmptyContainersAndDuplicateIds) {
  QMF_Container empty;
  std::string f = QMF_Builder().build();
  EXPECT_TRUE(empty.Load(f.data(), f.size()));
  std::string bad = f + std::string(4, '\0');
  put32(bad, 144, 4);  // 0 chunks but a total of 4
  QMF_Container c2;
  EXPECT_FALSE(c2.Load(bad.data(), bad.size()));
  QMF_Builder b;
  grtest::add_test_face(b, 1, 400, 0, 1);
  grtest::add_test_face(b, 1, 700, 0, 1);
  std::string dup = b.build();
  QMF_Container c3;
  ASSERT_TRUE(c3.Load(dup.data(), dup.size()));
  EXPECT_EQ(c3.FindFont(1)->faceRecord().weight, 700);
}

TEST(Qmf, UnknownChunksAreSkippedButCounted) {
  std::string f = QMF_Builder().build();
  std::string chunk(10, '\0');
  put32(chunk, 0, 10);
  chunk[4] = 7;
  f += chunk;
  put32(f, 140, 1);
  put32(f, 144, 10);
  put32(f, 16, uint32_t(f.size()));
  QMF_Container c;
  EXPECT_TRUE(c.Load(f.data(), f.size()));
  put32(f, 144, 9);
  QMF_Container d;
  EXPECT_FALSE(d.Load(f.data(), f.size()));
}

TEST(Qmf, MalformedFilesAreRejected) {
  const std::string good = testFile();
  const size_t firstChunk = 148;
  const size_t secondChunk = firstChunk + u32(good, firstChunk);  // face 3's first glyph set
  struct Case {
    const char* what;
    std::string (*make)(std::string, size_t, size_t);
  };
  const Case cases[] = {
      {"wrong magic", [](std::string s, size_t, size_t) { s[2] = 'X'; return s; }},
      {"truncated header", [](std::string s, size_t, size_t) { return s.substr(0, 100); }},
      {"total beyond the image", [](std::string s, size_t, size_t) { return s.substr(0, s.size() - 1); }},
      {"chunk smaller than its header",
       [](std::string s, size_t a, size_t) { put32(s, a, 3); return s; }},
      {"chunk beyond the total",
       [](std::string s, size_t a, size_t) { put32(s, a, 0x7FFFFFF0); return s; }},
      {"font chunk shorter than a face",
       [](std::string s, size_t a, size_t) { put32(s, a, 40); return s; }},
      {"font id 0", [](std::string s, size_t a, size_t) { s[a + 5] = 0; return s; }},
      {"glyph set of an unknown font",
       [](std::string s, size_t, size_t g) { s[g + 5] = 9; return s; }},
      {"glyph offset beyond the block",
       [](std::string s, size_t, size_t g) { s[g + 12] = char(0xF0); s[g + 13] = 0x7F; return s; }},
      {"glyph count beyond the chunk",
       [](std::string s, size_t, size_t g) {
         put32(s, g, 14);  // header plus one offset, though the count says more
         return s;
       }},
      {"glyph bitmap beyond the block",
       [](std::string s, size_t, size_t g) {
         size_t block = g + 12 + 2 * uint8_t(s[g + 11]);
         uint16_t off;
         std::memcpy(&off, &s[g + 12], 2);
         s[block + off + 3] = char(250);  // a bitmap far beyond the bytes present
         s[block + off + 4] = char(250);
         return s;
       }},
  };
  for (const Case& c : cases) {
    std::string f = c.make(good, firstChunk, secondChunk);
    QMF_Container q;
    EXPECT_FALSE(q.Load(f.data(), f.size())) << c.what;
  }
  // A glyph set placed before its font's chunk.
  QMF_Builder b;
  grtest::add_test_face(b, 1, 400, 0, 1);
  std::string one = b.build();
  size_t fontSize = u32(one, 148);
  std::string swapped = one.substr(0, 148) + one.substr(148 + fontSize) + one.substr(148, fontSize);
  QMF_Container q;
  EXPECT_FALSE(q.Load(swapped.data(), swapped.size()));
}

int reads = 0;
bool countingReader(const char* name, std::string& bytes) {
  ++reads;
  return grtest::serve_font(name, bytes);
}

TEST(Fonts, MissingFileLeavesFontsInvalid) {
  grtest::use_font_file("");
  GrFont f;
  EXPECT_EQ(open_font(&f, "Sans", false, 400, true), nullptr);
  EXPECT_FALSE(f.valid);
  const uint16_t text[3] = {'a', 'b', 'c'};
  EXPECT_EQ(text_width(&f, text, 3), 3);
  GrGlyphMetrics m;
  EXPECT_FALSE(glyph_metrics(&f, 'a', &m));
}

TEST(Fonts, FaceChoiceSyntheticBoldAndSingleLoad) {
  grtest::use_font_file(testFile());
  font_file_reader = countingReader;
  reads = 0;
  GrFont regular, bold, fixed, heavy;
  ASSERT_NE(open_font(&regular, nullptr, false, 400, true), nullptr);
  EXPECT_EQ(regular.kind, 2);
  EXPECT_EQ(regular.height, 10);
  EXPECT_EQ(regular.ascent, 8);
  EXPECT_FALSE(regular.syntheticBold);
  ASSERT_NE(open_font(&bold, nullptr, false, 700, true), nullptr);
  EXPECT_FALSE(bold.syntheticBold);  // the face itself is bold
  EXPECT_EQ(bold.face, font_container->FindFont(2));
  ASSERT_NE(open_font(&fixed, nullptr, true, 400, true), nullptr);
  EXPECT_EQ(fixed.face, font_container->FindFont(3));
  ASSERT_NE(open_font(&heavy, nullptr, false, 800, true), nullptr);
  EXPECT_EQ(heavy.face, font_container->FindFont(1));  // no face of weight 800: font 1
  EXPECT_TRUE(heavy.syntheticBold);
  EXPECT_EQ(heavy.weight, 800u);
  EXPECT_EQ(reads, 1);
  const uint16_t text[3] = {'a', ' ', 0x4E00};
  EXPECT_EQ(text_width(&regular, text, 3), 6 + 4 + 6);
  EXPECT_EQ(text_width(&heavy, text, 3), 6 + 4 + 6 + 3);
  EXPECT_EQ(char_width(&regular, 'a'), 6);
}

TEST(Fonts, TheBuiltFontFile) {
#ifndef QV_BUILT_FONT
  REQUIRE_INSTALLED(false, "xfonts-base (the font file is made from it)");
#else
  std::ifstream in(QV_BUILT_FONT, std::ios::binary);
  ASSERT_TRUE(in) << QV_BUILT_FONT;
  std::stringstream ss;
  ss << in.rdbuf();
  grtest::use_font_file(ss.str());
  GrFont f, b, fx;
  ASSERT_NE(open_font(&f, nullptr, false, 400, true), nullptr);
  ASSERT_NE(open_font(&b, nullptr, false, 700, true), nullptr);
  ASSERT_NE(open_font(&fx, nullptr, true, 400, true), nullptr);
  EXPECT_EQ(f.height, 13);
  EXPECT_EQ(f.ascent, 11);
  EXPECT_FALSE(b.syntheticBold);
  EXPECT_NE(b.face, f.face);
  EXPECT_NE(fx.face, f.face);
  const uint16_t hello[5] = {'H', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(text_width(&f, hello, 5), 30);
  const uint16_t umlaut[2] = {0x00E4, 0x20AC};  // a-umlaut, euro sign
  EXPECT_EQ(text_width(&f, umlaut, 2), 12);
  GrGlyphMetrics m;
  ASSERT_TRUE(glyph_metrics(&f, 'g', &m));
  // The program's route: the resource lookup finds the file in the working directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string tmp = testing::TempDir() + "qv_font_lookup";
  mkdir(tmp.c_str(), 0700);
  {
    std::ofstream out(tmp + "/quorcode.qmf", std::ios::binary);
    out << ss.str();
  }
  ASSERT_EQ(chdir(tmp.c_str()), 0);
  font_file_reader = kResourceReader;
  destroy_font_container();
  create_font_container();
  GrFont viaLookup;
  EXPECT_NE(open_font(&viaLookup, nullptr, false, 400, true), nullptr);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(m.depth, 1);
  EXPECT_GT(m.height, m.top);  // the descender reaches below the baseline
#endif
}

}  // namespace

namespace {

// A font whose first high byte is fully populated: the builder writes one set for it
// (a second set of the same high byte would replace the first), keeping codes 1..255.
TEST(Qmf, FullHighByteGivesOneSet) {
  QMF_Builder b;
  QMF_FaceRecord face{};
  face.lineHeight = 2;
  face.ascent = 2;
  face.depth = 1;
  face.defaultChar = 'A';
  b.addFace(1, face);
  for (int code = 0; code < 256; ++code) {
    QMF_Builder::Glyph g;
    g.advance = uint8_t(1 + code % 7);
    b.addGlyph(uint16_t(code), g);
  }
  std::string f = b.build();
  QMF_Container c;
  ASSERT_TRUE(c.Load(f.data(), f.size()));
  const QMF_Font* font = c.FindFont(1);
  EXPECT_EQ(font->GetGlyph(0xFF)->advance, 1 + 0xFF % 7);
  EXPECT_EQ(font->GetGlyph('A')->advance, 1 + 'A' % 7);
  EXPECT_EQ(font->GetGlyph(1)->advance, 2);
  EXPECT_EQ(font->GetGlyph(0), font->GetGlyph('A'));  // left out: the default glyph
}

// A glyph set that replaces an earlier one of the same high byte also drops the default
// glyph that lived in it, instead of keeping a pointer into the freed set.
TEST(Qmf, ReplacedSetTakesItsDefaultGlyphAlong) {
  QMF_Builder b;
  QMF_FaceRecord face{};
  face.depth = 1;
  face.defaultChar = 'A';
  b.addFace(1, face);
  QMF_Builder::Glyph g;
  g.advance = 3;
  b.addGlyph('A', g);
  std::string one = b.build();
  // Append a second set for high byte 0 holding only 'B'.
  QMF_Builder b2;
  b2.addFace(1, face);
  b2.addGlyph('B', g);
  std::string two = b2.build();
  size_t fontSize = u32(two, 148);
  std::string setB = two.substr(148 + fontSize);
  std::string f = one + setB;
  put32(f, 16, uint32_t(f.size()));
  put32(f, 140, u32(one, 140) + 1);
  put32(f, 144, u32(one, 144) + uint32_t(setB.size()));
  QMF_Container c;
  ASSERT_TRUE(c.Load(f.data(), f.size()));
  const QMF_Font* font = c.FindFont(1);
  EXPECT_EQ(font->GetGlyph('A'), nullptr);
  EXPECT_NE(font->GetGlyph('B'), nullptr);
}

}  // namespace
