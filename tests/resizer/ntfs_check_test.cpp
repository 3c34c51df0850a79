// The NTFS processor on volumes made by mkntfs: recognition with the size and figures
// that ntfsinfo and ntfscluster give (records smaller than, equal to and larger than a
// cluster), the quick and full checks reading only, the record exchange with a prior
// record, the boot-sector rules, a table of byte-patched corruptions with the code each
// must give, the damage ntfsfix names (a backup boot sector or a mirror that is no copy)
// failing the full check alone, a volume that was not shut down cleanly, and a garbage
// boot sector on a large region that must fail cheaply.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "image_disk.h"
#include "ntfs_tools.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

using resizer::NTFSProcessor;
using namespace resizer::ntfs;

namespace {

// One extent of a stream, counted in clusters: `length` clusters starting at stream cluster `vcn`
// lie at volume cluster `lcn`. With 4096-byte clusters the run {0, 4, 16} puts stream byte 5120 at
// volume byte 4 * 4096 + 5120 = 21504.
struct run {
    uint64_t vcn, lcn, length;
};

// The runs of an attribute as ntfsinfo prints them (the first attribute of the type).
std::vector<run> runlist(const std::string& image, uint32_t inode, const std::string& attribute)
{
    // The tool's error text is dropped, so output without a matching table gives an empty vector.
    // Callers that take `.at(0)` then get std::out_of_range instead of a made-up run.
    auto r = fixture::run("ntfsinfo -v -i " + std::to_string(inode) + " " + fixture::sh_quote(image) + " 2>/dev/null");
    std::istringstream in(r.out);
    std::string line;
    // `inside` says that the current dump is of the wanted type, `table` that its "Runlist:"
    // heading has been seen. A dump of the type without such a heading is passed over, so a
    // resident attribute does not hide a later non-resident one of the same type.
    bool inside = false, table = false;
    std::vector<run> runs;
    std::regex row(R"(^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*$)");
    while (std::getline(in, line)) {
        if (line.find("Dumping attribute") != std::string::npos) {
            if (inside && table)
                break;
            // The blank after the name is part of the match: it keeps a type name from matching a
            // longer name that begins the same way.
            inside = line.find("Dumping attribute " + attribute + " ") != std::string::npos;
            continue;
        }
        if (inside && line.find("Runlist:") != std::string::npos) {
            table = true;
            continue;
        }
        std::smatch m;
        // Lines that are not three hexadecimal numbers are skipped until the first row is found,
        // which gets past column headings. After that, the first line that does not match ends the
        // table.
        if (inside && table && std::regex_match(line, m, row))
            runs.push_back({std::stoull(m[1], nullptr, 16), std::stoull(m[2], nullptr, 16), std::stoull(m[3], nullptr, 16)});
        else if (table && inside && !runs.empty())
            break;
    }
    return runs;
}

// Finds the MFT record number of a file by its path. The smatch points into `r.out`, so `r` has to
// stay alive while `m` is read. When nothing matches, the test is marked as failed but goes on,
// with 0 as the number.
uint32_t inode_of(const std::string& image, const std::string& path)
{
    auto r = fixture::run("ntfsinfo -F " + fixture::sh_quote(path) + " " + fixture::sh_quote(image) + " 2>/dev/null");
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(R"(Dumping Inode (\d+))")))
        ADD_FAILURE() << "no inode for " << path;
    return m.empty() ? 0 : static_cast<uint32_t>(std::stoul(m[1]));
}

// A field of `ntfsinfo -m` or `ntfscluster -i`.
uint64_t tool_number(const std::string& command, const std::string& label)
{
    // `label` goes into the regular expression unescaped, so it has to be free of characters with
    // a special meaning there. The number taken is the decimal one right after the label, with an
    // optional colon and blanks between. On no match the test is marked as failed and 0 comes
    // back.
    auto r = fixture::run(command + " 2>/dev/null");
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex(label + R"(\s*:?\s*(\d+))"))) {
        ADD_FAILURE() << "no '" << label << "' in " << command;
        return 0;
    }
    return std::stoull(m[1]);
}

// The volume's geometry as its boot sector has it.
struct volume {
    std::string image;
    uint64_t start = 0; // bytes
    uint32_t cluster = 0;
    uint32_t recordBytes = 1024;
    mutable std::vector<run> mftRuns; // taken once: a patched MFT may puzzle the tools

    // Reads the geometry once, so the object has to be made while the boot sector is still sound;
    // later patches to the image do not change `cluster` or `recordBytes`. `startSector` is in
    // 512-byte sectors and is 0 for a file that holds the volume alone.
    explicit volume(std::string path, uint64_t startSector = 0) : image(std::move(path)), start(startSector * 512)
    {
        auto b = fixture::read_bytes(image, start, 512);
        cluster = b[0x0D] * 512u;
        // The byte at 0x40 is signed. A positive value counts clusters per record, a negative one
        // is a power of two in bytes: 0xF6 is -10, so 1 << 10 = 1024 bytes, while 1 with 4096-byte
        // clusters gives 4096.
        int8_t v = static_cast<int8_t>(b[0x40]);
        recordBytes = v > 0 ? v * cluster : 1u << -v;
    }
    // Byte offset of FILE record n, through the MFT's runs.
    uint64_t record(uint32_t n) const
    {
        uint64_t byte = static_cast<uint64_t>(n) * recordBytes;
        if (mftRuns.empty())
            mftRuns = runlist(image, 0, "$DATA");
        for (const run& r : mftRuns)
            if (byte < (r.vcn + r.length) * cluster)
                return start + r.lcn * cluster + (byte - r.vcn * cluster);
        ADD_FAILURE() << "record " << n << " beyond the MFT";
        return 0;
    }
    std::vector<uint8_t> read_record(uint32_t n) const { return fixture::read_bytes(image, record(n), recordBytes); }
    // Writes the bytes as they are, without touching the update sequence. A record changed after
    // unfix() has to go through fix() before it comes here.
    void write_record(uint32_t n, const std::vector<uint8_t>& bytes) const { fixture::write_bytes(image, record(n), bytes); }
    uint64_t cluster_at(uint64_t lcn) const { return start + lcn * cluster; }
    // Flips bit `bit` of the bitmap stored in the runs of (inode, attribute).
    void set_bit(uint32_t inode, const std::string& attribute, uint64_t bit, bool value) const
    {
        auto runs = runlist(image, inode, attribute);
        uint64_t byte = bit / 8;
        for (const run& r : runs)
            if (byte < (r.vcn + r.length) * cluster) {
                uint64_t at = cluster_at(r.lcn) + (byte - r.vcn * cluster);
                auto b = fixture::read_bytes(image, at, 1);
                b[0] = value ? b[0] | (1u << bit % 8) : b[0] & ~(1u << bit % 8);
                fixture::write_bytes(image, at, b);
                return;
            }
        ADD_FAILURE() << "bit beyond the bitmap";
    }
    // Reads a bit the way set_bit addresses it, but a bit beyond the runs comes back as false
    // without failing the test. The loops that walk cluster by cluster until a bit is clear
    // therefore stop there at the latest.
    bool bit(uint32_t inode, const std::string& attribute, uint64_t bit) const
    {
        for (const run& r : runlist(image, inode, attribute))
            if (bit / 8 < (r.vcn + r.length) * cluster)
                return fixture::read_bytes(image, cluster_at(r.lcn) + (bit / 8 - r.vcn * cluster), 1)[0] >> bit % 8 & 1;
        return false;
    }
};

// Offset of the first attribute of a type in a record's bytes.
uint32_t attr_offset(const std::vector<uint8_t>& rec, uint32_t type)
{
    uint32_t off = Get16(&rec[RecAttrOffset]);
    while (off + 8 <= rec.size() && Get32(&rec[off]) != AttrEnd) {
        if (Get32(&rec[off]) == type)
            return off;
        off += Get32(&rec[off + 4]);
    }
    ADD_FAILURE() << "no attribute " << type;
    return 0;
}

// What one run of a check left behind. `code` stays 0 when nothing was thrown. `mapBytes` is the
// storage of the cluster map and the record map together, which shows whether a check that failed
// early had already allocated them.
struct outcome {
    int code = 0;
    uint32_t flags = 0;
    PartitionInfo info{};
    size_t writes = 0;
    size_t reads = 0;
    uint64_t mapBytes = 0;
};

// Opens and checks the volume in one go and turns a thrown error into a code the tests can
// compare. A `count` of 0 means from `start` to the end of the image: the last sector is
// inclusive, so an image of 40000 sectors with start 0 gives 39999 + 1 - 0 = 40000.
outcome check(const std::string& image, bool quick, uint32_t start = 0, uint32_t count = 0,
              const PartitionInfo* prior = nullptr)
{
    outcome o;
    testdisk::image_disk disk(image);
    if (count == 0)
        count = disk.drive_last_sector() + 1 - start;
    NTFSProcessor p;
    p.Init(&disk, 512, start, count, nullptr, nullptr, nullptr);
    try {
        p.Open();
        p.Check(quick, false, prior);
    } catch (const resizer::Error& e) {
        o.code = e.code();
    }
    // The figures are collected outside the try block, so they are there after a failed check too.
    // The corruption table needs this to compare the flags of a volume that was refused as not
    // clean.
    p.GetInfo(o.info);
    o.flags = p.flags;
    o.writes = disk.writes();
    // The disk's log is taken to hold reads and writes together, so the reads are what remains
    // after the writes.
    o.reads = disk.log.size() - o.writes;
    o.mapBytes = p.UsedClusters().StorageBytes() + p.RecordMap().StorageBytes();
    return o;
}

// The snapshot check, which hands the drive the metadata it reads first.
outcome snapshot(const std::string& image, std::vector<testdisk::transfer>* handoffs = nullptr)
{
    outcome o;
    testdisk::image_disk disk(image);
    NTFSProcessor p;
    p.Init(&disk, 512, 0, disk.drive_last_sector() + 1, nullptr, nullptr, nullptr);
    try {
        p.Open();
        p.CheckSnapshot();
    } catch (const resizer::Error& e) {
        o.code = e.code();
    }
    p.GetInfo(o.info);
    o.flags = p.flags;
    o.writes = disk.writes();
    if (handoffs)
        *handoffs = disk.snapshots;
    return o;
}

// -F is needed because the target is a plain file and not a block device, -Q leaves out the
// zeroing pass. The start sector given with -p must stay the 2048 at which make() places the
// volume.
std::string mkntfs(uint32_t cluster) { return "mkntfs -F -Q -s 512 -p 2048 -H 255 -S 63 -c " + std::to_string(cluster); }

