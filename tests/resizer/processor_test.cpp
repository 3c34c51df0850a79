// The processor base: binding, bounded and aligned transfers with cancel checks, block
// runs, the record exchange and its invariants, sectors that a drive passed over, the
// copies' read ahead on a thread of its own, and the unchanged runs of a batch copied
// inside the kernel between two disks (only between engine disks of two files).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/disk_hooks.h"
#include "engine/image_disk.h"
#include "image_disk.h"
#include "resizer/generic/fs.h"
#include "resizer/generic/kernel_copies.h"
#include "resizer/generic/read_ahead.h"
#include "resources/random.h"
#include "tests/fixture/image.h"

using resizer::FSProcessor;

namespace {

// The least processor: the base's behaviour with every pure operation a no-op.
class plain_processor : public FSProcessor {
public:
    explicit plain_processor(FSKind kind = FS_NONE) : kind_(kind) {}
    FSKind GetType() const override { return kind_; }
    Recognition Recognise() override { return Recognised; }
    void Check(bool, bool, const PartitionInfo*) override {}
    void Prepare(const OperationParams&, FSProcessor*) override {}
    void Resize(FSProcessor&) override {}
    void Format() override {}
    void StreamOut(FSProcessor&, resizer::StreamOutHooks*) override {}
private:
    FSKind kind_;
};

std::string error_text(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.text();
    }
    return "(no error)";
}

// The code of the resizer error that `fn` throws, or 0.
uint8_t error_code(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.code();
    }
    return 0;
}

class ProcessorBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::make_image(dir.file("disk.img"), 4096);
        disk = std::make_unique<testdisk::image_disk>(dir.file("disk.img"));
    }
    fixture::temp_dir dir;
    std::unique_ptr<testdisk::image_disk> disk;
};

TEST_F(ProcessorBase, ReadsAreBoundedByTheFileSystemAndAligned)
{
    plain_processor p;
    p.Init(disk.get(), 512, 100, 64, nullptr, nullptr, nullptr);
    resizer::SectorBuffer buffer(2, 512);
    p.ReadSectors(64, 0, buffer.data());
    EXPECT_TRUE(disk->log.empty()) << "a read of 0 sectors transfers nothing";
    EXPECT_EQ("Internal error: attempt to read outside partition in generic/fs",
              error_text([&] { p.ReadSectors(64, 1, buffer.data()); }));
    EXPECT_EQ("Internal error: attempt to write outside partition in generic/fs",
              error_text([&] { p.WriteSectors(63, 2, buffer.data()); }));
    EXPECT_EQ("Internal error: unaligned read in generic/fs",
              error_text([&] { p.ReadSectors(0, 1, buffer.data() + 8); }));
    EXPECT_EQ("Internal error: unaligned write in generic/fs",
              error_text([&] { p.WriteSectors(0, 1, buffer.data() + 256); }));
    EXPECT_TRUE(disk->log.empty());
    p.ReadSectors(63, 1, buffer.data());
    ASSERT_EQ(1u, disk->log.size());
    EXPECT_EQ(163u, disk->log[0].lba);
}

TEST_F(ProcessorBase, BlockListsTransferInRuns)
{
    plain_processor p;
    p.Init(disk.get(), 0, 0, 64, nullptr, nullptr, nullptr);
    p.sectorsPerBlock = 2;
    resizer::SectorBuffer buffer(8, 512);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<uint8_t>(i / 512 + 1);
    uint32_t blocks[] = {5, 6, 7, 9};
    p.WriteBlocks(blocks, 4, buffer.data());
    ASSERT_EQ(2u, disk->log.size());
    EXPECT_EQ(10u, disk->log[0].lba);
    EXPECT_EQ(6u, disk->log[0].count);
    EXPECT_EQ(18u, disk->log[1].lba);
    EXPECT_EQ(2u, disk->log[1].count);
    EXPECT_EQ(8u, p.writtenSectors);
    resizer::SectorBuffer back(8, 512);
    p.ReadBlocks(blocks, 4, back.data());
    EXPECT_EQ(0, std::memcmp(buffer.data(), back.data(), buffer.size()));
    auto bytes = fixture::read_bytes(dir.file("disk.img"), 18 * 512, 1);
    EXPECT_EQ(7, bytes[0]) << "block 9 came from the buffer at 3 blocks' offset";
}

