// The texts of engine values: a table of the formatters' edge cases (kind names, type
// texts, descriptions, labels cut and converted per kind), and on images made by the
// mkfs tools the label and serial texts of the engine's current item compared with what
// blkid reports for the same volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "enginetext/partition_text.h"
#include "tests/diskapp/diskapp_fixture.h"

namespace {

using diskapp_test::message;
using diskapp_test::utf8;

TEST(KindTexts, EachKindHasItsMessages) {
  struct row {
    uint32_t kind;
    int name, a, b, c;
  };
  for (row r : {row{0, 468, 231, 232, 1426}, row{1, 470, 235, 236, 1126}, row{2, 462, 217, 218, 1112},
                row{3, 461, 215, 216, 1111}, row{4, 469, 233, 234, 1109}, row{5, 466, 0, 0, 1130},
                row{6, 464, 219, 220, 1118}, row{7, 465, 221, 222, 1133}, row{8, 467, 228, 229, 1125},
                row{9, 1425, 0, 0, 1426}, row{0xff, 1425, 0, 0, 1426}}) {
    SCOPED_TRACE(r.kind);
    EXPECT_EQ(utf8(icu::UnicodeString(file_system_name(r.kind, 16))), message(r.name));
    EXPECT_EQ(utf8(fs_kind_message_a(r.kind)), r.a ? message(r.a) : "");
    EXPECT_EQ(utf8(fs_kind_message_b(r.kind)), r.b ? message(r.b) : "");
    EXPECT_EQ(utf8(fs_kind_message_c(r.kind)), message(r.c));
  }
  EXPECT_EQ(utf8(icu::UnicodeString(file_system_name(6, 12))), "FAT12");
  EXPECT_EQ(utf8(icu::UnicodeString(file_system_name(7, 12))), "FAT32");
}

TEST(TypeTexts, NamesHexFormsAndDescriptions) {
  EXPECT_EQ(utf8(partition_type_text(0x83)), "Linux native");
  // A type without a name: "Unknown" and the type in upper-case hexadecimal.
  EXPECT_EQ(utf8(partition_type_text(0xf3)), "Unknown(F3)");
  EXPECT_EQ(utf8(partition_type_hex_text(0x83)), "0x83 (Linux native)");
  EXPECT_EQ(utf8(partition_type_hex_text(0x0c)), "0xc (FAT32 LBA)");

  struct row {
    uint8_t type;
    uint32_t kind;
    std::string want;
  };
  for (const row& r : {
           // The type belongs to the kind: the kind's name, with " (LBA)" for LBA types.
           row{0x0e, 6, "FAT16 (LBA)"},
           row{0x06, 6, "FAT16"},
           row{0x0c, 7, "FAT32 (LBA)"},
           row{0x83, 3, "ext2"},
           // The type implies NTFS, the partition has no file system: message 413.
           row{0x07, 0, "No file system (type 0x7 (NTFS, HPFS))"},
           // Neither the kind nor the type says anything: the hexadecimal form alone.
           row{0xf3, 0, "0xf3 (Unknown(F3))"},
           row{0x00, 0, "0x0 (Unused)"},
           // A file system in a partition of a foreign type.
           row{0x83, 4, "NTFS (type 0x83 (Linux native))"},
       }) {
    EXPECT_EQ(utf8(partition_description_text(r.type, r.kind)), r.want) << std::hex << int(r.type) << " " << r.kind;
  }
}

std::string bytes_of(std::string text, size_t size) {
  text.resize(size, '\0');
  return text;
}

std::string utf16le(const std::u16string& s, size_t size) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xff));
    out.push_back(static_cast<char>(c >> 8));
  }
  out.resize(size, '\0');
  return out;
}

