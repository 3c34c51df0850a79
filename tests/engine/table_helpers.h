// Helpers shared by the partition-table tests: image digests, sfdisk's verdict, scans of
// a disk as the engine scans one, and the fixture of tests on image disks in a computer
// of their own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "resizer/generic/iface.h"
#include "tests/fixture/image.h"

namespace table_test {

inline std::string sha(const std::string& path)
{
    return fixture::run("sha256sum " + fixture::sh_quote(path) + " | cut -c1-64").out;
}

// The digest of `count` sectors from `start`.
inline std::string range_sha(const std::string& image, uint64_t start, uint64_t count)
{
    return fixture::run("dd if=" + fixture::sh_quote(image) + " bs=512 skip=" + std::to_string(start) +
                        " count=" + std::to_string(count) + " status=none | sha256sum | cut -c1-64")
        .out;
}

// The checker's verdict (for example "e2fsck -fn") on `count` sectors from `start`,
// copied out into a scratch file in `dir`.
inline bool check_range(const std::string& image, const std::string& dir, uint64_t start, uint64_t count,
                        const std::string& checker)
{
    std::string part = dir + "/part.img";
    fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                 std::to_string(start) + " count=" + std::to_string(count) + " conv=sparse status=none");
    bool ok = fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" " + checker + " " + fixture::sh_quote(part) +
                           " >/dev/null 2>&1")
                  .ok();
    std::remove(part.c_str());
    return ok;
}

// The lines of `sfdisk -V` (standard output and error, untranslated).
inline std::vector<std::string> sfdisk_verify_lines(const std::string& path, bool& exited_ok)
{
    fixture::run_result r =
        fixture::run("LC_ALL=C PATH=\"$PATH:/sbin\" sfdisk -V " + fixture::sh_quote(path) + " 2>&1");
    exited_ok = r.ok();
    std::vector<std::string> lines;
    for (size_t from = 0; from < r.out.size();) {
        size_t to = std::min(r.out.find('\n', from), r.out.size());
        lines.push_back(r.out.substr(from, to - from));
        from = to + 1;
    }
    return lines;
}

// "1 error detected.", "3 errors detected."
inline bool is_error_count(const std::string& line)
{
    return !line.empty() && line[0] >= '0' && line[0] <= '9' &&
           (line.find(" error detected.") != std::string::npos || line.find(" errors detected.") != std::string::npos);
}

// sfdisk's verdict on the table, judged by its text: util-linux 2.38's `sfdisk -V` exits 0
// even when it prints "N errors detected." (on standard error), and on success it prints
// "No errors detected." followed by the count of unallocated sectors. The table passes
// when sfdisk says "No errors detected." and counts no error. Note that sfdisk does not
// count a partition that passes the disk's end as an error: `dump_rows` and
// `inside_disk` judge that.
inline bool sfdisk_verifies(const std::string& path)
{
    bool ok = false;
    std::vector<std::string> lines = sfdisk_verify_lines(path, ok);
    bool clean = std::find(lines.begin(), lines.end(), "No errors detected.") != lines.end();
    return ok && clean && std::none_of(lines.begin(), lines.end(), is_error_count);
}

// What sfdisk -V complains of, one line a problem (empty when it verifies the table).
inline std::vector<std::string> sfdisk_problems(const std::string& path)
{
    bool ok = false;
    std::vector<std::string> lines = sfdisk_verify_lines(path, ok), out;
    for (size_t i = 1; i < lines.size(); ++i) // the first line names the device
        if (!lines[i].empty() && lines[i] != "No errors detected." && lines[i].rfind("Remaining ", 0) != 0 &&
            !is_error_count(lines[i]))
            out.push_back(lines[i]);
    return out;
}

// One partition of `sfdisk --dump`.
struct dump_row {
    uint64_t start, size;
    std::string type;
    bool operator==(const dump_row&) const = default;
};

// The partitions of `sfdisk --dump`, in order of start sector.
inline std::vector<dump_row> dump_rows(const std::string& image)
{
    std::vector<dump_row> out;
    std::string text = fixture::sfdisk_dump(image);
    std::regex re("start=\\s*(\\d+), size=\\s*(\\d+), type=([0-9a-f]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), (*it)[3]});
    std::sort(out.begin(), out.end(), [](const dump_row& a, const dump_row& b) { return a.start < b.start; });
    return out;
}

// Expects `image` to hold a partition of `length` sectors at `start` whose ext2/ext3
// volume e2fsck passes and whose file `inside` has the bytes of the file `expected`.
inline void expect_ext_volume_at(const std::string& image, const std::string& dir, uint64_t start, uint64_t length,
                                 const std::string& inside, const std::string& expected)
{
    const std::string dump = fixture::sfdisk_dump(image);
    EXPECT_TRUE(std::regex_search(
        dump, std::regex("start=\\s*" + std::to_string(start) + ", size=\\s*" + std::to_string(length))))
        << dump;
    const std::string part = dir + "/part.img", out = dir + "/file.out";
    fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                 std::to_string(start) + " count=" + std::to_string(length) + " status=none");
    auto fsck = fixture::run("e2fsck -fn " + fixture::sh_quote(part) + " 2>&1");
    EXPECT_TRUE(fsck.ok()) << fsck.out;
    fixture::run("debugfs -R " + fixture::sh_quote("dump " + inside + " " + out) + " " + fixture::sh_quote(part) +
                 " >/dev/null 2>&1");
    EXPECT_TRUE(fixture::run("cmp -s " + fixture::sh_quote(expected) + " " + fixture::sh_quote(out)).ok())
        << inside << " differs";
}

