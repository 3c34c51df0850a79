// The recovery road on disks laid out as users have them: a DOS-era disk whose
// partitions start and end on cylinders, and a disk partitioned by today's sfdisk on
// 1 MiB boundaries, each with every kind the search knows. Partitions are deleted with
// sfdisk in the ways users lose them (every logical with the extended entry left, the
// master table full, a mix of primaries and logicals, two neighbours), then searched in
// quick and in thorough mode, applied and committed. The restored table must equal the
// original one, every volume must pass its own checker, and of the whole image only the
// table sectors and each volume's boot sectors may have changed.
// In quick mode testdisk's quick search judges the finds too.
// The chains: sfdisk's layout of today with two primaries and six logicals, the extended
// entry deleted with its logicals or only some logicals deleted (the first, a middle
// one, the last, several), and a disk of 2^32 - 1 sectors whose logicals lie at its end:
// each find must come back as the primary or the logical it was.
// A primary after a free MiB, with an extended partition behind it (right behind, or
// after 32 MiB more free) or none: it comes back as the primary it was, in its own
// entry, and the kept extended partition keeps its start and size. The legacy layout
// is searched through a loop device too, with no geometry given: the disk's own table
// tells it, whatever the kernel reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/linux_disk.h"
#include "tests/engine/loop_attach.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/testdisk_log.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

struct entry {
    int number;
    uint64_t start, size;
    std::string type;
    bool operator<(const entry& o) const { return start < o.start; }
};