// Shared ground for the tests that need a real volume. make() gives a disk image with the volume
// at sector 2048; the external tools and the patching helpers work on a file that starts with the
// volume, which comes from `partitions` or from alone().
class NtfsVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("mkntfs");
        REQUIRE_TOOL("ntfsinfo");
        REQUIRE_TOOL("ntfscp");
    }
    // An image holding one NTFS partition at sector 2048 of `sectors` sectors, with files.
    std::string make(const std::string& name, uint32_t sectors, uint32_t cluster,
                     const std::vector<std::pair<std::string, size_t>>& files = {})
    {
        std::string image = dir.file(name);
        // The 100 sectors behind the volume belong to no file system. They let a test offer a
        // partition larger than the volume without running off the image.
        fixture::make_image(image, 2048 + sectors + 100);
        fixture::mkfs_into(image, 2048, sectors, mkntfs(cluster));
        if (!files.empty()) {
            // The tools want the volume alone: work on a scratch copy, then put it back.
            std::string scratch = dir.file(name + ".part");
            fixture::run("dd if=" + image + " of=" + scratch + " bs=512 skip=2048 count=" + std::to_string(sectors) +
                         " conv=sparse status=none");
            // The contents are random, but the sizes are exact, and those are what the tests
            // count. The source file is overwritten for each entry.
            for (const auto& [file, size] : files) {
                std::string source = dir.file("src");
                fixture::run("head -c " + std::to_string(size) + " /dev/urandom > " + source);
                auto r = fixture::run("ntfscp -f " + scratch + " " + source + " /" + file + " 2>&1");
                EXPECT_TRUE(r.ok()) << r.out;
            }
            // Without notrunc, dd would cut the image off at the seek position and the spare
            // sectors behind the volume would be gone.
            fixture::run("dd if=" + scratch + " of=" + image + " bs=512 seek=2048 conv=notrunc,sparse status=none");
            partitions[image] = scratch;
        }
        return image;
    }
    // A volume file alone (the partition's sectors), for the tools.
    std::string alone(const std::string& image, uint32_t sectors)
    {
        std::string scratch = image + ".check";
        fixture::run("dd if=" + image + " of=" + scratch + " bs=512 skip=2048 count=" + std::to_string(sectors) +
                     " conv=sparse status=none");
        return scratch;
    }
    fixture::temp_dir dir;
    // Maps an image to its volume-only file. make() fills this just when it was given files to
    // copy, so for an image made without files the lookup gives an empty path and alone() has to
    // be used.
    std::map<std::string, std::string> partitions;
};

// ---------------------------------------------------------------------------------------

TEST_F(NtfsVolume, RecognisedWithTheToolsFiguresAtEveryRecordGeometry)
{
    // 512-byte clusters put a 1 KB record over two clusters; 1 KB one record a cluster;
    // 4 KB and 16 KB several records a cluster. The size is never a cluster multiple.
    const uint32_t sectors = 60001;
    for (uint32_t cluster : {512u, 1024u, 4096u, 16384u}) {
        SCOPED_TRACE("cluster " + std::to_string(cluster));
        std::string image = make("c" + std::to_string(cluster) + ".img", sectors, cluster);
        std::string part = alone(image, sectors);
        auto boot = fixture::read_bytes(part, 0, 512);
        uint64_t total = Get64(&boot[0x28]);
        EXPECT_EQ(sectors - 1, total) << "mkntfs leaves the last sector to the backup boot sector";

        // The partition offered is 100 sectors larger than the volume. A check that took its size
        // from the partition would report 60101 sectors and not 60001.
        outcome quick = check(image, true, 2048, sectors + 100);
        ASSERT_EQ(0, quick.code);
        EXPECT_EQ(FS_NTFS, quick.info.fsKind);
        EXPECT_EQ(sectors, quick.info.fsSectors) << "the boot sector's total plus the backup sector";
        EXPECT_EQ(cluster / 512, quick.info.sectorsPerBlock);
        EXPECT_EQ(tool_number("ntfsinfo -m " + part, "Volume Size in Clusters"), quick.info.blockCount);
        EXPECT_EQ(tool_number("ntfscluster -i " + part, "clusters of free space"), quick.info.freeBlocks);
        EXPECT_EQ(1024u, quick.info.fsBlock1[NTFSProcessor::InfoRecordBytes]);
        EXPECT_EQ(0u, quick.flags);
        EXPECT_EQ(0u, quick.writes);

        outcome full = check(image, false, 2048, sectors + 100);
        ASSERT_EQ(0, full.code);
        EXPECT_EQ(0u, full.flags) << "a fresh volume has no lost clusters";
        EXPECT_EQ(0u, full.writes);
        EXPECT_GE(full.info.directoryCount, 2u) << "the root and $Extend";
        // The processor reports free records and the tool gives initialized and used ones, so the
        // difference is what has to match.
        EXPECT_EQ(tool_number("ntfscluster -i " + part, "initialized mft records") -
                      tool_number("ntfscluster -i " + part, "mft records in use"),
                  full.info.fsBlock1[NTFSProcessor::InfoFreeRecords]);
        EXPECT_EQ(0u, full.info.badBlocks);
        EXPECT_GT(full.info.fsBlock1[NTFSProcessor::InfoLogClusters], 0u);
        EXPECT_EQ(0, fixture::run("ntfsfix -n " + part + " >/dev/null 2>&1").status) << "the checks wrote nothing";
    }
}

TEST_F(NtfsVolume, FullCheckCountsFilesAndBytes)
{
    const uint32_t sectors = 40000;
    // The two volumes have the same size and cluster size, so the metadata files count the same in
    // both. The differences below are then due to the three copied files.
    std::string empty = make("empty.img", sectors, 4096);
    std::string full = make("files.img", sectors, 4096, {{"a.bin", 20000}, {"b.bin", 70000}, {"small.txt", 100}});
    outcome before = check(empty, false, 2048, sectors);
    outcome after = check(full, false, 2048, sectors);
    ASSERT_EQ(0, before.code);
    ASSERT_EQ(0, after.code);
    EXPECT_EQ(before.info.fileCount + 3, after.info.fileCount);
    EXPECT_EQ(before.info.fileBytes + 20000 + 70000 + 100, after.info.fileBytes);
    EXPECT_EQ(before.info.directoryCount, after.info.directoryCount);
    EXPECT_EQ(tool_number("ntfscluster -i " + partitions[full], "clusters of free space"), after.info.freeBlocks);
    // 20000 bytes need 5 clusters of 4096 and 70000 need 18. The 100-byte file fits in its record
    // and takes none. It is an upper bound because the copying may have used clusters for metadata
    // as well.
    EXPECT_LE(after.info.freeBlocks, before.info.freeBlocks - 5 - 18) << "5 and 18 clusters of data";

    // A prior record of a full check is trusted: the figures come from it without a scan.
    outcome again = check(full, false, 2048, sectors, &after.info);
    ASSERT_EQ(0, again.code);
    EXPECT_EQ(after.info.fileCount, again.info.fileCount);
    EXPECT_EQ(after.info.fileBytes, again.info.fileBytes);
    EXPECT_LT(again.reads, after.reads) << "no scan of every record";
}

TEST_F(NtfsVolume, SnapshotCheckGivesTheFullChecksFigures)
{
    for (uint32_t cluster : {512u, 4096u}) {
        SCOPED_TRACE("cluster " + std::to_string(cluster));
        const uint32_t sectors = 40000;
        std::string image = make("snap" + std::to_string(cluster) + ".img", sectors, cluster,
                                 {{"a.bin", 20000}, {"b.bin", 70000}, {"small.txt", 100}});
        const std::string part = partitions[image];
        // The full check on the same file is the yardstick: the snapshot check goes through the
        // volume in another order but must end with the same figures.
        outcome full = check(part, false);
        std::vector<testdisk::transfer> handoffs;
        outcome snap = snapshot(part, &handoffs);
        ASSERT_EQ(0, full.code);
        ASSERT_EQ(0, snap.code);
        EXPECT_EQ(0u, snap.writes);
        EXPECT_EQ(full.info.fileCount, snap.info.fileCount);
        EXPECT_EQ(full.info.directoryCount, snap.info.directoryCount);
        EXPECT_EQ(full.info.fileBytes, snap.info.fileBytes);
        EXPECT_EQ(full.info.freeBlocks, snap.info.freeBlocks);
        EXPECT_EQ(full.info.badBlocks, snap.info.badBlocks);
        for (uint32_t w : {NTFSProcessor::InfoFreeRecords, NTFSProcessor::InfoExtraNames, NTFSProcessor::InfoLogClusters,
                           NTFSProcessor::InfoUsedClusters})
            EXPECT_EQ(full.info.fsBlock1[w], snap.info.fsBlock1[w]) << "word " << 17 + w;
        ASSERT_EQ(1u, handoffs.size());
        // A bit covers the smaller of a cluster and a 1 KB record. With 4096-byte clusters there
        // are 4 bits a cluster and 8 / 4 = 2 sectors a bit; with 512-byte clusters max(1, 0) gives
        // 1 bit a cluster and 1 sector a bit. The logged transfer carries sectors a bit in `lba`
        // and the number of bits in `count`.
        const uint32_t perCluster = std::max(1u, cluster / 1024);
        EXPECT_EQ(0u, handoffs[0].op);
        EXPECT_EQ(cluster / 512 / perCluster, handoffs[0].lba) << "sectors a bit";
        EXPECT_EQ(perCluster * full.info.blockCount, handoffs[0].count) << "bits";
    }
}

TEST_F(NtfsVolume, LabelIsTheVolumeNameAsStored)
{
    REQUIRE_TOOL("ntfslabel");
    const uint32_t sectors = 20001;
    std::string image = make("label.img", sectors, 4096, {{"a.bin", 10}});
    const std::string part = partitions[image];
    ASSERT_TRUE(fixture::run("ntfslabel -f " + part + " Daten >/dev/null 2>&1").ok());
    outcome o = check(part, true);
    ASSERT_EQ(0, o.code);
    // Twelve bytes: five letters of two bytes and a zero unit. Comparing the zero as well makes a
    // longer label with the same beginning fail.
    const char utf16[] = {'D', 0, 'a', 0, 't', 0, 'e', 0, 'n', 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(utf16, o.info.label, sizeof utf16)) << "UTF-16 units, as NTFS keeps them";
}

TEST_F(NtfsVolume, PartitionSizeAgainstTheClusters)
{
    // 20001 sectors: total 20000, 2500 clusters of 8 sectors; the backup boot sector is
    // sector 20000.
    const uint32_t sectors = 20001;
    std::string image = make("size.img", sectors, 4096);
    // `fsSectors` of a refused row is not compared, since the size is looked at just when the code
    // is 0.
    struct row {
        uint32_t partition;
        int code;
        uint32_t fsSectors;
    };
    // The limit is the 2500 * 8 = 20000 sectors of the clusters. One sector less is refused;
    // exactly 20000 is accepted but reported without the backup sector. The first row's 50 extra
    // sectors lie in the spare area that make() leaves behind the volume.
    const row rows[] = {
        {sectors + 50, 0, sectors},   // room beyond: the file system ends after its backup
        {sectors, 0, sectors},
        {20000, 0, 20000},            // exactly the clusters: no room for the backup
        {19999, ErrInvalidPartitionSize, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.partition);
        outcome o = check(image, true, 2048, r.partition);
        EXPECT_EQ(r.code, o.code);
        if (r.code == 0) {
            EXPECT_EQ(r.fsSectors, o.info.fsSectors);
        }
    }
}

