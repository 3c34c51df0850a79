/*
 * Turns colour text into packed FXColor values and back, and derives the two edge shades used for
 * 3-D borders. Parsing first reduces the text to lower-case ASCII without blanks, then tries hex
 * digits, "none", numbered greys and finally the colour table, stopping at the first form that
 * fits. Naming goes the other way through the same table and falls back to hex digits, which the
 * parser reads back to the same value. The table is constant and nothing else is shared, so calls
 * do not depend on one another. The value 0 has a double role: it is the transparent colour and
 * also what a failed name lookup returns.
 */
#include "toolkit/fxcolors.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The parser compares its reduced text with name by exact match, after turning "grey" into "gray".
// An entry with a capital, a space or the "grey" spelling could therefore not be found by name.
struct NamedColor {
  const char* name;  // lower case, no spaces
  // Built with FXRGB, so alpha is 255 and no entry can equal 0, the value kept for "None".
  FXColor color;
};

// The common X11 colour names.
const NamedColor colorTable[] = {
    {"aliceblue", FXRGB(240, 248, 255)},   {"antiquewhite", FXRGB(250, 235, 215)},
    {"aquamarine", FXRGB(127, 255, 212)},  {"azure", FXRGB(240, 255, 255)},
    {"beige", FXRGB(245, 245, 220)},       {"bisque", FXRGB(255, 228, 196)},
    {"black", FXRGB(0, 0, 0)},             {"blanchedalmond", FXRGB(255, 235, 205)},
    {"blue", FXRGB(0, 0, 255)},            {"blueviolet", FXRGB(138, 43, 226)},
    {"brown", FXRGB(165, 42, 42)},         {"burlywood", FXRGB(222, 184, 135)},
    {"cadetblue", FXRGB(95, 158, 160)},    {"chartreuse", FXRGB(127, 255, 0)},
    {"chocolate", FXRGB(210, 105, 30)},    {"coral", FXRGB(255, 127, 80)},
    {"cornflowerblue", FXRGB(100, 149, 237)}, {"cornsilk", FXRGB(255, 248, 220)},
    {"cyan", FXRGB(0, 255, 255)},          {"darkblue", FXRGB(0, 0, 139)},
    {"darkcyan", FXRGB(0, 139, 139)},      {"darkgoldenrod", FXRGB(184, 134, 11)},
    {"darkgray", FXRGB(169, 169, 169)},    {"darkgreen", FXRGB(0, 100, 0)},
    {"darkkhaki", FXRGB(189, 183, 107)},   {"darkmagenta", FXRGB(139, 0, 139)},
    {"darkolivegreen", FXRGB(85, 107, 47)}, {"darkorange", FXRGB(255, 140, 0)},
    {"darkorchid", FXRGB(153, 50, 204)},   {"darkred", FXRGB(139, 0, 0)},
    {"darksalmon", FXRGB(233, 150, 122)},  {"darkseagreen", FXRGB(143, 188, 143)},
    {"darkslateblue", FXRGB(72, 61, 139)}, {"darkslategray", FXRGB(47, 79, 79)},
    {"darkturquoise", FXRGB(0, 206, 209)}, {"darkviolet", FXRGB(148, 0, 211)},
    {"deeppink", FXRGB(255, 20, 147)},     {"deepskyblue", FXRGB(0, 191, 255)},
    {"dimgray", FXRGB(105, 105, 105)},     {"dodgerblue", FXRGB(30, 144, 255)},
    {"firebrick", FXRGB(178, 34, 34)},     {"floralwhite", FXRGB(255, 250, 240)},
    {"forestgreen", FXRGB(34, 139, 34)},   {"gainsboro", FXRGB(220, 220, 220)},
    {"ghostwhite", FXRGB(248, 248, 255)},  {"gold", FXRGB(255, 215, 0)},
    {"goldenrod", FXRGB(218, 165, 32)},    {"gray", FXRGB(190, 190, 190)},
    {"green", FXRGB(0, 255, 0)},           {"greenyellow", FXRGB(173, 255, 47)},
    {"honeydew", FXRGB(240, 255, 240)},    {"hotpink", FXRGB(255, 105, 180)},
    {"indianred", FXRGB(205, 92, 92)},     {"ivory", FXRGB(255, 255, 240)},
    {"khaki", FXRGB(240, 230, 140)},       {"lavender", FXRGB(230, 230, 250)},
    {"lavenderblush", FXRGB(255, 240, 245)}, {"lawngreen", FXRGB(124, 252, 0)},
    {"lemonchiffon", FXRGB(255, 250, 205)}, {"lightblue", FXRGB(173, 216, 230)},
    {"lightcoral", FXRGB(240, 128, 128)},  {"lightcyan", FXRGB(224, 255, 255)},
    {"lightgoldenrod", FXRGB(238, 221, 130)}, {"lightgray", FXRGB(211, 211, 211)},
    {"lightgreen", FXRGB(144, 238, 144)},  {"lightpink", FXRGB(255, 182, 193)},
    {"lightsalmon", FXRGB(255, 160, 122)}, {"lightseagreen", FXRGB(32, 178, 170)},
    {"lightskyblue", FXRGB(135, 206, 250)}, {"lightslateblue", FXRGB(132, 112, 255)},
    {"lightslategray", FXRGB(119, 136, 153)}, {"lightsteelblue", FXRGB(176, 196, 222)},
    {"lightyellow", FXRGB(255, 255, 224)}, {"limegreen", FXRGB(50, 205, 50)},
    {"linen", FXRGB(250, 240, 230)},       {"magenta", FXRGB(255, 0, 255)},
    {"maroon", FXRGB(176, 48, 96)},        {"mediumaquamarine", FXRGB(102, 205, 170)},
    {"mediumblue", FXRGB(0, 0, 205)},      {"mediumorchid", FXRGB(186, 85, 211)},
    {"mediumpurple", FXRGB(147, 112, 219)}, {"mediumseagreen", FXRGB(60, 179, 113)},
    {"mediumslateblue", FXRGB(123, 104, 238)}, {"mediumspringgreen", FXRGB(0, 250, 154)},
    {"mediumturquoise", FXRGB(72, 209, 204)}, {"mediumvioletred", FXRGB(199, 21, 133)},
    {"midnightblue", FXRGB(25, 25, 112)},  {"mintcream", FXRGB(245, 255, 250)},
    {"mistyrose", FXRGB(255, 228, 225)},   {"moccasin", FXRGB(255, 228, 181)},
    {"navajowhite", FXRGB(255, 222, 173)}, {"navy", FXRGB(0, 0, 128)},
    {"oldlace", FXRGB(253, 245, 230)},     {"olivedrab", FXRGB(107, 142, 35)},
    {"orange", FXRGB(255, 165, 0)},        {"orangered", FXRGB(255, 69, 0)},
    {"orchid", FXRGB(218, 112, 214)},      {"palegoldenrod", FXRGB(238, 232, 170)},
    {"palegreen", FXRGB(152, 251, 152)},   {"paleturquoise", FXRGB(175, 238, 238)},
    {"palevioletred", FXRGB(219, 112, 147)}, {"papayawhip", FXRGB(255, 239, 213)},
    {"peachpuff", FXRGB(255, 218, 185)},   {"peru", FXRGB(205, 133, 63)},
    {"pink", FXRGB(255, 192, 203)},        {"plum", FXRGB(221, 160, 221)},
    {"powderblue", FXRGB(176, 224, 230)},  {"purple", FXRGB(160, 32, 240)},
    {"red", FXRGB(255, 0, 0)},             {"rosybrown", FXRGB(188, 143, 143)},
    {"royalblue", FXRGB(65, 105, 225)},    {"saddlebrown", FXRGB(139, 69, 19)},
    {"salmon", FXRGB(250, 128, 114)},      {"sandybrown", FXRGB(244, 164, 96)},
    {"seagreen", FXRGB(46, 139, 87)},      {"seashell", FXRGB(255, 245, 238)},
    {"sienna", FXRGB(160, 82, 45)},        {"skyblue", FXRGB(135, 206, 235)},
    {"slateblue", FXRGB(106, 90, 205)},    {"slategray", FXRGB(112, 128, 144)},
    {"snow", FXRGB(255, 250, 250)},        {"springgreen", FXRGB(0, 255, 127)},
    {"steelblue", FXRGB(70, 130, 180)},    {"tan", FXRGB(210, 180, 140)},
    {"thistle", FXRGB(216, 191, 216)},     {"tomato", FXRGB(255, 99, 71)},
    {"turquoise", FXRGB(64, 224, 208)},    {"violet", FXRGB(238, 130, 238)},
    {"violetred", FXRGB(208, 32, 144)},    {"wheat", FXRGB(245, 222, 179)},
    {"white", FXRGB(255, 255, 255)},       {"whitesmoke", FXRGB(245, 245, 245)},
    {"yellow", FXRGB(255, 255, 0)},        {"yellowgreen", FXRGB(154, 205, 50)},
};

