// Helpers of the ext2/ext3 tests: volumes made by mke2fs from a small tree, figures read
// back with dumpe2fs, edits made with debugfs -w, and the processor bound to an image.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "image_disk.h"
#include "resizer/ext2fs/fs_ext2.h"
#include "tests/fixture/image.h"

namespace ext2test {

inline std::string error_text(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.text();
    }
    return "(no error)";
}

inline int error_code(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.code();
    }
    return 0;
}

// A tree with what a check must see: hard links, fast and slow symbolic links, a sparse
// file, a file with indirect blocks and a directory of several blocks.
inline void make_tree(const std::string& root)
{
    std::string q = fixture::sh_quote(root);
    std::string script = "set -e; mkdir -p " + q + "/sub " + q + "/big; cd " + q +
                         "; printf hello > a; ln a sub/hard; ln -s a fast; "
                         "ln -s $(printf 'x%.0s' $(seq 1 100)) slow; truncate -s 300K sparse; "
                         "head -c 70000 /dev/zero | tr '\\0' 'z' > indirect; "
                         "for i in $(seq 1 60); do : > big/entry_with_a_rather_long_name_$i; done";
    ASSERT_TRUE(fixture::run(script).ok()) << script;
}

// Runs mke2fs on a new image file of `kib` KiB.
inline void make_volume(const std::string& image, const std::string& options, uint64_t kib,
                        const std::string& tree = "")
{
    std::string command = "mke2fs -q -F " + options + (tree.empty() ? "" : " -d " + fixture::sh_quote(tree)) + " " +
                          fixture::sh_quote(image) + " " + std::to_string(kib) + "k 2>&1";
    auto r = fixture::run(command);
    ASSERT_TRUE(r.ok()) << command << "\n" << r.out;
}

// One field of `dumpe2fs -h`, as printed after its colon.
inline std::string dumpe2fs_field(const std::string& image, const std::string& field, const std::string& extra = "")
{
    auto r = fixture::run("dumpe2fs -h " + extra + " " + fixture::sh_quote(image) + " 2>/dev/null");
    r.out.insert(0, "\n");
    size_t at = r.out.find("\n" + field + ":");
    if (at == std::string::npos)
        return "";
    size_t start = r.out.find_first_not_of(" \t", at + field.size() + 2);
    size_t end = r.out.find('\n', start);
    return r.out.substr(start, end - start);
}

inline uint32_t dumpe2fs_number(const std::string& image, const std::string& field)
{
    return static_cast<uint32_t>(std::stoul(dumpe2fs_field(image, field)));
}

// Runs debugfs commands, writable, one a line.
inline void debugfs_w(const std::string& image, const std::string& commands)
{
    std::string file = image + ".cmd";
    {
        std::ofstream out(file);
        out << commands << "\n";
    }
    auto r = fixture::run("debugfs -w -f " + fixture::sh_quote(file) + " " + fixture::sh_quote(image) + " 2>&1");
    ASSERT_TRUE(r.ok()) << r.out;
}

// What debugfs prints for a read-only request.
inline std::string debugfs_r(const std::string& image, const std::string& request)
{
    return fixture::run("debugfs -R " + fixture::sh_quote(request) + " " + fixture::sh_quote(image) + " 2>/dev/null").out;
}

// The first data block of a file.
inline uint32_t first_block(const std::string& image, const std::string& path)
{
    return static_cast<uint32_t>(std::stoul(debugfs_r(image, "bmap " + path + " 0")));
}

inline uint64_t file_sectors(const std::string& image)
{
    std::ifstream in(image, std::ios::binary | std::ios::ate);
    return static_cast<uint64_t>(in.tellg()) / 512;
}

// A processor of the kind bound to the whole image.
struct bound {
    std::unique_ptr<testdisk::image_disk> disk;
    std::unique_ptr<resizer::Ext2fsProcessor> fs;
};

inline bound bind_volume(const std::string& image, FSKind kind, uint32_t sectors = 0)
{
    bound b;
    b.disk = std::make_unique<testdisk::image_disk>(image);
    if (kind == FS_EXT3)
        b.fs = std::make_unique<resizer::Ext3fsProcessor>();
    else
        b.fs = std::make_unique<resizer::Ext2fsProcessor>();
    uint32_t count = sectors ? sectors : static_cast<uint32_t>(file_sectors(image));
    b.fs->Init(b.disk.get(), 512, 0, count, nullptr, nullptr, nullptr);
    return b;
}

} // namespace ext2test
