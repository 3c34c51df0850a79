// FAT operations planned through the attribute interface and carried out by the commit
// with the real FAT processors, on images partitioned by sfdisk on 1 MiB boundaries: an
// in-place resize of a populated FAT16 partition and the create of a new FAT32 partition.
// The tables are judged by sfdisk, the volumes by fsck.fat and an mcopy tree compare.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/volume_cache.h"
#include "engine/planner.h"
#include "tests/engine/table_helpers.h"
#include "tests/resizer/fat_volume.h"

namespace {

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// The partition entry that starts at `start` in an sfdisk dump: its size and type.
bool dumped_entry(const std::string& dump, uint32_t start, uint32_t& size, std::string& type)
{
    std::smatch m;
    std::regex entry("start=\\s*" + std::to_string(start) + ", size=\\s*(\\d+), type=(\\w+)");
    if (!std::regex_search(dump, m, entry))
        return false;
    size = uint32_t(std::stoul(m[1]));
    type = m[2];
    return true;
}

class FatCommit : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.fat", "fsck.fat", "mcopy"})
            REQUIRE_TOOL(tool);
        start(0);
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }
    image_disk* open_disk()
    {
        auto* d = new image_disk;
        d->speed = 10000000; // no speed probe in a test
        EXPECT_TRUE(table_test::attach(computer, d, path));
        refresh_partition_states(false);
        return d;
    }
    // Begins an unjournaled edit of the partition at `start` of `d`.
    void begin_edit_at(image_disk* d, uint32_t start)
    {
        holder* p = table_test::partition_at(d, start);
        ASSERT_NE(p, nullptr);
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_ITEM_ID, p->id());
        execute_command(ATTR_BEGIN_EDIT, 0);
    }
    // A FAT volume of `kind` made alone, `size` sectors of clusters of `cluster` sectors,
    // filled with a tree of files (in `tree`, directories too with `dirs`) and copied into
    // the disk image at `start`.
    void place_populated(uint32_t start, uint32_t size, uint32_t kind, int cluster, const std::string& tree, bool dirs)
    {
        const std::string vol = dir.file("vol.img");
        fixture::make_image(vol, size);
        ASSERT_TRUE(fixture::run(fatvolume::mkfs_command(kind, cluster, vol)).ok());
        fatvolume::populate(vol, 0, tree, dirs);
        ASSERT_TRUE(fixture::copy_bytes(vol, 0, UINT64_MAX, path, uint64_t(start) * 512));
        fixture::run("rm -f " + vol);
    }
    // Ends the open edit with journalling on, then commits the journal.
    void commit()
    {
        execute_command(ATTR_END_EDIT, 0);
        execute_command(ATTR_NO_JOURNAL, 1);
        commit_journal();
    }
    fixed_inputs inputs;
};

// A populated FAT16 volume at 2048 grows in place into the free space behind it: the
// table entry and the volume's own size agree, fsck finds nothing, the files are all
// there; shrunk to its smallest size afterwards it still holds them.
TEST_F(FatCommit, AFat16PartitionIsResizedInPlace)
{
    const uint32_t start = 2048, size = 40960;
    fixture::make_image(path, 204800);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=40960, type=6\n");
    const std::string tree = dir.file("tree");
    place_populated(start, size, FS_FAT16, 4, tree, true);
    if (HasFatalFailure())
        return;

    image_disk* d = open_disk();
    begin_edit_at(d, start);
    if (HasFatalFailure())
        return;
    execute_command(ATTR_LENGTH, 102400);
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), start);
    commit();
    ASSERT_EQ(err(), 0u);

    std::string dump = fixture::sfdisk_dump(path);
    uint32_t grown = 0;
    std::string type;
    ASSERT_TRUE(dumped_entry(dump, start, grown, type)) << dump;
    EXPECT_GT(grown, 100000u) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path)) << dump;
    fatvolume::judge(path, start, grown, tree, dir.path());

    // Shrunk to the smallest size the planner allows: the data moves down into it.
    begin_edit_at(d, start);
    if (HasFatalFailure())
        return;
    execute_command(ATTR_LENGTH, 1);
    ASSERT_EQ(err(), 0u);
    // The least size is measured from the region's start; from the partition's own
    // start its end is rounded to a cylinder end of its own.
    const uint32_t least = uint32_t(query_value(ATTR_EDIT_NEW_LENGTH));
    EXPECT_EQ(query_value(ATTR_EDIT_NEW_START), start);
    EXPECT_GE(least, uint32_t(query_value(ATTR_EDIT_MIN_SIZE)));
    EXPECT_LT(least, uint32_t(query_value(ATTR_EDIT_MIN_SIZE)) + 1008);
    commit();
    ASSERT_EQ(err(), 0u);
    dump = fixture::sfdisk_dump(path);
    uint32_t shrunk = 0;
    ASSERT_TRUE(dumped_entry(dump, start, shrunk, type)) << dump;
    EXPECT_EQ(least, shrunk);
    EXPECT_LT(shrunk, size);
    EXPECT_TRUE(table_test::sfdisk_verifies(path)) << dump;
    fatvolume::judge(path, start, shrunk, tree, dir.path());
}

