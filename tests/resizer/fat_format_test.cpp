// Format and label of FAT volumes judged by the real tools: fsck.fat, blkid and minfo
// read back what the plan promised, a FAT32 boot sector equals its backup, files go in
// and out with mtools, and a label change leaves every other root entry alone.
#include <gtest/gtest.h>

#include <cstring>

#include "fat_tools.h"
#include "fixed_inputs.h"

using namespace fattools;

namespace {

// Runs the FAT code on image files held in a temporary directory, then has external programs read
// the same files back by path. Three table-driven suites cover a fresh format, a label change on a
// volume made by mkfs.fat, and a format over another file system. Two single tests cover a root
// with no room for a label and the boot sector update after a move. Each test wraps its image in
// an image_disk, builds records over it and passes them with OperationParams to the engine. The
// disk's log and write count show what was written, so refusals can be checked for leaving the
// image alone.
const char* const mtools_env = "timeout 120 env MTOOLS_SKIP_CHECK=1 ";

struct format_case {
    const char* name;
    // FS_FAT16 stands for FAT12 too: the cluster count decides the entry width, which is why
    // `bits` is a column of its own.
    uint32_t kind;
    uint64_t sectors;
    uint8_t error;     // expected refusal, 0 for a volume
    uint32_t bits;     // entry width fsck must see
};
// GoogleTest finds this by argument lookup and prints the case name instead of the struct's raw
// bytes.
void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }

class FatFormat : public ::testing::TestWithParam<format_case> {
protected:
    void SetUp() override { register_processors(); }
    fixed_inputs inputs;
    fixture::temp_dir dir;
};

// The field is pasted into the pattern as a regular expression, so callers must escape its special
// characters, as in "reserved \\(boot\\) sectors". A colon, an equals sign and spaces may stand
// before the number. When nothing matches, the "?" can equal no expected number, so the comparison
// fails and shows that the field was absent.
std::string minfo_field(const std::string& text, const std::string& field)
{
    std::smatch m;
    if (std::regex_search(text, m, std::regex(field + R"(:?\s*=?\s*(\d+))")))
        return m[1];
    return "?";
}

