/*
 * Translates between the type byte of a partition entry and the engine's file-system kinds, and
 * answers which kinds share a property. The mapping is not one to one: several bytes lead to
 * FAT16, while Ext2, Ext3 and ReiserFS share 0x83 and NTFS and HPFS share 0x07, so a type only
 * hints at the kind. What a kind can do is asked of the installed file-system table.
 */
#include "engine/fs_kinds.h"

#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/ptable.h"
#include "engine/volume_cache.h"

namespace {
bool between(uint32_t k, uint32_t lo, uint32_t hi) { return k >= lo && k <= hi; }
} // namespace

uint32_t fs_kind_of_type(uint8_t type)
{
    if (!engine_is_initialised())
        return FS_NONE;
    switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x0E: case 0x12: return FS_FAT16;
    case 0x07: return FS_NTFS;
    case 0x0B: case 0x0C: return FS_FAT32;
    case 0x82: return FS_LINUXSWAP;
    case 0x83: return FS_EXT2;
    default: return FS_NONE;
    }
}

uint8_t type_of_fs_kind(uint32_t kind, bool lba, uint32_t sectors, uint32_t options)
{
    switch (kind) {
    case FS_NONE: return 0xBB;
    case FS_REISERFS: case FS_EXT3: case FS_EXT2: return 0x83;
    case FS_NTFS: case FS_HPFS: return 0x07;
    case FS_FAT16:
        // LBA wins over the FAT12 bit, and that bit over the size. Otherwise 65535 sectors give
        // 0x04 and 65536 give 0x06.
        if (lba)
            return 0x0E;
        if (options & 1)
            return 0x01;
        return sectors < 0x10000 ? 0x04 : 0x06;
    case FS_FAT32: return lba ? 0x0C : 0x0B;
    case FS_LINUXSWAP: return 0x82;
    default: return 0;
    }
}

bool type_matches_fs_kind(uint32_t kind, uint8_t type)
{
    if (!engine_is_initialised())
        return false;
    switch (kind) {
    case FS_REISERFS: case FS_EXT3: case FS_EXT2: return type == 0x83;
    case FS_NTFS: case FS_HPFS: return type == 0x07;
    case FS_FAT16: return is_fat16_type(type);
    case FS_FAT32: return is_fat32_type(type);
    case FS_LINUXSWAP: return type == 0x82;
    default: return false;
    }
}

uint32_t max_label_length(uint32_t kind)
{
    if (fs_kind_is_linux(kind))
        return 16;
    if (kind == FS_NTFS)
        return 64;
    // This is a range over kind numbers, so a kind numbered between these two would get 11 as
    // well.
    if (between(kind, FS_HPFS, FS_FAT32))
        return 11;
    return 0;
}

bool label_is_utf16(uint32_t kind) { return kind == FS_NTFS; }

bool type_gets_letter(uint8_t type)
{
    return is_fat16_type(type) || (is_fat32_type(type) && os_reads_fat32()) || (type == 0x07 && os_reads_ntfs());
}

uint32_t fs_kind_os_visible(uint32_t kind)
{
    switch (kind) {
    case FS_NTFS: return os_reads_ntfs();
    case FS_FAT16: return 1;
    case FS_FAT32: return os_reads_fat32();
    default: return 0;
    }
}

uint8_t fat_type_of_holder(holder* h)
{
    // Null, free space and tables all get 0x06.
    if (!h || !h->is_partition())
        return 0x06;
    partition_state* s = h->planned_state();
    if (s && (s->info.fatFlags & 1))
        return 0x01;
    // The same border as in type_of_fs_kind: 0xFFFF sectors still give 0x04.
    return h->length > 0xffff ? 0x06 : 0x04;
}

uint32_t fs_kind_capabilities(uint32_t kind)
{
    const fs_engine_link& link = get_fs_engine_link();
    // Without the table a kind has no capabilities, so fs_kind_is_writable is false too.
    return link.capabilities ? link.capabilities(kind) : 0;
}
bool fs_kind_is_writable(uint32_t k) { return (fs_kind_capabilities(k) & CAPS_WRITING) != 0; }
bool fs_kind_is_ntfs(uint32_t k) { return k == FS_NTFS; }
// These predicates compare bare kind numbers, so renumbering the kinds means changing them as
// well. This one leaves out 5 and 8.
bool fs_kind_has_blocks(uint32_t k) { return between(k, 1, 4) || k == 6 || k == 7; }
bool fs_kind_is_ntfs_or_fat(uint32_t k) { return k == 4 || k == 6 || k == 7; }
bool fs_kind_is_ext_ntfs_or_fat(uint32_t k) { return between(k, 2, 4) || k == 6 || k == 7; }
bool fs_kind_is_reiser_ntfs_or_fat(uint32_t k) { return k == 1 || k == 4 || k == 6 || k == 7; }
bool fs_kind_is_linux(uint32_t k) { return between(k, 1, 3); }
bool fs_kind_is_ntfs_hpfs_or_fat(uint32_t k) { return between(k, 4, 7); }
bool fs_kind_is_ext(uint32_t k) { return k == 2 || k == 3; }
bool fs_kind_is_fat(uint32_t k) { return k == 6 || k == 7; }
bool fs_kind_is_reiser_ext3_or_ntfs(uint32_t k) { return k == 1 || k == 2 || k == 4; }
bool fs_kind_is_ext_or_ntfs(uint32_t k) { return between(k, 2, 4); }
bool fs_kind_is_linux_or_ntfs(uint32_t k) { return between(k, 1, 4); }