TEST(LabelTexts, TrailingBytesAreCutAndEachKindReadsItsEncoding) {
  struct row {
    const char* name;
    std::string bytes;
    uint32_t kind;
    std::u16string want;
  };
  std::string all_a(64, '\0');
  for (int i = 0; i < 32; ++i) all_a[2 * i] = 'A';
  for (const row& r : {
           row{"fat padded", bytes_of("DATA       ", 64), 6, u"DATA"},
           row{"fat32 ends in controls", bytes_of("BACKUP\x01\x1f\x20", 64), 7, u"BACKUP"},
           row{"fat long bytes after 11", bytes_of("ABCDEFGHIJKLMNOP", 64), 6, u"ABCDEFGHIJK"},
           row{"hpfs", bytes_of("OS2 ", 64), 5, u"OS2"},
           row{"ext2 16 bytes", bytes_of("home0123456789abXYZ", 64), 3, u"home0123456789ab"},
           row{"ext3", bytes_of("root", 64), 2, u"root"},
           row{"ntfs", utf16le(u"Windows  ", 64), 4, u"Windows"},
           row{"ntfs 64 bytes is 32 characters", all_a, 4, std::u16string(32, u'A')},
           row{"ntfs beyond ascii", utf16le(u"Dat\u00e9n\u20ac", 64), 4, u"Dat\u00e9n\u20ac"},
           row{"reiserfs 16 bytes", bytes_of("reiser0123456789XYZ", 64), 1, u"reiser0123456789"},
           row{"swap 16 bytes", bytes_of("swap0123456789abXYZ", 64), 8, u"swap0123456789ab"},
       }) {
    EXPECT_EQ(utf8(volume_label_text(r.bytes.data(), r.kind)), utf8(icu::UnicodeString(r.want.c_str())))
        << r.name;
  }
  // A last byte above 0x7f is no padding: it stays (as whatever the code page makes of it).
  std::string high = bytes_of("DATA\x82", 64);
  FXWString text = volume_label_text(high.data(), 6);
  EXPECT_EQ(text.length(), 5);
  EXPECT_EQ(utf8(text.tempSubString(0, 4)), "DATA");
}

// The volumes of one image, each made by its tool with a label (and a serial where the
// tool takes one).
struct volume {
  const char* name;
  uint32_t start, size;
  const char* type;
  std::string mkfs;
  uint32_t kind;
};

const std::vector<volume>& volumes() {
  static const std::vector<volume> v = {
      {"fat16", 2048, 32768, "6", "mkfs.vfat -F 16 -n FATLBL -i 1234ABCD", 6},
      {"fat32", 34816, 81920, "c", "mkfs.vfat -F 32 -n BIG32 -i 78563412", 7},
      {"ntfs", 116736, 32768, "7", "mkfs.ntfs -q -F -f -L 'Daten NT'", 4},
      {"ext2", 151552, 32768, "83", "mkfs.ext2 -q -F -L home2 -U 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", 3},
      {"reiserfs", 186368, 81920, "83", "mkreiserfs -q -f -l reisvol", 1},
      {"swap", 270336, 16384, "82", "mkswap -L swaplbl -U 11223344-5566-7788-99aa-bbccddeeff00", 8},
  };
  return v;
}

std::map<std::string, std::string> blkid_of(const std::string& image, const std::string& dir, const volume& v) {
  std::string part = dir + "/part.img";
  fixture::run("dd if=" + fixture::sh_quote(image) + " of=" + fixture::sh_quote(part) + " bs=512 skip=" +
               std::to_string(v.start) + " count=" + std::to_string(v.size) + " conv=sparse status=none");
  std::string out = fixture::run("PATH=\"$PATH:/sbin:/usr/sbin\" blkid -p -o export " + fixture::sh_quote(part)).out;
  std::remove(part.c_str());
  std::map<std::string, std::string> values;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    at = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value;  // the export form escapes spaces and quotes with a backslash
    for (size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value.push_back(line[i]);
    }
    values[line.substr(0, eq)] = value;
  }
  return values;
}

std::string upper_without_dashes(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class ImageTexts : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"sfdisk", "blkid", "mkfs.vfat", "mkfs.ntfs", "mkfs.ext2", "mkreiserfs", "mkswap"})
      REQUIRE_TOOL(tool);
    path = dir.file("disk.img");
    fixture::make_image(path, 290000);
    std::string script = "label: dos\n";
    const auto& v = volumes();
    for (int i = 0; i < 3; ++i)
      script += "start=" + std::to_string(v[i].start) + ", size=" + std::to_string(v[i].size) + ", type=" +
                v[i].type + (i == 0 ? ", bootable" : "") + "\n";
    script += "start=149504, size=137216, type=5\n";
    for (int i = 3; i < 6; ++i)
      script += "start=" + std::to_string(v[i].start) + ", size=" + std::to_string(v[i].size) + ", type=" +
                v[i].type + "\n";
    fixture::sfdisk_apply(path, script);
    for (const volume& x : v) fixture::mkfs_into(path, x.start, x.size, x.mkfs);
  }
  fixture::temp_dir dir;
  std::string path;
};

