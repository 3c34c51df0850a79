// Every kind of volume through every planner operation, on volumes made and filled by
// the real tools (MB-sized files, a directory 14 deep, long and non-ASCII names where the
// kind's tools can write them): grow, shrink to the least size, moves right and left by
// one cylinder of 255 heads (16065 sectors, an odd number), copies to disks of 512- and
// 4096-byte sectors with and without a length, a non-ASCII label and a format in free
// space. Each row is judged by sfdisk, the kind's own checker, the hash of every file,
// blkid and a sector compare outside the edited range. The key assertion of every row:
// what the plan accepts, the commit carries out; what the plan refuses, it refuses
// before anything is written, with the commit's error, and only where the kind cannot
// do it at all. Beside the table: the least size the plan gives an NTFS volume comes
// within a few MiB of ntfsresize's on the same volume.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <map>
#include <regex>

#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"
#include "tests/engine/table_helpers.h"

namespace {

constexpr uint32_t CYLINDER = 255 * 63;
// The source partition's first sector: a cylinder start, so that moves by a cylinder
// stay on cylinders; for a shrink the first MiB, where sfdisk puts a first partition
// (its least end is then a cylinder end not counted from a cylinder start).
constexpr uint32_t CYLINDER_HOME = 2 * CYLINDER, MIB_HOME = 2048;

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }
std::string error_text()
{
    const uint32_t e = err();
    const char* t = query_pointer<const char>(ATTR_ERROR_TEXT);
    return std::to_string(e) + " " + (t ? t : "");
}
std::string sbin(const std::string& command) { return "PATH=\"$PATH:/sbin:/usr/sbin\" LC_ALL=C.UTF-8 " + command; }
std::string q(const std::string& s) { return fixture::sh_quote(s); }

enum filling { NO_FILES, EXT_TREE, FAT_TREE, NTFS_FILES };

struct kind_row {
    const char* name;
    uint32_t kind;
    uint8_t type;
    uint32_t cylinders;  // of the source partition
    const char* mkfs;    // the scratch file's path follows
    const char* tool;
    filling files;
    const char* checker; // the extracted partition's path follows
    const char* blkid_type;
    std::string label;   // in the kind's own encoding; empty: the kind keeps no label
    std::string label_read; // as blkid reports it
};

std::string utf16(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        out.push_back(char(c & 0xff));
        out.push_back(char(c >> 8));
    }
    return out;
}

const kind_row kinds[] = {
    {"FAT12", FS_FAT16, 0x01, 2, "mkfs.vfat -F 12", "mkfs.vfat", FAT_TREE, "fsck.vfat -n", "vfat",
     "NOUVEAU NOM", "NOUVEAU NOM"},
    {"FAT16", FS_FAT16, 0x06, 3, "mkfs.vfat -F 16", "mkfs.vfat", FAT_TREE, "fsck.vfat -n", "vfat",
     "NOUVEAU NOM", "NOUVEAU NOM"},
    {"FAT32", FS_FAT32, 0x0b, 5, "mkfs.vfat -F 32 -s 1", "mkfs.vfat", FAT_TREE, "fsck.vfat -n", "vfat",
     "NOUVEAU NOM", "NOUVEAU NOM"},
    {"NTFS", FS_NTFS, 0x07, 3, "mkntfs -q -F -Q", "mkntfs", NTFS_FILES, "ntfsfix -n", "ntfs",
     utf16(u"Nouvelle \u00e9tiquette"), "Nouvelle \u00e9tiquette"},
    {"Ext2", FS_EXT2, 0x83, 3, "mkfs.ext2 -q -F -b 1024 -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0 -d TREE", "mkfs.ext2", EXT_TREE, "e2fsck -fn", "ext2",
     "Donn\u00e9es \u00e9t\u00e9", "Donn\u00e9es \u00e9t\u00e9"},
    {"Ext3", FS_EXT3, 0x83, 4, "mkfs.ext3 -q -F -b 4096 -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0 -d TREE", "mkfs.ext3", EXT_TREE, "e2fsck -fn", "ext3",
     "Donn\u00e9es \u00e9t\u00e9", "Donn\u00e9es \u00e9t\u00e9"},
    {"ReiserFS", FS_REISERFS, 0x83, 6, "mkreiserfs -q -f -f", "mkreiserfs", NO_FILES,
     "reiserfsck --check -q -y", "reiserfs", "Donn\u00e9es \u00e9t\u00e9", "Donn\u00e9es \u00e9t\u00e9"},
    {"Swap", FS_LINUXSWAP, 0x82, 1, "mkswap", "mkswap", NO_FILES, "true", "swap", "", ""},
};

