// The NTFS resize, move and copy through the engine entry, on volumes made by mkntfs with
// a size that is no multiple of the cluster and populated by ntfscp (one file fragmented
// by truncating every other small file first). In place: a grow, a grow whose bitmap
// needs more clusters (with a new label) and a shrink keep every file's bytes (ntfscat),
// leave a volume that ntfsfix accepts with the free count ntfscluster gives, put the
// backup boot sector at the sector the boot sector's total names, and write nothing but
// the new log and bitmap, the boot sectors, the mirror and the changed records. Moved
// and copied: a copy to another disk, a shrink past used clusters, shifts by one sector
// (onto the source's cluster grid, or packed with the exact layout), moves by whole
// clusters up and down on the same disk and a shrink to the minimum size pass the same
// judges; a move keeps most clusters where they are, lands where the plan says, and the
// drive's log shows no used cluster written before it was read, also where each batch
// is read on a thread of its own beside the writes. The plan's log is 2 MB
// grown with the volume. A $Bitmap whose attribute list names its own attributes only
// loses the list in every placement. A shrink below the used clusters is refused with
// nothing written, and a write that fails mid-copy is reported as the failure it is. The stream-out of the same volume
// copies its used clusters and backup boot sector only and gives a volume with the same
// files, and the boot-record update patches geometry and hidden sectors in both boot
// sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <regex>
#include <string>

#include "image_disk.h"
#include "ntfs_tools.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

using ntfstools::inode_of;

namespace {

constexpr uint32_t START = 2048;
constexpr uint32_t MIB = 2048; // sectors
constexpr uint32_t VOLUME = 64 * MIB + 7;

std::string q(const std::string& s) { return fixture::sh_quote(s); }

// The last progress call of a run: (written, planned).
uint32_t last_done = 0, last_total = 0;
void record_progress(uint32_t done, uint32_t total)
{
    last_done = done;
    last_total = total;
}

// The populated volume, made once: small files, a volume filled up with 1 MB files, every
// other small file emptied, a file that can only go into the holes, the filling emptied
// again, and a large file. Without the filling every file lies near the start (the
// filling leaves the root directory's index near the end, where a shrink cannot pass).
struct populated {
    fixture::temp_dir dir;
    std::string volume = dir.file("vol.img");
    std::vector<std::string> files;
    std::string failure;

