// What a partition type byte means for file systems: the analysis hint of a type, the
// type of a new partition of a kind, and the predicates on kinds that decide which
// fields and operations apply.
#pragma once

#include <cstdint>

#include "engine/records.h"

class holder;

// The kind an analysis of a partition of this type starts from (0 before engine_init).
uint32_t fs_kind_of_type(uint8_t type);
// The type of a new partition of a kind; `lba` when the planned type is an LBA type,
// `options` the option word of the planned record (bit 0: FAT12).
uint8_t type_of_fs_kind(uint32_t kind, bool lba, uint32_t sectors, uint32_t options);
// The type belongs to the kind (false before engine_init).
bool type_matches_fs_kind(uint32_t kind, uint8_t type);
uint32_t max_label_length(uint32_t kind);
// The kind keeps its label as UTF-16LE text (NTFS); the others keep 8-bit text.
bool label_is_utf16(uint32_t kind);
// The operating system that will use the disk gives such a partition a drive letter.
bool type_gets_letter(uint8_t type);
// The same question per kind (what ATTR_FS_OS_VISIBLE answers).
uint32_t fs_kind_os_visible(uint32_t kind);
// The FAT12/16 type byte the table writer gives a holder.
uint8_t fat_type_of_holder(holder* h);

// What the kind's processor declared it can do (a set of FSCapability; none without a
// file-system engine), and whether it can change a volume at all.
uint32_t fs_kind_capabilities(uint32_t kind);
bool fs_kind_is_writable(uint32_t kind);
bool fs_kind_is_ntfs(uint32_t kind);
bool fs_kind_has_blocks(uint32_t kind);
bool fs_kind_is_ntfs_or_fat(uint32_t kind);
bool fs_kind_is_ext_ntfs_or_fat(uint32_t kind);
bool fs_kind_is_reiser_ntfs_or_fat(uint32_t kind);
bool fs_kind_is_linux(uint32_t kind);
bool fs_kind_is_ntfs_hpfs_or_fat(uint32_t kind);
bool fs_kind_is_ext(uint32_t kind);
bool fs_kind_is_fat(uint32_t kind);
bool fs_kind_is_reiser_ext3_or_ntfs(uint32_t kind);
bool fs_kind_is_ext_or_ntfs(uint32_t kind);
bool fs_kind_is_linux_or_ntfs(uint32_t kind);