// Gives 0 to 15, or -1 for any other character, which lets hexComponent reject a bad digit without
// a separate test.
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads n hex digits as a value scaled to 0..255.
bool hexComponent(const std::string& s, std::size_t at, std::size_t n, FXuint& out) {
  // There is no bounds check here: the caller must have checked that s holds n characters from at
  // onwards. out is written only when all of them are hex digits.
  FXuint v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int h = hexval(s[at + i]);
    if (h < 0) return false;
    v = v * 16 + static_cast<FXuint>(h);
  }
  // The largest value n digits can hold: 15, 255, 4095 or 65535 for n from 1 to 4.
  FXuint max = (1u << (4 * n)) - 1;
  // Adding max / 2 rounds to nearest. One digit "8" gives (8 * 255 + 7) / 15 = 136, and "f" gives
  // 255. Two digits come out unchanged. With four digits the product stays below 2^24, so it fits
  // in FXuint.
  out = (v * 255 + max / 2) / max;
  return true;
}

}  // namespace

// color is assigned only just before a true return, so a failed parse leaves the caller's value as
// it was.
bool fxparsecolor(const FXWString& text, FXColor& color) {
  std::string s;
  for (FXint i = 0; i < text.length(); ++i) {
    FXwchar c = text.charAt(i);
    // Table names and hex digits are ASCII. Refusing the rest here also keeps tolower's argument
    // in its valid range and makes the cast to char lossless.
    if (c > 127) return false;
    // Blanks are dropped wherever they stand, so "Light Blue" becomes "lightblue" and "# ff 00 00"
    // is read as "#ff0000".
    if (c == ' ' || c == '\t') continue;
    s += static_cast<char>(std::tolower(c));
  }
  if (s.empty()) return false;
  if (s[0] == '#') {
    std::size_t n = s.size() - 1;
    FXuint r, g, b, a = 255;
    // Eight digits cannot be split evenly over three channels, so this length is free to mean two
    // digits each for red, green, blue and alpha. The other lengths keep alpha at 255.
    if (n == 8) {
      if (!hexComponent(s, 1, 2, r) || !hexComponent(s, 3, 2, g) || !hexComponent(s, 5, 2, b) ||
          !hexComponent(s, 7, 2, a))
        return false;
    } else if (n == 3 || n == 6 || n == 9 || n == 12) {
      // Digits per channel. For "#rrrgggbbb" n is 9 and k is 3, so the channels start at 1, 4 and
      // 7, after the '#'.
      std::size_t k = n / 3;
      if (!hexComponent(s, 1, k, r) || !hexComponent(s, 1 + k, k, g) ||
          !hexComponent(s, 1 + 2 * k, k, b))
        return false;
    } else {
      return false;
    }
    color = FXRGBA(r, g, b, a);
    return true;
  }
  if (s == "none") {
    color = 0;
    return true;
  }
  // Plain "gray" or "grey" has only four characters and goes on to the table. Anything longer with
  // this prefix is decided here, since no table name begins with "gray" and has more after it.
  if ((s.rfind("gray", 0) == 0 || s.rfind("grey", 0) == 0) && s.size() > 4) {
    std::string digits = s.substr(4);
    // digits cannot be empty because of the size test above, and the limit of three keeps stoi
    // from throwing on overflow.
    if (digits.size() <= 3 && digits.find_first_not_of("0123456789") == std::string::npos) {
      int n = std::stoi(digits);
      if (n > 100) return false;
      // Scales percent to 0..255, rounding to nearest with exact halves going down: "gray50" gives
      // 12799 / 100 = 127, and "gray100" gives 25549 / 100 = 255.
      int v = (n * 255 + 49) / 100;
      color = FXRGB(v, v, v);
      return true;
    }
    return false;
  }
  // Lets the table carry one spelling only: "darkslategrey" is looked up as "darkslategray".
  if (s.find("grey") != std::string::npos) s.replace(s.find("grey"), 4, "gray");
  for (const NamedColor& c : colorTable) {
    if (s == c.name) {
      color = c.color;
      return true;
    }
  }
  return false;
}

