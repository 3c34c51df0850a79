// What the relocation benchmarks share: shell steps, timing, the peak resident size,
// one relocation through the engine entry, and the comparison of an operation with its
// peer over N runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/stats.h"
#include "engine/image_disk.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "tests/resizer/place_record.h"

namespace bench {

using clock_type = std::chrono::steady_clock;

inline long peak_kib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The directory given on the command line, made absolute: the shell steps change into
// directories of their own and would lose a relative one. Exits when it does not exist.
inline std::string absolute_dir(int argc, char** argv)
{
    char real[PATH_MAX];
    const char* dir = argc > 1 ? argv[1] : "/tmp";
    if (!::realpath(dir, real)) {
        std::fprintf(stderr, "no directory %s\n", dir);
        std::exit(2);
    }
    return real;
}

// The number argument `at` of the command line, or `fallback` when it is not given.
inline uint32_t number_arg(int argc, char** argv, int at, uint32_t fallback)
{
    return argc > at ? static_cast<uint32_t>(std::strtoul(argv[at], nullptr, 10)) : fallback;
}

inline bool sh(const std::string& command)
{
    if (std::system(command.c_str()) == 0)
        return true;
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return false;
}

// What a shell command printed, its last newline dropped.
inline std::string sh_out(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// What a benchmark is given on its command line, `[directory] [runs] [size MiB] [data
// MiB] [copy]`, with its defaults in the same order; the word `copy` at the end asks
// for the copy rows alone (where a benchmark has them).
struct Arguments {
    std::string dir;
    int runs;
    uint32_t sizeMiB, dataMiB;
    bool copyOnly;
    // Only the rows of the 1 TiB volume, where a benchmark has them.
    bool hugeOnly;
};

// The opening every benchmark shares: its output sent a line at a time (a run takes
// minutes, and its rows should show as they end, also when it goes to a file), its
// arguments read, the processors it works with registered (the one of no file system
// first) and the machine's load printed.
inline Arguments start(int argc, char** argv, int runs, uint32_t sizeMiB, uint32_t dataMiB,
                       std::initializer_list<void (*)()> processors)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Arguments a{absolute_dir(argc, argv), static_cast<int>(number_arg(argc, argv, 2, runs)),
                number_arg(argc, argv, 3, sizeMiB), number_arg(argc, argv, 4, dataMiB),
                argc > 5 && std::string(argv[5]) == "copy", argc > 5 && std::string(argv[5]) == "huge"};
    RegisterNoFSProcessor();
    for (auto reg : processors)
        reg();
    std::printf("load: %s\n", sh_out("uptime").c_str());
    return a;
}

inline double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The seconds a shell command took, or -1.
inline double seconds_of(const std::string& command)
{
    auto t0 = clock_type::now();
    if (!sh(command))
        return -1;
    return seconds_since(t0);
}

// A shell command stopped after `seconds` (timeout's exit code 124 then), so that a peer
// that takes far longer than ours cannot hold the whole run up.
inline std::string bounded(const std::string& command, int seconds)
{
    return "timeout -k 5 " + std::to_string(seconds) + " " + command;
}

// The seconds a command bounded to `bound` seconds took, or -1 when it failed; a command
// stopped at its bound takes `bound`, and `stopped` says so.
inline double seconds_within(const std::string& command, int bound, bool& stopped)
{
    auto t0 = clock_type::now();
    const int status = std::system(bounded(command, bound).c_str());
    stopped = WIFEXITED(status) && WEXITSTATUS(status) == 124;
    if (stopped)
        return bound;
    if (status != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        return -1;
    }
    return seconds_since(t0);
}

inline PartitionInfo record(simpledisk* disk, uint32_t start, uint32_t count, uint32_t kind)
{
    return place_record(disk, start, count, kind, false);
}

// Copies the volume of kind `kind` at [start, start + count) of `from` to [newStart,
// newStart + newCount) of `to`, with `tune` adjusting the parameters; the seconds it
// took, or -1. `made` receives the destination's record; `usedBytes` the bytes of its
// used blocks.
inline double relocate(image_disk& from, image_disk& to, uint32_t kind, uint32_t start, uint32_t count,
                       uint32_t newStart, uint32_t newCount, uint64_t& usedBytes, PartitionInfo* made = nullptr,
                       const std::function<void(OperationParams&)>& tune = {})
{
    PartitionInfo source = record(&from, start, count, kind);
    PartitionInfo dest = record(&to, newStart, newCount, 0);
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = kind;
    if (tune)
        tune(p);
    uint8_t touched = 0;
    auto t0 = clock_type::now();
    ErrorRecord* e = CopyPartition(&dest, &source, &p, &touched);
    double s = seconds_since(t0);
    if (e) {
        std::fprintf(stderr, "relocation failed: %s\n", e->text());
        return -1;
    }
    usedBytes = (uint64_t(dest.blockCount) - dest.freeBlocks) * dest.sectorsPerBlock * 512;
    if (made)
        *made = dest;
    return s;
}

// The relocation of the volume at [start, start + count) of the image file `img` to
// [newStart, newStart + newCount) of the same file; the seconds, or -1.
inline double relocate_in(const std::string& img, uint32_t kind, uint32_t start, uint32_t count, uint32_t newStart,
                          uint32_t newCount, const std::function<void(OperationParams&)>& tune = {})
{
    image_disk disk;
    if (!disk.open(img, true))
        return -1;
    uint64_t used = 0;
    return relocate(disk, disk, kind, start, count, newStart, newCount, used, nullptr, tune);
}

// The bytes of the used blocks of the volume of kind `kind` at [start, start + count) of
// `img`, as the engine's full check counts them: what a copy or move carries, and what
// dd is given to carry for the comparison. 0 when the check fails.
inline uint64_t used_bytes(const std::string& img, uint32_t kind, uint32_t start, uint32_t count)
{
    image_disk disk;
    if (!disk.open(img, false))
        return 0;
    PartitionInfo r = record(&disk, start, count, kind);
    if (FullCheckPartition(&r))
        return 0;
    return (uint64_t(r.blockCount) - r.freeBlocks) * r.sectorsPerBlock * 512;
}

// dd's command that copies `bytes` from byte `from` of `src` to byte `to` of `dst` (the
// same file for a move) in 4 MiB requests.
inline std::string dd_command(const std::string& src, uint64_t from, const std::string& dst, uint64_t to,
                              uint64_t bytes)
{
    return "dd if=" + src + " of=" + dst + " bs=4194304 iflag=skip_bytes,count_bytes oflag=seek_bytes skip=" +
           std::to_string(from) + " seek=" + std::to_string(to) + " count=" + std::to_string(bytes) +
           " conv=notrunc status=none";
}

// A correct move of the `bytes` from byte `from` of `img` to byte `to` of the same file:
// one dd where the copy cannot overwrite what it has still to read (a move left, or
// ranges apart), else backwards in chunks of 32 MiB, each read whole before it is
// written, as a move right over itself must go.
inline std::string move_command(const std::string& img, uint64_t from, uint64_t to, uint64_t bytes)
{
    if (to <= from || to >= from + bytes)
        return dd_command(img, from, img, to, bytes);
    return "bash -c 'n=" + std::to_string(bytes) + "; while [ $n -gt 0 ]; do k=$(( n < 33554432 ? n : 33554432 )); "
           "n=$(( n - k )); dd if=" + img + " of=" + img + " bs=$k count=1 iflag=skip_bytes oflag=seek_bytes skip=$(( " +
           std::to_string(from) + " + n )) seek=$(( " + std::to_string(to) +
           " + n )) conv=notrunc status=none || exit 1; done'";
}

// The bytes from sector `start` of the sparse image `img` to the end of the last data it
// holds before sector `start` + `count`: what a move that knows nothing of the file
// system must carry (past it the volume reads as zeros). 0 when the image cannot be read.
inline uint64_t data_span(const std::string& img, uint64_t start, uint64_t count)
{
    const int fd = ::open(img.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    const off_t first = off_t(start * 512), end = off_t((start + count) * 512);
    off_t last = first;
    for (off_t at = first; at < end;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0 || data >= end)
            break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        last = std::min(hole < 0 ? end : hole, end);
        at = last;
    }
    ::close(fd);
    return uint64_t(last - first);
}

// A copy of the image `from` at `to` with every sector written, as on a real disk: the
// operations then neither allocate the host's blocks nor read holes on the way.
inline bool allocated_copy(const std::string& from, const std::string& to)
{
    return sh("cp --sparse=never " + from + " " + to);
}

// A new file `img` of `bytes` of zeros, every sector written and flushed to the disk.
inline bool allocated_file(const std::string& img, uint64_t bytes)
{
    return sh("head -c " + std::to_string(bytes) + " /dev/zero > " + img + " && sync " + img);
}

// The bytes read so far from the disk that holds the file `path` (its block device's
// statistics, /sys/dev/block/M:m/stat), or -1 where the machine does not tell them. The
// difference around a cold run is what that run read from the disk, read ahead included.
inline int64_t disk_bytes_read(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    const std::string stat = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                             std::to_string(minor(st.st_dev)) + "/stat";
    FILE* f = std::fopen(stat.c_str(), "r");
    if (!f)
        return -1;
    unsigned long long ios = 0, merges = 0, sectors = 0;
    const bool read = std::fscanf(f, "%llu %llu %llu", &ios, &merges, &sectors) == 3;
    std::fclose(f);
    return read ? int64_t(sectors) * 512 : -1;
}

// Drops the pages of the file `path` from the page cache, flushed first: its next reads
// come from the disk. Only this file's pages go; nothing else of the machine's cache.
inline void drop_cached(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Reads the file `path` once through the page cache, so that an operation that runs next
// finds it there. On a machine short of memory the copies made for the other side can
// push this side's out of the cache; a "warm" run should not then read from the disk.
inline void make_cached(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    static std::vector<char> buffer(1 << 20);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Only the data: a sparse 1 TiB image is mostly holes, which hold no pages.
    for (off_t at = ::lseek(fd, 0, SEEK_DATA); at >= 0; at = ::lseek(fd, at, SEEK_DATA)) {
        const off_t end = ::lseek(fd, at, SEEK_HOLE);
        if (end <= at)
            break;
        while (at < end) {
            const ssize_t got = ::pread(fd, buffer.data(), std::min<off_t>(end - at, buffer.size()), at);
            if (got <= 0)
                break;
            at += got;
        }
        if (at < end)
            break;
    }
    ::close(fd);
}

// Judges a volume by its file system's own checker: `checker` (a command that takes the
// image last) on the `count` sectors from `start` of `img`, copied out to a scratch file
// first unless the volume is the whole image (a checker may look at the image's end).
// The copy keeps the holes: on a 4 KiB boundary the copy's head is cut off in place
// (a huge sparse volume is not read through), elsewhere dd copies the sectors.
inline bool check_volume(const std::string& checker, const std::string& img, uint64_t start, uint64_t count)
{
    std::string target = img;
    bool ok = true;
    struct stat st {};
    const bool whole = start == 0 && ::stat(img.c_str(), &st) == 0 && uint64_t(st.st_size) == count * 512;
    if (!whole) {
        target = img + ".check";
        if (start % 8 == 0)
            ok = sh("cp --sparse=always " + img + " " + target) &&
                 (start == 0 || sh("fallocate -c -o 0 -l " + std::to_string(start * 512) + " " + target)) &&
                 sh("truncate -s " + std::to_string(count * 512) + " " + target);
        else
            ok = sh("dd if=" + img + " of=" + target + " bs=4M iflag=skip_bytes,count_bytes skip=" +
                    std::to_string(start * 512) + " count=" + std::to_string(count * 512) +
                    " conv=sparse status=none");
    }
    ok = ok && std::system((checker + " " + target + " >/dev/null 2>&1").c_str()) == 0;
    if (!whole)
        sh("rm -f " + target);
    return ok;
}

// One operation of ours against its peer, N runs in the same process: the seconds of
// each, the ratio of each pair (ours / the peer's, below 1 = ours faster) and the
// checker's verdicts on our results. The line is judged on the median ratio and on
// every run passing its checker.
class Comparison {
public:
    Comparison(std::string what, std::string peer, std::string checker)
        : what_(std::move(what)), peer_(std::move(peer)), checker_(std::move(checker))
    {
    }

    const std::string& checker() const { return checker_; }

    // One pair of runs; a negative time is a run that failed. `peerPassed` is the
    // checker's verdict on the peer's result where it is checked. `peerStopped`: the
    // peer was stopped at its bound, which stands as its time, so that the ratio of the
    // pair is the most it can be.
    void add(double ours, double peer, bool passed, bool peerPassed = true, bool peerStopped = false)
    {
        ++runs_;
        if (peerStopped) {
            ++peerStopped_;
            peerBound_ = peer;
        }
        if (ours < 0 || !passed) {
            ++failed_;
            return;
        }
        if (peer < 0 || !peerPassed) {
            ++peerFailed_;
            return;
        }
        ours_.push_back(ours);
        peer_s_.push_back(peer);
        ratio_.push_back(ours / peer);
    }

    // What each side of a cold run read from the disk, in bytes (negative: not known, or
    // no bound); the line's report then gives them, to tell a slower read pattern from a
    // slower disk.
    void read(int64_t ours, int64_t peer, int64_t bound)
    {
        if (ours < 0 || peer < 0)
            return;
        oursRead_.push_back(double(ours) / (1 << 20));
        peerRead_.push_back(double(peer) / (1 << 20));
        if (bound >= 0)
            boundRead_.push_back(double(bound) / (1 << 20));
    }

    // Ours and the bound of the same run (see Operation), where both succeeded: printed
    // beside the line, not judged.
    void bound(double ours, double bound)
    {
        if (ours < 0 || bound < 0)
            return;
        bound_.push_back(bound);
        boundRatio_.push_back(ours / bound);
    }

    // Prints the line; true when every run of ours passed its checker, every peer run
    // succeeded and the median ratio is at most 1.
    bool report() const
    {
        const bool ok = runs_ > 0 && failed_ == 0 && peerFailed_ == 0 && stats_of(ratio_).median <= 1.0;
        std::printf("%-30s ours %s s | %-10s %s s | ours/peer %s | %s %d/%d | %s\n", what_.c_str(),
                    figures(ours_, "%6.2f").c_str(), peer_.c_str(), figures(peer_s_, "%6.2f").c_str(),
                    figures(ratio_, "%4.2f").c_str(), checker_.c_str(), runs_ - failed_, runs_, ok ? "PASS" : "FAIL");
        if (!bound_.empty())
            std::printf("  bound, %s of the same bytes in one stream: %s s | ours/bound %s (not judged)\n",
                        peer_.c_str(), figures(bound_, "%6.2f").c_str(), figures(boundRatio_, "%4.2f").c_str());
        if (!oursRead_.empty())
            std::printf("  read from the disk, MiB: ours %s | %s %s%s%s\n", figures(oursRead_, "%.0f").c_str(),
                        peer_.c_str(), figures(peerRead_, "%.0f").c_str(), boundRead_.empty() ? "" : " | bound ",
                        boundRead_.empty() ? "" : figures(boundRead_, "%.0f").c_str());
        if (peerFailed_)
            std::printf("  %s failed or left an unclean result in %d runs\n", peer_.c_str(), peerFailed_);
        if (peerStopped_)
            std::printf("  %s did not finish in %.0f s in %d runs: that bound stands as its time\n", peer_.c_str(),
                        peerBound_, peerStopped_);
        return ok;
    }

    static void header()
    {
        std::printf("%-30s      min / median / max (seconds; ratio below 1: ours faster)\n", "operation");
    }

private:
    static std::string figures(const std::vector<double>& v, const char* format)
    {
        if (v.empty())
            return "-";
        const Stats s = stats_of(v);
        const std::string f = std::string(format) + " / " + format + " / " + format;
        char buf[96];
        std::snprintf(buf, sizeof buf, f.c_str(), s.min, s.median, s.max);
        return buf;
    }

    std::string what_, peer_, checker_;
    std::vector<double> ours_, peer_s_, ratio_, oursRead_, peerRead_, boundRead_, bound_, boundRatio_;
    int runs_ = 0, failed_ = 0, peerFailed_ = 0, peerStopped_ = 0;
    double peerBound_ = 0;
};

// An operation as the benchmarks time it: `ours` runs on a scratch copy of the image
// and returns its seconds (or -1); `peer` is the shell command of the peer's
// operation on another copy; `judge` checks our copy afterwards, `peerJudge` (where
// given) the peer's. An `allocated` operation works on copies with every sector
// written, and `prepare` (where given) makes what else both copies need before the
// timing, the files named after them. A `cold` operation finds none of its side's
// files in the page cache: each side's copy (and its ".dst") is dropped just before it
// runs; any other finds them all there, read once just before it runs. A `bound` (where
// given) is a shell command timed on a third copy beside the two, printed and not judged:
// dd of the same bytes in one stream, what the machine's disk or cache allows.
struct Operation {
    std::function<double(const std::string& img)> ours;
    std::function<std::string(const std::string& img)> peer;
    std::function<bool(const std::string& img)> judge;
    std::function<bool(const std::string& img)> peerJudge = {};
    bool allocated = false;
    std::function<bool(const std::string& img)> prepare = {};
    bool cold = false;
    std::function<std::string(const std::string& img)> bound = {};
};

// The judge of an operation: `checker` on the volume at [start, start + count) of our copy.
inline std::function<bool(const std::string&)> judged_by(const std::string& checker, uint64_t start, uint64_t count)
{
    return [=](const std::string& copy) { return check_volume(checker, copy, start, count); };
}

// The copy of the volume of kind `kind` at [start, start + count) to the same place of
// another image file of `dstBytes`, against dd's copy of the volume's `span` bytes (see
// data_span: the copy of the partition dd makes) to the same place, on allocated images
// as on real disks; our copy is judged by `checker` there. Its bound is dd of the
// volume's `used` bytes in one stream (what our copy carries, but not to its places). The
// destinations are named after the copies, with ".dst" appended.
inline Operation copy_to_another_file(uint64_t dstBytes, uint32_t kind, uint32_t start, uint32_t count,
                                      uint64_t used, uint64_t span, const std::string& checker,
                                      const std::function<void(OperationParams&)>& tune = {})
{
    const auto dd = [=](uint64_t bytes) {
        return [=](const std::string& b) {
            return dd_command(b, uint64_t(start) * 512, b + ".dst", uint64_t(start) * 512, bytes);
        };
    };
    Operation op{[=](const std::string& a) {
                     image_disk from, to;
                     uint64_t carried = 0;
                     if (!from.open(a, false) || !to.open(a + ".dst", true))
                         return -1.0;
                     return relocate(from, to, kind, start, count, start, count, carried, nullptr, tune);
                 },
                 dd(span),
                 [=](const std::string& a) { return check_volume(checker, a + ".dst", start, count); },
                 {},
                 true,
                 [=](const std::string& img) { return allocated_file(img + ".dst", dstBytes); }};
    op.bound = dd(used);
    return op;
}

// The move of the volume of kind `kind` at [start, start + count) of an image to sector
// `to` of the same image, on allocated images, against the correct move of its `span`
// bytes (see data_span) by dd; both results are judged by `checker`.
inline Operation move_in_place(uint32_t kind, uint32_t start, uint32_t count, uint32_t to, uint64_t span,
                               const std::string& checker, const std::function<void(OperationParams&)>& tune = {})
{
    return {[=](const std::string& a) { return relocate_in(a, kind, start, count, to, count, tune); },
            [=](const std::string& b) { return move_command(b, uint64_t(start) * 512, uint64_t(to) * 512, span); },
            judged_by(checker, to, count), judged_by(checker, to, count), true};
}

// Runs `op` `runs` times, each time on fresh copies of `pristine` (allocated where the
// operation asks for it), each made and flushed to the disk just before its side runs,
// so that the sides find the disk alike; the sides take turns at going first (ours first
// in even runs where there are two) so that none always finds the cache another left.
// `work` is the stem of the scratch copies, removed afterwards. The comparison's line is
// printed; false when it did not pass.
inline bool compare(Comparison c, int runs, const std::string& pristine, const std::string& work, const Operation& op)
{
    enum { Ours, Peer, Bound };
    const std::string files[] = {work + "-ours.img", work + "-peer.img", work + "-bound.img"};
    const int sides = op.bound ? 3 : 2;
    const auto copy = [&](const std::string& to) {
        return (op.allocated ? allocated_copy(pristine, to) : sh("cp --sparse=always " + pristine + " " + to)) &&
               (!op.prepare || op.prepare(to));
    };
    for (int run = 0; run < runs; ++run) {
        double took[] = {-1, -1, -1};
        int64_t read[] = {-1, -1, -1};
        bool passed = false, peerPassed = true, made = true;
        // Each side's copies are made just before it runs, and everything written so far
        // (the other sides' results too) is flushed first: the host of a virtual disk still
        // writes fresh copies back for a while, and a side that ran while another's copies
        // were written back read far slower than the one after it.
        for (int k = 0; k < sides; ++k) {
            const int side = (k + run) % sides;
            const std::string& mine = files[side];
            made = copy(mine) && sh("sync");
            if (!made)
                break;
            for (const std::string& f : {mine, mine + ".dst"})
                op.cold ? drop_cached(f) : make_cached(f);
            const int64_t before = disk_bytes_read(mine);
            took[side] = side == Ours ? op.ours(mine) : seconds_of(side == Peer ? op.peer(mine) : op.bound(mine));
            const int64_t after = disk_bytes_read(mine);
            read[side] = before < 0 || after < 0 ? -1 : after - before;
        }
        if (made) {
            passed = took[Ours] >= 0 && op.judge(files[Ours]);
            peerPassed = !op.peerJudge || (took[Peer] >= 0 && op.peerJudge(files[Peer]));
        }
        c.add(took[Ours], took[Peer], passed, peerPassed);
        if (op.bound)
            c.bound(took[Ours], took[Bound]);
        if (op.cold)
            c.read(read[Ours], read[Peer], read[Bound]);
        std::string scratch;
        for (const std::string& f : files)
            scratch += " " + f + " " + f + ".dst";
        sh("rm -f" + scratch);
    }
    return c.report();
}

// The rows every file-system benchmark has, for the volume of `sectors` at `start` of
// `pristine` holding `used` bytes: a copy to another image of `dstBytes` against dd's
// copy of the volume (`tune` sets the copy's parameters), and a grow by half and a
// shrink to 60 % in place against `peer` (the command it runs to resize an image to a
// number of sectors). False when a row did not pass.
inline bool compare_copy_grow_shrink(int runs, const std::string& pristine, const std::string& work, uint32_t kind,
                                     uint32_t start, uint32_t sectors, uint64_t used, uint64_t dstBytes,
                                     const std::string& checker, const char* peerName,
                                     const std::function<std::string(const std::string&, uint32_t)>& peer,
                                     const std::function<void(OperationParams&)>& tune = {})
{
    const uint32_t grown = sectors / 2 * 3, shrunk = sectors / 10 * 6;
    bool ok = compare({"copy to another disk", "dd", checker}, runs, pristine, work,
                      copy_to_another_file(dstBytes, kind, start, sectors, used, data_span(pristine, start, sectors),
                                           checker, tune));
    for (const auto& [label, size] : {std::pair<const char*, uint32_t>{"grow by half in place", grown},
                                      std::pair<const char*, uint32_t>{"shrink to 60 % in place", shrunk}}) {
        const uint32_t n = size;
        const Operation op{[&, n](const std::string& a) { return relocate_in(a, kind, start, sectors, start, n); },
                           [&, n](const std::string& b) { return peer(b, n); }, judged_by(checker, start, n)};
        ok = compare({label, peerName, checker}, runs, pristine, work, op) && ok;
    }
    return ok;
}

// The rows of compare_copy_grow_shrink for a volume at the start of `pristine`, and a
// move past its end to byte `past` of the same image (which has room for it), so that
// every used block moves, against dd's move of its data span. With `cold`, the copy and
// the move run once more from a cold page cache; with `copyOnly`, only the copy rows
// run. False when a row did not pass.
inline bool compare_rows_and_move(int runs, const std::string& pristine, const std::string& work, uint32_t kind,
                                  uint32_t sectors, uint64_t used, uint64_t past, const std::string& checker,
                                  const char* peerName,
                                  const std::function<std::string(const std::string&, uint32_t)>& peer,
                                  bool cold = false, bool copyOnly = false)
{
    const uint64_t span = data_span(pristine, 0, sectors);
    Operation copy = copy_to_another_file(uint64_t(sectors) * 512, kind, 0, sectors, used, span, checker);
    const uint32_t to = static_cast<uint32_t>(past / 512);
    Operation move = move_in_place(kind, 0, sectors, to, span, checker);
    bool ok = true;
    if (copyOnly) {
        ok = compare({"copy to another disk", "dd", checker}, runs, pristine, work, copy);
    } else {
        ok = compare_copy_grow_shrink(runs, pristine, work, kind, 0, sectors, used, uint64_t(sectors) * 512, checker,
                                      peerName, peer);
        ok = compare({"move past its end", "dd", checker}, runs, pristine, work, move) && ok;
    }
    if (cold) {
        copy.cold = move.cold = true;
        ok = compare({"copy to another disk, cold", "dd", checker}, runs, pristine, work, copy) && ok;
        if (!copyOnly)
            ok = compare({"move past its end, cold", "dd", checker}, runs, pristine, work, move) && ok;
    }
    return ok;
}

// A populated ext2 or ext3 volume: `mke2fs` (the command with its options, ending in a
// space) makes an image file `img` of `mib` MiB from a tree of 4 MiB files that fills it
// to about 90 %, and debugfs deletes every other file, so that the used blocks lie in
// holes over the whole volume. `scratch` is the stem of the tree and of the list of
// deletions, both removed afterwards. The number of files made, or 0 when a step failed.
inline uint32_t populate_ext2(const std::string& mke2fs, const std::string& img, const std::string& scratch,
                              uint32_t mib)
{
    const uint32_t files = mib * 9 / 10 / 4;
    const std::string tree = scratch + "-files", list = scratch + "-rm";
    const std::string fill = "set -e; mkdir -p " + tree + "/d; cd " + tree + "; head -c 4194304 /dev/urandom > r4; "
                             "for i in $(seq 1 " + std::to_string(files) + "); do cp r4 d/f$i; done; rm r4; "
                             "for i in $(seq 2 2 " + std::to_string(files) + "); do echo \"rm /d/f$i\"; done > " + list;
    const bool ok = sh("bash -c '" + fill + "'") &&
                    sh(mke2fs + "-d " + tree + " " + img + " " + std::to_string(mib) + "M >/dev/null 2>&1") &&
                    sh("debugfs -w -f " + list + " " + img + " >/dev/null 2>&1");
    sh("rm -rf " + tree + " " + list);
    return ok ? files : 0;
}

// resize2fs resizing the volume of image `img` to `sectors`.
inline std::string resize2fs_command(const std::string& img, uint32_t sectors)
{
    return "resize2fs -f " + img + " " + std::to_string(sectors) + "s >/dev/null 2>&1";
}

// The rows of compare_rows_and_move for the volume of `sectors` just made at the start
// of `img` (`made` false when that failed), once the image has room for the move past
// its end, on the next 4 MiB boundary 8 MiB on: 0 when every row passed, 1 when one did
// not, 2 when there was no volume. `said` tells what was made, given its used bytes;
// `cold` adds the cold rows, `copyOnly` leaves out all but the copy rows.
inline int rates_past_end(bool made, int runs, const std::string& img, const std::string& scratch, uint32_t kind,
                          uint32_t sectors, const std::string& checker, const char* peerName,
                          const std::function<std::string(const std::string&, uint32_t)>& peer,
                          const std::function<void(uint64_t)>& said, bool cold = false, bool copyOnly = false)
{
    const uint64_t past = (uint64_t(sectors) * 512 + (8u << 20)) & ~uint64_t(0x3FFFFF);
    const bool ok = made && sh("truncate -s " + std::to_string(past + uint64_t(sectors) * 512) + " " + img);
    const uint64_t used = ok ? used_bytes(img, kind, 0, sectors) : 0;
    if (!used) {
        sh("rm -f " + img);
        return 2;
    }
    said(used);
    Comparison::header();
    const int status = compare_rows_and_move(runs, img, scratch, kind, sectors, used, past, checker, peerName, peer, cold,
                                                   copyOnly)
                           ? 0
                           : 1;
    sh("rm -f " + img);
    return status;
}

// rates_past_end for an ext2 or ext3 volume of `volumeMiB` made by populate_ext2 with
// `mke2fs` in `dir`, against resize2fs and dd, judged by e2fsck -fn; the copy row alone
// with `copyOnly`.
inline int ext_rates(const std::string& dir, int runs, uint32_t volumeMiB, uint32_t kind, const std::string& mke2fs,
                     bool copyOnly = false)
{
    const char* name = kind == FS_EXT3 ? "ext3" : "ext2";
    const std::string tag = std::string(name) + "bench-" + std::to_string(getpid());
    const std::string img = dir + "/" + tag + ".img", scratch = dir + "/" + tag + "-run";
    auto t0 = clock_type::now();
    const uint32_t files = populate_ext2(mke2fs, img, scratch, volumeMiB);
    return rates_past_end(files != 0, runs, img, scratch, kind, volumeMiB * 2048, "e2fsck -fn", "resize2fs",
                          resize2fs_command, [&](uint64_t used) {
                              std::printf("populated a %u MiB %s volume (%u files of 4 MiB, every other one deleted, "
                                          "%.0f MiB used) in %.1f s; %d runs\n",
                                          volumeMiB, name, files, used / 1048576.0, seconds_since(t0), runs);
                          },
                          true, copyOnly);
}

// The peak resident size of a child process that runs `body`, in KiB, or -1 when
// `body` failed (returned false) or the child did not end normally. The child starts
// as small as this process is at the time.
inline long child_peak_kib(const std::function<bool()>& body)
{
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    rusage u{};
    if (pid < 0 || ::wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return u.ru_maxrss;
}

// The peak resident size of a shell command, in KiB (GNU time's figure, written to a
// file of its own since the command sends its own output away), or -1. With a `bound`
// (seconds, 0 for none) the command is stopped there, `stopped` says so, and the peak is
// the one it reached until then.
inline long command_peak_kib(const std::string& command, const std::string& scratch, int bound = 0,
                             bool* stopped = nullptr)
{
    const std::string out = scratch + ".time";
    long kib = -1;
    const int status =
        std::system(("/usr/bin/time -o " + out + " -f 'peak %M' " + (bound ? bounded(command, bound) : command)).c_str());
    const bool cut = bound && WIFEXITED(status) && WEXITSTATUS(status) == 124;
    if (stopped)
        *stopped = cut;
    if (status == 0 || cut) {
        // A command that exited otherwise than with 0 has a line of its own first.
        if (FILE* f = std::fopen(out.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::sscanf(line, "peak %ld", &kib) == 1)
                    break;
            std::fclose(f);
        }
    } else {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
    sh("rm -f " + out);
    return kib;
}

// Memory of a grow and a shrink of a sparse 1 TiB volume, against its peer's on the
// same volume. `make` (a shell command) writes a volume of `volume` sectors at sector
// `start` of `img`, an image of `start` + `image` sectors; it is grown to `image` sectors and then,
// from a fresh copy, shrunk by 64 MiB, by ours and by the peer (`peer` gives the shell
// command that resizes a copy to a number of sectors). Each operation of ours runs in a
// child process of its own, whose peak resident size is printed beside the peer's and
// judged against `boundKiB`. A `peerSeconds` other than 0 stops the peer there. 0 when
// every operation of ours passed and held the bound, 1 when one failed, 2 when the volume
// could not be made.
inline int sparse_memory(const std::string& img, const std::string& make, uint32_t start, uint32_t volume,
                         uint32_t image, uint32_t kind, const char* name, long boundKiB,
                         const std::function<std::string(const std::string& img, uint32_t sectors)>& peer,
                         const std::string& checker, int peerSeconds = 0)
{
    auto t0 = clock_type::now();
    if (!sh("truncate -s " + std::to_string((uint64_t(start) + image) * 512) + " " + img) || !sh(make)) {
        sh("rm -f " + img);
        return 2;
    }
    std::printf("made a sparse %s volume of %.1f GiB in %.1f s\n", name, volume / 2097152.0, seconds_since(t0));
    const std::string work = img + ".work";
    struct Step {
        const char* what;
        uint32_t from, to;
    };
    int status = 0;
    for (const Step step : {Step{"grow to 1 TiB", volume, image}, Step{"shrink by 64 MiB", volume, volume - 131072}}) {
        double seconds = -1, peerTook = -1;
        bool passed = false, peerStopped = false;
        long ours = -1, theirs = -1;
        if (sh("cp --sparse=always " + img + " " + work)) {
            t0 = clock_type::now();
            ours = child_peak_kib([&] { return relocate_in(work, kind, start, step.from, start, step.to) >= 0; });
            seconds = seconds_since(t0);
            passed = ours >= 0 && check_volume(checker, work, start, step.to);
        }
        sh("rm -f " + work);
        if (sh("cp --sparse=always " + img + " " + work)) {
            t0 = clock_type::now();
            theirs = command_peak_kib(peer(work, step.to), work, peerSeconds, &peerStopped);
            peerTook = seconds_since(t0);
        }
        sh("rm -f " + work);
        const bool ok = passed && ours <= boundKiB;
        std::printf("%s %-16s peak resident ours %7ld KiB (bound %ld), peer %7ld KiB | ours %.1f s, peer %.1f s | "
                    "%s %s | %s\n",
                    name, step.what, ours, boundKiB, theirs, seconds, peerTook, checker.c_str(),
                    passed ? "clean" : "FAILED", ok ? "PASS" : "FAIL");
        if (peerStopped) {
            const std::string command = peer(work, step.to);
            std::printf("  %s did not finish in %d s: its peak is the one it reached until then\n",
                        command.substr(0, command.find(' ')).c_str(), peerSeconds);
        }
        if (!ok)
            status = 1;
    }
    sh("rm -f " + img);
    return status;
}

} // namespace bench
