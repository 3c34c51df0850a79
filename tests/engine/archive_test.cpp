// The archive computer over a small archive of our own: each image file made by sfdisk
// and the mkfs tools is a disk item, each of its table entries (as sfdisk lists them) a
// partition item. Opened through the attribute interface, the archive is a computer
// whose disks come in index order with their partitions' kinds and sizes, whose disks
// are never written, and whose partitions are checked by the archive and restored
// through it: a copy planned from it onto a real image disk is written by the commit
// and judged by sfdisk, e2fsck, fsck.vfat and blkid.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/archive.h"
#include "engine/volume_cache.h"
#include "tests/engine/table_helpers.h"

namespace {

using table_test::partition_at;

uint32_t err() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

class image_archive : public archive_object {
public:
    // Adds an image as a disk item followed by one partition item for each data entry
    // (the first `items` of them), with or without its tables.
    void add_image(const std::string& path, size_t items = SIZE_MAX, bool tables = true)
    {
        auto disk = std::make_unique<image_disk>();
        EXPECT_TRUE(disk->open(path, false));
        items_.push_back({ARCHIVE_ITEM_DISK, uint32_t(disks_.size()), 0, 0, 0, true});
        has_tables_.push_back(tables);
        std::vector<table_test::dump_row> rows = table_test::dump_rows(path), containers;
        auto is_container = [](uint8_t type) { return type == 5 || type == 0xf || type == 0x85; };
        for (const table_test::dump_row& r : rows)
            if (is_container(uint8_t(std::stoul(r.type, nullptr, 16))))
                containers.push_back(r);
        for (const table_test::dump_row& r : rows) {
            uint8_t type = uint8_t(std::stoul(r.type, nullptr, 16));
            if (is_container(type))
                continue; // not a partition of its own
            if (items-- == 0)
                break;
            bool logical = std::any_of(containers.begin(), containers.end(), [&](const table_test::dump_row& c) {
                return r.start > c.start && r.start < c.start + c.size;
            });
            items_.push_back({ARCHIVE_ITEM_PARTITION, uint32_t(disks_.size()), uint32_t(r.start), uint32_t(r.size),
                              type, !logical});
        }
        disks_.push_back(std::move(disk));
    }
    const ErrorRecord* analyse_item(uint32_t index, volume_entry* entry, archive_item_record* record) override
    {
        const item& it = items_.at(index);
        entry->info.startSector = it.start;
        entry->info.sectorCount = it.size;
        entry->info.autoDetect = 1;
        record->type = it.type;
        record->primary = it.primary;
        // What lies there, read through the archive's disk as the engine reads it.
        const auto& link = get_fs_engine_link();
        return link.quick_check ? link.quick_check(&entry->info) : nullptr;
    }
    uint32_t item_count() override { return uint32_t(items_.size()); }
    uint32_t item_kind(uint32_t index) override { return items_.at(index).kind; }
    int disk_record(uint32_t index, archive_disk_record* record) override
    {
        const image_disk& d = *disks_.at(items_.at(index).disk);
        record->last_sector = d.last_sector;
        record->sector_size = d.sector_size;
        record->sectors_per_track = d.geometry.sector;
        record->highest_head = d.geometry.head;
        record->has_tables = has_tables_.at(items_.at(index).disk) ? 1 : 0;
        std::snprintf(record->name, sizeof record->name, "image %u", items_.at(index).disk);
        return 0;
    }
    const ErrorRecord* check_item(uint32_t word, volume_entry* entry) override
    {
        ++checks;
        (void)word;
        const auto& link = get_fs_engine_link();
        return link.full_check ? link.full_check(&entry->info) : nullptr;
    }
    const ErrorRecord* restore_item(uint32_t word, holder*, volume_entry* target, engine_context*) override
    {
        ++restores;
        const item& it = items_.at(word);
        image_disk& from = *disks_.at(it.disk);
        auto* to = static_cast<simpledisk*>(target->info.drive);
        uint32_t count = std::min(it.size, target->info.sectorCount);
        std::vector<uint8_t> sector(512);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t done = 0;
            if (!from.sector_io(DISK_OP_READ, it.start + i, sector.data(), 1, done) ||
                !to->sector_io(DISK_OP_WRITE, target->info.startSector + i, sector.data(), 1, done))
                return ErrorRecordOf(ErrWrite);
        }
        const auto& link = get_fs_engine_link();
        target->info.autoDetect = 1;
        return link.quick_check ? link.quick_check(&target->info) : nullptr;
    }
    simpledisk* disk_view(uint32_t index) override { return disks_.at(items_.at(index).disk).get(); }

