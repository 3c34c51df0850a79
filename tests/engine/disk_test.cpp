// Sector I/O of the disk classes over image files: the whole transfer first, then sector
// by sector with the I/O-error question and its answers; zero fill of passed-over
// sectors; writes that fail are never reported as done; the overlay redirect of sector
// 0; statistics; the speed measurement; the shared scratch buffer; disk lists; the
// defaults of the disk call-back table; and the fault layer's bad, bad-for-writing and
// passed-over sectors, its written set, cancel hook and request log.
#include <ostream>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "engine/disk.h"
#include "engine/disk_hooks.h"
#include "engine/image_disk.h"
#include "engine/ptable.h"
#include "tests/fixture/image.h"

namespace {

// An image whose sector n is filled with the byte (n + 1) & 0xFF.
std::string patterned_image(fixture::temp_dir& dir, uint32_t sectors)
{
    std::string path = dir.file("disk.img");
    fixture::make_image(path, sectors);
    std::vector<uint8_t> bytes(size_t(sectors) * 512);
    for (uint32_t s = 0; s < sectors; ++s)
        std::memset(bytes.data() + size_t(s) * 512, int((s + 1) & 0xFF), 512);
    fixture::write_bytes(path, 0, bytes);
    return path;
}

struct aligned_buffer {
    explicit aligned_buffer(size_t sectors) : p(static_cast<uint8_t*>(std::aligned_alloc(512, sectors * 512))) {}
    ~aligned_buffer() { std::free(p); }
    uint8_t* p;
};

// The scripted answers of the I/O-error question, and the questions asked.
std::vector<int> answers;
std::vector<uint32_t> asked;
int scripted_answer(uint32_t, uint32_t, uint32_t sector)
{
    asked.push_back(sector);
    if (answers.empty())
        return IO_GIVE_UP;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
}

class DiskIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = patterned_image(dir, 200);
        ASSERT_TRUE(disk.open(path));
        answers.clear();
        asked.clear();
        set_io_error_hook(scripted_answer);
    }
    void TearDown() override { set_io_error_hook(nullptr); }
    fixture::temp_dir dir;
    std::string path;
    faulty_disk disk;
};

TEST(DiskHooks, DefaultsWithoutHandlers)
{
    set_io_error_hook(nullptr);
    EXPECT_EQ(call_io_error_hook(1, 2, 3), IO_GIVE_UP);
    EXPECT_EQ(call_volume_busy_hook(nullptr, 0, nullptr), 1);
    call_volume_state_hook(nullptr, 1, 2); // nothing happens
    EXPECT_EQ(call_flag_query_hook(0), 0);
    EXPECT_EQ(call_flag_query_hook(7), 7);
    EXPECT_EQ(get_volume_progress()->done, 0u);
    EXPECT_EQ(get_volume_progress()->total, 0u);
    set_io_error_hook(scripted_answer);
    EXPECT_EQ(get_io_error_hook(), &scripted_answer);
    set_io_error_hook(nullptr);
    EXPECT_EQ(get_io_error_hook(), nullptr);
}

TEST_F(DiskIo, OpensImageWithSizeAndGeometry)
{
    EXPECT_EQ(disk.last_sector, 199u);
    EXPECT_EQ(disk.geometry.sector, 63);
    EXPECT_EQ(disk.geometry.head, 15);
    EXPECT_EQ(disk.geometry.cylinder, 0u);
    EXPECT_TRUE(disk.usable);
    EXPECT_TRUE(disk.writable());
    EXPECT_TRUE(disk.has_tables());
}

TEST_F(DiskIo, WholeTransferInOneDeviceCall)
{
    aligned_buffer buf(100);
    uint32_t done = 0;
    ASSERT_TRUE(disk.sector_io(DISK_OP_READ, 10, buf.p, 100, done));
    EXPECT_EQ(done, 100u);
    ASSERT_EQ(disk.log().size(), 1u);
    EXPECT_EQ(buf.p[0], 11);
    EXPECT_EQ(buf.p[99 * 512], 110);
    EXPECT_EQ(disk.sectors_read, 100u);
}

