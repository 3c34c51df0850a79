// What the engine's answers mean for the user: error texts by code, scan-state texts,
// the disk check of a computer as a table of scan status x disk count x overlays on a
// scripted engine (and on the real engine over no and two image disks), and a commit's
// outcome from what the engine reported.
#include <gtest/gtest.h>

#include "diskapp/engine_outcome.h"
#include "tests/diskapp/diskapp_fixture.h"
#include "tests/diskapp/fake_engine.h"
#include "tests/diskapp/restore_plan.h"
#include "diskapp/operation_lines.h"
#include "engine/engine_hooks.h"
#include "engine/platform_disk.h"
#include "tests/fixture/image.h"

#include <filesystem>
#include <fstream>

#include <regex>

namespace {

using diskapp_test::fake_engine;
using diskapp_test::message;
using diskapp_test::utf8;

TEST(EngineTexts, ErrorCodesReadAsTheirMessages) {
  const FXWString none;
  const FXWString recorded(u"Sector 7 is bad");
  struct row {
    int code;
    const char* detail;
    const FXWString& recorded;
    std::string want;
  };
  for (const row& r : {
           row{0, nullptr, recorded, ""},
           // The codes of the file-system engine's records: 2 no memory, 3 read, 4 write.
           row{2, nullptr, none, message(1215)},
           row{3, nullptr, none, message(1216)},
           row{4, "Write error", recorded, message(1224)},
           row{27, "ignored", recorded, message(1197)},
           row{35, nullptr, none, message(1196)},
           row{39, "Operation not supported for this filesystem", none, "Operation not supported for this filesystem"},
           // Codes without a text: the detail, else the recorded text, else 1221.
           row{34, nullptr, none, message(1221)},
           row{34, "Disk full", recorded, "Disk full"},
           row{1, nullptr, recorded, "Sector 7 is bad"},
           row{36, nullptr, none, message(1221)},
       })
    EXPECT_EQ(utf8(engine_error_text(r.code, r.detail, r.recorded)), r.want) << r.code;
  EXPECT_FALSE(message(1221).empty());
  // Each text says what its record says, not what an engine number of that value means.
  EXPECT_NE(message(1215).find("memory"), std::string::npos) << message(1215);
  EXPECT_NE(message(1216).find("could not be read"), std::string::npos) << message(1216);
  EXPECT_NE(message(1224).find("could not be written"), std::string::npos) << message(1224);
}

// Every catalogue message this layer shows has an English text of its own: error texts,
// disk states and questions, the I/O errors and what a cancel on them means, the lock
// and pending dialogs, the operation lines and their patterns, and the formatters.
TEST(EngineTexts, EveryMessageOfTheLayerHasAText) {
  std::vector<int> numbers;
  const auto range = [&](int from, int to) {
    for (int n = from; n <= to; ++n) numbers.push_back(n);
  };
  range(1196, 1226);
  range(1228, 1229);
  range(397, 404);
  range(766, 772);
  range(976, 982);
  range(456, 458);
  range(948, 987);
  range(461, 470);
  range(215, 222);
  range(231, 236);
  range(1011, 1013);
  range(480, 495);
  for (int n : {150, 151, 195, 390, 394, 395, 405, 406, 413, 228, 229, 1071, 1109, 1111, 1112, 1118, 1125, 1126,
                1130, 1133, 1425, 1426})
    numbers.push_back(n);
  for (int n : numbers) EXPECT_FALSE(message(n).empty()) << n;
}

TEST(EngineTexts, ScanStatesReadAsTheirMessages) {
  EXPECT_EQ(utf8(disk_state_text(0)), "");
  EXPECT_EQ(utf8(disk_state_text(1)), message(395));
  EXPECT_EQ(utf8(disk_state_text(2)), message(394));
  EXPECT_EQ(utf8(disk_state_text(3)), message(390));
  EXPECT_EQ(utf8(disk_state_text(77)), message(195));
}

// A scripted computer: its id, scan status and the overlay byte of each disk.
struct computer_row {
  const char* name;
  uint32_t id, status;
  std::vector<uint32_t> overlays;
  bool usable;
  int message;  // 0: the status text
  bool closed;
};
void PrintTo(const computer_row& c, std::ostream* os) { *os << c.name; }

class DiskCheck : public ::testing::TestWithParam<computer_row> {};

TEST_P(DiskCheck, TellsWhyNoDiskCanBeUsed) {
  const computer_row& r = GetParam();
  fake_engine engine;
  engine.values = {{ATTR_COMPUTER_ID, r.id},
                   {ATTR_COMPUTER_SCAN_STATUS, r.status},
                   {ATTR_DISK_COUNT, r.overlays.size()}};
  size_t at = 0;
  auto select = [&](size_t n) {
    at = n;
    engine.values[ATTR_DISK_NUMBER] = n <= r.overlays.size() ? n : 0;
    engine.values[ATTR_DISK_OVERLAY_TYPE] = n && n <= r.overlays.size() ? r.overlays[n - 1] : 0;
  };
  engine.effects[ATTR_DISK_NUMBER] = [&](engine_value v) { select(v); };
  engine.effects[ATTR_NEXT_DISK] = [&](engine_value) { select(at + 1); };
  disk_check c = check_computer_disks();
  EXPECT_EQ(c.usable, r.usable);
  EXPECT_EQ(c.message, r.message);
  EXPECT_EQ(c.status, r.status);
  EXPECT_EQ(engine.gave(ATTR_CLOSE_COMPUTER), r.closed);
}

INSTANTIATE_TEST_SUITE_P(
    Computers, DiskCheck,
    ::testing::Values(computer_row{"NoComputer", 0, 0, {}, false, 195, false},
                      computer_row{"NoComputerWithScanStatus", 0, 2, {}, false, 0, false},
                      computer_row{"ScanFailed", 1, 1, {0, 0}, false, 0, true},
                      computer_row{"DisksInUse", 1, 3, {0}, false, 0, true},
                      computer_row{"NoDisk", 1, 0, {}, false, 405, true},
                      computer_row{"EveryDiskBehindAnOverlay", 1, 0, {'D', 'B'}, false, 406, true},
                      computer_row{"OneFreeDisk", 1, 0, {'D', 0}, true, 0, false},
                      computer_row{"OneDisk", 1, 0, {0}, true, 0, false}),
    [](const ::testing::TestParamInfo<computer_row>& i) { return std::string(i.param.name); });

// A machine without a disk is told what the system found instead: the controller it has
// no driver for, the one whose driver found nothing, each with its PCI id; a network
// card is no disk controller. Over a list of images the plain text stands.
TEST(NoDiskText, NamesTheControllersAndTheirDrivers) {
  namespace fs = std::filesystem;
  fixture::temp_dir dir;
  const std::string R = dir.file("root");
  auto pci = [&](const std::string& slot, const char* cls, const char* vendor, const char* device,
                 const char* driver) {
    const std::string node = R + "/sys/devices/pci0000:00/" + slot;
    fs::create_directories(node);
    std::ofstream(node + "/class") << cls << "\n";
    std::ofstream(node + "/vendor") << vendor << "\n";
    std::ofstream(node + "/device") << device << "\n";
    if (driver) {
      fs::create_directories(R + "/sys/bus/pci/drivers/" + driver);
      fs::create_directory_symlink("../../../bus/pci/drivers/" + std::string(driver), node + "/driver");
    }
    fs::create_directories(R + "/sys/bus/pci/devices");
    fs::create_directory_symlink("../../../devices/pci0000:00/" + slot, R + "/sys/bus/pci/devices/" + slot);
  };
  pci("0000:00:03.0", "0x020000", "0x8086", "0x100e", "e1000");
  pci("0000:00:05.0", "0x010601", "0x8086", "0x2922", nullptr);
  pci("0000:00:06.0", "0x010802", "0x1b36", "0x0010", "nvme");
  fs::create_directories(R + "/sys/bus/usb/devices");
  fs::create_directories(R + "/sys/block");
  set_platform_root(R);
  const std::string told = utf8(no_disk_text());
  set_platform_root("");
  EXPECT_EQ(told, message(480) + "<indent>\nSATA controller (8086:2922): this medium has no driver for it." +
                      "\nNVMe controller (1b36:0010), driver nvme: no disk is attached to it.</indent>\n\n" +
                      message(486));

  set_direct_devices({dir.file("disk.img")});
  EXPECT_EQ(utf8(no_disk_text()), message(405));
  clear_direct_devices();
}

TEST(DiskCheckOnTheEngine, NoImageDiskIsToldAndTwoAreUsable) {
  REQUIRE_TOOL("sfdisk");
  {
    diskapp_test::image_engine engine({});
    disk_check c = check_computer_disks();
    EXPECT_FALSE(c.usable);
    EXPECT_TRUE(c.message == 405 || c.message == 195 || c.status) << c.message << " " << c.status;
    EXPECT_EQ(query_value(ATTR_DISK_COUNT), 0u);
  }
  fixture::temp_dir dir;
  std::vector<std::string> images{dir.file("a.img"), dir.file("b.img")};
  for (const std::string& p : images) {
    fixture::make_image(p, 20000);
    fixture::sfdisk_apply(p, "label: dos\nstart=2048, size=8192, type=83\n");
  }
  diskapp_test::image_engine engine(images);
  ASSERT_EQ(query_value(ATTR_DISK_COUNT), 2u);
  disk_check c = check_computer_disks();
  EXPECT_TRUE(c.usable);
  EXPECT_EQ(c.message, 0);
  EXPECT_NE(query_value(ATTR_COMPUTER_ID), 0u);  // a usable computer stays open
}

TEST(CommitOutcome, TheEngineDecidesNotTheDialog) {
  struct row {
    const char* name;
    commit_report report;
    int want;
  };
  for (const row& r : {
           row{"written", {0, 0, false, true}, COMMIT_DONE},
           row{"empty plan", {0, 0, false, false}, COMMIT_DONE},
           row{"stopped after the last operation", {0, 0, true, true}, COMMIT_DONE},
           row{"stopped midway", {0, 0, true, false}, COMMIT_CANCELLED},
           row{"declined", {0, 0x17, false, false}, COMMIT_ENGINE_ERROR | 0x17},
           row{"not placed in the replay", {0, 0xc, false, true}, COMMIT_ENGINE_ERROR | 0xc},
           row{"error record", {28, 8, false, false}, 28},
           row{"error record, then stopped", {29, 0, true, false}, 29},
       })
    EXPECT_EQ(commit_result(r.report), r.want) << r.name;
  EXPECT_EQ(utf8(commit_failure_text(COMMIT_ENGINE_ERROR | 0x17)), message(1225));
  EXPECT_EQ(utf8(commit_failure_text(COMMIT_ENGINE_ERROR | 8)), message(1226));
  EXPECT_EQ(utf8(commit_failure_text(COMMIT_ENGINE_ERROR | 0x13)), message(1228));
  EXPECT_EQ(utf8(commit_failure_text(COMMIT_NO_DIALOG)), message(1228));
  EXPECT_EQ(utf8(commit_failure_text(COMMIT_CANCELLED)), message(1221));
}

// A stop requested while the engine carries out operation n of two: the commit ends
// after that operation, and the outcome says what the engine did. A stop during the last
// operation leaves a commit that wrote everything, which is no cancel.
class StopDuringCommit : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StopDuringCommit, TheOutcomeIsWhatTheEngineWrote) {
  for (const char* tool : {"sfdisk", "mkfs.vfat"}) REQUIRE_TOOL(tool);
  const uint32_t stop_at = GetParam();
  fixture::temp_dir dir;
  std::string path = dir.file("disk.img");
  diskapp_test::make_deleted(path, diskapp_test::two_partitions());
  diskapp_test::image_engine engine({diskapp_test::geometry_entry(path)});
  ASSERT_TRUE(diskapp_test::plan_restores(2));
  static operation_line_list lines;
  lines.build(0, false);

