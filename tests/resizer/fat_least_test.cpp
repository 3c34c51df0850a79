// FAT12/16 and FAT32 volumes shrunk to the least size the plan gives, along the engine's
// own road: the least size is planned, the partition takes exactly that length (a cylinder
// end that adds nothing), the dry run at that length says yes, and the commit must then
// carry it out. The volumes are made by mkfs.fat and filled by mtools in the shapes that
// strain the count of what a copy needs: many directories (each copied whole, with every
// cluster of its chain), a directory whose entries were nearly all deleted, a full root,
// fragmented files, volumes near the FAT12 and FAT16 cluster limits and full ones. The key
// assertion: plan and commit agree, and the shrunk volume passes fsck.fat with the same
// tree. Each row prints the least size it found.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>

#include "fat_volume.h"

using namespace fattools;
using namespace fatvolume;

namespace {

struct least_case {
    const char* name;
    const char* mkfs;   // mkfs.fat's options
    uint32_t sectors;
    // Run in the tree's directory with IMG naming the volume for mtools' -i: fills both.
    const char* fill;
    // Every cluster taken: the least is the volume's own size.
    bool full = false;
};
void PrintTo(const least_case& c, std::ostream* os) { *os << c.name; }

using FatLeast = FatRelocation<least_case>;

constexpr uint32_t START = 2048;

TEST_P(FatLeast, PlanAndCommitAgreeAtTheLeastSize)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("mcopy");
    REQUIRE_TOOL("blkid");
    const least_case& c = GetParam();
    const std::string img = dir.file("disk.img"), vol = dir.file("vol.img"), tree = dir.file("tree");
    ASSERT_EQ("", make_filled_volume(vol, c.sectors, c.mkfs, tree, c.fill));
    // The peer's least size of the same volume, where it resizes the kind (not FAT12).
    uint64_t peer = 0;
    if (fixture::tool_available("fatresize")) {
        std::smatch m;
        const std::string says = fixture::run("fatresize -i " + fixture::sh_quote(vol) + " 2>&1").out;
        if (std::regex_search(says, m, std::regex("Min size: (\\d+)")))
            peer = std::stoull(m[1]);
    }
    fixture::make_image(img, START + c.sectors);
    ASSERT_TRUE(fixture::run("dd if=" + fixture::sh_quote(vol) + " of=" + fixture::sh_quote(img) + " bs=512 seek=" +
                             std::to_string(START) + " conv=notrunc,sparse status=none")
                    .ok());
    fixture::run("rm -f " + fixture::sh_quote(vol));

    testdisk::image_disk disk(img);
    const uint32_t kind = kind_of_mkfs(c.mkfs);
    PartitionInfo source, least;
    OperationParams p;
    ErrorRecord* e = plan_least(&disk, START, c.sectors, kind, source, p, least);
    ASSERT_EQ(nullptr, e) << error_name(e);
    const uint32_t length = least.fsSectors;
    std::cout << "[ least size ] " << c.name << ": " << length << " of " << c.sectors << " sectors";
    if (peer)
        std::cout << ", fatresize: " << peer / 512;
    std::cout << "\n";
    // Within a MiB of the peer's (the volumes lie on MiB boundaries).
    if (peer) {
        EXPECT_LE(uint64_t(length) * 512, peer + (1u << 20)) << "fatresize's least is " << peer << " bytes";
    }
    if (c.full)
        ASSERT_EQ(source.fsSectors, length);
    else
        ASSERT_LT(length, c.sectors);