std::vector<entry> dump_entries(const std::string& image)
{
    std::vector<entry> out;
    std::string text = fixture::sfdisk_dump(image);
    std::regex re("IMG(\\d+) : start=\\s*(\\d+), size=\\s*(\\d+), type=([0-9a-f]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.push_back({std::stoi((*it)[1]), std::stoull((*it)[2]), std::stoull((*it)[3]), (*it)[4]});
    std::sort(out.begin(), out.end());
    return out;
}

bool is_extended(const std::string& t) { return t == "5" || t == "f" || t == "85"; }

// Types that differ only in the CHS or LBA flavour the restore chooses.
std::string family(const std::string& t)
{
    if (t == "1" || t == "4" || t == "6" || t == "e")
        return "fat16";
    if (t == "b" || t == "c")
        return "fat32";
    if (is_extended(t))
        return "extended";
    return t;
}

// One volume of a layout.
struct volume {
    std::string kind; // fat16, fat32, ntfs, ext2, ext3, ext3k (4 KiB blocks, groups of 32 MiB), swap, reiserfs
    uint64_t mib;
    bool logical;
    uint64_t gap_mib = 0; // free space before it (before the extended partition for the first logical)
    uint64_t start = 0, size = 0; // filled by the layout
};

struct kind_tools {
    std::string type, mkfs, check;
    std::vector<std::string> needs;
};

kind_tools tools_of(const std::string& kind)
{
    if (kind == "fat12")
        return {"1", "mkfs.vfat -F 12", "fsck.vfat -n", {"mkfs.vfat", "fsck.vfat"}};
    if (kind == "fat16")
        return {"6", "mkfs.vfat -F 16", "fsck.vfat -n", {"mkfs.vfat", "fsck.vfat"}};
    if (kind == "fat32")
        return {"c", "mkfs.vfat -F 32", "fsck.vfat -n", {"mkfs.vfat", "fsck.vfat"}};
    if (kind == "ntfs")
        return {"7", "mkfs.ntfs -q -F -f", "ntfsfix -n", {"mkfs.ntfs", "ntfsfix"}};
    if (kind == "ext2")
        return {"83", "mkfs.ext2 -q -F -b 1024", "e2fsck -fn", {"mkfs.ext2", "e2fsck"}};
    if (kind == "ext3")
        return {"83", "mkfs.ext3 -q -F -b 1024", "e2fsck -fn", {"mkfs.ext3", "e2fsck"}};
    if (kind == "ext3k")
        return {"83", "mkfs.ext3 -q -F -b 4096 -g 8192", "e2fsck -fn", {"mkfs.ext3", "e2fsck"}};
    if (kind == "swap")
        return {"82", "mkswap", "", {"mkswap"}};
    if (kind == "reiserfs")
        return {"83", "mkreiserfs -q -f", "reiserfsck --check --yes -q", {"mkreiserfs", "reiserfsck"}};
    ADD_FAILURE() << kind;
    return {};
}

// The mkfs command of a kind followed by commands that put two files (`files`/notes.txt
// and `files`/data.bin) into the new volume, where a tool can write that kind without
// mounting it; the scratch file the fixture appends is the script's $0.
std::string mkfs_with_files(const std::string& kind, const std::string& files)
{
    std::string a = fixture::sh_quote(files + "/notes.txt"), b = fixture::sh_quote(files + "/data.bin");
    std::string fill;
    if (kind.rfind("fat", 0) == 0)
        fill = "MTOOLS_SKIP_CHECK=1 mcopy -i \"$0\" " + a + " " + b + " ::/";
    else if (kind.rfind("ext", 0) == 0)
        fill = "debugfs -w -R \"write " + a + " notes.txt\" \"$0\" && debugfs -w -R \"write " + b +
               " data.bin\" \"$0\"";
    else if (kind == "ntfs")
        fill = "ntfscp \"$0\" " + a + " notes.txt && ntfscp \"$0\" " + b + " data.bin";
    std::string script = tools_of(kind).mkfs + " \"$0\"" + (fill.empty() ? "" : " && " + fill);
    return "sh -c " + fixture::sh_quote(script);
}

// One image case: the volumes in disk order (logicals together), whether the layout is
// the DOS one on cylinders of 255 heads or sfdisk's on 1 MiB, where the extended entry
// stands among the primaries, and the volumes deleted (indexes into the volume list).
// With `extended_deleted` the extended entry goes too, and with it every logical (they
// are all listed as deleted). A disk size puts the logicals at the end of a disk of that
// many sectors; only the space near the volumes is searched there.
struct road_case {
    std::string name;
    bool cylinders;
    std::vector<volume> volumes;
    std::vector<size_t> deleted;
    bool thorough;
    bool extended_deleted = false;
    uint64_t disk = 0;
    bool loop_device = false; // searched and restored through a loop device of the image
};

void PrintTo(const road_case& c, std::ostream* os) { *os << c.name << (c.thorough ? " thorough" : " quick"); }

std::string case_name(const ::testing::TestParamInfo<road_case>& info)
{
    return info.param.name + (info.param.thorough ? "Thorough" : "Quick");
}

constexpr uint64_t cyl = 255 * 63;

// Each case searched quickly, then each thoroughly.
std::vector<road_case> in_both_modes(const std::vector<road_case>& base)
{
    std::vector<road_case> out;
    for (bool thorough : {false, true})
        for (road_case c : base) {
            c.thorough = thorough;
            out.push_back(c);
        }
    return out;
}

// Places the volumes: on cylinders a primary starts at a cylinder start (the first one
// at sector 63) and a logical one track after its record; on 1 MiB boundaries every
// start is a multiple of 2048 and a logical begins 2048 sectors after its record, as
// sfdisk lays them out. Returns the sfdisk script; `disk` gets the image size, or when
// it is given, the extended partition ends in the disk's last MiB.
std::string lay_out(std::vector<volume>& v, bool cylinders, uint64_t& disk)
{
    uint64_t unit = cylinders ? cyl : 2048;
    auto units = [&](uint64_t mib) { return (mib * 2048 + unit - 1) / unit * unit; };
    uint64_t at = cylinders ? 0 : 2048;
    uint64_t logical_units = 0;
    for (const volume& x : v)
        if (x.logical)
            logical_units += units(x.mib);
    const uint64_t given = disk;
    std::string primaries, logicals;
    uint64_t ext_start = 0, ext_end = 0;
    bool in_ext = false;
    for (size_t i = 0; i < v.size(); ++i) {
        volume& x = v[i];
        uint64_t n = units(x.mib);
        kind_tools t = tools_of(x.kind);
        if (!(x.logical && in_ext))
            at += units(x.gap_mib);
        if (x.logical && !in_ext) {
            in_ext = true;
            if (given)
                at = std::max(at, (given - 2048 - logical_units) / unit * unit);
            ext_start = at;
            primaries += "start=" + std::to_string(at) + ", type=5, size=@EXT@\n";
        }
        if (!x.logical && in_ext) {
            in_ext = false;
            ext_end = at;
        }
        uint64_t gap = x.logical ? (cylinders ? 63 : 2048) : (at == 0 ? 63 : 0);
        x.start = at + gap;
        x.size = n - gap;
        std::string line =
            "start=" + std::to_string(x.start) + ", size=" + std::to_string(x.size) + ", type=" + t.type + "\n";
        (x.logical ? logicals : primaries) += line;
        at += n;
    }
    if (in_ext)
        ext_end = at;
    std::string::size_type p = primaries.find("@EXT@");
    if (p != std::string::npos)
        primaries.replace(p, 5, std::to_string(ext_end - ext_start));
    if (!given)
        disk = at + (cylinders ? cyl : 4096);
    return "label: dos\n" + primaries + logicals;
}

// Sectors of the two images that differ, in the whole images or, where `spans` are given
// ({first sector, count} each), in those.
std::vector<uint64_t> changed_sectors(const std::string& a, const std::string& b,
                                      const std::vector<std::pair<uint64_t, uint64_t>>& spans = {})
{
    std::vector<std::pair<uint64_t, uint64_t>> parts = spans;
    if (parts.empty())
        parts.push_back({0, 0});
    std::vector<uint64_t> out;
    for (auto [first, count] : parts) {
        std::string limit = count ? " -i " + std::to_string(first * 512) + " -n " + std::to_string(count * 512) : "";
        fixture::run_result r = fixture::run("cmp -l" + limit + " " + fixture::sh_quote(a) + " " + fixture::sh_quote(b) +
                                             " | awk '{printf \"%.0f\\n\", " + std::to_string(first) +
                                             " + int(($1-1)/512)}' | uniq | head -2000");
        std::istringstream in(r.out);
        for (uint64_t s; in >> s;)
            out.push_back(s);
    }
    return out;
}

// The volumes testdisk's quick search finds on the image (start and size in sectors),
// read from its log (`log` gets the whole text); empty when it finds none.
std::vector<std::pair<uint64_t, uint64_t>> testdisk_finds(const std::string& image, const std::string& work,
                                                          std::string& log)
{
    fixture::run("cd " + fixture::sh_quote(work) + " && rm -f testdisk.log && testdisk /log /cmd " +
                 fixture::sh_quote(image) + " partition_i386,analyze >/dev/null 2>&1");
    log = fixture::run("cat " + fixture::sh_quote(work + "/testdisk.log")).out;
    return fixture::testdisk_log_finds(log);
}

class search_loop : public undelete_class {};

// The disk's free regions cut to the space within 2 MiB of a volume: on a disk of 2 TiB
// the search of the rest would only pass over zeros.
void add_regions_near(undelete_class& search, stddisk* d, const std::vector<volume>& volumes)
{
    std::vector<free_region> all;
    undelete_class whole;
    search_test::add_free_regions(whole, d);
    for (const free_region& r : whole.regions) {
        uint64_t from = r.start, end = uint64_t(r.start) + r.length;
        for (const volume& x : volumes) {
            uint64_t s = std::max(from, x.start > 4096 ? x.start - 4096 : 0);
            uint64_t e = std::min(end, x.start + x.size + 4096);
            if (s < e) {
                search.regions.push_back({r.disk, uint32_t(s), uint32_t(e - s)});
                from = e;
            }
        }
    }
}

class Road : public table_test::ComputerTest, public ::testing::WithParamInterface<road_case> {
protected:
    void SetUp() override
    {
        start(0);
        search.set_loop(&loop);
    }
    chore_queue loop;
    search_loop search;
    std::unique_ptr<attached_loop> device; // outlives the computer, which closes its disks
};

TEST_P(Road, EveryDeletedPartitionComesBackExactly)
{
    road_case c = GetParam();
    for (const volume& x : c.volumes)
        for (const std::string& tool : tools_of(x.kind).needs)
            REQUIRE_TOOL(tool);
    for (const char* tool : {"sfdisk", "cmp", "mcopy", "debugfs", "ntfscp"})
        REQUIRE_TOOL(tool);
    // In quick mode testdisk judges the finds too: without it the case would be judged
    // by our own search alone. It searches the whole disk, so not on the disk of 2 TiB.
    if (!c.thorough && !c.disk)
        REQUIRE_TOOL("testdisk");
    uint64_t sectors = c.disk;
    std::string script = lay_out(c.volumes, c.cylinders, sectors);
    fixture::make_image(path, sectors);
    fixture::sfdisk_apply(path, script);
    std::string files = dir.file("files");
    // A text of a few kilobytes and a file of random bytes, made here: nothing of the
    // machine's own is copied onto the volumes.
    fixture::run("mkdir -p " + fixture::sh_quote(files) + " && seq -f 'line %g of the notes' 1 400 > " +
                 fixture::sh_quote(files + "/notes.txt") + " && head -c 204800 /dev/urandom > " +
                 fixture::sh_quote(files + "/data.bin"));
    for (const volume& x : c.volumes)
        fixture::mkfs_into(path, x.start, x.size, mkfs_with_files(x.kind, files));
    std::vector<entry> original = dump_entries(path);
    ASSERT_EQ(original.size(), c.volumes.size() + (script.find("type=5") != std::string::npos)) << script;
    std::string before = dir.file("before.img");
    fixture::run("cp --sparse=always " + fixture::sh_quote(path) + " " + fixture::sh_quote(before));

    // sfdisk renumbers the logicals behind a deleted one: delete from the last number.
    // Deleting the extended entry deletes its logicals with it.
    std::vector<int> numbers;
    for (size_t i : c.deleted)
        for (const entry& e : original)
            if (e.start == c.volumes[i].start && !(c.extended_deleted && c.volumes[i].logical))
                numbers.push_back(e.number);
    if (c.extended_deleted)
        for (const entry& e : original)
            if (is_extended(e.type))
                numbers.push_back(e.number);
    std::sort(numbers.rbegin(), numbers.rend());
    for (int n : numbers)
        fixture::sfdisk_delete(path, n);

    stddisk* d = nullptr;
    if (c.loop_device) {
        // No geometry given: the kernel reports none for a loop device.
        device = std::make_unique<attached_loop>(path, "");
        if (device->device.empty())
            GTEST_SKIP() << device->why_not;
        bool ok = false;
        auto* u = new disk_u(device->device, ok, nullptr, true);
        u->computer = computer;
        computer->disks.append(u);
        ASSERT_TRUE(ok);
        scan_all_tables(computer);
        d = u;
    } else {
        auto* image = new image_disk;
        ASSERT_TRUE(table_test::attach(computer, image, path, true, 254));
        d = image;
    }
    auto add_regions = [&] {
        search.regions.clear();
        if (c.disk)
            add_regions_near(search, d, c.volumes);
        else
            search_test::add_free_regions(search, d);
    };
    add_regions();
    search.thorough = c.thorough;
    search.start_search(&search, 1);
    loop.run_all();
    if (!c.thorough && !c.disk) {
        // testdisk's quick search as an oracle: every volume it finds outside the
        // partitions still in the table is one of ours, at the same start, and each
        // deleted volume is found by both.
        std::set<uint64_t> ours, present;
        for (const found_partition& f : search.finds)
            ours.insert(f.start);
        for (const entry& e : dump_entries(path))
            present.insert(e.start);
        std::set<uint64_t> theirs;
        std::string log;
        for (auto [start, size] : testdisk_finds(path, dir.file(""), log))
            if (!present.count(start)) {
                theirs.insert(start);
                EXPECT_TRUE(ours.count(start)) << "testdisk finds a volume at " << start << " (" << size
                                               << " sectors) that the search does not";
            }
        for (size_t i : c.deleted)
            EXPECT_TRUE(theirs.count(c.volumes[i].start) && ours.count(c.volumes[i].start))
                << c.volumes[i].kind << " at " << c.volumes[i].start << ": testdisk "
                << theirs.count(c.volumes[i].start)
                << ", ours " << ours.count(c.volumes[i].start) << "\n"
                << log.substr(std::min(log.find("search_part"), log.size()));
    }
    std::string seen;
    for (const found_partition& f : search.finds)
        seen += std::to_string(f.start) + "+" + std::to_string(f.length) + (f.primary ? "p " : "l ");
    bool all = search.apply_all_finds();
    seen += "| ";
    for (const found_partition& f : search.finds)
        seen += std::to_string(f.state) + " ";
    EXPECT_TRUE(all) << seen;
    commit_journal();
    EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);

    std::vector<entry> now = dump_entries(path);
    size_t exact = 0;
    for (size_t i : c.deleted) {
        const volume& x = c.volumes[i];
        for (const entry& e : now)
            if (e.start == x.start && e.size == x.size && family(e.type) == family(tools_of(x.kind).type) &&
                (e.number > 4) == x.logical)
                ++exact;
    }
    RecordProperty("restored_exactly", int(exact));
    std::printf("[ road ] %s: %zu of %zu restored exactly\n", case_name({c, 0}).c_str(), exact, c.deleted.size());
    EXPECT_EQ(exact, c.deleted.size()) << seen << "\n" << fixture::sfdisk_dump(path);
    ASSERT_EQ(now.size(), original.size()) << seen << "\n" << fixture::sfdisk_dump(path);
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].start, original[i].start) << i;
        EXPECT_EQ(now[i].size, original[i].size) << i;
        EXPECT_EQ(family(now[i].type), family(original[i].type)) << i;
        EXPECT_EQ(now[i].number > 4, original[i].number > 4) << i;
        // A primary comes back in the entry it had.
        if (original[i].number <= 4 && !is_extended(original[i].type)) {
            EXPECT_EQ(now[i].number, original[i].number) << i;
        }
    }
    EXPECT_TRUE(table_test::sfdisk_verifies(path));

    // Of the whole image only table sectors (outside every volume) and each volume's
    // boot sectors may differ.
    std::set<uint64_t> allowed_inside;
    for (const volume& x : c.volumes) {
        allowed_inside.insert(x.start);
        if (x.kind == "fat32")
            allowed_inside.insert(x.start + 6);
        if (x.kind == "ntfs")
            allowed_inside.insert(x.start + x.size - 1);
    }
    // On the disk of 2 TiB: the master table and the space near the volumes.
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    if (c.disk) {
        spans.push_back({0, 1});
        for (const free_region& r : search.regions)
            spans.push_back({r.start, r.length});
        for (const volume& x : c.volumes)
            spans.push_back({x.start, x.size});
    }
    for (uint64_t s : changed_sectors(before, path, spans)) {
        const volume* in = nullptr;
        for (const volume& x : c.volumes)
            if (s >= x.start && s < x.start + x.size)
                in = &x;
        if (in) {
            EXPECT_TRUE(allowed_inside.count(s)) << "sector " << s << " inside the " << in->kind << " volume at "
                                                 << in->start << " was written";
        } else {
            std::vector<uint8_t> tail = fixture::read_bytes(path, s * 512 + 510, 2);
            EXPECT_TRUE(tail[0] == 0x55 && tail[1] == 0xAA) << "sector " << s << " outside the volumes is no table";
        }
    }
    for (const volume& x : c.volumes) {
        std::string check = tools_of(x.kind).check;
        if (check.empty())
            continue;
        std::string part = dir.file("part.img");
        fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                     std::to_string(x.start) + " count=" + std::to_string(x.size) + " conv=sparse status=none");
        EXPECT_TRUE(fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" " + check + " " + fixture::sh_quote(part) +
                                 " >/dev/null 2>&1")
                        .ok())
            << x.kind << " at " << x.start << " fails " << check;
        std::remove(part.c_str());
    }
    // A second quick search over the restored disk finds nothing to restore.
    if (!c.thorough) {
        add_regions();
        search.start_search(&search, 1);
        loop.run_all();
        EXPECT_TRUE(search.finds.empty()) << search.finds.size() << " finds after the restore";
    }
}

