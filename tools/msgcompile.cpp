// Compiles the message source (UTF-8, one "NNNN<TAB>text" line an entry, '#' comments,
// escapes \n \t \\ \uXXXX) into the binary catalogue "recover.msg": u32 count 1528, u32
// text-block size, 1528 u32 offsets, then NUL-terminated UTF-16LE texts. Identical
// texts are stored once, and every number without an entry points at one shared empty
// text. The output depends only on the input, byte for byte.
//
// usage: msgcompile SOURCE OUTPUT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Message numbers run from 0 to COUNT - 1. The range check's error text spells out the upper
// limit, so change both together.
constexpr int COUNT = 1528;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  std::cerr << where << ": " << what << "\n";
  std::exit(1);
}

// Strict UTF-8 to UTF-16: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_to_utf16(const std::string& in, std::u16string* out) {
  size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    uint32_t cp;
    int extra;
    if (b < 0x80) { cp = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else return false;
    // The last continuation byte is at i + extra and must lie inside the string, or the loop below
    // would read past the end.
    if (i + extra >= in.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // The smallest code point each length may carry, indexed by extra. The bytes C1 81 decode to
    // 0x41, below 0x80, and are refused as overlong. Zero is refused too, because it would end the
    // stored text early.
    static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its top bits 0x3D give D83D and its low ten bits 0x200 give
      // DE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return true;
}

std::string unescape(const std::string& text, const std::string& where) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) fail(where, "a '\\' ends the line");
    switch (text[i]) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case 'u': {  // \uXXXX, a BMP character written as UTF-8
        if (i + 4 >= text.size()) fail(where, "\\u needs four hex digits");
        unsigned cp = 0;
        for (int k = 1; k <= 4; ++k) {
          char h = text[i + k];
          int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
          if (v < 0) fail(where, "\\u needs four hex digits");
          cp = cp << 4 | static_cast<unsigned>(v);
        }
        // Surrogates are refused even in pairs, so a character above U+FFFF has to stand in the
        // source as plain UTF-8.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) fail(where, "\\u gives no character");
        i += 4;
        if (cp < 0x80) {
          out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
          out.push_back(static_cast<char>(0xC0 | cp >> 6));
          out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
          out.push_back(static_cast<char>(0xE0 | cp >> 12));
          out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        break;
      }
      default: fail(where, std::string("unknown escape \\") + text[i]);
    }
  }
  return out;
}

// Least significant byte first on any host: 1528 (0x5F8) is written as F8 05 00 00.
void put32(std::string& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: msgcompile SOURCE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) fail(argv[1], "cannot open");
  std::map<int, std::u16string> texts;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    std::string where = std::string(argv[1]) + ":" + std::to_string(line_no);
    // Tested before comments and blank lines are skipped, so a CRLF ending stops the build on
    // those lines as well.
    if (!line.empty() && line.back() == '\r') fail(where, "carriage return in the line");
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    // One to four digits are accepted, which keeps the number at 9999 or less and clear of
    // overflow. Leading zeros do not matter: 7 and 0007 are the same entry and clash as
    // duplicates.
    if (tab == std::string::npos || tab == 0 || tab > 4) fail(where, "expected NNNN<TAB>text");
    int number = 0;
    for (size_t k = 0; k < tab; ++k) {
      if (line[k] < '0' || line[k] > '9') fail(where, "the number is not decimal");
      number = number * 10 + (line[k] - '0');
    }
    if (number >= COUNT) fail(where, "number outside 0-1527");
    if (texts.count(number)) fail(where, "number " + std::to_string(number) + " given twice");
    std::u16string text;
    if (!utf8_to_utf16(unescape(line.substr(tab + 1), where), &text)) fail(where, "not valid UTF-8");
    texts[number] = text;
  }
  // The shared empty text first, then each distinct text once, in number order.
  std::string block;
  std::map<std::u16string, uint32_t> stored;
  // Returns the text's byte offset within the block, adding the text only if it is new. After the
  // empty text at 0, "Hi" gets offset 2 and takes 6 bytes, so the next new text starts at 8.
  auto store = [&](const std::u16string& t) {
    auto it = stored.find(t);
    if (it != stored.end()) return it->second;
    auto offset = static_cast<uint32_t>(block.size());
    for (char16_t u : t) {
      block.push_back(static_cast<char>(u & 0xFF));
      block.push_back(static_cast<char>(u >> 8));
    }
    block.append(2, '\0');
    stored.emplace(t, offset);
    return offset;
  };
  // This must be the first call: it puts the empty text at offset 0, the value that offsets holds
  // for numbers without an entry.
  store(u"");
  std::vector<uint32_t> offsets(COUNT, 0);
  for (const auto& [number, text] : texts) offsets[number] = store(text);
  std::string out;
  // The two counts and 1528 offsets take 8 + 6112 bytes, so the text block starts at byte 6120 of
  // the file.
  put32(out, COUNT);
  put32(out, static_cast<uint32_t>(block.size()));
  for (uint32_t o : offsets) put32(out, o);
  out += block;
  // Only the rename touches the output name, so a source that is rejected leaves an earlier
  // catalogue in place.
  std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!o) fail(temp, "cannot write");
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) fail(argv[2], "cannot write");
  int nonempty = 0;
  for (const auto& [number, text] : texts) nonempty += !text.empty();
  std::cout << "recover.msg: " << nonempty << " of " << COUNT << " messages have text\n";
  return 0;
}