TEST_F(ProcessorBase, CancelDuringWriteCompletesAndCountsTheWrite)
{
    uint8_t cancel = 0;
    plain_processor p;
    p.Init(disk.get(), 512, 0, 64, &cancel, nullptr, nullptr);
    disk->cancelAfterTransfer = &cancel;
    resizer::SectorBuffer buffer(4, 512);
    buffer[0] = 0x5A;
    try {
        p.WriteSectors(4, 4, buffer.data());
        FAIL();
    } catch (const resizer::Error& e) {
        EXPECT_EQ(ErrorRecordOf(ErrCanceled), e.record);
    }
    EXPECT_EQ(4u, p.writtenSectors);
    EXPECT_EQ(0x5A, fixture::read_bytes(dir.file("disk.img"), 4 * 512, 1)[0]);
    // An uncancellable processor ignores the byte.
    p.MakeUncancellable();
    p.WriteSectors(8, 1, buffer.data());
    PartitionInfo info;
    p.GetInfo(info);
    EXPECT_EQ(&cancel, static_cast<uint8_t*>(info.cancelFlag)) << "the caller's pointer comes back";
}

TEST_F(ProcessorBase, FailedAndPassedOverTransfers)
{
    plain_processor p;
    p.Init(disk.get(), 512, 0, 64, nullptr, nullptr, nullptr);
    resizer::SectorBuffer buffer(4, 512);
    disk->failing.insert(2);
    EXPECT_EQ(ErrRead, [&] { try { p.ReadSectors(0, 4, buffer.data()); } catch (const resizer::Error& e) { return e.code(); } return uint8_t(0); }());
    // The processor's log has its one request; the disk's own retries are below it.
    EXPECT_EQ(1u, disk->log.size());
    EXPECT_GT(disk->device().log().size(), 1u);
    disk->failing.clear();
    // A sector the drive passed over is not a success: that sector was not written and a
    // read would hand out zeros as metadata. The three that landed count as written.
    disk->skipped.insert(3);
    EXPECT_EQ(ErrWrite, [&] { try { p.WriteSectors(0, 4, buffer.data()); } catch (const resizer::Error& e) { return e.code(); } return uint8_t(0); }());
    EXPECT_EQ(3u, p.writtenSectors);
    EXPECT_EQ(ErrRead, [&] { try { p.ReadSectors(2, 2, buffer.data()); } catch (const resizer::Error& e) { return e.code(); } return uint8_t(0); }());
    // A data read of a raw copy accepts it: the user chose to skip the sector.
    p.ReadDataSectors(2, 2, buffer.data());
}

// A disk that stops taking writes in the middle of a request lands its first sectors: the
// processor counts them, so that the caller learns the partition was touched.
TEST_F(ProcessorBase, ATornWriteCountsTheSectorsThatLanded)
{
    plain_processor p;
    p.Init(disk.get(), 512, 0, 64, nullptr, nullptr, nullptr);
    resizer::SectorBuffer buffer(4, 512);
    std::memset(buffer.data(), 0x6B, 4 * 512);
    disk->device().writes_left = 1;
    EXPECT_EQ(ErrWrite, [&] { try { p.WriteSectors(8, 4, buffer.data()); } catch (const resizer::Error& e) { return e.code(); } return uint8_t(0); }());
    EXPECT_EQ(1u, p.writtenSectors);
    EXPECT_EQ(0x6B, fixture::read_bytes(dir.file("disk.img"), 8 * 512, 1)[0]);
    EXPECT_NE(0x6B, fixture::read_bytes(dir.file("disk.img"), 9 * 512, 1)[0]);
    // Nothing lands any more.
    EXPECT_EQ(ErrWrite, [&] { try { p.WriteSectors(20, 1, buffer.data()); } catch (const resizer::Error& e) { return e.code(); } return uint8_t(0); }());
    EXPECT_EQ(1u, p.writtenSectors);
}

// The same on the engine's own disks: a bad sector that the user tells the disk to pass
// over still reads as zeros there, but the base must not take those zeros as metadata.
TEST_F(ProcessorBase, EngineDiskSkippedReadIsNotMetadata)
{
    fixture::make_image(dir.file("bad.img"), 64);
    faulty_disk bad;
    ASSERT_TRUE(bad.open(dir.file("bad.img")));
    bad.add_fault({DISK_OP_READ, 5, 0, 0});
    auto previous = get_io_error_hook();
    set_io_error_hook([](uint32_t, uint32_t, uint32_t) { return int(IO_SKIP); });
    plain_processor p;
    p.Init(&bad, 512, 0, 64, nullptr, nullptr, nullptr);
    resizer::SectorBuffer buffer(8, 512);
    uint8_t code = 0;
    try {
        p.ReadSectors(0, 8, buffer.data());
    } catch (const resizer::Error& e) {
        code = e.code();
    }
    EXPECT_EQ(ErrRead, code);
    p.ReadSectors(8, 8, buffer.data()); // sectors past the bad one read normally
    p.ReadDataSectors(0, 8, buffer.data()); // a raw data copy accepts the skip
    set_io_error_hook(previous);
}