    explicit populated(bool fill)
    {
        fixture::make_image(volume, VOLUME);
        auto r = fixture::run("mkntfs -F -Q -q -c 4096 " + q(volume) + " 2>&1");
        if (!r.ok())
            failure = r.out;
        const std::string src = dir.file("src");
        auto put = [&](const std::string& name, size_t bytes, const char* from) {
            fixture::run("head -c " + std::to_string(bytes) + " " + from + " > " + q(src));
            return fixture::run("ntfscp -f " + q(volume) + " " + q(src) + " /" + name + " >/dev/null 2>&1").ok();
        };
        auto empty = [&](const std::string& name) {
            const uint32_t inode = inode_of(volume, "/" + name);
            if (!inode || !fixture::run("ntfstruncate " + q(volume) + " " + std::to_string(inode) + " 0 >/dev/null 2>&1").ok())
                failure += "cannot empty " + name + "\n";
        };
        for (int i = 0; i < 16; ++i)
            if (put("small" + std::to_string(i), 20000, "/dev/urandom"))
                files.push_back("small" + std::to_string(i));
        int fills = 0;
        while (fill && fills < 100 && put("fill" + std::to_string(fills), 1000000, "/dev/zero"))
            ++fills;
        for (int i = 1; i < 16; i += 2)
            empty("small" + std::to_string(i));
        if (put("fragmented", 400000, "/dev/urandom"))
            files.push_back("fragmented");
        for (int i = 0; i < fills; ++i)
            empty("fill" + std::to_string(i));
        if (put("large", 3000000, "/dev/urandom"))
            files.push_back("large");
        if (files.size() != 18)
            failure += "ntfscp failed\n";
    }
};

class NtfsResize : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : {"mkntfs", "ntfscp", "ntfscat", "ntfsfix", "ntfstruncate", "ntfscluster", "ntfsinfo"})
            if (!fixture::tool_available(tool))
                return;
        made = new populated(true);
        plain = new populated(false);
    }
    static void TearDownTestSuite()
    {
        delete made;
        delete plain;
        made = plain = nullptr;
    }
    void SetUp() override
    {
        for (const char* tool : {"mkntfs", "ntfscp", "ntfscat", "ntfsfix", "ntfstruncate", "ntfscluster", "ntfsinfo"})
            REQUIRE_TOOL(tool);
        ASSERT_TRUE(made && made->failure.empty()) << (made ? made->failure : "");
        ASSERT_TRUE(plain && plain->failure.empty()) << (plain ? plain->failure : "");
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
        volume = dir.file("vol.img");
        image = dir.file("disk.img");
        part = dir.file("part.img");
        use(*made);
        // "fragmented" lies in the holes: its run list has more than one run.
        auto info = fixture::run("ntfsinfo -v -F /fragmented " + q(volume) + " 2>/dev/null").out;
        std::regex row(R"(\n\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s+0x[0-9a-f]+\s*(?=\n))");
        ASSERT_GT(std::distance(std::sregex_iterator(info.begin(), info.end(), row), std::sregex_iterator()), 1) << info;
    }
    void use(const populated& template_)
    {
        files = template_.files;
        auto r = fixture::run("cp --sparse=always " + q(template_.volume) + " " + q(volume));
        ASSERT_TRUE(r.ok());
        hashes = hashes_of(volume);
    }
    static populated* made;
    static populated* plain;
    std::map<std::string, std::string> hashes_of(const std::string& vol) { return ntfstools::file_hashes(vol, files); }
    void place(uint32_t room) { ASSERT_TRUE(ntfstools::place_volume(volume, image, START, room)); }
    // What a least size where the volume lies keeps free beyond its used clusters, its log
    // and its bitmap: mkntfs puts the mirror in the volume's middle, so the MFT's first
    // records (16) move with it, and so do the clusters before them; their old places,
    // with the slack that keeps each moved run in one piece, stay free.
    uint32_t least_room_in_place()
    {
        const uint32_t mft = tool_number("ntfsinfo -m " + q(volume), "LCN of Data Attribute for FILE_MFT");
        const uint32_t cluster = tool_number("ntfsinfo -m " + q(volume), "Cluster Size");
        return mft + 2 * (16 * 1024 / cluster) + 1;
    }
    void extract(uint32_t sectors) { extract_from(image, START, sectors); }
    void extract_from(const std::string& from, uint32_t start, uint32_t sectors)
    {
        ASSERT_TRUE(ntfstools::extract_volume(from, start, sectors, part));
    }
    // What every resized, moved or copied volume must pass, extracted to `part`: ntfsfix,
    // the free count, the files' bytes, the backup boot sector at the sector the total
    // names, the label, and two further full checks of a fresh record.
    void judge(const PartitionInfo& result, testdisk::image_disk& disk, const char* newLabel)
    {
        const uint32_t clusters = result.blockCount;
        EXPECT_EQ((result.fsSectors - 1) / result.sectorsPerBlock, clusters) << "the clusters fill the volume";
        std::string fix;
        EXPECT_TRUE(ntfstools::ntfsfix_clean(part, fix)) << fix;
        EXPECT_EQ(clusters, tool_number("ntfsinfo -m " + q(part), "Volume Size in Clusters"));
        EXPECT_EQ(result.freeBlocks, tool_number("ntfscluster -i " + q(part), "clusters of free space"));
        EXPECT_EQ(hashes, hashes_of(part)) << "every file keeps its bytes";
        auto boot = fixture::read_bytes(part, 0, 512);
        uint64_t total = 0;
        for (int i = 7; i >= 0; --i)
            total = total << 8 | boot[0x28 + i];
        EXPECT_EQ(result.fsSectors - 1ull, total) << "the backup in the volume's last sector";
        EXPECT_EQ(boot, fixture::read_bytes(part, total * 512, 512)) << "the backup at the sector the total names";
        if (newLabel) {
            EXPECT_EQ(std::string(newLabel) + "\n", fixture::run("ntfslabel " + q(part) + " 2>/dev/null").out);
        }
        for (int round = 0; round < 2; ++round) {
            PartitionInfo again = record(disk, result.sectorCount);
            again.startSector = result.startSector;
            ASSERT_EQ(nullptr, FullCheckPartition(&again)) << round;
            EXPECT_EQ(result.freeBlocks, again.freeBlocks);
            EXPECT_EQ(result.fileCount, again.fileCount);
        }
    }
    uint32_t tool_number(const std::string& command, const std::string& field)
    {
        auto out = fixture::run(command + " 2>/dev/null").out;
        std::smatch m;
        if (!std::regex_search(out, m, std::regex(field + R"(\s*:?\s*(\d+))")))
            return 0xFFFFFFFFu;
        return static_cast<uint32_t>(std::stoul(m[1]));
    }
    PartitionInfo record(testdisk::image_disk& disk, uint32_t count)
    {
        PartitionInfo r;
        ClearPartitionInfo(r);
        r.drive = &disk;
        r.sectorSize = 512;
        r.startSector = START;
        r.sectorCount = count;
        r.fsKind = FS_NTFS;
        return r;
    }
    // The clusters of the runs of a system file (its only non-resident attribute), as
    // ntfsinfo lists them.
    static std::set<uint32_t> clusters_of(const std::string& vol, const char* inode)
    {
        std::set<uint32_t> clusters;
        auto info = fixture::run("ntfsinfo -v -i " + std::string(inode) + " " + q(vol) + " 2>/dev/null").out;
        std::regex row(R"(\n\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s*(?=\n))");
        for (auto it = std::sregex_iterator(info.begin(), info.end(), row); it != std::sregex_iterator(); ++it) {
            const uint32_t lcn = std::stoul((*it)[2], nullptr, 16), length = std::stoul((*it)[3], nullptr, 16);
            for (uint32_t c = lcn; c < lcn + length; ++c)
                clusters.insert(c);
        }
        return clusters;
    }
    // The used clusters of the volume's own bitmap that hold data a relocation carries:
    // all but those of the log and of the bitmap, which are rebuilt, and the mirror,
    // which is written from the MFT as it ends up; none of them is copied.
    std::set<uint32_t> carried_clusters()
    {
        std::set<uint32_t> used;
        auto map = fixture::run("ntfscat -i 6 " + q(volume) + " 2>/dev/null").out;
        for (size_t i = 0; i < map.size() * 8; ++i)
            if (static_cast<uint8_t>(map[i / 8]) & (1u << (i % 8)))
                used.insert(static_cast<uint32_t>(i));
        for (const char* inode : {"1", "2", "6"})
            for (uint32_t c : clusters_of(volume, inode))
                used.erase(c);
        return used;
    }
    // The sectors of carried clusters (of a volume of `sectors` at START) that the log
    // shows written before any read of them: a move that destroys what it has to copy.
    std::set<uint32_t> clobbered(const std::vector<testdisk::transfer>& log, const std::set<uint32_t>& carried,
                                 uint32_t sectors)
    {
        std::set<uint32_t> read, lost;
        for (const testdisk::transfer& t : log)
            for (uint32_t s = t.lba; s < t.lba + t.count; ++s) {
                if (t.op != DISK_OP_WRITE)
                    read.insert(s);
                else if (s >= START && s - START < sectors && carried.count((s - START) / spc) && !read.count(s))
                    lost.insert(s);
            }
        return lost;
    }
    fixture::temp_dir dir;
    std::string volume, image, part;
    uint32_t spc = 8; // sectors per cluster of the volume under test
    std::vector<std::string> files;
    std::map<std::string, std::string> hashes;
};

