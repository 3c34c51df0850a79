// The cheap signature tests never turn away a place that a recogniser takes. The heads of
// volumes made by the mkfs tools (and a hand-made HPFS head) are damaged byte by byte
// where the tests and the recognisers look, thousands of times; wherever a kind's test
// says "not here", opening the place as that kind must refuse it (a refusal, neither a
// volume nor a damaged volume of the kind), and wherever a test passes one of the marks
// the kinds name stands. The search's prefilter rests on this.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/fs_link.h"
#include "engine/image_disk.h"
#include "resizer/generic/error.h"
#include "resizer/generic/fs.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/generic/signature.h"
#include "tests/fixture/hpfs.h"
#include "tests/fixture/image.h"

namespace {

constexpr uint32_t head_bytes = 68 << 10; // as far as any test looks
constexpr uint32_t start = 64;
constexpr uint32_t volume_sectors = 16384;

// A view of bytes in memory, sector 0 at their start.
class memory_view : public resizer::SignatureView {
public:
    explicit memory_view(const std::vector<uint8_t>& bytes) : SignatureView(512), bytes_(bytes) {}

protected:
    const uint8_t* Sector(uint32_t index) override
    {
        return (uint64_t(index) + 1) * 512 <= bytes_.size() ? bytes_.data() + size_t(index) * 512 : nullptr;
    }

private:
    const std::vector<uint8_t>& bytes_;
};

// Whether one of the marks the kinds name stands at the place: a test never passes
// without one, so that the search may look for the marks first.
bool some_mark_stands(memory_view& view)
{
    resizer::SignatureMark marks[32];
    int n = resizer::VolumeMarks(marks, 32);
    if (n < 0) {
        ADD_FAILURE() << "a kind names no marks: the search tests every place";
        return true;
    }
    for (int i = 0; i < n; ++i)
        if (view.Holds(marks[i].offset, reinterpret_cast<const char*>(marks[i].bytes), marks[i].length))
            return true;
    return false;
}

struct head_case {
    std::string name;
    std::string tool, mkfs; // empty: the HPFS head below
};

void PrintTo(const head_case& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> hpfs_head() { return fixture::hpfs_head({.total = volume_sectors}, head_bytes); }

class Signatures : public ::testing::TestWithParam<head_case> {
protected:
    void SetUp() override
    {
        if (!GetParam().tool.empty())
            REQUIRE_TOOL(GetParam().tool);
        resizer::LinkFSEngine();
        RegisterNoFSProcessor();
        for (void (*reg)() : {RegisterReiserFSProcessor, RegisterExt3fsProcessor, RegisterExt2fsProcessor,
                              RegisterNTFSProcessor, RegisterHPFSProcessor, RegisterFAT16Processor,
                              RegisterFAT32Processor, RegisterLinuxSwapProcessor})
            reg();
        image = dir.file("disk.img");
        fixture::make_image(image, start + volume_sectors);
        if (GetParam().tool.empty()) {
            head = hpfs_head();
        } else {
            fixture::mkfs_into(image, start, volume_sectors, GetParam().mkfs);
            head = fixture::read_bytes(image, start * 512ull, head_bytes);
        }
    }
    // How a kind's recogniser answers the place: 0 refused, 1 recognised, 2 a damaged
    // volume of the kind, 3 another failure.
    int open_as(image_disk& disk, uint32_t kind)
    {
        PartitionInfo r;
        ClearPartitionInfo(r);
        r.drive = &disk;
        r.sectorSize = 512;
        r.startSector = start;
        r.sectorCount = volume_sectors;
        try {
            delete resizer::OpenProcessor(r, kind);
            return 1;
        } catch (const resizer::InvalidFileSystem&) {
            return 0;
        } catch (const resizer::ErrorInSuperblock&) {
            return 2;
        } catch (const resizer::Error&) {
            return 3;
        }
    }
    fixture::temp_dir dir;
    std::string image;
    std::vector<uint8_t> head;
};

TEST_P(Signatures, ATestThatFailsMeansTheRecogniserRefuses)
{
    // The places the tests and the recognisers look at, where damage is made.
    const std::pair<uint32_t, uint32_t> spots[] = {{0, 512}, {1024, 1024 + 128}, {4096 - 16, 4096},
                                                   {8192, 8192 + 96}, {8704, 8704 + 16}, {65536, 65536 + 96}};
    std::mt19937 gen(7);
    image_disk disk;
    int passed = 0, refused = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bytes = head;
        int damage = 1 + int(gen() % 3);
        for (int k = 0; k < damage; ++k) {
            const auto& spot = spots[gen() % std::size(spots)];
            uint32_t at = spot.first + gen() % (spot.second - spot.first);
            bytes[at] = (gen() % 4 == 0) ? 0 : uint8_t(gen());
        }
        fixture::write_bytes(image, start * 512ull, bytes);
        ASSERT_TRUE(disk.open(image, false, 512, 63, 254));
        memory_view view(bytes);
        for (uint32_t kind = 1; kind < FS_KIND_SLOTS; ++kind) {
            resizer::SignatureTest test = resizer::SignatureTestOf(kind);
            if (!test)
                continue;
            if (test(view)) {
                ++passed;
                EXPECT_TRUE(some_mark_stands(view)) << "kind " << kind << ", trial " << trial;
                continue;
            }
            ++refused;
            EXPECT_EQ(open_as(disk, kind), 0) << "kind " << kind << ", trial " << trial;
        }
        // The undamaged head is recognised and passes its kind's test (first trial only).
        if (trial == 0) {
            memory_view whole(head);
            EXPECT_TRUE(get_fs_engine_link().may_begin_volume(whole));
        }
    }
    EXPECT_GT(passed, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Signatures,
                         ::testing::Values(head_case{"fat12", "mkfs.vfat", "mkfs.vfat -F 12"},
                                           head_case{"fat16", "mkfs.vfat", "mkfs.vfat -F 16 -s 1"},
                                           head_case{"fat32", "mkfs.vfat", "mkfs.vfat -F 32"},
                                           head_case{"ntfs", "mkfs.ntfs", "mkfs.ntfs -q -F -f"},
                                           head_case{"ext2", "mkfs.ext2", "mkfs.ext2 -q -F -b 1024"},
                                           head_case{"ext3", "mkfs.ext3", "mkfs.ext3 -q -F -b 1024"},
                                           head_case{"reiserfs", "mkreiserfs", "mkreiserfs -q -f -s 513"},
                                           head_case{"swap", "mkswap", "mkswap"},
                                           head_case{"hpfs", "", ""}),
                         [](const ::testing::TestParamInfo<head_case>& info) { return info.param.name; });

} // namespace
