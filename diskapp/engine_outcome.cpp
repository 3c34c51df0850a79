#include "diskapp/engine_outcome.h"

#include "engine/linux_disk.h"
#include "enginetext/engine_port.h"
#include "enginetext/partition_text.h"
#include "resources/catalog.h"
#include "widgets/FXQTextView.h"

namespace {

FXWString catalog(int n) { return FXWString(message_text(n)); }

enum outcome_message : int {
  MSG_DISKS_NOT_READ = 195,
  MSG_NO_HARD_DISK = NO_HARD_DISK_MESSAGE,
  MSG_NO_USABLE_DISK = 406,
  MSG_NO_DISK_FOUND_THESE = 480,
  MSG_CONTROLLER_WITHOUT_DRIVER = 481,
  MSG_CONTROLLER_WITHOUT_DISK = 482,
  MSG_CONTROLLER_WITH_OTHER_DEVICES = 483,
  MSG_REMOVABLE_MEDIUM = 484,
  MSG_NO_CONTROLLER = 485,
  MSG_CHECK_THE_DISKS = 486,
  MSG_CONTROLLER_KINDS = 487,  // 487..495 in the order of disk_controller::kind_t
  MSG_CANCELLED = 1221,
  MSG_DECLINED = 1225,
  MSG_FS_OPERATION_FAILED = 1226,
  MSG_NOT_APPLIED = 1228,
  MSG_CANNOT_PLACE = 1229,
};

// Codes of the file-system engine's error records (`resizer::ErrorCode`: 2 no memory,
// 3 read, 4 write ...) and their texts. These are not the engine's own error numbers,
// which a commit reports apart (commit_failure_text).
struct code_text {
  int code, message;
};
constexpr code_text error_texts[] = {
    {2, 1215},  {3, 1216},  {4, 1224},  {5, 1213},  {6, 1214},  {7, 1208},  {8, 1217},
    {9, 1219},  {10, 1222}, {11, 1200}, {14, 1199}, {15, 1212}, {18, 1203}, {19, 1209},
    {20, 1210}, {22, 1198}, {23, 1204}, {24, 1205}, {25, 1201}, {26, 1211}, {27, 1197},
    {28, 1207}, {29, 1206}, {30, 1220}, {31, 1223}, {32, 1202}, {33, 1218}, {35, 1196},
};

}  // namespace

FXWString engine_error_text(int code, const char* detail, const FXWString& recorded) {
  if (!code) return FXWString();
  for (const code_text& t : error_texts)
    if (t.code == code) return catalog(t.message);
  if (detail) return FXWString(icu::UnicodeString(detail, -1, nullptr));
  if (!recorded.isEmpty()) return recorded;
  return catalog(MSG_CANCELLED);
}

FXWString disk_state_text(uint32_t status) {
  switch (status) {
    case 0: return FXWString();
    case 1: return catalog(395);
    case 2: return catalog(394);
    case 3: return catalog(390);
    default: return catalog(MSG_DISKS_NOT_READ);
  }
}

disk_check check_computer_disks() {
  disk_check c;
  if (!engine_query32(ATTR_COMPUTER_ID)) {
    // The local computer could not be opened at all: that is told too, or the tool
    // would end without a word.
    c.status = engine_query32(ATTR_COMPUTER_SCAN_STATUS);
    if (!c.status) c.message = MSG_DISKS_NOT_READ;
    return c;
  }
  c.status = engine_query32(ATTR_COMPUTER_SCAN_STATUS);
  if (!c.status) {
    if (engine_query32(ATTR_DISK_COUNT)) {
      c.message = MSG_NO_USABLE_DISK;
      engine_execute(ATTR_DISK_NUMBER, 0);
      for (engine_execute(ATTR_NEXT_DISK, 0); engine_query32(ATTR_DISK_NUMBER); engine_execute(ATTR_NEXT_DISK, 0))
        if (!engine_query32(ATTR_DISK_OVERLAY_TYPE)) c.usable = true;
    } else {
      c.message = MSG_NO_HARD_DISK;
    }
  }
  if (c.usable) {
    c.message = 0;
    return c;
  }
  engine_execute(ATTR_CLOSE_COMPUTER, 0);
  return c;
}

namespace {

FXWString plain(const std::string& s) { return FXQTextView::escape(FXWString(icu::UnicodeString::fromUTF8(s))); }

// One line for a controller: no driver for it, or nothing usable on it.
FXWString controller_line(const disk_controller& c) {
  std::string devices;
  for (const std::string& d : c.devices) devices += (devices.empty() ? "" : ", ") + d;
  const icu::Formattable args[] = {icu::Formattable(catalog(MSG_CONTROLLER_KINDS + int(c.kind))),
                                   icu::Formattable(plain(c.id)), icu::Formattable(plain(c.driver)),
                                   icu::Formattable(plain(devices))};
  const int message = c.driver.empty()    ? MSG_CONTROLLER_WITHOUT_DRIVER
                      : c.devices.empty() ? MSG_CONTROLLER_WITHOUT_DISK
                                          : MSG_CONTROLLER_WITH_OTHER_DEVICES;
  return format_catalog_message(message, args, 4);
}

}  // namespace

// Algorithm: the controllers the kernel knows, each on a line that says whether this
// system has a driver for it and what it found on it; then the removable media left
// out; then the advice. Without the machine's own devices (a list of images) the plain
// text stands.
FXWString no_disk_text() {
  std::vector<disk_controller> found;
  if (!disk_controllers(found)) return catalog(MSG_NO_HARD_DISK);
  // The findings as an indented list under the first sentence.
  FXWString list;
  for (const disk_controller& c : found) list += u"\n" + controller_line(c);
  for (const std::string& path : removable_devices()) {
    const icu::Formattable name(plain(path.substr(path.rfind('/') + 1)));
    list += u"\n" + format_catalog_message(MSG_REMOVABLE_MEDIUM, &name, 1);
  }
  FXWString text = catalog(found.empty() ? MSG_NO_CONTROLLER : MSG_NO_DISK_FOUND_THESE);
  if (!list.isEmpty()) text += u"<indent>" + list + u"</indent>";
  return text + u"\n\n" + catalog(MSG_CHECK_THE_DISKS);
}

int commit_result(const commit_report& r) {
  if (r.recorded) return r.recorded;
  if (r.engine_error) return COMMIT_ENGINE_ERROR | (r.engine_error & 0xff);
  if (r.stop_requested && !r.reached_end) return COMMIT_CANCELLED;
  return COMMIT_DONE;
}

FXWString commit_failure_text(int outcome) {
  if (outcome == COMMIT_NO_DIALOG) return catalog(MSG_NOT_APPLIED);
  if (outcome == COMMIT_CANCELLED) return catalog(MSG_CANCELLED);
  switch (outcome & ~COMMIT_ENGINE_ERROR) {
    case ERR_DECLINED: return catalog(MSG_DECLINED);
    case ERR_OPERATION_FAILED: return catalog(MSG_FS_OPERATION_FAILED);
    case ERR_NO_PLACEMENT: return catalog(MSG_CANNOT_PLACE);
    default: return catalog(MSG_NOT_APPLIED);
  }
}