enum operation { GROW, SHRINK, MOVE_RIGHT, MOVE_LEFT, COPY_512, COPY_512_SIZED, COPY_4096, COPY_4096_SIZED, LABEL, FORMAT,
                 MOVE_RIGHT_TWO, MOVE_LEFT_TWO };
const char* operation_names[] = {"Grow", "ShrinkToLeast", "MoveRight", "MoveLeft", "Copy512",
                                 "Copy512WithLength", "Copy4096", "Copy4096WithLength", "Label", "Format",
                                 "MoveRightTwoCylinders", "MoveLeftTwoCylinders"};

// What the kind cannot do at all, and so the plan refuses with the error the commit
// would give (its text; empty: an engine refusal without a record): FAT and NTFS
// volumes keep 512-byte sectors, ext2 blocks of 1 KiB do not fit 4 KiB sectors, and
// Linux swap keeps no label. Null: the row must succeed.
const char* refusal(const kind_row& k, operation op)
{
    const bool to4096 = op == COPY_4096 || op == COPY_4096_SIZED;
    if (to4096 && (k.kind == FS_FAT16 || k.kind == FS_FAT32 || k.kind == FS_NTFS))
        return "Format impossible";
    if (to4096 && std::string(k.mkfs).find("-b 1024") != std::string::npos)
        return "Resize impossible";
    return op == LABEL && k.label.empty() ? "" : nullptr;
}

struct row {
    const kind_row* k;
    operation op;
};

std::vector<row> all_rows()
{
    std::vector<row> out;
    for (const kind_row& k : kinds)
        for (int op = GROW; op <= FORMAT; ++op)
            out.push_back({&k, operation(op)});
    // A ReiserFS volume moved over itself by two cylinders as well: off its block grid
    // by another number of sectors, and farther than its journal on the way left.
    for (const kind_row& k : kinds)
        if (k.kind == FS_REISERFS)
            for (operation op : {MOVE_RIGHT_TWO, MOVE_LEFT_TWO})
                out.push_back({&k, op});
    return out;
}

class FsOps : public table_test::ComputerTest, public ::testing::WithParamInterface<row> {
protected:
    void SetUp() override
    {
        const kind_row& k = *GetParam().k;
        for (const char* tool : {"sfdisk", "blkid", k.tool})
            REQUIRE_TOOL(tool);
        start(0);
        tree = dir.file("tree");
    }
    void TearDown() override
    {
        ComputerTest::TearDown();
        resizer::LinkFSEngine();
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }

    image_disk* open_disk(const std::string& image, uint32_t sector_size, uint8_t highest_head)
    {
        auto* d = new image_disk;
        d->speed = 10000000;
        EXPECT_TRUE(d->open(image, true, sector_size, 63, highest_head));
        d->computer = computer;
        computer->disks.append(d);
        scan_all_tables(computer);
        refresh_partition_states(false);
        return d;
    }

    // The files the volume is filled with, by path from its root.
    std::vector<std::string> make_tree(filling f)
    {
        std::vector<std::string> files;
        if (f == NO_FILES)
            return files;
        std::string deep;
        for (int i = 1; i <= 14; ++i)
            deep += "/d" + std::to_string(i);
        const std::string long_name = "Un nom de fichier assez long pour d\u00e9passer huit lettres - \u00e9t\u00e9.txt";
        fixture::run("mkdir -p " + q(tree + deep));
        fixture::run("head -c 3000000 /dev/urandom > " + q(tree + "/big.bin"));
        fixture::run("head -c 1200000 /dev/urandom > " + q(tree + "/second file.bin"));
        fixture::run("head -c 7000 /dev/urandom > " + q(tree + "/" + long_name));
        files = {"big.bin", "second file.bin", long_name};
        if (f != NTFS_FILES) {
            fixture::run("head -c 5000 /dev/urandom > " + q(tree + deep + "/fond.txt"));
            files.push_back(deep.substr(1) + "/fond.txt");
        }
        return files;
    }