    int checks = 0, restores = 0;

private:
    struct item {
        uint32_t kind, disk, start, size;
        uint8_t type;
        bool primary;
    };
    std::vector<item> items_;
    std::vector<std::unique_ptr<image_disk>> disks_;
    std::vector<bool> has_tables_;
};

// FAT16 at 2048 and ext2 at 22528 on the first image; a swap partition and an ext2
// logical partition on the second. Sizes are whole cylinders of 63 x 16.
const char* first = "label: dos\nstart=2016, size=20160, type=6\nstart=22176, size=20160, type=83\n";
const char* second = "label: dos\nstart=2016, size=8064, type=82\nstart=10080, size=30240, type=5\n"
                     "start=10143, size=20097, type=83\n";

// The ext2 layout the processor checks in full (128-byte inodes, no reserved descriptor
// blocks, no hashed directories): the archive checks its items with it.
const char* ext2_layout = "mke2fs -q -F -t ext2 -I 128 -O ^resize_inode,^dir_index";

class Archive : public table_test::ComputerTest {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sfdisk", "mkfs.vfat", "mkfs.ext2", "mkswap", "e2fsck", "fsck.vfat"})
            REQUIRE_TOOL(tool);
        install_computers(); // the archive computer is reached through the computer list
        start(0);
        a = dir.file("a.img");
        b = dir.file("b.img");
        fixture::make_image(a, 60000);
        fixture::sfdisk_apply(a, first);
        fixture::mkfs_into(a, 2016, 20160, "mkfs.vfat -F 16");
        fixture::mkfs_into(a, 22176, 20160, ext2_layout);
        fixture::make_image(b, 60000);
        fixture::sfdisk_apply(b, second);
        fixture::mkfs_into(b, 2016, 8064, "mkswap");
        fixture::mkfs_into(b, 10143, 20097, ext2_layout);
        archive = std::make_unique<image_archive>();
        archive->add_image(a);
        archive->add_image(b);
    }
    void TearDown() override
    {
        ComputerTest::TearDown(); // the archive computer goes with the engine's reset
        archive.reset();
        resizer::LinkFSEngine();
    }
    void edit_ended() override { execute_command(ATTR_NO_JOURNAL, 1); }

    std::string a, b;
    std::unique_ptr<image_archive> archive;
};