TEST_F(ImageTexts, LabelsAndSerialsAreThoseBlkidReports) {
  std::map<std::string, std::map<std::string, std::string>> seen;
  for (const volume& v : volumes()) seen[v.name] = blkid_of(path, dir.path(), v);
  diskapp_test::image_engine engine({path + "#16,63"});
  for (const volume& v : volumes()) {
    SCOPED_TRACE(v.name);
    const auto& b = seen[v.name];
    diskapp_test::image_engine::select(1, v.start);
    ASSERT_EQ(query_value(ATTR_START_SECTOR), v.start);
    ASSERT_EQ(query_value(ATTR_FS_KIND), v.kind);
    std::string label = utf8(volume_label_text());
    std::string serial = utf8(volume_serial_text());
    ASSERT_FALSE(b.at("LABEL").empty());
    EXPECT_EQ(label, b.at("LABEL"));
    if (v.kind == 1 || v.kind == 8) {
      // ReiserFS and swap identifiers are not shown.
      EXPECT_EQ(serial, "");
      continue;
    }
    if (v.kind == 6 || v.kind == 7)
      EXPECT_EQ(serial, b.at("UUID"));  // "1234-ABCD"
    else if (v.kind == 4)
      EXPECT_EQ(upper_without_dashes(serial), upper_without_dashes(b.at("UUID")));  // 16 digits
    else
      EXPECT_EQ(serial, upper_without_dashes(b.at("UUID")).insert(8, "-").insert(13, "-").insert(18, "-").insert(23, "-"));
  }
  // The FAT32 identifier bytes 12 34 56 78 read as two words, high word first.
  diskapp_test::image_engine::select(1, 34816);
  EXPECT_EQ(utf8(volume_serial_text()), "7856-3412");
}

TEST_F(ImageTexts, LineFlagsAndAddressOfTheCurrentItem) {
  diskapp_test::image_engine engine({path + "#16,63"});
  diskapp_test::image_engine::select(1, 2048);
  std::string line = utf8(partition_line_text(true));
  EXPECT_EQ(line.rfind("#1-" + std::to_string(query_value(ATTR_SCHEME_NUMBER)) + " FATLBL", 0), 0u) << line;
  uint32_t letter = uint32_t(query_value(ATTR_DRIVE_LETTER));
  if (letter >= 'C' && letter <= 'Z') {
    EXPECT_EQ(line.substr(line.size() - 5), std::string(" (") + char(letter) + ":)") << line;
  }
  EXPECT_EQ(utf8(partition_flags_text()), "primary,active");
  // The swap logical is named by its label, as every labelled volume is.
  diskapp_test::image_engine::select(1, 270336);
  EXPECT_EQ(utf8(partition_line_text(false)), "swaplbl");
  EXPECT_EQ(utf8(partition_flags_text()), "");

  // 16 heads of 63 sectors: sector 2048 is cylinder 2, head 0, sector 33; the disk
  // selection is back as it was.
  diskapp_test::image_engine::select(1, 2048);
  const uint64_t disk = query_value(ATTR_DISK_NUMBER);
  chs_address a = partition_chs_address(2048 + 1008 + 63 + 5);
  EXPECT_EQ(a.cylinder, 3u);
  EXPECT_EQ(a.head, 1u);
  EXPECT_EQ(a.sector, 33u + 5u);
  EXPECT_EQ(query_value(ATTR_DISK_NUMBER), disk);
  EXPECT_EQ(query_value(ATTR_START_SECTOR), 2048u);
}

TEST_F(ImageTexts, AStoredLabelIsPlannedInTheKindsEncoding) {
  diskapp_test::image_engine engine({path + "#16,63"});
  diskapp_test::image_engine::select(1, 151552);
  store_volume_label(FXWString(u"newname"));
  EXPECT_EQ(query_value(ATTR_LAST_ERROR), 0u);
  diskapp_test::image_engine::select(1, 151552);
  EXPECT_EQ(utf8(volume_label_text()), "newname");
}

}  // namespace
