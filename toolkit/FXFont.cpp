#include "toolkit/FXFont.h"

#include <cstring>

#include "graphics/font.h"
#include "toolkit/FXApp.h"
#include "toolkit/FXStream.h"
#include "toolkit/fxdiag.h"

FXIMPLEMENT(FXFont, FXId, nullptr, 0)

FXFont::FXFont() = default;

FXFont::FXFont(FXApp* a, const FXWString& fontname) : FXId(a), name(fontname) {}

FXFont::FXFont(FXApp* a, const FXWString& face, FXuint sz, FXuint wt, FXuint sl, FXuint enc,
               FXuint sw, FXuint h)
    : FXId(a), name(face), size(sz * 10), weight(wt), slant(sl), encoding(enc), setwidth(sw),
      hints(h & ~static_cast<FXuint>(FONTHINT_X11)) {}

FXFont::FXFont(FXApp* a, const FXFontDesc& desc) : FXId(a) { takeDesc(desc); }

void FXFont::takeDesc(const FXFontDesc& desc) {
  // The face is read up to the record's end, whether or not it is terminated.
  FXint len = 0;
  while (len < FXFONTDESC_FACE - 1 && desc.face[len]) ++len;
  name = FXWString(desc.face, len);
  size = desc.size;
  weight = desc.weight;
  slant = desc.slant;
  encoding = desc.encoding;
  setwidth = desc.setwidth;
  hints = desc.flags;
}

FXFont::~FXFont() { destroy(); }

// One rule for what the font container cannot give: warn and fall back to the default
// face, as the metric questions below do. A font that cannot be opened at all (no font
// file) stays an empty font: it measures 0 and draws nothing, and the program goes on.
void FXFont::create() {
  if (xid) return;
  bool fixed = (hints & FONTPITCH_FIXED) != 0;
  FXuint w = weight;
  if (hints & FONTHINT_X11) {
    fxwarning("%s::create: fonts described by their properties are not supported here; "
              "the default face is used.\n", getClassName());
    fixed = false;
    w = FONTWEIGHT_NORMAL;
  }
  GrFont* f = new GrFont;
  bool smooth = app && app->getVideoDepth() > 4;
  std::string face = name.utf8();
  if (!open_font(f, face.c_str(), fixed, w, smooth) && !open_font(f, "", false, FONTWEIGHT_NORMAL, smooth))
    fxwarning("%s::create: unable to open a font face; text is not drawn.\n", getClassName());
  xid = f;
}

void FXFont::detach() { xid = nullptr; }

void FXFont::destroy() {
  if (!xid) return;
  close_font(grFont());
  delete grFont();
  xid = nullptr;
}

// The container has no per-character coverage or cell metrics. Widgets written against
// these questions are ported to ask text widths instead; the questions answer safe values
// and warn, because a wrong metric mid-commit must not end the program.
bool FXFont::hasChar(FXwchar ch) const {
  fxwarning("FXFont::hasChar called!\n");
  return ch >= 1 && ch <= 255;
}

FXint FXFont::getFontWidth() const {
  fxwarning("FXFont::getFontWidth called!\n");
  return xid ? char_width(grFont(), 'M') : 1;
}

FXint FXFont::getFontHeight() const { return xid ? grFont()->height : 1; }

FXint FXFont::getFontAscent() const { return xid ? grFont()->ascent : 1; }

FXint FXFont::getFontDescent() const {
  fxwarning("FXFont::getFontDescent called!\n");
  return xid ? grFont()->height - grFont()->ascent : 0;
}

FXint FXFont::getFontLeading() const {
  fxwarning("FXFont::getFontLeading called!\n");
  return 0;
}

FXint FXFont::getFontSpacing() const {
  fxwarning("FXFont::getFontSpacing called!\n");
  return getFontHeight();
}

FXint FXFont::getTextWidth(const FXwchar* text, FXuint n) const {
  if (!text) {
    if (n == 0) return 0;
    fxerror("%s::getTextWidth: NULL string argument\n", getClassName());
  }
  if (!xid) return 0;
  return text_width(grFont(), reinterpret_cast<const uint16_t*>(text), n);
}

FXint FXFont::getTextHeight(const FXwchar* text, FXuint n) const {
  if (!text && n) fxerror("%s::getTextHeight: NULL string argument\n", getClassName());
  fxwarning("FXFont::getTextHeight called!\n");
  return getFontHeight();
}

bool FXFont::isFontMono() const {
  fxwarning("FXFont::isFontMono called!\n");
  return (hints & FONTPITCH_FIXED) != 0;
}

