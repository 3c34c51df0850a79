// Reads advised to be uncached (the quick search's) on every kind of disk that reads a
// file or a device: an image file as `image_disk`, an image file and a real loop device
// as `disk_u`, with 512- and 4096-byte sectors:
// - an aligned read goes past the page cache: it leaves none of its pages cached, where
//   the same read without the advice does;
// - it reads what was just written through the cache;
// - a buffer off the alignment the device asks reads through the cache, correctly.
// The loop devices need root and a free loop device; they skip with a message otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <linux/magic.h>

#include "engine/image_disk.h"
#include "engine/linux_disk.h"
#include "tests/engine/loop_attach.h"
#include "tests/fixture/image.h"

namespace {

enum class disk_kind { image_file, device_over_file, loop_device };

struct uncached_case {
    const char* name;
    disk_kind kind;
    uint32_t sector_size;
};

const uncached_case kCases[] = {
    {"ImageDisk", disk_kind::image_file, 512},
    {"ImageDisk4096", disk_kind::image_file, 4096},
    {"DeviceOverImageFile", disk_kind::device_over_file, 512},
    {"LoopDevice", disk_kind::loop_device, 512},
    {"LoopDevice4096", disk_kind::loop_device, 4096},
};

void PrintTo(const uncached_case& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kImageBytes = 32ull << 20;
// The test's ranges lie in the middle of the disk, away from the pages that opening it
// reads (the partition table, and the read-ahead behind it).
constexpr uint64_t kPatternAt = 16ull << 20, kPatternBytes = 1 << 20;
constexpr uint64_t kProbeAt = kPatternAt + (256 << 10), kWriteAt = kPatternAt + (512 << 10);
constexpr size_t kReadBytes = 16 << 10;

uint8_t pattern_byte(uint64_t offset) { return uint8_t(offset / 512 * 7 + offset % 512 + 1); }

// Memory aligned to 4096 bytes, with room for a start moved off that alignment.
struct buffer {
    explicit buffer(size_t bytes) : base(static_cast<uint8_t*>(std::aligned_alloc(4096, bytes + 4096))) {}
    ~buffer() { std::free(base); }
    uint8_t* base;
};

// Whether the page holding byte `offset` of the file or device is in the page cache,
// asked without reading it.
bool page_cached(const std::string& path, uint64_t offset)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const long page = sysconf(_SC_PAGESIZE);
    unsigned char resident = 0;
    void* map = ::mmap(nullptr, size_t(page), PROT_READ, MAP_SHARED, fd, off_t(offset / page * page));
    if (map != MAP_FAILED) {
        if (::mincore(map, size_t(page), &resident) != 0)
            resident = 0;
        ::munmap(map, size_t(page));
    }
    ::close(fd);
    return resident & 1;
}

// Writes back and drops the cached pages of a file or device.
void drop_cached(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

class UncachedReads : public ::testing::TestWithParam<uncached_case> {
protected:
    void SetUp() override
    {
        const uncached_case& c = GetParam();
        image = dir.file("disk.img");
        fixture::make_image(image, kImageBytes / 512);
        std::vector<uint8_t> bytes(kPatternBytes);
        for (uint64_t i = 0; i < kPatternBytes; ++i)
            bytes[i] = pattern_byte(kPatternAt + i);
        fixture::write_bytes(image, kPatternAt, bytes);
        cache_path = image;
        if (c.kind == disk_kind::image_file) {
            auto d = std::make_unique<image_disk>();
            ASSERT_TRUE(d->open(image, true, c.sector_size));
            disk = std::move(d);
            return;
        }
        if (c.kind == disk_kind::loop_device) {
            REQUIRE_TOOL("losetup");
            loop = std::make_unique<attached_loop>(image, c.sector_size == 512 ? "" : "-b " + std::to_string(c.sector_size));
            if (loop->device.empty())
                GTEST_SKIP() << loop->why_not;
            cache_path = loop->device;
        }
        image_options options;
        options.sector_size = c.sector_size;
        bool ok = false;
        disk = std::make_unique<disk_u>(cache_path, ok, &options, true);
        ASSERT_TRUE(ok) << cache_path;
        ASSERT_EQ(disk->sector_size, c.sector_size);
        ASSERT_TRUE(disk->writable()) << disk->read_only_reason();
    }
    void TearDown() override
    {
        disk.reset(); // closed before the loop device goes
        loop.reset();
    }

    // The image's own file system keeps its pages in the cache whatever a reader asks
    // (tmpfs): past the cache means nothing there.
    bool cache_of_a_file_in_memory() const
    {
        struct statfs fs{};
        return GetParam().kind != disk_kind::loop_device && ::statfs(image.c_str(), &fs) == 0 &&
               fs.f_type == TMPFS_MAGIC;
    }

    // Reads `bytes` at byte `offset` of the disk through its sector I/O.
    bool read(uint64_t offset, uint8_t* into, size_t bytes)
    {
        const uint32_t size = disk->sector_size;
        uint32_t done = 0;
        return disk->sector_io(DISK_OP_READ, uint32_t(offset / size), into, uint32_t(bytes / size), done) &&
               done == bytes / size;
    }
    // The first byte that differs from the pattern, or -1.
    static long pattern_mismatch(const uint8_t* bytes, uint64_t offset, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            if (bytes[i] != pattern_byte(offset + i))
                return long(i);
        return -1;
    }

    fixture::temp_dir dir{true}; // the page cache of a file in memory is the file itself
    std::string image, cache_path;
    std::unique_ptr<attached_loop> loop;
    std::unique_ptr<stddisk> disk;
};

TEST_P(UncachedReads, AnAlignedReadLeavesNoPageInTheCache)
{
    if (cache_of_a_file_in_memory())
        GTEST_SKIP() << "the image lies on tmpfs, whose file pages are the cache itself";
    buffer in(kReadBytes);
    disk->advise_uncached(true);
    drop_cached(cache_path);
    ASSERT_FALSE(page_cached(cache_path, kProbeAt));
    ASSERT_TRUE(read(kProbeAt, in.base, kReadBytes));
    EXPECT_EQ(pattern_mismatch(in.base, kProbeAt, kReadBytes), -1);
    EXPECT_FALSE(page_cached(cache_path, kProbeAt)) << "the uncached read went through the page cache";

    // Without the advice the same read fills the cache: the check above can tell.
    disk->advise_uncached(false);
    std::memset(in.base, 0, kReadBytes);
    ASSERT_TRUE(read(kProbeAt, in.base, kReadBytes));
    EXPECT_EQ(pattern_mismatch(in.base, kProbeAt, kReadBytes), -1);
    EXPECT_TRUE(page_cached(cache_path, kProbeAt));
}

TEST_P(UncachedReads, ReadsWhatWasJustWrittenThroughTheCache)
{
    buffer out(kReadBytes), in(kReadBytes);
    disk->advise_uncached(true);
    std::memset(out.base, 0xA5, kReadBytes / 2);
    const uint32_t size = disk->sector_size;
    uint32_t done = 0;
    ASSERT_TRUE(disk->sector_io(DISK_OP_WRITE, uint32_t(kWriteAt / size), out.base, uint32_t(kReadBytes / 2 / size), done));
    // Half of the range written, the other half as it was.
    ASSERT_TRUE(read(kWriteAt, in.base, kReadBytes));
    EXPECT_EQ(std::memcmp(in.base, out.base, kReadBytes / 2), 0) << "the write is not what the read gives";
    EXPECT_EQ(pattern_mismatch(in.base + kReadBytes / 2, kWriteAt + kReadBytes / 2, kReadBytes / 2), -1);
}

TEST_P(UncachedReads, ABufferOffTheAlignmentReadsThroughTheCache)
{
    if (cache_of_a_file_in_memory())
        GTEST_SKIP() << "the image lies on tmpfs, whose file pages are the cache itself";
    buffer in(kReadBytes);
    disk->advise_uncached(true);
    for (size_t off : {size_t(1), size_t(512)}) {
        SCOPED_TRACE("buffer " + std::to_string(off) + " bytes off a page");
        drop_cached(cache_path);
        std::memset(in.base, 0, kReadBytes + off);
        ASSERT_TRUE(read(kProbeAt, in.base + off, kReadBytes));
        EXPECT_EQ(pattern_mismatch(in.base + off, kProbeAt, kReadBytes), -1);
        // Off every alignment a device asks: only the cache can have served it.
        if (off == 1) {
            EXPECT_TRUE(page_cached(cache_path, kProbeAt));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, UncachedReads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<uncached_case>& info) { return std::string(info.param.name); });

} // namespace