TEST_F(ProcessorBase, InitChecksTheSectorSize)
{
    plain_processor p;
    EXPECT_EQ("Internal error: sector size not specified in generic/fs",
              error_text([&] { p.Init(nullptr, 0, 0, 10, nullptr, nullptr, nullptr); }));
    fixture::make_image(dir.file("cd.img"), 64, 2048);
    testdisk::image_disk cd(dir.file("cd.img"), 2048);
    EXPECT_EQ("Internal error: sector size does not match in generic/fs",
              error_text([&] { p.Init(&cd, 512, 0, 10, nullptr, nullptr, nullptr); }));
    p.Init(&cd, 0, 0, 10, nullptr, nullptr, nullptr);
    EXPECT_EQ(2048u, p.sectorSize);
    uint32_t id[4] = {1, 2, 3, 4};
    p.Init(nullptr, 512, 7, 10, nullptr, nullptr, id);
    EXPECT_EQ(4u, p.id[3]);
    EXPECT_EQ(10u, p.fsSectors);
}

TEST_F(ProcessorBase, RecordExchangeAndItsInvariants)
{
    plain_processor p(FS_FAT16);
    p.Init(disk.get(), 512, 10, 100, nullptr, nullptr, nullptr);
    PartitionInfo r;
    ClearPartitionInfo(r);
    r.sectorSize = 512;
    r.fsSectors = 90;
    r.blockCount = 10;
    r.freeBlocks = 10;
    r.badBlocks = 1;
    EXPECT_EQ("Internal error: invalid partition information in generic/fs", error_text([&] { p.SetInfo(r); }));
    r.freeBlocks = 9;
    std::strcpy(r.label, "VOL");
    r.fileBytes = 1ull << 40;
    r.volumeId[0] = 0xEE;
    p.SetInfo(r);
    PartitionInfo out;
    p.GetInfo(out);
    EXPECT_EQ(FS_FAT16, out.fsKind);
    EXPECT_EQ(90u, out.fsSectors);
    EXPECT_EQ(10u, out.startSector) << "the binding fields stay those of Init";
    EXPECT_EQ(100u, out.sectorCount);
    EXPECT_STREQ("VOL", out.label);
    EXPECT_EQ(1ull << 40, out.fileBytes);
    EXPECT_EQ(0xEE, out.volumeId[0]);
    EXPECT_EQ(0, out.autoDetect);
    EXPECT_EQ(0, out.checked);
    EXPECT_EQ(disk.get(), static_cast<simpledisk*>(out.drive));
    EXPECT_EQ("Internal error: block size can be forced for FS NONE only in generic/fs",
              error_text([&] { p.ForceBlockSize(p); }));
    plain_processor raw;
    raw.Init(disk.get(), 512, 0, 101, nullptr, nullptr, nullptr);
    p.sectorsPerBlock = 4;
    raw.ForceBlockSize(p);
    EXPECT_EQ(25u, raw.blockCount);
}

TEST_F(ProcessorBase, FreshProcessorDefaults)
{
    random_source before = set_random_source([](void* b, size_t n) { std::memset(b, 0x42, n); });
    plain_processor p;
    EXPECT_EQ(1u, p.directoryCount);
    EXPECT_EQ(1u, p.sectorCount);
    EXPECT_EQ(1u, p.fsSectors);
    EXPECT_EQ(1u, p.sectorsPerBlock);
    // A processor made to look at a place draws no random bytes; one about to write a
    // volume draws its identifier.
    for (uint8_t b : p.volumeId)
        EXPECT_EQ(0, b);
    p.NewVolumeId();
    set_random_source(before);
    for (uint8_t b : p.volumeId)
        EXPECT_EQ(0x42, b);
    EXPECT_EQ(ErrSnapshot, [&] { try { p.CheckSnapshot(); } catch (const resizer::Error& e) { return e.code(); } return uint8_t(0); }());
    OperationParams params;
    ClearOperationParams(params);
    EXPECT_EQ(ErrSetLabel, [&] { try { p.SetLabel(params); } catch (const resizer::Error& e) { return e.code(); } return uint8_t(0); }());
}

TEST_F(ProcessorBase, GeometryProgressAndClock)
{
    plain_processor p;
    static std::vector<std::pair<uint32_t, uint32_t>> calls;
    calls.clear();
    p.Init(disk.get(), 512, 0, 64, nullptr, [](uint32_t d, uint32_t t) { calls.push_back({d, t}); }, nullptr);
    disk->highestHead = 15;
    disk->spt = 32;
    uint16_t heads, spt;
    p.GetDriveGeometry(heads, spt);
    EXPECT_EQ(16, heads);
    EXPECT_EQ(32, spt);
    p.StartProgress(4);
    resizer::SectorBuffer buffer(2, 512);
    uint32_t blocks[] = {0, 1};
    p.WriteBlocks(blocks, 2, buffer.data());
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(std::make_pair(0u, 4u), calls[0]);
    EXPECT_EQ(std::make_pair(2u, 4u), calls[1]);
    auto previous = FSProcessor::SetClock([] { return 1234u; });
    EXPECT_EQ(1234u, FSProcessor::CurrentTime());
    FSProcessor::SetClock(previous);
    EXPECT_GT(FSProcessor::CurrentTime(), 1700000000u);
}

} // namespace

