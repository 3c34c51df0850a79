// A FILE record rewritten where it lies, sector by sector: for a 1 KB record whose change
// lies in one sector, in the sector the old record does not use, or in the one the new
// record does not use, the disk stops taking writes before each sector in turn, and
// what the record's place then holds must read as a whole record: the old one or the
// new one, never one torn between them. For a record whose run list crosses the sector
// boundary and whose runs move on both sides of it, what reads at each stop must map
// every cluster of the stream to its old or its new place (both hold its data while a
// relocation rewrites its records), and the last write leaves the new record; where no
// order of the two writes can (a run list the record cannot hold twice), the rewrite is
// refused before it writes, as planning refuses it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image_disk.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

using resizer::NTFSProcessor;
using namespace resizer::ntfs;

namespace {

constexpr uint32_t RECORD = 1; // at sectors 10 and 11, in the MFT's cluster 1

// The processor of a bare MFT: 4 KB clusters, 1 KB records, the MFT in cluster 1.
void bind(NTFSProcessor& p, testdisk::image_disk& disk)
{
    p.Init(&disk, 512, 0, 64, nullptr, nullptr, nullptr);
    p.fsSectors = 64;
    p.sectorsPerBlock = 8;
    // Clusters enough for the run lists below; only the MFT's are ever read.
    p.blockCount = 1u << 16;
    p.SetRecordGeometry(2, 4, 1);
    p.AddMFTRun(0, 1, 1);
}

// A record whose one resident value holds `length` bytes of `fill`.
void make_record(NTFSProcessor& p, uint32_t length, uint8_t fill, resizer::SectorBuffer& image)
{
    FileRecord r(p);
    r.Create(RECORD);
    uint8_t* a = r.Atributes();
    r.ResizeAttr(a, 24 + length);
    Put32(a + AttType, AttrData);
    Put16(a + AttNameOffset, 24);
    Put32(a + AttValueLength, length);
    Put16(a + AttValueOffset, 24);
    std::memset(a + 24, fill, length);
    r.Save(image.data());
}

// The record's bytes in use as its place holds them, or "" when no record reads there.
std::string what_reads(NTFSProcessor& p)
{
    FileRecord r(p);
    try {
        r.Read(RECORD);
    } catch (const resizer::Error&) {
        return "";
    }
    return std::string(reinterpret_cast<const char*>(r.Data()), r.BytesInUse());
}

std::string decoded(NTFSProcessor& p, const resizer::SectorBuffer& image)
{
    FileRecord r(p);
    r.Read(RECORD, image.data());
    return std::string(reinterpret_cast<const char*>(r.Data()), r.BytesInUse());
}

struct rewrite_case {
    const char* name;
    // The old and the new value: length, fill, and a byte marked in the new one.
    uint32_t oldLength, newLength;
    uint8_t oldFill, newFill;
    uint32_t markAt;
    uint8_t mark;
    // Sector requests the rewrite makes, and what reads after the first one landed.
    size_t writes;
    bool newAfterFirst;
};
void PrintTo(const rewrite_case& c, std::ostream* os) { *os << c.name; }

class NtfsRecordRewrite : public ::testing::TestWithParam<rewrite_case> {};

TEST_P(NtfsRecordRewrite, EveryStopLeavesTheOldOrTheNewRecord)
{
    const rewrite_case& c = GetParam();
    fixture::temp_dir dir;
    const std::string image = dir.file("mft.img");

    // The old record on the disk; the new one made from it, its sequence number kept.
    resizer::SectorBuffer before(2, 512), after(2, 512);
    {
        fixture::make_image(image, 64);
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        bind(p, disk);
        make_record(p, c.oldLength, c.oldFill, before);
        p.TransferRecord(true, before.data(), RECORD);
        FileRecord r(p);
        r.Read(RECORD);
        uint8_t* a = r.Atributes();
        r.ResizeAttr(a, 24 + c.newLength);
        Put32(a + AttValueLength, c.newLength);
        std::memset(a + 24, c.newFill, c.newLength);
        if (c.mark)
            a[24 + c.markAt] = c.mark;
        r.Save(after.data(), FileRecord::Stamp::Kept);
        EXPECT_EQ(Get16(&before[42]), Get16(&after[42])) << "the sequence number is kept";
    }
    const std::string oldRecord = [&] {
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        bind(p, disk);
        return decoded(p, before);
    }();

    for (size_t stop = 0; stop <= c.writes; ++stop) {
        SCOPED_TRACE("stopped after " + std::to_string(stop) + " sector writes");
        fixture::make_image(image, 64);
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        bind(p, disk);
        p.TransferRecord(true, before.data(), RECORD);
        const std::string newRecord = decoded(p, after);
        disk.log.clear();
        disk.device().writes_left = static_cast<int64_t>(stop);
        bool failed = false;
        try {
            p.WriteRecordChanges(p.RecordPlaces(RECORD), before.data(), after.data());
        } catch (const resizer::Error& e) {
            failed = true;
            EXPECT_EQ(ErrWrite, e.code()) << e.text();
        }
        EXPECT_EQ(stop < c.writes, failed);
        disk.device().writes_left = -1;
        size_t writes = 0;
        for (const testdisk::transfer& t : disk.log)
            if (t.op == DISK_OP_WRITE) {
                ++writes;
                EXPECT_EQ(1u, t.count) << "one sector a request";
            }
        if (stop == c.writes) {
            EXPECT_EQ(c.writes, writes);
        }
        const std::string reads = what_reads(p);
        ASSERT_FALSE(reads.empty()) << "a torn record";
        const bool isNew = stop == c.writes || (stop > 0 && c.newAfterFirst);
        EXPECT_EQ(isNew ? newRecord : oldRecord, reads);
    }
}

// 1 KB records: the value ends in the first sector at 200 bytes, in the second at 800.
const rewrite_case rewrite_cases[] = {
    {"OneByteInTheFirstSector", 800, 800, 0x11, 0x11, 100, 0x5A, 1, true},
    {"OneByteInTheSecondSector", 800, 800, 0x11, 0x11, 700, 0x5A, 1, true},
    {"GrowsIntoTheSecondSector", 200, 800, 0x11, 0x22, 0, 0, 2, false},
    {"ShrinksIntoTheFirstSector", 800, 200, 0x11, 0x22, 0, 0, 2, true},
    {"Unchanged", 800, 800, 0x11, 0x11, 0, 0, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Changes, NtfsRecordRewrite, ::testing::ValuesIn(rewrite_cases),
                         [](const ::testing::TestParamInfo<rewrite_case>& i) { return std::string(i.param.name); });

} // namespace

namespace {

// A record whose resident filler of `filler` bytes is followed by a $DATA of one-cluster
// runs at `lcns`, the filler pushing the run list across the sector boundary.
void make_runs_record(NTFSProcessor& p, uint32_t filler, const std::vector<uint32_t>& lcns,
                      resizer::SectorBuffer& image)
{
    FileRecord r(p);
    r.Create(RECORD);
    uint8_t* a = r.Atributes();
    r.ResizeAttr(a, 24 + filler);
    Put32(a + AttType, AttrStandardInformation);
    Put16(a + AttNameOffset, 24);
    Put32(a + AttValueLength, filler);
    Put16(a + AttValueOffset, 24);
    std::memset(a + 24, 0x33, filler);
    RunlistWriter writer(1024);
    for (uint32_t lcn : lcns)
        writer.AddRun(lcn, 1);
    writer.Close();
    uint8_t* d = a + AttrLength(a);
    r.ResizeAttr(d, AttMappingPairs + 0x20 + writer.Written());
    Put32(d + AttType, AttrData);
    d[AttNonResident] = 1;
    Put16(d + AttNameOffset, AttMappingPairs + 0x20);
    Put16(d + AttMappingPairs, AttMappingPairs + 0x20);
    Put64(d + AttHighestVcn, lcns.size() - 1);
    Put64(d + AttAllocatedSize, lcns.size() * 4096ull);
    Put64(d + AttDataSize, lcns.size() * 4096ull);
    Put64(d + AttInitializedSize, lcns.size() * 4096ull);
    std::memcpy(d + AttMappingPairs + 0x20, writer.Bytes(), writer.Written());
    r.Save(image.data());
}

// The cluster of each VCN of the record's $DATA as the record at RECORD reads, and its
// filler; empty when no record reads there.
std::vector<uint32_t> clusters_read(NTFSProcessor& p, std::string& filler)
{
    FileRecord r(p);
    try {
        r.Read(RECORD);
        uint8_t* si = r.FindAttr(AttrStandardInformation, 0, nullptr);
        uint8_t* d = r.FindAttr(AttrData, 0, nullptr);
        if (!si || !d || !AttrNonResident(d))
            return {};
        filler.assign(reinterpret_cast<const char*>(AttrValue(si)), AttrValueLength(si));
        std::vector<uint32_t> lcns;
        RunlistReader reader(p, d);
        uint32_t lcn, length;
        while (reader.Next(lcn, length))
            for (uint32_t k = 0; k < length; ++k)
                lcns.push_back(lcn + k);
        if (lcns.size() != Get64(d + AttHighestVcn) + 1)
            return {};
        return lcns;
    } catch (const resizer::Error&) {
        return {};
    }
}

struct runs_case {
    const char* name;
    uint32_t filler, runs;
    // The LCN of VCN v before and after the rewrite.
    uint32_t (*before)(uint32_t v);
    uint32_t (*after)(uint32_t v);
    // No order of sector writes keeps every cluster at one of its places: the rewrite is
    // refused before its first write, and the old record stays.
    bool refused;
};
void PrintTo(const runs_case& c, std::ostream* os) { *os << c.name; }

class NtfsRunsRewrite : public ::testing::TestWithParam<runs_case> {};

TEST_P(NtfsRunsRewrite, EveryStopMapsEachClusterToItsOldOrNewPlace)
{
    const runs_case& c = GetParam();
    fixture::temp_dir dir;
    const std::string image = dir.file("mft.img");
    std::vector<uint32_t> oldLcns, newLcns;
    for (uint32_t v = 0; v < c.runs; ++v) {
        oldLcns.push_back(c.before(v));
        newLcns.push_back(c.after(v));
    }
    resizer::SectorBuffer before(2, 512), after(2, 512);
    auto fresh = [&](NTFSProcessor& p, testdisk::image_disk& disk) {
        bind(p, disk);
        p.TransferRecord(true, before.data(), RECORD);
    };
    {
        fixture::make_image(image, 64);
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        bind(p, disk);
        make_runs_record(p, c.filler, oldLcns, before);
        make_runs_record(p, c.filler, newLcns, after);
        // Both images with the sequence number of the old one, as a rewrite keeps it.
        FileRecord r(p);
        r.Read(RECORD, after.data());
        Put16(r.Data() + 42, static_cast<uint16_t>(Get16(&before[42]) - 1));
        r.Save(after.data());
        ASSERT_EQ(Get16(&before[42]), Get16(&after[42]));
        ASSERT_GT(Get32(&before[RecBytesInUse]), 512u) << "the old record uses both sectors";
        ASSERT_NE(0, std::memcmp(&before[512], &after[512], 510)) << "the second sector changes";
    }
    const std::string filler(c.filler, '\x33');

    if (c.refused) {
        fixture::make_image(image, 64);
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        fresh(p, disk);
        disk.log.clear();
        try {
            p.WriteRecordChanges(p.RecordPlaces(RECORD), before.data(), after.data());
            ADD_FAILURE() << "the rewrite went ahead";
        } catch (const resizer::Error& e) {
            EXPECT_EQ(NTFSProcessor::UnsoundRewrite(), e.record) << e.text();
        }
        EXPECT_THROW(p.RequireSoundRewrite(before.data(), after.data()), resizer::Error) << "planning sees it too";
        for (const testdisk::transfer& t : disk.log)
            EXPECT_NE(DISK_OP_WRITE, t.op) << "a refused rewrite wrote";
        std::string f;
        EXPECT_EQ(oldLcns, clusters_read(p, f));
        EXPECT_EQ(filler, f);
        return;
    }
    // The whole rewrite, to learn its writes.
    size_t writes = 0;
    {
        fixture::make_image(image, 64);
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        fresh(p, disk);
        EXPECT_NO_THROW(p.RequireSoundRewrite(before.data(), after.data())) << "planning lets it go ahead";
        disk.log.clear();
        p.WriteRecordChanges(p.RecordPlaces(RECORD), before.data(), after.data());
        for (const testdisk::transfer& t : disk.log)
            if (t.op == DISK_OP_WRITE) {
                ++writes;
                EXPECT_EQ(1u, t.count) << "one sector a request";
            }
        std::string f;
        EXPECT_EQ(newLcns, clusters_read(p, f)) << "the new record stands at the end";
        EXPECT_EQ(filler, f);
    }
    size_t mixed = 0;
    for (size_t stop = 0; stop < writes; ++stop) {
        SCOPED_TRACE("stopped after " + std::to_string(stop) + " sector writes");
        fixture::make_image(image, 64);
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        fresh(p, disk);
        disk.device().writes_left = static_cast<int64_t>(stop);
        EXPECT_THROW(p.WriteRecordChanges(p.RecordPlaces(RECORD), before.data(), after.data()), resizer::Error);
        disk.device().writes_left = -1;
        std::string f;
        const std::vector<uint32_t> reads = clusters_read(p, f);
        bool sound = reads.size() == c.runs && f == filler;
        for (uint32_t v = 0; sound && v < c.runs; ++v)
            sound = reads[v] == oldLcns[v] || reads[v] == newLcns[v];
        mixed += !sound;
    }
    EXPECT_EQ(0u, mixed) << "stops leaving clusters at neither place";
}

// 1 KB records, the filler ending at byte 272 (its header at 48): the runs follow from 336.
const runs_case runs_cases[] = {
    // 80 runs of 3 bytes, all moving: both halves change, and the new list fits behind
    // the old record.
    {"EveryRunMovesAcrossTheBoundary", 200, 80, [](uint32_t v) { return 1000 + 2 * v; },
     [](uint32_t v) { return 3000 + 3 * v; }, false},
    // Only the runs described in the second sector move.
    {"OnlySecondSectorRunsMove", 200, 80, [](uint32_t v) { return 1000 + 2 * v; },
     [](uint32_t v) { return v < 60 ? 1000 + 2 * v : 3000 + 3 * v; }, false},
    // The new runs need 2-byte offsets: the list grows.
    {"TheRunListGrows", 200, 70, [](uint32_t v) { return 1000 + 2 * v; },
     [](uint32_t v) { return 3000 + 300 * (v % 2) + 2 * v; }, false},
    // The first run keeps its place, every other one moves.
    {"AllButTheFirstRunMove", 200, 80, [](uint32_t v) { return 1000 + 2 * v; },
     [](uint32_t v) { return v == 0 ? 1000 : 3000 + 3 * v; }, false},
    // 190 runs: the old and the new list do not fit in one record together, and no order
    // of sector writes keeps every cluster at one of its places.
    {"NoRoomForBothLists", 200, 190, [](uint32_t v) { return 1000 + 2 * v; },
     [](uint32_t v) { return 3000 + 3 * v; }, true},
};

INSTANTIATE_TEST_SUITE_P(BothSectors, NtfsRunsRewrite, ::testing::ValuesIn(runs_cases),
                         [](const ::testing::TestParamInfo<runs_case>& i) { return std::string(i.param.name); });

} // namespace