// FAT16 and NTFS primaries, an extended partition with ext3, ext2, swap and ReiserFS
// logicals, a FAT32 primary behind it: the master table is full.
std::vector<volume> full_table()
{
    return {{"fat16", 24, false}, {"ntfs", 16, false}, {"ext3", 16, true},  {"ext2", 16, true},
            {"swap", 8, true},    {"reiserfs", 40, true}, {"fat32", 40, false}};
}

std::vector<road_case> cases()
{
    std::vector<road_case> base = {
        // Every logical deleted, the extended entry left, and the NTFS primary.
        {"CylLogicalsAndNtfs", true, full_table(), {1, 2, 3, 4, 5}, false},
        // Only the logicals: the master table stays full.
        {"CylLogicalsMbrFull", true, full_table(), {2, 3, 4, 5}, false},
        // The logicals and the FAT32 primary behind the extended partition.
        {"CylLogicalsAndFat32", true, full_table(), {2, 3, 4, 5, 6}, false},
        // The same disk as sfdisk lays it out today.
        {"MibLogicalsAndNtfs", false, full_table(), {1, 2, 3, 4, 5}, false},
        {"MibLogicalsMbrFull", false, full_table(), {2, 3, 4, 5}, false},
        // A mix of primaries and logicals, neighbours among them.
        {"MibMixedNeighbours", false, full_table(), {0, 1, 3, 4}, false},
        // Backup superblocks (1 and 4 KiB blocks) and the NTFS backup boot sector.
        {"MibBackups", false, {{"ext2", 30, false}, {"ntfs", 30, false}, {"ext3k", 40, false}}, {0, 1, 2}, false},
        {"CylBackups", true, {{"ext2", 30, false}, {"ntfs", 30, false}, {"ext3", 30, true}, {"fat32", 40, true}},
         {0, 1, 2, 3}, false},
        // Gaps that hold no cylinder end (16065 sectors): a 4 MiB primary between two kept
        // ones, and a 4 MiB logical between two kept logicals.
        {"MibSmallPrimaryBetween", false, {{"fat32", 40, false}, {"ext2", 4, false}, {"ntfs", 16, false}}, {1}, false},
        {"MibSmallLogicalBetween", false,
         {{"fat32", 40, false}, {"ext3", 16, true}, {"fat12", 4, true}, {"ext2", 12, true}}, {2}, false},
        // A primary after a free MiB, with a kept logical behind it, a kept logical after
        // 32 MiB more free, or a kept primary: primary 2 every time.
        {"MibPrimaryAfterFreeMib", false, {{"ext2", 20, false}, {"fat16", 20, false, 1}, {"ext3", 16, true}}, {1},
         false},
        {"MibPrimaryAfterFreeMibFarExtended", false,
         {{"ext2", 20, false}, {"fat16", 20, false, 1}, {"ext3", 16, true, 32}}, {1}, false},
        {"MibPrimaryAfterFreeMibNoExtended", false,
         {{"ext2", 20, false}, {"fat16", 20, false, 1}, {"fat32", 40, false}}, {1}, false},
        // The legacy layout through a loop device, with no geometry given.
        {"CylLogicalsAndNtfsLoopDevice", true, full_table(), {1, 2, 3, 4, 5}, false, false, 0, true},
    };
    return in_both_modes(base);
}