namespace {

TEST(ProcessorOnEngineDisk, TakesSectorSizeAndGeometryFromTheDisk)
{
    fixture::temp_dir dir;
    fixture::make_image(dir.file("cd.img"), 64, 2048);
    ::image_disk disk;
    ASSERT_TRUE(disk.open(dir.file("cd.img"), true, 2048, 32, 7));
    plain_processor p;
    p.Init(&disk, 0, 0, 64, nullptr, nullptr, nullptr);
    EXPECT_EQ(2048u, p.sectorSize);
    uint16_t heads, spt;
    p.GetDriveGeometry(heads, spt);
    EXPECT_EQ(8, heads);
    EXPECT_EQ(32, spt);
    resizer::SectorBuffer b(1, 2048);
    b[0] = 0x77;
    p.WriteSectors(63, 1, b.data());
    EXPECT_EQ(0x77, fixture::read_bytes(dir.file("cd.img"), 63 * 2048, 1)[0]);
    EXPECT_THROW(p.Init(&disk, 512, 0, 64, nullptr, nullptr, nullptr), resizer::Error);
}

// The copies' read ahead. The place of 512 sectors from sector 100 holds a byte of its
// own in every sector, so that a sector read into the wrong spot shows.
class ProcessorReadAhead : public ProcessorBase {
protected:
    void SetUp() override
    {
        ProcessorBase::SetUp();
        p.Init(disk.get(), 512, 100, 512, nullptr, nullptr, nullptr);
        resizer::SectorBuffer all(512, 512);
        for (uint32_t s = 0; s < 512; ++s)
            std::memset(all.data() + size_t(s) * 512, mark(s), 512);
        p.WriteSectors(0, 512, all.data());
        disk->log.clear();
        disk->device().clear_log();
    }
    static uint8_t mark(uint32_t sector) { return uint8_t(sector * 7 + 1); }
    // Whether `count` sectors at `at` hold the place's sectors from `first`.
    static bool holds(const uint8_t* at, uint32_t first, uint32_t count)
    {
        for (size_t i = 0; i < size_t(count) * 512; ++i)
            if (at[i] != mark(first + uint32_t(i / 512)))
                return false;
        return true;
    }
    size_t read_requests() const
    {
        size_t n = 0;
        for (const auto& t : disk->log)
            n += t.op == DISK_OP_READ;
        return n;
    }
    plain_processor p;
};

TEST_F(ProcessorReadAhead, ReadsBesideTheCallerIntoTwoBuffersInTurn)
{
    disk->concurrentReads = true;
    resizer::CopyReadAhead reader(p, 16 * 512);
    uint8_t* ahead = reader.Ahead();
    reader.Ask({{10, 4, 0}, {40, 8, 4 * 512}});
    uint8_t* first = reader.Take();
    EXPECT_EQ(ahead, first);
    EXPECT_TRUE(holds(first, 10, 4));
    EXPECT_TRUE(holds(first + 4 * 512, 40, 8));
    // The next batch goes to the other buffer while the caller still holds the first.
    reader.Ask({{200, 16, 0}});
    uint8_t* second = reader.Take();
    EXPECT_NE(first, second);
    EXPECT_TRUE(holds(second, 200, 16));
    EXPECT_TRUE(holds(first, 10, 4)) << "the first batch is left as it was";
    EXPECT_EQ(0u, read_requests()) << "the thread read every run";
    EXPECT_EQ(28u, disk->device().count_sectors(DISK_OP_READ));
}

TEST_F(ProcessorReadAhead, WhatTheThreadCouldNotReadIsReadThroughTheSectorIO)
{
    disk->concurrentReads = true;
    disk->device().add_fault({DISK_OP_READ, 100 + 41, 0, 1}); // fails once
    resizer::CopyReadAhead reader(p, 16 * 512);
    reader.Ask({{10, 4, 0}, {40, 8, 4 * 512}});
    uint8_t* at = reader.Take();
    EXPECT_TRUE(holds(at, 10, 4));
    EXPECT_TRUE(holds(at + 4 * 512, 40, 8));
    ASSERT_EQ(1u, read_requests());
    EXPECT_EQ(140u, disk->log[0].lba);
    EXPECT_EQ(8u, disk->log[0].count);
    // A sector the disk passes over fails the thread's read, and the sector I/O hands out
    // zeros for it, which a copy must not take for data.
    disk->skipped.insert(100 + 300);
    reader.Ask({{296, 8, 0}});
    EXPECT_EQ(ErrRead, error_code([&] { reader.Take(); }));
}

TEST_F(ProcessorReadAhead, WithoutConcurrentReadsTheRunsAreReadWhenTaken)
{
    resizer::CopyReadAhead reader(p, 16 * 512);
    reader.Ask({{10, 4, 0}, {40, 8, 4 * 512}});
    EXPECT_EQ(0u, disk->device().count_ops(DISK_OP_READ)) << "nothing is read before the batch is taken";
    uint8_t* at = reader.Take();
    EXPECT_TRUE(holds(at + 4 * 512, 40, 8));
    ASSERT_EQ(2u, read_requests());
    EXPECT_EQ(110u, disk->log[0].lba);
    EXPECT_EQ(140u, disk->log[1].lba);
    // A run outside the place is refused as the processor's own reads refuse it.
    reader.Ask({{510, 4, 0}});
    EXPECT_THROW(reader.Take(), resizer::Error);
}

// Batches between two engine disks: the source's place of 512 sectors from sector 100
// holds a byte of its own in every sector, the destination's place starts at sector 50
// of another image.
class ProcessorCopies : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::make_image(dir.file("src.img"), 4096);
        fixture::make_image(dir.file("dst.img"), 4096);
        ASSERT_TRUE(from.open(dir.file("src.img")));
        ASSERT_TRUE(to.open(dir.file("dst.img")));
        S.Init(&from, 512, 100, 512, nullptr, nullptr, nullptr);
        D.Init(&to, 512, 50, 512, nullptr, nullptr, nullptr);
        resizer::SectorBuffer all(512, 512);
        for (uint32_t s = 0; s < 512; ++s)
            std::memset(all.data() + size_t(s) * 512, mark(s), 512);
        S.WriteSectors(0, 512, all.data());
        from.sectors_read = 0;
    }
    static uint8_t mark(uint32_t sector) { return uint8_t(sector * 7 + 1); }
    // The destination's sector `at` of its place.
    std::vector<uint8_t> written(uint32_t at) const
    {
        return fixture::read_bytes(dir.file("dst.img"), (50 + uint64_t(at)) * 512, 512);
    }
    static std::vector<uint8_t> filled(uint8_t byte) { return std::vector<uint8_t>(512, byte); }
    // `whole` over the source's image from its sector 0, whose overlay stands: sector 0
    // reads as sector 1, which holds 0x31 bytes, and only the sector I/O knows it.
    void overlaid_source(plain_processor& whole)
    {
        whole.Init(&from, 512, 0, 1024, nullptr, nullptr, nullptr);
        resizer::SectorBuffer first(1, 512);
        std::memset(first.data(), 0x31, 512);
        whole.WriteSectors(1, 1, first.data());
        from.set_overlay_active(true);
    }
    fixture::temp_dir dir;
    ::image_disk from, to;
    plain_processor S, D;
};