// A logical FAT16 partition grows in place: its extended boot record and its first
// sector stay where they are.
TEST_F(FatCommit, ALogicalFat16PartitionGrowsInPlace)
{
    const uint32_t start = 4096, size = 40960;
    fixture::make_image(path, 204800);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=180000, type=5\nstart=4096, size=40960, type=6\n");
    fixture::mkfs_into(path, start, size, "mkfs.fat -F 16 -s 4 -n LOGICAL");
    std::string before = fixture::sfdisk_dump(path);
    image_disk* d = open_disk();
    holder* p = table_test::partition_at(d, start);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->is_primary());
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, p->id());
    execute_command(ATTR_BEGIN_EDIT, 0);
    execute_command(ATTR_LENGTH, 61440);
    ASSERT_EQ(err(), 0u);
    commit();
    ASSERT_EQ(err(), 0u);
    std::string dump = fixture::sfdisk_dump(path);
    uint32_t grown = 0;
    std::string type;
    ASSERT_TRUE(dumped_entry(dump, start, grown, type)) << before << dump;
    EXPECT_GE(grown, 61440u) << dump;
    EXPECT_LT(grown, 61440u + 1008) << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path)) << dump;
    std::string part = dir.file("part.img");
    ASSERT_TRUE(fixture::run("dd if=" + path + " of=" + part + " bs=512 skip=" + std::to_string(start) + " count=" +
                             std::to_string(grown) + " conv=sparse status=none")
                    .ok());
    fattools::fsck_report fsck = fattools::run_fsck(part);
    EXPECT_EQ(0, fsck.status) << fsck.text;
    EXPECT_EQ("LOGICAL", fattools::run_blkid(part)["LABEL"]);
}

// A FAT32 partition grows to the end of a disk of 2^32 - 1 sectors, the most its table
// can describe (a sparse image): its tables come out longer than the whole old volume.
// The table entry ends within a MiB of the disk's end, and the volume fills it to within
// a cluster, clean to fsck.fat with its files whole.
TEST_F(FatCommit, AFat32PartitionGrowsToTheEndOfA2TiBDisk)
{
    const uint32_t start = 2048, size = 600000, disk_sectors = 0xFFFFFFFFu;
    fixture::make_image(path, disk_sectors);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=600000, type=c\n");
    const std::string tree = dir.file("tree");
    place_populated(start, size, FS_FAT32, 8, tree, false);
    if (HasFatalFailure())
        return;

    image_disk* d = open_disk();
    begin_edit_at(d, start);
    if (HasFatalFailure())
        return;
    execute_command(ATTR_LENGTH, disk_sectors - start);
    ASSERT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
    commit();
    ASSERT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);

    std::string dump = fixture::sfdisk_dump(path);
    uint32_t grown = 0;
    std::string type;
    ASSERT_TRUE(dumped_entry(dump, start, grown, type)) << dump;
    // The disk is aligned to 1 MiB: the entry ends on the last MiB boundary before its end.
    EXPECT_LE(grown, disk_sectors - start) << dump;
    EXPECT_LT(disk_sectors - start - grown, 2048u) << dump;
    const auto boot = fixture::read_bytes(path, uint64_t(start) * 512, 512);
    const uint32_t total = boot[32] | boot[33] << 8 | boot[34] << 16 | uint32_t(boot[35]) << 24;
    EXPECT_LE(total, grown);
    EXPECT_LT(grown - total, uint32_t(boot[13])) << "the volume fills its partition";
    const std::string part = dir.file("part.img");
    ASSERT_TRUE(fixture::copy_bytes(path, uint64_t(start) * 512, uint64_t(total) * 512, part, 0));
    fattools::fsck_report fsck = fattools::run_fsck(part);
    EXPECT_EQ(0, fsck.status) << fsck.text;
    auto r = fixture::run("mkdir " + dir.file("out") + " && " + fatvolume::mtools + "mcopy -s -n -i " + part + " ::/ " +
                          dir.file("out") + "/ 2>&1 && diff -r " + tree + " " + dir.file("out") + " 2>&1");
    EXPECT_TRUE(r.ok()) << r.out;
}

