// The disk application object on the memory screen: the engine's start-up behind the
// splash and the disk check on the real engine over no and two image disks (the
// machine's own are never looked at), the About box's texts and
// placement, and the schedule subitem's lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "diskapp/FXQWizardVOXSchedule.h"
#include "diskapp/about_dialog.h"
#include "diskapp/operation_lines.h"
#include "engine/engine_hooks.h"
#include "tests/diskapp/fake_engine.h"
#include "tests/diskapp/vox_fixture.h"
#include "toolkit/FXPacker.h"
#include "toolkit/FXDialogBox.h"

namespace {

using diskapp_test::box_answerer;
using diskapp_test::message;
using diskapp_test::utf8;

void expect_screen(diskapp_test::vox_screen& s, const std::string& name, FXWindow* w) {
  s.settle();
  EXPECT_EQ(s.dirty, "");
  const int x = std::max(0, w->getX() - 8), y = std::max(0, w->getY() - 8);
  const int width = std::min(s.width - x, w->getWidth() + 16), height = std::min(s.height - y, w->getHeight() + 16);
  screenfx::expectMatchesReference(name + ".png", screenfx::pixelsOf(s.screen, x, y, width, height), width, height,
                                   screenfx::referenceDir("screens", "tests/diskapp"));
}

// The start-up and the disk check: engine options x image disks -> what the user is told.
struct scan_row {
  const char* name;
  FXuint options;
  int disks;
  bool unusable;
  int box;  // catalogue message of the box, 0: none
};

void PrintTo(const scan_row& r, std::ostream* os) { *os << r.name; }

class VoxScan : public ::testing::TestWithParam<scan_row> {};

TEST_P(VoxScan, TheStartUpChecksTheDisksAndSaysWhyNoneCanBeUsed) {
  const scan_row& r = GetParam();
  if (r.disks) REQUIRE_TOOL("sfdisk");
  fixture::temp_dir dir;
  std::vector<std::string> images;
  for (int i = 0; i < r.disks; ++i) {
    images.push_back(dir.file("disk" + std::to_string(i) + ".img"));
    fixture::make_image(images.back(), 20000);
    fixture::sfdisk_apply(images.back(), "label: dos\nstart=2048, size=8192, type=83\n");
  }
  diskapp_test::vox_screen s;
  s.use_images(images);
  s.app.options = r.options;
  box_answerer boxes(&s.app, 0);
  s.app.create();
  EXPECT_EQ(s.app.disksAreUnusable(), r.unusable);
  if (r.unusable) {
    EXPECT_EQ(s.app.run(), -1);
  }
  std::vector<std::string> want;
  if (r.box) want.push_back(message(r.box));
  EXPECT_EQ(boxes.texts, want);
  // The splash is gone and the wait cursor with it.
  EXPECT_EQ(s.app.getStatusDepth(), 0);
  EXPECT_EQ(s.app.getWaitCount(), 0u);
  if (r.options & START_NO_LOCAL_COMPUTER) {
    // The disks are looked at only when the wizard asks.
    EXPECT_EQ(query_value(ATTR_COMPUTER_ID), 0u);
    EXPECT_EQ(s.app.prepareDisks(), r.disks > 0);
    EXPECT_EQ(boxes.texts.size(), r.disks > 0 ? 0u : 1u);
    // A second call finds the computer open and asks nothing.
    if (r.disks) {
      EXPECT_TRUE(s.app.prepareDisks());
    }
  } else {
    if (!r.unusable) {
      EXPECT_NE(query_value(ATTR_COMPUTER_ID), 0u);
    }
  }
  EXPECT_EQ(s.scripted.timedOut, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, VoxScan,
    ::testing::Values(scan_row{"NoDiskAtStart", 0, 0, true, 405},
                      scan_row{"TwoDisksAtStart", 0, 2, false, 0},
                      scan_row{"NoDiskWhenTheWizardAsks", START_NO_LOCAL_COMPUTER, 0, false, 0},
                      scan_row{"TwoDisksWhenTheWizardAsks", START_NO_LOCAL_COMPUTER, 2, false, 0}),
    [](const ::testing::TestParamInfo<scan_row>& i) { return std::string(i.param.name); });

// What the splash says it works on, while the disks are read: a volume's drive letter
// (the FAT16 primary is C:), else its file system and disk (the ext2 logical has no
// letter), else, for the whole scan, the disks themselves; never nothing.
TEST(VoxProgress, TheSplashNamesWhatItWorksOn) {
  REQUIRE_TOOL("sfdisk");
  REQUIRE_TOOL("mkfs.vfat");
  REQUIRE_TOOL("mkfs.ext2");
  fixture::temp_dir dir;
  const std::string img = dir.file("disk.img");
  fixture::make_image(img, 131072);
  fixture::sfdisk_apply(img, "label: dos\nstart=2048, size=32768, type=6\nstart=34816, type=5\n"
                             "start=36864, size=32768, type=83\n");
  fixture::mkfs_into(img, 2048, 32768, "mkfs.vfat -F 16");
  fixture::mkfs_into(img, 36864, 32768, "mkfs.ext2 -q -F");
  diskapp_test::vox_screen s;
  s.use_images({img});
  s.app.create();
  ASSERT_TRUE(s.app.prepareDisks());
  std::vector<std::string> names;
  execute_command(ATTR_DISK_NUMBER, 1);
  execute_command(ATTR_LIST_DISK, 1);
  execute_command(ATTR_ITEM_HANDLE, 0);
  for (;;) {
    execute_command(ATTR_NEXT_LISTED_ITEM, 0);
    if (!query_value(ATTR_ITEM_HANDLE)) break;
    if (!query_value(ATTR_IS_PARTITION) || query_value(ATTR_PART_TYPE) == 5) continue;
    const int32_t id = static_cast<int32_t>(query_value(ATTR_ITEM_ID));
    names.push_back(utf8(s.app.progressSubject(id)));
    execute_command(ATTR_ITEM_ID, uint32_t(id));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"C:", "the ext2 partition of disk 1"}));
  EXPECT_EQ(utf8(s.app.progressSubject(0)), message(1527));
}

