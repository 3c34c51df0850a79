// The thorough search's reader: with any number of threads, the pieces come back in the
// order asked, each holding its own sectors, and the work given for every piece has run
// on each piece a thread read, its notes left in the piece. A piece no thread may read
// (asked so, as sector 0 under the overlay is) and every piece of a disk that allows no
// reads beside its other calls come back unread and without notes: the search reads
// those itself, where the I/O-error question is, and notes them itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/image_disk.h"
#include "tests/engine/table_helpers.h"
#include "tests/fixture/image.h"
#include "undelete/piece_reader.h"

namespace {

constexpr uint32_t SECTORS = 8192, PIECE = 64, SLOTS = 8;

// The image read only through the disk's sector I/O.
class serial_disk : public image_disk {
public:
    bool concurrent_reads() const override { return false; }
};

struct reader_case {
    const char* name;
    uint32_t threads;
    bool concurrent; // the disk allows reads beside its other calls
};

std::string case_name(const ::testing::TestParamInfo<reader_case>& info) { return info.param.name; }
void PrintTo(const reader_case& c, std::ostream* os) { *os << c.name; }

// The work: the stamp of the piece's first sector and its sector count into the notes.
void note_first_stamp(piece_reader::piece& p, const void* context)
{
    std::memcpy(&p.notes[0], p.bytes, 4);
    p.notes[1] = p.count;
    static_cast<std::atomic<uint32_t>*>(const_cast<void*>(context))->fetch_add(1);
}

class PieceReader : public table_test::ComputerTest, public ::testing::WithParamInterface<reader_case> {
protected:
    void SetUp() override
    {
        start(0);
        fixture::make_numbered_image(path, SECTORS);
        disk.reset(GetParam().concurrent ? new image_disk : new serial_disk);
        ASSERT_TRUE(disk->open(path, false, 512, 63, 254));
    }
    void TearDown() override
    {
        disk.reset();
        table_test::ComputerTest::TearDown();
    }
    std::unique_ptr<image_disk> disk;
};

TEST_P(PieceReader, PiecesComeBackInOrderAndThoseAThreadReadCarryTheirNotes)
{
    piece_reader reader(SLOTS, PIECE * 512, 2, GetParam().threads);
    ASSERT_TRUE(reader.usable());
    std::atomic<uint32_t> worked{0};
    reader.begin(disk.get(), note_first_stamp, &worked);
    EXPECT_EQ(reader.threaded(), GetParam().concurrent);
    // Every fifth piece no thread may read.
    auto threads_may = [](uint32_t lba) { return lba / PIECE % 5 != 4; };
    uint32_t asked = 0, read = 0;
    for (uint32_t next = 0; next < SECTORS;) {
        if (asked < SECTORS && reader.free_slots()) {
            while (asked < SECTORS && reader.free_slots()) {
                reader.ask(asked, PIECE, threads_may(asked));
                asked += PIECE;
            }
            // Time for the threads to begin the pieces, before the search claims them.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const piece_reader::piece& p = reader.take(0);
        ASSERT_EQ(p.lba, next);
        ASSERT_EQ(p.count, PIECE);
        const bool by_thread = GetParam().concurrent && threads_may(next);
        // A thread may find a piece claimed by the search before it began it: then the
        // search reads it, never both.
        if (!by_thread) {
            EXPECT_FALSE(p.read) << "piece at " << next;
        }
        EXPECT_EQ(p.noted, p.read) << "piece at " << next;
        if (p.read) {
            ++read;
            for (uint32_t i = 0; i < PIECE; ++i) {
                uint32_t stamp = 0;
                std::memcpy(&stamp, p.bytes + size_t(i) * 512, 4);
                ASSERT_EQ(stamp, next + i);
            }
            EXPECT_EQ(p.notes[0], next);
            EXPECT_EQ(p.notes[1], PIECE);
        }
        reader.release();
        next += PIECE;
    }
    reader.end();
    EXPECT_EQ(worked.load(), read);
    if (GetParam().concurrent)
        EXPECT_GT(read, 0u);
    else
        EXPECT_EQ(read, 0u);
}

INSTANTIATE_TEST_SUITE_P(Readers, PieceReader,
                         ::testing::Values(reader_case{"OneThread", 1, true}, reader_case{"TwoThreads", 2, true},
                                           reader_case{"FourThreads", 4, true},
                                           reader_case{"NoConcurrentReads", 2, false}),
                         case_name);

} // namespace
