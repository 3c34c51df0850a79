// Packs resource files into a zip archive of stored members: the side archive that sits
// beside the executable, or the archive appended to it. Members are written in name
// order with a fixed time stamp, so the archive depends only on the files' names and
// contents, byte for byte.
//
// usage: respack OUTPUT NAME=FILE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Computes the zip CRC-32 a byte at a time from a 256-entry table built on the first call.
uint32_t crc32(const std::string& data) {
  static uint32_t table[256];
  // Entry 1 is nonzero once the table is filled, so it doubles as the "already built" mark.
  if (!table[1])
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Appends the low byte first whatever the host's byte order, as zip fields need: 0x031e becomes 1e
// 03. Bits above the low 16 are dropped.
void put16(std::string& o, uint32_t v) {
  o.push_back(static_cast<char>(v & 0xFF));
  o.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string& o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

constexpr uint32_t DOS_TIME = 0;       // 00:00:00
// The day sits in bits 0-4, the month from bit 5 and the years since 1980 from bit 9: 1 << 5 | 1
// is 0x21.
constexpr uint32_t DOS_DATE = 0x21;    // 1980-01-01

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: respack OUTPUT NAME=FILE...\n";
    return 2;
  }
  struct member { std::string name, data; uint32_t crc = 0, offset = 0; };
  std::vector<member> members;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    size_t eq = arg.find('=');
    // The first '=' splits the argument, so a path may hold more of them: a=b=c packs file b=c as
    // a. The name's length must fit a 16-bit field.
    if (eq == std::string::npos || eq == 0 || eq > 0xFFFF) {
      std::cerr << "respack: expected NAME=FILE, got " << arg << "\n";
      return 2;
    }
    std::ifstream in(arg.substr(eq + 1), std::ios::binary);
    if (!in) {
      std::cerr << "respack: cannot read " << arg.substr(eq + 1) << "\n";
      return 1;
    }
    member m;
    m.name = arg.substr(0, eq);
    m.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (m.data.size() > 0xFFFFFFF0u) {
      std::cerr << "respack: " << m.name << " is too large for a zip without zip64\n";
      return 1;
    }
    m.crc = crc32(m.data);
    members.push_back(std::move(m));
  }
  // Sorting makes the output independent of the argument order, and puts equal names side by side
  // for the check below.
  std::sort(members.begin(), members.end(), [](const member& a, const member& b) { return a.name < b.name; });
  for (size_t i = 1; i < members.size(); ++i)
    if (members[i].name == members[i - 1].name) {
      std::cerr << "respack: " << members[i].name << " given twice\n";
      return 2;
    }
  std::string out;
  for (auto& m : members) {
    // Taken before the header is appended, because the central directory must point at the
    // header's first byte. The header is 30 bytes, so after a first member with a 5-byte name and
    // 10 bytes of data the second starts at 45.
    m.offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 10);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, DOS_TIME);
    put16(out, DOS_DATE);
    put32(out, m.crc);
    put32(out, static_cast<uint32_t>(m.data.size()));
    put32(out, static_cast<uint32_t>(m.data.size()));
    put16(out, static_cast<uint32_t>(m.name.size()));
    put16(out, 0);
    out += m.name;
    out += m.data;
  }
  auto cd_start = static_cast<uint32_t>(out.size());
  for (const auto& m : members) {
    put32(out, 0x02014b50);
    put16(out, 0x031e);  // made by: Unix, 3.0
    put16(out, 10);
    put16(out, 0);
    put16(out, 0);
    put16(out, DOS_TIME);
    put16(out, DOS_DATE);
    put32(out, m.crc);
    put32(out, static_cast<uint32_t>(m.data.size()));
    put32(out, static_cast<uint32_t>(m.data.size()));
    put16(out, static_cast<uint32_t>(m.name.size()));
    put16(out, 0);  // extra
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    // The Unix mode goes in the upper 16 bits: 0100644 is 0x81A4, giving 0x81A40000. Readers take
    // it as a mode because the "made by" field above names Unix.
    put32(out, 0100644u << 16);  // external attributes: a regular file, rw-r--r--
    put32(out, m.offset);
    out += m.name;
  }
  auto cd_size = static_cast<uint32_t>(out.size()) - cd_start;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The entry count goes in twice: entries on this disk, then entries in all.
  put16(out, static_cast<uint32_t>(members.size()));
  put16(out, static_cast<uint32_t>(members.size()));
  put32(out, cd_size);
  put32(out, cd_start);
  put16(out, 0);
  // Written beside the target, so the rename stays within one directory and an existing output is
  // kept until the new archive is written. The inner block closes the stream before the rename.
  std::string temp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream o(temp, std::ios::binary | std::ios::trunc);
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!o) {
      std::cerr << "respack: cannot write " << temp << "\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[1]) != 0) {
    std::cerr << "respack: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