// A new FAT32 partition planned by size behind a partition of another kind: the commit
// writes the entry and formats the volume, which fsck.fat accepts, blkid names and mtools
// can write a file into.
TEST_F(FatCommit, ANewFat32PartitionIsCreatedAndFormatted)
{
    fixture::make_image(path, 409600);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=20480, type=83\n");
    std::string before = fixture::sfdisk_dump(path);
    image_disk* d = open_disk();
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_BEGIN_CREATE, 0);
    execute_command(ATTR_FS_KIND, FS_FAT32);
    execute_command(ATTR_LENGTH, 300000);
    ASSERT_EQ(err(), 0u);
    const uint32_t start = uint32_t(query_value(ATTR_EDIT_NEW_START));
    const uint32_t length = uint32_t(query_value(ATTR_EDIT_NEW_LENGTH));
    EXPECT_GE(start, 22528u);
    commit();
    ASSERT_EQ(err(), 0u);

    std::string dump = fixture::sfdisk_dump(path);
    uint32_t size = 0;
    std::string type;
    ASSERT_TRUE(dumped_entry(dump, start, size, type)) << dump;
    EXPECT_EQ(size, length);
    EXPECT_TRUE(type == "c" || type == "b") << dump;
    EXPECT_TRUE(table_test::sfdisk_verifies(path)) << dump;
    std::string part = dir.file("part.img");
    ASSERT_TRUE(fixture::run("dd if=" + path + " of=" + part + " bs=512 skip=" + std::to_string(start) + " count=" +
                             std::to_string(size) + " conv=sparse status=none")
                    .ok());
    fattools::fsck_report fsck = fattools::run_fsck(part);
    EXPECT_EQ(0, fsck.status) << fsck.text;
    EXPECT_EQ(32u, fsck.bits);
    auto blkid = fattools::run_blkid(part);
    EXPECT_EQ("vfat", blkid["TYPE"]);
    EXPECT_EQ(0u, blkid.count("SEC_TYPE"));
    std::string file = dir.file("data.bin"), back = dir.file("back.bin");
    auto r = fixture::run("head -c 3000000 /dev/urandom > " + file + " && " + fatvolume::mtools + "mcopy -i " + part +
                          " " + file + " ::/ && " + fatvolume::mtools + "mcopy -i " + part + " ::/data.bin " + back +
                          " && cmp " + file + " " + back + " 2>&1");
    EXPECT_TRUE(r.ok()) << r.out;
}

// A FAT volume its own checker calls damaged is refused before any write, in the words of
// what the check found damaged: the edit that would grow it says so, and the commit that
// follows leaves the disk as it was. The root's cross-link and broken chain are what a
// quick check of the partition already sees; the subdirectory's only the full check.
struct damage_case {
    const char* name;
    // Damages the FAT16 volume `vol` made by mkfs.fat -F 16 -s 4 holding A.TXT (5000
    // bytes), B.TXT (100) and SUB/C.TXT (700).
    void (*apply)(const std::string& vol);
    const char* words; // how the refusal begins
};
void PrintTo(const damage_case& c, std::ostream* os) { *os << c.name; }

uint16_t word_at(const std::string& vol, uint64_t at)
{
    const auto b = fixture::read_bytes(vol, at, 2);
    return uint16_t(b[0] | b[1] << 8);
}
void put_word(const std::string& vol, uint64_t at, uint16_t v) { fixture::write_bytes(vol, at, {uint8_t(v), uint8_t(v >> 8)}); }

