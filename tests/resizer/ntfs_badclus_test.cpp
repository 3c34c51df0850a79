// An NTFS volume with bad clusters, made by mkntfs and ntfscp: no tool here marks
// clusters bad, so the test writes the run of $BadClus:$Bad and the bits of $Bitmap with
// our own record code, and the disk fails every access to those clusters. A copy to
// another disk never reads them, keeps every file's bytes (ntfscat) and gives a volume
// that ntfsfix accepts with no bad cluster; a move over its own place on the same disk
// is refused before anything is written, since a bad cluster cannot be told from one
// that a moved cluster would be written over.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image_disk.h"
#include "ntfs_tools.h"
#include "ntfs_volume.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "resizer/ntfs/fs_ntfs3.h"
#include "tests/fixture/image.h"
#include "tests/resizer/place_record.h"

namespace {

using namespace resizer::ntfs;

constexpr uint32_t START = 2048;
constexpr uint32_t VOLUME = 32 * 2048; // sectors
constexpr uint32_t SPC = 8;            // sectors per cluster
constexpr uint32_t BAD_CLUSTERS = 5;

std::string q(const std::string& s) { return fixture::sh_quote(s); }

class NtfsBadClusters : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"mkntfs", "ntfscp", "ntfscat", "ntfsfix", "ntfsinfo"})
            REQUIRE_TOOL(tool);
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
        volume = dir.file("vol.img");
        fixture::make_image(volume, VOLUME);
        ASSERT_TRUE(fixture::run("mkntfs -F -Q -q -c 4096 " + q(volume) + " >/dev/null 2>&1").ok());
        for (int i = 0; i < 6; ++i) {
            const std::string name = "file" + std::to_string(i);
            std::vector<uint8_t> bytes(20000 + 7000 * i);
            for (size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = static_cast<uint8_t>(k * (i + 3) + k / 511);
            fixture::write_text_file(dir.file("src"), std::string(bytes.begin(), bytes.end()));
            ASSERT_TRUE(fixture::run("ntfscp -f " + q(volume) + " " + q(dir.file("src")) + " /" + name +
                                     " >/dev/null 2>&1")
                            .ok());
            names.push_back(name);
        }
        hashes = ntfstools::file_hashes(volume, names);
        ASSERT_NO_FATAL_FAILURE(mark_bad());
        std::string out;
        ASSERT_TRUE(ntfstools::ntfsfix_clean(volume, out)) << out;
        ASSERT_TRUE(ntfstools::place_volume(volume, disk, START, VOLUME));
    }
    // Five free clusters in the middle of the volume become bad: the run of $Bad names
    // them (sparse before and after) and $Bitmap marks them in use, as chkdsk leaves them.
    void mark_bad()
    {
        ntfstools::opened_volume opened(volume, 0, VOLUME);
        resizer::NTFSProcessor& v = opened.v;
        v.Check(false, false, nullptr);
        const uint32_t clusters = v.blockCount;
        // Free in $Bitmap and owned by no file, as ntfscluster sees it (the log's
        // clusters are not in our map of used clusters).
        auto is_free = [&](uint32_t first) {
            return v.UsedClusters().FindNthSet(first, 0, first + BAD_CLUSTERS) < 0 &&
                   fixture::run("ntfscluster -c " + std::to_string(first) + "-" +
                                std::to_string(first + BAD_CLUSTERS - 1) + " " + q(volume) + " 2>&1")
                           .out.find("no inode found") != std::string::npos;
        };
        bad = clusters * 3 / 4;
        while (bad + BAD_CLUSTERS < clusters && !is_free(bad))
            bad += 64;
        ASSERT_LT(bad + BAD_CLUSTERS, clusters) << "free clusters to spoil";

        FileRecord r(v);
        r.Read(RecordBadClus);
        uint8_t* a = r.FindAttr(AttrData, 0, "$Bad");
        ASSERT_NE(nullptr, a);
        // The run list spans the attribute's own clusters.
        const uint32_t spans = static_cast<uint32_t>(Get64(a + AttHighestVcn) + 1);
        RunlistWriter runs(r.Size());
        runs.AddRun(RunlistWriter::Sparse, bad);
        runs.AddRun(bad, BAD_CLUSTERS);
        runs.AddRun(RunlistWriter::Sparse, spans - bad - BAD_CLUSTERS);
        runs.Close();
        const uint16_t pairs = Get16(a + AttMappingPairs);
        r.ResizeAttr(a, (pairs + runs.Written() + 7) & ~7u);
        a = r.FindAttr(AttrData, 0, "$Bad");
        std::memset(a + pairs, 0, Get32(a + AttLength) - pairs);
        std::memcpy(a + pairs, runs.Bytes(), runs.Written());
        r.Save();

        // $Bitmap's data is one run on a volume this small.
        FileRecord bitmap(v);
        bitmap.Read(RecordBitmap);
        uint8_t* data = bitmap.FindAttr(AttrData, 0, nullptr);
        ASSERT_NE(nullptr, data);
        RunlistReader reader(v, data);
        uint32_t lcn = 0, length = 0;
        ASSERT_TRUE(reader.Next(lcn, length));
        ASSERT_GE(uint64_t(length) * SPC * 512 * 8, uint64_t(clusters));
        const uint64_t at = uint64_t(lcn) * SPC * 512;
        for (uint32_t c = bad; c < bad + BAD_CLUSTERS; ++c) {
            auto byte = fixture::read_bytes(volume, at + c / 8, 1);
            byte[0] |= static_cast<uint8_t>(1u << (c % 8));
            fixture::write_bytes(volume, at + c / 8, byte);
        }
        // What lies in a bad cluster is no file's.
        fixture::write_bytes(volume, uint64_t(bad) * SPC * 512, std::vector<uint8_t>(BAD_CLUSTERS * SPC * 512, 0xBD));
    }
    PartitionInfo source_record(testdisk::image_disk& d)
    {
        PartitionInfo r = place_record(&d, START, VOLUME, FS_NTFS, false);
        r.autoDetect = 0;
        return r;
    }
    // Whether a request of the drive's log touched a bad cluster.
    bool reaches_bad(const testdisk::image_disk& d) const
    {
        const uint64_t first = START + uint64_t(bad) * SPC, end = first + BAD_CLUSTERS * SPC;
        for (const auto& t : d.log)
            if (t.lba < end && uint64_t(t.lba) + t.count > first)
                return true;
        return false;
    }
    // Every access to a bad cluster fails on the disk.
    void spoil(testdisk::image_disk& d)
    {
        for (uint32_t s = 0; s < BAD_CLUSTERS * SPC; ++s)
            d.failing.insert(START + bad * SPC + s);
    }

    fixture::temp_dir dir;
    std::string volume, disk = dir.file("disk.img");
    std::vector<std::string> names;
    std::map<std::string, std::string> hashes;
    uint32_t bad = 0;
};

