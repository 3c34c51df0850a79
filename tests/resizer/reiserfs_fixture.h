// Helpers of the ReiserFS suites: volumes made by mkreiserfs, judged by reiserfsck and
// debugreiserfs, and a small tree built by hand on top of a fresh volume (the kernel of
// the test machine cannot mount ReiserFS, so files cannot be written through it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "image_disk.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/reiserfs/fs_reis.h"
#include "tests/fixture/image.h"
#include "tests/resizer/place_record.h"
#include "tests/resizer/reiserfs_blocks.h"

namespace reiserfstest {

inline void register_processors()
{
    RegisterNoFSProcessor();
    RegisterReiserFSProcessor();
    RegisterHPFSProcessor();
    RegisterLinuxSwapProcessor();
}

inline std::string error_text(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.text();
    }
    return "(no error)";
}

// mkreiserfs on a new image file of `mib` MiB.
inline void make_volume(const std::string& image, uint32_t mib, const std::string& options = "")
{
    fixture::make_image(image, static_cast<uint64_t>(mib) * 2048);
    auto r = fixture::run("mkreiserfs -f -q -b 4096 " + options + " " + fixture::sh_quote(image) + " 2>&1");
    ASSERT_TRUE(r.ok()) << r.out;
}

// reiserfsck --check, answering its question; true when it found no corruption.
inline bool reiserfsck_clean(const std::string& image, std::string* out = nullptr)
{
    auto r = fixture::run("yes Yes | reiserfsck --check -q " + fixture::sh_quote(image) + " 2>&1");
    if (out)
        *out = r.out;
    return r.ok() && r.out.find("No corruptions found") != std::string::npos;
}

// A number that debugreiserfs prints after `field`.
inline uint32_t debug_number(const std::string& image, const std::string& field)
{
    auto r = fixture::run("debugreiserfs " + fixture::sh_quote(image) + " 2>/dev/null");
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(field + R"([^0-9\n]*(\d+))")))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(std::stoul(m[1]));
}

// The blocks of the hand-made tree on a fresh 64 MiB volume (16384 blocks, journal at
// 18 to 8209, header 8210, root leaf 8211 made by mkreiserfs).
constexpr uint32_t JOURNAL = 18;
constexpr uint32_t JOURNAL_SIZE = 8192;
constexpr uint32_t JOURNAL_HEADER = 8210;
constexpr uint32_t ROOT_LEAF = 8211;
constexpr uint32_t FILE_LEAF = 8212;
constexpr uint32_t NEW_ROOT = 8213;
constexpr uint32_t DATA[3] = {8220, 8221, 8222};

// A second leaf with a regular file of two links and 10000 bytes (new-format stat data
// and an indirect item of three blocks and a hole), a symbolic link and a FIFO
// (old-format stat data), under a new internal root above both leaves.
struct tree_edits {
    std::function<void(std::vector<uint8_t>& leaf)> leaf;
    std::function<void(std::vector<uint8_t>& root)> root;
};

