#include "enginetext/partition_text.h"

#include <cstring>

#include "engine/engine.h"
#include "engine/fs_kinds.h"
#include "engine/ptable.h"
#include "enginetext/engine_port.h"
#include "resources/catalog.h"
#include "resources/format.h"

namespace {

// Message numbers by kind: the name, then the three further columns (0 = none).
struct kind_messages {
  int name, a, b, c;
};
constexpr kind_messages kind_table[] = {
    {468, 231, 232, 1426},  // 0 none
    {470, 235, 236, 1126},  // 1 ReiserFS
    {462, 217, 218, 1112},  // 2 ext3
    {461, 215, 216, 1111},  // 3 ext2
    {469, 233, 234, 1109},  // 4 NTFS
    {466, 0, 0, 1130},      // 5 HPFS
    {464, 219, 220, 1118},  // 6 FAT12/16 (463 for a width of 12)
    {465, 221, 222, 1133},  // 7 FAT32
    {467, 228, 229, 1125},  // 8 Linux swap
};
constexpr kind_messages unknown_kind = {MSG_UNKNOWN, 0, 0, MSG_UNKNOWN_FS};

const kind_messages& messages_of(uint32_t kind) {
  return kind < std::size(kind_table) ? kind_table[kind] : unknown_kind;
}

FXWString catalog(int number) { return number ? FXWString(message_text(number)) : FXWString(); }

enum fs_kind : uint32_t {
  KIND_REISERFS = 1, KIND_EXT3 = 2, KIND_EXT2 = 3, KIND_NTFS = 4, KIND_HPFS = 5, KIND_FAT = 6, KIND_FAT32 = 7, KIND_SWAP = 8
};

// The code-page converter of a kind's labels, or null for a kind without byte labels.
UConverter* label_converter_of(uint32_t kind, bool reading) {
  switch (kind) {
    case KIND_REISERFS:
    case KIND_EXT3:
    case KIND_EXT2: return linux_label_converter();
    // A swap area's label is shown; the engine never writes one.
    case KIND_SWAP: return reading ? linux_label_converter() : nullptr;
    case KIND_FAT:
    case KIND_FAT32: return label_converter();
    // HPFS labels are shown but never written.
    case KIND_HPFS: return reading ? label_converter() : nullptr;
    default: return nullptr;
  }
}

bool is_drive_letter(uint32_t c) { return c >= 'C' && c <= 'Z'; }

// The bytes of a label as a volume of the kind keeps it: a swap area has a label of 16
// bytes that the engine reads but never writes, so it has no label length to write.
uint32_t shown_label_length(uint32_t kind) { return kind == KIND_SWAP ? 16 : max_label_length(kind); }

}  // namespace

const char16_t* file_system_name(uint32_t kind, int fat_width) {
  if (kind == KIND_FAT && fat_width == 12) return message_table[463];
  return message_table[messages_of(kind).name];
}

FXWString fs_kind_message_a(uint32_t kind) { return catalog(messages_of(kind).a); }
FXWString fs_kind_message_b(uint32_t kind) { return catalog(messages_of(kind).b); }
FXWString fs_kind_message_c(uint32_t kind) { return catalog(messages_of(kind).c); }

FXWString format_catalog_message(int number, const icu::Formattable* arguments, int32_t count) {
  FXWString out;
  UErrorCode status = U_ZERO_ERROR;
  format_message(icu::UnicodeString(message_text(number)), arguments, count, out, status);
  return out;
}

FXWString partition_type_text(uint8_t type) {
  if (const char* name = partition_type_name(type))
    return FXWString(icu::UnicodeString(name, static_cast<int32_t>(std::strlen(name)), nullptr));
  return catalog(MSG_UNKNOWN) + u"(" + FXStringVal(FXuint(type), 16) + u")";
}

FXWString partition_type_hex_text(uint8_t type) {
  FXWString out;
  out.format(u"0x%x", unsigned(type));
  FXWString name = partition_type_text(type);
  if (!name.isEmpty()) out = out + u" (" + name + u")";
  return out;
}

FXWString partition_description_text(uint8_t type, uint32_t kind) {
  FXWString name(file_system_name(kind, 16));
  if (type_matches_fs_kind(kind, type)) {
    if (is_lba_type(type)) name = name + u" (LBA)";
    return name;
  }
  if (kind == 0 && fs_kind_of_type(type) == 0) return partition_type_hex_text(type);
  icu::Formattable args[] = {name, partition_type_hex_text(type)};
  return format_catalog_message(MSG_FS_DESCRIPTION, args, 2);
}

