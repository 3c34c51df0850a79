// The Linux swap processor on areas made by mkswap and on headers built in the test:
// recognition of both header versions with size, bad pages, identifier and label; the
// refusals that let detection go on; and new headers (format, copy, resize) that are
// always of version 1, keep the area's identifier and label, and read back through
// blkid -p and swaplabel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "fat_tools.h"
#include "image_disk.h"
#include "tests/resizer/place_record.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/swap/fs_swap.h"
#include "tests/fixture/image.h"

using resizer::LinuxSwapProcessor;

namespace {

constexpr uint32_t START = 2048;

std::string uuid_text(const uint8_t* u)
{
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                  u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    return text;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A version-1 header page of `pages` pages listing `bad`.
std::vector<uint8_t> v1_header(uint32_t pages, std::vector<uint32_t> bad = {}, uint32_t version = 1)
{
    std::vector<uint8_t> p(4096, 0);
    put32(p, 1024, version);                   // version
    put32(p, 1028, pages - 1);                 // last page
    put32(p, 1032, static_cast<uint32_t>(bad.size())); // bad-page count
    for (size_t i = 0; i < bad.size(); ++i)
        put32(p, 1536 + 4 * i, bad[i]);        // bad pages
    std::memcpy(&p[4086], "SWAPSPACE2", 10);   // signature
    return p;
}

// A version-0 header page whose bitmap marks pages 1 to `last` usable but `bad`.
std::vector<uint8_t> v0_header(uint32_t last, std::vector<uint32_t> bad = {})
{
    std::vector<uint8_t> p(4096, 0);
    for (uint32_t i = 1; i <= last; ++i)
        p[i / 8] |= static_cast<uint8_t>(1u << (i % 8)); // usable-page bitmap
    for (uint32_t b : bad)
        p[b / 8] &= static_cast<uint8_t>(~(1u << (b % 8)));
    std::memcpy(&p[4086], "SWAP-SPACE", 10);   // signature
    return p;
}

class Swap : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNoFSProcessor();
        RegisterReiserFSProcessor();
        RegisterHPFSProcessor();
        RegisterLinuxSwapProcessor();
        image = dir.file("disk.img");
    }
    PartitionInfo record(testdisk::image_disk& disk, uint32_t start, uint32_t count, uint32_t hint = 0)
    {
        return place_record(&disk, start, count, hint);
    }
    // The partition's sectors as a file of their own, for blkid and swaplabel.
    std::string extract(uint32_t start, uint32_t count)
    {
        std::string part = dir.file("part.img");
        auto r = fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) +
                              " bs=512 skip=" + std::to_string(start) + " count=" + std::to_string(count) +
                              " conv=sparse status=none");
        EXPECT_TRUE(r.ok());
        return part;
    }
    fixture::temp_dir dir;
    std::string image;
};