// A result of 0 can mean "None" or a text that did not parse. A caller that must tell them apart
// needs fxparsecolor.
FXColor fxcolorfromname(const FXWString& name) {
  FXColor c = 0;
  return fxparsecolor(name, c) ? c : 0;
}

FXWString fxnamefromcolor(FXColor color) {
  // Only the exact value 0 is "None". A colour with alpha 0 but some red, say, is written with
  // eight digits so that its channels are not lost.
  if (color == 0) return FXWString(u"None");
  // The longest text is "#rrggbbaa", nine characters and the terminator.
  char buf[16];
  if (FXALPHAVAL(color) == 255) {
    // Whole words can be compared because both sides have alpha 255. If two entries shared a
    // colour, the earlier one would supply the name.
    for (const NamedColor& c : colorTable)
      if (c.color == color) return FXWString::fromUtf8(c.name);
    std::snprintf(buf, sizeof(buf), "#%02x%02x%02x", FXREDVAL(color), FXGREENVAL(color),
                  FXBLUEVAL(color));
  } else {
    std::snprintf(buf, sizeof(buf), "#%02x%02x%02x%02x", FXREDVAL(color), FXGREENVAL(color),
                  FXBLUEVAL(color), FXALPHAVAL(color));
  }
  return FXWString::fromUtf8(buf);
}

