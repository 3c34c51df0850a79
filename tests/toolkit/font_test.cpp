// Fonts on the bitmap-font container: metrics of created and uncreated fonts, the text
// fitting table, and the settings file's font description read from untrusted text.
#include <gtest/gtest.h>

#include "graphics/font.h"
#include "tests/toolkit/dc_fixture.h"
#include "toolkit/FXFont.h"

namespace {

TEST(Font, MetricsComeFromTheContainersFace) {
  tkd::Drawing d;
  FXFont f(d.app(), FXWString(u"helvetica"), 9, FONTWEIGHT_NORMAL);
  EXPECT_EQ(f.getSize(), 90u);
  EXPECT_EQ(f.getTextWidth(u"abc", 3), 0);  // not created yet
  EXPECT_EQ(f.getFontHeight(), 1);
  EXPECT_EQ(f.getFontAscent(), 1);
  f.create();
  ASSERT_TRUE(f.isCreated());
  EXPECT_EQ(f.getTextWidth(u"abc", 3), 18);
  EXPECT_EQ(f.getTextWidth(u"abc", 0), 0);
  EXPECT_EQ(f.getTextWidth(u"a b", 3), 16);
  EXPECT_EQ(f.getFontHeight(), 10);
  EXPECT_EQ(f.getFontAscent(), 8);
  // The questions the container cannot answer do not stop the program.
  EXPECT_EQ(f.getFontLeading(), 0);
  f.destroy();
  EXPECT_FALSE(f.isCreated());

  FXFont fixed(d.app(), FXWString(u"any face"), 10, FONTWEIGHT_BOLD, FONTSLANT_REGULAR,
               FONTENCODING_DEFAULT, FONTSETWIDTH_DONTCARE, FONTPITCH_FIXED | FONTHINT_X11);
  EXPECT_EQ(fixed.getHints(), static_cast<FXuint>(FONTPITCH_FIXED));  // X11 hint dropped
  fixed.create();
  EXPECT_TRUE(fixed.isCreated());
  EXPECT_EQ(fixed.grFont()->weight, 700u);

  // A description asking for a face by its X11 properties cannot be had: the font warns
  // and takes the default face instead of ending the program.
  FXFontDesc desc{};
  fixed.getFontDesc(desc);
  desc.flags = FONTPITCH_FIXED | FONTHINT_X11;
  FXFont described(d.app(), desc);
  described.create();
  ASSERT_TRUE(described.isCreated());
  EXPECT_EQ(described.grFont()->weight, 400u);
  EXPECT_GT(described.getTextWidth(u"abc", 3), 0);
}

struct Fit {
  const char16_t* text;
  FXint width;
  bool ellipsis;
  const char16_t* result;
  FXint resultWidth;
  bool truncated;
};

TEST(Font, TruncationTable) {
  tkd::Drawing d;
  FXFont f(d.app(), FXWString(u"helvetica"), 9);
  f.create();
  // Letters 6 px, blanks 4 px, "..." 18 px.
  const Fit cases[] = {
      {u"abcdef", 36, true, u"abcdef", 36, false},  // fits exactly
      {u"abcdef", 99, false, u"abcdef", 36, false},
      {u"abcdef", 35, false, u"abcde", 30, true},   // longest prefix strictly narrower
      {u"abcdef", 35, true, u"ab...", 30, true},    // 17 px left for the letters
      {u"abcdef", 10, true, u"a...", 24, true},     // narrower than the dots alone
      {u"abcdef", 3, false, u"a", 6, true},         // at least one unit
      {u"ab cd", 17, false, u"ab", 12, true},       // the blank at the cut is dropped
      {u"ab   cd", 35, true, u"ab...", 30, true},   // a run of blanks, the word before kept
      {u"", 0, true, u"", 0, false},
  };
  for (const Fit& c : cases) {
    FXint w = c.width;
    bool truncated = !c.truncated;
    FXWString out = fxtruncateText(FXWString(c.text), &f, w, c.ellipsis, &truncated);
    EXPECT_EQ(out, FXWString(c.result)) << FXWString(c.text).utf8() << " at " << c.width;
    EXPECT_EQ(w, c.resultWidth) << FXWString(c.text).utf8() << " at " << c.width;
    EXPECT_EQ(w, f.getTextWidth(out)) << "the width is that of the result";
    EXPECT_EQ(truncated, c.truncated);
  }
}

TEST(Font, DescriptionsParseBoundedAndRoundTrip) {
  FXFontDesc desc{};
  EXPECT_TRUE(fxparseFontDesc(desc, FXWString(u"[helvetica] 90 400 1 0 5 0")));
  EXPECT_EQ(FXWString(desc.face), FXWString(u"helvetica"));
  EXPECT_EQ(desc.size, 90u);
  EXPECT_EQ(desc.weight, 400u);
  EXPECT_EQ(desc.slant, 1u);
  EXPECT_EQ(desc.setwidth, 5u);
  FXWString text;
  EXPECT_TRUE(fxunparseFontDesc(text, desc));
  EXPECT_EQ(text, FXWString(u"[helvetica] 90 400 1 0 5 0"));

  const char16_t* bad[] = {u"", u"[helvetica] 90 400 1 0 5", u"helvetica 90 400 1 0 5 0",
                           u"[helvetica 90 400 1 0 5 0", u"[] 1 2 3 4 5 6", u"[a] 1 2 x 4 5 6"};
  for (const char16_t* b : bad) EXPECT_FALSE(fxparseFontDesc(desc, FXWString(b))) << FXWString(b).utf8();

  // A face longer than the record is cut and terminated, never overrun.
  std::u16string face(100, u'f');
  FXWString input = FXWString(u"[") + FXWString(face.c_str()) + FXWString(u"] 1 2 3 4 5 6");
  ASSERT_TRUE(fxparseFontDesc(desc, input));
  EXPECT_EQ(FXWString(desc.face).length(), FXFONTDESC_FACE - 1);
  EXPECT_EQ(desc.flags, 6u);

  // The font keeps a long name, and its description is terminated too.
  FXFont f(nullptr, FXWString(face.c_str()));
  f.getFontDesc(desc);
  EXPECT_EQ(desc.face[FXFONTDESC_FACE - 1], 0);
  FXFont g(nullptr, desc);
  EXPECT_EQ(g.getName().length(), FXFONTDESC_FACE - 1);
}

TEST(Font, SettingsNormalFontTakesTheDescription) {
  tkd::Drawing d;
  FXFont* f = d.app()->getNormalFont();
  ASSERT_NE(f, nullptr);
  FXFontDesc desc{};
  ASSERT_TRUE(fxparseFontDesc(desc, FXWString(u"[courier] 120 700 1 0 5 1")));
  f->setFontDesc(desc);
  EXPECT_EQ(f->getWeight(), 700u);
  EXPECT_EQ(f->getHints(), 1u);
  f->create();
  EXPECT_DEATH(f->setFontDesc(desc), "setFontDesc: trying to change font after creation");
}

}  // namespace