struct resize_case {
    const char* name;
    uint32_t sectors;     // the partition after the resize
    const char* label;    // a new label, or null
    bool plain;           // the volume without the filling
    uint32_t logClusters; // the new, empty log: 2 MB, grown towards 1 % of the volume
};

void PrintTo(const resize_case& c, std::ostream* os) { *os << c.name; }
class NtfsInPlace : public NtfsResize, public ::testing::WithParamInterface<resize_case> {};

TEST_P(NtfsInPlace, KeepsEveryFile)
{
    const resize_case& c = GetParam();
    if (c.plain)
        use(*plain);
    place(std::max(VOLUME, c.sectors));
    testdisk::image_disk disk(image);
    PartitionInfo source = record(disk, VOLUME);
    PartitionInfo destination = record(disk, c.sectors);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    if (c.label)
        ntfstools::ask_label(p, c.label);
    const auto sourceBoot = fixture::read_bytes(volume, 0, 512);
    const uint32_t mft = sourceBoot[0x30] | sourceBoot[0x31] << 8 | sourceBoot[0x32] << 16;
    const uint32_t mirror = sourceBoot[0x38] | sourceBoot[0x39] << 8 | sourceBoot[0x3A] << 16;
    disk.written.clear();
    p.progress = record_progress;
    last_done = last_total = 0;
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_NE(0u, last_total);
    EXPECT_EQ(last_total, last_done) << "every planned sector written, and no other";
    const uint32_t clusters = (c.sectors - 1) / 8;
    EXPECT_EQ(clusters, destination.blockCount);
    EXPECT_EQ(START, destination.startSector);

    extract(destination.fsSectors);
    const std::set<uint32_t> log = clusters_of(part, "2"), bitmap = clusters_of(part, "6");
    EXPECT_EQ(c.logClusters, log.size());
    // Every used cluster stays: what is written is the new log and bitmap, the boot
    // sectors, the mirror and the records of the log, the bitmap, the bad clusters and
    // the volume name (1 KB records, two sectors each).
    std::set<uint32_t> records;
    for (uint32_t n : {2u, 3u, 6u, 8u})
        records.insert({START + mft * 8 + 2 * n, START + mft * 8 + 2 * n + 1});
    size_t others = 0;
    for (uint32_t sector : disk.written) {
        const uint32_t at = sector - START;
        if (at == 0 || at == destination.fsSectors - 1 || log.count(at / 8) || bitmap.count(at / 8) ||
            at / 8 == mirror || records.count(sector))
            continue;
        ++others;
    }
    EXPECT_EQ(0u, others) << "a sector written that is none of the log, bitmap, boot sectors, mirror and records";
    judge(destination, disk, c.label);
}

populated* NtfsResize::made = nullptr;
populated* NtfsResize::plain = nullptr;

