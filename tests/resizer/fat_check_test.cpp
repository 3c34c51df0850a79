// The FAT check: counts of files, directories and bytes of volumes filled by mtools agree
// with the tree that was copied in; the quick check reads only the boot sector, one table
// and the root; the required-cluster counts follow the sizes; and a table of corruptions
// made in the test gives the findings and error codes of each kind of damage.
#include <ostream>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

#include "fat_tools.h"

using namespace fattools;

namespace {

// The prefix ends in a space so that an mtools command can be appended directly.
// MTOOLS_SKIP_CHECK=1 turns off mtools' own sanity checks, and the timeout ends a hung command
// after 120 seconds, which then shows as a failed run.
const char* const mtools_env = "timeout 120 env MTOOLS_SKIP_CHECK=1 ";

// Binary mode keeps the length exact, which matters because the sizes are compared to the byte.
// The directory must already exist: an ofstream does not create it.
void write_file(const std::string& path, size_t size, char fill = 'x')
{
    std::ofstream out(path, std::ios::binary);
    std::string data(size, fill);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

struct tree_counts {
    uint32_t files = 0, directories = 0;
    uint64_t bytes = 0;
};

// Takes the expected counts from the host's own tools, independently of the code under test.
// `-mindepth 1` leaves out the root itself, so callers add one where the root counts as a
// directory.
tree_counts count_tree(const std::string& root)
{
    tree_counts t;
    t.files = std::stoul(fixture::run("find " + fixture::sh_quote(root) + " -mindepth 1 -type f | wc -l").out);
    t.directories = std::stoul(fixture::run("find " + fixture::sh_quote(root) + " -mindepth 1 -type d | wc -l").out);
    // Sums file lengths, not the space they occupy. The `s+0` makes awk print 0 for a tree without
    // files; an empty output would make stoull throw.
    auto du = fixture::run("find " + fixture::sh_quote(root) + " -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}'");
    t.bytes = std::stoull(du.out);
    return t;
}

// A tree with every kind of entry the check must account: empty files, sizes around the
// sector and cluster sizes, long names, an empty directory, eight levels of directories.
void make_tree(const std::string& root, uint32_t clusterBytes, uint32_t manyFiles)
{
    // The directories come first because write_file cannot create them. They are ten in all: the
    // empty one, the eight nested ones and `many`.
    fixture::run("mkdir -p " + fixture::sh_quote(root + "/empty dir") + " " +
                 fixture::sh_quote(root + "/d1/d2/d3/d4/d5/d6/d7/d8") + " " + fixture::sh_quote(root + "/many"));
    write_file(root + "/EMPTY.TXT", 0);
    write_file(root + "/d1/also empty", 0);
    write_file(root + "/ONE.BIN", 1);
    write_file(root + "/d1/d2/sector minus one.bin", 511);
    write_file(root + "/d1/d2/d3/SECTOR.BIN", 512);
    write_file(root + "/d1/d2/d3/d4/three sectors.bin", 1536);
    // A length of exactly one cluster must take one cluster, not two.
    write_file(root + "/d1/d2/d3/d4/d5/d6/d7/d8/one cluster.bin", clusterBytes);
    write_file(root + "/A very long file name that needs several entries.txt", 3000);
    // Sizes run from 0 to 699, so they cross the sector size, and every 700th file is empty. The
    // number of files also stretches the directory itself: 3000 short entries at 16 to a sector
    // need 188 clusters of 512 bytes.
    for (uint32_t i = 0; i < manyFiles; ++i)
        write_file(root + "/many/f" + std::to_string(i) + ".txt", i % 700);
}

class FatCheck : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

struct fill_case {
    const char* name;
    const char* mkfs;
    // The size in KiB, the unit mkfs.fat takes: 8192 makes an image of 16384 sectors.
    uint64_t kib;
    // Must agree with the `-s` option in `mkfs`: 4 sectors of 512 bytes are 2048. make_tree sizes
    // its one-cluster file by it.
    uint32_t clusterBytes;
    uint32_t many;
};
// Names the case in test output (instead of its bytes).
void PrintTo(const fill_case& c, std::ostream* os) { *os << c.name; }

// gtest builds a new fixture object for each case, so each one works in a temporary directory of
// its own.
class FatFill : public ::testing::TestWithParam<fill_case> {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

TEST_P(FatFill, FullCheckCountsTheCopiedTree)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("mcopy");
    const fill_case& c = GetParam();
    std::string img = dir.file("v.img"), src = dir.file("tree");
    make_tree(src, c.clusterBytes, c.many);
    ASSERT_TRUE(fixture::run(std::string("mkfs.fat -C ") + c.mkfs + " -n FILLED " + img + " " + std::to_string(c.kib) +
                             " >/dev/null").ok());
    // The source pattern stays unquoted so that the shell expands it and the tree's contents land
    // in the volume's root. Standard input from /dev/null keeps a question from mtools from
    // waiting for an answer.
    ASSERT_TRUE(fixture::run(std::string(mtools_env) + "mcopy -s -i " + img + " " + src + "/* ::/ </dev/null").ok());
    // fsck.fat is the independent judge: it must accept the volume before our check is measured,
    // and its cluster totals give the expected free count below.
    fsck_report fsck = run_fsck(img);
    ASSERT_EQ(0, fsck.status) << fsck.text;
    tree_counts expected = count_tree(src);

    testdisk::image_disk disk(img);
    uint32_t sectors = static_cast<uint32_t>(file_sectors(img));
    PartitionInfo full = record_for(&disk, 0, sectors, 0, true);
    ErrorRecord* e = FullCheckPartition(&full);
    ASSERT_EQ(nullptr, e) << error_name(e);
    EXPECT_EQ(expected.files, full.fileCount);
    // The check counts the root as a directory and count_tree does not: ten directories in the
    // tree give 11.
    EXPECT_EQ(expected.directories + 1, full.directoryCount);
    EXPECT_EQ(expected.bytes, full.fileBytes);
    EXPECT_EQ(fsck.clusters - fsck.usedClusters, full.freeBlocks);
    EXPECT_EQ(0u, full.flags);
    EXPECT_EQ("FILLED", trimmed_label(full.label));
    EXPECT_EQ(1, full.checked);
    // Larger clusters never need more of them.
    for (int i = 1; i < 8; ++i)
        EXPECT_LE(full.fatRequiredClusters[i], full.fatRequiredClusters[i - 1]);

    // The quick check reads the boot sector, one table and the root, and nothing else
    // but the 4 KiB pieces the kinds' signature tests look at (at sectors 0, 16, 128).
    disk.log.clear();
    // The log has just been cleared, so the loop below sees the quick check's transfers alone. A
    // separate record keeps the full check's results from standing in for its own.
    PartitionInfo quick = record_for(&disk, 0, sectors, 0, true);
    ASSERT_EQ(nullptr, QuickCheckPartition(&quick));
    EXPECT_EQ(full.freeBlocks, quick.freeBlocks);
    // The range spans a single copy of the table, so a read in the second copy matches none of the
    // allowed places.
    uint32_t tableStart = full.fatReservedSectors, tableEnd = tableStart + full.fatSectors;
    uint32_t dataStart = FATFirstDataSector(full);
    std::set<uint32_t> rootSectors;
    // A FAT16 root is a fixed area that ends where the data begins. FAT32 keeps its root in
    // clusters of the data area, so the set stays empty there.
    if (full.fsKind == FS_FAT16) {
        for (uint32_t s = dataStart - full.fatRootDirSectors; s < dataStart; ++s)
            rootSectors.insert(s);
    }
    for (const auto& t : disk.log) {
        ASSERT_EQ(2u, t.op);
        bool boot = t.lba == 0 && t.count == 1;
        bool table = t.lba >= tableStart && t.lba + t.count <= tableEnd;
        // On FAT32 a read anywhere in the data area passes here; the limit on the number of such
        // reads after the loop is what rules out a walk through the files.
        bool root = full.fsKind == FS_FAT16 ? rootSectors.count(t.lba) > 0 : t.lba >= dataStart;
        bool signature = t.count <= 8 && (t.lba == 0 || t.lba == 16 || t.lba == 128);
        EXPECT_TRUE(boot || table || root || signature) << "read of " << t.count << " at " << t.lba;
    }
    if (full.fsKind == FS_FAT32) {
        // The root's clusters only: one read run for an unfragmented root.
        size_t dataReads = 0;
        for (const auto& t : disk.log)
            dataReads += t.lba >= dataStart;
        // The signature pieces do not count towards this limit: they start at sector 128 at the
        // latest, while the table of this 300 MiB volume with one-sector clusters takes thousands
        // of sectors before the data begins.
        EXPECT_LE(dataReads, 2u);
    }
}

// The cluster count decides the FAT type. 8 MiB in 2 KiB pieces is 4096, which the reserved
// sectors, tables and root must bring below FAT12's limit of 4085; 64 MiB gives about 32700,
// within FAT16; 614400 sectors at one a cluster are far above FAT16's range.
const fill_case fills[] = {
    {"fat12", "-F 12 -s 4", 8192, 2048, 40},
    {"fat16", "-F 16 -s 4", 65536, 2048, 300},
    {"fat32_many", "-F 32 -s 1", 307200, 512, 3000},
};
// gtest accepts only letters, digits and underscores in these names and needs them unique, so a
// new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Fills, FatFill, ::testing::ValuesIn(fills),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FatRequired, CountsFollowTheSizesAtEveryClusterSize)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("mcopy");
    register_processors();
    fixture::temp_dir dir;
    std::string img = dir.file("v.img");
    write_file(dir.file("ONE.BIN"), 1);
    write_file(dir.file("THREE.BIN"), 1536);
    ASSERT_TRUE(fixture::run("mkfs.fat -C -F 16 -s 4 " + img + " 65536 >/dev/null").ok());
    ASSERT_TRUE(fixture::run(std::string(mtools_env) + "mcopy -i " + img + " " + dir.file("ONE.BIN") + " " +
                             dir.file("THREE.BIN") + " ::/ </dev/null").ok());
    testdisk::image_disk disk(img);
    PartitionInfo r = record_for(&disk, 0, static_cast<uint32_t>(file_sectors(img)), 6, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&r));
    // Root: 2 entries, 1 sector. 1 byte: 1 sector at every size. 1536 bytes: 3, 2, 1 ...
    const uint32_t expected[8] = {5, 4, 3, 3, 3, 3, 3, 3};
    // Index i stands for clusters of 512 << i bytes, whatever size the volume itself uses. At 0
    // the sum is 1 + 1 + 3 = 5, at 1 it is 1 + 1 + 2 = 4, and from 2 on the root and both files
    // take one cluster each.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], r.fatRequiredClusters[i]) << i;
    // Both names fit the upper-case 8.3 form, so each file takes a short entry without long-name
    // entries before it.
    EXPECT_EQ(2u, r.fatRootEntries);
    EXPECT_EQ(2u, r.fileCount);
    EXPECT_EQ(1537u, r.fileBytes);
}

