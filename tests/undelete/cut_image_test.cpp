// The thorough search of an image file cut short under the open disk: the sectors past
// the cut, which the reader's threads cannot read, are read through the disk's sector I/O
// instead. The I/O-error question is asked on the search's thread, once for each sector,
// also for the sectors after a chunk that the tests of its last sectors look into before
// they are tested as the next chunk; the finds stay. A read-only block device is read as
// an image file is, and finds the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <thread>

#include "engine/computer.h"
#include "engine/disk_hooks.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/linux_disk.h"
#include "engine/records.h"
#include "tests/engine/loop_attach.h"
#include "tests/engine/table_helpers.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

using search_test::asked;

using find_list = std::vector<std::pair<uint32_t, uint32_t>>;

// An image with a FAT12 and an ext2 volume past its first 6 MiB, random data in the MiB
// before `data_end`, and nothing else.
class CutImage : public search_test::SearchFixture<undelete_class> {
protected:
    void make(uint32_t sectors, uint32_t data_end)
    {
        fixture::make_image(path, sectors);
        fixture::sfdisk_apply(path, "label: dos\n");
        fixture::mkfs_into(path, 12288, 4096, "mkfs.vfat -F 12");
        fixture::mkfs_into(path, 16384, 4096, "mkfs.ext2 -q -F -b 1024");
        std::mt19937 random(7);
        std::vector<uint8_t> noise(1 << 20);
        for (uint8_t& b : noise)
            b = uint8_t(random());
        fixture::write_bytes(path, uint64_t(data_end) * 512 - noise.size(), noise);
        this->sectors = sectors;
    }
    find_list search_whole_disk(stddisk* d)
    {
        search.thorough = 1;
        search.regions = {{d->disk_number, 1, sectors - 1}};
        search.start_search(&search, 1);
        loop.run_all();
        EXPECT_FALSE(search.searching());
        EXPECT_EQ(search.tested(), sectors - 1u);
        find_list out;
        for (const found_partition& f : search.finds)
            out.push_back({f.start, f.kind});
        return out;
    }
    uint32_t sectors = 0;
};

const find_list sound = {{12288, FS_FAT16}, {16384, FS_EXT2}};

// A block device set up for reading only, as a write-protected disk, is searched too.
TEST_F(CutImage, AReadOnlyLoopDeviceFindsWhatTheImageHolds)
{
    make(24576, 24576);
    attached_loop loop_device(path, "-r");
    if (loop_device.device.empty())
        GTEST_SKIP() << loop_device.why_not;
    bool ok = false;
    auto* device = new disk_u(loop_device.device, ok, nullptr, true);
    device->computer = computer;
    computer->disks.append(device);
    ASSERT_TRUE(ok);
    scan_all_tables(computer);
    EXPECT_EQ(search_whole_disk(device), sound);
    delete device; // before the loop device goes
}

struct cut_case {
    const char* name;
    uint32_t sectors;        // of the image when the disk is opened
    uint32_t cut;            // the sectors left in the file after
    std::vector<int> answers;
    std::vector<uint32_t> questions; // the sectors asked about, in order
};

std::string case_name(const ::testing::TestParamInfo<cut_case>& info) { return info.param.name; }
void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

// 1 MiB chunks of 2048 sectors: 24576 ends the twelfth, off a page boundary 24573 lies in
// its last page.
std::vector<cut_case> cut_cases()
{
    return {
        {"CutInsideTheLastPageOfAChunk", 24576, 24573, {IO_SKIP, IO_SKIP, IO_SKIP}, {24573, 24574, 24575}},
        {"CutInTheSectorsAfterAChunk", 24579, 24576, {IO_SKIP, IO_SKIP, IO_SKIP}, {24576, 24577, 24578}},
        {"SkipAllAsksForTheFirstOnly", 24579, 24576, {IO_SKIP_ALL}, {24576}},
    };
}

class CutShort : public CutImage, public ::testing::WithParamInterface<cut_case> {
protected:
    void SetUp() override
    {
        CutImage::SetUp();
        if (IsSkipped())
            return;
        make(GetParam().sectors, GetParam().cut);
        disk = new image_disk;
        ASSERT_TRUE(table_test::attach(computer, disk, path, false, 254));
        asked = {};
        set_io_error_hook(search_test::answer_question);
    }
    void TearDown() override
    {
        set_io_error_hook(nullptr);
        CutImage::TearDown();
    }
    image_disk* disk = nullptr;
};

TEST_P(CutShort, TheSectorsPastTheCutAreAskedAboutOnceOnTheSearchThread)
{
    ASSERT_EQ(search_whole_disk(disk), sound);
    ASSERT_TRUE(asked.sectors.empty());

    ASSERT_EQ(::truncate(path.c_str(), off_t(GetParam().cut) * 512), 0);
    asked.answers = GetParam().answers;
    EXPECT_EQ(search_whole_disk(disk), sound);
    EXPECT_EQ(asked.sectors, GetParam().questions);
    for (std::thread::id id : asked.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(asked.answers.empty()) << "answers left over";
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutShort, ::testing::ValuesIn(cut_cases()), case_name);

} // namespace