// A third lighter, with a floor so that black still gets a visible hilite.
FXColor makeHiliteColor(FXColor color) {
  // The floor of 31 is applied per channel before scaling, so black becomes (41, 41, 41) and pure
  // red also gains a little green and blue.
  FXuint r = FXMAX(31u, FXREDVAL(color)), g = FXMAX(31u, FXGREENVAL(color)),
         b = FXMAX(31u, FXBLUEVAL(color));
  // The cap is needed because FXRGBA keeps only the low eight bits: 200 scales to 266, which would
  // wrap to 10 instead of stopping at 255.
  r = FXMIN(255u, (133 * r) / 100);
  g = FXMIN(255u, (133 * g) / 100);
  b = FXMIN(255u, (133 * b) / 100);
  return FXRGBA(r, g, b, FXALPHAVAL(color));
}

// A third darker.
FXColor makeShadowColor(FXColor color) {
  // Integer division rounds down: 200 becomes 132 and 255 becomes 168. Results can only shrink, so
  // no cap is needed, and black stays black. Alpha is passed through unchanged.
  FXuint r = (66 * FXREDVAL(color)) / 100, g = (66 * FXGREENVAL(color)) / 100,
         b = (66 * FXBLUEVAL(color)) / 100;
  return FXRGBA(r, g, b, FXALPHAVAL(color));
}