    // The source volume of the row at `HOME` on a new disk of 255 heads.
    void make_source()
    {
        const kind_row& k = *GetParam().k;
        length = k.cylinders * CYLINDER;
        disk_sectors = CYLINDER_HOME + 2 * length + 3 * CYLINDER; // room for a grow, a move and a format
        fixture::make_image(path, disk_sectors);
        char type[8];
        std::snprintf(type, sizeof type, "%x", k.type);
        fixture::sfdisk_apply(path, "label: dos\nstart=" + std::to_string(HOME) + ", size=" + std::to_string(length) +
                                        ", type=" + type + "\n");
        files = make_tree(k.files);
        std::string scratch = dir.file("scratch.img");
        fixture::make_image(scratch, length);
        std::string mkfs = k.mkfs;
        if (size_t at = mkfs.find("TREE"); at != std::string::npos)
            mkfs.replace(at, 4, q(tree));
        ASSERT_TRUE(fixture::run(sbin(mkfs + " " + q(scratch) + " >/dev/null 2>&1")).ok()) << mkfs;
        if (k.files == FAT_TREE) {
            fixture::write_text_file(dir.file("mtoolsrc"), "mtools_skip_check=1\n");
            ASSERT_TRUE(fixture::run("MTOOLSRC=" + q(dir.file("mtoolsrc")) + " LC_ALL=C.UTF-8 mcopy -s -i " + q(scratch) +
                                     " " + q(tree) + "/* ::/")
                            .ok());
        } else if (k.files == NTFS_FILES) {
            for (const std::string& f : files)
                ASSERT_TRUE(fixture::run(sbin("ntfscp -q " + q(scratch) + " " + q(tree + "/" + f) + " " + q(f))).ok()) << f;
        }
        fixture::run("dd if=" + q(scratch) + " of=" + q(path) + " bs=1M oflag=seek_bytes seek=" +
                     std::to_string(uint64_t(HOME) * 512) + " conv=notrunc,sparse status=none");
        std::remove(scratch.c_str());
        source = open_disk(path, 512, 254);
        for (const std::string& f : files)
            hashes[f] = fixture::run("sha256sum < " + q(tree + "/" + f) + " | cut -c1-64").out;
    }

    // The sectors [start, start + count) of `image` (sectors of `bytes`) as a file alone.
    std::string extract(const std::string& image, uint64_t start, uint64_t count, uint32_t bytes)
    {
        std::string part = dir.file("part.img");
        std::remove(part.c_str());
        fixture::run("dd if=" + q(image) + " of=" + q(part) + " bs=1M iflag=skip_bytes,count_bytes skip=" +
                     std::to_string(start * bytes) + " count=" + std::to_string(count * bytes) +
                     " conv=sparse status=none");
        return part;
    }

    // The contents of `file` on the volume `part`, by the kind's own tools.
    std::string file_hash(const std::string& part, const std::string& file)
    {
        const kind_row& k = *GetParam().k;
        std::string out = dir.file("file.out");
        std::remove(out.c_str());
        if (k.files == EXT_TREE)
            fixture::run(sbin("debugfs -R " + q("dump \"/" + file + "\" " + out) + " " + q(part) + " >/dev/null 2>&1"));
        else if (k.files == FAT_TREE)
            fixture::run("MTOOLSRC=" + q(dir.file("mtoolsrc")) + " LC_ALL=C.UTF-8 mcopy -n -i " + q(part) + " " +
                         q("::/" + file) + " " + q(out));
        else
            fixture::run(sbin("ntfscat " + q(part) + " " + q(file) + " > " + q(out) + " 2>/dev/null"));
        return fixture::run("sha256sum < " + q(out) + " | cut -c1-64").out;
    }

    // The volume at [start, start + count) of `image`: its checker, its files, blkid.
    void judge(const std::string& image, uint64_t start, uint64_t count, uint32_t bytes, bool with_files = true)
    {
        const kind_row& k = *GetParam().k;
        std::string part = extract(image, start, count, bytes);
        auto check = fixture::run(sbin(std::string(k.checker) + " " + q(part) + " 2>&1"));
        EXPECT_TRUE(check.ok()) << k.checker << "\n" << check.out;
        for (const auto& [f, h] : hashes) {
            if (!with_files)
                break;
            EXPECT_EQ(file_hash(part, f), h) << f;
        }
        EXPECT_EQ(fixture::run(sbin("blkid -p -s TYPE -o value " + q(part))).out, std::string(k.blkid_type) + "\n");
        last_part = part;
    }

    // The two images hold the same sectors outside [from, to), the master boot record
    // left out (whole images when from is 0).
    static bool same_outside(const std::string& a, const std::string& b, uint64_t from = 0, uint64_t to = 0)
    {
        if (from == 0)
            return fixture::run("cmp -s " + q(a) + " " + q(b)).ok();
        return fixture::run("cmp -s -i 512 -n " + std::to_string((from - 1) * 512) + " " + q(a) + " " + q(b)).ok() &&
               fixture::run("cmp -s -i " + std::to_string(to * 512) + " " + q(a) + " " + q(b)).ok();
    }

