// A FILE record rewritten where it lies, sector by sector: for a 1 KB record whose change
// lies in one sector, in the sector the old record does not use, or in the one the new
// record does not use, the disk stops taking writes before each sector in turn, and
// what the record's place then holds must read as a whole record: the old one or the
// new one, never one torn between them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
    p.blockCount = 8;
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
            EXPECT_EQ(ErrWrite, e.code());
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
