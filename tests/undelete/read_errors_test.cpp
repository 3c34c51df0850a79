// A bad sector met by the thorough search while its reader reads ahead: the I/O-error
// question is asked once for it, on the search's own thread, and the answer (skip, skip
// all, give up, a retry that reads) passes the sector over or reads it as the disk's
// sector I/O always did; the search then finds what it finds on the sound disk. The bad
// sectors lie in chunks the reader is asked for before the search tests them: inside a
// chunk, and in the piece after a chunk, which the tests of that chunk's last sectors
// look into before it is tested as the next chunk's first piece. Whether the reader
// thread or the search meets the error first, the answers must come out the same.
#include <gtest/gtest.h>

#include <thread>

#include "engine/computer.h"
#include "engine/disk_hooks.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/records.h"
#include "tests/engine/table_helpers.h"
#include "tests/undelete/search_helpers.h"
#include "undelete/undelete.h"

namespace {

using search_test::asked;

// 1 MiB chunks of 2048 sectors, read in pieces of 512: sector 5000 lies inside the chunk
// from 4096, sector 6144 begins the chunk after it.
constexpr uint32_t INSIDE_A_CHUNK = 5000, AFTER_A_CHUNK = 6144, LATER = 9000;

struct read_error_case {
    const char* name;
    std::vector<disk_fault> faults;
    std::vector<int> answers;
    std::vector<uint32_t> questions; // the sectors asked about, in order
    bool heals = false;              // a retry reads the sector
};

std::string case_name(const ::testing::TestParamInfo<read_error_case>& info) { return info.param.name; }
void PrintTo(const read_error_case& c, std::ostream* os) { *os << c.name; }

// A fault on every read that touches the sector.
disk_fault bad(uint32_t lba) { return {DISK_OP_READ, lba, 0, 0}; }

std::vector<read_error_case> cases()
{
    return {
        {"SkippedInsideAChunk", {bad(INSIDE_A_CHUNK)}, {IO_SKIP}, {INSIDE_A_CHUNK}},
        {"SkippedInThePieceAfterAChunk", {bad(AFTER_A_CHUNK)}, {IO_SKIP}, {AFTER_A_CHUNK}},
        {"GivenUpIsPassedOver", {bad(INSIDE_A_CHUNK)}, {IO_GIVE_UP}, {INSIDE_A_CHUNK}},
        {"RetriedAndRead", {bad(INSIDE_A_CHUNK)}, {IO_RETRY}, {INSIDE_A_CHUNK}, true},
        {"RetriedTwiceThenSkipped", {bad(INSIDE_A_CHUNK)}, {IO_RETRY, IO_RETRY, IO_SKIP},
         {INSIDE_A_CHUNK, INSIDE_A_CHUNK, INSIDE_A_CHUNK}},
        {"SkipAllAsksForTheFirstOnly", {bad(INSIDE_A_CHUNK), bad(AFTER_A_CHUNK), bad(LATER)}, {IO_SKIP_ALL},
         {INSIDE_A_CHUNK}},
        {"EachBadSectorAskedOnce", {bad(INSIDE_A_CHUNK), bad(AFTER_A_CHUNK), bad(LATER)},
         {IO_SKIP, IO_SKIP, IO_SKIP}, {INSIDE_A_CHUNK, AFTER_A_CHUNK, LATER}},
    };
}

class ReadErrors : public search_test::SearchFixture<undelete_class>,
                   public ::testing::WithParamInterface<read_error_case> {
protected:
    void SetUp() override
    {
        SearchFixture::SetUp();
        if (IsSkipped())
            return;
        fixture::make_image(path, SECTORS);
        fixture::sfdisk_apply(path, "label: dos\n");
        // Both volumes lie past the bad sectors: their probes never read one.
        fixture::mkfs_into(path, 12288, 4096, "mkfs.vfat -F 12");
        fixture::mkfs_into(path, 16384, 4096, "mkfs.ext2 -q -F -b 1024");
        disk = new faulty_disk;
        ASSERT_TRUE(table_test::attach(computer, disk, path, false, 254));
        asked = {};
        set_io_error_hook(search_test::answer_question);
    }
    void TearDown() override
    {
        set_io_error_hook(nullptr);
        table_test::ComputerTest::TearDown();
    }
    std::vector<std::pair<uint32_t, uint32_t>> search_whole_disk()
    {
        search.thorough = 1;
        search.regions = {{disk->disk_number, 1, SECTORS - 1}};
        search.start_search(&search, 1);
        loop.run_all();
        EXPECT_FALSE(search.searching());
        EXPECT_EQ(search.tested(), SECTORS - 1u);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const found_partition& f : search.finds)
            out.push_back({f.start, f.kind});
        return out;
    }
    static constexpr uint32_t SECTORS = 24576;
    faulty_disk* disk = nullptr;
};

TEST_P(ReadErrors, TheQuestionIsAskedOnceOnTheSearchThreadAndTheFindsStay)
{
    const std::vector<std::pair<uint32_t, uint32_t>> sound = search_whole_disk();
    ASSERT_EQ(sound, (std::vector<std::pair<uint32_t, uint32_t>>{{12288, FS_FAT16}, {16384, FS_EXT2}}));
    ASSERT_TRUE(asked.sectors.empty());

    for (const disk_fault& f : GetParam().faults)
        disk->add_fault(f);
    asked.answers = GetParam().answers;
    asked.heals = GetParam().heals ? disk : nullptr;
    EXPECT_EQ(search_whole_disk(), sound);
    EXPECT_EQ(asked.sectors, GetParam().questions);
    for (std::thread::id id : asked.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(asked.answers.empty()) << "answers left over";
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadErrors, ::testing::ValuesIn(cases()), case_name);

} // namespace
