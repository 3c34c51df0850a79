// Volumes that the processors recognise but would refuse to rewrite are still found:
// a ReiserFS volume with a non-standard journal (made by mkreiserfs with a journal of its
// own size), an HPFS volume (built byte by byte: no tool here makes one), an ext2 volume
// of today's mke2fs defaults and an ext3 volume that needs journal recovery are each
// reported with their kind's size, never the whole free gap, and restoring one writes
// only its table entry and leaves every sector of the volume as it was. A disk opened
// read-only is searched too: the probe only reads.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "engine/computer.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "resizer/generic/iface.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/hpfs.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

// 16 heads, 63 sectors: 1008 sectors a cylinder.
constexpr uint32_t CYL = 1008;
constexpr uint32_t DISK = 300 * CYL;
// The deleted partition: cylinders 20 to 159; the gap behind it runs to the disk's end.
constexpr uint32_t START = 20 * CYL;
constexpr uint32_t SIZE = 140 * CYL;

// Sectors 0 to 17 of an HPFS volume of `total` sectors at START, in a 16-head geometry.
std::vector<uint8_t> hpfs_sectors(uint32_t total)
{
    return fixture::hpfs_head({.total = total, .label = "OS2 DATA   ", .serial = 0x2F1E0D3C, .hidden = START,
                               .sectors_per_track = 63, .heads = 16, .band_sectors = 200, .band_first = 0x400,
                               .band_last = 0x400 + 199});
}

// The volume's sectors rounded up to a cylinder end.
uint32_t to_cylinder_end(uint32_t sectors)
{
    uint32_t end = START + sectors - 1;
    end = (end / CYL + 1) * CYL - 1;
    return end - START + 1;
}

class RefusedKinds : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("sfdisk");
        start(0);
        search.set_loop(&loop);
    }
    // Partition 1 (no file system) and partition 2, which gets the volume and is deleted.
    void make_partitions(const std::string& type)
    {
        fixture::make_image(path, DISK);
        fixture::sfdisk_apply(path, "label: dos\nstart=63, size=" + std::to_string(START - 63) +
                                        ", type=83\nstart=" + std::to_string(START) +
                                        ", size=" + std::to_string(SIZE) + ", type=" + type + "\n");
    }
    image_disk* open_disk(bool writable)
    {
        auto* d = new image_disk;
        EXPECT_TRUE(table_test::attach(computer, d, path, writable));
        return d;
    }
    // The quick search over the disk's free space; the finds at START.
    std::vector<found_partition> finds_at_start(stddisk* d)
    {
        search.regions.clear();
        search_test::add_free_regions(search, d);
        search.thorough = 0;
        search.start_search(&search, 1);
        loop.run_all();
        std::vector<found_partition> out;
        for (const found_partition& f : search.finds)
            if (f.start == START)
                out.push_back(f);
        return out;
    }
    // The find is applied and committed: sfdisk then shows partition 2 again, of the
    // volume's size and of `type`, and the volume's sectors are unchanged.
    void restore_and_compare(const found_partition& f, uint32_t volume, const std::string& type)
    {
        std::string before = table_test::range_sha(path, START, volume);
        ASSERT_TRUE(search.apply_all_finds());
        commit_journal();
        EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
        std::string dump = fixture::sfdisk_dump(path);
        std::regex re("start=\\s*" + std::to_string(START) + ", size=\\s*" + std::to_string(f.length) +
                      ", type=" + type + "\\b");
        EXPECT_TRUE(std::regex_search(dump, re)) << dump;
        EXPECT_TRUE(table_test::sfdisk_verifies(path));
        EXPECT_EQ(table_test::range_sha(path, START, volume), before);
    }
    // The writable disk's one find at START has the volume's size up to a cylinder end
    // (not the gap, which runs to the disk end) and is restored as above.
    void found_and_restored(uint32_t volume, const std::string& type)
    {
        stddisk* d = open_disk(true);
        std::vector<found_partition> f = finds_at_start(d);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].length, to_cylinder_end(volume));
        restore_and_compare(f[0], volume, type);
    }
    chore_queue loop;
    undelete_class search;
};