TEST_F(Archive, OpensAsAComputerWithItsDisksAndPartitions)
{
    execute_pointer(ATTR_OPEN_ARCHIVE_COMPUTER, archive.get());
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(query_value(ATTR_COMPUTER_IS_ARCHIVE), 1u);
    EXPECT_EQ(query_value(ATTR_COMPUTER_IS_LOCAL), 0u);
    ASSERT_EQ(query_value(ATTR_DISK_COUNT), 2u);
    struct part {
        uint32_t start, length, kind, type, primary;
    };
    const std::vector<part> expected[2] = {
        {{2016, 20160, FS_FAT16, 6, 1}, {22176, 20160, FS_EXT2, 0x83, 1}},
        {{2016, 8064, FS_LINUXSWAP, 0x82, 1}, {10143, 20097, FS_EXT2, 0x83, 0}},
    };
    uint32_t word = 0;
    for (uint32_t n = 0; n < 2; ++n) {
        execute_command(ATTR_NEXT_DISK, 0);
        EXPECT_EQ(query_value(ATTR_DISK_INDEX), n + 1);
        EXPECT_EQ(query_value(ATTR_DISK_LAST_SECTOR), 59999u);
        EXPECT_EQ(query_value(ATTR_DISK_WRITABLE), 0u);
        EXPECT_EQ(query_value(ATTR_DISK_DEVICE_NAME), 0u);
        std::vector<part> found;
        for (execute_command(ATTR_NEXT_ITEM, 0); query_value(ATTR_ITEM_ID); execute_command(ATTR_NEXT_ITEM, 0)) {
            ASSERT_EQ(query_value(ATTR_IS_PARTITION), 1u);
            found.push_back({uint32_t(query_value(ATTR_START_SECTOR)), uint32_t(query_value(ATTR_LENGTH)),
                             uint32_t(query_value(ATTR_FS_KIND)), uint32_t(query_value(ATTR_PART_TYPE)),
                             uint32_t(query_value(ATTR_PRIMARY))});
            EXPECT_EQ(query_value(ATTR_ARCHIVE_ITEM_WORD), ++word + n); // after the disk items
        }
        ASSERT_EQ(found.size(), expected[n].size()) << n;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].start, expected[n][i].start) << n << " " << i;
            EXPECT_EQ(found[i].length, expected[n][i].length) << n << " " << i;
            EXPECT_EQ(found[i].kind, expected[n][i].kind) << n << " " << i;
            EXPECT_EQ(found[i].type, expected[n][i].type) << n << " " << i;
            EXPECT_EQ(found[i].primary, expected[n][i].primary) << n << " " << i;
        }
    }
    // The image byte stands for the letter the image was made from.
    execute_command(ATTR_NEXT_DISK, 0);
    execute_command(ATTR_NEXT_DISK, 0);
    execute_command(ATTR_NEXT_ITEM, 0);
    execute_command(ATTR_ARCHIVE_IMAGE_BYTE, 'E');
    EXPECT_EQ(query_value(ATTR_ARCHIVE_IMAGE_BYTE), uint64_t('E'));
    EXPECT_EQ(query_value(ATTR_DRIVE_LETTER), uint64_t('E'));
    // Its partitions are checked by the archive, and nothing of it is ever written.
    execute_command(ATTR_FS_CHECKED, 1);
    EXPECT_EQ(err(), 0u);
    EXPECT_EQ(archive->checks, 1);
    execute_command(ATTR_WIPE_PARTITION, 1);
    EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE));
    execute_command(ATTR_PART_ACTIVE, 1);
    EXPECT_EQ(err(), uint32_t(ERR_DISK_NOT_USABLE));
}

TEST_F(Archive, ANullOrUnknownArchiveIsRefused)
{
    int not_an_archive = 0;
    for (uintptr_t value : {uintptr_t(0), reinterpret_cast<uintptr_t>(&not_an_archive)}) {
        execute_command(ATTR_OPEN_ARCHIVE_COMPUTER, value);
        EXPECT_EQ(err(), uint32_t(ERR_NO_COMPUTER)) << value;
        EXPECT_EQ(query_value(ATTR_COMPUTER_ID), 0u);
    }
}