    std::string tree;
    std::vector<std::string> files;
    std::map<std::string, std::string> hashes;
    uint32_t length = 0, disk_sectors = 0;
    image_disk* source = nullptr;
    std::string last_part;
    // A move left by two cylinders starts a cylinder farther in.
    const uint32_t HOME = GetParam().op == SHRINK ? MIB_HOME
                          : GetParam().op == MOVE_LEFT_TWO ? CYLINDER_HOME + CYLINDER : CYLINDER_HOME;
};

// The least NTFS volume the plan makes of the volume at [start, start + sectors) of
// `image` (bytes, before a partition's end is rounded), and ntfsresize's least size of
// the same volume alone in `alone`; zeros when either cannot tell.
struct least_sizes {
    uint64_t ours = 0, peer = 0;
};
// The least volume of `kind` the plan makes of the volume at [start, start + sectors) of
// `image`, in bytes, before a partition's end is rounded; 0 when it cannot tell.
uint64_t planned_least(const std::string& image, uint32_t start, uint32_t sectors, uint32_t kind)
{
    image_disk disk;
    if (!disk.open(image, false, 512, 63, 254))
        return 0;
    PartitionInfo from;
    ClearPartitionInfo(from);
    from.drive = &disk;
    from.sectorSize = 512;
    from.startSector = start;
    from.sectorCount = sectors;
    from.fsKind = kind;
    if (FullCheckPartition(&from))
        return 0;
    PartitionInfo to = from;
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = kind;
    p.minimumSize = 1;
    if (PlanLayoutFromInfo(&to, &from, &p))
        return 0;
    return uint64_t(to.fsSectors) * 512;
}

least_sizes ntfs_least(const std::string& image, uint32_t start, uint32_t sectors, const std::string& alone)
{
    least_sizes out;
    out.ours = planned_least(image, start, sectors, FS_NTFS);
    if (!out.ours)
        return out;
    std::smatch m;
    const std::string says = fixture::run(sbin("ntfsresize --info -f -n " + q(alone) + " 2>&1")).out;
    if (std::regex_search(says, m, std::regex("might resize at (\\d+) bytes")))
        out.peer = std::stoull(m[1]);
    return out;
}

// The same of an ext2/ext3 volume, against resize2fs's estimate of the least size of the
// same volume alone in `alone`.
least_sizes ext_least(const std::string& image, uint32_t start, uint32_t sectors, uint32_t kind,
                      const std::string& alone)
{
    least_sizes out;
    out.ours = planned_least(image, start, sectors, kind);
    std::smatch m;
    const std::string says = fixture::run(sbin("resize2fs -P " + q(alone) + " 2>&1")).out;
    const std::string size = fixture::run(sbin("dumpe2fs -h " + q(alone) + " 2>/dev/null | sed -n 's/^Block size: *//p'")).out;
    if (std::regex_search(says, m, std::regex("minimum size of the filesystem: (\\d+)")) && !size.empty())
        out.peer = std::stoull(m[1]) * std::stoull(size);
    return out;
}

// The one partition of `rows` that begins at `start`, or a zero row.
table_test::dump_row row_at(const std::vector<table_test::dump_row>& rows, uint64_t start)
{
    for (const auto& r : rows)
        if (r.start == start)
            return r;
    return {0, 0, ""};
}