TEST_F(RefusedKinds, AReiserFSVolumeWithANonStandardJournalIsFoundWithItsSize)
{
    REQUIRE_TOOL("mkreiserfs");
    REQUIRE_TOOL("reiserfsck");
    make_partitions("83");
    // 64 MiB with a journal of 2000 blocks: the superblock says "ReIsEr3Fs".
    constexpr uint32_t volume = 131072;
    fixture::mkfs_into(path, START, volume, "mkreiserfs -q -f -s 2000");
    ASSERT_EQ(fixture::read_bytes(path, uint64_t(START) * 512 + 65536 + 52, 9),
              std::vector<uint8_t>({'R', 'e', 'I', 's', 'E', 'r', '3', 'F', 's'}));
    fixture::sfdisk_delete(path, 2);
    ASSERT_NO_FATAL_FAILURE(found_and_restored(volume, "83"));
    std::string part = dir.file("part.img");
    fixture::run("dd if=" + fixture::sh_quote(path) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                 std::to_string(START) + " count=" + std::to_string(volume) + " status=none");
    EXPECT_TRUE(fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" reiserfsck --check --yes -q " + fixture::sh_quote(part) +
                             " >/dev/null 2>&1")
                    .ok());
}

TEST_F(RefusedKinds, AnHPFSVolumeIsFoundWithItsSizeThoughItsCheckIsUnsupported)
{
    make_partitions("7");
    constexpr uint32_t volume = 30000;
    fixture::write_bytes(path, uint64_t(START) * 512, hpfs_sectors(volume));
    fixture::sfdisk_delete(path, 2);
    // The probe reads the kind: HPFS, restored with the installable-file-system type.
    ASSERT_NO_FATAL_FAILURE(found_and_restored(volume, "7"));
}

TEST_F(RefusedKinds, AnExt2VolumeOfTodaysDefaultsIsFoundAndRestoredUnchanged)
{
    REQUIRE_TOOL("mkfs.ext2");
    REQUIRE_TOOL("e2fsck");
    make_partitions("83");
    constexpr uint32_t volume = 65536;
    // 256-byte inodes, resize_inode and dir_index: recognised, never rewritten.
    fixture::mkfs_into(path, START, volume, "mkfs.ext2 -q -F -b 4096 -I 256 -O resize_inode,dir_index");
    fixture::sfdisk_delete(path, 2);
    ASSERT_NO_FATAL_FAILURE(found_and_restored(volume, "83"));
}

TEST_F(RefusedKinds, AnExt3VolumeThatNeedsJournalRecoveryIsFoundAndRestoredUnchanged)
{
    REQUIRE_TOOL("mkfs.ext3");
    make_partitions("83");
    constexpr uint32_t volume = 65536;
    fixture::mkfs_into(path, START, volume, "mkfs.ext3 -q -F -b 1024 -I 128 -O ^resize_inode,^dir_index");
    // The superblock's incompatible features (byte 0x60 of the superblock at 1024) get
    // "needs recovery" (0x4), as after a crash with transactions in the journal.
    uint64_t at = uint64_t(START) * 512 + 1024 + 0x60;
    std::vector<uint8_t> incompat = fixture::read_bytes(path, at, 1);
    incompat[0] |= 0x04;
    fixture::write_bytes(path, at, incompat);
    fixture::sfdisk_delete(path, 2);
    ASSERT_NO_FATAL_FAILURE(found_and_restored(volume, "83"));
}

TEST_F(RefusedKinds, AReadOnlyDiskIsSearchedButNothingIsApplied)
{
    REQUIRE_TOOL("mkfs.vfat");
    make_partitions("6");
    fixture::mkfs_into(path, START, 40320, "mkfs.vfat -F 16");
    fixture::sfdisk_delete(path, 2);
    std::string before = fixture::sfdisk_dump(path);
    stddisk* d = open_disk(false);
    ASSERT_FALSE(d->writable());
    std::vector<found_partition> f = finds_at_start(d);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].length, 40320u);
    // Restoring needs a writable disk: the find stays new and nothing is planned.
    EXPECT_FALSE(search.apply_find(search.finds.front()));
    EXPECT_EQ(search.finds.front().state, FIND_NEW);
    commit_journal();
    EXPECT_EQ(fixture::sfdisk_dump(path), before);
}

} // namespace
