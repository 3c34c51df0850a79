// The mapping between partition types and file-system kinds, both ways, and the kind
// predicates, checked against tables.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/fs_kinds.h"
#include "engine/holder.h"
#include "engine/volume_cache.h"

namespace {

// Checks, without any disk, how the engine translates partition type bytes into file-system kind
// numbers and back, and what it answers about each kind. Expected results sit in tables that loops
// compare with the engine's free functions, so a new kind or type means a new row. The type lookup
// loses detail, since several kinds share one byte, and the way back therefore also weighs
// addressing, size and options. Drive letters depend on an engine-wide setting that stays in force
// between calls.
TEST(FsKinds, TypeToKindAndBack)
{
    engine_init();
    struct row {
        uint8_t type;
        uint32_t kind;
    } rows[] = {
        {0x01, 6}, {0x04, 6}, {0x06, 6}, {0x0E, 6}, {0x12, 6}, {0x07, 4}, {0x0B, 7}, {0x0C, 7},
        {0x82, 8}, {0x83, 3},
        // Hidden variants, extended and unknown types give no hint.
        {0x0F, 0}, {0x1B, 0}, {0x1C, 0}, {0x11, 0}, {0x16, 0}, {0x17, 0}, {0x05, 0}, {0x00, 0}, {0xBB, 0},
        {0xEE, 0}, {0xFF, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(fs_kind_of_type(r.type), r.kind) << std::hex << int(r.type);
        if (r.kind && r.type != 0x12) { // 0x12 is a hint only: no FAT12/16 table type
            EXPECT_TRUE(type_matches_fs_kind(r.kind, r.type)) << std::hex << int(r.type);
        }
    }
    EXPECT_FALSE(type_matches_fs_kind(6, 0x12));

    // Only kind 6 uses every input. With options 1 it gives 0x01 even at 70000 sectors, or 0x0E
    // when lba is set; with options 0 the size decides, 65535 giving 0x04 and 65536 giving 0x06.
    struct back {
        uint32_t kind;
        bool lba;
        uint32_t sectors;
        uint32_t options;
        uint8_t type;
    } backs[] = {
        {0, false, 100, 0, 0xBB}, {1, false, 100, 0, 0x83}, {2, true, 100, 0, 0x83}, {3, false, 100, 0, 0x83},
        {4, true, 100, 0, 0x07}, {5, false, 100, 0, 0x07}, {6, true, 100, 1, 0x0E}, {6, false, 100, 1, 0x01},
        {6, false, 70000, 1, 0x01}, {6, false, 65535, 0, 0x04}, {6, false, 65536, 0, 0x06}, {7, true, 1, 0, 0x0C},
        {7, false, 1, 0, 0x0B}, {8, false, 1, 0, 0x82}, {9, false, 1, 0, 0x00},
    };
    for (const back& b : backs) {
        uint8_t t = type_of_fs_kind(b.kind, b.lba, b.sectors, b.options);
        EXPECT_EQ(t, b.type) << b.kind << " " << b.sectors;
        // Every type made for a kind maps back onto it (kind 0 and 9 have none).
        if (b.kind >= 1 && b.kind <= 8) {
            // fs_kind_of_type would not do here: 0x83 serves kinds 1, 2 and 3 but looks up as 3,
            // and 0x07 serves 4 and 5 but looks up as 4.
            EXPECT_TRUE(type_matches_fs_kind(b.kind, t)) << b.kind;
        }
    }
}

TEST(FsKinds, Predicates)
{
    // Columns: has blocks, ntfs-or-fat, ext-ntfs-or-fat, reiser-ntfs-or-fat, linux,
    // ntfs-hpfs-or-fat, ext, fat, reiser-ext3-or-ntfs, ext-or-ntfs, linux-or-ntfs, label.
    const char* table[] = {
        "000000000000", // 0 none
        "100110001010", // 1 ReiserFS
        "101010101110", // 2 ext3
        "101010100110", // 3 ext2
        "111101001110", // 4 NTFS
        "000001000000", // 5 HPFS
        "111101010000", // 6 FAT16
        "111101010000", // 7 FAT32
        "000000000000", // 8 swap
        "000000000000", // 9
    };
    // The order must follow the table's columns, as preds[p] is compared with character p. Kind 5,
    // for example, has its single '1' at index 5, so only fs_kind_is_ntfs_hpfs_or_fat may accept
    // it.
    bool (*const preds[11])(uint32_t) = {
        fs_kind_has_blocks, fs_kind_is_ntfs_or_fat, fs_kind_is_ext_ntfs_or_fat,
        fs_kind_is_reiser_ntfs_or_fat, fs_kind_is_linux, fs_kind_is_ntfs_hpfs_or_fat, fs_kind_is_ext,
        fs_kind_is_fat, fs_kind_is_reiser_ext3_or_ntfs, fs_kind_is_ext_or_ntfs, fs_kind_is_linux_or_ntfs,
    };
    for (uint32_t k = 0; k < 10; ++k)
        for (int p = 0; p < 11; ++p)
            EXPECT_EQ(preds[p](k), table[k][p] == '1') << "kind " << k << " predicate " << p;
    uint32_t labels[] = {0, 16, 16, 16, 64, 11, 11, 11, 0, 0};
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(max_label_length(k), labels[k]) << k;
    EXPECT_TRUE(fs_kind_is_ntfs(4));
    EXPECT_FALSE(fs_kind_is_ntfs(5));
}

TEST(FsKinds, LettersFollowWhatTheSystemReads)
{
    set_os_reads(1, 0);
    EXPECT_TRUE(type_gets_letter(0x06));
    EXPECT_TRUE(type_gets_letter(0x0C));
    EXPECT_FALSE(type_gets_letter(0x07));
    EXPECT_FALSE(type_gets_letter(0x83));
    EXPECT_EQ(fs_kind_os_visible(4), 0u);
    EXPECT_EQ(fs_kind_os_visible(7), 1u);
    set_os_reads(0, 1);
    EXPECT_FALSE(type_gets_letter(0x0B));
    EXPECT_TRUE(type_gets_letter(0x07));
    EXPECT_EQ(fs_kind_os_visible(4), 1u);
    // Visibility is not the letter rule: under this setting FAT type 0x0B gets no letter, yet FAT
    // kind 6 still counts as visible.
    EXPECT_EQ(fs_kind_os_visible(6), 1u);
    EXPECT_EQ(fs_kind_os_visible(3), 0u);
    // The setting outlives the test, so it ends on the values it started with.
    set_os_reads(1, 0);
}

TEST(FsKinds, FatTypeOfAHolder)
{
    EXPECT_EQ(fat_type_of_holder(nullptr), 0x06);
    partition_holder small(nullptr, 63, 0xffff, 0, nullptr, 2);
    partition_holder big(nullptr, 63, 0x10000, 0, nullptr, 4);
    EXPECT_EQ(fat_type_of_holder(&small), 0x04);
    EXPECT_EQ(fat_type_of_holder(&big), 0x06);
    auto s = std::make_unique<partition_state>();
    s->info.fatFlags = 1; // FAT12
    // The planned state's flag outranks the size: the same 0x10000 sectors that gave 0x06 now give
    // 0x01. The flag is set first because the move gives the state away.
    big.adopt_planned_state(std::move(s));
    EXPECT_EQ(fat_type_of_holder(&big), 0x01);
}

} // namespace
