// The partition list, the partition view, the drive list and view over the real engine on
// images made by sfdisk and the mkfs tools: every row says what sfdisk and blkid say,
// the engine's save stack and selection are as they were after each fill, and a disk of
// 2^32 - 1 sectors shows positive positions and sizes.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/widgets/disk_widgets_fixture.h"
#include "widgets/FXQDriveList.h"
#include "widgets/FXQDriveView.h"
#include "widgets/FXQPartitionList.h"
#include "widgets/FXQPartitionView.h"

namespace {

using diskapp_test::utf8;
using diskwt::Stage;

// One partition line of the dump. Start and size are in sectors; type is the number parsed from
// hex, so it can be compared directly with a row's type.
struct dumped {
  uint64_t start, size;
  unsigned type;
};

// The partitions of `sfdisk --dump`, by start.
std::map<uint64_t, dumped> dump_of(const std::string& image) {
  // Keyed by start sector, the value by which the test looks up the entry for a list row.
  std::map<uint64_t, dumped> out;
  std::istringstream in(fixture::sfdisk_dump(image));
  std::string line;
  while (std::getline(in, line)) {
    const size_t s = line.find("start="), z = line.find("size="), t = line.find("type=");
    // Lines of the dump that describe no partition, such as the label line, lack at least one of
    // the three fields and are skipped.
    if (s == std::string::npos || z == std::string::npos || t == std::string::npos) continue;
    // The offsets 6, 5 and 5 step over "start=", "size=" and "type=". The number parsers skip
    // leading blanks and stop at the comma. The type is read in base 16, so "type=83" gives 0x83,
    // not 83.
    dumped d{std::stoull(line.substr(s + 6)), std::stoull(line.substr(z + 5)),
             unsigned(std::stoul(line.substr(t + 5), nullptr, 16))};
    out[d.start] = d;
  }
  return out;
}

// Copies the partition into a file of its own, so that blkid finds the file system at offset 0,
// and returns the label it prints. The copy has a fixed name and is removed before returning, so
// calls must not overlap in one directory.
std::string blkid_label(const std::string& image, const std::string& dir, uint64_t start, uint64_t size) {
  const std::string part = dir + "/part.img";
  // With bs=512, skip and count take the sector numbers as they are.
  fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
               std::to_string(start) + " count=" + std::to_string(size) + " conv=sparse status=none");
  std::string out = fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" blkid -p -s LABEL -o value " + fixture::sh_quote(part)).out;
  // blkid ends its output with a newline, which the loop below strips. It strips trailing blanks
  // too, so a label's own trailing blanks would not survive.
  std::remove(part.c_str());
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Drops the result of getColumnText, so a cell that doesn't exist and a cell that is empty both
// come back as an empty string.
std::string cell(FXQPartitionListItem* row, FXint column) {
  FXWString t;
  row->getColumnText(column, t, 0);
  return utf8(t);
}

class ImageWidgets : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"sfdisk", "blkid", "mkfs.ntfs", "mkfs.ext2", "mkfs.vfat"}) REQUIRE_TOOL(tool);
    path = dir.file("disk.img");
    fixture::make_image(path, 200000);
    // The primaries cover 2048..43007 and 43008..83967, the extended partition 86016..186015, and
    // the logical one inside it 88064..129023. The sectors from 186016 to 199999 stay free. The
    // mkfs calls below repeat these starts and sizes and must change with them.
    fixture::sfdisk_apply(path,
                          "label: dos\n"
                          "start=2048, size=40960, type=6, bootable\n"
                          "start=43008, size=40960, type=83\n"
                          "start=86016, size=100000, type=5\n"
                          "start=88064, size=40960, type=7\n");
    fixture::mkfs_into(path, 2048, 40960, "mkfs.vfat -F 16 -n DOSDATA");
    fixture::mkfs_into(path, 43008, 40960, "mkfs.ext2 -q -F -L linuxhome");
    // Angle brackets and a blank in the label: the list must show them literally, as blkid prints
    // them.
    fixture::mkfs_into(path, 88064, 40960, "mkfs.ntfs -q -F -f -L 'NT <b>Data'");
  }
  fixture::temp_dir dir;
  std::string path;
};