TEST_P(FatFormat, ToolsReadWhatThePlanPromised)
{
    REQUIRE_TOOL("fsck.fat");
    REQUIRE_TOOL("blkid");
    REQUIRE_TOOL("minfo");
    const format_case& c = GetParam();
    std::string img = dir.file("v.img");
    fixture::make_image(img, c.sectors);
    testdisk::image_disk disk(img);
    PartitionInfo plan = record_for(&disk, 0, static_cast<uint32_t>(c.sectors), 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    p.setLabel = 1;
    std::memcpy(p.label, "NEWVOL", 6);
    // The dry run and the real run get separate records, so the format cannot borrow figures from
    // the plan and the comparisons below mean something.
    ErrorRecord* e = PlanLayout(&plan, &p);
    PartitionInfo made = record_for(&disk, 0, static_cast<uint32_t>(c.sectors), 0, false);
    ErrorRecord* f = FormatPartition(&made, &p);
    if (c.error) {
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.error, e->code);
        // This compares pointers: both runs must hand back the same error record, not merely the
        // same code.
        ASSERT_EQ(e, f) << "the dry run refuses as the real run";
        // The log covers the dry run as well as the format, since the disk was opened before both.
        for (const auto& t : disk.log)
            EXPECT_NE(3u, t.op) << "a refused format wrote at " << t.lba;
        return;
    }
    ASSERT_EQ(nullptr, e) << error_name(e);
    ASSERT_EQ(nullptr, f) << error_name(f);
    // The dry run planned exactly what was written.
    EXPECT_EQ(plan.fsSectors, made.fsSectors);
    EXPECT_EQ(plan.sectorsPerBlock, made.sectorsPerBlock);
    EXPECT_EQ(plan.blockCount, made.blockCount);
    EXPECT_EQ(plan.freeBlocks, made.freeBlocks);
    EXPECT_EQ(plan.fatSectors, made.fatSectors);
    EXPECT_EQ(plan.fatReservedSectors, made.fatReservedSectors);
    EXPECT_EQ(plan.fatRootDirSectors, made.fatRootDirSectors);

    fsck_report fsck = run_fsck(img);
    ASSERT_EQ(0, fsck.status) << fsck.text;
    EXPECT_EQ(c.bits, fsck.bits);
    EXPECT_EQ(made.blockCount, fsck.clusters);
    EXPECT_EQ(made.sectorsPerBlock * 512, fsck.clusterBytes);
    EXPECT_EQ(FATFirstDataSector(made), fsck.firstDataSector);
    // On FAT32 the root directory occupies a cluster, so even an empty volume has fewer free
    // clusters than clusters; on FAT12/16 the root lies outside the data area.
    EXPECT_EQ(made.freeBlocks, fsck.clusters - fsck.usedClusters);

    auto blkid = run_blkid(img);
    EXPECT_EQ("vfat", blkid["TYPE"]);
    // blkid gives FAT12 and FAT16 the secondary type "msdos" and gives FAT32 none, so an empty
    // value is expected there.
    EXPECT_EQ(c.kind == FS_FAT32 ? "" : "msdos", blkid["SEC_TYPE"]);
    EXPECT_EQ("NEWVOL", blkid["LABEL"]);
    EXPECT_EQ(serial_text(made.volumeId), blkid["UUID"]);
    EXPECT_EQ("5A5A-5A5A", blkid["UUID"]) << "the serial comes from the random source";

    // Our own checks agree.
    PartitionInfo checked = record_for(&disk, 0, static_cast<uint32_t>(c.sectors), 0, true);
    // The check starts from a fresh record, so the kind, free count and label compared below were
    // read from the volume and not carried over from `made`.
    ASSERT_EQ(nullptr, FullCheckPartition(&checked));
    EXPECT_EQ(made.fsKind, checked.fsKind);
    EXPECT_EQ(made.freeBlocks, checked.freeBlocks);
    EXPECT_EQ("NEWVOL", trimmed_label(checked.label));

    {
        auto minfo = fixture::run(std::string(mtools_env) + "minfo -i " + img + " ::");
        ASSERT_TRUE(minfo.ok()) << minfo.out;
        EXPECT_EQ(std::to_string(made.sectorsPerBlock), minfo_field(minfo.out, "cluster size")) << minfo.out;
        EXPECT_EQ(std::to_string(made.fatReservedSectors), minfo_field(minfo.out, "reserved \\(boot\\) sectors"));
        EXPECT_EQ(std::to_string(made.fatCount), minfo_field(minfo.out, "fats"));
        // The boot sector has a 16-bit and a 32-bit total sector count, and minfo shows them as
        // small and big size. FAT32 uses the 32-bit one whatever its size; the other kinds use it
        // from 65536 sectors on. The 32768-sector row is therefore looked up under "small size".
        EXPECT_EQ(std::to_string(made.fsSectors), minfo_field(minfo.out, made.fsSectors < 65536 && c.kind == FS_FAT16 ? "small size" : "big size"));
    }
    if (c.kind == FS_FAT32) {
        // The backup boot sector, and the FSInfo free count as fsck counts.
        EXPECT_TRUE(fixture::run("cmp -n 512 -i 0:3072 " + img + " " + img).ok());
        auto info = fixture::read_bytes(img, 512, 512);
        // The FSInfo sector is sector 1, and its fields are little-endian. The top byte is widened
        // to uint32_t first, because a value of 0x80 or more shifted by 24 would not fit a signed
        // int.
        uint32_t freeCount = info[488] | info[489] << 8 | info[490] << 16 | uint32_t(info[491]) << 24;
        uint32_t nextFree = info[492] | info[493] << 8 | info[494] << 16 | uint32_t(info[495]) << 24;
        EXPECT_EQ(fsck.clusters - fsck.usedClusters, freeCount);
        // All ones means that no hint for the next free cluster is recorded.
        EXPECT_EQ(0xFFFFFFFFu, nextFree);
    }
}

