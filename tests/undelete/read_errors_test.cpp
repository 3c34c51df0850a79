// A bad sector met by the thorough search while its reader reads ahead: the I/O-error
// question is asked once for it, on the search's own thread, and the answer (skip, skip
// all, give up, a retry that reads) passes the sector over or reads it as the disk's
// sector I/O always did; the search then finds what it finds on the sound disk. The bad
// sectors lie in chunks the reader is asked for before the search tests them: inside a
// chunk, and in the piece after a chunk, which the tests of that chunk's last sectors
// look into before it is tested as the next chunk's first piece. Whether the reader
// thread or the search meets the error first, the answers must come out the same.
//
// The quick search reads the test sectors of candidates close together in one span,
// straight from the device: a bad sector in such a span that no candidate's tests look
// at is never asked about, and one they look at is asked about as before.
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

// The disk of 24576 sectors, with a FAT volume at 12288 and an ext2 volume at 16384, on a
// disk whose reads can be made to fail.
class BadSectors : public search_test::SearchFixture<undelete_class> {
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
    std::vector<std::pair<uint32_t, uint32_t>> search_whole_disk(bool thorough = true)
    {
        search.thorough = thorough;
        search.regions = {{disk->disk_number, 1, SECTORS - 1}};
        search.start_search(&search, 1);
        loop.run_all();
        EXPECT_FALSE(search.searching());
        if (thorough) {
            EXPECT_EQ(search.tested(), SECTORS - 1u);
        }
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const found_partition& f : search.finds)
            out.push_back({f.start, f.kind});
        return out;
    }
    static constexpr uint32_t SECTORS = 24576;
    faulty_disk* disk = nullptr;
};

class ReadErrors : public BadSectors, public ::testing::WithParamInterface<read_error_case> {};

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

// The quick search's candidates 1008 and 1071 (the heads 0 and 1 of a 16-head cylinder)
// have their tests' sectors (0 to 7, 16 to 23 and 128 to 135 from each) read in one span
// from 1008 to 1207.
struct quick_read_error_case {
    const char* name;
    uint32_t bad;
    std::vector<uint32_t> questions;
};

std::string quick_case_name(const ::testing::TestParamInfo<quick_read_error_case>& info) { return info.param.name; }
void PrintTo(const quick_read_error_case& c, std::ostream* os) { *os << c.name; }

class QuickReadErrors : public BadSectors, public ::testing::WithParamInterface<quick_read_error_case> {};

TEST_P(QuickReadErrors, OnlyASectorATestLooksAtIsAskedAbout)
{
    const std::vector<std::pair<uint32_t, uint32_t>> sound = search_whole_disk(false);
    ASSERT_EQ(sound, (std::vector<std::pair<uint32_t, uint32_t>>{{12288, FS_FAT16}, {16384, FS_EXT2}}));
    ASSERT_TRUE(asked.sectors.empty());

    disk->add_fault(bad(GetParam().bad));
    asked.answers = {IO_SKIP_ALL};
    EXPECT_EQ(search_whole_disk(false), sound);
    EXPECT_EQ(asked.sectors, GetParam().questions);
}

INSTANTIATE_TEST_SUITE_P(Spans, QuickReadErrors,
                         ::testing::Values(quick_read_error_case{"BetweenTheTestedSectors", 1050, {}},
                                           quick_read_error_case{"InATestedSector", 1025, {1025}}),
                         quick_case_name);

} // namespace