// Every partition sfdisk lists lies inside a disk of `sectors` sectors (the extended
// partition too: sfdisk lists it as a row).
inline ::testing::AssertionResult inside_disk(const std::string& image, uint64_t sectors)
{
    for (const dump_row& r : dump_rows(image))
        if (r.size && (r.start >= sectors || r.start + r.size > sectors))
            return ::testing::AssertionFailure() << "start=" << r.start << " size=" << r.size << " type=" << r.type
                                                 << " passes the end of " << sectors << " sectors\n"
                                                 << fixture::sfdisk_dump(image);
    return ::testing::AssertionSuccess();
}

// Two primaries and three logicals on 16 heads x 63 sectors (a disk of 201600 sectors
// holds them). sfdisk puts each extended boot record right before its logical
// partition, except the first, which starts the extended partition: records at 40320,
// 60542 and 80702.
inline constexpr const char* chain_script = "label: dos\n"
                                            "start=63, size=20097, type=6, bootable\n"
                                            "start=20160, size=20160, type=7\n"
                                            "start=40320, size=161280, type=5\n"
                                            "start=40383, size=20097, type=83\n"
                                            "start=60543, size=20097, type=82\n"
                                            "start=80703, size=20097, type=83\n";

// A partition-table entry (16 bytes) as a byte patch writes it: not active, its CHS
// fields beyond the CHS range (so that only start and length count), the type, the
// start (absolute in the MBR; in an extended boot record relative to that record, or
// for a link to the first record) and the length.
inline std::vector<uint8_t> entry_bytes(uint8_t type, uint32_t start, uint32_t length)
{
    return {
        0x00,             // boot flag
        0xFE, 0xFF, 0xFF, // start CHS
        type,             // type
        0xFE, 0xFF, 0xFF, // end CHS
        uint8_t(start), uint8_t(start >> 8), uint8_t(start >> 16), uint8_t(start >> 24),     // start
        uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24), // length
    };
}

// The byte offset of entry `index` (0-3) of the table at `lba`.
inline uint64_t entry_offset(uint64_t lba, int index) { return lba * 512 + 446 + 16 * uint64_t(index); }

// The first scan (read only), then the collapse pass.
inline bool scan(stddisk* d)
{
    bool a = rebuild_disk(d, TABLE_READ_ONLY);
    bool b = rebuild_disk(d, TABLE_COLLAPSE);
    return a && b;
}

inline std::vector<holder*> partitions(stddisk* d)
{
    std::vector<holder*> out;
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition())
            out.push_back(h);
    return out;
}

// The partition that starts at `start`, or null.
inline holder* partition_at(stddisk* d, uint64_t start)
{
    for (holder* h = d->holders.first; h; h = h->next)
        if (h->is_partition() && h->start == start)
            return h;
    return nullptr;
}

// A stand-in layout planner: a volume of the whole area, or of 2000 sectors when asked
// for the smallest size.
inline ErrorRecord* plan_whole(PartitionInfo* dest, OperationParams* p)
{
    dest->fsSectors = p->minimumSize ? 2000 : dest->sectorCount;
    dest->sectorsPerBlock = 4;
    return nullptr;
}

// The engine started afresh with the real file-system processors, without the machine's
// own computer (`options` add to that).
inline void start_engine(uint32_t options)
{
    resizer::LinkFSEngine();
    engine_init();
    engine_start(START_NO_LOCAL_COMPUTER | options);
}

// `d` opens `image` (63 sectors a track, heads 0 to `highest_head`) and joins `comp`,
// whose tables are then all read. False when the image could not be opened.
inline bool attach(vox_computer* comp, image_disk* d, const std::string& image, bool writable = true,
                   uint8_t highest_head = 15)
{
    bool opened = d->open(image, writable, 512, 63, highest_head);
    d->computer = comp;
    comp->disks.append(d);
    scan_all_tables(comp);
    return opened;
}

// Image disks in a computer of their own: the engine started afresh, the journal empty, a
// temporary directory with `path` in it for the image. The computer and its disks are
// released at the end, the open edit dropped.
class ComputerTest : public ::testing::Test {
protected:
    void start(uint32_t options)
    {
        start_engine(options);
        journal_clear();
        computer = new vox_computer;
        path = dir.file("disk.img");
    }
    void TearDown() override
    {
        journal_clear();
        end_edit();
        edit_ended();
        delete computer;
        computer = nullptr;
        engine_reset();
    }
    // Between the end of the open edit and the release of the computer.
    virtual void edit_ended() {}

    fixture::temp_dir dir;
    std::string path;
    vox_computer* computer = nullptr;
};

} // namespace table_test