// In a refused row `bits` is never read, because the test returns before fsck runs. The refused
// FAT32 row has 65536 sectors in all: even at one sector a cluster, the reserved sectors and
// tables leave fewer than 65536 clusters.
const format_case formats[] = {
    {"fat12_2MiB", FS_FAT16, 4096, 0, 12},
    {"fat16_16MiB", FS_FAT16, 32768, 0, 16},
    {"fat32_32MiB_refused", FS_FAT32, 65536, 7, 0},
    {"fat32_300MiB", FS_FAT32, 614400, 0, 32},
    {"fat32_8GiB_sparse", FS_FAT32, 16777216, 0, 32},
    // Planned away from 4088 clusters to 4079, a FAT12 volume every tool agrees on.
    {"fat12_near_the_limit", FS_FAT16, 4153, 0, 12},
};

// The table's names become test name suffixes, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, FatFormat, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct label_case {
    const char* name;
    const char* mkfs;
    uint32_t kib;
};
void PrintTo(const label_case& c, std::ostream* os) { *os << c.name; }

class FatLabel : public ::testing::TestWithParam<label_case> {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

// The first root entry whose name starts with `name`, as raw bytes (empty when none).
std::vector<uint8_t> root_entry(const std::string& img, const PartitionInfo& r, const uint8_t* name, size_t n)
{
    // On FAT12/16 the root is a fixed area that ends where the data begins. On FAT32 it is taken
    // to be the first data cluster, and only that one cluster is read. With one-sector clusters
    // that is 512 / 32 = 16 entries, enough for the few files these tests create.
    uint64_t first = FATFirstDataSector(r);
    uint64_t root = r.fsKind == FS_FAT16 ? first - r.fatRootDirSectors : first;
    uint32_t sectors = r.fsKind == FS_FAT16 ? r.fatRootDirSectors : r.sectorsPerBlock;
    auto bytes = fixture::read_bytes(img, root * 512, sectors * 512);
    // The scan does not stop at the end marker or skip deleted entries, so a name beginning with
    // 0xE5 can be found. `n` must not exceed the 32 bytes of an entry.
    for (size_t i = 0; i + 32 <= bytes.size(); i += 32)
        if (std::memcmp(bytes.data() + i, name, n) == 0)
            return std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + 32);
    return {};
}

int label_entries(const std::string& img, const PartitionInfo& r)
{
    uint64_t first = FATFirstDataSector(r);
    uint64_t root = r.fsKind == FS_FAT16 ? first - r.fatRootDirSectors : first;
    uint32_t sectors = r.fsKind == FS_FAT16 ? r.fatRootDirSectors : r.sectorsPerBlock;
    auto bytes = fixture::read_bytes(img, root * 512, sectors * 512);
    int n = 0;
    // A first byte of 0 ends the directory and 0xE5 marks a deleted entry. Long-name entries have
    // attribute 0x0F, which includes the label bit 0x08, so they must be ruled out before that bit
    // is tested. An entry with 0x08 counts; 0x0F and 0x20 do not.
    for (size_t i = 0; i + 32 <= bytes.size() && bytes[i] != 0; i += 32)
        n += bytes[i] != 0xE5 && bytes[i + 11] != 0x0F && (bytes[i + 11] & 0x08);
    return n;
}

// Builds a new record on each call, so nothing carries over from an earlier label change. An empty
// text with setLabel on asks for the label to be removed.
ErrorRecord* set_label(testdisk::image_disk& disk, uint32_t sectors, const char* text, uint8_t* touched)
{
    PartitionInfo r = record_for(&disk, 0, sectors, 0, true);
    OperationParams p;
    ClearOperationParams(p);
    p.setLabel = 1;
    // At most size - 1 bytes are copied, so the last byte stays as ClearOperationParams left it.
    std::strncpy(p.label, text, sizeof p.label - 1);
    return SetPartitionLabel(&r, &p, touched);
}

