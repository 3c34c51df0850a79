// Helpers shared by the resource tests: UTF-16 text, files, and zip archives built
// byte by byte (so that every field can be made wrong on purpose).
#pragma once

#include <sys/wait.h>
#include <zlib.h>

#include <csignal>
#include <cstdlib>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixture/image.h"

namespace support {

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(static_cast<char>(*text < 0x80 ? *text : '?'));
  return out;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
  std::ifstream i(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(i), std::istreambuf_iterator<char>());
}

inline void put16(std::string& o, uint32_t v) {
  o.push_back(static_cast<char>(v & 0xFF));
  o.push_back(static_cast<char>(v >> 8 & 0xFF));
}
inline void put32(std::string& o, uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

inline std::string raw_deflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline uint32_t crc_of(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                     static_cast<uInt>(data.size())));
}

// One member as the archive describes it; the fields default to a sound member.
struct member {
  std::string name;
  std::string data;           // uncompressed
  uint16_t method = 0;        // 0 stored, 8 deflate, others as given (data stored)
  uint16_t flags = 0;
  bool override_crc = false;
  uint32_t crc = 0;
};

// A zip archive: local headers and data, the central directory, the end record.
struct archive {
  std::vector<member> members;
  std::string comment;
  std::string prefix;  // bytes before the archive (an executable)

  std::string build() const {
    std::string out = prefix;
    std::string central;
    for (const auto& m : members) {
      std::string stored = m.method == 8 ? raw_deflate(m.data) : m.data;
      uint32_t crc = m.override_crc ? m.crc : crc_of(m.data);
      auto offset = static_cast<uint32_t>(out.size() - prefix.size());
      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, m.flags);
      put16(out, m.method);
      put16(out, 0);
      put16(out, 0x21);
      put32(out, crc);
      put32(out, static_cast<uint32_t>(stored.size()));
      put32(out, static_cast<uint32_t>(m.data.size()));
      put16(out, static_cast<uint32_t>(m.name.size()));
      put16(out, 0);
      out += m.name;
      out += stored;
      put32(central, 0x02014b50);
      put16(central, 20);
      put16(central, 20);
      put16(central, m.flags);
      put16(central, m.method);
      put16(central, 0);
      put16(central, 0x21);
      put32(central, crc);
      put32(central, static_cast<uint32_t>(stored.size()));
      put32(central, static_cast<uint32_t>(m.data.size()));
      put16(central, static_cast<uint32_t>(m.name.size()));
      put16(central, 0);
      put16(central, 0);
      put16(central, 0);
      put16(central, 0);
      put32(central, 0);
      put32(central, offset);
      central += m.name;
    }
    auto cd_offset = static_cast<uint32_t>(out.size() - prefix.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(members.size()));
    put16(out, static_cast<uint32_t>(members.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
  }
};

// Bytes that deflate poorly, so that a member spans several input blocks.
inline std::string noise(size_t length, uint32_t seed = 1) {
  std::string out(length, '\0');
  for (auto& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

struct probe_run {
  int status;
  std::string out, err;
};

// Runs a program in `cwd` with its standard output and error caught; `env` is put in
// front of the command ("NAME=value ...").
inline probe_run run_probe(const std::string& program, const std::string& cwd, const std::string& env = "") {
  fixture::temp_dir logs;
  std::string cmd = "cd " + fixture::sh_quote(cwd) + " && exec env " + env + " " +
                    fixture::sh_quote(program) + " >" + logs.file("out") + " 2>" + logs.file("err");
  probe_run r;
  r.status = std::system(cmd.c_str());
  r.out = read_file(logs.file("out"));
  r.err = read_file(logs.file("err"));
  return r;
}

inline bool aborted(int raw) { return WIFSIGNALED(raw) && WTERMSIG(raw) == SIGABRT; }

}  // namespace support