TEST_F(ProcessorCopies, UnchangedRunsAreCopiedInTheKernelInTheOrderOfTheWrites)
{
    resizer::CopyReadAhead reader(S, 16 * 512, &D);
    ASSERT_TRUE(reader.Copies());
    std::memset(reader.Ahead(), 0xEE, 16 * 512);
    reader.Ask({{10, 4, 0}}, {{40, 8, 4 * 512}, {300, 4, 12 * 512}});
    uint8_t* batch = reader.Take();
    EXPECT_EQ(0x0EEu, batch[4 * 512]) << "a copy is not read into the buffer";
    EXPECT_EQ(mark(10), batch[0]);
    std::memset(batch, 0x55, 512); // converted in the buffer
    // One write of the destination's sectors 0..15 and one of 20..23 that starts inside
    // a copy: the pieces keep their places and the buffer's changes stay.
    reader.Write({{0, 14, 0}, {20, 2, 14 * 512}});
    EXPECT_EQ(filled(0x55), written(0));
    for (uint32_t s = 1; s < 4; ++s)
        EXPECT_EQ(filled(mark(10 + s)), written(s)) << "sector " << s;
    for (uint32_t s = 0; s < 8; ++s)
        EXPECT_EQ(filled(mark(40 + s)), written(4 + s)) << "sector " << 4 + s;
    EXPECT_EQ(filled(mark(300)), written(12));
    EXPECT_EQ(filled(mark(301)), written(13));
    EXPECT_EQ(filled(mark(302)), written(20));
    EXPECT_EQ(filled(mark(303)), written(21));
    EXPECT_EQ(filled(0), written(14)) << "nothing past the writes";
    EXPECT_EQ(16u, D.writtenSectors);
    EXPECT_EQ(16u, to.sectors_written);
    EXPECT_EQ(16u, from.sectors_read) << "the copies count as reads of the source";
}