TEST_F(ImageWidgets, RowsSayWhatSfdiskAndBlkidSay) {
  const auto dump = dump_of(path);
  ASSERT_EQ(dump.size(), 4u);
  diskapp_test::image_engine engine({path + "#16,63"});
  // A selection is made and recorded before any widget is filled, so a fill that moves it or
  // leaves a save behind shows up in the comparisons below.
  diskapp_test::image_engine::select(1, 43008);
  const uint32_t item = query_value(ATTR_ITEM_ID);
  const uint64_t saved = query_value(ATTR_SAVED_COUNT);
  Stage s;
  auto* list = new FXQPartitionList(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  list->applyChanges(~0u);
  EXPECT_EQ(query_value(ATTR_SAVED_COUNT), saved);
  EXPECT_EQ(query_value(ATTR_ITEM_ID), item);
  EXPECT_EQ(query_value(ATTR_DISK_NUMBER), 1u);
  size_t partitions = 0, free_regions = 0;
  for (FXint i = 0; i < list->getNumRows(); ++i) {
    FXQPartitionListItem* row = list->getPartitionRow(i);
    SCOPED_TRACE("row " + std::to_string(i) + " at " + std::to_string(row->start));
    if (row->flags & PITEM_PARTITION) {
      auto d = dump.find(row->start);
      // Stops here for a row that sfdisk doesn't know, before the iterator is dereferenced.
      ASSERT_NE(d, dump.end());
      ++partitions;
      EXPECT_EQ(row->length, d->second.size);
      EXPECT_EQ(row->type, d->second.type);
      EXPECT_EQ(cell(row, PCOL_FIRST), std::to_string(d->second.start));
      // The last sector is inclusive: 2048 + 40960 - 1 = 43007.
      EXPECT_EQ(cell(row, PCOL_LAST), std::to_string(d->second.start + d->second.size - 1));
      EXPECT_EQ(cell(row, PCOL_TYPE_ID), utf8(partition_type_id_text(uint8_t(d->second.type))));
      // Type 5 is the extended partition, a container without a file system, so there is no label
      // to compare.
      if (d->second.type != 5) {
        EXPECT_EQ(cell(row, PCOL_LABEL), blkid_label(path, dir.path(), d->second.start, d->second.size));
      }
    } else if (row->isFree()) {
      // The engine reports no start or length for a free region (it has no volume
      // record), so only its presence is checked here.
      ++free_regions;
    }
  }
  EXPECT_GE(partitions, 3u);  // the extended table may be listed as a table
  EXPECT_GE(free_regions, 1u);

  auto* view = new FXQPartitionView(s.top, nullptr, 0, LAYOUT_FILL_X);
  view->applyChanges(~0u);
  EXPECT_EQ(query_value(ATTR_SAVED_COUNT), saved);
  EXPECT_EQ(query_value(ATTR_ITEM_ID), item);
  auto* drives = new FXQDriveList(s.top, nullptr, 0, LAYOUT_FILL_X);
  drives->applyChanges(~0u);
  EXPECT_EQ(query_value(ATTR_SAVED_COUNT), saved);
  EXPECT_EQ(query_value(ATTR_ITEM_ID), item);
  ASSERT_EQ(drives->getNumRows(), 1);
  EXPECT_EQ(drives->getDriveRow(0)->sectorCount, 200000u);
  auto* drive = new FXQDriveView(s.top, nullptr, 0);
  drive->setDisk(1, false);
  drive->applyChanges(~0u);
  EXPECT_EQ(query_value(ATTR_SAVED_COUNT), saved);
  EXPECT_EQ(query_value(ATTR_ITEM_ID), item);
  EXPECT_EQ(utf8(drive->getNumberLine()), "1");
  EXPECT_EQ(utf8(drive->getSizeLine()), "97.66 MB");  // 200000 sectors of 512 bytes
  s.open();
}

TEST(ImageWidgetsLarge, ADiskOf2To32Minus1SectorsShowsPositiveNumbers) {
  REQUIRE_TOOL("sfdisk");
  fixture::temp_dir dir;
  const std::string path = dir.file("big.img");
  const uint64_t sectors = 0xFFFFFFFFull;
  fixture::make_image(path, sectors);
  // The second partition starts where the first ends, 2048 + 2147483648 = 2147485696, and ends on
  // the image's last sector, 2147485696 + 2147481599 - 1 = 4294967294.
  fixture::sfdisk_apply(path, "label: dos\nstart=2048, size=2147483648, type=83\nstart=2147485696, size=2147481599, type=7\n");
  diskapp_test::image_engine engine({path});
  Stage s;
  auto* list = new FXQPartitionList(s.top, nullptr, 0, LAYOUT_FILL_X | LAYOUT_FILL_Y);
  list->applyChanges(~0u);
  bool sawHigh = false;
  for (FXint i = 0; i < list->getNumRows(); ++i) {
    FXQPartitionListItem* row = list->getPartitionRow(i);
    // A value above 2147483647 passed through a signed 32-bit integer would print with a minus
    // sign; the start 2147485696 would become -2147481600.
    for (FXint c : {PCOL_FIRST, PCOL_LAST, PCOL_SIZE}) EXPECT_EQ(cell(row, c).find('-'), std::string::npos) << cell(row, c);
    if (row->start == 2147485696u) {
      sawHigh = true;
      EXPECT_EQ(cell(row, PCOL_LAST), "4294967294");
      // 2147481599 sectors of 512 bytes are 2049 sectors short of 2^40 bytes, which rounds to 1
      // TB.
      EXPECT_EQ(cell(row, PCOL_SIZE), "1 TB");
    }
  }
  // Without this, a list that lacks the high partition would pass the loop unnoticed.
  EXPECT_TRUE(sawHigh);
  auto* drives = new FXQDriveList(s.top, nullptr, 0, LAYOUT_FILL_X);
  drives->applyChanges(~0u);
  ASSERT_EQ(drives->getNumRows(), 1);
  EXPECT_EQ(drives->getDriveRow(0)->sectorCount, sectors);
  FXWString t;
  drives->getDriveRow(0)->getColumnText(1, t, 0);
  EXPECT_EQ(utf8(t), "2 TB");
  auto* drive = new FXQDriveView(s.top, nullptr, 0);
  drive->setDisk(1, false);
  drive->applyChanges(~0u);
  EXPECT_EQ(drive->getDrive().sectorCount, sectors);
  EXPECT_EQ(utf8(drive->getSizeLine()), "2 TB");
}

}  // namespace