INSTANTIATE_TEST_SUITE_P(Sizes, NtfsInPlace,
                         ::testing::Values(resize_case{"Grow", 100 * MIB + 3, nullptr, false, 512},
                                           resize_case{"GrowTheBitmapWithALabel", 300 * MIB + 5, "GROWN", false, 768},
                                           resize_case{"Shrink", 48 * MIB + 1, nullptr, true, 512},
                                           resize_case{"GrowUnfragmented", 200 * MIB, nullptr, true, 512}),
                         [](const ::testing::TestParamInfo<resize_case>& info) { return std::string(info.param.name); });

struct relocation_case {
    const char* name;
    bool otherDisk;      // a copy onto a second disk image
    int32_t shift;       // the destination's start, in sectors from the source's
    uint32_t sectors;    // the destination partition
    uint8_t exactLayout; // the caller's layout flag: off, a start off the source's
                         // cluster grid moves up onto it
    const char* label;   // a new label, or null
    int32_t landsAt;     // where the destination starts, in sectors from the source's
    bool window;         // most used clusters keep their sectors: few are copied
    // The disk reads beside its other calls, so that each batch of clusters is read on a
    // thread of its own while the one before it is patched and written; the drive's log
    // is then the device's own, which holds the thread's reads in their order too.
    bool readAhead = false;
};

void PrintTo(const relocation_case& c, std::ostream* os) { *os << c.name; }
class NtfsRelocation : public NtfsResize, public ::testing::WithParamInterface<relocation_case> {};

TEST_P(NtfsRelocation, KeepsEveryFile)
{
    const relocation_case& c = GetParam();
    const uint32_t start = START + c.shift;
    place(std::max<uint32_t>(VOLUME, c.shift + c.sectors) + 16);
    const std::string other = dir.file("other.img");
    fixture::make_image(other, START + c.sectors);
    testdisk::image_disk disk(image), second(other);
    disk.concurrentReads = second.concurrentReads = c.readAhead;
    testdisk::image_disk& target = c.otherDisk ? second : disk;
    const std::set<uint32_t> carried = carried_clusters();
    ASSERT_FALSE(carried.empty());

    PartitionInfo source = record(disk, VOLUME);
    PartitionInfo destination = record(target, c.sectors);
    destination.startSector = start;
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    p.exactLayout = c.exactLayout;
    if (c.label)
        ntfstools::ask_label(p, c.label);
    disk.log.clear();
    disk.device().clear_log();
    disk.written.clear();
    p.progress = record_progress;
    last_done = last_total = 0;
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_NE(0u, last_total);
    EXPECT_EQ(last_total, last_done) << "every planned sector written, and no other";
    const uint32_t lands = START + c.landsAt;
    EXPECT_EQ(lands, destination.startSector);
    EXPECT_EQ(c.sectors - (lands - start), destination.fsSectors) << "what the start moves up is lost at the end";
    EXPECT_EQ((destination.fsSectors - 1) / 8, destination.blockCount);
    if (c.otherDisk) {
        EXPECT_EQ(0u, disk.writes()) << "the source disk is only read";
        // The records are patched as their clusters pass through the copy: the copy
        // reads back only the mirror's records, what the mirror's place holds (only
        // the sectors that differ are written) and the boot sector.
        size_t reads = 0;
        for (const testdisk::transfer& t : second.log)
            reads += t.op != DISK_OP_WRITE;
        EXPECT_LE(reads, 6u) << "records read back from the copy";
    }

    if (c.readAhead) {
        uint32_t asked = 0;
        for (const testdisk::transfer& t : disk.log)
            asked += t.op == DISK_OP_READ ? t.count : 0;
        EXPECT_LT(asked + carried.size() * spc / 2, disk.device().count_sectors(DISK_OP_READ))
            << "the carried clusters were read by the thread, not through the sector I/O";
    }
    // On the same disk, no sector of a carried cluster is written before it was read.
    if (!c.otherDisk) {
        const std::set<uint32_t> lost = clobbered(c.readAhead ? disk.device().log() : disk.log, carried, VOLUME);
        EXPECT_TRUE(lost.empty()) << lost.size() << " sectors written before they were read, first " << *lost.begin();
    }
    size_t carriedWritten = 0;
    for (uint32_t sector : disk.written)
        carriedWritten += sector >= START && carried.count((sector - START) / 8);
    if (c.window) {
        EXPECT_LT(carriedWritten, carried.size() * 8 / 2) << "the window's clusters are not copied";
    }

    extract_from(c.otherDisk ? other : image, lands, destination.fsSectors);
    judge(destination, target, c.label);
    // The boot sector names the new place as its hidden sectors.
    const auto boot = fixture::read_bytes(part, 0, 512);
    EXPECT_EQ(lands, static_cast<uint32_t>(boot[0x1C] | boot[0x1D] << 8 | boot[0x1E] << 16 | boot[0x1F] << 24));
}