TEST_F(NtfsVolume, RebuiltFilesLeaveTheCountAlwaysAndTheMapInAFullCheck)
{
    // $LogFile, $Bitmap and the bad clusters are not copied but rebuilt: they leave the
    // used count in both checks, and the used map only in the full one.
    const uint32_t sectors = 40000;
    std::string image = make("rebuilt.img", sectors, 4096);
    const std::string part = alone(image, sectors);
    // Records 0, 2 and 6 are the MFT, the log and the cluster bitmap. Their first clusters serve
    // as probes into the used map; the MFT's is the control, which stays set in both checks
    // because a copy does carry it.
    const uint64_t logLcn = runlist(part, 2, "$DATA").at(0).lcn, bitmapLcn = runlist(part, 6, "$DATA").at(0).lcn;
    const uint64_t mftLcn = runlist(part, 0, "$DATA").at(0).lcn;
    testdisk::image_disk disk(image);
    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick" : "full");
        // A new processor for each pass, so that the maps of the quick check cannot show up in the
        // results of the full one.
        NTFSProcessor p;
        p.Init(&disk, 512, 2048, sectors, nullptr, nullptr, nullptr);
        p.Open();
        p.Check(quick, false, nullptr);
        // Comparing with `quick` says both halves at once: the bit is set after the quick check
        // and cleared after the full one.
        EXPECT_EQ(quick, p.UsedClusters().Test(static_cast<uint32_t>(logLcn)));
        EXPECT_EQ(quick, p.UsedClusters().Test(static_cast<uint32_t>(bitmapLcn)));
        EXPECT_TRUE(p.UsedClusters().Test(static_cast<uint32_t>(mftLcn)));
        // One run is enough to look at: 39999 / 8 = 4999 clusters need 625 bytes of bitmap, which
        // fit in one 4096-byte cluster. Bad clusters do not appear in the sum below because a
        // fresh volume has none.
        const uint32_t bitmapClusters = static_cast<uint32_t>(runlist(part, 6, "$DATA").at(0).length);
        EXPECT_EQ(p.blockCount - p.freeBlocks - p.LogClusters() - bitmapClusters, p.UsedClusterCount());
        if (!quick) {
            EXPECT_EQ(p.UsedClusterCount(), p.UsedClusters().CountSet(0, p.blockCount)) << "the map holds what a copy carries";
        }
        // The condition can be true on the quick pass alone, so this says something there and
        // holds trivially on the full pass.
        EXPECT_EQ(0u, p.RecordMap().StorageBytes() != 0 && quick) << "the quick check leaves the MFT bitmap alone";

        if (!quick) {
            resizer::CompactArray map;
            resizer::Bitmap handed;
            // Empties the disk's list first, so that the one entry expected below is the hand-over
            // made by GetSnapshotBitmap.
            disk.snapshots.clear();
            // Moves the used map out of the processor, which has none left afterwards, so
            // UsedClusters() must not be relied on after this call. The unit here is one bit a
            // cluster, 4096 / 512 = 8 sectors, unlike the finer bits that CheckSnapshot hands
            // over.
            p.GetSnapshotBitmap(map, handed);
            EXPECT_EQ(p.blockCount, handed.Count());
            EXPECT_EQ(0u, p.UsedClusters().Count()) << "swapped, not copied";
            ASSERT_EQ(1u, disk.snapshots.size());
            EXPECT_EQ(8u, disk.snapshots[0].lba) << "sectors a bit";
        }
    }
}

TEST_F(NtfsVolume, RecordExchange)
{
    const uint32_t sectors = 40000;
    std::string image = make("x.img", sectors, 4096, {{"a.bin", 5000}});
    outcome o = check(image, false, 2048, sectors);
    ASSERT_EQ(0, o.code);
    testdisk::image_disk disk(image);
    NTFSProcessor p;
    p.Init(&disk, 512, 2048, sectors, nullptr, nullptr, nullptr);
    // This processor is not opened: what GetInfo gives back can come only from the record just
    // set, which proves that the record carries these fields in both directions.
    p.SetInfo(o.info);
    PartitionInfo back;
    p.GetInfo(back);
    EXPECT_EQ(0, std::memcmp(o.info.fsBlock1, back.fsBlock1, sizeof back.fsBlock1));
    EXPECT_EQ(o.info.fsSectors, back.fsSectors);
    EXPECT_EQ(o.info.freeBlocks, back.freeBlocks);
    EXPECT_EQ(o.info.fileCount, back.fileCount);

    NTFSProcessor small;
    // One sector less than the 40000 the record gives for the file system. SetInfo has to refuse
    // it, as a record from a larger partition cannot describe this one.
    small.Init(&disk, 512, 2048, sectors - 1, nullptr, nullptr, nullptr);
    try {
        small.SetInfo(o.info);
        ADD_FAILURE() << "a partition smaller than the file system";
    } catch (const resizer::Error& e) {
        EXPECT_STREQ("Internal error: invalid partition information in ntfs/fs_ntfs", e.text());
    }
    PartitionInfo bigSectors = o.info;
    bigSectors.sectorSize = 8192; // beyond the 4096 bytes a volume may have
    try {
        p.SetInfo(bigSectors);
        ADD_FAILURE() << "8192-byte sectors";
    } catch (const resizer::Error& e) {
        EXPECT_STREQ("Internal error: invalid sector size in ntfs/fs_ntfs", e.text());
    }
}

TEST(NtfsRecordTransfer, FollowsTheMFTRunsAcrossAndWithinClusters)
{
    fixture::temp_dir dir;
    std::string image = dir.file("mft.img");
    fixture::make_image(image, 200);
    // Fills sector s with the byte s, so the first byte of a sector read back names the sector it
    // came from. The 200 sectors stay below 256, which keeps the values distinct.
    for (uint32_t s = 0; s < 200; ++s)
        fixture::write_bytes(image, s * 512ull, std::vector<uint8_t>(512, static_cast<uint8_t>(s)));
    testdisk::image_disk disk(image);
    auto first_bytes = [](const resizer::SectorBuffer& b, uint32_t sectors) {
        std::vector<int> v;
        for (uint32_t s = 0; s < sectors; ++s)
            v.push_back(b[s * 512]);
        return v;
    };

    // 1 KB records over 512-byte clusters; the MFT in two runs, record 1 split between them.
    NTFSProcessor spanning;
    spanning.Init(&disk, 512, 0, 200, nullptr, nullptr, nullptr);
    // The geometry and the runs are set by hand in place of Open(), because the image holds
    // numbered sectors and no file system.
    spanning.sectorsPerBlock = 1;
    spanning.blockCount = 200;
    spanning.SetRecordGeometry(2, 4, 10);
    spanning.AddMFTRun(0, 10, 3);
    spanning.AddMFTRun(3, 50, 5);
    resizer::SectorBuffer buffer(8, 512);
    // Record 1 covers MFT clusters 2 and 3. Cluster 2 is the last of the first run, 10 + 2 = 12,
    // and cluster 3 the first of the second, 50, so the record has to be put together from two
    // transfers.
    spanning.TransferRecord(false, buffer.data(), 1);
    EXPECT_EQ((std::vector<int>{12, 50}), first_bytes(buffer, 2));
    // Record 3 covers MFT clusters 6 and 7, which lie 3 and 4 clusters into the second run: 50 + 3
    // = 53 and 54.
    spanning.TransferRecord(false, buffer.data(), 3);
    EXPECT_EQ((std::vector<int>{53, 54}), first_bytes(buffer, 2));
    // The runs hold 3 + 5 = 8 clusters, which is four records, so number 4 is the first one
    // outside. The lambda returns 0 when nothing is thrown, which fails the comparison.
    EXPECT_EQ(ErrInvalidFileReference, [&] {
        try {
            spanning.TransferRecord(false, buffer.data(), 4);
        } catch (const resizer::Error& e) {
            return static_cast<int>(e.code());
        }
        return 0;
    }());

    // 1 KB records in 4 KB clusters: four a cluster; a sparse hole is no record.
    NTFSProcessor packed;
    packed.Init(&disk, 512, 0, 200, nullptr, nullptr, nullptr);
    packed.sectorsPerBlock = 8;
    packed.blockCount = 25;
    packed.SetRecordGeometry(2, 12, 2);
    packed.AddMFTRun(0, 2, 1);
    packed.AddMFTRun(1, resizer::ntfs::StoredRunlist::Sparse, 1);
    packed.AddMFTRun(2, 20, 1);
    // Four records share a cluster. Record 3 is the last in MFT cluster 0 at LCN 2: sector 2 * 8 +
    // 3 * 2 = 22.
    packed.TransferRecord(false, buffer.data(), 3);
    EXPECT_EQ((std::vector<int>{22, 23}), first_bytes(buffer, 2));
    // Record 9 is in MFT cluster 9 / 4 = 2 at place 9 % 4 = 1, so at sector 20 * 8 + 1 * 2 = 162.
    packed.TransferRecord(false, buffer.data(), 9);
    EXPECT_EQ((std::vector<int>{162, 163}), first_bytes(buffer, 2));
    int code = 0;
    try {
        // Record 5 falls in MFT cluster 5 / 4 = 1, the hole. No sector stands behind it, so it
        // must fail like a number past the end and not come back as zeros.
        packed.TransferRecord(false, buffer.data(), 5);
    } catch (const resizer::Error& e) {
        code = e.code();
    }
    EXPECT_EQ(ErrInvalidFileReference, code);
    EXPECT_EQ(0u, disk.writes());
}

TEST(NtfsRegistration, FactoryMakesKindFour)
{
    // Registration comes first, because the lookup below goes through the table of factories by
    // kind.
    RegisterNTFSProcessor();
    auto factory = resizer::ProcessorFactoryOf(FS_NTFS);
    ASSERT_NE(nullptr, factory);
    std::unique_ptr<resizer::FSProcessor> p(factory());
    EXPECT_EQ(FS_NTFS, p->GetType());
    auto* ntfs = static_cast<NTFSProcessor*>(p.get());
    EXPECT_EQ(1, ntfs->ExactLayout());
    // Only the first 8 bytes of `volumeId` are the serial; the 8 behind them have to be zero
    // already in a processor that has not opened a volume.
    static const uint8_t zero[8] = {};
    EXPECT_EQ(0, std::memcmp(zero, ntfs->volumeId + 8, 8)) << "an NTFS serial is 8 bytes";
}

// ---------------------------------------------------------------------------------------
// Boot sector