TEST_F(Swap, MkswapAreasAreRecognisedWithSizeIdentifierAndLabel)
{
    REQUIRE_TOOL("mkswap");
    REQUIRE_TOOL("blkid");
    struct made {
        const char* options;
        const char* label;
    };
    for (const made& m : {made{"", ""}, made{"-L SWAPLBL -U 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "SWAPLBL"}}) {
        const uint32_t sectors = 40960; // 5120 pages
        fixture::make_image(image, START + sectors + 2048);
        fixture::mkfs_into(image, START, sectors, std::string("mkswap -q ") + m.options);
        auto ids = fattools::run_blkid(extract(START, sectors));
        testdisk::image_disk disk(image);
        // The search probes with the rest of the free space as the length.
        PartitionInfo r = record(disk, START, sectors + 2048);
        ASSERT_EQ(nullptr, QuickCheckPartition(&r)) << m.options;
        EXPECT_EQ(FS_LINUXSWAP, r.fsKind);
        EXPECT_EQ(8u, r.sectorsPerBlock);
        EXPECT_EQ(5120u, r.blockCount);
        EXPECT_EQ(sectors, r.fsSectors);
        EXPECT_EQ(0u, r.badBlocks);
        EXPECT_EQ(5119u, r.freeBlocks) << "all pages but the header";
        EXPECT_EQ(0u, r.directoryCount);
        EXPECT_EQ(ids["UUID"], uuid_text(r.volumeId)) << m.options;
        EXPECT_STREQ(m.label, r.label);
        EXPECT_EQ(0u, disk.writes());
        // ReiserFS (its two superblock places) and HPFS are tried first; swap reads its
        // header page only.
        EXPECT_LE(disk.log.size(), 4u);
        EXPECT_EQ(START, disk.log.back().lba);
        EXPECT_EQ(8u, disk.log.back().count);
    }
}

TEST_F(Swap, HeadersBuiltInTheTest)
{
    struct header_case {
        const char* what;
        std::vector<uint8_t> page;
        uint8_t code;        // of the quick check with the exact kind; 0 success
        uint32_t pages, bad; // when it succeeds
    };
    std::vector<uint8_t> no_signature(4096, 0);
    std::vector<uint32_t> too_many(638);
    for (uint32_t i = 0; i < 638; ++i)
        too_many[i] = i + 1;
    std::vector<uint32_t> all_bad;
    for (uint32_t i = 1; i < 10; ++i)
        all_bad.push_back(i);
    const header_case cases[] = {
        {"v0 pages 1 to 999", v0_header(999), 0, 1000, 0},
        {"v0 with two bad pages", v0_header(999, {5, 600}), 0, 1000, 2},
        {"v0 highest page 32687", v0_header(32687), 0, 32688, 0},
        {"v0 with no usable page", v0_header(0), ErrInvalidFormat, 0, 0},
        {"v1 with bad pages", v1_header(1000, {7, 999}), 0, 1000, 2},
        {"v1 with 637 bad pages", v1_header(1000, std::vector<uint32_t>(too_many.begin(), too_many.end() - 1)), 0, 1000, 637},
        {"v1 listing bad page 0", v1_header(1000, {0}), ErrInvalidFormat, 0, 0},
        {"v1 listing a page twice", v1_header(1000, {8, 8}), ErrInvalidFormat, 0, 0},
        {"v1 listing a page beyond the end", v1_header(1000, {1000}), ErrInvalidFormat, 0, 0},
        {"v1 with 638 bad pages", v1_header(1000, too_many), ErrInvalidFormat, 0, 0},
        {"v1 with every page bad", v1_header(10, all_bad), ErrInvalidFormat, 0, 0},
        {"v1 of one page", v1_header(1), ErrInvalidFormat, 0, 0},
        {"v1 version 0", v1_header(1000, {}, 0), ErrInvalidFormat, 0, 0},
        {"v1 version 2", v1_header(1000, {}, 2), ErrUnsupportedFSVersion, 0, 0},
        {"no signature", no_signature, ErrInvalidFormat, 0, 0},
    };
    const uint32_t sectors = 32688 * 8;
    fixture::make_image(image, START + sectors);
    for (const auto& c : cases) {
        fixture::write_bytes(image, START * 512ull, c.page);
        testdisk::image_disk disk(image);
        PartitionInfo exact = record(disk, START, sectors, FS_LINUXSWAP);
        exact.autoDetect = 0;
        ErrorRecord* e = QuickCheckPartition(&exact);
        EXPECT_EQ(c.code, e ? e->code : 0) << c.what;
        if (!e) {
            EXPECT_EQ(c.pages, exact.blockCount) << c.what;
            EXPECT_EQ(c.bad, exact.badBlocks) << c.what;
            EXPECT_EQ(c.pages - c.bad - 1, exact.freeBlocks) << c.what;
            EXPECT_EQ(c.pages * 8, exact.fsSectors) << c.what;
        }
        // Detection: a refused header is some other partition; a later version stops
        // detection with the kind.
        PartitionInfo detected = record(disk, START, sectors);
        e = QuickCheckPartition(&detected);
        if (c.code == ErrInvalidFormat) {
            EXPECT_EQ(nullptr, e) << c.what;
            EXPECT_EQ(FS_NONE, detected.fsKind) << c.what;
        } else {
            EXPECT_EQ(c.code, e ? e->code : 0) << c.what;
            EXPECT_EQ(FS_LINUXSWAP, detected.fsKind) << c.what;
        }
        EXPECT_EQ(0u, disk.writes());
    }
}

TEST_F(Swap, AreaLongerThanItsPartitionKeepsItsKind)
{
    fixture::make_image(image, START + 8000);
    fixture::write_bytes(image, START * 512ull, v1_header(1000));
    testdisk::image_disk disk(image);
    PartitionInfo r = record(disk, START, 7999);
    ErrorRecord* e = QuickCheckPartition(&r);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrInvalidPartitionSize, e->code);
    EXPECT_EQ(FS_LINUXSWAP, r.fsKind);
}

TEST_F(Swap, FormatWritesAVersionOneHeaderThatBlkidReads)
{
    REQUIRE_TOOL("blkid");
    REQUIRE_TOOL("swaplabel");
    // Around the old version-0 limit of 32688 pages, and a small area.
    for (uint32_t pages : {32688u, 32689u, 10u}) {
        const uint32_t sectors = pages * 8 + 5; // a tail shorter than a page stays unused
        fixture::make_image(image, START + sectors);
        testdisk::image_disk disk(image);
        PartitionInfo target = record(disk, START, sectors);
        OperationParams params;
        ClearOperationParams(params);
        params.fsKind = FS_LINUXSWAP;
        params.setLabel = 1;
        std::strcpy(params.label, "NEWSWAP");
        ASSERT_EQ(nullptr, FormatPartition(&target, &params)) << pages;
        EXPECT_EQ(pages, target.blockCount);
        EXPECT_EQ(pages - 1, target.freeBlocks);
        EXPECT_EQ(pages * 8, target.fsSectors);
        ASSERT_EQ(1u, disk.writes()) << "one header page";
        EXPECT_EQ(START, disk.log.back().lba);
        EXPECT_EQ(8u, disk.log.back().count);
        auto part = extract(START, sectors);
        auto ids = fattools::run_blkid(part);
        EXPECT_EQ("swap", ids["TYPE"]) << pages;
        EXPECT_EQ("1", ids["VERSION"]) << pages;
        EXPECT_EQ("NEWSWAP", ids["LABEL"]);
        EXPECT_EQ(uuid_text(target.volumeId), ids["UUID"]);
        EXPECT_NE("00000000-0000-0000-0000-000000000000", uuid_text(target.volumeId)) << "a new area gets an identifier";
        auto sl = fixture::run("swaplabel " + fixture::sh_quote(part));
        EXPECT_NE(std::string::npos, sl.out.find("NEWSWAP")) << sl.out;
        auto header = fixture::read_bytes(image, START * 512ull, 4096);
        uint32_t last = header[1028] | header[1029] << 8 | header[1030] << 16 | static_cast<uint32_t>(header[1031]) << 24;
        EXPECT_EQ(pages - 1, last);
        // Our own recogniser agrees.
        PartitionInfo again = record(disk, START, sectors);
        ASSERT_EQ(nullptr, QuickCheckPartition(&again));
        EXPECT_EQ(pages, again.blockCount);
        EXPECT_STREQ("NEWSWAP", again.label);
    }
}

TEST_F(Swap, AFormatOnceWrittenIsNotReportedAsCancelled)
{
    fixture::make_image(image, START + 800);
    testdisk::image_disk disk(image);
    uint8_t cancel = 0;
    disk.cancelAfterTransfer = &cancel;
    PartitionInfo target = record(disk, START, 800);
    target.cancelFlag = &cancel;
    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = FS_LINUXSWAP;
    EXPECT_EQ(nullptr, FormatPartition(&target, &params));
    EXPECT_EQ(1, cancel) << "the cancel came after the header was written";
    PartitionInfo again = record(disk, START, 800);
    ASSERT_EQ(nullptr, QuickCheckPartition(&again));
    EXPECT_EQ(FS_LINUXSWAP, again.fsKind);
}

TEST_F(Swap, PlanningRules)
{
    fixture::make_image(image, START + 100000);
    testdisk::image_disk disk(image);
    auto plan = [&](uint32_t sectors, std::function<void(OperationParams&)> edit, PartitionInfo& out) {
        out = record(disk, START, sectors);
        out.drive = nullptr;
        OperationParams params;
        ClearOperationParams(params);
        params.fsKind = FS_LINUXSWAP;
        edit(params);
        ErrorRecord* e = PlanLayout(&out, &params);
        return e ? e->code : 0;
    };
    PartitionInfo r;
    EXPECT_EQ(0, plan(80000, [](auto& p) { p.minimumSize = 1; }, r));
    EXPECT_EQ(2u, r.blockCount) << "the smallest area";
    EXPECT_EQ(16u, r.fsSectors);
    EXPECT_EQ(0, plan(80000, [](auto& p) { p.blockSize = 8; }, r));
    EXPECT_EQ(10000u, r.blockCount);
    EXPECT_EQ(ErrFormatImpossible, plan(80000, [](auto& p) { p.blockSize = 4; }, r));
    EXPECT_EQ(ErrFormatImpossible, plan(15, [](auto&) {}, r)) << "one page is only the header";
    EXPECT_EQ(0, plan(16, [](auto&) {}, r));
    EXPECT_EQ(2u, r.blockCount);
    EXPECT_EQ(0u, disk.writes());
}

TEST_F(Swap, CopyWritesOnlyANewHeaderAndKeepsIdentifierAndLabel)
{
    REQUIRE_TOOL("mkswap");
    REQUIRE_TOOL("blkid");
    const uint32_t source = 16384, dest = 40960, destStart = START + source + 2048;
    fixture::make_image(image, destStart + dest);
    fixture::mkfs_into(image, START, source, "mkswap -q -L KEEPME -U 11111111-2222-3333-4444-555555555555");
    for (uint8_t fresh : {0, 1}) {
        testdisk::image_disk disk(image);
        PartitionInfo from = record(disk, START, source, FS_LINUXSWAP);
        from.autoDetect = 0;
        PartitionInfo to = record(disk, destStart, dest);
        OperationParams params;
        ClearOperationParams(params);
        params.fsKind = FS_LINUXSWAP;
        params.newVolumeId = fresh;
        uint8_t touched = 1;
        ASSERT_EQ(nullptr, CopyPartition(&to, &from, &params, &touched));
        EXPECT_EQ(0, touched);
        EXPECT_EQ(dest / 8, to.blockCount);
        ASSERT_EQ(1u, disk.writes()) << "a swap area holds nothing worth copying";
        auto ids = fattools::run_blkid(extract(destStart, dest));
        EXPECT_EQ("swap", ids["TYPE"]);
        EXPECT_EQ("KEEPME", ids["LABEL"]);
        if (fresh)
            EXPECT_NE("11111111-2222-3333-4444-555555555555", ids["UUID"]);
        else
            EXPECT_EQ("11111111-2222-3333-4444-555555555555", ids["UUID"]) << "fstab entries by UUID still match";
    }
}

TEST_F(Swap, StreamOutCopiesTheHeaderPage)
{
    fixture::make_image(image, START + 8000);
    auto header = v1_header(1000, {3});
    fixture::write_bytes(image, START * 512ull, header);
    std::string target = dir.file("target.img");
    fixture::make_image(target, 8000);
    testdisk::image_disk disk(image);
    testdisk::image_disk out(target);
    PartitionInfo r = record(disk, START, 8000);
    ASSERT_EQ(nullptr, FullCheckPartition(&r));
    EXPECT_EQ(1u, r.badBlocks);
    StreamOutPartition(&r, &out, nullptr, nullptr);
    EXPECT_EQ(1u, out.writes());
    EXPECT_EQ(header, fixture::read_bytes(target, 0, 4096));
}

TEST_F(Swap, FourKilobyteSectorsMakeOneSectorPages)
{
    std::string big = dir.file("4k.img");
    fixture::make_image(big, 3000, 4096);
    auto header = v1_header(2000);
    fixture::write_bytes(big, 4096ull * 10, header);
    testdisk::image_disk disk(big, 4096);
    PartitionInfo r = record(disk, 10, 2500);
    r.sectorSize = 4096;
    ASSERT_EQ(nullptr, QuickCheckPartition(&r));
    EXPECT_EQ(FS_LINUXSWAP, r.fsKind);
    EXPECT_EQ(1u, r.sectorsPerBlock);
    EXPECT_EQ(2000u, r.fsSectors);
}

} // namespace