// The layout of the FAT16 volume: the byte offsets of its first table and of the entry
// with the short name `name` in the directory at `sector`.
struct fat16_layout {
    uint32_t reserved, fats, fatSectors, root, data, spc;
    explicit fat16_layout(const std::string& vol)
    {
        const auto s = fixture::read_bytes(vol, 0, 512);
        reserved = s[14] | s[15] << 8;
        fats = s[16];
        fatSectors = s[22] | s[23] << 8;
        spc = s[13];
        root = reserved + fats * fatSectors;
        data = root + (s[17] | s[18] << 8) / 16;
    }
    uint64_t table(uint32_t copy) const { return 512ull * (reserved + copy * fatSectors); }
    uint64_t entry(const std::string& vol, uint32_t sector, const char* name) const
    {
        const auto d = fixture::read_bytes(vol, 512ull * sector, 512);
        for (uint32_t i = 0; i < 16; ++i)
            if (std::memcmp(&d[32 * i], name, 11) == 0)
                return 512ull * sector + 32 * i;
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
};

const damage_case damage_cases[] = {
    {"CrossLinkedFiles",
     [](const std::string& vol) {
         fat16_layout l(vol);
         put_word(vol, l.entry(vol, l.root, "B       TXT") + 26, word_at(vol, l.entry(vol, l.root, "A       TXT") + 26));
     },
     "FAT corrupted: cross-linked clusters"},
    {"BrokenChain",
     [](const std::string& vol) {
         fat16_layout l(vol);
         const uint16_t first = word_at(vol, l.entry(vol, l.root, "A       TXT") + 26);
         for (uint32_t k = 0; k < l.fats; ++k)
             put_word(vol, l.table(k) + 2ull * word_at(vol, l.table(k) + 2ull * first), 0);
     },
     "FAT corrupted: a broken cluster chain"},
    {"CrossLinkedInASubdirectory",
     [](const std::string& vol) {
         fat16_layout l(vol);
         const uint16_t sub = word_at(vol, l.entry(vol, l.root, "SUB        ") + 26);
         put_word(vol, l.entry(vol, l.data + (sub - 2) * l.spc, "C       TXT") + 26,
                  word_at(vol, l.entry(vol, l.root, "A       TXT") + 26));
     },
     "FAT corrupted: cross-linked clusters"},
};

class FatDamaged : public FatCommit, public ::testing::WithParamInterface<damage_case> {};

TEST_P(FatDamaged, IsRefusedBeforeAnyWriteInTheChecksWords)
{
    const damage_case& c = GetParam();
    const uint32_t start = 2048, size = 40960;
    fixture::make_image(path, 204800);
    fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=40960, type=6\n");
    std::string vol = dir.file("vol.img"), tree = dir.file("tree");
    fixture::make_image(vol, size);
    ASSERT_TRUE(fixture::run(fatvolume::mkfs_command(FS_FAT16, 4, vol)).ok());
    auto filled = fixture::run("mkdir -p " + tree + "/SUB && cd " + tree + " && head -c 5000 /dev/urandom > A.TXT && " +
                               "head -c 100 /dev/urandom > B.TXT && head -c 700 /dev/urandom > SUB/C.TXT && " +
                               fatvolume::mtools + "mcopy -s -i " + vol + " A.TXT B.TXT SUB ::/ 2>&1");
    ASSERT_TRUE(filled.ok()) << filled.out;
    c.apply(vol);
    ASSERT_FALSE(fattools::run_fsck(vol).status == 0) << "fsck.fat calls the volume sound";
    ASSERT_TRUE(fixture::run("dd if=" + vol + " of=" + path + " bs=512 seek=2048 conv=notrunc,sparse status=none").ok());
    const std::string before = table_test::sha(path);

    image_disk* d = open_disk();
    begin_edit_at(d, start);
    if (HasFatalFailure())
        return;
    execute_command(ATTR_LENGTH, 102400);
    const char* text = query_pointer<const char>(ATTR_ERROR_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(0u, std::string(text).rfind(c.words, 0)) << text;
    commit();
    EXPECT_EQ(before, table_test::sha(path)) << "a damaged volume's partition was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, FatDamaged, ::testing::ValuesIn(damage_cases),
                         [](const ::testing::TestParamInfo<damage_case>& i) { return std::string(i.param.name); });

} // namespace
