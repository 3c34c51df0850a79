#include "diskapp/operation_lines.h"

#include <vector>

#include "diskapp/FXQUserVOXOperation.h"
#include "engine/chs.h"
#include "engine/engine.h"
#include "engine/fs_kinds.h"
#include "enginetext/engine_port.h"
#include "enginetext/partition_text.h"
#include "resources/catalog.h"
#include "resources/format.h"
#include "widgets/FXQTextModel.h"

namespace {

// The placeholder for the number of lines, known only when the walk has ended. It holds
// control characters, which no escaped text can: a label that reads "%??" stays as it is.
constexpr char16_t count_placeholder[] = u"\u0001%??\u0001";

// The lines are marked-up text: a value shown in them (a label, a type name) is escaped
// so that it reads as it stands.
icu::Formattable plain(const FXWString& text) { return FXWString(FXQTextModel::escape(text)); }

// Two texts are the same also when both are invalid (a missing catalogue entry).
bool same_text(const FXWString& a, const FXWString& b) {
  if (a.isBogus() || b.isBogus()) return a.isBogus() == b.isBogus();
  return a == b;
}

// What a line says about one of the operation's two partition states.
struct op_state {
  uint32_t disk = 0;
  bool archive = false;
  uint32_t kind = 0;
  bool primary = false;
  uint64_t cylinder_bytes = 0;
  uint32_t start_cylinder = 0, end_cylinder = 0;
  uint32_t hidden = 0;
  uint8_t type = 0;
  FXWString type_text;
  uint32_t disk_index = 0;
  uint8_t letter = 0;
  FXWString letter_text;
  FXWString fs_name;
  FXWString label;
  uint64_t size = 0;
  uint64_t block_size = 0;
  uint32_t fat_count = 0;
  uint32_t fs_value = 0;
  uint32_t root_entries = 0;
  uint32_t user_operation = 0;
  FXWString size_text;
};

// The state the operation view shows now; for a user operation only its id.
op_state read_state(bool user_only) {
  op_state s;
  s.user_operation = engine_query32(ATTR_USER_OPERATION);
  if (user_only) return s;
  s.disk = engine_query32(ATTR_TARGET_DISK);
  engine_execute(ATTR_DISK_NUMBER, s.disk);
  s.archive = engine_query32(ATTR_COMPUTER_IS_ARCHIVE) != 0;
  s.kind = engine_query32(ATTR_FS_KIND);
  s.primary = engine_query32(ATTR_PRIMARY) != 0;
  uint32_t heads = (engine_query32(ATTR_DISK_MAX_HEAD) & 0xff) + 1;
  uint32_t per_track = engine_query32(ATTR_DISK_SECTORS_PER_TRACK) & 0xff;
  uint32_t sector_size = engine_query32(ATTR_DISK_SECTOR_SIZE);
  s.cylinder_bytes = uint64_t(heads) * per_track * sector_size;
  uint32_t start = engine_query32(ATTR_START_SECTOR), length = engine_query32(ATTR_LENGTH);
  // A disk without a geometry (none, or not read) has no cylinders to speak of.
  if (s.disk && per_track) {
    chs_address geometry;
    geometry.cylinder = engine_query32(ATTR_DISK_CYLINDERS);
    geometry.head = static_cast<uint8_t>(heads - 1);
    geometry.sector = static_cast<uint8_t>(per_track);
    chs_address a;
    lba_to_chs(a, start, geometry);
    s.start_cylinder = a.cylinder;
    lba_to_chs(a, start + length - 1, geometry);
    s.end_cylinder = a.cylinder;
  }
  s.hidden = engine_query32(ATTR_PART_HIDDEN);
  s.type = static_cast<uint8_t>(engine_query32(ATTR_PART_TYPE));
  s.type_text = partition_type_text(s.type);
  s.disk_index = engine_query32(ATTR_DISK_INDEX);
  uint32_t letter = engine_query32(ATTR_DRIVE_LETTER) & 0xff;
  s.letter = (letter >= 'C' && letter <= 'Z') ? static_cast<uint8_t>(letter) : 0;
  s.letter_text = s.letter ? FXWString(FXwchar(s.letter)) + u":" : FXWString(u"-");
  s.fs_name = FXWString(file_system_name(s.kind, 16));
  s.label = volume_label_text(nullptr, s.kind);
  s.size = uint64_t(length) * sector_size;
  s.block_size = uint64_t(engine_query32(ATTR_FS_SECTORS_PER_BLOCK)) * sector_size;
  s.fat_count = engine_query32(ATTR_FS_FAT_COUNT);
  s.fs_value = engine_query32(ATTR_FS_SPECIFIC_6);
  s.root_entries = engine_query32(ATTR_FS_ROOT_ENTRIES);
  return s;
}

// The text of an edited partition (kind ATTR_BEGIN_EDIT) by what changed.
int edit_pattern(const op_state& b, const op_state& a) {
  bool size_changed = b.cylinder_bytes == a.cylinder_bytes
                          ? (b.end_cylinder - b.start_cylinder) != (a.end_cylinder - a.start_cylinder)
                          : b.size != a.size;
  bool moved = b.disk != a.disk || (b.start_cylinder != a.start_cylinder && b.end_cylinder != a.end_cylinder);
  bool kinds_equal = b.kind == a.kind;
  bool primary_equal = b.primary == a.primary;
  if (moved) {
    if (!a.kind) return 959;
    if (!kinds_equal) return 958;
    return size_changed ? 957 : 956;
  }
  if (!a.kind) return primary_equal ? 953 : 954;
  if (!kinds_equal) return size_changed ? 955 : 954;
  if (!size_changed) return primary_equal ? 953 : 954;
  return primary_equal ? 960 : 955;
}

// The pattern of an operation kind and its flags.
struct kind_pattern {
  int pattern = 0;
  bool disk_wide = false;     // B31: message 458
  bool keep_fs = false;       // B32: an after state without a file system keeps the before's
  bool simple = false;        // B33: message 457
  bool second_text = false;   // B34
};

kind_pattern pattern_of(uint32_t kind, uint32_t word, const op_state& b, const op_state& a) {
  kind_pattern p;
  switch (kind) {
    case 0x02: p.pattern = 948; break;
    case 0x06: p.pattern = edit_pattern(b, a); p.keep_fs = true; break;
    case 0x07:
    case 0x37:
      p.pattern = b.archive ? (a.kind ? 978 : 981) : (a.kind ? 961 : 964);
      p.keep_fs = true;
      break;
    case 0x08:
    case 0x09: p.pattern = 965; break;
    case 0x0a: p.pattern = 966; break;
    case 0x1b:
      p.pattern = word ? 985 : 952;
      p.second_text = word != 0;
      p.disk_wide = true;
      break;
    case 0x1d: p.pattern = b.archive ? 979 : 962; p.disk_wide = true; break;
    case 0x1e: p.pattern = b.archive ? 980 : 963; p.disk_wide = true; break;
    case 0x24: p.pattern = a.hidden == 2 ? 969 : a.hidden == 0 ? 970 : 968; break;
    case 0x27: p.pattern = 972; break;
    case 0x28: p.pattern = a.type ? 974 : 973; p.disk_wide = true; break;
    case 0x29: p.pattern = 975; break;
    case 0x30: p.pattern = 983; break;
    case 0x33: p.pattern = b.type ? 986 : 987; p.second_text = true; break;
    case 0x35: p.pattern = 971; break;
    case 0x38: p.pattern = 967; break;
    // A restored volume with a label is named by it, as the list of finds names it.
    case 0x4a: p.pattern = a.label.isEmpty() ? 984 : 520; break;
    case 0x4f: p.pattern = 949; p.simple = true; break;
    case 0x51: p.pattern = 950; p.disk_wide = true; break;
    case 0x54: p.pattern = 951; break;
    default: break;
  }
  return p;
}

FXWString catalog(int number) { return number ? FXWString(message_text(number)) : FXWString(); }

FXWString formatted(int message, const icu::Formattable* args, int32_t count) {
  // The operation text is a pattern over the line's own arguments: expand it first.
  FXWString out;
  UErrorCode status = U_ZERO_ERROR;
  format_nested_message(icu::UnicodeString(message_text(message)), args, count, 3, out, status);
  return out;
}

int32_t flag(bool b) { return b ? 1 : 0; }
icu::Formattable num(uint64_t v) { return icu::Formattable(static_cast<int32_t>(v)); }

// The text of one operation that is not a user operation.
FXWString line_text(uint32_t line, uint32_t kind, op_state& b, op_state& a, bool locked, uint32_t word) {
  kind_pattern k = pattern_of(kind, word, b, a);
  if (k.keep_fs && a.kind == 0) {
    a.kind = b.kind;
    a.fs_name = b.fs_name;
    a.label = b.label;
  }
  FXWString pattern = catalog(k.pattern);
  bool disks_differ = b.disk != a.disk && !b.archive;
  if (k.simple) {
    icu::Formattable args[] = {num(line), FXWString(count_placeholder), flag(locked), pattern};
    return formatted(MSG_LINE_SIMPLE, args, 4);
  }
  if (k.disk_wide) {
    icu::Formattable args[] = {num(line), FXWString(count_placeholder), flag(locked), pattern,
                               num(b.disk_index), flag(disks_differ), num(word), flag(k.second_text),
                               num(a.disk_index)};
    return formatted(MSG_LINE_DISK, args, 9);
  }
  bool kinds_equal = b.kind == a.kind;
  icu::Formattable args[] = {
      num(line), FXWString(count_placeholder), flag(locked), pattern,
      num(b.disk_index), flag(disks_differ), num(word), flag(k.second_text), num(a.disk_index),
      num(b.type), plain(b.type_text), flag(!b.type_text.isEmpty()),
      num(a.type), plain(a.type_text), flag(!a.type_text.isEmpty()), flag(b.type != a.type),
      plain(b.fs_name), plain(a.fs_name), flag(a.kind && !same_text(b.fs_name, a.fs_name)),
      plain(b.label), plain(a.label), flag(!same_text(b.label, a.label)),
      flag(fs_kind_is_ntfs_hpfs_or_fat(b.kind) || b.letter || a.letter),
      flag(b.type && (!type_matches_fs_kind(a.kind, a.type) || !type_matches_fs_kind(b.kind, b.type))),
      flag(max_label_length(a.kind) || max_label_length(b.kind)),
      plain(b.size_text), plain(a.size_text), flag(!same_text(b.size_text, a.size_text)),
      plain(format_size(double(b.block_size), 1, -1)), plain(format_size(double(a.block_size), 1, -1)),
      flag(fs_kind_is_ntfs_hpfs_or_fat(a.kind)),
      flag(kinds_equal && fs_kind_is_ext_ntfs_or_fat(a.kind) && b.block_size != a.block_size),
      num(b.fat_count), num(a.fat_count), flag(fs_kind_is_fat(b.kind) && fs_kind_is_fat(a.kind) && b.fat_count != a.fat_count),
      plain(format_size(double(b.fs_value), 0, -1)), plain(format_size(double(a.fs_value), 0, -1)),
      flag(fs_kind_is_ext(b.kind) && fs_kind_is_ext(a.kind) && b.fs_value != a.fs_value),
      num(b.root_entries), num(a.root_entries), flag(kinds_equal && b.root_entries != a.root_entries),
      flag(b.type != 0),
      plain(b.letter_text), plain(a.letter_text), flag(b.letter != a.letter),
  };
  static_assert(std::size(args) == 45);
  return formatted(MSG_LINE_PARTITION, args, 45);
}

// The text of a user operation: the registered object describes itself.
FXWString user_line_text(uint32_t line, const op_state& after) {
  FXWString pattern;
  if (FXQUserVOXOperation* op = FXQUserVOXOperation::findById(static_cast<int>(after.user_operation)))
    op->describe(pattern);
  icu::Formattable args[] = {num(line), FXWString(count_placeholder), 0, pattern};
  return formatted(MSG_LINE_SIMPLE, args, 4);
}

void replace_all(FXWString& text, const FXWString& what, const FXWString& with) {
  for (int32_t at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + with.length()))
    text.replace(at, what.length(), with);
}

