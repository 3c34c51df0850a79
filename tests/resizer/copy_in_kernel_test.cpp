// A copy to another disk between engine disks of two image files, where the data that
// goes over unchanged is copied inside the kernel from file to file, writes exactly what
// the same copy writes through the processors' test disk, where every sector passes the
// sector I/O: the two destination images are equal byte for byte. Each volume is made
// by its own mkfs and filled by the real tools (FAT: fragmented files in deep directories,
// also to larger clusters, where a group cut short by a file's end is padded with zeros;
// ext3: directories and indirect blocks, which are rewritten; ReiserFS: a tree with
// internal nodes, which are rewritten; NTFS: files in the holes of emptied ones, whose
// MFT records are rewritten on the way), and the copy is judged by the file system's own
// checker. The source's sectors that pass through our buffers are counted: over a
// thousand fewer than the sector I/O reads, since the files' data went inside the kernel.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/image_disk.h"
#include "ext2_fixture.h"
#include "fat_volume.h"
#include "image_disk.h"
#include "ntfs_tools.h"
#include "reiserfs_fixture.h"
#include "resizer/generic/fs.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "tests/fixture/image.h"
#include "tests/resizer/place_record.h"

namespace {

std::string q(const std::string& s) { return fixture::sh_quote(s); }

// An engine disk over an image file that counts the sectors read into our memory: by its
// sector I/O and by the reads beside it. Its descriptor stays, so the kernel copies from it.
class counting_disk : public ::image_disk {
public:
    bool device_io(uint32_t op, uint32_t lba, void* buffer, uint32_t count, uint32_t& done) override
    {
        if (op == DISK_OP_READ)
            readIntoMemory += count;
        return ::image_disk::device_io(op, lba, buffer, count, done);
    }
    bool read_concurrently(uint32_t lba, void* buffer, uint32_t count) override
    {
        readIntoMemory += count;
        return ::image_disk::read_concurrently(lba, buffer, count);
    }
    std::atomic<uint64_t> readIntoMemory{0};
};

uint32_t fixed_clock() { return 1700000000u; }

struct kernel_copy_case {
    const char* name;
    uint32_t kind;
    uint32_t sectors;
    // Makes the populated volume at the start of `image` (`work` is a scratch directory);
    // returns what failed, or "".
    std::string (*make)(const std::string& work, const std::string& image);
    // The checker's verdict on the copy at `image`; `why` gets its report.
    bool (*clean)(const std::string& image, std::string& why);
    uint32_t destCluster = 0; // FAT: the new cluster size; 0: the planner's choice
};
void PrintTo(const kernel_copy_case& c, std::ostream* os) { *os << c.name; }

std::string make_fat(const std::string& work, const std::string& image, uint32_t kind, uint32_t sectors,
                     uint32_t cluster)
{
    fixture::make_image(image, sectors);
    if (!fixture::run(fatvolume::mkfs_command(kind, cluster, image)).ok())
        return "mkfs.fat";
    fatvolume::populate(image, 0, work + "/tree", true);
    return ::testing::Test::HasFatalFailure() ? "populate" : "";
}

std::string make_fat32(const std::string& work, const std::string& image)
{
    return make_fat(work, image, FS_FAT32, 140000, 1);
}

std::string make_fat16(const std::string& work, const std::string& image)
{
    return make_fat(work, image, FS_FAT16, 40960, 4);
}

std::string make_ext3(const std::string& work, const std::string& image)
{
    const std::string tree = work + "/tree";
    ext2test::make_tree(tree);
    if (!fixture::run("head -c 3000000 /dev/urandom > " + q(tree + "/data.bin")).ok())
        return "data file";
    ext2test::make_volume(image, "-t ext3 -b 4096 -I 128 -O ^resize_inode,^dir_index", 32768, tree);
    return ::testing::Test::HasFatalFailure() ? "mke2fs" : "";
}

std::string make_reiserfs(const std::string&, const std::string& image)
{
    reiserfstest::make_volume(image, 64);
    if (::testing::Test::HasFatalFailure())
        return "mkreiserfs";
    reiserfstest::build_tree(image);
    reiserfstest::build_files(image, 200);
    fixture::run("yes Yes | reiserfsck --rebuild-tree -q -y " + q(image) + " >/dev/null 2>&1");
    return reiserfstest::reiserfsck_clean(image) ? "" : "reiserfsck after the rebuild";
}

// Files of 300 KB with every other one emptied and a file of 2 MB written into their
// holes, so that the data lies in many runs between the MFT's clusters.
std::string make_ntfs(const std::string& work, const std::string& image)
{
    fixture::make_image(image, 65536);
    if (!fixture::run("mkntfs -F -Q -q -c 4096 " + q(image) + " >/dev/null 2>&1").ok())
        return "mkntfs";
    const auto put = [&](const std::string& name, uint32_t bytes) {
        const std::string data = work + "/" + name;
        return fixture::run("head -c " + std::to_string(bytes) + " /dev/urandom > " + q(data) + " && ntfscp -f " +
                            q(image) + " " + q(data) + " /" + name + " >/dev/null 2>&1")
            .ok();
    };
    for (int i = 0; i < 12; ++i)
        if (!put("f" + std::to_string(i), 300000))
            return "ntfscp";
    for (int i = 1; i < 12; i += 2) {
        const uint32_t inode = ntfstools::inode_of(image, "/f" + std::to_string(i));
        if (!inode || !fixture::run("ntfstruncate " + q(image) + " " + std::to_string(inode) + " 0 >/dev/null 2>&1").ok())
            return "ntfstruncate";
    }
    return put("big", 2000000) ? "" : "ntfscp";
}

bool command_clean(const std::string& command, std::string& why)
{
    auto r = fixture::run(command + " 2>&1");
    why = r.out;
    return r.ok();
}
bool fsck_fat(const std::string& image, std::string& why) { return command_clean("fsck.fat -n " + q(image), why); }
bool fsck_ext(const std::string& image, std::string& why) { return command_clean("e2fsck -fn " + q(image), why); }
bool fsck_reiserfs(const std::string& image, std::string& why) { return reiserfstest::reiserfsck_clean(image, &why); }
bool fsck_ntfs(const std::string& image, std::string& why) { return ntfstools::ntfsfix_clean(image, why); }

const kernel_copy_case kernel_copy_cases[] = {
    {"Fat32", FS_FAT32, 140000, make_fat32, fsck_fat},
    {"Fat16ClustersMerged", FS_FAT16, 40960, make_fat16, fsck_fat, 8},
    {"Ext3", FS_EXT3, 65536, make_ext3, fsck_ext},
    {"ReiserFS", FS_REISERFS, 131072, make_reiserfs, fsck_reiserfs},
    {"Ntfs", FS_NTFS, 65536, make_ntfs, fsck_ntfs},
};

class CopyInKernel : public ::testing::TestWithParam<kernel_copy_case> {
protected:
    static void SetUpTestSuite()
    {
        RegisterNoFSProcessor();
        RegisterFAT16Processor();
        RegisterFAT32Processor();
        RegisterExt2fsProcessor();
        RegisterExt3fsProcessor();
        RegisterReiserFSProcessor();
        RegisterNTFSProcessor();
    }
    // Copies the volume of `src` to the same place of `dst`, between the two disks given.
    static void copy(simpledisk* from, simpledisk* to, const kernel_copy_case& c, PartitionInfo& made)
    {
        PartitionInfo source = place_record(from, 0, c.sectors, c.kind, false);
        made = place_record(to, 0, c.sectors, 0, false);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = c.kind;
        p.blockSize = static_cast<uint8_t>(c.destCluster);
        uint8_t touched = 0;
        ErrorRecord* e = CopyPartition(&made, &source, &p, &touched);
        ASSERT_EQ(nullptr, e) << e->text();
    }
    fixture::temp_dir dir;
};

TEST_P(CopyInKernel, WritesWhatTheSectorIOWrites)
{
    const kernel_copy_case& c = GetParam();
    for (const char* tool : {"mkfs.fat", "mcopy", "fsck.fat", "mke2fs", "e2fsck", "mkreiserfs", "reiserfsck", "mkntfs",
                             "ntfscp", "ntfsinfo", "ntfstruncate", "ntfsfix", "cmp"})
        REQUIRE_TOOL(tool);
    const std::string src = dir.file("src.img"), plain = dir.file("plain.img"), kernel = dir.file("kernel.img");
    const std::string failed = c.make(dir.file(""), src);
    ASSERT_EQ("", failed);
    fixture::make_image(plain, c.sectors);
    fixture::make_image(kernel, c.sectors);
    const auto clock = resizer::FSProcessor::SetClock(fixed_clock);

    PartitionInfo throughSectorIO{}, inKernel{};
    uint64_t sectorIORead = 0;
    {
        testdisk::image_disk from(src, 512, false), to(plain);
        copy(&from, &to, c, throughSectorIO);
        sectorIORead = from.device().count_sectors(DISK_OP_READ);
    }
    counting_disk from;
    ::image_disk to;
    // The geometry of the processors' test disk, which the boot sectors carry.
    ASSERT_TRUE(from.open(src, false, 512, 63, 254));
    ASSERT_TRUE(to.open(kernel, true, 512, 63, 254));
    copy(&from, &to, c, inKernel);
    resizer::FSProcessor::SetClock(clock);
    ASSERT_FALSE(HasFatalFailure());

    auto same = fixture::run("cmp " + q(plain) + " " + q(kernel) + " 2>&1 | head -5");
    EXPECT_TRUE(same.ok() && same.out.empty()) << "the copies differ: " << same.out;
    std::string why;
    EXPECT_TRUE(c.clean(kernel, why)) << why;
    EXPECT_LE(from.readIntoMemory.load() + 1000, sectorIORead)
        << from.readIntoMemory.load() << " sectors were read into memory, " << sectorIORead
        << " through the sector I/O";
    EXPECT_EQ(0u, from.sectors_written);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyInKernel, ::testing::ValuesIn(kernel_copy_cases),
                         [](const ::testing::TestParamInfo<kernel_copy_case>& i) { return std::string(i.param.name); });

} // namespace
