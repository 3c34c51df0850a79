// An NTFS shrink in place whose first relocation window cannot hold, so that the
// narrower window of a volume that keeps its start would be taken. mkntfs and ntfscp
// never lay files out this way, so the test moves their clusters with our own record
// code: five "comb" files take every other free cluster from the start of the volume
// (each cluster a run of its own), and a "tail" file lies at the end, past the new size.
// The first window keeps every comb cluster and must fill the holes between them with
// the tail's clusters, one run each: more runs than the tail's record can hold. The
// narrower window keeps only the clusters before the destination's free count of holes
// and packs the rest behind it, over comb clusters the old volume still reads, and no
// place free in both volumes holds the tail in one run: a stop would lose files, so
// planning and the commit refuse the shrink alike.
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
constexpr uint32_t VOLUME = 64 * 2048; // sectors
constexpr uint32_t SPC = 8;            // sectors per cluster
constexpr uint32_t COMBS = 5;
constexpr uint32_t COMB_CLUSTERS = 100;
constexpr uint32_t TAIL_CLUSTERS = 350;
constexpr uint32_t LOG_CLUSTERS = 512; // the 2 MB log of a volume this small
constexpr uint32_t SPARE = 40;         // free clusters the destination keeps
constexpr uint32_t KEPT = 10;          // first comb clusters the narrow window keeps

std::string q(const std::string& s) { return fixture::sh_quote(s); }

// The clusters of the unnamed $DATA of record `n`, in VCN order.
std::vector<uint32_t> clusters_of(resizer::NTFSProcessor& v, uint32_t n)
{
    FileRecord r(v);
    r.Read(n);
    const uint8_t* a = r.FindAttr(AttrData, 0, nullptr);
    std::vector<uint32_t> out;
    if (!a || !AttrNonResident(a))
        return out;
    RunlistReader reader(v, a);
    uint32_t lcn, length;
    while (reader.Next(lcn, length))
        for (uint32_t k = 0; k < length; ++k)
            out.push_back(lcn == RunlistWriter::Sparse ? lcn : lcn + k);
    return out;
}

class NtfsSameStartFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"mkntfs", "ntfscp", "ntfscat", "ntfsfix", "ntfsinfo", "ntfscluster"})
            REQUIRE_TOOL(tool);
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
        volume = dir.file("vol.img");
        fixture::make_image(volume, VOLUME);
        ASSERT_TRUE(fixture::run("mkntfs -F -Q -q -c 4096 " + q(volume) + " >/dev/null 2>&1").ok());
        auto put = [&](const std::string& name, uint32_t clusters) {
            fixture::run("head -c " + std::to_string(clusters * SPC * 512) + " /dev/urandom > " + q(dir.file("src")));
            ASSERT_TRUE(
                fixture::run("ntfscp -f " + q(volume) + " " + q(dir.file("src")) + " /" + name + " >/dev/null 2>&1")
                    .ok())
                << name;
            names.push_back(name);
        };
        for (uint32_t i = 0; i < COMBS; ++i)
            ASSERT_NO_FATAL_FAILURE(put("comb" + std::to_string(i), COMB_CLUSTERS));
        ASSERT_NO_FATAL_FAILURE(put("tail", TAIL_CLUSTERS));
        for (const std::string& n : names) {
            inodes[n] = ntfstools::inode_of(volume, "/" + n);
            ASSERT_NE(0u, inodes[n]) << n;
        }
        hashes = ntfstools::file_hashes(volume, names);
        ASSERT_NO_FATAL_FAILURE(lay_out());
        std::string out;
        ASSERT_TRUE(ntfstools::ntfsfix_clean(volume, out)) << "the fixture is a sound volume\n" << out;
        ASSERT_EQ(hashes, ntfstools::file_hashes(volume, names)) << "the fixture keeps the files' bytes";
        ASSERT_TRUE(ntfstools::place_volume(volume, disk, START, VOLUME));
    }

    // Moves each file's clusters to their places: their bytes, the run list and the bits
    // of $Bitmap.
    void lay_out()
    {
        ntfstools::opened_volume opened(volume, 0, VOLUME);
        resizer::NTFSProcessor& v = opened.v;
        FileRecord bitmapRecord(v);
        bitmapRecord.Read(RecordBitmap);
        const uint8_t* data = bitmapRecord.FindAttr(AttrData, 0, nullptr);
        ASSERT_TRUE(data && AttrNonResident(data));
        RunlistReader reader(v, data);
        uint32_t mapAt = 0, mapLength = 0;
        ASSERT_TRUE(reader.Next(mapAt, mapLength));
        ASSERT_GE(uint64_t(mapLength) * SPC * 512 * 8, uint64_t(v.blockCount)) << "$Bitmap is one run";
        resizer::SectorBuffer map(mapLength * SPC, 512);
        v.ReadSectors(mapAt * SPC, mapLength * SPC, map.data());
        auto bit = [&](uint32_t c) { return (map.data()[c / 8] >> (c % 8)) & 1; };
        auto set = [&](uint32_t c, bool on) {
            if (on)
                map.data()[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
            else
                map.data()[c / 8] &= static_cast<uint8_t>(~(1u << (c % 8)));
        };
        std::vector<uint32_t> free;
        for (uint32_t c = 0; c < v.blockCount; ++c)
            if (!bit(c))
                free.push_back(c);
        ASSERT_GT(free.size(), 2 * COMBS * COMB_CLUSTERS + TAIL_CLUSTERS);

        auto move = [&](uint32_t n, const std::vector<uint32_t>& to) {
            const std::vector<uint32_t> from = clusters_of(v, n);
            ASSERT_EQ(from.size(), to.size()) << "record " << n;
            resizer::SectorBuffer cluster(SPC, 512);
            for (size_t i = 0; i < to.size(); ++i) {
                ASSERT_FALSE(bit(to[i]));
                v.ReadSectors(from[i] * SPC, SPC, cluster.data());
                v.WriteSectors(to[i] * SPC, SPC, cluster.data());
                set(from[i], false);
                set(to[i], true);
            }
            FileRecord r(v);
            r.Read(n);
            uint8_t* a = r.FindAttr(AttrData, 0, nullptr);
            RunlistWriter runs(r.Size());
            for (uint32_t c : to)
                runs.AddRun(c, 1);
            runs.Close();
            const uint16_t pairs = Get16(a + AttMappingPairs);
            r.ResizeAttr(a, (pairs + runs.Written() + 7) & ~7u);
            a = r.FindAttr(AttrData, 0, nullptr);
            std::memset(a + pairs, 0, AttrLength(a) - pairs);
            std::memcpy(a + pairs, runs.Bytes(), runs.Written());
            r.Save();
        };
        for (uint32_t i = 0; i < COMBS; ++i) {
            std::vector<uint32_t> to;
            for (uint32_t j = 0; j < COMB_CLUSTERS; ++j)
                to.push_back(free[2 * (i * COMB_CLUSTERS + j)]);
            ASSERT_NO_FATAL_FAILURE(move(inodes["comb" + std::to_string(i)], to));
        }
        ASSERT_NO_FATAL_FAILURE(move(inodes["tail"], std::vector<uint32_t>(free.end() - TAIL_CLUSTERS, free.end())));
        v.WriteSectors(mapAt * SPC, mapLength * SPC, map.data());

        // Scattered over the holes between the comb clusters, the tail needs a pair of at
        // least three bytes a cluster: more than its record holds.
        FileRecord tail(v);
        tail.Read(inodes["tail"]);
        ASSERT_GT(3 * TAIL_CLUSTERS, tail.Size() - tail.BytesInUse() + 8) << "the first window cannot hold";
    }

    fixture::temp_dir dir;
    std::string volume, disk = dir.file("disk.img");
    std::vector<std::string> names;
    std::map<std::string, uint32_t> inodes;
    std::map<std::string, std::string> hashes;
};