TEST_F(ProcessorCopies, ACopyTheKernelCannotMakeIsReadAndWrittenThroughTheSectorIO)
{
    // While the source's overlay stands, its sector 0 reads as sector 1, which only its
    // sector I/O knows: the copy of sector 0 goes through it.
    plain_processor whole;
    overlaid_source(whole);
    resizer::CopyReadAhead reader(whole, 4 * 512, &D);
    ASSERT_TRUE(reader.Copies());
    reader.Ask({}, {{0, 2, 0}});
    reader.Take();
    reader.Write({{0, 2, 0}});
    EXPECT_EQ(filled(0x31), written(0)) << "sector 0 as the sector I/O reads it";
    EXPECT_EQ(filled(0x31), written(1));
    EXPECT_EQ(2u, D.writtenSectors);
}

// The copies behind the caller: handed to a thread of their own by the batches' writes
// (or added one by one), they land by Finish, counted as the copies in order count.
std::vector<std::pair<uint32_t, uint32_t>> reported;
void record_progress(uint32_t done, uint32_t planned) { reported.push_back({done, planned}); }

TEST_F(ProcessorCopies, CopiesBehindTheCallerLandByFinishAndCountAsWrites)
{
    reported.clear();
    D.Init(&to, 512, 50, 512, nullptr, record_progress, nullptr);
    D.StartProgress(24);
    resizer::KernelCopies behind(S, D);
    resizer::CopyReadAhead reader(S, 16 * 512, &D, &behind);
    std::memset(reader.Ahead(), 0xEE, 16 * 512);
    reader.Ask({{10, 4, 0}}, {{40, 8, 4 * 512}, {300, 4, 12 * 512}});
    uint8_t* batch = reader.Take();
    EXPECT_EQ(mark(10), batch[0]);
    std::memset(batch, 0x55, 512);
    reader.Write({{0, 14, 0}, {20, 2, 14 * 512}});
    behind.Add(100, 30, 8);
    // The caller's own writes go on meanwhile: only the copied sectors wait.
    EXPECT_EQ(filled(0x55), written(0));
    EXPECT_EQ(filled(mark(13)), written(3));
    behind.Finish();
    for (uint32_t s = 0; s < 8; ++s) {
        EXPECT_EQ(filled(mark(40 + s)), written(4 + s)) << "sector " << 4 + s;
        EXPECT_EQ(filled(mark(100 + s)), written(30 + s)) << "sector " << 30 + s;
    }
    EXPECT_EQ(filled(mark(300)), written(12));
    EXPECT_EQ(filled(mark(303)), written(21));
    EXPECT_EQ(filled(0), written(14)) << "nothing past the writes";
    EXPECT_EQ(24u, D.writtenSectors);
    EXPECT_EQ(24u, to.sectors_written);
    EXPECT_EQ(24u, from.sectors_read) << "the copies count as reads of the source";
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(std::make_pair(24u, 24u), reported.back()) << "Finish reports the progress the copies made";
    EXPECT_EQ("Internal error: attempt to copy outside partition in generic/kcopies",
              error_text([&] { behind.Add(510, 0, 4); }));
    EXPECT_EQ("Internal error: attempt to copy outside partition in generic/kcopies",
              error_text([&] { behind.Add(0, 509, 4); }));
}

TEST_F(ProcessorCopies, ACopyBehindThatTheKernelCannotMakeIsMovedThroughTheSectorIOByFinish)
{
    // Sector 0 of the source reads as sector 1 while its overlay stands (see the copy in
    // order): the thread refuses it, and Finish moves it through the sector I/O.
    plain_processor whole;
    overlaid_source(whole);
    resizer::KernelCopies behind(whole, D);
    behind.Add(0, 0, 2);
    behind.Add(200, 2, 2);
    behind.Finish();
    EXPECT_EQ(filled(0x31), written(0)) << "sector 0 as the sector I/O reads it";
    EXPECT_EQ(filled(0x31), written(1));
    EXPECT_EQ(filled(mark(100)), written(2));
    EXPECT_EQ(filled(mark(101)), written(3));
    EXPECT_EQ(4u, D.writtenSectors);
}

TEST_F(ProcessorCopies, ACancelEndsTheWaitForTheCopiesBehind)
{
    uint8_t cancel = 0;
    D.Init(&to, 512, 50, 512, &cancel, nullptr, nullptr);
    resizer::KernelCopies behind(S, D);
    behind.Add(0, 0, 8);
    cancel = 1;
    EXPECT_EQ(ErrCanceled, error_code([&] { behind.Finish(); }));
}

