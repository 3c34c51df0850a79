// Blocks of a ReiserFS volume of 4 KiB blocks, read and written in its image file, and
// regular files made by hand over chosen runs of blocks: what the ReiserFS tests and the
// relocation benchmark build their volumes with (no test framework needed).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace reiserfstest {

constexpr uint32_t B = 4096;
// On a volume of mkreiserfs: the superblock and the first bitmap block.
constexpr uint32_t SB_BLOCK = 16;
constexpr uint32_t BITMAP = 17;

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline std::vector<uint8_t> read_block(const std::string& image, uint32_t block)
{
    std::vector<uint8_t> bytes(B);
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(block) * B);
    in.read(reinterpret_cast<char*>(bytes.data()), B);
    return bytes;
}
inline void write_block(const std::string& image, uint32_t block, const std::vector<uint8_t>& bytes)
{
    std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(block) * B);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
inline void set_bit(const std::string& image, uint32_t bitmapBlock, uint32_t bit, bool value)
{
    auto map = read_block(image, bitmapBlock);
    if (value)
        map[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    else
        map[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
    write_block(image, bitmapBlock, map);
}

// Regular files whose indirect items point at every block of `runs` ({first, end}
// pairs), up to 990 blocks a file and one file a leaf from block `firstLeaf` on. Each
// data block begins with the stamp "STAMP" and its number among them (32-bit); the rest
// of it stays zero. reiserfsck --rebuild-tree makes a proper tree of them. Returns the
// number of data blocks.
constexpr char STAMP[] = "STAMP";
inline uint32_t build_runs(const std::string& image, const std::vector<std::pair<uint32_t, uint32_t>>& runs,
                           uint32_t firstLeaf)
{
    constexpr uint32_t perFile = 990, K = 8 * B;
    std::vector<uint32_t> data;
    for (auto [first, end] : runs)
        for (uint32_t b = first; b < end; ++b)
            data.push_back(b);
    std::vector<std::vector<uint8_t>> maps;
    auto mark = [&](uint32_t block) {
        const uint32_t n = block / K;
        while (maps.size() <= n)
            maps.push_back(read_block(image, maps.empty() ? BITMAP : static_cast<uint32_t>(maps.size()) * K));
        maps[n][block % K / 8] |= static_cast<uint8_t>(1u << (block % 8));
    };
    uint32_t leaves = 0;
    for (size_t at = 0; at < data.size(); at += perFile, ++leaves) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(perFile, data.size() - at));
        std::vector<uint8_t> leaf(B, 0);
        put16(leaf, 0, 1);                                 // level: leaf
        put16(leaf, 2, 2);                                 // item count
        const uint32_t statAt = B - 44, pointersAt = statAt - 4 * n;
        put16(leaf, 4, static_cast<uint16_t>(pointersAt - 24 - 2 * 24)); // free space
        for (int part = 0; part < 2; ++part) {
            const size_t h = 24 + 24 * part;
            put32(leaf, h + 0, 1);                         // key: directory id
            put32(leaf, h + 4, 100 + leaves);              // key: object id
            put32(leaf, h + 8, part);                      // key: offset 0 (stat data) or 1 (data)
            put32(leaf, h + 12, static_cast<uint32_t>(part) << 28); // key: type
            put16(leaf, h + 0x12, static_cast<uint16_t>(part == 0 ? 44 : 4 * n)); // item length
            put16(leaf, h + 0x14, static_cast<uint16_t>(part == 0 ? statAt : pointersAt));
            put16(leaf, h + 0x16, 1);                      // new-format key
        }
        put16(leaf, statAt + 0, 0100644);                  // mode
        put32(leaf, statAt + 4, 1);                        // links
        put32(leaf, statAt + 8, n * B);                    // size
        for (uint32_t i = 0; i < n; ++i) {
            put32(leaf, pointersAt + 4 * i, data[at + i]);
            mark(data[at + i]);
        }
        write_block(image, firstLeaf + leaves, leaf);
        mark(firstLeaf + leaves);
    }
    for (size_t n = 0; n < maps.size(); ++n)
        write_block(image, n == 0 ? BITMAP : static_cast<uint32_t>(n) * K, maps[n]);
    {
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        for (uint32_t i = 0; i < data.size(); ++i) {
            char stamp[sizeof STAMP + 4];
            std::memcpy(stamp, STAMP, sizeof STAMP);
            std::memcpy(stamp + sizeof STAMP, &i, 4);
            out.seekp(static_cast<std::streamoff>(data[i]) * B);
            out.write(stamp, sizeof stamp);
        }
    }
    auto sb = read_block(image, SB_BLOCK);
    put32(sb, 0x04, get32(sb, 0x04) - leaves - static_cast<uint32_t>(data.size())); // free blocks
    write_block(image, SB_BLOCK, sb);
    return static_cast<uint32_t>(data.size());
}

} // namespace reiserfstest