TEST_F(NtfsVolume, BootSectorRules)
{
    const uint32_t sectors = 20001;
    std::string image = make("boot.img", sectors, 4096);
    // Every case starts from this sector, so just one field is wrong at a time and the damage does
    // not add up.
    const auto good = fixture::read_bytes(image, 2048 * 512, 512);
    struct damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        int code;
        uint32_t recordSectors; // when the open succeeds
    };
    // The cases follow from 2500 clusters of 8 sectors. Byte 0x2C is the fifth of the total at
    // 0x28 and so adds 2^32. 0xF8 is -8, a record of 256 bytes and less than a sector; 0xF6 is
    // -10, 1024 bytes or 2 sectors; 1 means a cluster, 8 sectors. A total of 20009 gives 2501
    // clusters, which end at sector 20008, beyond what the partition of 20001 has.
    const damage cases[] = {
        {"as made", [](auto&) {}, 0, 2},
        {"signature", [](auto& b) { b[511] = 0; }, ErrInvalidFormat, 0},
        {"OEM name", [](auto& b) { b[3] = 'M'; }, ErrInvalidFormat, 0},
        {"1024 bytes a sector", [](auto& b) { Put16(&b[0x0B], 1024); }, ErrInvalidFormat, 0},
        {"3 sectors a cluster", [](auto& b) { b[0x0D] = 3; }, ErrInvalidFormat, 0},
        {"0 sectors a cluster", [](auto& b) { b[0x0D] = 0; }, ErrInvalidFormat, 0},
        {"total with a high half", [](auto& b) { b[0x2C] = 1; }, ErrInvalidFormat, 0},
        {"MFT cluster 0", [](auto& b) { Put64(&b[0x30], 0); }, ErrInvalidFormat, 0},
        {"MFT beyond the clusters", [](auto& b) { Put64(&b[0x30], 100000); }, ErrInvalidFormat, 0},
        {"mirror equal to MFT", [](auto& b) { Put64(&b[0x38], Get64(&b[0x30])); }, ErrInvalidFormat, 0},
        {"mirror with a high half", [](auto& b) { b[0x3C] = 1; }, ErrInvalidFormat, 0},
        {"-10: 1 KB records", [](auto& b) { b[0x40] = 0xF6; }, 0, 2},
        {"-8 clusters a record", [](auto& b) { b[0x40] = 0xF8; }, ErrInvalidFormat, 0},
        {"0 clusters a record", [](auto& b) { b[0x40] = 0; }, ErrInvalidFormat, 0},
        {"one cluster a record", [](auto& b) { b[0x40] = 1; }, 0, 8},
        {"32 clusters a record: 256 sectors", [](auto& b) { b[0x40] = 32; }, ErrInvalidFormat, 0},
        {"0 clusters an index block", [](auto& b) { b[0x44] = 0; }, ErrInvalidFormat, 0},
        {"clusters beyond the partition", [](auto& b) { Put64(&b[0x28], 20009); }, ErrInvalidPartitionSize, 0},
    };
    for (const auto& c : cases) {
        auto b = good;
        c.patch(b);
        fixture::write_bytes(image, 2048 * 512, b);
        testdisk::image_disk disk(image);
        NTFSProcessor p;
        p.Init(&disk, 512, 2048, sectors, nullptr, nullptr, nullptr);
        int code = 0;
        bool superblock = false;
        // Which exception class comes out matters as much as the code, so the handlers go from the
        // specific classes to the general one. check() catches the same exceptions as
        // resizer::Error, so with that handler in front the other two would not be reached.
        try {
            p.Open();
        } catch (const resizer::ErrorInSuperblock& e) {
            superblock = true;
            code = e.code();
            EXPECT_EQ(0u, e.fsKind) << "thrown as 0; the entry fills in the kind";
        } catch (const resizer::InvalidFileSystem& e) {
            code = e.code();
        } catch (const resizer::Error& e) {
            ADD_FAILURE() << c.what << ": not an exception detection understands: " << e.text();
        }
        EXPECT_EQ(c.code, code) << c.what;
        // Only the case whose clusters do not fit in the partition may be reported as an error in
        // the superblock; the broken fields are reported as no NTFS at all.
        EXPECT_EQ(c.code == ErrInvalidPartitionSize, superblock) << c.what;
        if (c.code == 0) {
            EXPECT_EQ(c.recordSectors, p.RecordSectors()) << c.what;
            EXPECT_EQ(0, std::memcmp(&good[0x48], p.volumeId, 8)) << "the serial";
        }
        EXPECT_EQ(0u, disk.writes());
    }
}

// ---------------------------------------------------------------------------------------
// Corruptions