inline void build_tree(const std::string& image, const tree_edits& edits = {})
{
    std::vector<uint8_t> leaf(B, 0);
    put16(leaf, 0, 1);                     // level: leaf
    put16(leaf, 2, 4);                     // item count
    put16(leaf, 4, B - 24 - 4 * 24 - 124); // free space
    auto item = [&](int i, uint32_t dir, uint32_t object, bool newKey, uint32_t type, uint16_t length, uint16_t location) {
        size_t h = 24 + 24 * i;
        put32(leaf, h + 0, dir);           // key: directory id
        put32(leaf, h + 4, object);        // key: object id
        if (newKey) {
            put32(leaf, h + 8, type == 1 ? 1 : 0);  // key: offset (low half)
            put32(leaf, h + 12, type << 28);        // key: type in the top four bits
        } else {
            put32(leaf, h + 8, 0);         // key: offset
            put32(leaf, h + 12, type);     // key: uniqueness
        }
        put16(leaf, h + 0x12, length);     // item length
        put16(leaf, h + 0x14, location);   // item location
        put16(leaf, h + 0x16, newKey ? 1 : 0); // key format
    };
    item(0, 1, 5, true, 0, 44, B - 44);    // stat data of the file
    put16(leaf, B - 44 + 0, 0100644);      //   mode
    put32(leaf, B - 44 + 4, 2);            //   links
    put32(leaf, B - 44 + 8, 10000);        //   size (low half)
    item(1, 1, 5, true, 1, 16, B - 60);    // its indirect item
    put32(leaf, B - 60 + 0, DATA[0]);      //   block pointers, a hole among them
    put32(leaf, B - 60 + 4, 0);
    put32(leaf, B - 60 + 8, DATA[1]);
    put32(leaf, B - 60 + 12, DATA[2]);
    item(2, 1, 6, false, 0, 32, B - 92);   // stat data of a symbolic link
    put16(leaf, B - 92 + 0, 0120777);      //   mode
    put16(leaf, B - 92 + 2, 1);            //   links
    put32(leaf, B - 92 + 8, 5);            //   size
    item(3, 1, 7, false, 0, 32, B - 124);  // stat data of a FIFO
    put16(leaf, B - 124 + 0, 010644);      //   mode
    put16(leaf, B - 124 + 2, 1);           //   links
    if (edits.leaf)
        edits.leaf(leaf);
    write_block(image, FILE_LEAF, leaf);

    std::vector<uint8_t> root(B, 0);
    put16(root, 0, 2);                     // level: above the leaves
    put16(root, 2, 1);                     // key count
    put32(root, 24 + 0, 1);                // key: directory id
    put32(root, 24 + 4, 5);                // key: object id
    put32(root, 40 + 0, ROOT_LEAF);        // child 0
    put16(root, 40 + 4, 100);              //   its used bytes
    put32(root, 48 + 0, FILE_LEAF);        // child 1
    put16(root, 48 + 4, 200);
    if (edits.root)
        edits.root(root);
    write_block(image, NEW_ROOT, root);

    for (uint32_t b : {FILE_LEAF, NEW_ROOT, DATA[0], DATA[1], DATA[2]})
        set_bit(image, BITMAP, b, true);
    for (int i = 0; i < 3; ++i)
        write_block(image, DATA[i], std::vector<uint8_t>(B, static_cast<uint8_t>(0xA0 + i)));
    auto sb = read_block(image, SB_BLOCK);
    put32(sb, 0x04, get32(sb, 0x04) - 5);  // free blocks
    put32(sb, 0x08, NEW_ROOT);             // root block
    put16(sb, 0x44, 3);                    // tree height
    write_block(image, SB_BLOCK, sb);
}

// `files` regular files of one data block each (block 9000 + i, filled with the byte
// i % 251 + 1), their stat data and indirect items packed into leaves from block 8300
// under one internal root. reiserfsck --rebuild-tree makes a proper tree of it, with
// internal nodes once the items fill more than one leaf.
inline void build_files(const std::string& image, uint32_t files)
{
    constexpr uint32_t perLeaf = 30, firstLeaf = 8300, firstData = 9000;
    const uint32_t leaves = (files + perLeaf - 1) / perLeaf;
    for (uint32_t l = 0; l < leaves; ++l) {
        std::vector<uint8_t> leaf(B, 0);
        const uint32_t n = std::min(perLeaf, files - l * perLeaf);
        put16(leaf, 0, 1);                           // level: leaf
        put16(leaf, 2, static_cast<uint16_t>(2 * n)); // item count
        uint32_t location = B;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t i = l * perLeaf + k;
            for (int part = 0; part < 2; ++part) {
                const size_t h = 24 + 24 * (2 * k + part);
                const uint16_t length = part == 0 ? 44 : 4;
                location -= length;
                put32(leaf, h + 0, 1);               // key: directory id
                put32(leaf, h + 4, 100 + i);         // key: object id
                put32(leaf, h + 8, part);            // key: offset 0 (stat data) or 1 (data)
                put32(leaf, h + 12, static_cast<uint32_t>(part) << 28); // key: type
                put16(leaf, h + 0x12, length);       // item length
                put16(leaf, h + 0x14, static_cast<uint16_t>(location));
                put16(leaf, h + 0x16, 1);            // new-format key
                if (part == 0) {
                    put16(leaf, location + 0, 0100644); // mode
                    put32(leaf, location + 4, 1);    // links
                    put32(leaf, location + 8, B);    // size
                } else {
                    put32(leaf, location, firstData + i);
                }
            }
        }
        put16(leaf, 4, static_cast<uint16_t>(location - 24 - 24 * 2 * n)); // free space
        write_block(image, firstLeaf + l, leaf);
        set_bit(image, BITMAP, firstLeaf + l, true);
    }
    for (uint32_t i = 0; i < files; ++i) {
        write_block(image, firstData + i, std::vector<uint8_t>(B, static_cast<uint8_t>(i % 251 + 1)));
        set_bit(image, BITMAP, firstData + i, true);
    }
    auto sb = read_block(image, SB_BLOCK);
    put32(sb, 0x04, get32(sb, 0x04) - leaves - files); // free blocks
    write_block(image, SB_BLOCK, sb);
}

