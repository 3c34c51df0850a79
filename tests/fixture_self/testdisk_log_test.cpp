// The reader of testdisk's log, which the search's tests and its benchmark take as the
// oracle's finds: both forms of the search section's rows, CHS where the disk has a
// geometry (an image file) and plain sectors where it tells none (a loop device), give
// the same volume. The key assertion: a device's log does not read as "no finds".
#include <gtest/gtest.h>

#include "tests/fixture/testdisk_log.h"

namespace {

struct log_case {
    const char* name;
    const char* log;
};
void PrintTo(const log_case& c, std::ostream* os) { *os << c.name; }

// Cut from the logs testdisk 7.1 wrote for one FAT16 volume at sector 63 of the same
// 256 MiB image, read as the file and through a loop device.
const log_case cases[] = {
    {"ImageFile", "Analyse Disk ../d.img - 268 MB / 256 MiB - CHS 33 255 63\n"
                  "search_part()\n"
                  "Disk ../d.img - 268 MB / 256 MiB - CHS 33 255 63\n"
                  "heads/cylinder 4 (FAT) != 255 (HD)\n"
                  "     FAT16 <32M               0   1  1     3 243 47      63488 [NO NAME]\n"
                  "     FAT16, blocksize=2048, 32 MB / 31 MiB\n"
                  "\ninterface_write()\n"
                  " 1 * FAT16 <32M               0   1  1     3 243 47      63488 [NO NAME]\n"},
    {"LoopDevice", "Analyse Disk /dev/loop0 - 268 MB / 256 MiB - 524288 sectors\n"
                   "search_part()\n"
                   "Disk /dev/loop0 - 268 MB / 256 MiB - 524288 sectors\n"
                   "heads/cylinder 4 (FAT) != 1 (HD)\n"
                   "     FAT16 <32M                    63      63550      63488 [NO NAME]\n"
                   "     FAT16, blocksize=2048, 32 MB / 31 MiB\n"
                   "get_geometry_from_list_part_aux head=1 nbr=2\n"
                   "\ninterface_write()\n"
                   " 1 * FAT16 <32M                    63      63550      63488 [NO NAME]\n"},
};

class TestdiskLog : public ::testing::TestWithParam<log_case> {};

TEST_P(TestdiskLog, ReadsTheVolumeOfTheSearchSection)
{
    const auto finds = fixture::testdisk_log_finds(GetParam().log);
    ASSERT_EQ(1u, finds.size());
    EXPECT_EQ(63u, finds[0].first);
    EXPECT_EQ(63488u, finds[0].second);
}

INSTANTIATE_TEST_SUITE_P(Forms, TestdiskLog, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<log_case>& i) { return std::string(i.param.name); });

TEST(TestdiskLogSection, ALogWithoutASearchHasNoFinds)
{
    EXPECT_TRUE(fixture::testdisk_log_finds("Disk /dev/loop0 - 268 MB / 256 MiB - 524288 sectors\n").empty());
}

} // namespace
