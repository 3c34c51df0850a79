// The NTFS resize in place through the engine entry, on volumes made by mkntfs with a
// size that is no multiple of the cluster and populated by ntfscp (one file fragmented by
// truncating every other small file first): a grow, a grow whose bitmap needs more
// clusters (with a new label) and a shrink keep every file's bytes (ntfscat), leave a
// volume that ntfsfix accepts with the free count ntfscluster gives, and put the backup
// boot sector at the sector the boot sector's total names; a shrink that would cut off a
// used cluster is refused with nothing written. The stream-out of the same volume copies
// its used clusters and backup boot sector only and gives a volume with the same files,
// and the boot-record update patches geometry and hidden sectors in both boot sectors.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "image_disk.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

namespace {

constexpr uint32_t START = 2048;
constexpr uint32_t MIB = 2048; // sectors
constexpr uint32_t VOLUME = 64 * MIB + 7;

std::string q(const std::string& s) { return fixture::sh_quote(s); }

uint32_t inode_of(const std::string& vol, const std::string& path)
{
    auto info = fixture::run("ntfsinfo -F " + path + " " + q(vol) + " 2>/dev/null").out;
    std::smatch m;
    if (!std::regex_search(info, m, std::regex(R"(Dumping Inode (\d+))")))
        return 0;
    return static_cast<uint32_t>(std::stoul(m[1]));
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
    std::map<std::string, std::string> hashes_of(const std::string& vol)
    {
        std::map<std::string, std::string> h;
        for (const std::string& f : files)
            h[f] = fixture::run("ntfscat " + q(vol) + " /" + f + " 2>/dev/null | sha256sum").out;
        return h;
    }
    void place(uint32_t room)
    {
        fixture::make_image(image, START + room);
        auto r = fixture::run("dd if=" + q(volume) + " of=" + q(image) + " bs=512 seek=" + std::to_string(START) +
                              " conv=notrunc,sparse status=none");
        ASSERT_TRUE(r.ok());
    }
    void extract(uint32_t sectors)
    {
        std::remove(part.c_str());
        auto r = fixture::run("dd if=" + q(image) + " of=" + q(part) + " bs=512 skip=" + std::to_string(START) +
                              " count=" + std::to_string(sectors) + " status=none");
        ASSERT_TRUE(r.ok());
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
    fixture::temp_dir dir;
    std::string volume, image, part;
    std::vector<std::string> files;
    std::map<std::string, std::string> hashes;
};

struct resize_case {
    const char* name;
    uint32_t sectors;  // the partition after the resize
    const char* label; // a new label, or null
    bool plain;        // the volume without the filling
};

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
    if (c.label) {
        p.setLabel = 1;
        for (size_t i = 0; c.label[i]; ++i)
            p.label[2 * i] = c.label[i];
    }
    disk.written.clear();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_EQ(nullptr, e) << e->text();
    const uint32_t clusters = (c.sectors - 1) / 8;
    EXPECT_EQ(clusters, destination.blockCount);
    EXPECT_EQ(clusters * 8 + 1, destination.fsSectors);
    EXPECT_LT(disk.written.size(), 64u) << "only the bitmap, two records, the label and the boot sectors";

    extract(destination.fsSectors);
    auto fix = fixture::run("ntfsfix -n " + q(part) + " 2>&1");
    EXPECT_TRUE(fix.ok() && fix.out.find("processed successfully") != std::string::npos) << fix.out;
    EXPECT_EQ(clusters, tool_number("ntfsinfo -m " + q(part), "Volume Size in Clusters"));
    EXPECT_EQ(destination.freeBlocks, tool_number("ntfscluster -i " + q(part), "clusters of free space"));
    EXPECT_EQ(hashes, hashes_of(part)) << "every file keeps its bytes";
    // The backup boot sector sits at the sector the boot sector's total names.
    auto boot = fixture::read_bytes(part, 0, 512);
    uint64_t total = 0;
    for (int i = 7; i >= 0; --i)
        total = total << 8 | boot[0x28 + i];
    EXPECT_EQ(clusters * 8ull, total);
    EXPECT_EQ(boot, fixture::read_bytes(part, total * 512, 512));
    if (c.label)
        EXPECT_EQ(std::string(c.label) + "\n", fixture::run("ntfslabel " + q(part) + " 2>/dev/null").out);

    // A second full check (of a fresh record) passes, and finds the same free count.
    for (int round = 0; round < 2; ++round) {
        PartitionInfo again = record(disk, c.sectors);
        ASSERT_EQ(nullptr, FullCheckPartition(&again)) << round;
        EXPECT_EQ(destination.freeBlocks, again.freeBlocks);
        EXPECT_EQ(destination.fileCount, again.fileCount);
    }
}

populated* NtfsResize::made = nullptr;
populated* NtfsResize::plain = nullptr;

INSTANTIATE_TEST_SUITE_P(Sizes, NtfsInPlace,
                         ::testing::Values(resize_case{"Grow", 100 * MIB + 3, nullptr, false},
                                           resize_case{"GrowTheBitmapWithALabel", 300 * MIB + 5, "GROWN", false},
                                           resize_case{"Shrink", 48 * MIB + 1, nullptr, true},
                                           resize_case{"GrowUnfragmented", 200 * MIB, nullptr, true}),
                         [](const ::testing::TestParamInfo<resize_case>& info) { return std::string(info.param.name); });

TEST_F(NtfsResize, RefusalsComeBeforeAnyWrite)
{
    place(VOLUME + 100 * MIB);
    struct refusal {
        const char* what;
        uint32_t start, sectors;
        uint8_t code;
    };
    const refusal cases[] = {
        // mkntfs puts the mirror and the log in the middle of the volume.
        {"a shrink past used clusters", START, 20 * MIB, ErrResizeImpossible},
        {"a shrink below the used clusters", START, 2 * MIB, ErrResizeImpossible},
        {"a move, which is not offered", START + 8, VOLUME, ErrNotSupported},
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
    auto fix = fixture::run("ntfsfix -n " + q(target) + " 2>&1");
    EXPECT_TRUE(fix.ok() && fix.out.find("processed successfully") != std::string::npos) << fix.out;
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
    auto fix = fixture::run("ntfsfix -n " + q(part) + " 2>&1");
    EXPECT_TRUE(fix.ok() && fix.out.find("processed successfully") != std::string::npos) << fix.out;
    EXPECT_EQ(hashes, hashes_of(part));
}

} // namespace