TEST_P(FatLabel, ReplacesOnlyTheLabelEntry)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("mcopy");
    REQUIRE_TOOL("fatlabel");
    const label_case& c = GetParam();
    std::string img = dir.file("v.img"), file = dir.file("KEEP.TXT"), gone = dir.file("GONE.TXT");
    fixture::run("echo kept > " + file + "; echo gone > " + gone);
    ASSERT_TRUE(fixture::run(std::string("mkfs.fat -C ") + c.mkfs + " -n OLDLABEL " + img + " " +
                             std::to_string(c.kib) + " >/dev/null").ok());
    // GONE.TXT is copied before KEEP.TXT, so deleting it leaves a free slot in the middle of the
    // root. A label written into the first free slot would destroy that entry, which the
    // comparisons below would catch.
    ASSERT_TRUE(fixture::run(std::string(mtools_env) + "mcopy -i " + img + " " + gone + " " + file +
                             " ::/ && " + mtools_env + "mdel -i " + img + " ::/GONE.TXT").ok());
    uint32_t sectors = static_cast<uint32_t>(file_sectors(img));
    testdisk::image_disk disk(img);
    PartitionInfo before = record_for(&disk, 0, sectors, 0, true);
    ASSERT_EQ(nullptr, QuickCheckPartition(&before));
    // Deleting replaces only the first letter of the name with 0xE5; the rest of the space-padded
    // 8+3 name stays.
    const uint8_t deletedName[] = {0xE5, 'O', 'N', 'E', ' ', ' ', ' ', ' ', 'T', 'X', 'T'};
    auto deleted = root_entry(img, before, deletedName, 11);
    ASSERT_EQ(32u, deleted.size()) << "mdel leaves a deleted entry";

    uint8_t touched = 0;
    ErrorRecord* e = set_label(disk, sectors, "DATA", &touched);
    ASSERT_EQ(nullptr, e) << error_name(e);
    // fatlabel ends its output with a newline, hence the comparison of the first four characters
    // only.
    EXPECT_EQ("DATA", fixture::run("fatlabel " + img + " 2>/dev/null").out.substr(0, 4));
    EXPECT_EQ("DATA", run_blkid(img)["LABEL"]);
    fsck_report fsck = run_fsck(img);
    EXPECT_EQ(0, fsck.status) << fsck.text;
    // The search also matches "differences", the word fsck.fat uses when the boot sector and its
    // backup disagree.
    EXPECT_EQ(std::string::npos, fsck.text.find("differ")) << fsck.text;
    EXPECT_EQ(1, label_entries(img, before));
    EXPECT_EQ(deleted, root_entry(img, before, deletedName, 11)) << "the deleted entry survives";
    // The boot sector carries "DATA" and seven spaces.
    auto boot = fixture::read_bytes(img, before.fsKind == FS_FAT32 ? 71 : 43, 11);
    // The label field sits at byte 43 on FAT12/16 and 28 bytes further on, at 71, on FAT32, whose
    // extra fields come before it.
    EXPECT_EQ("DATA       ", std::string(boot.begin(), boot.end()));
    if (before.fsKind == FS_FAT32) {
        EXPECT_TRUE(fixture::run("cmp -n 512 -i 0:3072 " + img + " " + img).ok());
    }
    auto out = fixture::run(std::string(mtools_env) + "mtype -i " + img + " ::/KEEP.TXT");
    EXPECT_EQ("kept\n", out.out);

    // A volume without a label gets its entry at the end of the root.
    ASSERT_EQ(nullptr, set_label(disk, sectors, "", &touched));
    // With the old label gone, the next call has to create an entry instead of rewriting one.
    EXPECT_EQ(0, label_entries(img, before));
    EXPECT_EQ(0, run_fsck(img).status);
    ASSERT_EQ(nullptr, set_label(disk, sectors, "AGAIN", &touched));
    EXPECT_EQ(1, label_entries(img, before));
    EXPECT_EQ("AGAIN", run_blkid(img)["LABEL"]);
    EXPECT_EQ(0, run_fsck(img).status);
    EXPECT_EQ(deleted, root_entry(img, before, deletedName, 11));
}