TEST_F(NtfsVolume, CorruptionTable)
{
    const uint32_t sectors = 40000;
    std::string base = make("base.img", sectors, 4096, {{"a.bin", 20000}, {"b.bin", 20000}, {"small.txt", 100}});
    const std::string part = partitions[base];
    // The record numbers and cluster positions are looked up on the undamaged volume. They hold
    // for all cases, since each patches a byte-for-byte copy of it.
    const uint32_t a = inode_of(part, "/a.bin"), b = inode_of(part, "/b.bin");
    const uint32_t clusters = static_cast<uint32_t>(tool_number("ntfsinfo -m " + part, "Volume Size in Clusters"));
    const uint64_t aCluster = runlist(part, a, "$DATA").at(0).lcn;
    // A free cluster in the upper half, away from the mirror.
    uint64_t freeCluster = clusters / 2 + 20;
    {
        volume v(part);
        while (v.bit(6, "$DATA", freeCluster))
            ++freeCluster;
    }
    // A record slot that mkntfs formatted but that is not in use.
    uint32_t unusedRecord = 0;
    {
        volume v(part);
        // Three things have to agree: the slot carries the FILE magic, its in-use flag is clear
        // and its bit in the MFT bitmap is clear. Searching from 16 on keeps away from the system
        // files at the start of the MFT.
        for (uint32_t n = 16; n < 64 && !unusedRecord; ++n) {
            auto rec = v.read_record(n);
            if (std::memcmp(rec.data(), "FILE", 4) == 0 && !(Get16(&rec[RecFlags]) & RecordInUse) &&
                !v.bit(0, "$BITMAP", n))
                unusedRecord = n;
        }
    }
    ASSERT_NE(0u, unusedRecord);

    // A $LogFile restart page: "RSTR", then a restart area at 0x30.
    auto restart_page = [](uint16_t areaFlags, uint16_t clientsInUse, uint64_t lsn = 0x1234) {
        std::vector<uint8_t> page(512, 0);
        std::memcpy(&page[0], "RSTR", 4); // magic
        Put16(&page[0x04], 0x1E);        // update sequence offset
        Put16(&page[0x06], 9);           // update sequence count
        Put32(&page[0x10], 4096);        // system page size
        Put32(&page[0x14], 4096);        // log page size
        Put16(&page[0x18], 0x30);        // restart area offset
        Put16(&page[0x1A], 1);           // minor version
        Put16(&page[0x1C], 1);           // major version
        Put64(&page[0x30], lsn);         // current LSN
        Put16(&page[0x38], 1);           // log clients
        Put16(&page[0x3A], 0xFFFF);      // client free list
        Put16(&page[0x3C], clientsInUse);// client in-use list
        Put16(&page[0x3E], areaFlags);   // flags
        return page;
    };
    // Returns a patch that reads record n, changes it and writes it back as raw bytes. The update
    // sequence is not redone, so a change has to stay clear of the last two bytes of each sector
    // unless a torn record is what the case wants. `fn` is captured by value because the table
    // keeps the patch after this call has returned.
    auto patch_record = [](uint32_t n, std::function<void(std::vector<uint8_t>&)> fn) {
        return [n, fn](const volume& v) {
            auto rec = v.read_record(n);
            fn(rec);
            v.write_record(n, rec);
        };
    };

    // One row of the table: a patch on a fresh copy and the code each of the three checks must
    // give for it. `fullFlags` is compared with the flags of the snapshot check as well.
    struct corruption {
        const char* what;
        std::function<void(const volume&)> patch;
        int quickCode;
        int fullCode;
        uint32_t fullFlags;
        int snapshotCode; // the records come first, the bitmaps after them
    };
    // The quick check sees just damage to record 0 and to $Bitmap's own record, so its code is
    // mostly 0. Full and snapshot differ where a record's magic is gone: the full check knows from
    // the MFT bitmap that the record is in use and fails on it, while the snapshot check notices
    // it when the bitmap is compared afterwards. With the bitmap bit clear, the same garbage is a
    // free slot and no damage.
    const corruption cases[] = {
        {"none", [](const volume&) {}, 0, 0, 0, 0},
        {"magic of record 0", patch_record(0, [](auto& r) { r[0] = 'X'; }), ErrFileRecordCorrupted,
         ErrFileRecordCorrupted, 0, ErrFileRecordCorrupted},
        {"MFT size not a multiple of the record",
         patch_record(0, [](auto& r) { Put64(&r[attr_offset(r, AttrData) + AttDataSize], Get64(&r[attr_offset(r, AttrData) + AttDataSize]) - 512); }),
         ErrFileRecordCorrupted, ErrFileRecordCorrupted, 0, ErrFileRecordCorrupted},
        {"magic of a file in use", patch_record(a, [](auto& r) { r[1] = 'X'; }), 0, ErrFileRecordCorrupted, 0, ErrMFTBitmapCorrupted},
        {"update sequence of a file in use", patch_record(a, [](auto& r) { r[1022] ^= 0x40; }), 0,
         ErrFileRecordCorrupted, 0, ErrFileRecordCorrupted},
        {"garbage slot, MFT bitmap clear", patch_record(unusedRecord, [](auto& r) { std::fill(r.begin(), r.end(), 0x5A); }),
         0, 0, 0, 0},
        {"garbage slot, MFT bitmap set",
         [&](const volume& v) {
             // The garbage goes in first and the bit is set afterwards. With the bit set, the slot
             // claims to be a record in use, which garbage cannot be.
             patch_record(unusedRecord, [](auto& r) { std::fill(r.begin(), r.end(), 0x5A); })(v);
             v.set_bit(0, "$BITMAP", unusedRecord, true);
         },
         0, ErrFileRecordCorrupted, 0, ErrMFTBitmapCorrupted},
        {"MFT bitmap clear for a file in use", [&](const volume& v) { v.set_bit(0, "$BITMAP", a, false); }, 0,
         ErrMFTBitmapCorrupted, 0, ErrMFTBitmapCorrupted},
        {"MFT bitmap set for a free record", [&](const volume& v) { v.set_bit(0, "$BITMAP", unusedRecord, true); }, 0,
         ErrMFTBitmapCorrupted, 0, ErrMFTBitmapCorrupted},
        {"bitmap clear for a file's cluster", [&](const volume& v) { v.set_bit(6, "$DATA", aCluster, false); }, 0,
         ErrBlockBitmapCorrupted, 0, ErrBlockBitmapCorrupted},
        {"bitmap set for a cluster no file owns", [&](const volume& v) { v.set_bit(6, "$DATA", freeCluster, true); }, 0,
         0, NTFSProcessor::FlagLostClusters, 0},
        {"two files on the same clusters",
         [&](const volume& v) {
             auto ra = v.read_record(a);
             auto rb = v.read_record(b);
             uint32_t oa = attr_offset(ra, AttrData), ob = attr_offset(rb, AttrData);
             uint32_t pa = oa + Get16(&ra[oa + AttMappingPairs]), pb = ob + Get16(&rb[ob + AttMappingPairs]);
             // Both files have 20000 bytes, so their attributes should leave the same room for
             // mapping pairs. If they did not, the copy below would overrun b's attribute or leave
             // old pairs behind.
             ASSERT_EQ(Get32(&ra[oa + AttLength]) - (pa - oa), Get32(&rb[ob + AttLength]) - (pb - ob));
             // b now lists a's clusters while its sizes and VCN range still fit, so the double
             // claim is the first thing wrong with it.
             std::copy(ra.begin() + pa, ra.begin() + oa + Get32(&ra[oa + AttLength]), rb.begin() + pb);
             v.write_record(b, rb);
         },
         0, ErrRunlistCorrupted, 0, ErrRunlistCorrupted},
        {"run beyond the volume",
         patch_record(a, [](auto& r) {
             uint32_t o = attr_offset(r, AttrData);
             uint8_t* pairs = &r[o + Get16(&r[o + AttMappingPairs])];
             // One run of 5 clusters at the last cluster of a 32-bit LCN space.
             const uint8_t run[] = {0x41, 0x05, 0xF0, 0xFF, 0xFF, 0x7F, 0x00};
             // The head byte 0x41 announces one length byte and four offset bytes: 5 clusters at
             // LCN 0x7FFFFFF0, far outside the volume. The final 0 ends the list, so what is left
             // of the old pairs is not read.
             std::memcpy(pairs, run, sizeof run);
         }),
         0, ErrRunlistCorrupted, 0, ErrRunlistCorrupted},
        {"$Bitmap shorter than the clusters",
         patch_record(RecordBitmap, [](auto& r) { Put64(&r[attr_offset(r, AttrData) + AttDataSize], 8); }),
         ErrBlockBitmapCorrupted, ErrBlockBitmapCorrupted, 0, ErrBlockBitmapCorrupted},
        {"$Volume dirty",
         patch_record(RecordVolume, [](auto& r) {
             uint32_t o = attr_offset(r, AttrVolumeInformation);
             // The flags are at offset 0x0A of the attribute's value, and bit 0 is the dirty mark.
             r[o + Get16(&r[o + AttValueOffset]) + 0x0A] |= 0x01;
         }),
         0, ErrUnfinishedTransactions, NTFSProcessor::FlagNotClean, ErrUnfinishedTransactions},
        {"log restart area in use",
         [&](const volume& v) { fixture::write_bytes(v.image, v.cluster_at(runlist(v.image, 2, "$DATA").at(0).lcn), restart_page(0, 0)); },
         0, ErrUnfinishedTransactions, NTFSProcessor::FlagNotClean, ErrUnfinishedTransactions},
        {"log restart area clean",
         [&](const volume& v) { fixture::write_bytes(v.image, v.cluster_at(runlist(v.image, 2, "$DATA").at(0).lcn), restart_page(2, 0)); },
         0, 0, 0, 0},
        {"log restart pages: the later one in use",
         [&](const volume& v) {
             uint64_t at = v.cluster_at(runlist(v.image, 2, "$DATA").at(0).lcn);
             fixture::write_bytes(v.image, at, restart_page(2, 0, 5));
             // The second page carries the higher LSN, 9 against 5, so its state counts. Taking
             // the first page would wrongly give a clean log.
             fixture::write_bytes(v.image, at + 4096, restart_page(0, 0, 9));
         },
         0, ErrUnfinishedTransactions, NTFSProcessor::FlagNotClean, ErrUnfinishedTransactions},
        {"log restart pages: the first torn, the second clean",
         [&](const volume& v) {
             uint64_t at = v.cluster_at(runlist(v.image, 2, "$DATA").at(0).lcn);
             fixture::write_bytes(v.image, at, std::vector<uint8_t>(512, 0x33));
             // The first page has no RSTR magic and must be passed over, so the clean second page
             // decides.
             fixture::write_bytes(v.image, at + 4096, restart_page(2, 0, 9));
         },
         0, 0, 0, 0},
        {"log restart area without clients",
         [&](const volume& v) { fixture::write_bytes(v.image, v.cluster_at(runlist(v.image, 2, "$DATA").at(0).lcn), restart_page(0, 0xFFFF)); },
         0, 0, 0, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string copy = dir.file("case" + std::to_string(n++) + ".img");
        fixture::run("cp --sparse=always " + part + " " + copy);
        // Made before the patch, while the boot sector of the copy is still sound. The MFT runs
        // are fetched at the first record access and kept, so a patch can still reach records
        // after it has damaged the MFT.
        volume v(copy);
        c.patch(v);
        outcome quick = check(copy, true);
        outcome full = check(copy, false);
        EXPECT_EQ(c.quickCode, quick.code);
        EXPECT_EQ(c.fullCode, full.code);
        EXPECT_EQ(c.fullFlags, full.flags);
        outcome snap = snapshot(copy);
        EXPECT_EQ(c.snapshotCode, snap.code);
        EXPECT_EQ(c.fullFlags, snap.flags);
        EXPECT_EQ(0u, quick.writes + full.writes + snap.writes) << "a check never writes";
        if (c.fullFlags & NTFSProcessor::FlagNotClean) {
            // The quick check still returns 0 for such a volume; the flag is how its state becomes
            // known there.
            EXPECT_EQ(NTFSProcessor::FlagNotClean, quick.flags) << "the search still finds it, flagged";
        }
        if (c.fullFlags & NTFSProcessor::FlagLostClusters) {
            outcome clean = check(part, false);
            // The bitmap is believed for free space: the extra bit costs one free cluster. The
            // count of used clusters is taken from what the files own and stays as on the
            // undamaged volume.
            EXPECT_EQ(quick.info.freeBlocks + 1, clean.info.freeBlocks) << "on disk the cluster is used";
            EXPECT_EQ(clean.info.fsBlock1[NTFSProcessor::InfoUsedClusters],
                      full.info.fsBlock1[NTFSProcessor::InfoUsedClusters])
                << "the lost cluster is not counted as used";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Attribute lists and extension records

// Undoes and redoes the update sequence of a record read raw from the image.
void unfix(std::vector<uint8_t>& rec)
{
    uint32_t usa = Get16(&rec[RecUsaOffset]);
    for (size_t s = 0; s < rec.size() / 512; ++s)
        std::memcpy(&rec[s * 512 + 510], &rec[usa + 2 + 2 * s], 2);
}
// The counterpart of unfix(): call it once, after the last edit. On a record that was not unfixed
// it would save the old sequence number as if it were data.
void fix(std::vector<uint8_t>& rec)
{
    uint32_t usa = Get16(&rec[RecUsaOffset]);
    uint16_t usn = static_cast<uint16_t>(Get16(&rec[usa]) + 1);
    // The number moves on by one at each write and skips 0: after 0xFFFF the cast gives 0 and 1 is
    // stored instead.
    Put16(&rec[usa], usn ? usn : 1);
    for (size_t s = 0; s < rec.size() / 512; ++s) {
        // The sector's own bytes have to be saved before the number is stamped over them in the
        // next statement.
        std::memcpy(&rec[usa + 2 + 2 * s], &rec[s * 512 + 510], 2);
        std::memcpy(&rec[s * 512 + 510], &rec[usa], 2);
    }
}

// The attributes of a record as (offset, bytes), up to the end marker.
std::vector<std::vector<uint8_t>> attributes_of(const std::vector<uint8_t>& rec)
{
    std::vector<std::vector<uint8_t>> list;
    uint32_t off = Get16(&rec[RecAttrOffset]);
    while (Get32(&rec[off]) != AttrEnd) {
        uint32_t length = Get32(&rec[off + 4]);
        list.emplace_back(rec.begin() + off, rec.begin() + off + length);
        off += length;
    }
    return list;
}

// Replaces the attributes of an unfixed record in the order given. The rest is zeroed first so
// that nothing of longer old attributes remains. Each entry's size must match its own length field
// and be a multiple of 8, and together with the end marker they must fit in the record, as nothing
// here checks it. NTFS keeps attributes in ascending type order, which is up to the caller.
void set_attributes(std::vector<uint8_t>& rec, const std::vector<std::vector<uint8_t>>& attrs)
{
    uint32_t off = Get16(&rec[RecAttrOffset]);
    std::fill(rec.begin() + off, rec.end(), 0);
    for (const auto& a : attrs) {
        std::copy(a.begin(), a.end(), rec.begin() + off);
        off += static_cast<uint32_t>(a.size());
    }
    Put32(&rec[off], AttrEnd);
    // The size in use includes the end marker and the four zero bytes behind it, which keeps it a
    // multiple of 8.
    Put32(&rec[RecBytesInUse], off + 8);
}

// The parameter chooses where the attribute list goes: false puts it in the base record, true in a
// cluster of its own.
class NtfsAttributeList : public NtfsVolume, public ::testing::WithParamInterface<bool> {};

TEST_P(NtfsAttributeList, FollowedIntoAnExtensionRecord)
{
    // The file's $DATA moves to an extension record in a free slot, and the base record
    // gets an attribute list naming it: resident, or in a cluster of its own. ntfscat
    // reading the file back proves the fixture is sound NTFS.
    const bool nonResident = GetParam();
    const uint32_t sectors = 40000;
    std::string image = make("list.img", sectors, 4096, {{"a.bin", 20000}, {"b.bin", 3000}});
    const std::string part = partitions[image];
    // The checksum of the file before the surgery. The same value afterwards shows that the moved
    // runs still lead to the same data.
    const std::string before = fixture::run("ntfscat " + part + " /a.bin | md5sum").out;
    outcome plain = check(part, false);
    ASSERT_EQ(0, plain.code);

    volume v(part);
    const uint32_t base = inode_of(part, "/a.bin");
    uint32_t slot = 0;
    // User files lie behind this range, so the slot found has a lower number than its base record.
    // The snapshot check, which goes through the MFT in order, then meets the extension before the
    // base.
    for (uint32_t n = 16; n < 64 && !slot; ++n) {
        auto rec = v.read_record(n);
        if (std::memcmp(rec.data(), "FILE", 4) == 0 && !(Get16(&rec[RecFlags]) & RecordInUse) && !v.bit(0, "$BITMAP", n))
            slot = n;
    }
    ASSERT_NE(0u, slot);

    auto rec = v.read_record(base);
    unfix(rec);
    auto ext = v.read_record(slot);
    unfix(ext);
    const uint16_t baseSequence = Get16(&rec[RecSequence]);
    const uint16_t extSequence = Get16(&ext[RecSequence]);
    auto attrs = attributes_of(rec);

    // The extension: in use, naming its base, holding only $DATA.
    std::vector<std::vector<uint8_t>> moved, kept;
    for (auto& a : attrs)
        (Get32(&a[0]) == AttrData ? moved : kept).push_back(a);
    ASSERT_EQ(1u, moved.size());
    Put16(&ext[RecFlags], RecordInUse);
    // A file reference holds the record number in the low 48 bits and the sequence number in the
    // upper 16: record 64 with sequence 1 is 0x0001000000000040. A reader can tell from the
    // sequence whether the slot has been reused since.
    Put64(&ext[RecBaseRecord], base | static_cast<uint64_t>(baseSequence) << 48);
    Put32(&ext[0x2C], slot); // the record's own number (3.1 records)
    set_attributes(ext, moved);

    // The list: one entry an attribute, each 32 bytes.
    std::vector<uint8_t> list;
    // The entries follow the order of the attributes, which is type order. Only $DATA points to
    // the extension, the others to the base record itself. The list has no entry for itself.
    for (auto& a : attrs) {
        std::vector<uint8_t> e(32, 0);
        bool there = Get32(&a[0]) == AttrData;
        Put32(&e[ListType], Get32(&a[0]));   // type
        Put16(&e[ListEntryLength], 32);      // entry length
        // The fixed part of an entry is 0x1A = 26 bytes, rounded up to 32, so the next entry
        // starts on a multiple of 8.
        e[ListNameOffset] = 0x1A;            // name offset (no name)
        Put64(&e[ListReference], there ? (slot | static_cast<uint64_t>(extSequence) << 48)
                                       : (base | static_cast<uint64_t>(baseSequence) << 48));
        Put16(&e[ListInstance], Get16(&a[AttInstance])); // instance
        list.insert(list.end(), e.begin(), e.end());
    }
    // The new attribute takes the record's next free instance number, and the counter moves on, so
    // no two attributes of the record share one.
    const uint16_t instance = Get16(&rec[RecNextInstance]);
    Put16(&rec[RecNextInstance], instance + 1);
    std::vector<uint8_t> al;
    if (!nonResident) {
        // A resident attribute has a header of 24 bytes. With entries of 32 bytes the total stays
        // a multiple of 8, as attribute lengths must be.
        al.assign(24 + list.size(), 0);
        Put32(&al[AttValueLength], static_cast<uint32_t>(list.size())); // value length
        Put16(&al[AttValueOffset], 24);                                  // value offset
        std::copy(list.begin(), list.end(), al.begin() + 24);
    } else {
        // A free cluster far up, marked used in $Bitmap.
        uint64_t cluster = tool_number("ntfsinfo -m " + part, "Volume Size in Clusters") - 40;
        // Walks down from near the end of the volume to the first free cluster.
        while (v.bit(6, "$DATA", cluster))
            --cluster;
        // The bit has to be set along with the new owner, or the full check would find a cluster
        // in use by a file but free in the bitmap.
        v.set_bit(6, "$DATA", cluster, true);
        std::vector<uint8_t> bytes(4096, 0);
        std::copy(list.begin(), list.end(), bytes.begin());
        fixture::write_bytes(part, v.cluster_at(cluster), bytes);
        // 64 bytes of header and 8 for the mapping pairs, of which 6 are used. The lowest and
        // highest VCN stay 0, which is right for a stream of one cluster.
        al.assign(72, 0);
        al[AttNonResident] = 1;
        Put16(&al[AttNameOffset], 64);
        Put16(&al[AttMappingPairs], 64);                 // mapping pairs
        Put64(&al[AttAllocatedSize], 4096);              // allocated size
        Put64(&al[AttDataSize], list.size());            // data size
        Put64(&al[AttInitializedSize], list.size());     // initialized size
        // 0x31 means one length byte and three offset bytes. The offset is signed, so the cluster
        // number has to stay below 0x800000.
        const uint8_t pairs[] = {0x31, 0x01, static_cast<uint8_t>(cluster), static_cast<uint8_t>(cluster >> 8),
                                 static_cast<uint8_t>(cluster >> 16), 0x00}; // one cluster at `cluster`
        std::memcpy(&al[64], pairs, sizeof pairs);
    }
    Put32(&al[AttType], AttrAttributeList);
    Put32(&al[AttLength], static_cast<uint32_t>(al.size()));
    Put16(&al[AttInstance], instance);
    std::vector<std::vector<uint8_t>> withList;
    // The list has type 0x20 and belongs between $STANDARD_INFORMATION at 0x10 and $FILE_NAME at
    // 0x30, so it goes in right after the former.
    for (auto& a : kept) {
        withList.push_back(a);
        if (Get32(&a[0]) == AttrStandardInformation)
            withList.push_back(al);
    }
    set_attributes(rec, withList);
    fix(rec);
    fix(ext);
    v.write_record(base, rec);
    v.write_record(slot, ext);
    v.set_bit(0, "$BITMAP", slot, true);
    // An independent reader has to accept the construction before the processor is judged by it. A
    // mistake in the surgery then shows here and not as a wrong check result.
    ASSERT_EQ(before, fixture::run("ntfscat " + part + " /a.bin | md5sum").out) << "ntfs-3g reads the file through the list";
    ASSERT_EQ(0, fixture::run("ntfsfix -n " + part + " >/dev/null 2>&1").status);

    outcome listed = check(part, false);
    ASSERT_EQ(0, listed.code);
    EXPECT_EQ(plain.info.fileCount, listed.info.fileCount) << "an extension record is not a file";
    EXPECT_EQ(plain.info.fileBytes, listed.info.fileBytes) << "the data size is found through the list";
    // The slot taken for the extension was counted as free before, hence one fewer.
    EXPECT_EQ(plain.info.fsBlock1[NTFSProcessor::InfoFreeRecords] - 1, listed.info.fsBlock1[NTFSProcessor::InfoFreeRecords]);
    EXPECT_EQ(0u, listed.flags) << "the file's clusters are owned through the extension";
    outcome snap = snapshot(part);
    ASSERT_EQ(0, snap.code) << "the extension comes before its base in the MFT";
    EXPECT_EQ(listed.info.fileBytes, snap.info.fileBytes);
    EXPECT_EQ(listed.info.fileCount, snap.info.fileCount);
    EXPECT_EQ(listed.info.fsBlock1[NTFSProcessor::InfoUsedClusters], snap.info.fsBlock1[NTFSProcessor::InfoUsedClusters]);

    // Damage on top of the list, one at a time.
    const std::string good = part + ".good";
    fixture::run("cp --sparse=always " + part + " " + good);
    struct damage {
        const char* what;
        std::function<void()> patch;
        int code;
    };
    // Changes the extension with its update sequence undone and redone, so that the check gets
    // past the torn-record test to the damage meant. `v` can be used for all cases because the
    // restored file has the same layout.
    auto patch_ext = [&](std::function<void(std::vector<uint8_t>&)> fn) {
        auto r = v.read_record(slot);
        unfix(r);
        fn(r);
        fix(r);
        v.write_record(slot, r);
    };
    // Each case breaks one link between the list and the extension: the sequence in the reference,
    // the in-use flag, the instance number, or the bit in the MFT bitmap. The damage sits outside
    // the base record, so it comes out only when the list is followed.
    const damage cases[] = {
        {"extension reused with a new sequence", [&] { patch_ext([](auto& r) { Put16(&r[RecSequence], Get16(&r[RecSequence]) + 1); }); },
         ErrInvalidFileReference},
        {"extension not in use", [&] { patch_ext([](auto& r) { Put16(&r[RecFlags], 0); }); }, ErrMFTBitmapCorrupted},
        {"extension's attribute instance differs",
         [&] { patch_ext([](auto& r) { Put16(&r[Get16(&r[RecAttrOffset]) + AttInstance], 77); }); },
         ErrAttributeListCorrupted},
        {"extension's MFT bitmap bit clear", [&] { v.set_bit(0, "$BITMAP", slot, false); }, ErrMFTBitmapCorrupted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the sound volume first, as the patches change the file in place.
        fixture::run("cp --sparse=always " + good + " " + part);
        c.patch();
        EXPECT_EQ(c.code, check(part, false).code);
    }
}

INSTANTIATE_TEST_SUITE_P(Placement, NtfsAttributeList, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "NonResidentList" : "ResidentList"; });

TEST_F(NtfsVolume, MFTInTwoExtentsThroughItsAttributeList)
{
    // The MFT's $DATA is split: its first clusters stay in record 0, the rest moves to an
    // extension record that the MFT itself holds, named by a new attribute list. The
    // MFT is then only known in full after the extension is read through the first part.
    const uint32_t sectors = 40000;
    std::string image = make("mft.img", sectors, 4096, {{"a.bin", 9000}});
    const std::string part = partitions[image];
    outcome plain = check(part, false);
    ASSERT_EQ(0, plain.code);
    const std::string before = fixture::run("ntfscat " + part + " /a.bin | md5sum").out;

    volume v(part);
    auto mft = runlist(part, 0, "$DATA");
    ASSERT_EQ(1u, mft.size());
    // Looked up while the MFT is still in one piece, because it is needed after record 0 has been
    // changed.
    const uint64_t mirrorLcn = runlist(part, 1, "$DATA").at(0).lcn;
    const uint64_t lcn = mft[0].lcn, length = mft[0].length, half = 6; // 24 records in the first part
    ASSERT_GT(length, half);
    uint32_t slot = 0;
    // The slot has to be among the first 6 * 4 = 24 records. Those are reached through the extent
    // that stays in record 0; an extension beyond them could be read only with the runs it holds
    // itself.
    for (uint32_t n = 16; n < half * 4 && !slot; ++n) {
        auto rec = v.read_record(n);
        if (std::memcmp(rec.data(), "FILE", 4) == 0 && !(Get16(&rec[RecFlags]) & RecordInUse) && !v.bit(0, "$BITMAP", n))
            slot = n;
    }
    ASSERT_NE(0u, slot);

    auto rec = v.read_record(0);
    unfix(rec);
    auto ext = v.read_record(slot);
    unfix(ext);
    const uint16_t extSequence = Get16(&ext[RecSequence]);
    auto attrs = attributes_of(rec);
    // Encodes a single run: the head byte 0x31, one byte of length, three of offset and the
    // closing 0. `count` therefore has to fit in one byte. The offset is relative to the run
    // before; as the first in its list, the run counts from 0, so the LCN is given as it is.
    auto pairs_for = [](uint64_t count, int64_t offset) {
        std::vector<uint8_t> p = {0x31};
        for (int i = 0; i < 1; ++i)
            p.push_back(static_cast<uint8_t>(count));
        for (int i = 0; i < 3; ++i)
            p.push_back(static_cast<uint8_t>(offset >> (8 * i)));
        p.push_back(0);
        return p;
    };
    std::vector<std::vector<uint8_t>> kept;
    std::vector<uint8_t> second;
    for (auto& a : attrs) {
        if (Get32(&a[0]) != AttrData) {
            kept.push_back(a);
            continue;
        }
        // First extent: VCN 0 .. half-1, sizes of the whole stream.
        std::vector<uint8_t> first(a.begin(), a.begin() + 64);
        Put64(&first[AttHighestVcn], half - 1);
        auto p1 = pairs_for(half, static_cast<int64_t>(lcn));
        first.insert(first.end(), p1.begin(), p1.end());
        // 64 bytes of header and 6 of pairs make 70, rounded up to 72, since the next attribute
        // must start on a multiple of 8.
        first.resize((first.size() + 7) & ~size_t(7), 0);
        Put32(&first[AttLength], static_cast<uint32_t>(first.size()));
        kept.push_back(first);
        // Second extent: VCN half .. end, sizes 0, in the extension.
        second.assign(a.begin(), a.begin() + 64);
        Put64(&second[AttLowestVcn], half);
        Put64(&second[AttHighestVcn], length - 1);
        // The sizes of a stream stand in the extent that begins at VCN 0; in a later one they are
        // zero.
        Put64(&second[AttAllocatedSize], 0);
        Put64(&second[AttDataSize], 0);
        Put64(&second[AttInitializedSize], 0);
        Put16(&second[AttInstance], 0);
        // The second extent has its own list of pairs, which starts again from 0. So the offset is
        // the full LCN and not the distance from the first extent.
        auto p2 = pairs_for(length - half, static_cast<int64_t>(lcn + half));
        second.insert(second.end(), p2.begin(), p2.end());
        second.resize((second.size() + 7) & ~size_t(7), 0);
        Put32(&second[AttLength], static_cast<uint32_t>(second.size()));
    }
    Put16(&ext[RecFlags], RecordInUse);
    // The base is record 0, so the reference consists of the sequence number in the upper 16 bits
    // alone.
    Put64(&ext[RecBaseRecord], static_cast<uint64_t>(Get16(&rec[RecSequence])) << 48);
    Put32(&ext[0x2C], slot);
    Put16(&ext[RecNextInstance], 1);
    set_attributes(ext, {second});

    // The list, in type and VCN order.
    std::vector<uint8_t> list;
    // Adds one entry to `list`. The lowest VCN is filled in here, unlike in a list with one extent
    // a stream, because it tells the two $DATA entries apart. A resident attribute has no such
    // field and gets 0.
    auto entry = [&](const std::vector<uint8_t>& a, uint64_t reference) {
        std::vector<uint8_t> e(32, 0);
        Put32(&e[ListType], Get32(&a[0]));
        Put16(&e[ListEntryLength], 32);
        e[ListNameOffset] = 0x1A;
        Put64(&e[ListLowestVcn], a[AttNonResident] ? Get64(&a[AttLowestVcn]) : 0);
        Put64(&e[ListReference], reference);
        Put16(&e[ListInstance], Get16(&a[AttInstance]));
        list.insert(list.end(), e.begin(), e.end());
    };
    const uint64_t self = static_cast<uint64_t>(Get16(&rec[RecSequence])) << 48;
    std::vector<std::vector<uint8_t>> withList;
    for (auto& a : kept) {
        entry(a, self);
        // The entry for the second extent follows directly on the first one's, which keeps the
        // $DATA entries in VCN order.
        if (Get32(&a[0]) == AttrData)
            entry(second, slot | static_cast<uint64_t>(extSequence) << 48);
    }
    std::vector<uint8_t> al(24 + list.size(), 0);
    Put32(&al[AttType], AttrAttributeList);
    Put32(&al[AttLength], static_cast<uint32_t>(al.size()));
    Put16(&al[AttInstance], Get16(&rec[RecNextInstance]));
    Put16(&rec[RecNextInstance], Get16(&rec[RecNextInstance]) + 1);
    Put32(&al[AttValueLength], static_cast<uint32_t>(list.size()));
    Put16(&al[AttValueOffset], 24);
    std::copy(list.begin(), list.end(), al.begin() + 24);
    for (auto& a : kept) {
        withList.push_back(a);
        if (Get32(&a[0]) == AttrStandardInformation)
            withList.push_back(al);
    }
    set_attributes(rec, withList);
    fix(rec);
    fix(ext);
    // Record 0 goes last. set_bit asks ntfsinfo for the runs of the MFT bitmap, and until record 0
    // is replaced the tool still finds the old MFT whole.
    v.write_record(slot, ext);
    v.set_bit(0, "$BITMAP", slot, true);
    v.write_record(0, rec);
    // The mirror begins with record 0, so its first 1024 bytes are replaced too; the full check
    // and ntfsfix compare the copies. The extension, number 16 or higher, is not among the
    // mirrored records.
    fixture::write_bytes(part, v.cluster_at(mirrorLcn), rec); // the mirror's copy
    auto fsck = fixture::run("ntfsfix -n " + part + " 2>&1");
    ASSERT_EQ(0, fsck.status) << "ntfs-3g takes the split MFT: " << fsck.out;
    ASSERT_EQ(before, fixture::run("ntfscat " + part + " /a.bin | md5sum").out);

    outcome split = check(part, false);
    ASSERT_EQ(0, split.code);
    EXPECT_EQ(plain.info.fsBlock1[NTFSProcessor::InfoRecordCount], split.info.fsBlock1[NTFSProcessor::InfoRecordCount]);
    EXPECT_EQ(plain.info.fileCount, split.info.fileCount);
    EXPECT_EQ(plain.info.fsBlock1[NTFSProcessor::InfoFreeRecords] - 1, split.info.fsBlock1[NTFSProcessor::InfoFreeRecords]);
    // The split gives the same clusters to two attributes and allocates none, so the free space is
    // unchanged.
    EXPECT_EQ(plain.info.freeBlocks, split.info.freeBlocks);
    EXPECT_EQ(0, snapshot(part).code);

    // The extension's extent starting one cluster late leaves a gap: the MFT is short.
    auto bad = v.read_record(slot);
    unfix(bad);
    uint32_t o = attr_offset(bad, AttrData);
    // The first extent ends at VCN 5 and the second now starts at 7, so nothing maps VCN 6. The
    // quick check already fails, as it needs the MFT's runs to go on.
    Put64(&bad[o + AttLowestVcn], half + 1);
    fix(bad);
    v.write_record(slot, bad);
    EXPECT_EQ(ErrFileRecordCorrupted, check(part, true).code);
}

TEST_F(NtfsVolume, BadClustersAndExtraNames)
{
    const uint32_t sectors = 40000;
    std::string image = make("bad.img", sectors, 4096, {{"a.bin", 9000}});
    const std::string part = partitions[image];
    outcome plain = check(part, false);
    ASSERT_EQ(0, plain.code);
    volume v(part);
    const uint32_t clusters = plain.info.blockCount;

    // One bad cluster in the "$Bad" stream of $BadClus, marked used as Windows does.
    uint64_t badCluster = clusters / 2 + 30;
    while (v.bit(6, "$DATA", badCluster))
        ++badCluster;
    // Cluster numbers and lengths are written below as two-byte signed values, so they must stay
    // under 0x8000.
    ASSERT_LT(badCluster, 0x7FFFu);
    auto rec = v.read_record(RecordBadClus);
    unfix(rec);
    auto attrs = attributes_of(rec);
    // The record has an empty resident $DATA and the non-resident "$Bad" stream. The test on the
    // non-resident flag picks the latter.
    for (auto& a : attrs) {
        if (Get32(&a[0]) != AttrData || !a[AttNonResident])
            continue;
        // The three runs together must still cover the whole volume, because the sizes in the
        // header stay as they are: with 4999 clusters and the bad one at 2529, 2529 + 1 + 2469 =
        // 4999.
        const uint32_t after = static_cast<uint32_t>(clusters - badCluster - 1);
        const std::vector<uint8_t> pairs = {
            0x02, static_cast<uint8_t>(badCluster), static_cast<uint8_t>(badCluster >> 8), // sparse up to it
            0x21, 0x01, static_cast<uint8_t>(badCluster), static_cast<uint8_t>(badCluster >> 8), // the bad one
            0x02, static_cast<uint8_t>(after), static_cast<uint8_t>(after >> 8), // sparse to the end
            0x00};
        // Cuts off the old pairs but keeps the header and the stream's name before them.
        a.resize(Get16(&a[AttMappingPairs]));
        a.insert(a.end(), pairs.begin(), pairs.end());
        a.resize((a.size() + 7) & ~size_t(7), 0);
        Put32(&a[AttLength], static_cast<uint32_t>(a.size()));
    }
    set_attributes(rec, attrs);
    fix(rec);
    v.write_record(RecordBadClus, rec);
    v.set_bit(6, "$DATA", badCluster, true);

    // Two more names for the file: a Win32 one, which counts, and a DOS one, which does not.
    const uint32_t a = inode_of(part, "/a.bin");
    rec = v.read_record(a);
    unfix(rec);
    attrs = attributes_of(rec);
    std::vector<std::vector<uint8_t>> named;
    uint16_t instance = Get16(&rec[RecNextInstance]);
    for (auto& at : attrs) {
        named.push_back(at);
        if (Get32(&at[0]) != AttrFileName)
            continue;
        // Each copy of a name attribute differs in its namespace byte and gets an instance number
        // of its own. The size is unchanged, so the copies can stand right behind the original and
        // keep the type order.
        for (uint8_t space : {uint8_t(1), NamespaceDos}) {
            auto copy = at;
            copy[Get16(&copy[AttValueOffset]) + NameSpace] = space;
            Put16(&copy[AttInstance], instance++);
            named.push_back(copy);
        }
    }
    Put16(&rec[RecNextInstance], instance);
    set_attributes(rec, named);
    fix(rec);
    v.write_record(a, rec);

    outcome quick = check(part, true);
    outcome full = check(part, false);
    outcome snap = snapshot(part);
    // The three checks must agree: the bad cluster counts as used on disk, so free space drops by
    // one, but not as a cluster to carry, so the used count equals that of the volume before the
    // damage.
    for (const outcome* o : {&quick, &full, &snap}) {
        ASSERT_EQ(0, o->code);
        EXPECT_EQ(1u, o->info.badBlocks);
        EXPECT_EQ(plain.info.freeBlocks - 1, o->info.freeBlocks) << "the bad cluster is used on disk";
        EXPECT_EQ(plain.info.fsBlock1[NTFSProcessor::InfoUsedClusters], o->info.fsBlock1[NTFSProcessor::InfoUsedClusters])
            << "and not carried by a copy";
        EXPECT_EQ(0u, o->flags);
    }
    // Two names were added but the count goes up by one, since the DOS name is just the short form
    // of another. The extra name does not make a second file either.
    EXPECT_EQ(plain.info.fsBlock1[NTFSProcessor::InfoExtraNames] + 1, full.info.fsBlock1[NTFSProcessor::InfoExtraNames]);
    EXPECT_EQ(full.info.fsBlock1[NTFSProcessor::InfoExtraNames], snap.info.fsBlock1[NTFSProcessor::InfoExtraNames]);
    EXPECT_EQ(plain.info.fileCount, full.info.fileCount);
}

TEST_F(NtfsVolume, DamageNtfsfixNamesFailsTheFullCheck)
{
    // What ntfsfix -n calls damaged fails the full check (the quick one, on the search's
    // road, does not look): a backup boot sector that is no copy of the boot sector, in
    // the volume's last sector nor in its partition's, and a mirror whose copy of a record
    // differs from the MFT's over the bytes the record uses. A backup in the partition's
    // last sector of a volume smaller than its partition, and a difference past the bytes
    // in use, which ntfs-3g does not compare, are no damage.
    const uint32_t sectors = 40000;
    const std::string made = make("damage.img", sectors, 4096);
    // The boot sector's total is 39999, so the backup is sector 39999 of the volume, counted from
    // 0.
    const uint64_t volume = 2048ull * 512, volumeEnd = volume + (sectors - 1ull) * 512;
    const uint64_t partitionEnd = volume + (sectors + 99ull) * 512; // the image's last sector
    const std::vector<uint8_t> boot = fixture::read_bytes(made, volume, 512);
    // Record 2 of the mirror: the boot sector gives the mirror's cluster at 0x38, and two records
    // of 1024 bytes come before it.
    const uint64_t mirrorRecord2 = volume + Get64(&boot[0x38]) * 4096 + 2 * 1024;
    const uint32_t inUse = Get32(&fixture::read_bytes(made, mirrorRecord2, 1024)[0x18]);
    const std::vector<uint8_t> zeros(512, 0);
    // XOR with a nonzero value makes the byte differ from whatever it was before.
    auto flip = [](const std::string& image, uint64_t at) {
        fixture::write_bytes(image, at, {uint8_t(fixture::read_bytes(image, at, 1)[0] ^ 0x5a)});
    };
    struct damage {
        const char* what;
        std::function<void(const std::string&)> make;
        uint32_t partition; // sectors
        int code;
    };
    // The last 8 bytes in use are the end marker and its padding, so `inUse` - 9 is the last byte
    // of the last attribute and still compared. `inUse` + 8 lies behind the used part, where a
    // difference must be accepted. Cases with `sectors` + 100 have a last partition sector apart
    // from the volume's; with `sectors` the two are the same.
    const damage cases[] = {
        {"none", [](const std::string&) {}, sectors, 0},
        {"backup zeroed", [&](const std::string& i) { fixture::write_bytes(i, volumeEnd, zeros); }, sectors, ErrResizeImpossible},
        {"backup in the partition's last sector",
         [&](const std::string& i) {
             fixture::write_bytes(i, volumeEnd, zeros);
             fixture::write_bytes(i, partitionEnd, boot);
         },
         sectors + 100, 0},
        {"backup in neither place", [&](const std::string& i) { fixture::write_bytes(i, volumeEnd, zeros); },
         sectors + 100, ErrResizeImpossible},
        {"mirror differs in use", [&](const std::string& i) { flip(i, mirrorRecord2 + inUse - 9); }, sectors,
         ErrFileRecordCorrupted},
        {"mirror differs past the bytes in use", [&](const std::string& i) { flip(i, mirrorRecord2 + inUse + 8); },
         sectors, 0},
    };
    for (const damage& c : cases) {
        const std::string image = dir.file("damaged.img");
        fixture::run("cp --sparse=always " + made + " " + image);
        c.make(image);
        // The quick check has to pass in all cases, the damaged ones included: it does not read
        // the backup or compare the mirror.
        EXPECT_EQ(0, check(image, true, 2048, c.partition).code) << c.what;
        const outcome full = check(image, false, 2048, c.partition);
        EXPECT_EQ(c.code, full.code) << c.what;
        const std::string part = dir.file("damaged.part");
        // The file is cut to the partition size of the case, because the tool takes the end of the
        // file as the end of the partition when it looks for the backup.
        fixture::run("dd if=" + image + " of=" + part + " bs=512 skip=2048 count=" + std::to_string(c.partition) +
                     " conv=sparse status=none");
        if (fixture::tool_available("ntfsfix")) {
            std::string out;
            EXPECT_EQ(c.code == 0, ntfstools::ntfsfix_clean(part, out)) << c.what << ": ntfsfix -n agrees\n" << out;
        }
    }
}

TEST_F(NtfsVolume, BackupBootSectorInTheMiddle)
{
    // Older volumes keep the backup boot sector in the cluster at half the cluster count,
    // used on disk and owned by no file. mkntfs puts $MFTMirr there: it moves away first.
    const uint32_t sectors = 40000;
    std::string image = make("middle.img", sectors, 4096, {{"a.bin", 9000}});
    const std::string part = partitions[image];
    outcome plain = check(part, false);
    ASSERT_EQ(0, plain.code);
    const uint32_t clusters = plain.info.blockCount, middle = clusters / 2;
    volume v(part);
    ASSERT_EQ(middle, runlist(part, 1, "$DATA").at(0).lcn) << "where mkntfs puts the mirror";
    uint64_t moved = middle + 40;
    while (v.bit(6, "$DATA", moved))
        ++moved;
    // The run below has a three-byte signed offset, so the number must stay under 0x800000.
    ASSERT_LT(moved, 0x7FFFFFu);

    // Only the new place needs a bit. The middle cluster keeps the one it had from the mirror, so
    // it ends up used on disk and owned by no file, as the test wants.
    v.set_bit(6, "$DATA", moved, true);
    auto rec = v.read_record(RecordMFTMirr);
    unfix(rec);
    auto attrs = attributes_of(rec);
    for (auto& a : attrs) {
        if (Get32(&a[0]) != AttrData)
            continue;
        const std::vector<uint8_t> pairs = {0x31, 0x01, static_cast<uint8_t>(moved), static_cast<uint8_t>(moved >> 8),
                                            static_cast<uint8_t>(moved >> 16), 0x00}; // one cluster at `moved`
        a.resize(Get16(&a[AttMappingPairs]));
        a.insert(a.end(), pairs.begin(), pairs.end());
        a.resize((a.size() + 7) & ~size_t(7), 0);
        Put32(&a[AttLength], static_cast<uint32_t>(a.size()));
    }
    set_attributes(rec, attrs);
    fix(rec);
    v.write_record(RecordMFTMirr, rec);
    // The mirror at its new place holds the first records as they now are.
    auto mirror = fixture::read_bytes(part, v.record(0), 4096);
    fixture::write_bytes(part, v.cluster_at(moved), mirror);
    auto boot = fixture::read_bytes(part, 0, 512);
    // The boot sector has to name the new place too; `boot` is then the exact content a backup
    // must have.
    Put64(&boot[0x38], moved);
    fixture::write_bytes(part, 0, boot);
    const std::string zeroed = part + ".zero";
    fixture::run("cp --sparse=always " + part + " " + zeroed);
    // The counterpart differs in the middle cluster, which is zeroed here while the other file
    // gets the copy of the boot sector.
    fixture::write_bytes(zeroed, v.cluster_at(middle), std::vector<uint8_t>(4096, 0));
    fixture::write_bytes(part, v.cluster_at(middle), boot);

    const uint64_t total = Get64(&boot[0x28]);
    // Without the middle copy, the backup is the one in the last sector.
    fixture::write_bytes(zeroed, total * 512, boot);
    outcome full = check(part, false);
    outcome snap = snapshot(part);
    for (const outcome* o : {&full, &snap}) {
        ASSERT_EQ(0, o->code);
        EXPECT_EQ(0u, o->flags) << "not a lost cluster";
        EXPECT_EQ(1u, o->info.fsBlock1[NTFSProcessor::InfoBackupInMiddle]);
        // With 4999 clusters this is max(39992, 39999) = 39999. One sector is missing from the
        // usual 40000 because the backup is inside the clusters.
        EXPECT_EQ(std::max<uint64_t>(uint64_t(clusters) * 8, total), o->info.fsSectors) << "no backup sector at the end";
        EXPECT_EQ(plain.info.fsBlock1[NTFSProcessor::InfoUsedClusters], o->info.fsBlock1[NTFSProcessor::InfoUsedClusters]);
    }
    // With a prior record the files are not scanned, so the place of the backup has to come from
    // the record. If it were lost there, the used count would no longer match.
    outcome trusted = check(part, false, 0, 0, &full.info);
    ASSERT_EQ(0, trusted.code);
    EXPECT_EQ(1u, trusted.info.fsBlock1[NTFSProcessor::InfoBackupInMiddle]) << "taken from the prior record";
    EXPECT_EQ(full.info.fsBlock1[NTFSProcessor::InfoUsedClusters], trusted.info.fsBlock1[NTFSProcessor::InfoUsedClusters]);

    // The same cluster without a copy of the boot sector is only a lost cluster.
    outcome lost = check(zeroed, false);
    ASSERT_EQ(0, lost.code);
    EXPECT_EQ(NTFSProcessor::FlagLostClusters, lost.flags);
    EXPECT_EQ(0u, lost.info.fsBlock1[NTFSProcessor::InfoBackupInMiddle]);
}

// ---------------------------------------------------------------------------------------
// The probe path

TEST(NtfsProbe, GarbageBootSectorOnALargeRegionFailsCheaply)
{
    // A plausible boot sector left in free space: every field passes the open, the
    // region is 1 TB, and the clusters it claims fill it. Nothing behind it is NTFS.
    fixture::temp_dir dir;
    std::string image = dir.file("region.img");
    // 2^31 sectors of 512 bytes. The number still fits in the 32-bit sector count that check()
    // takes, and the image is sparse, so it needs hardly any disk space.
    const uint64_t sectors = 2ull << 30; // 1 TB, sparse
    fixture::make_image(image, sectors);
    std::vector<uint8_t> boot(512, 0);
    const uint8_t head[] = {0xEB, 0x52, 0x90, 'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '}; // jump, OEM name
    std::memcpy(boot.data(), head, sizeof head);
    Put16(&boot[0x0B], 512);                    // bytes per sector
    boot[0x0D] = 1;                             // sectors per cluster
    // With one sector a cluster this claims 2^31 - 1 clusters, which just fit in the region. A
    // bitmap with a bit for each would take 256 MB, which is what the test on `mapBytes` rules
    // out.
    Put64(&boot[0x28], sectors - 1);            // total sectors
    Put64(&boot[0x30], 4);                      // $MFT cluster
    Put64(&boot[0x38], sectors / 2);            // $MFTMirr cluster
    boot[0x40] = 0xF6;                          // 1 KB records
    boot[0x44] = 1;                             // clusters per index block
    boot[0x1FE] = 0x55;                         // signature
    boot[0x1FF] = 0xAA;
    fixture::write_bytes(image, 0, boot);

    outcome o = check(image, true, 0, static_cast<uint32_t>(sectors));
    // Record 0 should be at cluster 4, where the sparse file reads as zeros, so there is no FILE
    // magic and the check ends there.
    EXPECT_EQ(ErrFileRecordCorrupted, o.code);
    EXPECT_EQ(0u, o.mapBytes) << "no map sized by the boot sector's clusters";
    EXPECT_LE(o.reads, 2u) << "the boot sector and record 0";
    EXPECT_EQ(0u, o.writes);

    // A boot sector that claims more clusters than the region holds fails at once.
    Put64(&boot[0x28], 0xFFFFFFF0u);
    fixture::write_bytes(image, 0, boot);
    o = check(image, true, 0, static_cast<uint32_t>(sectors));
    EXPECT_EQ(ErrInvalidPartitionSize, o.code);
    EXPECT_EQ(1u, o.reads);
}

} // namespace