  static uint32_t stop_line;
  static bool reached_end;
  stop_line = stop_at;
  reached_end = false;
  set_notify_hook([](int32_t code) {
    if (code == 0xee) {
      reached_end = lines.number() >= lines.count();
      return;
    }
    lines.next();
    if (lines.number() == stop_line) execute_command(ATTR_STOP, 1);  // as Cancel does
  });
  commit_journal();
  set_notify_hook(nullptr);
  commit_report report;
  report.engine_error = int(query_value(ATTR_LAST_ERROR));
  report.stop_requested = query_value(ATTR_STOP) != 0;
  report.reached_end = reached_end;
  lines.clear();

  EXPECT_TRUE(report.stop_requested);
  EXPECT_EQ(commit_result(report), stop_at < 2 ? COMMIT_CANCELLED : COMMIT_DONE);
  std::string dump = fixture::sfdisk_dump(path);
  std::regex entry("start=\\s*\\d+, size=\\s*\\d+, type=e");
  auto n = std::distance(std::sregex_iterator(dump.begin(), dump.end(), entry), std::sregex_iterator());
  EXPECT_EQ(n, stop_at) << dump;
}

INSTANTIATE_TEST_SUITE_P(Lines, StopDuringCommit, ::testing::Values(1u, 2u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                           return i.param < 2 ? std::string("DuringTheFirst") : std::string("DuringTheLast");
                         });

}  // namespace