// The sizes are in KiB, as mkfs.fat -C takes them: 32768 is 32 MiB and 307200 is 300 MiB.
const label_case labels[] = {
    {"fat16", "-F 16", 32768},
    {"fat32", "-F 32 -s 1", 307200},
};

INSTANTIATE_TEST_SUITE_P(Kinds, FatLabel, ::testing::ValuesIn(labels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FatLabelFullRoot, EndsWithAnErrorNotASuccess)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("mcopy");
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("v.img"), files = dir.file("f");
    // 512 short names fill the 512-entry root of a volume without a label.
    ASSERT_TRUE(fixture::run("mkdir " + files + " && cd " + files + " && for i in $(seq 1 512); do : > F$i.TXT; done").ok());
    // No -n is given, so no label takes a slot. The file names are upper-case 8.3 names, which
    // need no long-name entries, so 512 files use exactly 512 entries.
    ASSERT_TRUE(fixture::run("mkfs.fat -C -F 16 -r 512 " + img + " 32768 >/dev/null").ok());
    ASSERT_TRUE(fixture::run(std::string(mtools_env) + "mcopy -i " + img + " " + files + "/* ::/").ok());
    uint32_t sectors = static_cast<uint32_t>(file_sectors(img));
    testdisk::image_disk disk(img);
    // Starts at 1 so that the 0 expected below proves the call itself cleared it.
    uint8_t touched = 1;
    ErrorRecord* e = set_label(disk, sectors, "DATA", &touched);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(ErrSetLabel, e->code) << e->text();
    EXPECT_EQ(0, touched);
    for (const auto& t : disk.log)
        EXPECT_NE(3u, t.op) << "a refused label wrote at " << t.lba;
    EXPECT_EQ(0, run_fsck(img).status);
}

} // namespace