// Two pending label changes on the scripted engine, the labels holding mark-up
// characters.
void fake_engine_ops(diskapp_test::fake_engine& engine) {
  static char plain[64] = "DATA", odd[64] = "<b<link x>";
  diskapp_test::fake_engine::operation op;
  op.kind = ATTR_VOLUME_LABEL;
  op.weight = 3;
  op.before = {{ATTR_FS_KIND, 6}, {ATTR_DISK_INDEX, 1}, {ATTR_VOLUME_LABEL, reinterpret_cast<uintptr_t>(plain)}};
  op.after = {{ATTR_FS_KIND, 6}, {ATTR_DISK_INDEX, 1}, {ATTR_VOLUME_LABEL, reinterpret_cast<uintptr_t>(odd)}};
  diskapp_test::fake_engine::operation back = op;
  std::swap(back.before, back.after);
  back.weight = 1;
  engine.operations = {op, back};
}

TEST(AboutDialog, FlagsChooseTheNamesAndTheVersion) {
  diskapp_test::vox_screen s;
  const std::string product = message(1064);
  const std::u16string name(message_text(1064));
  struct row {
    uint32_t flags;
    std::string title, name_in_text, version;
  };
  const std::string personal = " " + message(382);
  for (const row& r : {row{5, product, product + "\u00ae", "2003 "},
                       row{9, product + personal, product + "\u00ae" + personal, ""},
                       row{2, product, product, message(0) + " " + utf8(FXStringVal(FXint(2003))) + ".0 "},
                       row{0x30, product + " " + message(385) + " " + message(383),
                           product + " " + message(385) + " " + message(383), ""}}) {
    about_texts t = about_dialog_texts(name.c_str(), r.flags, 2003, 0, 132, FXWString());
    EXPECT_EQ(utf8(t.title), "About " + r.title) << r.flags;
    EXPECT_EQ(utf8(t.text).rfind("<b>" + r.name_in_text + "</b>\n" + r.version + "(build 132)", 0), 0u)
        << utf8(t.text);
  }
  // An empty further text leaves its line out; a given one ends the text.
  const std::string bare = utf8(about_dialog_texts(name.c_str(), 5, 2003, 0, 132, FXWString()).text);
  const std::string more = utf8(about_dialog_texts(name.c_str(), 5, 2003, 0, 132, FXWString(u"Licensed to Ann")).text);
  EXPECT_EQ(more, bare + "\n\nLicensed to Ann");
  EXPECT_EQ(utf8(about_dialog_texts(nullptr, 0, 1, 0, 1, FXWString()).title), "About ");
}

TEST(AboutDialog, TheBoxNamesTheProductCentredOnTheScreen) {
  diskapp_test::vox_screen s;
  s.app.create();
  const std::u16string name(message_text(1064));
  box_answerer boxes(&s.app, 0);
  boxes.onShown = [&](FXDialogBox* box) {
    EXPECT_EQ(box->getX() + box->getWidth() / 2, s.width / 2);
  };
  showAboutDialog(s.app.getRootWindow(), name.c_str(), 5, 2003, 0, 132, nullptr, FXWString());
  ASSERT_EQ(boxes.titles.size(), 1u);
  EXPECT_EQ(boxes.titles[0], "About " + message(1064));
}

TEST(ScheduleSubitem, ShowsTheLinesOfTheLatestBuildWithLabelsAsTheyStand) {
  diskapp_test::fake_engine engine;
  diskapp_test::vox_screen s;
  s.app.create();
  auto* top = new FXDialogBox(s.app.getRootWindow(), FXWString(u"Schedule"), DECOR_TITLE | DECOR_BORDER, 40, 40,
                              520, 160);
  auto* frame = new FXVerticalFrame(top, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  FXQWizardVOXSchedule schedule(0, 0x3c00, false);
  schedule.createControl(frame, nullptr, 0);
  // The frame bits put the view into a wrapper frame.
  EXPECT_NE(schedule.getTextView()->getParent(), frame);
  top->create();
  top->show();
  schedule.refresh();
  EXPECT_TRUE(utf8(schedule.getTextView()->getText()).empty());
  fake_engine_ops(engine);
  schedule.refresh();
  schedule.refresh();  // entering the page again shows the lines once
  const std::string text = utf8(schedule.getTextView()->getText());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_EQ(text.rfind("1/2", 0), 0u) << text;
  EXPECT_TRUE(s.app.getOperationLines().lines().empty());  // the page kept no lines
  EXPECT_EQ(s.app.getWaitCount(), 0u);
  bool read = schedule.readControl(nullptr);
  EXPECT_TRUE(read);
  expect_screen(s, "schedule", top);
  // Without the frame bits the view goes straight into the parent.
  FXQWizardVOXSchedule plain(0, 0, false);
  plain.createControl(frame, nullptr, 0);
  EXPECT_EQ(plain.getTextView()->getParent(), frame);
  delete top;
}

}  // namespace
