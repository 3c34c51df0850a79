// The quick search's reader: every piece comes back holding its own sectors, in the order
// asked; a piece whose sectors all lie in a piece asked after it is copied out of that
// one, not read, and one that lies in a piece asked before it is read itself.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/image_disk.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"
#include "undelete/batch_reader.h"

namespace {

constexpr uint32_t SECTORS = 4096;

struct ask {
    uint32_t lba, count;
};

struct batch_case {
    const char* name;
    std::vector<ask> asks;
    uint64_t reads; // the kernel's reads the pieces took
};

std::string case_name(const ::testing::TestParamInfo<batch_case>& info) { return info.param.name; }
void PrintTo(const batch_case& c, std::ostream* os) { *os << c.name; }

class BatchReader : public table_test::ComputerTest, public ::testing::WithParamInterface<batch_case> {
protected:
    void SetUp() override
    {
        start(0);
        fixture::make_numbered_image(path, SECTORS);
        disk = std::make_unique<image_disk>();
        ASSERT_TRUE(disk->open(path, false, 512, 63, 254));
        disk->advise_uncached(true);
    }
    void TearDown() override
    {
        disk.reset();
        table_test::ComputerTest::TearDown();
    }
    std::unique_ptr<image_disk> disk;
};

TEST_P(BatchReader, PiecesHoldTheirOwnSectorsAndThoseInsideALaterPieceAreNotRead)
{
    batch_reader reader(16, 8192);
    if (!reader.usable() || !reader.begin(disk.get()))
        GTEST_SKIP() << "no asynchronous reads past the cache here";
    const std::vector<ask>& asks = GetParam().asks;
    for (const ask& a : asks)
        reader.ask(a.lba, a.count, true);
    for (size_t i = 0; i < asks.size(); ++i) {
        batch_reader::piece& p = reader.take(0);
        ASSERT_TRUE(p.read) << "piece " << i;
        // Widened to the alignment, the piece still holds the sectors asked.
        EXPECT_LE(p.lba, asks[i].lba);
        EXPECT_GE(uint64_t(p.lba) + p.count, uint64_t(asks[i].lba) + asks[i].count);
        for (uint32_t k = 0; k < p.count; ++k) {
            uint32_t stamp = 0;
            std::memcpy(&stamp, p.bytes + size_t(k) * 512, 4);
            EXPECT_EQ(stamp, p.lba + k) << "piece " << i << ", sector " << k;
        }
        reader.release();
    }
    reader.end();
    EXPECT_EQ(reader.reads(), GetParam().reads);
}

// The tests of a place look 64 KiB on (sector 128 from one at 0), into the first 4 KiB
// of a place two tracks on (126).
INSTANTIATE_TEST_SUITE_P(Asks, BatchReader,
                         ::testing::Values(batch_case{"InsideALaterPiece", {{0, 8}, {128, 2}, {120, 16}}, 2},
                                           batch_case{"InsideAnEarlierPiece", {{120, 16}, {128, 2}}, 2},
                                           batch_case{"InsideALaterPieceItselfInsideALaterOne",
                                                      {{128, 2}, {124, 8}, {120, 16}}, 1},
                                           batch_case{"Apart", {{128, 2}, {200, 8}, {1000, 2}}, 3}),
                         case_name);

} // namespace