// A whole archive disk copied onto an image disk: its tables as the archive's image of
// the disk holds them, and each partition restored through the archive, checked by the
// archive before anything is written. Judged by sfdisk, e2fsck, fsck.vfat and blkid.
TEST_F(Archive, ADiskCopiedFromTheArchiveTakesItsTablesAndItems)
{
    struct volume {
        uint32_t start, count;
        const char* checker; // null: judged by blkid alone
        const char* type;
    };
    const std::vector<volume> volumes[2] = {
        {{2016, 20160, "fsck.vfat -n", "vfat"}, {22176, 20160, "e2fsck -fn", "ext2"}},
        {{2016, 8064, nullptr, "swap"}, {10143, 20097, "e2fsck -fn", "ext2"}},
    };
    const std::string images[2] = {a, b};
    for (uint32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        std::string target = dir.file("target" + std::to_string(n) + ".img");
        fixture::make_image(target, 60000);
        fixture::sfdisk_apply(target, "label: dos\nstart=2048, size=4096, type=83\n");
        std::string target_sha = table_test::sha(target);
        auto* d = new image_disk;
        d->speed = 10000000;
        ASSERT_TRUE(table_test::attach(computer, d, target));
        refresh_partition_states(false);
        execute_pointer(ATTR_OPEN_ARCHIVE_COMPUTER, archive.get());
        ASSERT_EQ(err(), 0u);
        for (uint32_t i = 0; i <= n; ++i)
            execute_command(ATTR_NEXT_DISK, 0);
        uint32_t source = uint32_t(query_value(ATTR_DISK_NUMBER));
        archive->checks = archive->restores = 0;

        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_DISK_NUMBER, d->disk_number);
        execute_command(ATTR_DISK_COPY, source);
        ASSERT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
        // Planned: the copies show the archive's file systems; nothing is written.
        for (const volume& v : volumes[n]) {
            holder* copy = partition_at(d, v.start);
            ASSERT_NE(copy, nullptr) << v.start;
            execute_command(ATTR_ITEM_ID, copy->id());
            EXPECT_NE(query_value(ATTR_FS_KIND), 0u) << v.start;
        }
        EXPECT_EQ(table_test::sha(target), target_sha);
        EXPECT_EQ(archive->restores, 0);
        execute_command(ATTR_OP_VIEW, 1);
        EXPECT_EQ(query_value(ATTR_UNDO_COUNT), volumes[n].size() + 1); // each item, then the disk
        execute_command(ATTR_OP_VIEW, 0);

        commit_journal();
        ASSERT_EQ(err(), 0u);
        EXPECT_EQ(archive->checks, int(volumes[n].size()));
        EXPECT_EQ(archive->restores, int(volumes[n].size()));
        EXPECT_EQ(fixture::sfdisk_dump(target), fixture::sfdisk_dump(images[n]));
        EXPECT_TRUE(table_test::sfdisk_verifies(target));
        for (const volume& v : volumes[n]) {
            if (v.checker) {
                EXPECT_TRUE(table_test::check_range(target, dir.path(), v.start, v.count, v.checker)) << v.start;
            }
            EXPECT_EQ(fixture::run("blkid -p -o value -s TYPE --offset " + std::to_string(v.start * 512ull) + " " +
                                   fixture::sh_quote(target))
                          .out,
                      std::string(v.type) + "\n")
                << v.start;
        }
        journal_clear();
    }
}

// A partition of the archive's tables that the archive holds no item for has nothing to
// copy: the disk copy is refused while planning, and an archive disk without tables is
// no source at all.
TEST_F(Archive, ADiskCopyNeedsAnItemForEachPartitionAndTables)
{
    auto partial = std::make_unique<image_archive>();
    partial->add_image(a, 1); // the first table entry only
    auto bare = std::make_unique<image_archive>();
    bare->add_image(b, 2, false);
    std::string target = dir.file("target.img");
    fixture::make_image(target, 60000);
    fixture::sfdisk_apply(target, "label: dos\nstart=2048, size=4096, type=83\n");
    auto* d = new image_disk;
    d->speed = 10000000;
    ASSERT_TRUE(table_test::attach(computer, d, target));
    refresh_partition_states(false);
    struct row {
        image_archive* archive;
        int32_t error;
    } rows[] = {{partial.get(), ERR_OPERATION_FAILED}, {bare.get(), ERR_DISK_MISMATCH}};
    for (const row& r : rows) {
        execute_pointer(ATTR_OPEN_ARCHIVE_COMPUTER, r.archive);
        ASSERT_EQ(err(), 0u);
        execute_command(ATTR_NEXT_DISK, 0);
        uint32_t source = uint32_t(query_value(ATTR_DISK_NUMBER));
        execute_command(ATTR_DISK_NUMBER, d->disk_number);
        execute_command(ATTR_DISK_COPY, source);
        EXPECT_EQ(err(), uint32_t(r.error));
        ASSERT_NE(partition_at(d, 2048), nullptr); // the plan is as it was
    }
    commit_journal();
    EXPECT_EQ(table_test::dump_rows(target).size(), 1u);
}

// The boot code of an archive disk is read from the archive's image of its first sector.
TEST_F(Archive, BootCodeIsCopiedFromAnArchiveDisk)
{
    std::vector<uint8_t> code(440);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = uint8_t(i * 11 + 3);
    fixture::write_bytes(a, 0, code);
    std::string target = dir.file("target.img");
    fixture::make_image(target, 60000);
    fixture::sfdisk_apply(target, "label: dos\nstart=2048, size=4096, type=83\n");
    std::string table = fixture::sfdisk_dump(target);
    auto* d = new image_disk;
    d->speed = 10000000;
    ASSERT_TRUE(table_test::attach(computer, d, target));
    refresh_partition_states(false);
    execute_pointer(ATTR_OPEN_ARCHIVE_COMPUTER, archive.get());
    execute_command(ATTR_NEXT_DISK, 0);
    uint32_t source = uint32_t(query_value(ATTR_DISK_NUMBER));
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_DISK_NUMBER, d->disk_number);
    execute_command(ATTR_DISK_COPY_BOOT_CODE, source);
    ASSERT_EQ(err(), 0u);
    commit_journal();
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(fixture::read_bytes(target, 0, 440), code);
    EXPECT_EQ(fixture::sfdisk_dump(target), table);
}

