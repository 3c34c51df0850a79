// Fonts: every face name opens a face of the one bitmap-font container of the graphics
// layer, picked by the fixed-pitch hint and the weight. Also the text fitting used by
// lists and titles, and the settings file's textual font description.
#pragma once

#include "toolkit/FXId.h"
#include "toolkit/FXWString.h"

struct GrFont;

enum FXFontWeight {
  FONTWEIGHT_DONTCARE = 0,
  FONTWEIGHT_THIN = 100,
  FONTWEIGHT_EXTRALIGHT = 200,
  FONTWEIGHT_LIGHT = 300,
  FONTWEIGHT_NORMAL = 400,
  FONTWEIGHT_REGULAR = 400,
  FONTWEIGHT_MEDIUM = 500,
  FONTWEIGHT_DEMIBOLD = 600,
  FONTWEIGHT_BOLD = 700,
  FONTWEIGHT_EXTRABOLD = 800,
  FONTWEIGHT_BLACK = 900
};

enum FXFontSlant {
  FONTSLANT_DONTCARE = 0,
  FONTSLANT_REGULAR = 1,
  FONTSLANT_ITALIC = 2,
  FONTSLANT_OBLIQUE = 3,
  FONTSLANT_REVERSE_ITALIC = 4,
  FONTSLANT_REVERSE_OBLIQUE = 5
};

enum FXFontEncoding {
  FONTENCODING_DEFAULT = 0,
  FONTENCODING_ISO_8859_1 = 1,
  FONTENCODING_LATIN1 = 1,
  FONTENCODING_ISO_8859_2 = 2,
  FONTENCODING_ISO_8859_15 = 15,
  FONTENCODING_UNICODE = 100
};

enum FXFontSetWidth {
  FONTSETWIDTH_DONTCARE = 0,
  FONTSETWIDTH_ULTRACONDENSED = 1,
  FONTSETWIDTH_EXTRACONDENSED = 2,
  FONTSETWIDTH_CONDENSED = 3,
  FONTSETWIDTH_NARROW = 3,
  FONTSETWIDTH_SEMICONDENSED = 4,
  FONTSETWIDTH_MEDIUM = 5,
  FONTSETWIDTH_NORMAL = 5,
  FONTSETWIDTH_REGULAR = 5,
  FONTSETWIDTH_SEMIEXPANDED = 6,
  FONTSETWIDTH_EXPANDED = 7,
  FONTSETWIDTH_WIDE = 7,
  FONTSETWIDTH_EXTRAEXPANDED = 8,
  FONTSETWIDTH_ULTRAEXPANDED = 9
};

enum FXFontHint {
  FONTPITCH_DEFAULT = 0,
  FONTPITCH_FIXED = 0x1,
  FONTPITCH_VARIABLE = 0x2,
  FONTHINT_DONTCARE = 0,
  FONTHINT_DECORATIVE = 0x4,
  FONTHINT_MODERN = 0x8,
  FONTHINT_ROMAN = 0x10,
  FONTHINT_SCRIPT = 0x20,
  FONTHINT_SWISS = 0x40,
  FONTHINT_SYSTEM = 0x80,
  FONTHINT_X11 = 0x100,
  FONTHINT_SCALABLE = 0x200,
  FONTHINT_POLYMORPHIC = 0x400
};

// Face units, terminator included.
const int FXFONTDESC_FACE = 48;

struct FXFontDesc {
  FXwchar face[FXFONTDESC_FACE];
  FXuint size;  // tenths of a point
  FXuint weight;
  FXuint slant;
  FXuint encoding;
  FXuint setwidth;
  FXuint flags;
};

class FXFont : public FXId {
  FXDECLARE(FXFont)
public:
  FXFont(FXApp* a, const FXWString& fontname);
  // size in points (stored in tenths); the X11 hint is dropped.
  FXFont(FXApp* a, const FXWString& face, FXuint size, FXuint weight = FONTWEIGHT_NORMAL,
         FXuint slant = FONTSLANT_REGULAR, FXuint encoding = FONTENCODING_DEFAULT,
         FXuint setwidth = FONTSETWIDTH_DONTCARE, FXuint hints = 0);
  FXFont(FXApp* a, const FXFontDesc& desc);
  ~FXFont() override;

  void create() override;
  void detach() override;
  void destroy() override;
  bool isCreated() const { return xid != nullptr; }
  GrFont* grFont() const { return static_cast<GrFont*>(xid); }

  const FXWString& getName() const { return name; }
  FXuint getSize() const { return size; }
  FXuint getWeight() const { return weight; }
  FXuint getSlant() const { return slant; }
  FXuint getEncoding() const { return encoding; }
  FXuint getSetWidth() const { return setwidth; }
  FXuint getHints() const { return hints; }

  // The container answers none of these; code that asks them is wrong (see the .cpp for
  // which ones stop the program).
  virtual bool hasChar(FXwchar ch) const;
  virtual FXwchar getMinChar() const { return 1; }
  virtual FXwchar getMaxChar() const { return 255; }
  virtual FXint leftBearing(FXwchar) const { return 0; }
  virtual FXint rightBearing(FXwchar) const { return 0; }
  virtual FXint getFontWidth() const;
  virtual FXint getFontHeight() const;
  virtual FXint getFontAscent() const;
  virtual FXint getFontDescent() const;
  virtual FXint getFontLeading() const;
  virtual FXint getFontSpacing() const;
  virtual FXint getTextWidth(const FXwchar* text, FXuint n) const;
  virtual FXint getTextHeight(const FXwchar* text, FXuint n) const;
  FXint getTextWidth(const FXWString& text) const {
    return getTextWidth(text.getBuffer(), static_cast<FXuint>(text.length()));
  }
  bool isFontMono() const;

  void getFontDesc(FXFontDesc& desc) const;
  void setFontDesc(const FXFontDesc& desc);

  void save(FXStream& store) const override;
  void load(FXStream& store) override;

protected:
  FXFont();

private:
  void takeDesc(const FXFontDesc& desc);
  FXWString name;
  FXuint size = 0;
  FXuint weight = 0;
  FXuint slant = 0;
  FXuint encoding = 0;
  FXuint setwidth = 0;
  FXuint hints = 0;
};

// "[face] size weight slant encoding setwidth flags"; true only when all seven fields
// were read. The face is cut at FXFONTDESC_FACE - 1 units and always terminated.
bool fxparseFontDesc(FXFontDesc& desc, const FXWString& text);
bool fxunparseFontDesc(FXWString& text, const FXFontDesc& desc);

// Cuts text to fit width pixels, with "..." after the kept part when ellipsis is set;
// width becomes the width of the result. The kept part never ends in blanks, and a
// non-empty text keeps at least one unit unless that unit is a blank.
FXWString fxtruncateText(const FXWString& text, const FXFont* font, FXint& width, bool ellipsis,
                         bool* truncated = nullptr);
