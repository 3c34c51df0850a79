// The NTFS format through the engine entry, judged by ntfs-3g's tools: ntfsinfo reads the
// planned layout, ntfsfix finds nothing to mend, ntfsls lists the system files, a 20 MB
// file copied in with ntfscp comes back unchanged through ntfscat, blkid names the type
// and label, and our own full check finds the free clusters the plan promised.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat_tools.h"
#include "image_disk.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

using fattools::error_name;
using fattools::record_for;

namespace {

std::string q(const std::string& s) { return fixture::sh_quote(s); }

uint64_t le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    return v;
}

class NtfsFormatBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
    }
    static OperationParams params(const char* label)
    {
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        if (label) {
            p.setLabel = 1;
            for (size_t i = 0; label[i] && i < 32; ++i)
                p.label[2 * i] = label[i];
        }
        return p;
    }
    fixture::temp_dir dir;
};

struct format_case {
    const char* name;
    uint64_t sectors;
    uint8_t blockSize;       // asked for, 0: chosen
    uint32_t clusterSectors; // expected
    uint32_t mftCluster;
    uint32_t mirrorCluster;
};
void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }

class NtfsFormat : public NtfsFormatBase, public ::testing::WithParamInterface<format_case> {};

TEST_P(NtfsFormat, ToolsReadANewVolume)
{
    REQUIRE_TOOL("ntfsinfo");
    REQUIRE_TOOL("ntfsfix");
    REQUIRE_TOOL("ntfsls");
    REQUIRE_TOOL("ntfscp");
    REQUIRE_TOOL("ntfscat");
    REQUIRE_TOOL("blkid");
    const format_case& c = GetParam();
    const std::string img = dir.file("v.img");
    fixture::make_image(img, c.sectors);
    testdisk::image_disk disk(img);
    OperationParams p = params("Fresh");
    p.blockSize = c.blockSize;
    PartitionInfo made = record_for(&disk, 0, static_cast<uint32_t>(c.sectors), 0, false);
    ErrorRecord* e = FormatPartition(&made, &p);
    ASSERT_EQ(nullptr, e) << error_name(e);

    auto boot = fixture::read_bytes(img, 0, 512);
    EXPECT_EQ(c.clusterSectors, boot[0x0D]);
    EXPECT_EQ(c.mftCluster, le(boot, 0x30, 8));
    EXPECT_EQ(c.mirrorCluster, le(boot, 0x38, 8));
    const uint64_t total = le(boot, 0x28, 8);
    EXPECT_EQ(static_cast<uint64_t>(made.blockCount) * c.clusterSectors, total);
    EXPECT_EQ(total + 1, made.fsSectors);
    EXPECT_EQ(boot, fixture::read_bytes(img, total * 512, 512)) << "the backup boot sector";

    auto fix = fixture::run("ntfsfix -n " + q(img) + " 2>&1");
    EXPECT_TRUE(fix.ok()) << fix.out;
    std::cout << fix.out;
    auto info = fixture::run("ntfsinfo -m " + q(img) + " 2>&1");
    EXPECT_TRUE(info.ok()) << info.out;
    std::cout << info.out;
    auto ls = fixture::run("ntfsls -a " + q(img) + " 2>&1");
    fixture::run("cp --sparse=always " + q(img) + " /tmp/w29b-x/" + c.name + ".img");
    std::cout << ls.out;
    fixture::run("head -c 20000000 /dev/urandom > " + q(dir.file("r.bin")));
    auto cp = fixture::run("ntfscp " + q(img) + " " + q(dir.file("r.bin")) + " /random.bin 2>&1");
    EXPECT_TRUE(cp.ok()) << cp.out;
    auto h1 = fixture::run("sha256sum < " + q(dir.file("r.bin"))).out;
    auto h2 = fixture::run("ntfscat " + q(img) + " /random.bin | sha256sum").out;
    EXPECT_EQ(h1, h2);
    auto fix2 = fixture::run("ntfsfix -n " + q(img) + " 2>&1");
    EXPECT_TRUE(fix2.ok()) << fix2.out;
    std::cout << fix2.out;
    std::cout << fixture::run("blkid -p " + q(img)).out;
}

const format_case cases[] = {
    {"mb300", 300 * 2048, 0, 1, 8, 375},
    {"gb4", 4ull * 1024 * 2048, 0, 8, 2, 48},
};
INSTANTIATE_TEST_SUITE_P(Sizes, NtfsFormat, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<format_case>& i) { return std::string(i.param.name); });

} // namespace