TEST_P(FsOps, PlanAndCommitAgree)
{
    const kind_row& k = *GetParam().k;
    const operation op = GetParam().op;
    if (op == SHRINK && k.kind == FS_NTFS)
        REQUIRE_TOOL("ntfsresize"); // the peer whose least size the plan's is held against
    if (op == SHRINK && (k.kind == FS_EXT2 || k.kind == FS_EXT3))
        REQUIRE_TOOL("resize2fs");
    make_source();
    ASSERT_FALSE(HasFatalFailure());
    holder* h = table_test::partition_at(source, HOME);
    ASSERT_NE(h, nullptr);

    // The copy target, an empty disk with a table, of 512- or 4096-byte sectors.
    const bool copy = op >= COPY_512 && op <= COPY_4096_SIZED;
    const uint32_t target_bytes = (op == COPY_4096 || op == COPY_4096_SIZED) ? 4096 : 512;
    std::string target_path = dir.file("target.img");
    image_disk* target = nullptr;
    uint32_t target_sectors = 0;
    if (copy) {
        // Room for the volume and a few cylinders of 16 heads more.
        target_sectors = uint32_t((uint64_t(length) * 512 + target_bytes - 1) / target_bytes) + 4 * 16 * 63;
        fixture::make_image(target_path, target_sectors, target_bytes);
        fixture::write_bytes(target_path, 510, {0x55, 0xaa}); // an empty partition table
        target = open_disk(target_path, target_bytes, 15);
    }
    const std::string kept = dir.file("before.img"), target_kept = dir.file("target-before.img");
    fixture::run("cp --sparse=always " + q(path) + " " + q(kept));
    if (copy)
        fixture::run("cp --sparse=always " + q(target_path) + " " + q(target_kept));

    uint32_t least = 0;
    uint64_t new_start = HOME;
    execute_command(ATTR_NO_JOURNAL, 0);
    switch (op) {
    case GROW: case SHRINK: case MOVE_RIGHT: case MOVE_LEFT: case MOVE_RIGHT_TWO: case MOVE_LEFT_TWO:
        execute_command(ATTR_ITEM_ID, h->id());
        execute_command(ATTR_BEGIN_EDIT, 0);
        if (op == GROW) {
            execute_command(ATTR_LENGTH, length + CYLINDER);
        } else if (op == SHRINK) {
            // Asked for less than the least, the plan takes the least.
            execute_command(ATTR_LENGTH, 1);
            least = uint32_t(query_value(ATTR_EDIT_NEW_LENGTH));
        } else {
            const uint32_t by = (op == MOVE_RIGHT_TWO || op == MOVE_LEFT_TWO) ? 2 * CYLINDER : CYLINDER;
            new_start = (op == MOVE_RIGHT || op == MOVE_RIGHT_TWO) ? HOME + by : HOME - by;
            execute_command(ATTR_START_SECTOR, uint32_t(new_start));
            execute_command(ATTR_LENGTH, length);
        }
        break;
    case COPY_512: case COPY_512_SIZED: case COPY_4096: case COPY_4096_SIZED:
        execute_command(ATTR_ITEM_ID, h->id());
        execute_command(ATTR_BEGIN_COPY, 0);
        execute_command(ATTR_TARGET_DISK, target->disk_number);
        execute_command(ATTR_COPY_SOURCE_FLAG, 1);
        new_start = 63;
        execute_command(ATTR_START_SECTOR, 63);
        if (op == COPY_512_SIZED || op == COPY_4096_SIZED)
            // A cylinder of the target more than the volume needs.
            execute_command(ATTR_LENGTH, uint32_t((uint64_t(length) * 512 + target_bytes - 1) / target_bytes) +
                                             16 * 63 - 63);
        break;
    case LABEL: {
        execute_command(ATTR_ITEM_ID, h->id());
        char* text = new char[66]();
        std::memcpy(text, k.label.data(), k.label.size());
        execute_pointer(ATTR_VOLUME_LABEL, text);
        break;
    }
    case FORMAT:
        execute_command(ATTR_DISK_NUMBER, source->disk_number);
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_FS_KIND, k.kind);
        execute_command(ATTR_PRIMARY, 1);
        new_start = HOME + length;
        execute_command(ATTR_START_SECTOR, uint32_t(new_start));
        execute_command(ATTR_LENGTH, length);
        break;
    }
    bool planned = err() == 0;
    if (planned && op != LABEL) {
        execute_command(ATTR_END_EDIT, 0);
        planned = err() == 0;
    }
    const std::string plan_says = error_text();
    execute_command(ATTR_NO_JOURNAL, 1);
    commit_journal();
    const uint32_t commit_error = err();

    if (!planned) {
        const char* want = refusal(k, op);
        ASSERT_NE(want, nullptr) << "the plan refused what the kind can do: " << plan_says;
        EXPECT_NE(plan_says.find(want), std::string::npos) << plan_says;
        EXPECT_TRUE(same_outside(path, kept)) << "a refused plan wrote the disk";
        if (copy) {
            EXPECT_TRUE(same_outside(target_path, target_kept));
        }
        return;
    }
    EXPECT_EQ(refusal(k, op), nullptr) << "planned what the commit cannot do";
    ASSERT_EQ(commit_error, 0u) << "planned, but the commit failed: " << error_text();

    if (copy) {
        // The source stays as it was; the copy is judged on its disk.
        EXPECT_TRUE(same_outside(path, kept));
        // The first entry of the target's table (sfdisk reads an image in 512-byte sectors).
        const std::vector<uint8_t> e = fixture::read_bytes(target_path, 446, 16);
        auto word = [&](int at) { return uint64_t(e[at]) | e[at + 1] << 8 | e[at + 2] << 16 | uint64_t(e[at + 3]) << 24; };
        const uint64_t start = word(8), size = word(12);
        ASSERT_NE(size, 0u);
        if (target_bytes == 512) {
            EXPECT_TRUE(table_test::sfdisk_verifies(target_path));
        }
        EXPECT_EQ(start, new_start);
        const uint64_t source_bytes = uint64_t(length) * 512, bytes = size * target_bytes;
        if (op == COPY_512 || op == COPY_4096) {
            // No length given: the volume's size in bytes, up to the target's next cylinder end.
            EXPECT_GE(bytes, source_bytes);
            EXPECT_LT(bytes, source_bytes + uint64_t(16 * 63) * target_bytes) << size << " sectors";
        }
        judge(target_path, start, size, target_bytes);
        return;
    }

    EXPECT_TRUE(table_test::sfdisk_verifies(path));
    auto rows = table_test::dump_rows(path);
    const table_test::dump_row r = row_at(rows, new_start);
    ASSERT_NE(r.size, 0u) << fixture::sfdisk_dump(path);
    switch (op) {
    case GROW: EXPECT_EQ(r.size, length + CYLINDER); break;
    case SHRINK:
        EXPECT_EQ(r.size, least);
        std::cout << "[ least size ] " << k.name << ": " << r.size << " sectors\n";
        break;
    case MOVE_LEFT: case MOVE_RIGHT: case MOVE_LEFT_TWO: case MOVE_RIGHT_TWO: case LABEL: EXPECT_EQ(r.size, length); break;
    default: break;
    }
    judge(path, r.start, r.size, 512, op != FORMAT);
    if (op == LABEL) {
        EXPECT_EQ(fixture::run(sbin("blkid -p -s LABEL -o value " + q(last_part))).out, k.label_read + "\n");
    }
    if (op == SHRINK && k.kind == FS_NTFS) {
        // The least volume the plan makes of the old one, before the partition's end is
        // rounded to a cylinder, comes within a few MiB of the peer's least size.
        const least_sizes least = ntfs_least(kept, HOME, length, extract(kept, HOME, length, 512));
        const uint64_t ours = least.ours, peer = least.peer;
        ASSERT_TRUE(ours && peer);
        std::cout << "[ least size ] NTFS volume: " << ours << " bytes, ntfsresize: " << peer << " bytes\n";
        EXPECT_LT(ours, peer + (3u << 20));
        // The partition ends at the first cylinder end that holds that volume.
        EXPECT_LT(r.size * 512, ours + uint64_t(CYLINDER) * 512);
    }
    if (op == SHRINK && (k.kind == FS_EXT2 || k.kind == FS_EXT3)) {
        // The least volume comes within one MiB (the shrink's disk is aligned to MiB) of
        // resize2fs's least size of the same volume.
        const least_sizes least = ext_least(kept, HOME, length, k.kind, extract(kept, HOME, length, 512));
        const uint64_t ours = least.ours, peer = least.peer;
        ASSERT_TRUE(ours && peer);
        std::cout << "[ least size ] " << k.name << " volume: " << ours << " bytes, resize2fs: " << peer << " bytes\n";
        EXPECT_LT(ours, peer + (1u << 20));
        EXPECT_LT(r.size * 512, ours + uint64_t(CYLINDER) * 512);
    }
    // Nothing outside the old and the new place changed.
    const uint64_t from = std::min<uint64_t>(HOME, r.start);
    const uint64_t to = std::max<uint64_t>(uint64_t(HOME) + length, r.start + r.size);
    EXPECT_TRUE(same_outside(path, kept, from, to));
}