// The corruption table runs on one small FAT16 volume per row.
struct layout {
    // `rootStart` and `dataStart` are sector numbers counted from the start of the volume, and
    // `spc` is the sectors per cluster.
    uint32_t reserved, fats, fatSectors, rootEntries, spc, rootStart, dataStart;
};

// Reads the little-endian fields of the boot sector's parameter block. It holds for FAT12 and
// FAT16 only: FAT32 has zero in the 16-bit table size and no fixed root area.
layout read_layout(const std::string& img)
{
    auto s = fixture::read_bytes(img, 0, 512);
    layout l;
    l.reserved = s[14] | s[15] << 8;
    l.fats = s[16];
    l.rootEntries = s[17] | s[18] << 8;
    l.fatSectors = s[22] | s[23] << 8;
    l.spc = s[13];
    l.rootStart = l.reserved + l.fats * l.fatSectors;
    // Directory entries are 32 bytes, 16 to a sector, so a root of 512 entries takes 32 sectors.
    l.dataStart = l.rootStart + l.rootEntries / 16;
    return l;
}

// Byte offset of the directory entry with the 11-byte short name in the directory that
// starts at sector `at` (searching `entries` entries).
uint64_t find_entry(const std::string& img, uint32_t at, uint32_t entries, const char* name)
{
    // The whole range is read in one piece, so the directory must be contiguous there: the fixed
    // root, or a single cluster of a subdirectory. The name is in its on-disk form, padded with
    // spaces and without the dot.
    auto d = fixture::read_bytes(img, 512ull * at, 32ull * entries);
    for (uint32_t i = 0; i < entries; ++i)
        if (std::memcmp(&d[32 * i], name, 11) == 0)
            return 512ull * at + 32ull * i;
    // The failure is recorded without stopping the caller, which goes on with offset 0 in a test
    // already marked as failed.
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

uint16_t read16(const std::string& img, uint64_t at)
{
    auto b = fixture::read_bytes(img, at, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void write16(const std::string& img, uint64_t at, uint16_t v)
{
    fixture::write_bytes(img, at, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

// One row of the table: `apply` edits the filled image before either check opens it.
struct corruption {
    const char* name;
    void (*apply)(const std::string& img, const layout& l);
    uint8_t fullCode;    // 0: success
    // Compared only when `fullCode` is 0. In the rows below, 0x01 goes with clusters no file
    // accounts for, 0x02 with differing table copies and 0x04 with a long name that does not match
    // its short entry.
    uint32_t fullFlags;  // findings of a successful full check
    // Differs from `fullCode` where the damage lies inside a subdirectory, which the quick check
    // does not read.
    uint8_t quickCode;
    // What the full check's text says is damaged, as fsck.fat would say it.
    const char* words = "";
};
// Names the case in test output (instead of its bytes).
void PrintTo(const corruption& c, std::ostream* os) { *os << c.name; }

// Offset 26 of a directory entry holds its first cluster. B.TXT takes over A.TXT's chain, and its
// own old cluster is left without an owner; the cross-link is what must be reported.
void cross_link(const std::string& img, const layout& l)
{
    uint64_t a = find_entry(img, l.rootStart, l.rootEntries, "A       TXT");
    uint64_t b = find_entry(img, l.rootStart, l.rootEntries, "B       TXT");
    write16(img, b + 26, read16(img, a + 26));
}
// Offset 28 holds the file size. 0x4E20 is 20000 bytes, which needs ten clusters of 2048, while
// the 5000 bytes written gave A.TXT three.
void short_chain(const std::string& img, const layout& l)
{
    uint64_t a = find_entry(img, l.rootStart, l.rootEntries, "A       TXT");
    fixture::write_bytes(img, a + 28, {0x20, 0x4E, 0, 0}); // 20000 bytes on a 3-cluster chain
}
// The copied files and SUB take only seven clusters, so 1000 is far beyond them. The row expects
// 0x02 alone: the mark in the second copy must not also count as a lost cluster.
void second_fat_differs(const std::string& img, const layout& l)
{
    // Cluster 1000 is free in the first copy and ends a chain in the second.
    write16(img, 512ull * (l.reserved + l.fatSectors) + 2 * 1000, 0xFFFF);
}
// Long-name entries come directly before their short entry and carry, at offset 13, a checksum of
// the short name. The attribute 0x0F confirms that the entry is one of them, and the XOR with a
// non-zero value is certain to change the checksum.
void bad_long_name_checksum(const std::string& img, const layout& l)
{
    uint64_t s = find_entry(img, l.rootStart, l.rootEntries, "LONGFI~1TXT");
    auto e = fixture::read_bytes(img, s - 32, 32);
    ASSERT_EQ(0x0F, e[11]);
    fixture::write_bytes(img, s - 32 + 13, {static_cast<uint8_t>(e[13] ^ 0x5A)});
}
void missing_dot(const std::string& img, const layout& l)
{
    uint64_t sub = find_entry(img, l.rootStart, l.rootEntries, "SUB        ");
    uint32_t cluster = read16(img, sub + 26);
    // Cluster numbers start at 2, hence the subtraction. The byte replaced is the first of SUB's
    // "." entry.
    fixture::write_bytes(img, 512ull * (l.dataStart + (cluster - 2) * l.spc), {'X'});
}
void cluster_out_of_range(const std::string& img, const layout& l)
{
    // 0xFFF0 is 65520, while 131072 sectors at four to a cluster give fewer than 32768 clusters.
    write16(img, find_entry(img, l.rootStart, l.rootEntries, "B       TXT") + 26, 0xFFF0);
}
void free_cluster(const std::string& img, const layout& l)
{
    // Unlike the row above, cluster 1000 lies inside the volume, so only its zero table entry
    // gives the damage away.
    write16(img, find_entry(img, l.rootStart, l.rootEntries, "B       TXT") + 26, 1000);
}
void directory_with_length(const std::string& img, const layout& l)
{
    // A directory's entry must have size 0; changing the low byte alone makes it 10.
    fixture::write_bytes(img, find_entry(img, l.rootStart, l.rootEntries, "SUB        ") + 28, {10});
}
// The end mark goes into every copy, so the tables still agree and 0x01 is the only finding:
// cluster 2000 is in use but no entry leads to it.
void lost_cluster(const std::string& img, const layout& l)
{
    for (uint32_t k = 0; k < l.fats; ++k)
        write16(img, 512ull * (l.reserved + k * l.fatSectors) + 2 * 2000, 0xFFFF);
}
// The first cluster stays in the entry while the size becomes 0. This counts as a lost cluster,
// not as an error.
void empty_file_with_cluster(const std::string& img, const layout& l)
{
    uint64_t b = find_entry(img, l.rootStart, l.rootEntries, "B       TXT");
    fixture::write_bytes(img, b + 28, {0, 0, 0, 0});
}
void broken_chain(const std::string& img, const layout& l)
{
    // A.TXT's second cluster is marked free in every copy: its chain runs into it.
    const uint32_t first = read16(img, find_entry(img, l.rootStart, l.rootEntries, "A       TXT") + 26);
    for (uint32_t k = 0; k < l.fats; ++k) {
        const uint64_t table = 512ull * (l.reserved + k * l.fatSectors);
        // The inner read follows A.TXT's first cluster to its second, and the write zeroes the
        // second's own entry. The first still points to it, so the walk arrives at a free cluster.
        write16(img, table + 2ull * read16(img, table + 2ull * first), 0);
    }
}
void subdirectory_cross_link(const std::string& img, const layout& l)
{
    // C.TXT in SUB shares A.TXT's first cluster: only a full check reads SUB.
    uint64_t sub = find_entry(img, l.rootStart, l.rootEntries, "SUB        ");
    uint32_t cluster = read16(img, sub + 26);
    // The search covers one cluster of SUB: 16 entries a sector times 4 sectors are 64 entries.
    uint64_t c = find_entry(img, l.dataStart + (cluster - 2) * l.spc, 16 * l.spc, "C       TXT");
    write16(img, c + 26, read16(img, find_entry(img, l.rootStart, l.rootEntries, "A       TXT") + 26));
}

const corruption corruptions[] = {
    {"cross_link", cross_link, ErrFATCorrupted, 0, ErrFATCorrupted, "FAT corrupted: cross-linked clusters"},
    {"short_chain", short_chain, ErrInvalidFileSize, 0, ErrInvalidFileSize,
     "Invalid file size: a file is longer than its cluster chain"},
    {"second_fat_differs", second_fat_differs, 0, 0x02, 0},
    {"bad_long_name_checksum", bad_long_name_checksum, 0, 0x04, 0},
    {"missing_dot", missing_dot, ErrDirectoryCorrupted, 0, 0, "Directory corrupted: a subdirectory does not begin"},
    {"cluster_out_of_range", cluster_out_of_range, ErrDirectoryCorrupted, 0, ErrDirectoryCorrupted,
     "Directory corrupted: an entry names a first cluster outside the volume"},
    {"free_cluster", free_cluster, ErrFATCorrupted, 0, ErrFATCorrupted,
     "FAT corrupted: a file or directory starts at a free cluster"},
    {"directory_with_length", directory_with_length, ErrDirectoryCorrupted, 0, ErrDirectoryCorrupted,
     "Directory corrupted: a subdirectory's entry gives it a file size"},
    {"lost_cluster", lost_cluster, 0, 0x01, 0},
    {"empty_file_with_cluster", empty_file_with_cluster, 0, 0x01, 0},
    {"subdirectory_cross_link", subdirectory_cross_link, ErrFATCorrupted, 0, 0, "FAT corrupted: cross-linked clusters"},
    {"broken_chain", broken_chain, ErrFATCorrupted, 0, ErrFATCorrupted, "FAT corrupted: a broken cluster chain"},
};

class FatCorruption : public ::testing::TestWithParam<corruption> {
protected:
    void SetUp() override { register_processors(); }
    fixture::temp_dir dir;
};

TEST_P(FatCorruption, GivesItsCode)
{
    REQUIRE_TOOL("mkfs.fat");
    REQUIRE_TOOL("mcopy");
    const corruption& c = GetParam();
    std::string img = dir.file("v.img");
    write_file(dir.file("A.TXT"), 5000, 'a');
    write_file(dir.file("B.TXT"), 100, 'b');
    write_file(dir.file("Long file name.txt"), 10, 'l');
    fixture::run("mkdir -p " + dir.file("SUB"));
    write_file(dir.file("SUB") + "/C.TXT", 700, 'c');
    ASSERT_TRUE(fixture::run("mkfs.fat -C -F 16 -s 4 " + img + " 65536 >/dev/null").ok());
    ASSERT_TRUE(fixture::run(std::string(mtools_env) + "mcopy -s -i " + img + " " + dir.file("A.TXT") + " " +
                             dir.file("B.TXT") + " " + fixture::sh_quote(dir.file("Long file name.txt")) + " " +
                             dir.file("SUB") + " ::/ </dev/null").ok());
    layout l = read_layout(img);
    // The layout is read before the edit, and the edit is finished before the disk object opens
    // the image.
    c.apply(img, l);
    testdisk::image_disk disk(img);
    uint32_t sectors = static_cast<uint32_t>(file_sectors(img));

    PartitionInfo full = record_for(&disk, 0, sectors, 6, false);
    ErrorRecord* e = FullCheckPartition(&full);
    if (c.fullCode) {
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(c.fullCode, e->code) << error_name(e);
        // rfind with position 0 can match only at the start, so it returns 0 exactly when the text
        // begins with `words`.
        EXPECT_EQ(0u, std::string(e->text()).rfind(c.words, 0)) << error_name(e);
        EXPECT_EQ(FS_FAT16, full.fsKind) << "the open's results stay in the record";
    } else {
        ASSERT_EQ(nullptr, e) << error_name(e);
        EXPECT_EQ(c.fullFlags, full.flags);
        // The four are A.TXT, B.TXT, the long-named file and C.TXT in SUB; a finding must not make
        // the check drop a file from its count.
        EXPECT_EQ(4u, full.fileCount) << "every short entry is still accounted";
    }
    PartitionInfo quick = record_for(&disk, 0, sectors, 6, false);
    ErrorRecord* q = QuickCheckPartition(&quick);
    EXPECT_EQ(c.quickCode, q ? q->code : 0) << error_name(q);
    if (c.quickCode && q) {
        // This compares pointers: both checks must return the same error record, not merely the
        // same code.
        EXPECT_EQ(e, q) << "the quick check says what the full one says";
    }
    // Covers both checks: neither may write to the volume, even when it finds damage.
    EXPECT_EQ(0u, disk.writes());
}

INSTANTIATE_TEST_SUITE_P(Table, FatCorruption, ::testing::ValuesIn(corruptions),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