// The stamps of build_runs in the order of the blocks of `image` that hold them.
inline std::vector<uint32_t> stamps_in_order(const std::string& image)
{
    std::vector<uint32_t> found;
    std::ifstream in(image, std::ios::binary);
    char head[sizeof STAMP + 4];
    for (uint64_t at = 0; in.seekg(static_cast<std::streamoff>(at)) && in.read(head, sizeof head); at += B) {
        if (std::memcmp(head, STAMP, sizeof STAMP) == 0) {
            uint32_t i;
            std::memcpy(&i, head + sizeof STAMP, 4);
            found.push_back(i);
        }
    }
    return found;
}

// A committed transaction in the journal of a fresh 64 MiB volume: a description block
// at journal offset `offset` and, when `commitLength` is not 0, a commit block after its
// `length` blocks.
inline void write_transaction(const std::string& image, uint32_t offset, uint32_t id, uint32_t length,
                              uint32_t commitId, uint32_t commitLength)
{
    std::vector<uint8_t> d(B, 0);
    put32(d, 0, id);                      // transaction id
    put32(d, 4, length);                  // blocks in the transaction
    put32(d, 8, 1);                       // mount id
    for (uint32_t i = 0; i < length; ++i)
        put32(d, 12 + 4 * i, 9000 + i);   // the blocks the transaction logs
    std::memcpy(&d[B - 12], "ReIsErLB", 8); // description magic
    write_block(image, JOURNAL + offset, d);
    if (commitLength) {
        std::vector<uint8_t> c(B, 0);
        put32(c, 0, commitId);            // transaction id
        put32(c, 4, commitLength);        // blocks in the transaction
        write_block(image, JOURNAL + (offset + length + 1) % JOURNAL_SIZE, c);
    }
}

inline void write_journal_header(const std::string& image, uint32_t lastFlushed, uint32_t firstUnflushed)
{
    auto h = read_block(image, JOURNAL_HEADER);
    put32(h, 0, lastFlushed);             // last flushed transaction id
    put32(h, 4, firstUnflushed);          // offset of the first unflushed block
    put32(h, 8, 1);                       // mount id
    write_block(image, JOURNAL_HEADER, h);
}

// Each file's data as its indirect items name it: for every indirect item (by its key)
// the contents of the blocks it points to, in file order, wherever they lie.
inline std::map<std::string, std::vector<std::string>> file_data(const std::string& part)
{
    std::map<std::string, std::vector<std::string>> files;
    const std::string dump = fixture::run("debugreiserfs -d " + fixture::sh_quote(part) + " 2>/dev/null").out;
    std::ifstream in(part, std::ios::binary);
    auto block = [&](uint32_t b) {
        std::string bytes(B, '\0');
        in.seekg(static_cast<std::streamoff>(b) * B);
        in.read(&bytes[0], B);
        return bytes;
    };
    // An item head, the count of its pointers, then "[ 9000 0 8221(2)]": a hole, a run.
    const std::regex head(R"(^\|\s*\d+\|(\d+ \d+ 0x[0-9a-f]+) IND .*)"), pointer(R"((\d+)(?:\((\d+)\))?)");
    std::istringstream lines(dump);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, m, head))
            continue;
        std::vector<std::string>& data = files[m[1]];
        std::string count, list;
        std::getline(lines, count);
        std::getline(lines, list);
        for (std::sregex_iterator i(list.begin(), list.end(), pointer), end; i != end; ++i) {
            const uint32_t first = static_cast<uint32_t>(std::stoul((*i)[1]));
            const uint32_t run = (*i)[2].matched ? static_cast<uint32_t>(std::stoul((*i)[2])) : 1;
            for (uint32_t k = 0; k < run; ++k)
                data.push_back(first ? block(first + k) : std::string("hole"));
        }
    }
    return files;
}

// A processor bound to the whole image.
struct bound {
    std::unique_ptr<testdisk::image_disk> disk;
    std::unique_ptr<resizer::ReiserFSProcessor> fs;
};

inline bound bind_volume(const std::string& image, uint32_t sectors = 0)
{
    bound b;
    b.disk = std::make_unique<testdisk::image_disk>(image);
    b.fs = std::make_unique<resizer::ReiserFSProcessor>();
    uint32_t count = sectors ? sectors : b.disk->drive_last_sector() + 1;
    b.fs->Init(b.disk.get(), 512, 0, count, nullptr, nullptr, nullptr);
    return b;
}

inline PartitionInfo record_for(simpledisk* disk, uint32_t start, uint32_t count, uint32_t hint = 0)
{
    return place_record(disk, start, count, hint);
}

} // namespace reiserfstest
