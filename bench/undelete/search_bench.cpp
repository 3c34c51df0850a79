// Search speed and memory, each figure beside its peer's measured in the same run, as
// min / median / max of N runs, each line judged against its target (PASS or FAIL):
// - quick search of a 100 GiB sparse image with a legacy layout at its start (volumes on
//   cylinder boundaries) against testdisk's quick search of the same image, in pairs,
//   each from a cold page cache; finds compared. In each pair also the same search on a
//   disk that tells no holes, which reads every candidate as on a real disk, against the
//   same testdisk run; and the same pairs on a loop device over the image (root only);
// - quick search of a sparse disk of 2^32 - 1 sectors with a 1 MiB-aligned layout (a
//   FAT32 and four logicals) in its last 50 GiB, against the 100 GiB search, and its finds
//   against testdisk's quick search of it;
// - thorough search against a plain sequential read of the same sectors (1 MiB reads),
//   from a cold page cache and warm, over random data with volumes inside and over the
//   start of the sparse image, on the image file and on a loop device (root only);
// - thorough search against testdisk's deeper search of the random-data image;
// - the peak resident memory of each search (the high-water mark reset before it);
// - on a holeless image (random data with real volumes, `holeless MiB` of it, made once in
//   the directory and kept between runs, as a disk holds data everywhere): the quick
//   search against testdisk's quick search, with the bytes and reads of each, and the
//   thorough search against dd of the same sectors and testdisk's deeper search, in
//   pairs, each side from a cold page cache, on the image file and on a read-only loop
//   device over it (root only).
// The rows on the sparse images say so: their holes read as zeros, which testdisk reads
// and ours passes over.
// Usage: undelete_search_bench [directory] [runs] [random MiB] [part] [holeless MiB] [rows]
//   part: all (the default), quick, big (the 2^32 - 1-sector disk, where testdisk takes
//   long, with our 100 GiB search for the ratio), thorough, loop (only the quick
//   search on a loop device over the 100 GiB image), or holeless (only the rows of the
//   holeless image, 4096 MiB by default; rows: quick or thorough for those alone, the
//   thorough ones against dd alone, or warm: those with every page cached).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/high_water.h"
#include "bench/stats.h"
#include "engine/computer.h"
#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/journal.h"
#include "engine/linux_disk.h"
#include "resizer/generic/iface.h"
#include "tests/fixture/testdisk_log.h"
#include "undelete/batch_reader.h"
#include "undelete/search_sizes.h"
#include "undelete/undelete.h"