namespace {

struct over_case {
    const char* name;
    const char* maker; // command that leaves the old file system, image appended
    uint32_t kind;
    uint64_t sectors;
    uint32_t volume; // sectors the format takes from the start, 0 for all
};
void PrintTo(const over_case& c, std::ostream* os) { *os << c.name; }

class FatFormatOver : public ::testing::TestWithParam<over_case> {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

// A probe of every kind must find the new FAT volume alone, whatever lay there before.
TEST_P(FatFormatOver, BlkidSeesOnlyTheNewVolume)
{
    REQUIRE_TOOL("blkid");
    REQUIRE_TOOL("fsck.fat");
    const over_case& c = GetParam();
    // The tool is the first word of the command. "mkswap" has no space, so find returns npos and
    // substr keeps the whole string.
    std::string tool = std::string(c.maker).substr(0, std::string(c.maker).find(' '));
    REQUIRE_TOOL(tool);
    std::string img = dir.file("v.img");
    fixture::make_image(img, c.sectors);
    // Standard input comes from /dev/null, so a maker that asks for confirmation cannot hang the
    // test.
    auto made = fixture::run(std::string(c.maker) + " " + img + " >/dev/null 2>&1 </dev/null");
    ASSERT_TRUE(made.ok()) << c.maker;
    // Guards against an empty trial: if the image already read as vfat, the result after the
    // format would prove nothing.
    ASSERT_NE("vfat", run_blkid(img)["TYPE"]);
    testdisk::image_disk disk(img);
    PartitionInfo record = record_for(&disk, 0, c.volume ? c.volume : static_cast<uint32_t>(c.sectors), 0, false);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = c.kind;
    ErrorRecord* e = FormatPartition(&record, &p);
    ASSERT_EQ(nullptr, e) << error_name(e);
    // A low-level probe with -p reads the image itself and not the cache, and fails when it finds
    // signatures of more than one file system. Its exit status therefore shows whether an old
    // signature survived.
    auto probe = fixture::run("blkid -p -o export " + img + " 2>&1");
    EXPECT_TRUE(probe.ok()) << probe.out;
    EXPECT_EQ("vfat", run_blkid(img)["TYPE"]) << probe.out;
    EXPECT_EQ(0, run_fsck(img).status);
}

// In the 8192-sector row one reserved sector, two tables of about 32 sectors and a 32-sector root
// put the data near sector 97, while the ReiserFS superblock is at 64 KiB, sector 128. Writing the
// FAT structures alone would leave it in place.
const over_case overs[] = {
    {"Fat16OverSwap", "mkswap", FS_FAT16, 32768, 0},
    // The data area of a small FAT16 begins before the ReiserFS superblock.
    {"Fat16OverReiserfs", "mkreiserfs -f -q", FS_FAT16, 131072, 8192},
    {"Fat16OverNtfs", "mkfs.ntfs -F -Q -q", FS_FAT16, 32768, 0},
    {"Fat32OverSwap", "mkswap", FS_FAT32, 614400, 0},
    {"Fat32OverReiserfs", "mkreiserfs -f -q", FS_FAT32, 614400, 0},
};

INSTANTIATE_TEST_SUITE_P(Old, FatFormatOver, ::testing::ValuesIn(overs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A volume restored at a new place learns its hidden sectors and the drive's geometry,
// in the boot sector and in its backup alike; with keepBootRecord nothing is written.
TEST(FatBootRecord, TakesThePartitionStartIntoBothBootSectors)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("fsck.fat");
    register_processors();
    fixture::temp_dir dir;
    const uint32_t start = 2048, size = 140000;
    std::string img = dir.file("disk.img"), vol = dir.file("vol.img");
    fixture::make_image(img, start + size);
    fixture::make_image(vol, size);
    // Hidden sectors are set to 0 here, so the 2048 read back later can only come from the update.
    ASSERT_TRUE(fixture::run("mkfs.fat -F 32 -s 1 -h 0 " + vol + " >/dev/null 2>&1").ok());
    ASSERT_TRUE(fixture::run("dd if=" + vol + " of=" + img + " bs=512 seek=" + std::to_string(start) +
                             " conv=notrunc,sparse status=none")
                    .ok());
    testdisk::image_disk disk(img);
    disk.spt = 32;
    // Heads count from 0, so a highest head of 63 must appear in the boot sector as 64 heads.
    disk.highestHead = 63;
    PartitionInfo record = record_for(&disk, start, size, FS_FAT32, false);
    // The check fills the record from the volume before the update works with it.
    ASSERT_EQ(nullptr, FullCheckPartition(&record));
    OperationParams p;
    ClearOperationParams(p);
    p.keepBootRecord = 1;
    size_t before = disk.writes();
    UpdatePartitionBootRecord(&record, &p);
    EXPECT_EQ(before, disk.writes());

    p.keepBootRecord = 0;
    UpdatePartitionBootRecord(&record, &p);
    auto boot = fixture::read_bytes(img, uint64_t(start) * 512, 512);
    // The hidden sector count is little-endian at bytes 28 to 31: 2048 is 0x800, so byte 29 holds
    // 8 and the others 0.
    EXPECT_EQ(start, boot[28] | boot[29] << 8 | boot[30] << 16 | uint32_t(boot[31]) << 24);
    EXPECT_EQ(32, boot[24] | boot[25] << 8);
    EXPECT_EQ(64, boot[26] | boot[27] << 8);
    // The backup is sector 6 of the volume, which is sector 2054 of the disk image.
    EXPECT_EQ(boot, fixture::read_bytes(img, (uint64_t(start) + 6) * 512, 512)) << "the backup agrees";
    // run_fsck reads a volume from the start of a file, so the partition is copied out again. No
    // count is needed, because the image ends where the partition does.
    fixture::run("dd if=" + img + " of=" + vol + " bs=512 skip=" + std::to_string(start) + " status=none");
    EXPECT_EQ(0, run_fsck(vol).status);
}

} // namespace