INSTANTIATE_TEST_SUITE_P(KindsAndOperations, FsOps, ::testing::ValuesIn(all_rows()),
                         [](const ::testing::TestParamInfo<row>& i) {
                             return std::string(i.param.k->name) + "_" + operation_names[i.param.op];
                         });

// An ext2/ext3 volume grown to the end of a disk of nearly 2 TiB (2^32 - 1 sectors, the
// most the tables describe; a sparse image): where it lies it becomes 16383 groups of
// 4 KiB blocks, whose descriptors take 128 blocks, so that the old bitmaps and inode
// table lie under new metadata and must move aside before the new ones are written.
// What the plan accepts, the commit carries out, judged by e2fsck and the files; what it
// refuses, it says why. Few inodes keep the new inode tables, which e2fsck reads whole,
// small.
struct big_grow {
    const char* name;
    const char* mkfs;
};
void PrintTo(const big_grow& c, std::ostream* os) { *os << c.name; }

class NearlyTwoTiB : public table_test::ComputerTest, public ::testing::WithParamInterface<big_grow> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mke2fs", "e2fsck", "debugfs"})
            REQUIRE_TOOL(tool);
        start(0);
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }
};

TEST_P(NearlyTwoTiB, GrowsToTheDisksEnd)
{
    const uint64_t disk_sectors = 0xFFFFFFFFull;
    const uint32_t home = CYLINDER_HOME, length = 4 * CYLINDER;
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, "label: dos\nstart=" + std::to_string(home) + ", size=" + std::to_string(length) +
                                    ", type=83\n");
    const std::string tree = dir.file("tree"), vol = dir.file("vol.img");
    ASSERT_TRUE(fixture::run("mkdir -p " + q(tree + "/a/b") + " && head -c 3000000 /dev/urandom > " +
                             q(tree + "/a/b/file.bin"))
                    .ok());
    fixture::make_image(vol, length);
    ASSERT_TRUE(fixture::run(sbin(std::string(GetParam().mkfs) + " -d " + q(tree) + " " + q(vol) + " 2>&1")).ok());
    fixture::run("dd if=" + q(vol) + " of=" + q(path) + " bs=1M oflag=seek_bytes seek=" +
                 std::to_string(uint64_t(home) * 512) + " conv=notrunc,sparse status=none");
    std::remove(vol.c_str());
    auto* d = new image_disk;
    d->speed = 10000000;
    ASSERT_TRUE(d->open(path, true, 512, 63, 254));
    d->computer = computer;
    computer->disks.append(d);
    scan_all_tables(computer);
    refresh_partition_states(false);
    holder* h = table_test::partition_at(d, home);
    ASSERT_NE(h, nullptr);

    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, h->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    // The whole rest of the disk: the plan takes the last cylinder end it holds.
    execute_command(ATTR_LENGTH, uint32_t(disk_sectors - home));
    bool planned = err() == 0;
    const uint32_t planned_length = uint32_t(query_value(ATTR_EDIT_NEW_LENGTH));
    if (planned) {
        execute_command(ATTR_END_EDIT, 0);
        planned = err() == 0;
    }
    const std::string plan_says = error_text();
    execute_command(ATTR_NO_JOURNAL, 1);
    ASSERT_TRUE(planned) << plan_says;
    EXPECT_GT(uint64_t(home) + planned_length, disk_sectors - CYLINDER);
    commit_journal();
    ASSERT_EQ(err(), 0u) << "planned, but the commit failed: " << error_text();

    const table_test::dump_row r = row_at(table_test::dump_rows(path), home);
    ASSERT_EQ(r.size, planned_length) << fixture::sfdisk_dump(path);
    // Checked and read in place: the partition alone would be a copy of 2 TiB.
    const std::string at = path + "?offset=" + std::to_string(uint64_t(home) * 512);
    auto fsck = fixture::run(sbin("e2fsck -fn " + q(at) + " 2>&1"));
    EXPECT_TRUE(fsck.ok()) << fsck.out;
    const std::string out = dir.file("file.out");
    fixture::run(sbin("debugfs -R " + q("dump /a/b/file.bin " + out) + " " + q(at) + " >/dev/null 2>&1"));
    EXPECT_TRUE(fixture::run("cmp -s " + q(tree + "/a/b/file.bin") + " " + q(out)).ok());
    // The volume reaches the partition's end, less what its last block does not fill.
    auto blocks = fixture::run(sbin("dumpe2fs -h " + q(at) + " 2>/dev/null | sed -n 's/^Block count: *//p'"));
    EXPECT_GT(std::stoull("0" + blocks.out) * 8, uint64_t(r.size) - 8);
}