namespace {

using clock_type = std::chrono::steady_clock;
using find_list = std::vector<std::pair<uint64_t, uint64_t>>;

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string sh_out(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string q(const std::string& s) { return "'" + s + "'"; }

using bench::high_water_kib;
using bench::reset_high_water;

// The read calls this process made and the bytes they returned, so far.
struct io_count {
    uint64_t calls = 0, bytes = 0;
};

io_count own_reads()
{
    std::ifstream io("/proc/self/io");
    io_count c;
    std::string line;
    while (std::getline(io, line)) {
        if (line.rfind("rchar:", 0) == 0)
            c.bytes = std::strtoull(line.c_str() + 6, nullptr, 10);
        if (line.rfind("syscr:", 0) == 0)
            c.calls = std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return c;
}

// Drops a file's (or a block device's) pages from the page cache: the next read is cold.
void drop_cached(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

using stats = bench::Stats;
using bench::stats_of;

std::string figures(const std::vector<double>& v, const char* unit)
{
    stats s = stats_of(v);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.3f / %.3f / %.3f%s", s.min, s.median, s.max, unit);
    return buf;
}

int failures = 0;

void judge(bool ok, const std::string& what)
{
    std::printf("  %s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

// A volume made by a mkfs tool and copied into the image at `start`.
bool mkfs_at(const std::string& image, uint64_t start, uint64_t sectors, const std::string& mkfs)
{
    std::string scratch = image + ".fs";
    bool ok = sh("rm -f " + q(scratch) + " && truncate -s " + std::to_string(sectors * 512) + " " + q(scratch) +
                 " && " + mkfs + " " + q(scratch) + " >/dev/null 2>&1 && dd if=" + q(scratch) + " of=" + q(image) +
                 " bs=1M oflag=seek_bytes seek=" + std::to_string(start * 512) + " conv=notrunc,sparse status=none");
    sh("rm -f " + q(scratch));
    return ok;
}

bool make_image(const std::string& path, uint64_t sectors)
{
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(sectors * 512)) != 0)
        return false;
    uint8_t mbr[512] = {};
    mbr[510] = 0x55; // signature, no entries: the volumes are deleted partitions
    mbr[511] = 0xAA;
    bool ok = ::pwrite(fd, mbr, 512, 0) == 512;
    ::close(fd);
    return ok;
}

// The legacy layout: deleted volumes on cylinder boundaries, as DOS-era tools laid them
// out (the first one track in), at `base` cylinders.
bool legacy_layout(const std::string& image, uint64_t first, uint64_t second, uint64_t third)
{
    const uint64_t cylinder = 255 * 63;
    return mkfs_at(image, first * cylinder + 63, 4 * cylinder - 63, "mkfs.vfat -F 16") &&
           mkfs_at(image, second * cylinder, 8 * cylinder, "mkfs.ext2 -q -F -b 1024") &&
           mkfs_at(image, third * cylinder, 2 * cylinder, "mkswap");
}

// A disk of 2^32 - 1 sectors, its last 50 GiB laid out by sfdisk as today's tools do (1 MiB
// aligned): a FAT32 primary and an extended partition of four logicals (ext2, ext3, swap,
// FAT16), each made by its mkfs tool; then every entry deleted.
bool modern_big_disk(const std::string& image)
{
    const uint64_t sectors = 0xFFFFFFFFull;
    if (!make_image(image, sectors))
        return false;
    const uint64_t start = (sectors - (50ull << 21)) / 2048 * 2048 + 2048;
    // Named lines: the logicals are entries 5 to 8, entries 3 and 4 stay empty.
    const std::string n = "disk";
    std::string script = "label: dos\n" + n + "1 : start=" + std::to_string(start) + ", size=1048576, type=c\n" + n +
                         "2 : start=" + std::to_string(start + 1048576) + ", type=5\n" + n +
                         "5 : size=524288, type=83\n" + n + "6 : size=262144, type=83\n" + n +
                         "7 : size=131072, type=82\n" + n + "8 : size=262144, type=6\n";
    if (!sh("printf '%s' " + q(script) + " | sfdisk --no-reread --no-tell-kernel -q " + q(image) + " >/dev/null 2>&1"))
        return false;
    // The starts and sizes sfdisk gave, in table order.
    std::istringstream dump(sh_out("sfdisk --dump " + q(image) + " 2>/dev/null"));
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    for (std::string line; std::getline(dump, line);) {
        auto s = line.find("start="), z = line.find("size=");
        if (s != std::string::npos && z != std::string::npos && line.find("type=5") == std::string::npos)
            parts.push_back({std::strtoull(line.c_str() + s + 6, nullptr, 10),
                             std::strtoull(line.c_str() + z + 5, nullptr, 10)});
    }
    const char* mkfs[] = {"mkfs.vfat -F 32", "mkfs.ext2 -q -F", "mkfs.ext3 -q -F", "mkswap", "mkfs.vfat -F 16"};
    if (parts.size() != 5)
        return false;
    for (size_t i = 0; i < 5; ++i)
        if (!mkfs_at(image, parts[i].first, parts[i].second, mkfs[i]))
            return false;
    return sh("sfdisk --no-reread --no-tell-kernel -q --delete " + q(image) + " >/dev/null 2>&1");
}

// Random bytes in every sector of a new image but its master table: a file without holes.
bool random_data(const std::string& path, uint64_t sectors)
{
    if (!make_image(path, sectors))
        return false;
    int fd = ::open(path.c_str(), O_WRONLY);
    std::mt19937_64 gen(42);
    std::vector<uint64_t> block((1 << 20) / 8);
    for (uint64_t at = 512; at < sectors * 512; at += block.size() * 8) {
        for (uint64_t& w : block)
            w = gen();
        uint64_t n = std::min<uint64_t>(block.size() * 8, sectors * 512 - at);
        if (::pwrite(fd, block.data(), n, off_t(at)) != ssize_t(n))
            return false;
    }
    ::close(fd);
    return true;
}

bool random_image(const std::string& path, uint64_t sectors) { return random_data(path, sectors) && legacy_layout(path, 0, 8, 20); }

// The holeless image of `mib` MiB in `dir`: random data in every sector but the master
// table, the legacy layout's volumes at its start and an NTFS volume at a 1 MiB boundary
// in its middle. Made once and kept for later runs, which take the one they find; ""
// where it cannot be made.
std::string holeless_image(const std::string& dir, uint64_t mib)
{
    const std::string path = dir + "/qv_search_bench_holeless-" + std::to_string(mib) + ".img", made = path + ".made";
    struct stat st{};
    if (::stat(made.c_str(), &st) == 0 && ::stat(path.c_str(), &st) == 0 && uint64_t(st.st_size) == mib << 20)
        return path;
    std::remove(made.c_str());
    const uint64_t sectors = mib << 11, middle = sectors / 2 / 2048 * 2048;
    if (!random_data(path, sectors) || !legacy_layout(path, 0, 8, 20) ||
        !mkfs_at(path, middle, 131072, "mkfs.ntfs -q -F -f") || !sh("sync && touch " + q(made)))
        return "";
    return path;
}

// A disk over the image file that tells no holes: every candidate is read, as on a disk
// without them.
class holeless_disk : public image_disk {
public:
    bool device_zero_run(uint32_t lba, uint64_t& end) override { return stddisk::device_zero_run(lba, end); }
};

struct search_run {
    double seconds = 0;
    long peak = 0;
    find_list finds;
};

search_run run(undelete_class& s, chore_queue& loop, bool thorough, stddisk* disk, uint32_t start, uint64_t length)
{
    s.thorough = thorough;
    s.regions = {{disk->disk_number, start, uint32_t(std::min<uint64_t>(length, disk->last_sector + 1 - start))}};
    reset_high_water();
    auto t = clock_type::now();
    s.start_search(&s, 1);
    loop.run_all();
    search_run r;
    r.seconds = seconds_since(t);
    r.peak = high_water_kib();
    for (const found_partition& f : s.finds)
        r.finds.push_back({f.start, f.fs_sectors ? f.fs_sectors : f.length});
    return r;
}

// The same sectors read straight through, 1 MiB at a time: the seconds it took.
double sequential_read(const std::string& path, uint64_t start, uint64_t count)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(1 << 20);
    auto t = clock_type::now();
    for (uint64_t at = start * 512; at < (start + count) * 512; at += buffer.size())
        if (::pread(fd, buffer.data(), std::min<uint64_t>(buffer.size(), (start + count) * 512 - at), off_t(at)) <= 0)
            break;
    double secs = seconds_since(t);
    ::close(fd);
    return secs;
}

std::string list_of(const find_list& finds)
{
    std::string out;
    for (auto& f : finds)
        out += " " + std::to_string(f.first) + "+" + std::to_string(f.second);
    return out.empty() ? " none" : out;
}

// testdisk's quick search (or with `deeper` its deeper search) of the image: the seconds
// it took and what its log lists in that search's section; negative when it is not
// installed or failed. Its log goes to a directory beside `beside` (the image file, also
// for a device over it).
double testdisk(const std::string& image, bool deeper, find_list& finds, const std::string& beside = "")
{
    if (!sh("command -v testdisk >/dev/null 2>&1"))
        return -1;
    std::string work = (beside.empty() ? image : beside) + ".testdisk";
    std::string cmd = "rm -rf " + q(work) + " && mkdir -p " + q(work) + " && cd " + q(work) + " && testdisk /log /cmd " +
                      q(image) + (deeper ? " partition_i386,analyze,search" : " partition_i386,analyze") +
                      " >/dev/null 2>&1";
    auto t = clock_type::now();
    bool ok = sh(cmd);
    double secs = seconds_since(t);
    std::ifstream in(work + "/testdisk.log");
    std::stringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    // The deeper search's section is the log's last one; the geometry stands before both.
    const auto first = log.find("search_part()"), last = log.rfind("search_part()");
    if (deeper && first != std::string::npos)
        log = log.substr(0, first) + log.substr(last);
    finds = fixture::testdisk_log_finds(log);
    sh("rm -rf " + q(work));
    return ok ? secs : -1;
}

// The same volumes found: the same starts. Sizes are printed beside them; where a
// recogniser counts a volume's end otherwise (testdisk leaves out the last page of a
// swap area) they may differ.
bool same_finds(const find_list& ours, const find_list& theirs)
{
    std::vector<uint64_t> a, b;
    for (auto& f : ours)
        a.push_back(f.first);
    for (auto& f : theirs)
        b.push_back(f.first);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// Our search of `disk` (over the file `image`) and testdisk's, `runs` pairs, each from a
// cold page cache: the times, testdisk's over ours, and the last finds of each. With
// `holeless` (a disk over the same file that tells no holes) each pair also times our
// search of it, beside the same testdisk run.
struct paired {
    std::vector<double> ours, theirs, ratio;
    std::vector<double> holeless, holeless_ratio;
    find_list our_finds, their_finds, holeless_finds;
    long peak = 0;
};

paired against_testdisk(undelete_class& s, chore_queue& loop, bool thorough, stddisk* disk, const std::string& image,
                        uint64_t length, int runs, bool with_testdisk, stddisk* holeless = nullptr,
                        const std::string& backing = "")
{
    // A loop device is cold when the file under it is too.
    auto cold = [&] {
        drop_cached(image);
        if (!backing.empty())
            drop_cached(backing);
    };
    paired p;
    for (int i = 0; i < runs; ++i) {
        cold();
        search_run q = run(s, loop, thorough, disk, 63, length);
        search_run h;
        if (holeless) {
            cold();
            h = run(s, loop, thorough, holeless, 63, length);
            p.holeless.push_back(h.seconds);
            p.holeless_finds = h.finds;
            p.peak = std::max(p.peak, h.peak);
        }
        cold();
        double td = with_testdisk ? testdisk(image, thorough, p.their_finds, backing) : -1;
        p.ours.push_back(q.seconds);
        p.our_finds = q.finds;
        p.peak = std::max(p.peak, q.peak);
        if (td >= 0) {
            p.theirs.push_back(td);
            p.ratio.push_back(td / q.seconds);
            if (holeless)
                p.holeless_ratio.push_back(td / h.seconds);
        }
    }
    return p;
}

// A loop device over `image` for reading only, its reads of the file past the page cache
// where the kernel allows it (as a disk has no cache under it); "" where none can be had.
std::string attach_loop(const std::string& image)
{
    if (geteuid() != 0 || !sh("command -v losetup >/dev/null 2>&1"))
        return "";
    std::string dev = sh_out("losetup -r --direct-io=on -f --show " + q(image) + " 2>/dev/null");
    if (dev.empty())
        dev = sh_out("losetup -r -f --show " + q(image) + " 2>/dev/null");
    return dev.substr(0, dev.find('\n'));
}

// The disk on the loop device `dev`, added to the computer with its tables read; null when
// it cannot be opened.
disk_u* add_loop_disk(const std::string& dev, vox_computer* computer)
{
    bool ok = false;
    auto* l = new disk_u(dev, ok, nullptr, true);
    if (!ok) {
        delete l;
        return nullptr;
    }
    l->computer = computer;
    computer->disks.append(l);
    scan_all_tables(computer);
    return l;
}

// The quick search on a loop device over the sparse image, in pairs with testdisk's quick
// search of the same device, each from a cold cache: a block device tells no holes, so
// every candidate is read.
void quick_on_loop(undelete_class& s, chore_queue& loop, vox_computer* computer, const std::string& image,
                   uint64_t sectors, int runs, long& peak)
{
    const std::string dev = attach_loop(image);
    if (dev.empty()) {
        std::printf("quick search on a loop device: none (needs root and losetup), no block-device figures\n");
        return;
    }
    if (disk_u* l = add_loop_disk(dev, computer)) {
        paired p = against_testdisk(s, loop, false, l, dev, sectors - 63, runs, true, nullptr, image);
        peak = std::max(peak, p.peak);
        std::printf("quick search on the loop device %s over the 100 GiB sparse image (holes, read as zeros), %d runs:\n", dev.c_str(), runs);
        std::printf("  ours %s\n  our finds:%s\n", figures(p.ours, " s").c_str(), list_of(p.our_finds).c_str());
        if (!p.theirs.empty()) {
            std::printf("  testdisk %s; testdisk's time over ours %s\n", figures(p.theirs, " s").c_str(),
                        figures(p.ratio, "").c_str());
            std::printf("  testdisk finds:%s\n", list_of(p.their_finds).c_str());
            judge(stats_of(p.ratio).median >= 5, "median at least 5 times faster than testdisk on the device");
            judge(same_finds(p.our_finds, p.their_finds), "the same finds (starts) as testdisk on the device");
        } else {
            std::printf("  testdisk not installed (or failed): no comparison\n");
        }
        delete l;
    } else {
        std::printf("the loop device %s could not be opened: no block-device figures\n", dev.c_str());
    }
    sh("losetup -d " + q(dev));
}

// Thorough search against the plain read of the same sectors, `runs` pairs from a cold
// page cache and `runs` warm.
void thorough_against_read(undelete_class& s, chore_queue& loop, const char* what, const std::vector<std::string>& files,
                           stddisk* disk, uint64_t count, int runs, long& peak)
{
    const std::string& path = files.front();
    count = std::min<uint64_t>(count, disk->last_sector + 1 - 63);
    for (bool cold : {true, false}) {
        std::vector<double> ours, read, ratio;
        find_list finds;
        for (int i = 0; i < runs; ++i) {
            auto prepare = [&] {
                for (const std::string& f : files)
                    cold ? drop_cached(f) : (void)sequential_read(f, 63, count);
            };
            prepare();
            search_run t = run(s, loop, true, disk, 63, count);
            prepare();
            double r = sequential_read(path, 63, count);
            ours.push_back(t.seconds);
            read.push_back(r);
            ratio.push_back(r / t.seconds);
            peak = std::max(peak, t.peak);
            finds = t.finds;
        }
        std::printf("thorough search of %llu MiB %s, %s: ours %s, read %s; ours at %s of the read rate\n",
                    (unsigned long long)(count >> 11), what, cold ? "cold" : "warm", figures(ours, " s").c_str(),
                    figures(read, " s").c_str(), figures(ratio, "").c_str());
        std::printf("  our finds:%s\n", list_of(finds).c_str());
        judge(stats_of(ratio).median >= 0.9, "median at least 0.9 of the read rate");
    }
}

// testdisk's reads of `image` in its quick (or deeper) search, counted once by strace
// (not timed): the pread64 calls and the bytes they returned.
io_count testdisk_reads(const std::string& image, bool deeper, const std::string& beside)
{
    io_count c;
    if (!sh("command -v strace >/dev/null 2>&1 && command -v testdisk >/dev/null 2>&1"))
        return c;
    const std::string work = beside + ".testdisk", trace = beside + ".trace";
    sh("rm -rf " + q(work) + " && mkdir -p " + q(work) + " && cd " + q(work) + " && strace -f -qq -e trace=pread64 -o " +
       q(trace) + " testdisk /log /cmd " + q(image) + (deeper ? " partition_i386,analyze,search" : " partition_i386,analyze") +
       " >/dev/null 2>&1");
    std::istringstream out(sh_out("awk '/pread64/ && $NF ~ /^[0-9]+$/ {n++; b += $NF} END {printf \"%d %.0f\", n, b}' " +
                                  q(trace)));
    out >> c.calls >> c.bytes;
    sh("rm -rf " + q(work) + " " + q(trace));
    return c;
}

std::string reads_of(const io_count& c, int runs)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%llu reads, %.1f MiB a search", (unsigned long long)(c.calls / runs),
                  double(c.bytes) / runs / (1 << 20));
    return buf;
}

// The reads of a quick search (`log`) made again with nothing else running: as many under
// way as the search's ring holds, taken back in order, nothing tested. What the disk
// itself needs for them, in seconds; negative where it offers no such reads.
double reads_alone(stddisk* disk, const std::vector<batch_reader::read_span>& log)
{
    batch_reader r(undelete_sizes::quick_slots, undelete_sizes::quick_piece_bytes);
    disk->advise_uncached(true); // as the quick search does: its direct descriptor
    if (!r.begin(disk)) {
        disk->advise_uncached(false);
        return -1;
    }
    auto t = clock_type::now();
    for (const batch_reader::read_span& span : log) {
        if (r.free_slots() == 0)
            r.release();
        r.ask(span.lba, span.count, true);
    }
    while (r.free_slots() < undelete_sizes::quick_slots)
        r.release();
    const double secs = seconds_since(t);
    r.end();
    disk->advise_uncached(false);
    return secs;
}

// The holeless rows asked for: "quick" or "thorough" (then dd alone is its peer), "warm"
// (the thorough ones against dd, every page cached on both sides), else both.
std::string holeless_rows_asked;

// The rows of the holeless image `image` through `disk` (over the file itself, or a
// loop device `device` over it): the quick search against testdisk's, the thorough search
// against dd of the same sectors and testdisk's deeper search. `runs` pairs of each, the
// sides taking turns at going first, each from a cold page cache (the device's and the
// file's). The quick finds are judged against testdisk's on the file (`file_finds`, where
// given: testdisk takes a loop device, which reports no geometry, for another disk and
// lists volumes that are none); the finds testdisk's quick search made are returned.
find_list holeless_rows(undelete_class& s, chore_queue& loop, stddisk* disk, const std::string& image,
                        const std::string& device, const std::string& where, int runs, long& peak,
                        const find_list* file_finds = nullptr)
{
    find_list quick_finds;
    const std::string target = device.empty() ? image : device;
    const uint64_t sectors = uint64_t(disk->last_sector) + 1;
    const bool warm = holeless_rows_asked == "warm";
    auto cold = [&] {
        if (warm)
            return;
        drop_cached(image);
        if (!device.empty())
            drop_cached(device);
    };
    if (warm)
        sh("dd if=" + q(target) + " of=/dev/null bs=1M status=none");
    for (bool thorough : {false, true}) {
        if (holeless_rows_asked == (thorough ? "quick" : "thorough") || (warm && !thorough))
            continue;
        const bool with_testdisk = holeless_rows_asked != "thorough" && !warm;
        std::vector<double> ours, theirs, ratio, dd, dd_ratio;
        io_count own;
        find_list our_finds, their_finds;
        std::vector<batch_reader::read_span> log;
        s.log_direct_reads(thorough ? nullptr : &log);
        for (int i = 0; i < runs; ++i) {
            log.clear();
            double td = -1, read = -1;
            auto peer = [&] {
                if (with_testdisk) {
                    cold();
                    td = testdisk(target, thorough, their_finds, image);
                }
                if (thorough) {
                    cold();
                    auto t = clock_type::now();
                    if (sh("dd if=" + q(target) + " of=/dev/null bs=1M status=none"))
                        read = seconds_since(t);
                }
            };
            if (i % 2)
                peer();
            cold();
            const io_count before = own_reads();
            search_run r = run(s, loop, thorough, disk, 63, sectors - 63);
            const io_count after = own_reads();
            // The reads made with the kernel's asynchronous I/O pass the process's counts by.
            own.calls += after.calls - before.calls + s.direct_reads();
            own.bytes += after.bytes - before.bytes + s.direct_bytes();
            peak = std::max(peak, r.peak);
            our_finds = r.finds;
            ours.push_back(r.seconds);
            if (i % 2 == 0)
                peer();
            if (td >= 0) {
                theirs.push_back(td);
                ratio.push_back(td / r.seconds);
            }
            if (read >= 0) {
                dd.push_back(read);
                dd_ratio.push_back(read / r.seconds);
            }
        }
        s.log_direct_reads(nullptr);
        std::vector<double> alone;
        for (int i = 0; i < runs && !log.empty(); ++i) {
            cold();
            const double a = reads_alone(disk, log);
            if (a >= 0)
                alone.push_back(a);
        }
        const io_count td_reads = with_testdisk ? testdisk_reads(target, thorough, image) : io_count{};
        std::printf("%s search of the %llu MiB holeless image (random data, real volumes) %s, %d pairs, %s:\n",
                    thorough ? "thorough" : "quick", (unsigned long long)(sectors >> 11), where.c_str(), runs,
                    warm ? "warm" : "cold");
        std::printf("  ours %s, %s\n  our finds:%s\n", figures(ours, " s").c_str(), reads_of(own, runs).c_str(),
                    list_of(our_finds).c_str());
        if (!alone.empty())
            std::printf("  the same %zu asynchronous reads alone (no search, %u under way at most) %s; ours over them "
                        "%.2f\n",
                        log.size(), undelete_sizes::quick_slots, figures(alone, " s").c_str(),
                        stats_of(ours).median / stats_of(alone).median);
        if (theirs.empty()) {
            std::printf("  testdisk not installed (or failed): no comparison\n");
        } else {
            std::printf("  testdisk's %s search %s, %s; its time over ours %s\n", thorough ? "deeper" : "quick",
                        figures(theirs, " s").c_str(), reads_of(td_reads, 1).c_str(), figures(ratio, "").c_str());
            std::printf("  testdisk finds:%s\n", list_of(their_finds).c_str());
        }
        if (thorough) {
            std::printf("  dd of the same sectors (1 MiB reads) %s; ours at %s of its rate\n", figures(dd, " s").c_str(),
                        figures(dd_ratio, "").c_str());
            judge(stats_of(dd_ratio).median >= 0.9, "median at least 0.9 of dd's read rate " + where);
            if (!ratio.empty())
                judge(stats_of(ratio).median > 1, "faster than testdisk's deeper search " + where);
        } else if (!theirs.empty()) {
            judge(stats_of(ratio).median >= 5, "median at least 5 times faster than testdisk " + where);
            judge(td_reads.bytes && own.bytes / runs <= td_reads.bytes, "at most testdisk's bytes read " + where);
            judge(same_finds(our_finds, file_finds ? *file_finds : their_finds),
                  std::string("the same finds (starts) as testdisk") + (file_finds ? " on the file " : " ") + where);
            quick_finds = their_finds;
        }
    }
    return quick_finds;
}

// The holeless rows on the image file, then on a read-only loop device over it.
void holeless_part(undelete_class& s, chore_queue& loop, vox_computer* computer, const std::string& image, int runs,
                   long& peak)
{
    auto* d = new image_disk;
    if (!d->open(image, false, 512, 63, 254)) {
        std::printf("the holeless image could not be opened\n");
        ++failures;
        delete d;
        return;
    }
    d->computer = computer;
    computer->disks.append(d);
    scan_all_tables(computer);
    const find_list file_finds = holeless_rows(s, loop, d, image, "", "on the file", runs, peak);
    const std::string dev = attach_loop(image);
    if (dev.empty()) {
        std::printf("no loop device (needs root and losetup): no block-device rows of the holeless image\n");
        return;
    }
    if (disk_u* l = add_loop_disk(dev, computer)) {
        holeless_rows(s, loop, l, image, dev, "on a read-only loop device", runs, peak,
                      file_finds.empty() ? nullptr : &file_finds);
        delete l;
    } else {
        std::printf("the loop device %s could not be opened: no block-device rows\n", dev.c_str());
    }
    sh("losetup -d " + q(dev));
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string dir = argc > 1 ? argv[1] : "/tmp";
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    uint64_t random_mib = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024;
    const std::string part = argc > 4 ? argv[4] : "all";
    const uint64_t holeless_mib = argc > 5 ? std::max<uint64_t>(64, std::strtoull(argv[5], nullptr, 10)) : 4096;
    const bool quick_part = part == "all" || part == "quick", big = part == "all" || part == "big",
               thorough_part = part == "all" || part == "thorough";
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) {
        std::fprintf(stderr, "no directory %s\n", dir.c_str());
        return 1;
    }
    std::string base = std::string(real) + "/qv_search_bench_" + std::to_string(getpid());
    std::string sparse = base + ".img", random = base + "-random.img", huge = base + "-2t.img";
    const uint64_t sectors = 100ull << 21, random_sectors = random_mib << 11;
    std::printf("load: %s", sh_out("uptime").c_str());
    if (part == "holeless") {
        holeless_rows_asked = argc > 6 ? argv[6] : "";
        const std::string image = holeless_image(real, holeless_mib);
        if (image.empty()) {
            std::fprintf(stderr, "the holeless image could not be made\n");
            return 1;
        }
        resizer::LinkFSEngine();
        engine_init();
        engine_start(START_NO_LOCAL_COMPUTER);
        auto* computer = new vox_computer;
        chore_queue loop;
        undelete_class s;
        s.set_loop(&loop);
        long peak = 0;
        holeless_part(s, loop, computer, image, runs, peak);
        std::printf("peak resident memory of a search: %ld KiB\n", peak);
        judge(peak < 8 * 1024, "under 8 MiB");
        delete computer;
        engine_reset();
        std::printf("load after: %s", sh_out("uptime").c_str());
        std::printf("%s\n", failures ? "FAIL" : "PASS");
        return failures ? 1 : 0;
    }

    if (!make_image(sparse, sectors) || !legacy_layout(sparse, 0, 4, 12) ||
        (thorough_part && !random_image(random, random_sectors)) ||
        (big && !modern_big_disk(huge))) {
        std::fprintf(stderr, "the images could not be made\n");
        return 1;
    }

    resizer::LinkFSEngine();
    engine_init();
    engine_start(START_NO_LOCAL_COMPUTER);
    auto* computer = new vox_computer;
    auto* d = new image_disk;
    auto* h = new holeless_disk;
    auto* r = new image_disk;
    auto* t = big ? new image_disk : nullptr;
    if (!d->open(sparse, false, 512, 63, 254) || !h->open(sparse, false, 512, 63, 254) ||
        (thorough_part && !r->open(random, false, 512, 63, 254)) || (t && !t->open(huge, false, 512, 63, 254)))
        return 1;
    for (image_disk* disk : std::initializer_list<image_disk*>{d, h, r, t}) {
        if (!disk || !disk->is_open())
            continue;
        disk->computer = computer;
        computer->disks.append(disk);
    }
    scan_all_tables(computer);
    chore_queue loop;
    undelete_class s;
    s.set_loop(&loop);
    long peak = 0;

    if (part == "loop") {
        quick_on_loop(s, loop, computer, sparse, sectors, runs, peak);
        delete computer;
        engine_reset();
        std::remove(sparse.c_str());
        std::printf("%s\n", failures ? "FAIL" : "PASS");
        return failures ? 1 : 0;
    }
    // Quick search of the legacy layout, in pairs with testdisk.
    paired quick =
        against_testdisk(s, loop, false, d, sparse, sectors - 63, runs, quick_part, quick_part ? h : nullptr);
    const std::vector<double>&ours = quick.ours, &theirs = quick.theirs, &ratio = quick.ratio;
    const find_list &our_finds = quick.our_finds, &their_finds = quick.their_finds;
    peak = std::max(peak, quick.peak);
    std::printf("quick search of a 100 GiB sparse image (holes, read as zeros), legacy layout at its start, %d runs "
                "(min / median / max):\n",
                runs);
    std::printf("  ours %s\n  our finds:%s\n", figures(ours, " s").c_str(), list_of(our_finds).c_str());
    if (quick_part) {
        std::printf("  ours reading every candidate (as on a disk without holes) %s\n",
                    figures(quick.holeless, " s").c_str());
        judge(same_finds(our_finds, quick.holeless_finds), "the same finds when every candidate is read");
    }
    if (!theirs.empty()) {
        std::printf("  testdisk %s; testdisk's time over ours %s\n", figures(theirs, " s").c_str(),
                    figures(ratio, "").c_str());
        std::printf("  testdisk finds:%s\n", list_of(their_finds).c_str());
        judge(stats_of(ratio).median >= 5, "median at least 5 times faster than testdisk");
        judge(same_finds(our_finds, their_finds), "the same finds (starts) as testdisk");
        std::printf("  testdisk's time over ours reading every candidate %s\n",
                    figures(quick.holeless_ratio, "").c_str());
        judge(stats_of(quick.holeless_ratio).median >= 5,
              "median at least 5 times faster than testdisk reading every candidate");
    } else if (quick_part) {
        std::printf("  testdisk not installed (or failed): no comparison\n");
    } else {
        std::printf("  (testdisk's quick search runs in the parts all and quick)\n");
    }

    // The pairs on a loop device take far longer than the rest (testdisk reads every
    // candidate through it): the part quick leaves them to all and loop.
    if (part == "all")
        quick_on_loop(s, loop, computer, sparse, sectors, runs, peak);

    if (t) {
        drop_cached(huge);
        search_run q = run(s, loop, false, t, 63, uint64_t(t->last_sector) + 1 - 63);
        peak = std::max(peak, q.peak);
        const double base_time = stats_of(ours).median;
        std::printf("quick search of a sparse disk of 2^32 - 1 sectors (holes, read as zeros), 1 MiB-aligned layout in its "
                    "last 50 GiB:\n");
        std::printf("  ours %.3f s, %.1f times the median 100 GiB search (%.3f s)\n", q.seconds,
                    q.seconds / base_time, base_time);
        std::printf("  our finds:%s\n", list_of(q.finds).c_str());
        judge(q.seconds <= 25 * base_time, "at most 25 times the 100 GiB search");
        find_list td_finds;
        drop_cached(huge);
        double td = testdisk(huge, false, td_finds);
        if (td >= 0) {
            std::printf("  testdisk %.3f s; finds:%s\n", td, list_of(td_finds).c_str());
            judge(same_finds(q.finds, td_finds), "the same finds (starts) as testdisk");
        }
    }

    if (!thorough_part) {
        std::printf("peak resident memory of a search: %ld KiB\n", peak);
        judge(peak < 8 * 1024, "under 8 MiB");
        delete computer;
        engine_reset();
        for (const std::string& f : {sparse, huge})
            std::remove(f.c_str());
        std::printf("%s\n", failures ? "FAIL" : "PASS");
        return failures ? 1 : 0;
    }
    // Thorough search: on the image files, then on a loop device over the random image.
    thorough_against_read(s, loop, "of random data with volumes", {random}, r, random_sectors, runs, peak);
    thorough_against_read(s, loop, "of the sparse image (holes, read as zeros)", {sparse}, d, random_sectors, runs, peak);
    std::string loopdev;
    if (geteuid() == 0 && sh("command -v losetup >/dev/null 2>&1"))
        loopdev = sh_out("losetup -r -f --show " + q(random) + " 2>/dev/null");
    loopdev = loopdev.substr(0, loopdev.find('\n'));
    if (!loopdev.empty()) {
        if (disk_u* l = add_loop_disk(loopdev, computer)) {
            thorough_against_read(s, loop, ("on the loop device " + loopdev).c_str(), {loopdev, random}, l,
                                  random_sectors, runs, peak);
        } else {
            std::printf("the loop device could not be opened: no block-device figures\n");
        }
    } else {
        std::printf("no loop device (needs root and losetup): no block-device figures\n");
    }

    // Thorough search against testdisk's deeper search of the random-data image.
    {
        paired t = against_testdisk(s, loop, true, r, random, random_sectors - 63, runs, true);
        peak = std::max(peak, t.peak);
        if (!t.theirs.empty()) {
            std::printf("thorough search of %llu MiB of random data with a legacy layout, cold: ours %s, testdisk's "
                        "deeper search %s; its time over ours %s\n",
                        (unsigned long long)random_mib, figures(t.ours, " s").c_str(), figures(t.theirs, " s").c_str(),
                        figures(t.ratio, "").c_str());
            std::printf("  our finds:%s\n  testdisk finds:%s\n", list_of(t.our_finds).c_str(),
                        list_of(t.their_finds).c_str());
            judge(stats_of(t.ratio).median > 1, "faster than testdisk's deeper search");
        }
    }

    // The holeless image, kept for later runs.
    if (part == "all") {
        const std::string image = holeless_image(real, holeless_mib);
        if (image.empty()) {
            std::printf("the holeless image could not be made\n");
            ++failures;
        } else {
            holeless_part(s, loop, computer, image, runs, peak);
        }
    }

    std::printf("peak resident memory of a search: %ld KiB\n", peak);
    judge(peak < 8 * 1024, "under 8 MiB");

    delete computer;
    engine_reset();
    if (!loopdev.empty())
        sh("losetup -d " + q(loopdev));
    for (const std::string& f : {sparse, random, huge})
        std::remove(f.c_str());
    std::printf("%s\n", failures ? "FAIL" : "PASS");
    return failures ? 1 : 0;
}