// The narrower window packs the clusters past it over the comb clusters the old volume
// still reads, and the holes free in both places are too scattered for the tail's
// record: no order keeps the old volume readable until the new boot sector stands, so
// planning and the commit refuse it alike, before any write.
TEST_F(NtfsSameStartFallback, AShrinkThatMustPackOverTheOldClustersIsRefusedBeforeAnyWrite)
{
    testdisk::image_disk d(disk);
    resizer::NTFSProcessor before;
    before.Init(&d, 512, START, VOLUME, nullptr, nullptr, nullptr);
    before.Open();
    before.Check(false, 0, nullptr);
    const uint32_t used = before.UsedClusters().CountSet(0, before.blockCount);

    // Just room for the used clusters, the log, one bitmap cluster and a few holes, the
    // backup boot sector after them.
    const uint32_t clusters = used + LOG_CLUSTERS + 1 + SPARE;
    PartitionInfo source = place_record(&d, START, VOLUME, FS_NTFS, false);
    ErrorRecord* checked = FullCheckPartition(&source);
    ASSERT_EQ(nullptr, checked) << checked->text();
    const std::string pristine = dir.file("pristine.img");
    ASSERT_TRUE(fixture::run("cp --sparse=always " + q(disk) + " " + q(pristine)).ok());

    PartitionInfo plan = place_record(&d, START, clusters * SPC + 1, 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    ErrorRecord* dry = PlanLayoutFromInfo(&plan, &source, &p);
    ASSERT_NE(nullptr, dry) << "planning accepts it";
    EXPECT_NE(nullptr, std::strstr(dry->text(), "Resize impossible")) << dry->text();
    PartitionInfo destination = place_record(&d, START, clusters * SPC + 1, 0, false);
    std::string defects;
    EXPECT_EQ(dry, ntfstools::copy_volume(destination, source, defects)) << "the commit refuses as planning does";
    EXPECT_EQ(0u, d.writes());
    EXPECT_TRUE(fixture::run("cmp -s " + q(pristine) + " " + q(disk)).ok()) << "a refused commit wrote";
}

} // namespace