    // The dry run at that length, then the commit.
    p.minimumSize = 0;
    PartitionInfo dry = record_for(&disk, START, length, 0, false);
    e = PlanLayoutFromInfo(&dry, &source, &p);
    ASSERT_EQ(nullptr, e) << "the dry run refused " << length << " sectors: " << error_name(e);
    PartitionInfo made = record_for(&disk, START, length, 0, false);
    PartitionInfo from = record_for(&disk, START, c.sectors, kind, false);
    uint8_t touched = 0;
    e = CopyPartition(&made, &from, &p, &touched);
    ASSERT_EQ(nullptr, e) << "planned " << length << " sectors, the commit failed: " << error_name(e);
    EXPECT_LE(made.fsSectors, length);
    judge(img, START, made.fsSectors, tree, dir.path());
    // blkid reads the entries' width from the cluster count as the kernel does: a table
    // longer than its clusters need, or reserved sectors that take old tables' place, are
    // no other kind to it.
    const std::string part = dir.file("least.img");
    ASSERT_TRUE(fixture::run("dd if=" + fixture::sh_quote(img) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
                             std::to_string(START) + " count=" + std::to_string(made.fsSectors) + " status=none")
                    .ok());
    const std::string width = kind == FS_FAT32 ? "FAT32" : (made.fatFlags & 1) ? "FAT12" : "FAT16";
    const std::string blkid = "blkid -p -o value " + fixture::sh_quote(part) + " -s ";
    EXPECT_EQ("vfat\n", fixture::run(blkid + "TYPE").out);
    EXPECT_EQ(width + "\n", fixture::run(blkid + "VERSION").out);
}

const least_case least_cases[] = {
    // Every directory of one 4- or 8-sector cluster becomes that many 1-sector clusters.
    {"Fat16ManyDirectories", "-F 16 -s 4", 16 * 2048, DIRECTORIES(300) COPY_ALL},
    {"Fat12ManyDirectories", "-F 12 -s 8", 8 * 2048, DIRECTORIES(150) COPY_ALL},
    // A directory grown by 300 long-named files of which two are left.
    {"Fat16DirectoryOfDeletedEntries", "-F 16 -s 4", 16 * 2048,
     "mkdir big; cd big; " SMALL_FILES(300, 10) "cd ..; " COPY_ALL
     "for i in $(seq 3 300); do rm \"big/file with a long name $i.bin\"; $M mdel -i \"$IMG\" \"::/big/file with a long name $i.bin\"; done"},
    // 511 short names and the label: every root entry taken.
    {"Fat16RootFull", "-F 16 -s 4", 16 * 2048, "for i in $(seq 1 511); do head -c $((i * 37)) /dev/urandom > F$i.BIN; done; " COPY_ALL},
    {"Fat16Fragmented", "-F 16 -s 2", 16 * 2048,
     "mkdir d; cd d; " SMALL_FILES(400, 9000) "cd ..; " COPY_ALL
     "for i in $(seq 2 2 400); do rm \"d/file with a long name $i.bin\"; $M mdel -i \"$IMG\" \"::/d/file with a long name $i.bin\"; done; "
     "head -c 1500000 /dev/urandom > late.bin; $M mcopy -i \"$IMG\" late.bin ::/"},
    // Full volumes at the cluster counts nearest the FAT12/16 limits that mkfs.fat makes
    // (4071 and 4093 clusters of one sector, 65503 of one sector): a smaller copy would
    // merge clusters over ones the old volume still reads, which no order of the writes
    // survives a stop of, so their least keeps every cluster where it lies.
    {"Fat12Full4071Clusters", "-F 12 -s 1 -r 512", 4150, "mkdir d; cd d; " SMALL_FILES(100, 12000) "cd ..; " COPY_ALL FILL_UP, true},
    {"Fat16Full4093Clusters", "-F 16 -s 1 -r 512", 4160, "mkdir d; cd d; " SMALL_FILES(100, 12000) "cd ..; " COPY_ALL FILL_UP, true},
    {"Fat16Full65503Clusters", "-F 16 -s 1 -r 512", 66076,
     "mkdir d; cd d; " SMALL_FILES(300, 5000) "cd ..; " COPY_ALL FILL_UP, true},
    // A FAT16 volume whose least copy needs a smaller table than its own.
    {"Fat16HalfFullAcrossATableStep", "-F 16 -s 8", 40 * 2048, "mkdir d; cd d; " SMALL_FILES(200, 40000) "cd ..; " COPY_ALL},
    {"Fat32ManyDirectories", "-F 32 -s 2", 140000, DIRECTORIES(300) COPY_ALL},
};

INSTANTIATE_TEST_SUITE_P(Cases, FatLeast, ::testing::ValuesIn(least_cases),
                         [](const ::testing::TestParamInfo<least_case>& i) { return std::string(i.param.name); });

} // namespace