TEST_F(NtfsBadClusters, ACopyToAnotherDiskLeavesThemBehind)
{
    const std::string second = dir.file("second.img");
    fixture::make_image(second, START + VOLUME);
    testdisk::image_disk from(disk), to(second);
    spoil(from);
    PartitionInfo source = source_record(from);
    ErrorRecord* checked = FullCheckPartition(&source);
    ASSERT_EQ(nullptr, checked) << checked->text();
    ASSERT_EQ(BAD_CLUSTERS, source.badBlocks) << "the check counts the clusters $Bad names";
    PartitionInfo destination = place_record(&to, START, VOLUME, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_FALSE(reaches_bad(from)) << "a bad cluster was read";

    const std::string part = dir.file("part.img");
    ASSERT_TRUE(ntfstools::extract_volume(second, START, destination.fsSectors + 1, part));
    std::string out;
    EXPECT_TRUE(ntfstools::ntfsfix_clean(part, out)) << out;
    EXPECT_EQ(hashes, ntfstools::file_hashes(part, names));
    PartitionInfo again = place_record(&to, START, destination.fsSectors + 1, FS_NTFS, false);
    again.autoDetect = 0;
    ASSERT_EQ(nullptr, FullCheckPartition(&again));
    EXPECT_EQ(0u, again.badBlocks) << "the new volume has no bad clusters";
    EXPECT_EQ(source.freeBlocks + BAD_CLUSTERS, again.freeBlocks) << "they are free there";
}

TEST_F(NtfsBadClusters, AMoveOverItsOwnPlaceIsRefusedBeforeAnyWrite)
{
    testdisk::image_disk d(disk);
    spoil(d);
    PartitionInfo source = source_record(d);
    ErrorRecord* checked = FullCheckPartition(&source);
    ASSERT_EQ(nullptr, checked) << checked->text();
    PartitionInfo destination = place_record(&d, START + 64 * SPC, VOLUME - 64 * SPC, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    const size_t before = d.writes();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrorRecordOf(ErrBadBlocks), e) << e->text();
    EXPECT_EQ(before, d.writes()) << "nothing is written";
}

} // namespace