INSTANTIATE_TEST_SUITE_P(
    Places, NtfsRelocation,
    ::testing::Values(relocation_case{"CopyToAnotherDisk", true, 0, VOLUME, 1, nullptr, 0, false},
                      relocation_case{"CopyToASmallerDiskWithALabel", true, 0, 24 * MIB + 3, 1, "COPIED", 0, false},
                      relocation_case{"ShrinkPastUsedClusters", false, 0, 20 * MIB + 5, 1, nullptr, 0, false},
                      relocation_case{"ShiftUpOneSectorExactLayout", false, 1, VOLUME, 1, nullptr, 1, false},
                      relocation_case{"ShiftUpOneSector", false, 1, VOLUME, 0, nullptr, 8, true},
                      relocation_case{"ShiftDownOneSector", false, -1, VOLUME + 1, 0, nullptr, 0, true},
                      relocation_case{"MoveUpOneCluster", false, 8, VOLUME, 1, nullptr, 8, true},
                      // lands inside the MFT's first run, which may not split: packed
                      relocation_case{"MoveUpFiveClusters", false, 40, VOLUME, 1, nullptr, 40, false},
                      relocation_case{"MoveDownAndShrink", false, -1024, 40 * MIB, 1, nullptr, -1024, true},
                      relocation_case{"MoveUpAndGrow", false, 30 * MIB, 80 * MIB + 1, 1, "MOVED", 30 * MIB, true}),
    [](const ::testing::TestParamInfo<relocation_case>& info) { return std::string(info.param.name); });

// Every cluster is carried: copied up from the top down, down from the bottom up.
INSTANTIATE_TEST_SUITE_P(
    ReadAhead, NtfsRelocation,
    ::testing::Values(relocation_case{"CopyToAnotherDisk", true, 0, VOLUME, 1, nullptr, 0, false, true},
                      relocation_case{"ShiftUpOneSectorExactLayout", false, 1, VOLUME, 1, nullptr, 1, false, true},
                      relocation_case{"ShiftDownOneSectorExactLayout", false, -1, VOLUME + 1, 1, nullptr, -1, false,
                                      true}),
    [](const ::testing::TestParamInfo<relocation_case>& info) { return std::string(info.param.name); });

struct log_case {
    const char* name;
    uint32_t sectors;     // the planned partition (0: the minimum size)
    uint32_t logClusters; // the new log: 2 MB, grown by up to half a percent of the
                          // volume towards 1 %, at most 64 MB, in 16 KB steps
};

void PrintTo(const log_case& c, std::ostream* os) { *os << c.name; }
class NtfsLogSize : public NtfsResize, public ::testing::WithParamInterface<log_case> {};