TEST_F(ProcessorCopies, PiecesApartLandWholeWhicheverThreadCopiesThem)
{
    resizer::KernelCopies behind(S, D);
    // Each piece starts where the one before does not end: none joins another.
    for (uint32_t k = 0; k < 50; ++k)
        behind.Add(k * 10, k * 10 + 3, 5);
    behind.Finish();
    for (uint32_t k = 0; k < 50; ++k) {
        for (uint32_t s = 0; s < 5; ++s)
            EXPECT_EQ(filled(mark(k * 10 + s)), written(k * 10 + 3 + s)) << "sector " << k * 10 + 3 + s;
        EXPECT_EQ(filled(0), written(k * 10 + 8)) << "nothing between the pieces";
    }
    EXPECT_EQ(250u, D.writtenSectors);
    EXPECT_EQ(250u, from.sectors_read);
}

// An engine disk over an image file that counts the reads made beside its other calls
// and keeps the advice given on its reads and the sectors it was asked to read ahead.
class watched_disk : public ::image_disk {
public:
    bool read_concurrently(uint32_t lba, void* buffer, uint32_t count) override
    {
        ++concurrent;
        return ::image_disk::read_concurrently(lba, buffer, count);
    }
    void advise_sequential(bool sequential) override
    {
        advice.push_back(sequential);
        ::image_disk::advise_sequential(sequential);
    }
    void read_ahead(uint32_t lba, uint32_t count) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            for (uint32_t k = 0; k < count; ++k)
                ++asked[lba + k];
        }
        ::image_disk::read_ahead(lba, count);
    }
    std::atomic<int> concurrent{0};
    std::vector<bool> advice;
    // How often each sector was asked ahead; written by the copies' threads.
    std::mutex lock;
    std::map<uint32_t, int> asked;
};

// `whole` over the source's image from its sector 0, read through `disk`; false when
// the image does not open.
bool open_whole_source(watched_disk& disk, plain_processor& whole, const std::string& image)
{
    if (!disk.open(image))
        return false;
    whole.Init(&disk, 512, 0, 4096, nullptr, nullptr, nullptr);
    return true;
}

TEST_F(ProcessorCopies, TheCopiesBehindAskForTheirSectorsAheadAndNoMore)
{
    watched_disk disk;
    plain_processor whole;
    ASSERT_TRUE(open_whole_source(disk, whole, dir.file("src.img")));
    resizer::KernelCopies behind(whole, D);
    {
        resizer::CopyReadAhead reader(whole, 16 * 512, &D, &behind);
        reader.Ask({{110, 4, 0}}, {{140, 8, 4 * 512}});
        reader.Take();
        reader.Write({{0, 12, 0}});
    }
    behind.Add(300, 20, 6);
    behind.Add(306, 26, 2); // joins the piece before
    behind.Add(400, 40, 3);
    behind.Finish();
    // Sequential advice would have the kernel read on past each piece into what the copy
    // leaves out: the reads keep the scattered advice the drive has.
    EXPECT_TRUE(disk.advice.empty());
    std::map<uint32_t, int> each;
    for (uint32_t s : {140u, 141u, 142u, 143u, 144u, 145u, 146u, 147u, 300u, 301u, 302u, 303u, 304u, 305u, 306u,
                       307u, 400u, 401u, 402u})
        each[s] = 1;
    EXPECT_EQ(each, disk.asked) << "each sector copied is asked ahead once, no other";
    EXPECT_EQ(filled(mark(40)), written(4));
    EXPECT_EQ(filled(mark(47)), written(11));
    EXPECT_EQ(filled(mark(200)), written(20));
    EXPECT_EQ(filled(mark(207)), written(27));
    EXPECT_EQ(filled(mark(302)), written(42));
}

TEST_F(ProcessorCopies, WithTheCopiesBehindOnlyABatchOfManyReadsGoesToTheReadingThread)
{
    watched_disk disk;
    plain_processor whole;
    ASSERT_TRUE(open_whole_source(disk, whole, dir.file("src.img")));
    resizer::KernelCopies behind(whole, D);
    resizer::CopyReadAhead reader(whole, 2100 * 512, &D, &behind);
    // The few blocks a copy changes are read on the caller's thread, when taken.
    reader.Ask({{110, 4, 0}}, {{140, 8, 4 * 512}});
    uint8_t* batch = reader.Take();
    EXPECT_EQ(mark(10), batch[0]);
    EXPECT_EQ(0, disk.concurrent.load());
    // A MiB and more goes to the thread, read beside the caller.
    reader.Ask({{0, 2100, 0}});
    batch = reader.Take();
    EXPECT_EQ(mark(0), batch[100 * 512]);
    EXPECT_EQ(1, disk.concurrent.load());
}