// A bad sector inside a 100-sector read, under each answer of the question.
struct answer_case {
    const char* name;
    std::vector<int> script;
    bool result;
    uint32_t done;
    size_t questions;
};
// Names the case in test output (instead of its bytes).
void PrintTo(const answer_case& c, std::ostream* os) { *os << c.name; }

class DiskAnswers : public DiskIo, public ::testing::WithParamInterface<answer_case> {};

TEST_P(DiskAnswers, BadSectorInLongRead)
{
    const answer_case& c = GetParam();
    disk.add_fault({DISK_OP_READ, 50, 0, 1}); // the first access that touches 50 fails
    disk.add_fault({DISK_OP_READ, 60, 0, 0}); // 60 never reads
    answers = c.script;
    aligned_buffer buf(100);
    std::memset(buf.p, 0xEE, 100 * 512);
    uint32_t done = 0;
    EXPECT_EQ(disk.sector_io(DISK_OP_READ, 10, buf.p, 100, done), c.result);
    EXPECT_EQ(done, c.done);
    EXPECT_EQ(asked.size(), c.questions);
    if (c.result) {
        // Sector 60 was passed over: zeros. Sector 50 read on its single-sector retry.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(buf.p[50 * 512 + i], 0) << i;
        EXPECT_EQ(buf.p[40 * 512], 51);
        EXPECT_EQ(buf.p[99 * 512], 110);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DiskAnswers,
                         ::testing::Values(
                             // Give up at the first question: the call fails.
                             answer_case{"give_up", {IO_GIVE_UP}, false, 50, 1},
                             // Skip: 60 is passed over, the call succeeds.
                             answer_case{"skip", {IO_SKIP}, true, 100, 1},
                             // Skip all: one question, then the flag holds.
                             answer_case{"skip_all", {IO_SKIP_ALL}, true, 100, 1},
                             // Retry twice, then skip.
                             answer_case{"retry", {IO_RETRY, IO_RETRY, IO_SKIP}, true, 100, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiskIo, SkipAllIsRememberedForTheDisk)
{
    disk.add_fault({DISK_OP_READ, 5, 0, 0});
    disk.add_fault({DISK_OP_READ, 7, 0, 0});
    answers = {IO_SKIP_ALL};
    aligned_buffer buf(10);
    uint32_t done = 0;
    EXPECT_TRUE(disk.sector_io(DISK_OP_READ, 0, buf.p, 10, done));
    EXPECT_TRUE(disk.ignore_errors);
    EXPECT_TRUE(disk.sector_io(DISK_OP_READ, 0, buf.p, 10, done));
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(DiskIo, WithoutHandlerTheFirstBadSectorFails)
{
    set_io_error_hook(nullptr);
    disk.add_fault({DISK_OP_READ, 3, 0, 0});
    aligned_buffer buf(10);
    uint32_t done = 0;
    EXPECT_FALSE(disk.sector_io(DISK_OP_READ, 0, buf.p, 10, done));
    EXPECT_EQ(done, 3u);
}

TEST_F(DiskIo, FailedWriteIsNeverReportedAsDone)
{
    // Skipping is for reads: a write sector that did not reach the disk fails the
    // call, under "skip" and under "ignore all" alike, and the rest is still written.
    disk.add_fault({DISK_OP_WRITE, 4, 0, 0});
    for (int answer : {IO_SKIP, IO_SKIP_ALL}) {
        answers = {answer};
        aligned_buffer buf(8);
        std::memset(buf.p, 0xAB, 8 * 512);
        uint32_t done = 0;
        EXPECT_FALSE(disk.sector_io(DISK_OP_WRITE, 0, buf.p, 8, done)) << answer;
        EXPECT_EQ(done, 7u);
        EXPECT_GE(disk.write_errors, 1u);
        EXPECT_EQ(disk.last_write_error, 4u);
        EXPECT_EQ(fixture::read_bytes(path, 7 * 512, 1)[0], 0xAB);
        EXPECT_EQ(fixture::read_bytes(path, 4 * 512, 1)[0], 5); // untouched
    }
    EXPECT_TRUE(disk.written);
    EXPECT_TRUE(any_disk_written());
}

TEST_F(DiskIo, WriteRetryThatSucceedsIsDone)
{
    disk.add_fault({DISK_OP_WRITE, 2, 0, 2}); // whole write and first single try fail
    answers = {IO_RETRY};
    aligned_buffer buf(4);
    std::memset(buf.p, 0x42, 4 * 512);
    uint32_t done = 0;
    EXPECT_TRUE(disk.sector_io(DISK_OP_WRITE, 0, buf.p, 4, done));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(fixture::read_bytes(path, 2 * 512, 1)[0], 0x42);
}

TEST_F(DiskIo, StatisticsCountBeforeTheTransfer)
{
    disk.add_fault({DISK_OP_READ, 0, 0, 0});
    aligned_buffer buf(4);
    uint32_t done = 0;
    set_io_error_hook(nullptr);
    EXPECT_FALSE(disk.sector_io(DISK_OP_READ, 0, buf.p, 4, done));
    EXPECT_EQ(disk.sectors_read, 4u);
    EXPECT_EQ(disk.window_read, 4u);
    EXPECT_EQ(disk.sectors_written, 0u);
}

TEST_F(DiskIo, OverlayRedirectsSectorZero)
{
    disk.set_overlay_active(true);
    aligned_buffer buf(2);
    uint32_t done = 0;
    ASSERT_TRUE(disk.sector_io(DISK_OP_READ, 0, buf.p, 2, done));
    EXPECT_EQ(done, 2u); // every sector of the request
    EXPECT_EQ(disk.requests().size(), 1u) << "the redirect is part of the caller's request";
    EXPECT_EQ(buf.p[0], 2);   // sector 1 in place of sector 0
    EXPECT_EQ(buf.p[512], 2); // and sector 1 itself
    EXPECT_TRUE(disk.overlay_active());
    // A multi-sector write from 0 would put two sectors on sector 1: refused.
    EXPECT_FALSE(disk.sector_io(DISK_OP_WRITE, 0, buf.p, 2, done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(disk.sectors_written, 0u);
    std::memset(buf.p, 0x77, 512);
    ASSERT_TRUE(disk.sector_io(DISK_OP_WRITE, 0, buf.p, 1, done));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(fixture::read_bytes(path, 512, 1)[0], 0x77);
    EXPECT_EQ(fixture::read_bytes(path, 0, 1)[0], 1);
}

TEST_F(DiskIo, ReadOnlyImageRefusesWrites)
{
    faulty_disk ro;
    ASSERT_TRUE(ro.open(path, false));
    EXPECT_FALSE(ro.writable());
    aligned_buffer buf(1);
    uint32_t done = 0;
    EXPECT_FALSE(ro.sector_io(DISK_OP_WRITE, 0, buf.p, 1, done));
    EXPECT_EQ(fixture::read_bytes(path, 0, 1)[0], 1);
    EXPECT_TRUE(asked.empty()); // refused at once, not as a bad sector
    EXPECT_TRUE(ro.log().empty());
    EXPECT_EQ(ro.sectors_written, 0u);
}

TEST_F(DiskIo, BadSectorsFailThroughTheRetriesAndTheRequestIsLoggedOnce)
{
    disk.bad_sectors.insert(5);
    disk.bad_for_writing.insert(12);
    aligned_buffer buf(10);
    uint32_t done = 0;
    EXPECT_FALSE(disk.sector_io(DISK_OP_READ, 0, buf.p, 10, done));
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(asked, std::vector<uint32_t>{5});
    // One request; at the device the whole read, then sectors 0 to 5 one by one.
    ASSERT_EQ(disk.requests().size(), 1u);
    EXPECT_FALSE(disk.requests()[0].ok);
    EXPECT_EQ(disk.log().size(), 7u);
    // Sector 12 reads well and refuses writes; the sectors before it are written.
    EXPECT_TRUE(disk.sector_io(DISK_OP_READ, 10, buf.p, 4, done));
    std::memset(buf.p, 0x3C, 4 * 512);
    EXPECT_FALSE(disk.sector_io(DISK_OP_WRITE, 10, buf.p, 4, done));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(disk.written_sectors, (std::set<uint32_t>{10, 11}));
    EXPECT_EQ(fixture::read_bytes(path, 11 * 512, 1)[0], 0x3C);
    EXPECT_EQ(fixture::read_bytes(path, 12 * 512, 1)[0], 13);
    EXPECT_EQ(disk.count_requests(DISK_OP_WRITE), 1u);
    disk.clear_faults();
    EXPECT_TRUE(disk.sector_io(DISK_OP_WRITE, 10, buf.p, 4, done));
    EXPECT_EQ(fixture::read_bytes(path, 13 * 512, 1)[0], 0x3C);
}

TEST_F(DiskIo, PassedOverSectorsCountAsDoneAndOnlyTheCountTells)
{
    disk.passed_over = {4, 6};
    aligned_buffer buf(10);
    std::memset(buf.p, 0xEE, 10 * 512);
    uint32_t done = 0;
    ASSERT_TRUE(disk.sector_io(DISK_OP_READ, 0, buf.p, 10, done));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(disk.sectors_passed_over, 2u);
    for (uint32_t s = 0; s < 10; ++s)
        EXPECT_EQ(buf.p[s * 512 + 511], s == 4 || s == 6 ? 0 : s + 1) << s;
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(disk.log().size(), 1u) << "passed over in the access itself, no retry";
    // A write passes over the same sectors: they keep their bytes.
    std::memset(buf.p, 0x99, 10 * 512);
    ASSERT_TRUE(disk.sector_io(DISK_OP_WRITE, 0, buf.p, 10, done));
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(disk.sectors_passed_over, 4u);
    auto bytes = fixture::read_bytes(path, 0, 10 * 512);
    for (uint32_t s = 0; s < 10; ++s)
        EXPECT_EQ(bytes[s * 512], s == 4 || s == 6 ? s + 1 : 0x99) << s;
    EXPECT_EQ(disk.written_sectors.size(), 8u);
    EXPECT_EQ(disk.written_sectors.count(4), 0u);
}

TEST_F(DiskIo, CancelHookIsSetByAnAccessThatMovedASector)
{
    set_io_error_hook(nullptr);
    uint8_t cancel = 0;
    disk.cancel_after_transfer = &cancel;
    disk.passed_over.insert(20);
    disk.bad_sectors.insert(30);
    aligned_buffer buf(2);
    uint32_t done = 0;
    EXPECT_TRUE(disk.sector_io(DISK_OP_READ, 20, buf.p, 1, done));
    EXPECT_EQ(cancel, 0) << "a sector passed over moved nothing";
    EXPECT_FALSE(disk.sector_io(DISK_OP_READ, 30, buf.p, 1, done));
    EXPECT_EQ(cancel, 0);
    EXPECT_TRUE(disk.sector_io(DISK_OP_WRITE, 40, buf.p, 2, done));
    EXPECT_EQ(cancel, 1);
}

// Reads advised to be uncached go past the page cache where buffer and range allow it
// and through it where not; either way they read what the disk holds, also what was
// written through the cache just before.
TEST_F(DiskIo, UncachedReadsReadWhatWasWritten)
{
    disk.advise_uncached(true);
    aligned_buffer out(8), in(9);
    std::memset(out.p, 0xA5, 8 * 512);
    uint32_t done = 0;
    ASSERT_TRUE(disk.sector_io(DISK_OP_WRITE, 40, out.p, 8, done));
    ASSERT_TRUE(disk.sector_io(DISK_OP_READ, 40, in.p, 8, done));
    EXPECT_EQ(std::memcmp(in.p, out.p, 8 * 512), 0);
    // A buffer off the alignment, and a range that runs into untouched sectors.
    ASSERT_TRUE(disk.sector_io(DISK_OP_READ, 47, in.p + 1, 3, done));
    EXPECT_EQ(in.p[1], 0xA5);
    EXPECT_EQ(in.p[1 + 512], 49);
    EXPECT_EQ(in.p[1 + 2 * 512], 50);
    disk.advise_uncached(false);
    ASSERT_TRUE(disk.sector_io(DISK_OP_READ, 39, in.p, 2, done));
    EXPECT_EQ(in.p[0], 40);
    EXPECT_EQ(in.p[512], 0xA5);
}

TEST_F(DiskIo, TransfersPastTheEndFail)
{
    aligned_buffer buf(2);
    uint32_t done = 0;
    set_io_error_hook(nullptr);
    EXPECT_FALSE(disk.sector_io(DISK_OP_READ, 199, buf.p, 2, done));
    EXPECT_FALSE(disk.sector_io(DISK_OP_READ, 0xFFFFFFFFu, buf.p, 1, done));
}

TEST_F(DiskIo, QuietReadAsksNothingAndStopsAtTheFirstFailure)
{
    disk.add_fault({DISK_OP_READ, 3, 0, 0});
    aligned_buffer buf(8);
    EXPECT_FALSE(disk.read_quiet(0, buf.p, 8));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(disk.count_ops(DISK_OP_READ), 1u);
    EXPECT_TRUE(disk.read_quiet(4, buf.p, 4));
}

TEST_F(DiskIo, RereadRequestGoesToTheDevice)
{
    uint32_t done = 0;
    EXPECT_TRUE(disk.sector_io(DISK_OP_REREAD_TABLE, 0, nullptr, 0, done));
    EXPECT_EQ(disk.reread_count, 1u);
    disk.reread_fails = true;
    EXPECT_FALSE(disk.sector_io(DISK_OP_REREAD_TABLE, 0, nullptr, 0, done));
    EXPECT_EQ(disk.sectors_read + disk.sectors_written, 0u);
    // A refused re-read (a busy device) is reported and the disk stays "written", so
    // that the caller can still tell the kernel holds an old table.
    aligned_buffer buf(1);
    ASSERT_TRUE(disk.sector_io(DISK_OP_READ, 150, buf.p, 1, done));
    ASSERT_TRUE(disk.sector_io(DISK_OP_WRITE, 150, buf.p, 1, done));
    disk_list list;
    list.append(&disk);
    EXPECT_FALSE(reread_kernel_tables(&list));
    EXPECT_TRUE(disk.written);
    disk.reread_fails = false;
    EXPECT_TRUE(reread_kernel_tables(&list));
    EXPECT_FALSE(disk.written);
    list.unlink(&disk);
}

uint32_t fake_now = 1000;
uint32_t fake_clock() { return fake_now; }

TEST_F(DiskIo, SpeedMeasurement)
{
    set_disk_clock(fake_clock);
    aligned_buffer buf(100);
    uint32_t done = 0;
    EXPECT_TRUE(disk.speed_stop(true)); // no window open
    // 500 ms: too short, nothing recorded.
    disk.speed_start();
    disk.sector_io(DISK_OP_READ, 0, buf.p, 100, done);
    fake_now += 500;
    EXPECT_FALSE(disk.speed_stop(true));
    EXPECT_EQ(disk.speed, 1u);
    // 99 sectors in 1 s: too few.
    disk.speed_start();
    disk.sector_io(DISK_OP_READ, 0, buf.p, 99, done);
    fake_now += 1000;
    EXPECT_FALSE(disk.speed_stop(true));
    // A write in the window: true, nothing recorded.
    disk.speed_start();
    disk.sector_io(DISK_OP_WRITE, 150, buf.p, 1, done);
    fake_now += 1000;
    EXPECT_TRUE(disk.speed_stop(true));
    EXPECT_EQ(disk.speed, 1u);
    // 100 sectors in 1000 ms: 51200 bytes per second.
    disk.speed_start();
    disk.sector_io(DISK_OP_READ, 0, buf.p, 100, done);
    fake_now += 1000;
    EXPECT_TRUE(disk.speed_stop(true));
    EXPECT_EQ(disk.speed, 51200u);
    EXPECT_EQ(disk.window_start, 0u);
    set_disk_clock(nullptr);
}

TEST(DiskModel, SectorSizeAndScratchBuffer)
{
    image_disk d;
    EXPECT_FALSE(d.set_sector_size(0));
    EXPECT_FALSE(d.set_sector_size(1000));
    EXPECT_EQ(d.sector_size, 512u);
    ASSERT_TRUE(d.set_sector_size(4096));
    EXPECT_EQ(get_scratch_size(), 4096u);
    uint8_t* s = get_scratch_buffer();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % 4096, 0u);
    // Both sectors of the scratch buffer are usable (the sanitizers see an overrun).
    std::memset(s, 0x5A, 2 * 4096);
    ASSERT_TRUE(d.set_sector_size(512));
    EXPECT_EQ(get_scratch_size(), 4096u); // never shrinks
}

TEST(DiskModel, LargeSectorsTransferWhole)
{
    fixture::temp_dir dir;
    std::string path = dir.file("big-sectors.img");
    fixture::make_image(path, 8, 32768);
    fixture::write_bytes(path, 32768, std::vector<uint8_t>(32768, 0x3C));
    image_disk d;
    ASSERT_TRUE(d.open(path, true, 32768));
    EXPECT_EQ(d.last_sector, 7u);
    EXPECT_EQ(get_scratch_size(), 32768u);
    uint8_t* buf = static_cast<uint8_t*>(std::aligned_alloc(32768, 2 * 32768));
    uint32_t done = 0;
    EXPECT_TRUE(d.sector_io(DISK_OP_READ, 0, buf, 2, done));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(buf[32768], 0x3C);
    std::free(buf);
}

TEST(DiskModel, ModelTextIsCollapsed)
{
    image_disk d;
    const uint8_t raw[] = "  QEMU\tHARD   DISK \x01 ";
    d.set_model(raw, sizeof raw - 1);
    EXPECT_EQ(d.model, "QEMU HARD DISK");
    const uint8_t blank[] = "   ";
    d.set_model(blank, 3);
    EXPECT_TRUE(d.model.empty());
}

TEST(DiskModel, GeometryAndRefinedSize)
{
    image_disk d;
    d.set_disk_size(1000 * 16 * 63 + 5);
    EXPECT_EQ(d.geometry.cylinder, 1000u);
    // Without BIOS data the size ends at the last whole cylinder.
    ASSERT_TRUE(d.refine_disk_size(nullptr));
    EXPECT_EQ(d.last_sector, 1001u * 16 * 63 - 1);
    EXPECT_EQ(d.get_last_chs_sector(), d.last_sector);
    // The BIOS reports more sectors: taken.
    bios_size_info bios{true, 512, 2000000};
    ASSERT_TRUE(d.refine_disk_size(&bios));
    EXPECT_EQ(d.last_sector, 1999999u);
    EXPECT_EQ(d.geometry.cylinder, 1999999u / (16 * 63));
    EXPECT_TRUE(d.bios_geometry_used());
    EXPECT_EQ(d.bios_last_sector, 1999999u);
    // 2^32 sectors or more: capped.
    bios.sectors = uint64_t(1) << 33;
    ASSERT_TRUE(d.refine_disk_size(&bios));
    EXPECT_EQ(d.last_sector, 0xFFFFFFFFu);
    d.geometry.sector = 0;
    EXPECT_FALSE(d.refine_disk_size(nullptr));
}

TEST(DiskModel, ListsAndNumbers)
{
    disk_list list;
    auto* a = new image_disk;
    auto* b = new image_disk;
    auto* c = new image_disk;
    EXPECT_EQ(b->disk_number, a->disk_number + 1);
    list.append(a);
    list.append(b);
    list.append(c);
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(c->disk_index(), 3u);
    EXPECT_EQ(list.at(2), b);
    EXPECT_EQ(list.at(4), nullptr);
    EXPECT_EQ(list.at(0), nullptr);
    uint32_t cn = c->disk_number;
    delete c; // unlinks itself and gives its number back
    EXPECT_EQ(list.count(), 2u);
    auto* d = new image_disk;
    EXPECT_EQ(d->disk_number, cn);
    delete d;
    list.unlink(a);
    EXPECT_EQ(list.first(), b);
    EXPECT_EQ(b->disk_index(), 1u);
    delete a;
    list.delete_all();
    EXPECT_EQ(list.count(), 0u);
}

// An image with every sector written holds no hole: a zero run from any sector is
// data up to the end of the image (or of the disk, where that comes first), found from
// the file's size alone; a hole punched into it is found again.
TEST(DiskModel, ZeroRunOfAWrittenImageIsDataToItsEnd)
{
    fixture::temp_dir dir;
    std::string path = dir.file("written.img");
    fixture::make_image(path, 8192);
    fixture::write_bytes(path, 0, std::vector<uint8_t>(8192 * 512, 0x5A));
    image_disk d;
    ASSERT_TRUE(d.open(path, true));
    uint64_t end = 0;
    for (uint32_t lba : {0u, 1u, 4095u, 8191u}) {
        EXPECT_FALSE(d.zero_run(lba, end)) << "sector " << lba;
        EXPECT_EQ(end, 8192u) << "sector " << lba;
    }
    d.last_sector = 4999;
    EXPECT_FALSE(d.zero_run(100, end));
    EXPECT_EQ(end, 5000u);
    d.last_sector = 8191;

    // Sectors 4096-4103 given back to the file system, where it can.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const bool punched = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 4096 * 512, 4096) == 0;
    ::close(fd);
    if (!punched)
        GTEST_SKIP() << "the file system of the test directory punches no holes";
    EXPECT_FALSE(d.zero_run(0, end));
    EXPECT_EQ(end, 4096u);
    EXPECT_TRUE(d.zero_run(4096, end));
    EXPECT_EQ(end, 4104u);
    EXPECT_FALSE(d.zero_run(4104, end));
    EXPECT_EQ(end, 8192u);
}

TEST(DiskModel, HugeImageIsCappedAt32BitSectors)
{
    fixture::temp_dir dir;
    std::string path = dir.file("huge.img");
    fixture::make_image(path, (uint64_t(1) << 32) + 100); // sparse, 2 TiB
    image_disk d;
    ASSERT_TRUE(d.open(path));
    EXPECT_EQ(d.last_sector, 0xFFFFFFFFu);
}

} // namespace

// The holes of a sparse image read as zeros without a read: the disk names them as runs
// of sectors, a written block ends one, the overlay's sector 1 counts for sector 0, and
// the fault layer, whose faults must be met by reads, knows of none.
TEST(DiskModel, ZeroRunsAreTheHolesOfTheImage)
{
    fixture::temp_dir dir;
    std::string path = dir.file("sparse.img");
    fixture::make_image(path, 8192);
    fixture::write_bytes(path, 4096ull * 512, std::vector<uint8_t>(4096, 0x5A)); // sectors 4096-4103
    image_disk d;
    ASSERT_TRUE(d.open(path));
    uint64_t end = 0;
    if (!d.zero_run(0, end))
        GTEST_SKIP() << "the file system of the test directory keeps no holes";
    EXPECT_EQ(end, 4096u);
    EXPECT_TRUE(d.zero_run(1000, end));
    EXPECT_EQ(end, 4096u);
    EXPECT_FALSE(d.zero_run(4096, end)); // data up to the end of the written block
    EXPECT_EQ(end, 4104u);
    EXPECT_FALSE(d.zero_run(4100, end));
    EXPECT_EQ(end, 4104u);
    EXPECT_TRUE(d.zero_run(4104, end));
    EXPECT_EQ(end, 8192u);

    // Sector 0 reads as sector 1 under the overlay: a run from 0 needs both. With
    // 4096-byte sectors a hole can hold sector 0 alone.
    std::string big = dir.file("big-sectors.img");
    fixture::make_image(big, 16, 4096);
    fixture::write_bytes(big, 4096, std::vector<uint8_t>(4096, 0x5A)); // sector 1
    image_disk b;
    ASSERT_TRUE(b.open(big, true, 4096));
    EXPECT_TRUE(b.zero_run(0, end));
    EXPECT_EQ(end, 1u);
    b.set_overlay_active(true);
    EXPECT_FALSE(b.zero_run(0, end));

    faulty_disk f;
    ASSERT_TRUE(f.open(path));
    EXPECT_FALSE(f.zero_run(5000, end));
    EXPECT_EQ(end, 8192u);
}