INSTANTIATE_TEST_SUITE_P(Disks, Road, ::testing::ValuesIn(cases()), case_name);

// sfdisk's layout of today: FAT32 and NTFS primaries, an extended partition with ext3,
// ext2, swap, ReiserFS, FAT16 and FAT12 logicals.
std::vector<volume> modern_chain()
{
    return {{"fat32", 40, false}, {"ntfs", 16, false}, {"ext3", 16, true},  {"ext2", 12, true},
            {"swap", 8, true},    {"reiserfs", 40, true}, {"fat16", 20, true}, {"fat12", 6, true}};
}

std::vector<road_case> chain_cases()
{
    const std::vector<size_t> every = {0, 1, 2, 3, 4, 5, 6, 7}, logicals = {2, 3, 4, 5, 6, 7};
    std::vector<road_case> base = {
        // Every entry deleted, the extended one with them.
        {"MibChainAllDeleted", false, modern_chain(), every, false, true},
        // The extended entry and its logicals; the primaries stay.
        {"MibChainExtendedDeleted", false, modern_chain(), logicals, false, true},
        // Every logical but the swap: the chain keeps one record.
        {"MibChainOneLogicalKept", false, modern_chain(), {2, 3, 5, 6, 7}, false},
        {"MibChainFirstLogical", false, modern_chain(), {2}, false},
        {"MibChainFirstTwoLogicals", false, modern_chain(), {2, 3}, false},
        {"MibChainMiddleLogical", false, modern_chain(), {4}, false},
        {"MibChainLastLogical", false, modern_chain(), {7}, false},
        {"MibChainSeveralLogicals", false, modern_chain(), {3, 5, 7}, false},
        // The legacy disk's chain deleted whole, and its first logical alone.
        {"CylChainAllDeleted", true, modern_chain(), every, false, true},
        {"CylChainFirstLogical", true, modern_chain(), {2}, false},
        // A disk of 2^32 - 1 sectors: FAT32 at its start, four logicals in its last 50 GiB.
        {"BigDiskChain", false,
         {{"fat32", 40, false}, {"ext3", 16, true}, {"ntfs", 16, true}, {"ext2", 12, true}, {"fat16", 20, true}},
         {0, 1, 2, 3, 4}, false, true, 0xFFFFFFFFull},
    };
    return in_both_modes(base);
}

INSTANTIATE_TEST_SUITE_P(Chains, Road, ::testing::ValuesIn(chain_cases()), case_name);

} // namespace