// Which pairs of disks the batches copy between inside the kernel. A disk with a sector
// layer of its own (the fault-injecting one, the processors' test disk) never takes part:
// its reads and writes must all pass that layer, as the fault sweeps count them.
struct copy_pair_case {
    const char* name;
    enum source_t { EngineSource, FaultySource, TheDestinationFile } source;
    enum destination_t { EngineDestination, ReadOnlyDestination, FaultyDestination, TestDiskDestination,
                         RecordingUndo } destination;
    bool copies;
};

class ProcessorCopyPairs : public ::testing::TestWithParam<copy_pair_case> {};

TEST_P(ProcessorCopyPairs, CopyOnlyBetweenEngineDisksOfTwoFiles)
{
    const copy_pair_case& c = GetParam();
    fixture::temp_dir dir;
    fixture::make_image(dir.file("src.img"), 256);
    fixture::make_image(dir.file("dst.img"), 256);
    std::unique_ptr<::image_disk> from(c.source == copy_pair_case::FaultySource ? new faulty_disk : new ::image_disk);
    ASSERT_TRUE(from->open(dir.file(c.source == copy_pair_case::TheDestinationFile ? "dst.img" : "src.img")));
    std::unique_ptr<simpledisk> to;
    sector_undo undo;
    if (c.destination == copy_pair_case::TestDiskDestination) {
        to = std::make_unique<testdisk::image_disk>(dir.file("dst.img"));
    } else {
        auto* disk = c.destination == copy_pair_case::FaultyDestination ? new faulty_disk : new ::image_disk;
        to.reset(disk);
        ASSERT_TRUE(disk->open(dir.file("dst.img"), c.destination != copy_pair_case::ReadOnlyDestination));
        if (c.destination == copy_pair_case::RecordingUndo)
            disk->record_undo(&undo);
    }
    plain_processor S, D;
    S.Init(from.get(), 512, 0, 256, nullptr, nullptr, nullptr);
    D.Init(to.get(), 512, 0, 256, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.copies, D.CopiesFrom(S));
    EXPECT_EQ(c.copies, resizer::CopyReadAhead(S, 512, &D).Copies());
    EXPECT_FALSE(resizer::CopyReadAhead(S, 512).Copies()) << "no copies without a destination";
    if (!c.copies) {
        EXPECT_FALSE(D.CopySectorsFrom(S, 0, 0, 8));
        EXPECT_EQ(0u, D.writtenSectors);
    }
}

const copy_pair_case copy_pair_cases[] = {
    {"EngineDisksOfTwoFiles", copy_pair_case::EngineSource, copy_pair_case::EngineDestination, true},
    {"TheSameFileOpenedTwice", copy_pair_case::TheDestinationFile, copy_pair_case::EngineDestination, false},
    {"ReadOnlyDestination", copy_pair_case::EngineSource, copy_pair_case::ReadOnlyDestination, false},
    {"FaultInjectingSource", copy_pair_case::FaultySource, copy_pair_case::EngineDestination, false},
    {"FaultInjectingDestination", copy_pair_case::EngineSource, copy_pair_case::FaultyDestination, false},
    {"ProcessorTestDiskDestination", copy_pair_case::EngineSource, copy_pair_case::TestDiskDestination, false},
    {"DestinationRecordingUndo", copy_pair_case::EngineSource, copy_pair_case::RecordingUndo, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProcessorCopyPairs, ::testing::ValuesIn(copy_pair_cases),
                         [](const ::testing::TestParamInfo<copy_pair_case>& i) { return std::string(i.param.name); });

TEST(ProcessorCopyPairs, ToAFaultInjectingDiskTheWritesAreTheRequestsAsked)
{
    // Where no copy is made, a batch's writes are exactly the runs asked, one request each.
    fixture::temp_dir dir;
    fixture::make_image(dir.file("src.img"), 256);
    fixture::make_image(dir.file("dst.img"), 256);
    ::image_disk from;
    ASSERT_TRUE(from.open(dir.file("src.img")));
    testdisk::image_disk to(dir.file("dst.img"));
    plain_processor S, D;
    S.Init(&from, 512, 0, 256, nullptr, nullptr, nullptr);
    D.Init(&to, 512, 0, 256, nullptr, nullptr, nullptr);
    resizer::CopyReadAhead reader(S, 16 * 512, &D);
    reader.Ask({{10, 4, 0}, {40, 12, 4 * 512}});
    reader.Take();
    reader.Write({{0, 6, 0}, {100, 10, 6 * 512}});
    ASSERT_EQ(2u, to.log.size());
    EXPECT_EQ(0u, to.log[0].lba);
    EXPECT_EQ(6u, to.log[0].count);
    EXPECT_EQ(100u, to.log[1].lba);
    EXPECT_EQ(10u, to.log[1].count);
}

} // namespace