TEST_P(NtfsLogSize, GrowsWithTheVolume)
{
    // Planned from the checked record onto a place of the given size (nothing written):
    // the log, the cluster count, the free clusters and the size add up.
    const log_case& c = GetParam();
    place(VOLUME + 16);
    testdisk::image_disk disk(image);
    PartitionInfo source = record(disk, VOLUME);
    ASSERT_EQ(nullptr, FullCheckPartition(&source));
    const uint32_t used = source.fsBlock1[resizer::NTFSProcessor::InfoUsedClusters];
    PartitionInfo plan = record(disk, c.sectors ? c.sectors : VOLUME);
    plan.startSector = START;
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    p.minimumSize = c.sectors == 0;
    ASSERT_EQ(nullptr, PlanLayoutFromInfo(&plan, &source, &p));
    EXPECT_EQ(0u, disk.writes());
    const uint32_t clusters = plan.blockCount;
    const uint32_t bitmap = static_cast<uint32_t>((clusters + 32767ull) / 32768);
    EXPECT_EQ(c.logClusters, plan.fsBlock1[resizer::NTFSProcessor::InfoLogClusters]);
    EXPECT_EQ(used, plan.fsBlock1[resizer::NTFSProcessor::InfoUsedClusters]);
    EXPECT_EQ(clusters - used - c.logClusters - bitmap, plan.freeBlocks);
    if (c.sectors) {
        EXPECT_EQ((c.sectors - 1) / 8, clusters);
    } else {
        // Planned where it lies: see least_room_in_place.
        EXPECT_LE(plan.freeBlocks, least_room_in_place());
        EXPECT_EQ(clusters * 8 + 1, plan.fsSectors) << "the clusters and the backup boot sector";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NtfsLogSize,
    ::testing::Values(log_case{"MinimumSize", 0, 512}, log_case{"Small", 100 * MIB + 3, 512},
                      log_case{"HalfAPercentMore", 300 * MIB + 5, 768},
                      log_case{"TenGiBGrowsByHalfAPercent", 10240 * MIB, 13620},
                      log_case{"OneTiBStopsAt64MB", 0x80000000u, 16384}),
    [](const ::testing::TestParamInfo<log_case>& info) { return std::string(info.param.name); });

TEST_F(NtfsResize, MoveUpOverItselfCopiesFromTheTopDown)
{
    // One large file, which ntfs-3g puts at about 50 MB, packed down by its 50 MB of free
    // clusters and moved up by 60 MiB: it lands 10 MB above itself, so copied from the
    // bottom up each 4 MB batch would overwrite one not read yet.
    constexpr uint32_t SIZE = 96 * MIB + 3, SHIFT = 60 * MIB;
    std::remove(volume.c_str());
    fixture::make_image(volume, SIZE);
    ASSERT_TRUE(fixture::run("mkntfs -F -Q -q -c 4096 " + q(volume) + " 2>&1").ok());
    const std::string src = dir.file("big");
    fixture::run("head -c 40000000 /dev/urandom > " + q(src));
    ASSERT_TRUE(fixture::run("ntfscp -f " + q(volume) + " " + q(src) + " /big >/dev/null 2>&1").ok());
    files = {"big"};
    hashes = hashes_of(volume);
    const std::set<uint32_t> carried = carried_clusters();
    ASSERT_GT(carried.size(), 9000u);
    place(SHIFT + SIZE);

    testdisk::image_disk disk(image);
    PartitionInfo source = record(disk, SIZE);
    PartitionInfo destination = record(disk, SIZE);
    destination.startSector = START + SHIFT;
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    disk.log.clear();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    const std::set<uint32_t> lost = clobbered(disk.log, carried, SIZE);
    EXPECT_TRUE(lost.empty()) << lost.size() << " sectors written before they were read, first " << *lost.begin();
    extract_from(image, START + SHIFT, destination.fsSectors);
    judge(destination, disk, nullptr);
}

struct cluster_case {
    const char* name;
    uint32_t bytes; // the cluster size given to mkntfs
};

void PrintTo(const cluster_case& c, std::ostream* os) { *os << c.name; }
class NtfsClusterSize : public NtfsResize, public ::testing::WithParamInterface<cluster_case> {};

TEST_P(NtfsClusterSize, CopyAndMoveKeepEveryFile)
{
    // Records larger than a cluster (patched in the copy only when whole in a batch) and
    // clusters of many records: a copy to another disk, then a move up by three sectors
    // on the same disk, which lands on the source's cluster grid.
    const cluster_case& c = GetParam();
    spc = c.bytes / 512;
    std::remove(volume.c_str());
    fixture::make_image(volume, VOLUME);
    ASSERT_TRUE(fixture::run("mkntfs -F -Q -q -c " + std::to_string(c.bytes) + " " + q(volume) + " 2>&1").ok());
    const std::string src = dir.file("src");
    files.clear();
    for (int i = 0; i < 6; ++i) {
        fixture::run("head -c " + std::to_string(30000 + 70000 * i) + " /dev/urandom > " + q(src));
        const std::string name = "file" + std::to_string(i);
        ASSERT_TRUE(fixture::run("ntfscp -f " + q(volume) + " " + q(src) + " /" + name + " >/dev/null 2>&1").ok());
        files.push_back(name);
    }
    hashes = hashes_of(volume);
    place(VOLUME + 64);
    const std::string other = dir.file("other.img");
    fixture::make_image(other, START + VOLUME);
    {
        testdisk::image_disk disk(image), second(other);
        PartitionInfo source = record(disk, VOLUME);
        PartitionInfo destination = record(second, VOLUME);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        p.progress = record_progress;
        last_done = last_total = 0;
        ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
        ASSERT_EQ(nullptr, e) << e->text();
        EXPECT_EQ(last_total, last_done) << "every planned sector written, and no other";
        EXPECT_EQ(0u, disk.writes());
        extract_from(other, START, destination.fsSectors);
        judge(destination, second, nullptr);
    }
    const std::set<uint32_t> carried = carried_clusters();
    testdisk::image_disk disk(image);
    PartitionInfo source = record(disk, VOLUME);
    PartitionInfo destination = record(disk, VOLUME);
    destination.startSector = START + 3;
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    p.progress = record_progress;
    last_done = last_total = 0;
    disk.log.clear();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_EQ(last_total, last_done) << "every planned sector written, and no other";
    EXPECT_EQ(START + (3 + spc - 1) / spc * spc, destination.startSector) << "on the source's cluster grid";
    const std::set<uint32_t> lost = clobbered(disk.log, carried, VOLUME);
    EXPECT_TRUE(lost.empty()) << lost.size() << " sectors written before they were read, first " << *lost.begin();
    extract_from(image, destination.startSector, destination.fsSectors);
    judge(destination, disk, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Clusters, NtfsClusterSize,
                         ::testing::Values(cluster_case{"Bytes512", 512}, cluster_case{"Bytes2048", 2048},
                                           cluster_case{"Bytes65536", 65536}),
                         [](const ::testing::TestParamInfo<cluster_case>& info) { return std::string(info.param.name); });

TEST_F(NtfsResize, TheMinimumSizeLeavesNoFreeCluster)
{
    // Asked for its minimum on another disk, the volume becomes its used clusters, its log
    // and a bitmap for exactly that many clusters, plus the backup boot sector: packed, it
    // is full. Where it lies, shrunk below its mirror, only the places of the MFT's first
    // records and of the clusters before them, which move with the mirror, stay free.
    place(VOLUME + 16);
    const std::string other = dir.file("other.img");
    fixture::make_image(other, START + VOLUME);
    for (bool inPlace : {false, true}) {
        testdisk::image_disk disk(image), second(other);
        PartitionInfo before = record(disk, VOLUME);
        ASSERT_EQ(nullptr, FullCheckPartition(&before));
        PartitionInfo source = record(disk, VOLUME);
        PartitionInfo destination = record(inPlace ? disk : second, VOLUME);
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        p.minimumSize = 1;
        ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
        ASSERT_EQ(nullptr, e) << e->text();
        const uint32_t used = before.blockCount - before.freeBlocks;
        if (inPlace) {
            EXPECT_GT(destination.freeBlocks, 0u);
            EXPECT_LE(destination.freeBlocks, least_room_in_place());
        } else {
            EXPECT_EQ(0u, destination.freeBlocks);
        }
        // The old bitmap of one cluster becomes one cluster too: the used count stays.
        EXPECT_EQ(used + destination.freeBlocks, destination.blockCount);
        extract_from(inPlace ? image : other, START, destination.fsSectors);
        judge(destination, inPlace ? disk : second, nullptr);
    }
}

TEST_F(NtfsResize, AWriteThatFailsMidCopyIsReported)
{
    // A sector of the destination that fails a write half-way through the clusters: the
    // operation fails with the write error, never as a success; a move has touched the
    // partition, a copy has left the source disk unwritten.
    place(VOLUME + 16);
    const std::string other = dir.file("other.img");
    fixture::make_image(other, START + VOLUME);
    for (bool move : {false, true}) {
        testdisk::image_disk disk(image), second(other);
        testdisk::image_disk& target = move ? disk : second;
        const uint32_t start = move ? START + 1 : START;
        target.failingWrites.insert(start + 500 * 8);
        PartitionInfo source = record(disk, VOLUME);
        PartitionInfo destination = record(target, VOLUME);
        destination.startSector = start;
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        p.exactLayout = 1; // off the cluster grid: every used cluster moves
        uint8_t touched = 0;
        ErrorRecord* e = CopyPartition(&destination, &source, &p, &touched);
        ASSERT_NE(nullptr, e) << (move ? "move" : "copy");
        EXPECT_EQ(ErrWrite, e->code) << e->text();
        if (move)
            EXPECT_EQ(1, touched);
        else
            EXPECT_EQ(0u, disk.writes());
    }
}

TEST_F(NtfsResize, ASystemFileWithAnAttributeListOfItsOwnAttributesLosesIt)
{
    // $Bitmap is given a resident attribute list naming its own attributes: valid, and
    // needless once its $DATA is rebuilt in the base record, so every placement drops it
    // and leaves a volume that ntfsfix and two full checks accept.
    using namespace resizer::ntfs;
    place(VOLUME + 16);
    {
        testdisk::image_disk disk(image);
        resizer::NTFSProcessor p;
        p.Init(&disk, 512, START, VOLUME, nullptr, nullptr, nullptr);
        p.Open();
        p.LoadMFT();
        FileRecord record(p);
        record.Read(RecordBitmap);
        uint8_t* d = record.Data();
        std::vector<uint8_t> list;
        for (uint8_t* a = record.Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
            const uint32_t at = static_cast<uint32_t>(list.size()), length = (26 + 2 * AttrNameLength(a) + 7) & ~7u;
            list.resize(at + length);
            uint8_t* e = list.data() + at;
            Put32(e + ListType, AttrType(a));
            Put16(e + ListEntryLength, static_cast<uint16_t>(length));
            e[ListNameLength] = AttrNameLength(a);
            e[ListNameOffset] = ListName;
            Put64(e + ListLowestVcn, AttrLowestVcn(a));
            Put64(e + ListReference, RecordBitmap | static_cast<uint64_t>(record.Sequence()) << 48);
            Put16(e + ListInstance, AttrInstance(a));
            std::memcpy(e + ListName, AttrName(a), 2 * AttrNameLength(a));
        }
        // Inserted after $STANDARD_INFORMATION, in type order.
        uint8_t* after = record.Atributes() + AttrLength(record.Atributes());
        const uint32_t at = static_cast<uint32_t>(after - d), length = (24 + list.size() + 7) & ~size_t(7);
        const uint32_t inUse = record.BytesInUse();
        ASSERT_LE(inUse + length, record.Size());
        std::memmove(after + length, after, inUse - at);
        std::memset(after, 0, length);
        Put32(after + AttType, AttrAttributeList);
        Put32(after + AttLength, length);
        Put16(after + AttNameOffset, 24);
        Put16(after + AttInstance, Get16(d + RecNextInstance));
        Put16(d + RecNextInstance, Get16(d + RecNextInstance) + 1);
        Put32(after + AttValueLength, static_cast<uint32_t>(list.size()));
        Put16(after + AttValueOffset, 24);
        std::memcpy(after + 24, list.data(), list.size());
        Put32(d + RecBytesInUse, inUse + length);
        record.Save();
    }
    {
        testdisk::image_disk disk(image);
        PartitionInfo r = record(disk, VOLUME);
        ASSERT_EQ(nullptr, FullCheckPartition(&r)) << "the list itself is sound";
    }
    const std::string other = dir.file("other.img"), kept = dir.file("kept.img");
    ASSERT_TRUE(fixture::run("cp --sparse=always " + q(image) + " " + q(kept)).ok());
    struct place {
        const char* what;
        bool otherDisk;
        uint32_t start, sectors;
    };
    for (const place& c : {place{"a grow in place", false, START, VOLUME + 16}, place{"a packing shrink", false, START, 20 * MIB},
                           place{"a copy", true, START, VOLUME}}) {
        ASSERT_TRUE(fixture::run("cp --sparse=always " + q(kept) + " " + q(image)).ok());
        std::remove(other.c_str());
        fixture::make_image(other, START + VOLUME);
        testdisk::image_disk disk(image), second(other);
        PartitionInfo source = record(disk, VOLUME);
        PartitionInfo destination = record(c.otherDisk ? second : disk, c.sectors);
        destination.startSector = c.start;
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
        ASSERT_EQ(nullptr, e) << c.what << ": " << e->text();
        extract_from(c.otherDisk ? other : image, destination.startSector, destination.fsSectors);
        const std::string info = fixture::run("ntfsinfo -i 6 " + q(part) + " 2>&1").out;
        EXPECT_EQ(std::string::npos, info.find("$ATTRIBUTE_LIST")) << c.what << "\n" << info;
        judge(destination, c.otherDisk ? second : disk, nullptr);
    }
}

TEST_F(NtfsResize, RefusalsComeBeforeAnyWrite)
{
    place(VOLUME + 100 * MIB);
    struct refusal {
        const char* what;
        uint32_t start, sectors;
        uint8_t code;
    };
    const refusal cases[] = {
        // The files, the MFT and a 2 MB log take more than 5 MiB.
        {"a shrink below the used clusters", START, 2 * MIB, ErrResizeImpossible},
        {"a move into less room than the used clusters", START + 8, 5 * MIB, ErrResizeImpossible},
    };
    for (const refusal& c : cases) {
        testdisk::image_disk disk(image);
        PartitionInfo source = record(disk, VOLUME);
        PartitionInfo destination = record(disk, c.sectors);
        destination.startSector = c.start;
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
        ASSERT_NE(nullptr, e) << c.what;
        EXPECT_EQ(c.code, e->code) << c.what << ": " << e->text();
        EXPECT_EQ(0u, disk.writes()) << c.what;
    }
}

TEST_F(NtfsResize, StreamOutCopiesTheUsedClustersOnly)
{
    place(VOLUME);
    const std::string target = dir.file("target.img");
    fixture::make_image(target, VOLUME);
    testdisk::image_disk disk(image), to(target);
    PartitionInfo r = record(disk, VOLUME);
    ASSERT_EQ(nullptr, FullCheckPartition(&r));
    StreamOutPartition(&r, &to, nullptr, nullptr);
    EXPECT_EQ(0u, disk.writes());
    const uint32_t used = r.blockCount - r.freeBlocks;
    EXPECT_EQ(used * 8 + 1, to.written.size()) << "the used clusters and the backup boot sector";
    std::string fix;
    EXPECT_TRUE(ntfstools::ntfsfix_clean(target, fix)) << fix;
    EXPECT_EQ(hashes, hashes_of(target));
}

TEST_F(NtfsResize, BootRecordUpdatePatchesBothBootSectors)
{
    place(VOLUME);
    testdisk::image_disk disk(image);
    disk.spt = 32;
    disk.highestHead = 63;
    PartitionInfo r = record(disk, VOLUME);
    ASSERT_EQ(nullptr, FullCheckPartition(&r));
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    p.hiddenBase = 0;
    UpdatePartitionBootRecord(&r, &p);
    extract(VOLUME);
    auto boot = fixture::read_bytes(part, 0, 512);
    EXPECT_EQ(32, boot[0x18] | boot[0x19] << 8) << "sectors per track";
    EXPECT_EQ(64, boot[0x1A] | boot[0x1B] << 8) << "heads";
    EXPECT_EQ(START, static_cast<uint32_t>(boot[0x1C] | boot[0x1D] << 8 | boot[0x1E] << 16 | boot[0x1F] << 24));
    uint64_t total = 0;
    for (int i = 7; i >= 0; --i)
        total = total << 8 | boot[0x28 + i];
    EXPECT_EQ(boot, fixture::read_bytes(part, total * 512, 512)) << "the backup at the sector the total names";
    std::string fix;
    EXPECT_TRUE(ntfstools::ntfsfix_clean(part, fix)) << fix;
    EXPECT_EQ(hashes, hashes_of(part));
}

} // namespace
