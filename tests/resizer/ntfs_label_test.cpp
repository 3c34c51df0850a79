// The NTFS label through the engine entry, judged by ntfslabel, blkid and ntfsfix: a new
// name, longer, shorter or empty, lands in record 3's $VOLUME_NAME and its mirror copy
// (ntfsfix compares the two); a record 3 without a resident name is "Unable to set volume
// label" with nothing written, for a label change, a resize or a copy alike; and a volume that was not shut down cleanly refuses a copy
// before any write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fat_tools.h"
#include "image_disk.h"
#include "ntfs_tools.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

namespace {

class NtfsLabel : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("mkntfs");
        REQUIRE_TOOL("ntfslabel");
        REQUIRE_TOOL("ntfsfix");
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
        image = dir.file("ntfs.img");
        fixture::make_image(image, 64 * 2048);
        auto r = fixture::run("mkntfs -F -Q -q -c 4096 -L OLDLABEL " + fixture::sh_quote(image) + " 2>&1");
        ASSERT_TRUE(r.ok()) << r.out;
    }
    PartitionInfo record(testdisk::image_disk& disk)
    {
        PartitionInfo r;
        ClearPartitionInfo(r);
        r.drive = &disk;
        r.sectorSize = 512;
        r.sectorCount = disk.drive_last_sector() + 1;
        r.fsKind = FS_NTFS;
        return r;
    }
    // The label parameter: UTF-16, as the record carries it.
    static OperationParams label_params(const std::string& text)
    {
        OperationParams p;
        ClearOperationParams(p);
        p.fsKind = FS_NTFS;
        ntfstools::ask_label(p, text);
        return p;
    }
    std::string tool_label() { return fixture::run("ntfslabel " + fixture::sh_quote(image) + " 2>/dev/null").out; }
    bool ntfsfix_clean(std::string& out) { return ntfstools::ntfsfix_clean(image, out); }
    // A cluster number of the boot sector (0x30: the MFT's, 0x38: the mirror's).
    uint64_t boot_cluster(int field)
    {
        auto boot = fixture::read_bytes(image, 0, 512);
        uint64_t lcn = 0;
        for (int i = 7; i >= 0; --i)
            lcn = lcn << 8 | boot[field + i];
        return lcn;
    }
    // The byte offset of record 3 and of its $VOLUME_NAME's type field.
    uint64_t volume_name_at()
    {
        const uint64_t record = boot_cluster(0x30) * 4096 + 3 * 1024;
        auto r = fixture::read_bytes(image, record, 1024);
        for (uint32_t at = r[0x14] | r[0x15] << 8; at + 8 < 1024;) {
            const uint32_t type = r[at] | r[at + 1] << 8 | r[at + 2] << 16 | static_cast<uint32_t>(r[at + 3]) << 24;
            const uint32_t length = r[at + 4] | r[at + 5] << 8;
            if (type == 0x60)
                return record + at;
            if (type == 0xFFFFFFFFu || length == 0)
                break;
            at += length;
        }
        return 0;
    }
    fixture::temp_dir dir;
    std::string image;
};

TEST_F(NtfsLabel, NewNameIsSeenByTheTools)
{
    REQUIRE_TOOL("blkid");
    ASSERT_EQ("OLDLABEL\n", tool_label());
    for (const std::string name : {"A MUCH LONGER NAME OF 30 CHARS", "SHORT", "", "NEWNAME"}) {
        testdisk::image_disk disk(image);
        PartitionInfo r = record(disk);
        OperationParams p = label_params(name);
        uint8_t touched = 0;
        ErrorRecord* e = SetPartitionLabel(&r, &p, &touched);
        ASSERT_EQ(nullptr, e) << name << ": " << e->text();
        EXPECT_EQ(0, std::memcmp(r.label, p.label, sizeof r.label)) << name;
        EXPECT_EQ(name + "\n", tool_label());
        std::string out;
        EXPECT_TRUE(ntfsfix_clean(out)) << name << "\n" << out;
        if (!name.empty() && name.find(' ') == std::string::npos) {
            EXPECT_EQ(name, fattools::run_blkid(image)["LABEL"]);
        }
        PartitionInfo again = record(disk);
        EXPECT_EQ(nullptr, FullCheckPartition(&again)) << name;
    }
}

TEST_F(NtfsLabel, RecordWithoutResidentNameIsRefusedWithoutWriting)
{
    const uint64_t at = volume_name_at();
    ASSERT_NE(0u, at);
    // The attribute becomes one of an unknown type, still in type order, in the MFT and
    // in its mirror alike.
    fixture::write_bytes(image, at, {0x68, 0, 0, 0});
    fixture::write_bytes(image, at - boot_cluster(0x30) * 4096 + boot_cluster(0x38) * 4096, {0x68, 0, 0, 0});
    testdisk::image_disk disk(image);
    PartitionInfo r = record(disk);
    OperationParams p = label_params("NEWNAME");
    uint8_t touched = 9;
    ErrorRecord* e = SetPartitionLabel(&r, &p, &touched);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrSetLabel, e->code) << e->text();
    EXPECT_EQ(0, touched);
    EXPECT_EQ(0u, disk.writes());

    // A resize in place, a shrink that packs the clusters and a copy that asks for the
    // label refuse the same way, before anything is written, instead of keeping the old one.
    const std::string target = dir.file("target.img");
    fixture::make_image(target, 80 * 2048);
    struct place {
        const char* what;
        bool otherDisk;
        uint32_t sectors;
    };
    for (const place& c : {place{"a resize in place", false, 64 * 2048 - 1}, place{"a packing shrink", false, 20 * 2048},
                           place{"a copy", true, 80 * 2048}}) {
        testdisk::image_disk same(image), other(target);
        PartitionInfo source = record(same);
        PartitionInfo destination = record(c.otherDisk ? other : same);
        destination.sectorCount = c.sectors;
        OperationParams q = label_params("NEWNAME");
        e = CopyPartition(&destination, &source, &q, nullptr);
        ASSERT_NE(nullptr, e) << c.what;
        EXPECT_EQ(ErrSetLabel, e->code) << c.what << ": " << e->text();
        EXPECT_EQ(0u, same.writes() + other.writes()) << c.what;
    }
}

TEST_F(NtfsLabel, DirtyVolumeRefusesACopyWithoutWriting)
{
    // ntfsfix can only clear the flag; the volume information's dirty bit is set by hand
    // in record 3's $VOLUME_INFORMATION (type 0x70, flags at value offset 10).
    const uint64_t nameAt = volume_name_at();
    ASSERT_NE(0u, nameAt);
    auto rec = fixture::read_bytes(image, nameAt, 512);
    uint32_t at = rec[4] | rec[5] << 8; // the attribute after $VOLUME_NAME
    ASSERT_EQ(0x70, rec[at]);
    const uint32_t value = rec[at + 0x14] | rec[at + 0x15] << 8;
    fixture::write_bytes(image, nameAt + at + value + 10, {0x01, 0x00});
    // The copy target: a second image.
    const std::string target = dir.file("target.img");
    fixture::make_image(target, 64 * 2048);
    testdisk::image_disk disk(image), other(target);
    PartitionInfo source = record(disk);
    PartitionInfo destination = record(other);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrUnfinishedTransactions, e->code) << e->text();
    EXPECT_EQ(0u, disk.writes() + other.writes());
}

} // namespace
