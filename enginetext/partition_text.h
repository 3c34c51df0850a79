// The texts that the disk widgets and the operation list show for engine values: names
// of file-system kinds, partition type texts, a partition's description, volume labels
// in the file system's code page, volume serials, flags and one-line partition names.
// Every text comes from the message catalogue or is built from it with a few fixed
// fragments; a missing catalogue entry reads as the empty text. The functions that
// take no item argument read the engine's current item. GUI thread only.
#pragma once

#include <cstdint>

#include "engine/chs.h"
#include "toolkit/FXWString.h"

// Message numbers of the kind tables; kinds are those of ATTR_FS_KIND (0 none,
// 1 ReiserFS, 2 ext3, 3 ext2, 4 NTFS, 5 HPFS, 6 FAT12/16, 7 FAT32, 8 swap).
enum partition_text_message : int {
  MSG_FS_DESCRIPTION = 413,  // "{0} (type {1})": a kind that its type does not imply
  MSG_UNKNOWN = 1425,
  MSG_UNKNOWN_FS = 1426,
  MSG_FLAG_ACTIVE = 1011,
  MSG_FLAG_HIDDEN = 1012,
  MSG_FLAG_PRIMARY = 1013,
};

// The catalogue text of the kind's name (null for a missing entry). Kind 6 names FAT12
// when `fat_width` is 12, FAT16 otherwise.
const char16_t* file_system_name(uint32_t kind, int fat_width);
// The three further texts of each kind (short name, description, column text).
FXWString fs_kind_message_a(uint32_t kind);
FXWString fs_kind_message_b(uint32_t kind);
FXWString fs_kind_message_c(uint32_t kind);

// The type's name from the engine's table, or "Unknown(7F)" for a type without one.
FXWString partition_type_text(uint8_t type);
// "0x7f (name)"; the name part only when partition_type_text is not empty.
FXWString partition_type_hex_text(uint8_t type);
// The kind's name (with " (LBA)" for an LBA type) when the type belongs to the kind;
// the hexadecimal type alone when neither the kind nor the type says anything;
// otherwise message 413 with both.
FXWString partition_description_text(uint8_t type, uint32_t kind);

// The label bytes (null: the current item's) read for `kind` (0: the current item's):
// NTFS labels are UTF-16, FAT and HPFS labels go through the label converter, ext2/ext3
// labels through the Linux label converter, other kinds have no label text. Trailing
// characters of code 0x20 and below are dropped.
FXWString volume_label_text(const char* label = nullptr, uint32_t kind = 0);
// Gives the current item a new label: the text in the kind's encoding in a buffer that
// the engine takes over.
void store_volume_label(const FXWString& text);
// The current item's serial: ext2/ext3 as a UUID (8-4-4-4-12), NTFS as four words
// high to low, FAT as two words; empty for other kinds.
FXWString volume_serial_text();
// "primary,active,hidden", the flags of the current item that are set.
FXWString partition_flags_text();
// "#1-2 label (C:)": with number the disk index and the scheme number first; the label,
// else the kind's name, else "Unknown"; the drive letter when it has one.
FXWString partition_line_text(bool with_number);
// The cylinder, head and sector of `sector` on the current item's disk; the engine's
// selection is left as it was.
chs_address partition_chs_address(uint32_t sector);

// Formats a catalogue pattern with the Unicode library's message formatter; an entry
// that is missing or a pattern that fails gives what the formatter produced so far.
FXWString format_catalog_message(int number, const icu::Formattable* arguments, int32_t count);