const big_grow big_grows[] = {
    {"Ext3", "mkfs.ext3 -q -F -b 4096 -N 64 -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0"},
    {"Ext2", "mkfs.ext2 -q -F -b 4096 -N 64 -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0"},
    // mke2fs's own inode ratio: 32 GiB of new inode tables, which land on the image's
    // holes and need no write there.
    {"Ext3MkfsInodes", "mkfs.ext3 -q -F -b 4096 -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0"},
};

INSTANTIATE_TEST_SUITE_P(Grows, NearlyTwoTiB, ::testing::ValuesIn(big_grows),
                         [](const ::testing::TestParamInfo<big_grow>& i) { return std::string(i.param.name); });

// The least size of a fresh NTFS volume, as the plan makes it (before the partition's
// end is rounded to a cylinder), against ntfsresize's on the same volume: the plan
// replaces the volume's log with one of 2 MB, so it may come out smaller, and it never
// needs more than a few MiB beyond the peer's.
class NtfsLeast : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NtfsLeast, ComesNearThePeers)
{
    for (const char* tool : {"mkntfs", "ntfsresize"})
        REQUIRE_TOOL(tool);
    fixture::temp_dir dir;
    const std::string vol = dir.file("vol.img");
    const uint32_t sectors = GetParam() * 2048;
    fixture::make_image(vol, sectors);
    ASSERT_TRUE(fixture::run(sbin("mkntfs -q -F -Q " + q(vol) + " >/dev/null 2>&1")).ok());
    table_test::start_engine(0); // the processors registered
    const least_sizes least = ntfs_least(vol, 0, sectors, vol);
    const uint64_t ours = least.ours, peer = least.peer;
    ASSERT_TRUE(ours && peer);
    std::cout << "[ least size ] fresh NTFS of " << GetParam() << " MiB: " << ours << " bytes, ntfsresize: " << peer
              << " bytes\n";
    EXPECT_LT(ours, peer + (3u << 20));
    engine_reset();
}