void FXFont::getFontDesc(FXFontDesc& desc) const {
  // Always terminated: the face is cut to the record's last unit.
  std::memset(desc.face, 0, sizeof(desc.face));
  FXint n = FXMIN(name.length(), FXFONTDESC_FACE - 1);
  for (FXint i = 0; i < n; ++i) desc.face[i] = name.charAt(i);
  desc.size = size;
  desc.weight = weight;
  desc.slant = slant;
  desc.encoding = encoding;
  desc.setwidth = setwidth;
  desc.flags = hints;
}

void FXFont::setFontDesc(const FXFontDesc& desc) {
  if (xid) fxerror("%s::setFontDesc: trying to change font after creation.\n", getClassName());
  takeDesc(desc);
}

void FXFont::save(FXStream& store) const {
  FXId::save(store);
  store << name;
  store << size << weight << slant << encoding << setwidth << hints;
}

void FXFont::load(FXStream& store) {
  FXId::load(store);
  store >> name;
  store >> size >> weight >> slant >> encoding >> setwidth >> hints;
}

namespace {

bool isBlank(FXwchar c) { return c == ' ' || c == '\t'; }

// Parses an unsigned decimal number after optional blanks; false when none.
bool scanNumber(const FXWString& text, FXint& pos, FXuint& out) {
  FXint n = text.length();
  while (pos < n && isBlank(text.charAt(pos))) ++pos;
  if (pos >= n || text.charAt(pos) < '0' || text.charAt(pos) > '9') return false;
  FXulong v = 0;
  while (pos < n && text.charAt(pos) >= '0' && text.charAt(pos) <= '9') {
    v = v * 10 + static_cast<FXulong>(text.charAt(pos) - '0');
    if (v > 0xffffffffull) v = 0xffffffffull;
    ++pos;
  }
  out = static_cast<FXuint>(v);
  return true;
}

}  // namespace

// Parsed by hand: the value comes from the settings file, so the face is bounded by the
// record and never read as anything but UTF-16 units.
bool fxparseFontDesc(FXFontDesc& desc, const FXWString& text) {
  FXint n = text.length();
  if (n == 0) return false;
  FXint pos = 0;
  while (pos < n && isBlank(text.charAt(pos))) ++pos;
  if (pos >= n || text.charAt(pos) != '[') return false;
  ++pos;
  FXint start = pos;
  while (pos < n && text.charAt(pos) != ']') ++pos;
  if (pos >= n || pos == start) return false;
  std::memset(desc.face, 0, sizeof(desc.face));
  FXint len = FXMIN(pos - start, FXFONTDESC_FACE - 1);
  for (FXint i = 0; i < len; ++i) desc.face[i] = text.charAt(start + i);
  ++pos;
  FXuint* fields[6] = {&desc.size, &desc.weight, &desc.slant,
                       &desc.encoding, &desc.setwidth, &desc.flags};
  for (FXuint* f : fields)
    if (!scanNumber(text, pos, *f)) return false;
  return true;
}

bool fxunparseFontDesc(FXWString& text, const FXFontDesc& desc) {
  FXint len = 0;
  while (len < FXFONTDESC_FACE && desc.face[len]) ++len;
  text = FXWString(u"[") + FXWString(desc.face, len) + FXWString(u"]");
  const FXuint fields[6] = {desc.size, desc.weight, desc.slant,
                            desc.encoding, desc.setwidth, desc.flags};
  for (FXuint f : fields) {
    text += u' ';
    text += FXWString::fromUtf8(std::to_string(f).c_str());
  }
  return true;
}

FXWString fxtruncateText(const FXWString& text, const FXFont* font, FXint& width, bool ellipsis,
                         bool* truncated) {
  const FXwchar* s = text.getBuffer();
  FXint length = text.length();
  FXint full = font->getTextWidth(s, static_cast<FXuint>(length));
  if (truncated) *truncated = false;
  if (full <= width) {
    width = full;
    return text;
  }
  if (truncated) *truncated = true;
  static const FXwchar dotsText[] = u"...";
  FXint dots = font->getTextWidth(dotsText, 3);
  FXint avail = ellipsis ? width - dots : width;
  // Longest prefix strictly narrower than avail; at least one unit.
  FXint lo = 1, hi = length;
  while (hi > lo) {
    FXint mid = (lo + hi + 1) / 2;
    if (font->getTextWidth(s, static_cast<FXuint>(mid)) >= avail)
      hi = mid - 1;
    else
      lo = mid;
  }
  if (length == 0) lo = 0;
  // The kept part never ends in blanks (the dots follow a word, not a gap).
  while (lo > 0 && isBlank(s[lo - 1])) --lo;
  FXint best = font->getTextWidth(s, static_cast<FXuint>(lo));
  FXWString result(s, lo);
  if (ellipsis) {
    result += FXWString(dotsText);
    width = best + dots;
  } else {
    width = best;
  }
  return result;
}