// The engine's operation view walks its operations by position, from 1; a position past
// the last leaves none current.
void select_operation(uint32_t position) { engine_execute(ATTR_OP_CURSOR, position); }

}  // namespace

void operation_line_list::clear() { *this = operation_line_list{}; }

void operation_line_list::build(uint32_t select, bool list_mode) {
  clear();
  const uint32_t view = list_mode ? ATTR_OP_LIST_MODE : ATTR_OP_VIEW;
  // The walk selects each operation's disks; the caller's selection comes back after.
  engine_execute(ATTR_SAVE, 0x71);
  engine_execute(ATTR_SAVE, ATTR_ITEM_ID);
  engine_execute(ATTR_SAVE, ATTR_DISK_NUMBER);
  engine_execute(view, 1);
  uint32_t count = 0;
  uint64_t sum = 0;
  for (select_operation(1); engine_query32(ATTR_OP_CURSOR); select_operation(count + 1)) {
    uint32_t line = ++count;
    uint32_t kind = engine_query32(ATTR_OP_KIND);
    bool user = kind == ATTR_USER_OPERATION;
    engine_execute(ATTR_OP_VIEW_SECOND, 0);
    op_state before = read_state(user);
    engine_execute(ATTR_OP_VIEW_SECOND, 1);
    op_state after = read_state(user);
    engine_execute(ATTR_OP_VIEW_SECOND, 0);
    uint32_t weight = engine_query32(ATTR_OP_WEIGHT);
    // User operations take part in the scaling like every other, so that the scaled
    // total is the sum of the lines' weights.
    sum += weight;
    if (user) {
      lines_.push_back({user_line_text(line, after), weight});
      continue;
    }
    int unit = choose_size_unit(double(before.size), 0);
    unit = choose_size_unit(double(after.size), unit);
    before.size_text = format_size(double(before.size), unit, -1);
    after.size_text = format_size(double(after.size), unit, -1);
    uint32_t word = engine_query32(ATTR_OP_WORD);
    bool locked = engine_query32(ATTR_LOCKED_VOLUME_COUNT) != 0;
    lines_.push_back({line_text(line, kind, before, after, locked, word), weight});
  }
  divisor_ = sum > 0xffff ? static_cast<uint32_t>(sum / 0xffff + 1) : 1;
  FXWString count_text = FXStringVal(FXuint(count), 10);
  for (operation_line& l : lines_) {
    replace_all(l.text, FXWString(count_placeholder), count_text);
    l.weight /= divisor_;
    total_weight_ += l.weight;
  }
  this->select(select);
  engine_execute(view, 0);
  engine_execute(ATTR_RESTORE, 0x71);
}

void operation_line_list::select(uint32_t n) {
  if (n <= 1) {
    number_ = n && !lines_.empty() ? 1 : 0;
    done_weight_ = 0;
    return;
  }
  while (number_ != n) {
    uint32_t was = number_;
    if (number_ < n) next();
    else previous();
    if (number_ == was) break;  // the end of the list
  }
}

void operation_line_list::next() {
  if (number_ >= count()) return;
  if (number_) done_weight_ += lines_[number_ - 1].weight;
  else done_weight_ = 0;
  ++number_;
}

void operation_line_list::previous() {
  if (number_ <= 1) return;
  --number_;
  done_weight_ -= lines_[number_ - 1].weight;
}