INSTANTIATE_TEST_SUITE_P(FreshVolumes, NtfsLeast, ::testing::Values(24u, 100u, 1024u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) { return std::to_string(i.param) + "MiB"; });

// The least size of ext2/ext3 volumes made by mke2fs (one group and many, 1 KiB and 4 KiB
// blocks, a few MB of files), as the plan makes it before the partition's end is
// rounded, against resize2fs's estimate of the same volume: within one MiB.
struct ext_least_case {
    const char* name;
    uint32_t kind;
    const char* mkfs;
    uint32_t mib;
};
void PrintTo(const ext_least_case& c, std::ostream* os) { *os << c.name; }

class ExtLeast : public ::testing::TestWithParam<ext_least_case> {};

TEST_P(ExtLeast, ComesNearResize2fs)
{
    for (const char* tool : {"mke2fs", "resize2fs", "dumpe2fs"})
        REQUIRE_TOOL(tool);
    const ext_least_case& c = GetParam();
    fixture::temp_dir dir;
    const std::string vol = dir.file("vol.img"), tree = dir.file("tree");
    ASSERT_TRUE(fixture::run("mkdir -p " + q(tree + "/d") + " && head -c 3000000 /dev/urandom > " + q(tree + "/big") +
                             " && head -c 5000 /dev/urandom > " + q(tree + "/d/small"))
                    .ok());
    const uint32_t sectors = c.mib * 2048;
    fixture::make_image(vol, sectors);
    ASSERT_TRUE(fixture::run(sbin(std::string(c.mkfs) + " -q -F -I 128 -O ^resize_inode,^dir_index -E root_owner=0:0 -d " +
                                  q(tree) + " " + q(vol) + " >/dev/null 2>&1"))
                    .ok());
    table_test::start_engine(0);
    const least_sizes least = ext_least(vol, 0, sectors, c.kind, vol);
    engine_reset();
    ASSERT_TRUE(least.ours && least.peer);
    std::cout << "[ least size ] " << c.name << ": " << least.ours << " bytes, resize2fs: " << least.peer << " bytes\n";
    EXPECT_LT(least.ours, least.peer + (1u << 20));
}

const ext_least_case ext_least_cases[] = {
    {"Ext2OneGroup1KiB", FS_EXT2, "mke2fs -t ext2 -b 1024", 8},
    {"Ext2Groups1KiB", FS_EXT2, "mke2fs -t ext2 -b 1024", 200},
    {"Ext3OneGroup4KiB", FS_EXT3, "mke2fs -t ext3 -b 4096", 100},
    {"Ext3Groups4KiB", FS_EXT3, "mke2fs -t ext3 -b 4096", 600},
    {"Ext3Groups1KiB", FS_EXT3, "mke2fs -t ext3 -b 1024", 100},
};

INSTANTIATE_TEST_SUITE_P(MadeByMke2fs, ExtLeast, ::testing::ValuesIn(ext_least_cases),
                         [](const ::testing::TestParamInfo<ext_least_case>& i) { return std::string(i.param.name); });

} // namespace