struct restore_case {
    const char* name;
    uint32_t item;   // the partition item to copy
    uint32_t length; // its sectors
    const char* checker;
};
void PrintTo(const restore_case& c, std::ostream* out) { *out << c.name; }

class ArchiveRestore : public Archive, public ::testing::WithParamInterface<restore_case> {};

// A partition of the archive copied onto a real disk: planned without a write, written
// by the commit through the archive, and whole by the checkers' judgement.
TEST_P(ArchiveRestore, APartitionCopiedFromTheArchivePassesItsChecker)
{
    const restore_case& rc = GetParam();
    std::string target = dir.file("target.img");
    fixture::make_image(target, 100800);
    fixture::sfdisk_apply(target, "label: dos\nstart=2016, size=4032, type=83\n");
    std::string before = fixture::sfdisk_dump(target);
    auto* d = new image_disk;
    d->speed = 10000000;
    ASSERT_TRUE(table_test::attach(computer, d, target));
    refresh_partition_states(false);

    execute_pointer(ATTR_OPEN_ARCHIVE_COMPUTER, archive.get());
    ASSERT_EQ(err(), 0u);
    // The archive's partition by its item word.
    auto select_item = [&](uint32_t word) {
        for (execute_command(ATTR_NEXT_DISK, 0); query_value(ATTR_DISK_INDEX); execute_command(ATTR_NEXT_DISK, 0))
            for (execute_command(ATTR_NEXT_ITEM, 0); query_value(ATTR_ITEM_ID); execute_command(ATTR_NEXT_ITEM, 0))
                if (query_value(ATTR_ARCHIVE_ITEM_WORD) == word)
                    return true;
        return false;
    };
    ASSERT_TRUE(select_item(rc.item));
    // Planned from here on: a replay selects the partition by its id.
    uint32_t id = uint32_t(query_value(ATTR_ITEM_ID));
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_ITEM_ID, id);
    execute_command(ATTR_BEGIN_COPY, 0);
    execute_command(ATTR_TARGET_DISK, d->disk_number);
    execute_command(ATTR_PRIMARY, 1);
    execute_command(ATTR_START_SECTOR, 40320);
    execute_command(ATTR_LENGTH, rc.length);
    ASSERT_EQ(err(), 0u) << query_pointer<const char>(ATTR_ERROR_TEXT);
    execute_command(ATTR_END_EDIT, 0);
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(fixture::sfdisk_dump(target), before); // planned only
    EXPECT_EQ(archive->restores, 0);

    commit_journal();
    ASSERT_EQ(err(), 0u);
    EXPECT_EQ(archive->restores, 1);
    std::vector<table_test::dump_row> rows = table_test::dump_rows(target);
    ASSERT_EQ(rows.size(), 2u) << fixture::sfdisk_dump(target);
    EXPECT_EQ(rows[1].start, 40320u);
    EXPECT_GE(rows[1].size, uint64_t(rc.length) - 63);
    EXPECT_TRUE(table_test::sfdisk_verifies(target));
    EXPECT_TRUE(table_test::check_range(target, dir.path(), rows[1].start, rows[1].size, rc.checker));
    std::string type = fixture::run("blkid -p -o value -s TYPE --offset " + std::to_string(rows[1].start * 512) +
                                    " " + fixture::sh_quote(target))
                           .out;
    EXPECT_EQ(type, rc.item == 1 ? "vfat\n" : "ext2\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveRestore,
                         ::testing::Values(restore_case{"fat16", 1, 20160, "fsck.vfat -n"},
                                           restore_case{"ext2", 2, 20160, "e2fsck -fn"},
                                           restore_case{"ext2_logical", 5, 20097, "e2fsck -fn"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