FXWString volume_label_text(const char* label, uint32_t kind) {
  if (!label) label = engine_query_pointer<const char>(ATTR_VOLUME_LABEL);
  if (!kind) kind = engine_query32(ATTR_FS_KIND);
  if (!label) return FXWString();
  uint32_t n = shown_label_length(kind);
  if (kind == KIND_NTFS) {
    int32_t units = static_cast<int32_t>(n / 2);
    FXWString out;
    for (int32_t i = 0; i < units; ++i) {
      auto lo = static_cast<uint8_t>(label[2 * i]), hi = static_cast<uint8_t>(label[2 * i + 1]);
      out.append(static_cast<char16_t>(lo | hi << 8));
    }
    int32_t keep = out.length();
    while (keep > 0 && out.charAt(keep - 1) <= 0x20) --keep;
    out.truncate(keep);
    return out;
  }
  UConverter* converter = label_converter_of(kind, true);
  if (!converter || !n) return FXWString();
  while (n > 0 && static_cast<uint8_t>(label[n - 1]) <= 0x20) --n;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text(label, static_cast<int32_t>(n), converter, status);
  return U_SUCCESS(status) ? FXWString(text) : FXWString();
}

void store_volume_label(const FXWString& text) {
  uint32_t kind = engine_query32(ATTR_FS_KIND);
  uint32_t n = max_label_length(kind);
  char* buffer = new char[64]();
  if (kind == KIND_NTFS) {
    for (uint32_t i = 0; i < n && i / 2 < static_cast<uint32_t>(text.length()); ++i) {
      char16_t unit = text.charAt(static_cast<int32_t>(i / 2));
      buffer[i] = static_cast<char>(i % 2 ? unit >> 8 : unit & 0xff);
    }
  } else if (UConverter* converter = label_converter_of(kind, false); converter && n) {
    UErrorCode status = U_ZERO_ERROR;
    // At most n bytes: a text that does not fit is cut where the converter stopped.
    char bytes[64] = {};
    text.extract(bytes, static_cast<int32_t>(n), converter, status);
    std::memcpy(buffer, bytes, n);
  }
  engine_execute_pointer(ATTR_VOLUME_LABEL, buffer);
}

FXWString volume_serial_text() {
  const uint8_t* id = engine_query_pointer<const uint8_t>(ATTR_FS_VOLUME_ID);
  uint32_t kind = engine_query32(ATTR_FS_KIND);
  FXWString out;
  if (!id) return out;
  auto word = [id](int i) { return unsigned(id[2 * i] | id[2 * i + 1] << 8); };
  switch (kind) {
    case KIND_EXT3:
    case KIND_EXT2:
      for (int i = 0; i < 16; ++i) {
        FXWString byte;
        out.append(byte.format(u"%02X", unsigned(id[i])));
        if (i == 3 || i == 5 || i == 7 || i == 9) out.append(u'-');
      }
      break;
    case KIND_NTFS: out.format(u"%04X-%04X-%04X-%04X", word(3), word(2), word(1), word(0)); break;
    case KIND_FAT:
    case KIND_FAT32: out.format(u"%04X-%04X", word(1), word(0)); break;
    default: break;
  }
  return out;
}

FXWString partition_flags_text() {
  FXWString out;
  auto add = [&out](int message) {
    if (!out.isEmpty()) out.append(u',');
    out.append(catalog(message));
  };
  if (engine_query32(ATTR_PRIMARY)) add(MSG_FLAG_PRIMARY);
  if (engine_query32(ATTR_PART_ACTIVE)) add(MSG_FLAG_ACTIVE);
  if (engine_query32(ATTR_PART_HIDDEN)) add(MSG_FLAG_HIDDEN);
  return out;
}

FXWString partition_line_text(bool with_number) {
  FXWString out;
  if (with_number)
    out = u"#" + FXStringVal(engine_query32(ATTR_DISK_INDEX)) + u"-" + FXStringVal(engine_query32(ATTR_SCHEME_NUMBER)) + u" ";
  FXWString name = volume_label_text();
  if (name.isEmpty()) name = FXWString(file_system_name(engine_query32(ATTR_FS_KIND), 16));
  if (name.isEmpty()) name = catalog(MSG_UNKNOWN);
  out.append(name);
  uint32_t letter = engine_query32(ATTR_DRIVE_LETTER);
  if (is_drive_letter(letter)) out = out + u" (" + FXwchar(letter) + u":)";
  return out;
}

chs_address partition_chs_address(uint32_t sector) {
  // Restored newest first: the disk, then the item on it (a disk selection clears the
  // item, so the item must come back last).
  engine_execute(ATTR_SAVE, 0x71);
  engine_execute(ATTR_SAVE, ATTR_ITEM_ID);
  engine_execute(ATTR_SAVE, ATTR_DISK_NUMBER);
  engine_execute(ATTR_DISK_NUMBER, engine_query32(ATTR_TARGET_DISK));
  chs_address geometry;
  geometry.cylinder = engine_query32(ATTR_DISK_CYLINDERS);
  geometry.head = static_cast<uint8_t>(engine_query32(ATTR_DISK_MAX_HEAD));
  geometry.sector = static_cast<uint8_t>(engine_query32(ATTR_DISK_SECTORS_PER_TRACK));
  engine_execute(ATTR_RESTORE, 0x71);
  chs_address out;
  // A disk without a geometry (none selected) has no address to give.
  if (geometry.sector) lba_to_chs(out, sector, geometry);
  return out;
}
