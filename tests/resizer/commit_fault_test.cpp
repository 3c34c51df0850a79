// A disk that stops taking writes in the middle of a commit: for FAT12, FAT16 and FAT32
// shrinks (to the least size too), grows where the volume lies (into other cluster sizes
// and FAT16 into FAT32 too), overlapping moves (by a few sectors, a cluster, or a little
// more than the tables) and copies to another disk; NTFS shrinks (to the least size
// too), a grow, overlapping moves either way (by whole clusters, by an odd number of
// sectors and by less than a cluster) and a copy to another disk; ext3 shrinks (to ext2
// and to the least size too), moves either way (by one block, by whole groups, by whole
// cylinders off the block grid, to ext2)
// and grows (where they lie, into larger tables, to ext2, and moved), in 1 KiB and 4 KiB
// blocks and without sparse superblocks, and ext2 moves left and grows (to ext3 too);
// ReiserFS shrinks (to the least size too), a grow, moves either way and a copy. Each
// runs on a volume made by the real mkfs and filled by the real tools (MB-sized files, a
// deep directory, long names). The operation runs once to learn its writes, then again
// from the same image for every failure point: the disk stops before each write request
// in turn, and inside requests (a torn write: the first sector of every request of more
// than one sector lands, and half of every request of more than 64). Each point must be
// reported as a failure (and as having touched the partition once a sector landed), and
// the volume's place must be readable by its own checker, or repaired by it, with every
// file's bytes: the old place, or, once the operation has put the new volume in place,
// the new one.
//
// Points are sampled where there are too many: at most `maxPoints` (or the case's own
// bound), the first 10 always, the rest spread evenly over the remaining ones;
// QV_SWEEP_EVERY_POINT=1 tries them all (slow: minutes a case), QV_SWEEP_STRIDE=N the
// first 10 and every N-th after them. QV_SWEEP_VERBOSE=1 in the environment lists the
// run's write requests and the checkers' whole reports; QV_SWEEP_TAIL=1 with it shows the
// end of a long report instead of its start. QV_SWEEP_TRACE=1 lists every transfer (reads
// and writes, in order) of the run that learns the writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fnmatch.h>

#include "fat_volume.h"
#include "image_disk.h"
#include "ntfs_pieces.h"
#include "ntfs_tools.h"
#include "ntfs_volume.h"
#include "reiserfs_fixture.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "tests/fixture/image.h"
#include "tests/resizer/place_record.h"

namespace {

std::string q(const std::string& s) { return fixture::sh_quote(s); }

constexpr uint32_t MIB = 2048; // sectors
constexpr size_t maxPoints = 20;
// The bound of a case whose every failure point is tried.
constexpr size_t everyPoint = SIZE_MAX;
using fatvolume::mtools;
// What the NTFS rows run: ntfs-3g's tools.
const std::vector<const char*> ntfsTools{"mkntfs", "ntfscp", "ntfsls", "ntfscat", "ntfsfix", "ntfstruncate", "ntfsinfo"};

// The operation of a case: the volume at [start, start + sectors) of the image becomes
// the one at [newStart, newStart + newSectors), of the same image or, for a copy, of a
// second, empty one.
struct placement {
    uint32_t kind = 0;
    uint32_t start = 0, sectors = 0;
    uint32_t newStart = 0, newSectors = 0;
    bool otherDisk = false;
    uint32_t newKind = 0; // the kind the volume becomes; 0: its own
    // The FAT32 layout exactly as planned, as the engine asks for a least size.
    bool exactLayout = false;
    uint32_t newCluster = 0; // FAT: the new cluster size; 0: the planner's choice
    bool overlaps() const { return !otherDisk && newStart < start + sectors && start < newStart + newSectors; }
};

enum class verdict { Clean, Repaired, Lost };

// What a case provides: the populated image with the tree it holds (every file's bytes
// as they must read back), and the checker's judgement of one place.
struct sweep_case {
    const char* name;
    std::vector<const char*> tools;
    // Makes `image` and the reference `tree`; returns what failed, or "".
    std::string (*make)(const std::string& work, const std::string& image, const std::string& tree, placement& p);
    // Judges the volume extracted to `part` against `tree`; says why when it is not clean.
    verdict (*judge)(const std::string& work, const std::string& part, const std::string& tree, std::string& why);
    // Failure points tried at most, for a case whose few writes all matter.
    size_t points = maxPoints;
    // Planning refuses the operation, and the commit refuses it the same way before any
    // write: no order keeps the old place whole until the new one stands, or the check
    // finds the volume damaged.
    bool refusedAtPlan = false;
};
void PrintTo(const sweep_case& c, std::ostream* os) { *os << c.name; }

// The least size planning gives the volume `p` places where it lies, as the engine asks
// for it (at exactly that place where `p.exactLayout`), into `p.newSectors`; says what
// failed, or "".
std::string plan_least(const std::string& image, placement& p)
{
    testdisk::image_disk disk(image);
    PartitionInfo source = place_record(&disk, p.start, p.sectors, p.kind, false);
    if (ErrorRecord* e = FullCheckPartition(&source))
        return std::string("the check: ") + e->text();
    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = p.kind;
    params.exactLayout = p.exactLayout ? 1 : 0;
    params.minimumSize = 1;
    PartitionInfo least = source;
    if (ErrorRecord* e = PlanLayoutFromInfo(&least, &source, &params))
        return std::string("no least size: ") + e->text();
    p.newSectors = least.fsSectors;
    return "";
}

// The tree of a case: three MB-sized files, small ones, a directory 14 deep and long
// names (`deep` = 0 leaves the directories out, for volumes the tools fill file by file).
std::string make_tree(const std::string& tree, int deep)
{
    std::string t = q(tree);
    std::string script = "set -e; rm -rf " + t + "; mkdir -p " + t + "; cd " + t + "; " +
                         "head -c 1500000 /dev/urandom > mega_one.bin; head -c 2200000 /dev/urandom > mega_two.bin; "
                         "head -c 1048577 /dev/urandom > 'A rather long file name that keeps going on.data'; "
                         "for i in $(seq 1 12); do head -c $((i * 3001)) /dev/urandom > small_$i.bin; done; ";
    if (deep) {
        std::string d = "deep";
        for (int i = 1; i < deep; ++i)
            d += "/level" + std::to_string(i);
        script += "mkdir -p " + d + "; head -c 70000 /dev/urandom > " + d + "/leaf.bin; ";
        script += "mkdir 'Long Directory Name With Spaces'; for i in $(seq 1 40); do echo $i > "
                  "'Long Directory Name With Spaces/entry with a long name '$i'.text'; done; ";
    }
    auto r = fixture::run("bash -c " + q(script) + " 2>&1");
    return r.ok() ? "" : r.out;
}

// Makes `path` an empty directory, for what a judge reads out of a volume; done here
// rather than by a shell, as the judges ask for one at every failure point.
bool empty_dir(const std::string& path)
{
    std::error_code e;
    std::filesystem::remove_all(path, e);
    return !e && std::filesystem::create_directory(path, e);
}

// Copies [start, start + sectors) of `image` to `part`.
bool extract(const std::string& image, uint32_t start, uint32_t sectors, const std::string& part)
{
    return ntfstools::extract_volume(image, start, sectors, part);
}

// Puts `volume` at sector `start` of a new image of `total` sectors.
bool place(const std::string& volume, const std::string& image, uint32_t start, uint32_t total)
{
    return ntfstools::place_volume(volume, image, start, total - start);
}

// ---- FAT32 -------------------------------------------------------------------------

// A volume made by `mkfs` (mkfs.fat's options) of `size` sectors and filled with the tree:
// small files first and every other one deleted, so that the large ones fragment. A
// filling of `filler` bytes written before the tree and deleted after it leaves the
// tree's clusters high in the volume, where a shrink must move them.
std::string make_fat_volume(const std::string& vol, const std::string& tree, const std::string& mkfs, uint32_t size,
                            uint32_t filler = 0)
{
    std::string failed = make_tree(tree, 14);
    if (!failed.empty())
        return failed;
    fixture::make_image(vol, size);
    auto r = fixture::run("mkfs.fat " + mkfs + " -n FAULTVOL " + q(vol) + " >/dev/null 2>&1");
    if (!r.ok())
        return "mkfs.fat failed";
    const std::string at = " -i " + q(vol) + " ";
    std::string script = "set -e; cd " + q(tree) + "; ";
    if (filler)
        script += "head -c " + std::to_string(filler) + " /dev/zero > ../filler.bin; " + mtools + "mcopy" + at +
                  "../filler.bin ::/; rm ../filler.bin; ";
    script += mtools + "mcopy -s" + at + " small_* deep 'Long Directory Name With Spaces' ::/; for i in $(seq 2 2 12); do " +
              mtools + "mdel" + at + "::/small_$i.bin; done; " + mtools + "mcopy" + at +
              " mega_* 'A rather long file name that keeps going on.data' ::/";
    if (filler)
        script += "; " + mtools + "mdel" + at + "::/filler.bin";
    r = fixture::run("bash -c " + q(script) + " 2>&1");
    if (!r.ok())
        return r.out;
    for (int i = 2; i <= 12; i += 2)
        std::remove((tree + "/small_" + std::to_string(i) + ".bin").c_str());
    return "";
}

// Makes the FAT volume of `p` and puts it at p.start of an image that holds both places.
std::string make_fat_case(const std::string& work, const std::string& image, const std::string& tree,
                          const placement& p, const std::string& mkfs, uint32_t filler = 0)
{
    const std::string vol = work + "/fatvol.img";
    std::string failed = make_fat_volume(vol, tree, mkfs, p.sectors, filler);
    if (!failed.empty())
        return failed;
    if (!place(vol, image, p.start, std::max(p.start + p.sectors, p.newStart + p.newSectors)))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

std::string make_fat32_shrink(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 140000, 2048, 90000};
    return make_fat_case(work, image, tree, p, "-F 32 -s 1");
}

// Moves over the volume's own place by an odd number of sectors, so that no cluster of
// the old volume lies where the new one needs it.
constexpr uint32_t fatShift = 3001;

std::string make_fat16_move_right(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 16 * MIB, 2048 + fatShift, 16 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 4");
}

std::string make_fat16_move_left(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048 + fatShift, 16 * MIB, 2048, 16 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 4");
}

std::string make_fat32_move_right(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 140000, 2048 + fatShift, 140000};
    return make_fat_case(work, image, tree, p, "-F 32 -s 2");
}

std::string make_fat32_move_left(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048 + fatShift, 140000, 2048, 140000};
    return make_fat_case(work, image, tree, p, "-F 32 -s 2");
}

// Moves over the volume's own place by a few sectors, where the old and the new boot
// sectors, tables and root overlap: by `shift` sectors (negative: left), or, with `past`,
// by the old volume's boot sectors, tables and root and `shift` sectors more, so that
// the new ones lie on the old volume's first clusters only. The files lie low, where
// mkfs.fat's first clusters are.
std::string make_fat_move_by(const std::string& work, const std::string& image, const std::string& tree, placement& p,
                             const std::string& mkfs, uint32_t size, int32_t shift, bool past = false)
{
    const std::string vol = work + "/fatvol.img";
    std::string failed = make_fat_volume(vol, tree, mkfs, size);
    if (!failed.empty())
        return failed;
    uint32_t by = static_cast<uint32_t>(std::abs(shift));
    if (past) {
        const auto boot = fixture::read_bytes(vol, 0, 512);
        auto field = [&](size_t at, size_t bytes) {
            uint32_t v = 0;
            for (size_t k = bytes; k > 0; --k)
                v = v << 8 | boot[at + k - 1];
            return v;
        };
        const uint32_t fat = field(22, 2) ? field(22, 2) : field(36, 4);
        by += field(14, 2) + boot[16] * fat + (field(17, 2) + 15) / 16;
    }
    const uint32_t kind = fatvolume::kind_of_mkfs(mkfs), low = 2048, high = low + by;
    p = shift < 0 ? placement{kind, high, size, low, size} : placement{kind, low, size, high, size};
    if (!place(vol, image, p.start, high + size))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

// The shapes of a small move for each kind: FAT12 in 8-sector clusters, FAT16 in
// 4-sector ones and FAT32 in 4-sector ones (the least cluster count FAT32 allows). Each
// keeps its cluster size, and so the size of its tables, as the engine plans a move of a
// volume whose cluster size is already the planner's choice: FAT12/16 aligned to the old
// clusters, FAT32 in its exact layout.
enum class small_move { OneSector, ThreeSectors, OneCluster, PastTheMetadata };

template <uint32_t Bits, int Direction, small_move Shape>
std::string make_fat_small_move(const std::string& work, const std::string& image, const std::string& tree,
                                placement& p)
{
    const char* mkfs = Bits == 12 ? "-F 12 -s 8" : Bits == 16 ? "-F 16 -s 4" : "-F 32 -s 4";
    const uint32_t size = Bits == 12 ? 12 * MIB : Bits == 16 ? 16 * MIB : 270000;
    const int32_t cluster = Bits == 12 ? 8 : 4;
    const int32_t shift = Shape == small_move::OneSector      ? 1
                          : Shape == small_move::ThreeSectors ? 3
                          : Shape == small_move::OneCluster   ? cluster
                                                              : 3;
    std::string failed =
        make_fat_move_by(work, image, tree, p, mkfs, size, Direction * shift, Shape == small_move::PastTheMetadata);
    p.newCluster = static_cast<uint32_t>(cluster);
    p.exactLayout = Bits == 32;
    return failed;
}

// FAT12/16 volumes whose files lie high (a filling went first) shrunk below them, into
// 1-sector clusters: the new tables are larger and fall on the old tables and root. The
// FAT16 volume's new last table and root land on clusters the old volume left free.
std::string make_fat16_shrink(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 16 * MIB, 2048, 12 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 4", 8000000);
}

std::string make_fat12_shrink(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 12 * MIB, 2048, 7 * MIB};
    return make_fat_case(work, image, tree, p, "-F 12 -s 8", 5000000);
}

// The same shrink with the files low, where mkfs.fat's first clusters lie: the old
// clusters under the new tables and root move aside first, and most data stays where it is.
std::string make_fat12_shrink_low(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 12 * MIB, 2048, 7 * MIB};
    return make_fat_case(work, image, tree, p, "-F 12 -s 8");
}

// The FAT12 and FAT16 shrinks of volumes with a single table: the new table covers the
// old table and root, and no spare copy's place is left for a table of its own. The
// FAT12 volume keeps its data area.
std::string make_fat12_shrink_one_fat(const std::string& work, const std::string& image, const std::string& tree,
                                      placement& p)
{
    p = {FS_FAT16, 2048, 12 * MIB, 2048, 7 * MIB};
    return make_fat_case(work, image, tree, p, "-F 12 -s 8 -f 1", 5000000);
}

std::string make_fat16_shrink_one_fat(const std::string& work, const std::string& image, const std::string& tree,
                                      placement& p)
{
    p = {FS_FAT16, 2048, 16 * MIB, 2048, 12 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 4 -f 1", 8000000);
}

// The FAT12 shrink with a root of 1024 entries: the old root ends close before the new
// one, so that a table of the clusters the data reaches does not fit in between.
std::string make_fat12_shrink_large_root(const std::string& work, const std::string& image, const std::string& tree,
                                         placement& p)
{
    p = {FS_FAT16, 2048, 12 * MIB, 2048, 7 * MIB};
    return make_fat_case(work, image, tree, p, "-F 12 -s 8 -r 1024", 5000000);
}

// Volumes in the shapes of the least-size suite, shrunk where they lie to the least size
// the plan gives (as the engine asks for it): the smallest with an order of the writes
// that keeps the files at every stop.
std::string make_fat_least(const std::string& work, const std::string& image, const std::string& tree, placement& p,
                           const char* mkfs, uint32_t sectors, const char* fill)
{
    const std::string vol = work + "/fatvol.img";
    std::string failed = fatvolume::make_filled_volume(vol, sectors, mkfs, tree, fill);
    if (!failed.empty())
        return failed;
    const uint32_t kind = fatvolume::kind_of_mkfs(mkfs);
    if (!place(vol, image, MIB, MIB + sectors))
        return "cannot place the volume";
    std::remove(vol.c_str());
    testdisk::image_disk disk(image);
    PartitionInfo source, least;
    OperationParams params;
    if (ErrorRecord* e = fatvolume::plan_least(&disk, MIB, sectors, kind, source, params, least))
        return std::string("no least size: ") + e->text();
    p = {kind, MIB, sectors, MIB, least.fsSectors};
    p.exactLayout = params.exactLayout;
    std::cout << "least size: " << least.fsSectors << " of " << sectors << " sectors\n";
    return "";
}

std::string make_fat16_least_directories(const std::string& work, const std::string& image, const std::string& tree,
                                         placement& p)
{
    return make_fat_least(work, image, tree, p, "-F 16 -s 4", 16 * MIB, DIRECTORIES(80) COPY_ALL);
}

std::string make_fat12_least_directories(const std::string& work, const std::string& image, const std::string& tree,
                                         placement& p)
{
    return make_fat_least(work, image, tree, p, "-F 12 -s 8", 8 * MIB, DIRECTORIES(60) COPY_ALL);
}

std::string make_fat32_least_directories(const std::string& work, const std::string& image, const std::string& tree,
                                         placement& p)
{
    return make_fat_least(work, image, tree, p, "-F 32 -s 2", 140000, DIRECTORIES(40) COPY_ALL);
}

// Full, near the FAT12/16 cluster limit: no cluster is free, so its least keeps them all.
std::string make_fat16_least_full(const std::string& work, const std::string& image, const std::string& tree,
                                  placement& p)
{
    return make_fat_least(work, image, tree, p, "-F 16 -s 1 -r 512", 4160,
                          "mkdir d; cd d; " SMALL_FILES(100, 12000) "cd ..; " COPY_ALL FILL_UP);
}

// Shrinks and moves into clusters of one sector, whose tables grow past the old
// metadata over the old volume's first clusters, which must move out of the way first.
// The FAT16 volume keeps its files low, where mkfs.fat's first clusters lie, and is shrunk
// to 16 MiB, or moved left by less than its tables' size; the FAT12 one becomes FAT16.
std::string make_fat16_shrink_across_table_step(const std::string& work, const std::string& image,
                                                const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 40 * MIB, 2048, 16 * MIB};
    p.newCluster = 1;
    return make_fat_case(work, image, tree, p, "-F 16 -s 8");
}

// Shrunk to 6 MiB, the data reaches past what an interim table before the new root can
// describe: with one-sector clusters no order keeps the files; the planner's own choice
// keeps the source's cluster size and data area.
std::string make_fat16_shrink_nearly_full_across_table_step(const std::string& work, const std::string& image,
                                                            const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 40 * MIB, 2048, 6 * MIB};
    p.newCluster = 1;
    return make_fat_case(work, image, tree, p, "-F 16 -s 8");
}

std::string make_fat16_shrink_nearly_full(const std::string& work, const std::string& image, const std::string& tree,
                                          placement& p)
{
    p = {FS_FAT16, 2048, 40 * MIB, 2048, 6 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 8");
}

// The same with a single table: the narrower tables that keeping the data area would
// put past the old first copy have no such place, and planning and the commit refuse it.
std::string make_fat16_shrink_nearly_full_one_fat(const std::string& work, const std::string& image,
                                                  const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 40 * MIB, 2048, 6 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 8 -f 1");
}

std::string make_fat16_move_left_into_small_clusters(const std::string& work, const std::string& image,
                                                     const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048 + 100, 16 * MIB, 2048, 16 * MIB};
    p.newCluster = 1;
    return make_fat_case(work, image, tree, p, "-F 16 -s 4");
}

std::string make_fat12_move_left_into_small_clusters(const std::string& work, const std::string& image,
                                                     const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048 + 50, 12 * MIB, 2048, 12 * MIB};
    p.newCluster = 1;
    return make_fat_case(work, image, tree, p, "-F 12 -s 8");
}

// Grows where the volume lies, its files low, where mkfs.fat's first clusters are: the
// longer tables take the old volume's first clusters, which must move out before the
// new tables land. The FAT16 and FAT32 volumes keep their cluster size; the FAT12 one
// too, where the tables mkfs.fat gave it describe the larger count. Grown by the
// planner's own choice, the FAT12 volume becomes FAT16 in one-sector clusters, the
// FAT16 one takes two-sector clusters, and a FAT16 volume grown into FAT32 takes
// two-sector clusters and a root chain. Where the tables reach far, a filling deleted
// after the tree went in takes most of the clusters they cover, so that only the first
// few of the tree's lie under them: each moves in several writes, which the sweep
// tries one by one.
std::string make_fat12_grow(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 12 * MIB, 2048, 15 * MIB};
    p.newCluster = 8;
    return make_fat_case(work, image, tree, p, "-F 12 -s 8");
}

std::string make_fat16_grow(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 16 * MIB, 2048, 24 * MIB};
    p.newCluster = 4;
    return make_fat_case(work, image, tree, p, "-F 16 -s 4");
}

std::string make_fat32_grow(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 140000, 2048, 200000};
    p.newCluster = 2;
    return make_fat_case(work, image, tree, p, "-F 32 -s 2", 222 * 1024);
}

// By a hundred clusters: the tables mkfs.fat rounded up already describe them, and the
// planner's would be shorter, starting the data area before the old one.
std::string make_fat32_grow_by_few_clusters(const std::string& work, const std::string& image,
                                            const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 140000, 2048, 140200};
    return make_fat_case(work, image, tree, p, "-F 32 -s 2");
}

// The same with more reserved sectors than the planner's own, as mkfs.fat also gives
// where it aligns the data area with large clusters.
std::string make_fat32_grow_by_few_clusters_with_more_reserved(const std::string& work, const std::string& image,
                                                               const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 140000, 2048, 140200};
    return make_fat_case(work, image, tree, p, "-F 32 -s 2 -R 40");
}

// Tables that reach past what a boot sector can count as reserved (8.5 million clusters
// of one sector, in a sparse image), grown in that cluster size by more clusters than
// they describe.
std::string make_fat32_grow_past_reserved_reach(const std::string& work, const std::string& image,
                                                const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 8650000, 2048, 8650100};
    p.newCluster = 1;
    return make_fat_case(work, image, tree, p, "-F 32 -s 1");
}

// Grown in one-sector clusters past 64 times its size: the new tables are longer than
// the whole old volume, so no old cluster under them has anywhere to go inside it.
std::string make_fat32_grow_past_the_old_volume(const std::string& work, const std::string& image,
                                                const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 70000, 2048, 4700000};
    p.newCluster = 1;
    return make_fat_case(work, image, tree, p, "-F 32 -s 1");
}

// The same with the files high in the old volume, where the new last table goes: no
// one table of the new ones finds a place the old volume leaves alone, only the new
// first table's head does.
std::string make_fat32_grow_past_the_old_volume_files_high(const std::string& work, const std::string& image,
                                                           const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 70000, 2048, 4700000};
    p.newCluster = 1;
    return make_fat_case(work, image, tree, p, "-F 32 -s 1", 25u << 20);
}

std::string make_fat12_grow_into_fat16(const std::string& work, const std::string& image, const std::string& tree,
                                       placement& p)
{
    p = {FS_FAT16, 2048, 12 * MIB, 2048, 24 * MIB};
    return make_fat_case(work, image, tree, p, "-F 12 -s 8", 36 * 4096);
}

std::string make_fat16_grow_into_smaller_clusters(const std::string& work, const std::string& image,
                                                  const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 16 * MIB, 2048, 32 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 4", 40 * 2048);
}

// Past what 4-sector clusters can count (65518 of them), the planner's own choice
// merges pairs of clusters: tables of other cluster numbers, here shorter than the old
// ones, which the new last copy and root could only land on.
std::string make_fat16_grow_into_larger_clusters(const std::string& work, const std::string& image,
                                                 const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 100 * MIB, 2048, 133 * MIB};
    return make_fat_case(work, image, tree, p, "-F 16 -s 4");
}

std::string make_fat16_grow_into_fat32(const std::string& work, const std::string& image, const std::string& tree,
                                       placement& p)
{
    p = {FS_FAT16, 2048, 16 * MIB, 2048, 140000};
    p.newKind = FS_FAT32;
    return make_fat_case(work, image, tree, p, "-F 16 -s 4", 245 * 2048);
}

// Copies to a second disk, at another start, as the planner lays them out: the source
// disk is only read.
std::string make_fat32_copy(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT32, 2048, 140000, 4096, 140000, true};
    return make_fat_case(work, image, tree, p, "-F 32 -s 2");
}

std::string make_fat16_copy(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_FAT16, 2048, 16 * MIB, 4096, 16 * MIB, true};
    return make_fat_case(work, image, tree, p, "-F 16 -s 4");
}

// What a checker saves of clusters no file names (lost+found, fsck.fat's FSCKnnnn.REC in
// the root) is not part of the tree: every file of the tree must still be there, whole,
// and nothing else. Compared here, as diff -r -x would, rather than by a process at every
// failure point; a name that is a file on one side must be one on the other, read
// through a link as diff reads it.
bool same_tree(const std::string& tree, const std::string& out, std::string& why)
{
    namespace fs = std::filesystem;
    auto names = [](const std::string& dir, std::set<std::string>& found) {
        std::error_code e;
        for (fs::directory_iterator i(dir, e), end; !e && i != end; i.increment(e)) {
            const std::string n = i->path().filename().string();
            if (::fnmatch("lost+found", n.c_str(), 0) != 0 && ::fnmatch("FSCK[0-9][0-9][0-9][0-9].REC", n.c_str(), 0) != 0)
                found.insert(n);
        }
        return !e;
    };
    std::set<std::string> want, got;
    if (!names(tree, want) || !names(out, got)) {
        why += "cannot list " + out + "\n";
        return false;
    }
    bool same = true;
    for (const std::string& n : want)
        if (!got.count(n)) {
            why += "Only in " + tree + ": " + n + "\n";
            same = false;
        }
    for (const std::string& n : got)
        if (!want.count(n)) {
            why += "Only in " + out + ": " + n + "\n";
            same = false;
        }
    for (const std::string& n : want) {
        if (!got.count(n))
            continue;
        const std::string a = tree + "/" + n, b = out + "/" + n;
        std::error_code e;
        if (fs::is_directory(a, e) && fs::is_directory(b, e)) {
            same = same_tree(a, b, why) && same;
        } else if (!fs::is_regular_file(a, e) || !fs::is_regular_file(b, e) || !fixture::same_file(a, b)) {
            why += "Files " + a + " and " + b + " differ\n";
            same = false;
        }
    }
    return same;
}

verdict judge_fat(const std::string& work, const std::string& part, const std::string& tree, std::string& why)
{
    verdict v = verdict::Clean;
    // fsck.fat can loop for ever on some damaged tables: a check that does not end in a
    // minute counts as a failed one.
    auto first = fixture::run("timeout 60 fsck.fat -n " + q(part) + " 2>&1");
    if (!first.ok()) {
        v = verdict::Repaired;
        why = first.out;
        for (int round = 0; round < 2; ++round)
            fixture::run("timeout 60 fsck.fat -a -w " + q(part) + " >/dev/null 2>&1");
        auto again = fixture::run("timeout 60 fsck.fat -n " + q(part) + " 2>&1");
        if (!again.ok()) {
            why += "not repaired:\n" + again.out;
            return verdict::Lost;
        }
    }
    const std::string out = work + "/out";
    if (!empty_dir(out))
        return verdict::Lost;
    auto r = fixture::run(mtools + "mcopy -s -n -i " + q(part) + " ::/ " + q(out) + "/ 2>&1");
    if (!r.ok()) {
        why += r.out;
        return verdict::Lost;
    }
    return same_tree(tree, out, why) ? v : verdict::Lost;
}

// ---- NTFS --------------------------------------------------------------------------

// The files of the NTFS tree (ntfscp writes files, not directories): each read back by
// ntfscat, the way the volume's own library reads it, into `work`/out in one shell (a
// sweep asks this at every failure point), and compared with the tree's own.
bool ntfs_files_intact(const std::string& work, const std::string& part, const std::string& tree, std::string& why)
{
    const std::string out = work + "/out";
    if (!empty_dir(out))
        return false;
    const auto names = fixture::run("cd " + q(tree) + " && for n in *; do printf '%s\\n' \"$n\"; ntfscat -f " + q(part) +
                                    " \"/$n\" > " + q(out) + "/\"$n\" 2>/dev/null || :; done");
    std::istringstream listed(names.out);
    bool ok = names.ok();
    for (std::string name; std::getline(listed, name);) {
        if (!fixture::same_file(out + "/" + name, tree + "/" + name)) {
            why += name + " differs\n";
            ok = false;
        }
    }
    return ok;
}

// The first cluster of the data of record `inode` on `vol`, or -1.
long first_cluster(const std::string& vol, uint32_t inode)
{
    auto info = fixture::run("ntfsinfo -i " + std::to_string(inode) + " -v " + q(vol) + " 2>/dev/null").out;
    std::smatch m;
    if (!inode || !std::regex_search(info, m, std::regex(R"(Runlist:[^\n]*\n\s*0x[0-9a-fA-F]+\s+0x([0-9a-fA-F]+))")))
        return -1;
    return std::stol(m[1], nullptr, 16);
}

// Where a volume's files lie: beyond its first half, or below the mirror and the log that
// mkntfs puts in its middle, or in its last quarter.
enum class files_lie { high, low, last };

// A 64 MiB volume whose files lie where `where` says: a filling written first (of the
// volume's first half, or of what lies behind the log) and emptied after the files went
// in behind it.
std::string make_ntfs_volume(const std::string& work, const std::string& vol, const std::string& tree, uint32_t size,
                             files_lie where = files_lie::high)
{
    std::string failed = make_tree(tree, 0);
    if (!failed.empty())
        return failed;
    fixture::make_image(vol, size);
    if (!fixture::run("mkntfs -F -Q -q -c 4096 " + q(vol) + " >/dev/null 2>&1").ok())
        return "mkntfs failed";
    const std::string zeros = work + "/zeros";
    fixture::run("head -c 1000000 /dev/zero > " + q(zeros));
    // A filling of 34 MB; for files that lie low, one of the whole volume (ntfs-3g takes
    // clusters behind the log and at the start by turns), emptied at the start first.
    auto fill = [&](int i) { return "/fill" + std::to_string(i); };
    const bool low = where == files_lie::low;
    int fills = 0;
    while (fills < (low ? 80 : where == files_lie::last ? 46 : 34) &&
           fixture::run("ntfscp -f " + q(vol) + " " + q(zeros) + " " + fill(fills) + " >/dev/null 2>&1").ok())
        ++fills;
    // The fillings keep their records while the tree goes in: listed once, not looked up
    // by a process each.
    const std::map<std::string, uint32_t> inodes = ntfstools::root_inodes(vol);
    auto inode = [&](int i) {
        auto found = inodes.find(fill(i).substr(1));
        return found == inodes.end() ? 0u : found->second;
    };
    auto empty = [&](int i) {
        fixture::write_text_file(tree + fill(i), "");
        return inode(i) &&
               fixture::run("ntfstruncate " + q(vol) + " " + std::to_string(inode(i)) + " 0 >/dev/null 2>&1").ok();
    };
    if (low && inode(fills))
        ++fills; // the one that did not fit
    std::vector<bool> emptied(fills, false);
    for (int i = 0; low && i < fills; ++i)
        if (first_cluster(vol, inode(i)) < static_cast<long>(size / 8 / 2)) {
            if (!empty(i))
                return "cannot empty a filling";
            emptied[i] = true;
        }
    auto listing = fixture::run("cd " + q(tree) + " && ls -1 | grep -v '^fill'");
    std::istringstream names(listing.out);
    for (std::string name; std::getline(names, name);)
        if (!fixture::run("ntfscp -f " + q(vol) + " " + q(tree + "/" + name) + " " + q("/" + name) + " >/dev/null 2>&1").ok())
            return "ntfscp " + name + " failed";
    for (int i = 0; i < fills; ++i)
        if (!emptied[i] && !empty(i))
            return "cannot empty a filling";
    return "";
}

// Makes the volume of `p` at its place, in an image that holds its new place too.
std::string make_ntfs_case(const std::string& work, const std::string& image, const std::string& tree,
                           const placement& p, files_lie where = files_lie::high)
{
    const std::string vol = work + "/ntfsvol.img";
    std::string failed = make_ntfs_volume(work, vol, tree, p.sectors, where);
    if (!failed.empty())
        return failed;
    if (!place(vol, image, p.start, std::max(p.start + p.sectors, p.newStart + p.newSectors)))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

std::string make_ntfs_shrink(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 2048, 48 * MIB};
    return make_ntfs_case(work, image, tree, p);
}

// A shrink that moves little but the log and the bitmap: the files lie low, the new end
// still holds the mirror and the old log, and the new log takes the old one's place, so
// that the first writes land on the log the old volume opens with.
std::string make_ntfs_log_shrink(const std::string& work, const std::string& image, const std::string& tree,
                                 placement& p)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 2048, 40 * MIB};
    return make_ntfs_case(work, image, tree, p, files_lie::low);
}

// A shrink below the mirror and the log that mkntfs puts in the volume's middle: the
// mirror moves.
std::string make_ntfs_mirror_shrink(const std::string& work, const std::string& image, const std::string& tree,
                                    placement& p)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 2048, 24 * MIB};
    return make_ntfs_case(work, image, tree, p);
}

// The same shrink of a volume made smaller than its partition: its backup boot sector
// lies in the partition's middle, where ntfsfix, which takes the partition's last
// sector, does not look for it.
std::string make_ntfs_mirror_shrink_small_volume(const std::string& work, const std::string& image,
                                                 const std::string& tree, placement& p)
{
    p = {FS_NTFS, 2048, 72 * MIB, 2048, 24 * MIB};
    const std::string vol = work + "/ntfsvol.img";
    std::string failed = make_ntfs_volume(work, vol, tree, 64 * MIB + 7);
    if (!failed.empty())
        return failed;
    if (!place(vol, image, p.start, p.start + p.sectors))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

// The same shrink of a volume whose backup boot sector is lost (zeroed): ntfsfix calls it
// damaged, and the check refuses it before any write.
std::string make_ntfs_mirror_shrink_no_backup(const std::string& work, const std::string& image,
                                              const std::string& tree, placement& p)
{
    std::string failed = make_ntfs_mirror_shrink(work, image, tree, p);
    if (!failed.empty())
        return failed;
    auto r = fixture::run("dd if=/dev/zero of=" + q(image) + " bs=512 count=1 conv=notrunc status=none seek=" +
                          std::to_string(p.start + p.sectors - 1) + " 2>&1");
    return r.ok() ? "" : r.out;
}

// A shrink that moves a file whose record uses both of its sectors: the first 2 x `pairs`
// clusters of "mega_one.bin" interleaved by our own record code with clusters
// "mega_two.bin" gave it, that file then emptied by ntfs-3g, so that the first one's run
// list crosses the sector boundary and every one of its runs changes when the shrink
// packs them. The files lie in the last quarter; the new end keeps the mirror and the log
// of the middle.
std::string make_ntfs_interleaved_shrink(const std::string& work, const std::string& image, const std::string& tree,
                                         placement& p, uint32_t pairs, uint32_t newSectors = 40 * MIB)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 2048, newSectors};
    const std::string vol = work + "/ntfsvol.img";
    std::string failed = make_ntfs_volume(work, vol, tree, p.sectors, files_lie::last);
    if (!failed.empty())
        return failed;
    const uint32_t kept = ntfstools::inode_of(vol, "/mega_one.bin"), other = ntfstools::inode_of(vol, "/mega_two.bin");
    if (!kept || !other)
        return "no records for the files to interleave";
    uint32_t inUse = 0;
    try {
        ntfstools::opened_volume v(vol, 0, p.sectors);
        ntfstools::interleave_streams(v.v, kept, other, pairs);
        resizer::ntfs::FileRecord record(v.v);
        record.Read(kept);
        inUse = record.BytesInUse();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const resizer::Error& e) {
        return e.text();
    }
    if (inUse <= 512)
        return "the interleaved record still fits in its first sector";
    if (!fixture::run("ntfstruncate " + q(vol) + " " + std::to_string(other) + " 0 >/dev/null 2>&1").ok())
        return "ntfstruncate failed";
    fixture::run(": > " + q(tree + "/mega_two.bin"));
    if (!place(vol, image, p.start, p.start + p.sectors))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

// 64 runs, which the record holds twice.
std::string make_ntfs_fragmented_shrink(const std::string& work, const std::string& image, const std::string& tree,
                                        placement& p)
{
    return make_ntfs_interleaved_shrink(work, image, tree, p, 32);
}

// 145 runs of 4 bytes, every one moved by a shrink below them all: the record holds the
// old list or the new one, never both, and no order of its two sector writes keeps every
// cluster at its old or its new place.
std::string make_ntfs_record_too_full(const std::string& work, const std::string& image, const std::string& tree,
                                      placement& p)
{
    return make_ntfs_interleaved_shrink(work, image, tree, p, 72, 24 * MIB);
}

// A copy to a second disk, at another start: the source disk is only read.
std::string make_ntfs_copy(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 4096, 64 * MIB + 7, true};
    return make_ntfs_case(work, image, tree, p);
}

std::string make_ntfs_move(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 2048 + 8 * MIB, 64 * MIB + 7};
    return make_ntfs_case(work, image, tree, p);
}

// Moved left by 8 MiB onto the space before it: the MFT keeps its sectors under another
// cluster number, and the old boot sector lies in the new volume's clusters.
std::string make_ntfs_move_left(const std::string& work, const std::string& image, const std::string& tree,
                                placement& p)
{
    p = {FS_NTFS, 2048 + 8 * MIB, 64 * MIB + 7, 2048, 64 * MIB + 7};
    return make_ntfs_case(work, image, tree, p);
}

// Grown in place by half: the new volume reaches over the old backup boot sector.
std::string make_ntfs_grow(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 2048, 96 * MIB};
    return make_ntfs_case(work, image, tree, p);
}

// Moves over the volume's own place by `shift` sectors, right or left, with the layout
// exactly where the partition starts (as the engine asks for it) or, with `onGrid` false,
// on the source's cluster grid, which the processor may then choose.
std::string make_ntfs_move_by(const std::string& work, const std::string& image, const std::string& tree,
                              placement& p, int32_t shift, bool exact = true, files_lie where = files_lie::high)
{
    const uint32_t size = 64 * MIB + 7, low = 2048, high = low + static_cast<uint32_t>(std::abs(shift));
    p = shift < 0 ? placement{FS_NTFS, high, size, low, size} : placement{FS_NTFS, low, size, high, size};
    p.exactLayout = exact;
    return make_ntfs_case(work, image, tree, p, where);
}

// By an odd number of sectors, off the cluster grid: every used cluster moves.
std::string make_ntfs_move_left_odd(const std::string& work, const std::string& image, const std::string& tree,
                                    placement& p)
{
    return make_ntfs_move_by(work, image, tree, p, -3001);
}

std::string make_ntfs_move_right_odd(const std::string& work, const std::string& image, const std::string& tree,
                                     placement& p)
{
    return make_ntfs_move_by(work, image, tree, p, 3001);
}

// By less than a cluster, off the grid: each new cluster lies across two old ones.
std::string make_ntfs_move_left_sub_cluster(const std::string& work, const std::string& image,
                                            const std::string& tree, placement& p)
{
    return make_ntfs_move_by(work, image, tree, p, -3);
}

std::string make_ntfs_move_right_sub_cluster(const std::string& work, const std::string& image,
                                             const std::string& tree, placement& p)
{
    return make_ntfs_move_by(work, image, tree, p, 3);
}

// The same right, the processor free to start on the source's grid: the volume moves up
// by one whole cluster, and the clusters that keep their sectors change their numbers.
std::string make_ntfs_move_right_sub_cluster_on_grid(const std::string& work, const std::string& image,
                                                     const std::string& tree, placement& p)
{
    return make_ntfs_move_by(work, image, tree, p, 3, false);
}

// Nearly full and fragmented (a 30 MB file written into the holes the fillings left),
// moved right off the grid: every used cluster must move, and the clusters free in both
// places do not hold them, so no window and no packing keeps the old volume readable.
std::string make_ntfs_move_nearly_full(const std::string& work, const std::string& image, const std::string& tree,
                                       placement& p)
{
    const uint32_t size = 64 * MIB + 7;
    p = {FS_NTFS, 2048, size, 2048 + 3001, size};
    p.exactLayout = true;
    const std::string vol = work + "/ntfsvol.img";
    std::string failed = make_ntfs_volume(work, vol, tree, size);
    if (!failed.empty())
        return failed;
    const std::string filler = tree + "/filler.bin";
    if (!fixture::run("head -c 30000000 /dev/urandom > " + q(filler) + " && ntfscp -f " + q(vol) + " " + q(filler) +
                      " /filler.bin >/dev/null 2>&1")
             .ok())
        return "cannot fill the volume";
    if (!place(vol, image, p.start, p.newStart + size))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

// Left by whole clusters, fewer than the new log takes: what moves does not fit before
// the old volume.
std::string make_ntfs_move_left_past_the_gap(const std::string& work, const std::string& image,
                                             const std::string& tree, placement& p)
{
    return make_ntfs_move_by(work, image, tree, p, -static_cast<int32_t>(MIB));
}

// Left by 8 MiB and shrunk below the mirror in the middle: the start changes and the
// mirror moves.
std::string make_ntfs_move_left_and_shrink(const std::string& work, const std::string& image, const std::string& tree,
                                           placement& p)
{
    p = {FS_NTFS, 2048 + 8 * MIB, 64 * MIB + 7, 2048, 24 * MIB};
    return make_ntfs_case(work, image, tree, p);
}

// Shrunk where it lies to the least size the plan gives (as the engine asks for it):
// every cluster of the new volume is taken, and the mirror of the middle moves.
std::string make_ntfs_least(const std::string& work, const std::string& image, const std::string& tree, placement& p,
                            files_lie where)
{
    p = {FS_NTFS, 2048, 64 * MIB + 7, 2048, 64 * MIB + 7};
    std::string failed = make_ntfs_case(work, image, tree, p, where);
    if (!failed.empty())
        return failed;
    p.exactLayout = true;
    return plan_least(image, p);
}

std::string make_ntfs_least_files_high(const std::string& work, const std::string& image, const std::string& tree,
                                       placement& p)
{
    return make_ntfs_least(work, image, tree, p, files_lie::high);
}

std::string make_ntfs_least_files_low(const std::string& work, const std::string& image, const std::string& tree,
                                      placement& p)
{
    return make_ntfs_least(work, image, tree, p, files_lie::low);
}

verdict judge_ntfs(const std::string& work, const std::string& part, const std::string& tree, std::string& why)
{
    std::string out;
    if (ntfstools::ntfsfix_clean(part, out) && ntfs_files_intact(work, part, tree, why))
        return verdict::Clean;
    why += out;
    auto fix = fixture::run("ntfsfix " + q(part) + " 2>&1");
    if (!fix.ok()) {
        why += "ntfsfix:\n" + fix.out;
        return verdict::Lost;
    }
    return ntfs_files_intact(work, part, tree, why) ? verdict::Repaired : verdict::Lost;
}

// ---- ext3 --------------------------------------------------------------------------

// How mke2fs makes a volume: its kind, block size, and features taken off beyond
// resize_inode and dir_index, which every volume here goes without (the processor
// rewrites neither).
struct ext_shape {
    uint32_t kind = FS_EXT3;
    uint32_t block = 1024;
    const char* without = ""; // ",^feature" for each
    uint32_t inodes = 0;      // 0: mke2fs's count
    uint32_t groupBlocks = 0; // 0: mke2fs's blocks per group
};

std::string make_ext3_volume(const std::string& work, const std::string& vol, const std::string& tree, uint32_t size,
                             const ext_shape& shape = {})
{
    std::string failed = make_tree(tree, 14);
    if (!failed.empty())
        return failed;
    // A filling made with the tree and removed afterwards leaves free room low; the large
    // files written into the volume then land high, where a shrink must move them.
    const std::string staged = work + "/staged";
    auto r = fixture::run("rm -rf " + q(staged) + " && mkdir " + q(staged) + " && cd " + q(tree) + " && cp -a deep 'Long Directory Name With Spaces' small_* " +
                          q(staged) + "/ && head -c 30000000 /dev/zero > " + q(staged + "/fill"));
    if (!r.ok())
        return "cannot stage the tree";
    fixture::make_image(vol, size);
    r = fixture::run(std::string("mke2fs -q -F -t ") + (shape.kind == FS_EXT2 ? "ext2" : "ext3") + " -b " +
                     std::to_string(shape.block) + (shape.inodes ? " -N " + std::to_string(shape.inodes) : "") +
                     (shape.groupBlocks ? " -g " + std::to_string(shape.groupBlocks) : "") +
                     " -I 128 -O ^resize_inode,^dir_index" + shape.without + " -d " +
                     q(staged) + " " + q(vol) + " 2>&1");
    if (!r.ok())
        return r.out;
    std::string commands = "rm /fill\n";
    for (const char* name : {"mega_one.bin", "mega_two.bin", "A rather long file name that keeps going on.data"})
        commands += "write \"" + tree + "/" + name + "\" \"" + name + "\"\n";
    const std::string file = work + "/debugfs.cmd";
    fixture::run("printf '%s' " + q(commands) + " > " + q(file));
    r = fixture::run("debugfs -w -f " + q(file) + " " + q(vol) + " 2>&1");
    if (!r.ok())
        return r.out;
    fixture::run("rm -rf " + q(staged));
    if (!fixture::run("e2fsck -fn " + q(vol) + " >/dev/null 2>&1").ok())
        return "the made volume does not pass e2fsck";
    return "";
}

// The volume of `shape`, `size` sectors, becomes `newSize` sectors and moves over its
// own place by `shift` sectors, right or left (0: where it lies). A `leave` above 0
// fills it from its start to all but that many free blocks.
std::string make_ext_resize(const std::string& work, const std::string& image, const std::string& tree, placement& p,
                            uint32_t size, uint32_t newSize, int32_t shift, const ext_shape& shape = {},
                            uint64_t leave = 0)
{
    const uint32_t low = 2048, high = low + static_cast<uint32_t>(std::abs(shift));
    p = shift < 0 ? placement{shape.kind, high, size, low, newSize} : placement{shape.kind, low, size, high, newSize};
    const std::string vol = work + "/extvol.img";
    std::string failed = make_ext3_volume(work, vol, tree, size, shape);
    if (!failed.empty())
        return failed;
    if (leave) {
        auto free = fixture::run("dumpe2fs -h " + q(vol) + " 2>/dev/null | sed -n 's/^Free blocks: *//p'");
        const uint64_t blocks = std::stoull("0" + free.out);
        if (blocks < 1000)
            return "the made volume is already full";
        // The filling's data and its indirect blocks (one for every block's worth of
        // block numbers).
        const uint64_t pointers = shape.block / 4;
        const uint64_t bytes = (blocks - leave) * pointers / (pointers + 1) * shape.block;
        const std::string filler = tree + "/filler.bin";
        fixture::run("head -c " + std::to_string(bytes) + " /dev/urandom > " + q(filler));
        auto r = fixture::run("debugfs -w -R " + q("write " + filler + " filler.bin") + " " + q(vol) + " 2>&1");
        if (!r.ok())
            return r.out;
    }
    if (!place(vol, image, p.start, std::max(p.start + size, p.newStart + newSize)))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

// The volume of `shape` shrunk where it lies from 64 MiB to `newSize` sectors.
std::string make_ext_shrink(const std::string& work, const std::string& image, const std::string& tree, placement& p,
                            uint32_t newSize, const ext_shape& shape = {})
{
    return make_ext_resize(work, image, tree, p, 64 * MIB, newSize, 0, shape);
}

std::string make_ext3_shrink(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    return make_ext_shrink(work, image, tree, p, 40 * MIB);
}

// The volume moves over its own place by `shift` sectors, right or left.
std::string make_ext3_move_by(const std::string& work, const std::string& image, const std::string& tree, placement& p,
                              int32_t shift, const ext_shape& shape = {})
{
    return make_ext_resize(work, image, tree, p, 64 * MIB, 64 * MIB, shift, shape);
}

std::string make_ext3_move(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    return make_ext3_move_by(work, image, tree, p, 4 * MIB);
}

std::string make_ext3_move_left(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -4 * static_cast<int32_t>(MIB));
}

// Moved by whole cylinders of 255 heads, at exactly that place: 16065 sectors are an odd
// number, 32130 are 2 modulo 8, so every new block lies across two old ones and each
// used block is copied to the new grid, to a place whose two old blocks are free.
constexpr int32_t CYLINDER = 255 * 63;
std::string make_ext_move_off_grid(const std::string& work, const std::string& image, const std::string& tree,
                                   placement& p, int32_t shift, const ext_shape& shape = {})
{
    std::string failed = make_ext3_move_by(work, image, tree, p, shift, shape);
    p.exactLayout = true;
    return failed;
}

std::string make_ext3_move_one_cylinder(const std::string& work, const std::string& image, const std::string& tree,
                                        placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, CYLINDER);
}

std::string make_ext3_move_left_one_cylinder(const std::string& work, const std::string& image,
                                             const std::string& tree, placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, -CYLINDER);
}

std::string make_ext3_move_two_cylinders_4k(const std::string& work, const std::string& image,
                                            const std::string& tree, placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, 2 * CYLINDER, {FS_EXT3, 4096});
}

std::string make_ext3_move_left_two_cylinders_4k(const std::string& work, const std::string& image,
                                                 const std::string& tree, placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, -2 * CYLINDER, {FS_EXT3, 4096});
}

std::string make_ext2_move_left_one_cylinder_4k(const std::string& work, const std::string& image,
                                                const std::string& tree, placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, -CYLINDER, {FS_EXT2, 4096});
}

// Right by a cylinder, filled from its start to all but `leave` free blocks: every used
// block is copied, and each old block in use bars the two new places over it, so that a
// volume filled to more than about half has too few places free in both.
std::string make_ext3_move_one_cylinder_filled(const std::string& work, const std::string& image,
                                               const std::string& tree, placement& p, uint64_t leave)
{
    std::string failed = make_ext_resize(work, image, tree, p, 64 * MIB, 64 * MIB, CYLINDER, {}, leave);
    p.exactLayout = true;
    return failed;
}

std::string make_ext3_move_one_cylinder_third_full(const std::string& work, const std::string& image,
                                                   const std::string& tree, placement& p)
{
    return make_ext3_move_one_cylinder_filled(work, image, tree, p, 42000);
}

std::string make_ext3_move_one_cylinder_two_thirds_full(const std::string& work, const std::string& image,
                                                        const std::string& tree, placement& p)
{
    return make_ext3_move_one_cylinder_filled(work, image, tree, p, 20000);
}

// Right by a sector: the new boot block and primary superblock lie across the old
// primary's sectors, which both need until the new primary stands whole.
std::string make_ext3_move_by_a_sector(const std::string& work, const std::string& image, const std::string& tree,
                                       placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, 1);
}

std::string make_ext3_move_by_three_sectors_4k(const std::string& work, const std::string& image,
                                               const std::string& tree, placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, 3, {FS_EXT3, 4096});
}

std::string make_ext2_move_two_cylinders(const std::string& work, const std::string& image, const std::string& tree,
                                         placement& p)
{
    return make_ext_move_off_grid(work, image, tree, p, 2 * CYLINDER, {FS_EXT2});
}

// Short of a group by less than its metadata: the new bitmaps and inode tables fall on
// the old ones, which must first move aside within their groups.
std::string make_ext3_move_onto_tables(const std::string& work, const std::string& image, const std::string& tree,
                                       placement& p)
{
    return make_ext3_move_by(work, image, tree, p, 16064);
}

// Moved right by one 1 KiB block: the new boot block lies on the old primary superblock
// and the new primary superblock on the old descriptors.
std::string make_ext3_move_by_one_block(const std::string& work, const std::string& image, const std::string& tree,
                                        placement& p)
{
    return make_ext3_move_by(work, image, tree, p, 2);
}

// The same with 4 KiB blocks: the volume is one group, with no backup superblock to
// fall back on, and its new primary superblock shares a block with the new boot area,
// which lands on the old descriptors.
std::string make_ext3_one_group_move_by_one_block(const std::string& work, const std::string& image,
                                                  const std::string& tree, placement& p)
{
    return make_ext3_move_by(work, image, tree, p, 8, {FS_EXT3, 4096});
}

// Moved left by ten blocks: the old primary superblock lies under the new inode table.
std::string make_ext3_move_left_by_few_blocks(const std::string& work, const std::string& image,
                                              const std::string& tree, placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -20);
}

// Moved right and made ext2: the journal the new volume drops stays the old one's.
std::string make_ext3_move_to_ext2(const std::string& work, const std::string& image, const std::string& tree,
                                   placement& p)
{
    std::string failed = make_ext3_move_by(work, image, tree, p, 4 * MIB);
    p.newKind = FS_EXT2;
    return failed;
}

// Moved right by 4 MiB on a volume filled from its start to all but `leave` free blocks.
std::string make_ext3_move_filled(const std::string& work, const std::string& image, const std::string& tree,
                                  placement& p, uint64_t leave)
{
    return make_ext_resize(work, image, tree, p, 64 * MIB, 64 * MIB, 4 * MIB, {}, leave);
}

// Filled to all but a few hundred blocks: the old blocks beyond the new end have no
// places free in both, as the counts alone show.
std::string make_ext3_move_nearly_full(const std::string& work, const std::string& image, const std::string& tree,
                                       placement& p)
{
    return make_ext3_move_filled(work, image, tree, p, 300);
}

// Filled to all but some 1500 blocks: by the counts, the used blocks could all lie in
// the shared part, and the free ones outnumber the rest; but the filling lies low, so
// the whole first 4 MiB that the new place leaves is used, and with the blocks under
// the new metadata and the directory and indirect blocks that must be copied, they
// outnumber the places free in both. Only the block maps show it.
std::string make_ext3_move_filled_low(const std::string& work, const std::string& image, const std::string& tree,
                                      placement& p)
{
    return make_ext3_move_filled(work, image, tree, p, 1500);
}

// 4 KiB blocks: the volume is one group, whose metadata and data share the 4 MiB the
// moves and the shrink cut off or add.
constexpr ext_shape ext3Blocks4K{FS_EXT3, 4096};

std::string make_ext3_shrink_4k(const std::string& work, const std::string& image, const std::string& tree,
                                placement& p)
{
    return make_ext_shrink(work, image, tree, p, 40 * MIB, ext3Blocks4K);
}

std::string make_ext3_move_4k(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    return make_ext3_move_by(work, image, tree, p, 4 * MIB, ext3Blocks4K);
}

std::string make_ext3_move_left_4k(const std::string& work, const std::string& image, const std::string& tree,
                                   placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -4 * static_cast<int32_t>(MIB), ext3Blocks4K);
}

// Left by one 4 KiB block: the new descriptors land on the old primary superblock, and
// the new block bitmap on the old descriptors.
std::string make_ext3_move_left_by_one_block_4k(const std::string& work, const std::string& image,
                                                const std::string& tree, placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -8, ext3Blocks4K);
}

// By three whole groups of 1 KiB blocks: every new group's metadata lands where an old
// group's does, three groups on.
constexpr int32_t threeGroups = 3 * 8192 * 2;

std::string make_ext3_move_by_groups(const std::string& work, const std::string& image, const std::string& tree,
                                     placement& p)
{
    return make_ext3_move_by(work, image, tree, p, threeGroups);
}

std::string make_ext3_move_left_by_groups(const std::string& work, const std::string& image, const std::string& tree,
                                          placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -threeGroups);
}

// Without sparse superblocks every group carries a superblock and descriptor copy.
constexpr ext_shape ext3EveryCopy{FS_EXT3, 1024, ",^sparse_super"};

std::string make_ext3_shrink_every_copy(const std::string& work, const std::string& image, const std::string& tree,
                                        placement& p)
{
    return make_ext_shrink(work, image, tree, p, 40 * MIB, ext3EveryCopy);
}

std::string make_ext3_move_every_copy(const std::string& work, const std::string& image, const std::string& tree,
                                      placement& p)
{
    return make_ext3_move_by(work, image, tree, p, 4 * MIB, ext3EveryCopy);
}

std::string make_ext3_move_left_every_copy(const std::string& work, const std::string& image, const std::string& tree,
                                           placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -4 * static_cast<int32_t>(MIB), ext3EveryCopy);
}

// Shrunk and made ext2: the journal's blocks are free in the new volume only.
std::string make_ext3_shrink_to_ext2(const std::string& work, const std::string& image, const std::string& tree,
                                     placement& p)
{
    std::string failed = make_ext_shrink(work, image, tree, p, 40 * MIB);
    p.newKind = FS_EXT2;
    return failed;
}

// Shrunk where it lies to the least size the plan gives, as the engine asks for it: no
// block of the new volume is free.
std::string make_ext3_least(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    std::string failed = make_ext_shrink(work, image, tree, p, 64 * MIB);
    if (!failed.empty())
        return failed;
    failed = plan_least(image, p);
    std::cout << "least size: " << p.newSectors << " of " << p.sectors << " sectors\n";
    return failed;
}

// 128 inodes a group, the first full with the tree's, and 340 empty files more in the
// groups after it: shrunk to three groups of larger tables, the inodes of the fourth
// take new numbers and the tables new places. Where the old tables stood the new ones
// cannot go: the old volume is kept whole as in a move, the old tables moved aside
// inside their groups and every directory written anew as a copy.
std::string make_ext3_shrink_below_inodes(const std::string& work, const std::string& image, const std::string& tree,
                                          placement& p)
{
    std::string failed = make_ext_shrink(work, image, tree, p, 24 * MIB, {FS_EXT3, 1024, "", 1024});
    if (!failed.empty())
        return failed;
    std::string commands = "mkdir many\n";
    for (int i = 0; i < 340; ++i)
        commands += "write /dev/null many/empty" + std::to_string(i) + "\n";
    fixture::run("mkdir -p " + q(tree + "/many") + " && cd " + q(tree + "/many") +
                 " && for i in $(seq 0 339); do : > empty$i; done");
    const std::string file = work + "/debugfs.cmd", vol = work + "/extvol.img";
    fixture::run("printf '%s' " + q(commands) + " > " + q(file));
    if (!extract(image, p.start, p.sectors, vol))
        return "cannot extract the volume";
    auto r = fixture::run("debugfs -w -f " + q(file) + " " + q(vol) + " 2>&1");
    if (!r.ok() || !fixture::run("e2fsck -fn " + q(vol) + " >/dev/null 2>&1").ok())
        return "cannot add the files: " + r.out;
    if (!place(vol, image, p.start, p.start + p.sectors))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

// An ext2 volume, without a journal, moved left over its own place.
std::string make_ext2_move_left(const std::string& work, const std::string& image, const std::string& tree,
                                placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -4 * static_cast<int32_t>(MIB), {FS_EXT2});
}

std::string make_ext2_move_left_by_groups(const std::string& work, const std::string& image, const std::string& tree,
                                          placement& p)
{
    return make_ext3_move_by(work, image, tree, p, -threeGroups, {FS_EXT2});
}

// A grow where the volume lies writes its new metadata over the old volume's: the blocks
// under it move first, to places free in both inside the old volume, and the staying
// directory and indirect blocks and the inode tables on the old tables' places are
// rewritten to name them before any table block goes down on old data. A stop leaves the
// old superblock over inodes that name the copies, which its checker mends (bitmap
// differences), every file intact. Where those places run out inside the old volume, or
// where the new tables would shift (a larger descriptor table moves every copy group's
// tables), no order keeps the files, and planning and the commit refuse it alike.

// Grown where it lies from 60 MiB, whose last group is partial, to 96 MiB of 1 KiB
// blocks: the old groups keep their metadata, the new ones lie past the old end.
std::string make_ext3_grow(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    return make_ext_resize(work, image, tree, p, 60 * MIB, 96 * MIB, 0);
}

// 250 MiB of 1 KiB blocks are 32 groups, the last partial (2047 blocks), whose
// descriptors fill one block; grown to 258 MiB they are 33, whose descriptors take two.
// Every group with a superblock copy then begins one block later with its bitmaps and
// inode table: the new descriptors lie on the old block bitmap, and the tables end one
// block further, on the old volume's first data block after them (in group 0 the root
// directory's).
std::string make_ext3_grow_past_a_descriptor_block(const std::string& work, const std::string& image,
                                                   const std::string& tree, placement& p)
{
    return make_ext_resize(work, image, tree, p, 250 * MIB, 258 * MIB, 0);
}

// 4 KiB blocks: the one group of 64 MiB becomes two of 192 MiB.
std::string make_ext3_grow_4k(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    return make_ext_resize(work, image, tree, p, 64 * MIB, 192 * MIB, 0, ext3Blocks4K);
}

// 4 KiB blocks, 64 MiB made one whole group of 16384 blocks: grown to 96 MiB it stays one
// group, whose inode table takes the same share of its now 24576 blocks, 768 blocks
// where it had 512; the 256 more lie on the old first data blocks (the root directory's,
// lost+found's, the journal's).
std::string make_ext3_grow_one_group_tables(const std::string& work, const std::string& image,
                                            const std::string& tree, placement& p)
{
    return make_ext_resize(work, image, tree, p, 64 * MIB, 96 * MIB, 0, {FS_EXT3, 4096, "", 0, 16384});
}

// The same as ext2 (without a journal the 256 blocks under the grown table hold files)
// filled to all but 100 blocks: they have too few places free inside the old volume,
// and past its end the old inodes could not name them until the new superblock stands
// (in that order every stop from the inode pass on left files with blocks out of range).
std::string make_ext2_grow_one_group_tables_nearly_full(const std::string& work, const std::string& image,
                                                        const std::string& tree, placement& p)
{
    return make_ext_resize(work, image, tree, p, 64 * MIB, 96 * MIB, 0, {FS_EXT2, 4096, "", 0, 16384}, 100);
}

std::string make_ext2_grow(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    return make_ext_resize(work, image, tree, p, 60 * MIB, 96 * MIB, 0, {FS_EXT2});
}

// Grown and moved over its own place, by 4 MiB right or left.
std::string make_ext3_grow_and_move_right(const std::string& work, const std::string& image, const std::string& tree,
                                          placement& p)
{
    return make_ext_resize(work, image, tree, p, 60 * MIB, 96 * MIB, 4 * MIB);
}

std::string make_ext3_grow_and_move_left(const std::string& work, const std::string& image, const std::string& tree,
                                         placement& p)
{
    return make_ext_resize(work, image, tree, p, 60 * MIB, 96 * MIB, -4 * static_cast<int32_t>(MIB));
}

// Grown where it lies and made ext3: the new journal takes places the old volume does
// not use.
std::string make_ext2_grow_to_ext3(const std::string& work, const std::string& image, const std::string& tree,
                                   placement& p)
{
    std::string failed = make_ext_resize(work, image, tree, p, 60 * MIB, 96 * MIB, 0, {FS_EXT2});
    p.newKind = FS_EXT3;
    return failed;
}

// Grown where it lies and made ext2: the journal's blocks are free in the new volume only.
std::string make_ext3_grow_to_ext2(const std::string& work, const std::string& image, const std::string& tree,
                                   placement& p)
{
    std::string failed = make_ext_resize(work, image, tree, p, 60 * MIB, 96 * MIB, 0);
    p.newKind = FS_EXT2;
    return failed;
}

verdict judge_ext(const std::string& work, const std::string& part, const std::string& tree, std::string& why)
{
    verdict v = verdict::Clean;
    auto first = fixture::run("e2fsck -fn " + q(part) + " 2>&1");
    // e2fsck -n that had to open the volume from a backup superblock can pass, though the
    // primary stays broken for everything else (debugfs, the kernel): a repair.
    if (!first.ok() || first.out.find("trying backup blocks") != std::string::npos) {
        v = verdict::Repaired;
        why = first.out;
        auto fix = fixture::run("e2fsck -fp " + q(part) + " 2>&1");
        if (fix.status > 2)
            fixture::run("e2fsck -fy " + q(part) + " >/dev/null 2>&1");
        auto again = fixture::run("e2fsck -fn " + q(part) + " 2>&1");
        if (!again.ok()) {
            why += "not repaired:\n" + again.out;
            return verdict::Lost;
        }
    }
    const std::string out = work + "/out";
    if (!empty_dir(out))
        return verdict::Lost;
    auto r = fixture::run("debugfs -R " + q("rdump / " + out) + " " + q(part) + " 2>&1");
    if (!r.ok()) {
        why += r.out;
        return verdict::Lost;
    }
    return same_tree(tree, out, why) ? v : verdict::Lost;
}

// ---- ReiserFS ----------------------------------------------------------------------
//
// ReiserFS volumes shrunk where they lie (to the least size too), grown past their one
// bitmap block, moved over their own place either way and copied to another disk. A
// relocation on one drive writes its moved blocks only where the old volume reads
// nothing (a window's free blocks, the places beside it), never rewrites a node the old
// volume reads with numbers it would misread, and puts the new superblock after all the
// metadata that lands on no block the old volume reads and before the rest; a shrink
// where the volume lies rewrites its pointer nodes in place with the numbers they keep,
// which leaves the old volume the bitmaps for its checker to mend. A move off the block
// grid in the exact layout takes a new grid: every used block moves, in order, to the
// new places that lie on nothing the old volume reads, whichever way and however far it
// moves (7 sectors, one or two cylinders of 255 heads, 8 MiB and 3 sectors), also where
// a new bitmap block lands on an old one.

// What a ReiserFS volume holds, as its own tools read it (the test machine's kernel
// cannot mount it): every indirect item that debugreiserfs finds in the tree the
// superblock names, by its key, with the count and a digest of the blocks it points to,
// one a line.
std::string reiser_contents(const std::string& part)
{
    std::ostringstream out;
    for (const auto& [key, blocks] : reiserfstest::file_data(part)) {
        std::string bytes;
        for (const std::string& b : blocks)
            bytes += b;
        out << key << ' ' << blocks.size() << ' ' << std::hash<std::string>{}(bytes) << '\n';
    }
    return out.str();
}

// A 64 MiB volume of mkreiserfs with the objects the ReiserFS suites make by hand (a
// file with a hole, a symbolic link and a FIFO, 200 one-block files low in the volume)
// and a file of 600 blocks high in it, where a shrink must move them, made whole by
// reiserfsck --rebuild-tree (which links them into lost+found). The tree's contents go
// to `tree`, for the judge. A `wide` volume is of 160 MiB, with a second bitmap block
// between the high file and another one above it.
std::string make_reiser_volume(const std::string& vol, const std::string& tree, bool wide = false)
{
    reiserfstest::make_volume(vol, wide ? 160 : 64);
    reiserfstest::build_tree(vol);
    reiserfstest::build_files(vol, 200);
    if (wide)
        reiserfstest::build_runs(vol, {{14000, 14600}, {8 * reiserfstest::B + 1, 34000}}, 8250);
    else
        reiserfstest::build_runs(vol, {{14000, 14600}}, 8250);
    fixture::run("yes Yes | reiserfsck --rebuild-tree -q -y " + q(vol) + " >/dev/null 2>&1");
    std::string out;
    if (!reiserfstest::reiserfsck_clean(vol, &out))
        return "the made volume does not pass reiserfsck:\n" + out;
    const std::string contents = reiser_contents(vol);
    if (std::count(contents.begin(), contents.end(), '\n') < 200)
        return "debugreiserfs does not list the files:\n" + contents;
    fixture::write_text_file(tree, contents);
    return "";
}

// The volume of `p` placed at p.start of an image that holds both places.
std::string make_reiser_case(const std::string& work, const std::string& image, const std::string& tree,
                             const placement& p)
{
    const std::string vol = work + "/reiservol.img";
    std::string failed = make_reiser_volume(vol, tree, p.sectors > 64 * MIB);
    if (!failed.empty())
        return failed;
    const uint32_t end = p.otherDisk ? p.start + p.sectors : std::max(p.start + p.sectors, p.newStart + p.newSectors);
    if (!place(vol, image, p.start, end))
        return "cannot place the volume";
    std::remove(vol.c_str());
    return "";
}

// The 64 MiB volume at `Start` becomes the one at [NewStart, NewStart + NewSectors), of
// the same image or, with `OtherDisk`, of a second one.
template <uint32_t Start, uint32_t NewStart, uint32_t NewSectors, bool OtherDisk = false>
std::string make_reiser(const std::string& work, const std::string& image, const std::string& tree, placement& p)
{
    p = {FS_REISERFS, Start, 64 * MIB, NewStart, NewSectors, OtherDisk};
    return make_reiser_case(work, image, tree, p);
}

// Shrunk where it lies below the high file, whose blocks move into the free ones low in
// the volume; grown past what its one bitmap block covers; moved over its own place by
// 8 MiB, right or left; copied to a second disk, at another start (the source disk is
// only read).
constexpr auto make_reiser_shrink = make_reiser<2048, 2048, 40 * MIB>;
constexpr auto make_reiser_grow = make_reiser<2048, 2048, 150 * MIB>;
constexpr auto make_reiser_move_right = make_reiser<2048, 2048 + 8 * MIB, 64 * MIB>;
constexpr auto make_reiser_move_left = make_reiser<2048 + 8 * MIB, 2048, 64 * MIB>;
constexpr auto make_reiser_copy = make_reiser<2048, 4096, 64 * MIB, true>;

// Moved from `Start` to `NewStart` at the same length, in the exact layout at that start
// (as the engine asks) or, without `Exact`, on the old block grid the few sectors into
// the partition that takes.
template <uint32_t Start, uint32_t NewStart, bool Exact = true>
std::string make_reiser_grid_move(const std::string& work, const std::string& image, const std::string& tree,
                                  placement& p)
{
    std::string failed = make_reiser<Start, NewStart, 64 * MIB>(work, image, tree, p);
    p.exactLayout = Exact;
    return failed;
}
// Off the block grid: right by 8 MiB and 3 sectors, by 7 sectors and by one and two
// cylinders of 255 heads; left, from 16 MiB in, by the same; and right by 7 sectors on
// the old grid, which keeps the stretch both places share where it is.
constexpr uint32_t ReiserCylinder = 255 * 63, ReiserLeftHome = 2048 + 16 * MIB;
// Their few write requests (about 18) are all tried, with the sectors inside them.
constexpr size_t ReiserGridMovePoints = 64;
constexpr auto make_reiser_move_off_the_grid = make_reiser_grid_move<2048, 2048 + 8 * MIB + 3>;
constexpr auto make_reiser_right_7 = make_reiser_grid_move<2048, 2048 + 7>;
constexpr auto make_reiser_left_7 = make_reiser_grid_move<ReiserLeftHome, ReiserLeftHome - 7>;
constexpr auto make_reiser_right_cylinder = make_reiser_grid_move<2048, 2048 + ReiserCylinder>;
constexpr auto make_reiser_left_cylinder = make_reiser_grid_move<ReiserLeftHome, ReiserLeftHome - ReiserCylinder>;
constexpr auto make_reiser_right_2_cylinders = make_reiser_grid_move<2048, 2048 + 2 * ReiserCylinder>;
constexpr auto make_reiser_left_2_cylinders =
    make_reiser_grid_move<ReiserLeftHome, ReiserLeftHome - 2 * ReiserCylinder>;
constexpr auto make_reiser_right_7_old_grid = make_reiser_grid_move<2048, 2048 + 7, false>;
// Left by one block: the stretch both places share would keep its data, but the nodes in
// it that move would land on the old journal header; the blocks go where the old volume
// reads nothing instead.
constexpr auto make_reiser_left_one_block = make_reiser_grid_move<ReiserLeftHome, ReiserLeftHome - 8, false>;

// The wide volume moved right by 7 sectors onto a new grid: the new second bitmap block
// lands on the old one and on a block of the data below it.
std::string make_reiser_wide_right_7(const std::string& work, const std::string& image, const std::string& tree,
                                     placement& p)
{
    p = {FS_REISERFS, 2048, 160 * MIB, 2048 + 7, 160 * MIB, false};
    p.exactLayout = true;
    return make_reiser_case(work, image, tree, p);
}

// Shrunk where it lies to the least size the plan gives.
std::string make_reiser_least(const std::string& work, const std::string& image, const std::string& tree,
                              placement& p)
{
    std::string failed = make_reiser_shrink(work, image, tree, p);
    if (!failed.empty())
        return failed;
    failed = plan_least(image, p);
    std::cout << "least size: " << p.newSectors << " of " << p.sectors << " sectors\n";
    return failed;
}

verdict judge_reiser(const std::string&, const std::string& part, const std::string& tree, std::string& why)
{
    auto check = [&] { return fixture::run("yes Yes | timeout 60 reiserfsck --check -q " + q(part) + " 2>&1"); };
    auto clean = [](const fixture::run_result& r) { return r.out.find("No corruptions found") != std::string::npos; };
    verdict v = verdict::Clean;
    auto first = check();
    if (!clean(first)) {
        v = verdict::Repaired;
        why = first.out;
        // reiserfsck names the repair it needs: --fix-fixable for what the check itself
        // can mend (the bitmaps, the counters), --rebuild-tree for a tree to be made
        // again from its leaves. A volume that only --rebuild-sb could open is lost.
        const bool rebuild = first.out.find("--rebuild-tree") != std::string::npos;
        fixture::run(std::string("yes Yes | timeout 120 reiserfsck ") + (rebuild ? "--rebuild-tree" : "--fix-fixable") +
                     " -q -y " + q(part) + " >/dev/null 2>&1");
        auto again = check();
        if (!clean(again)) {
            why += "not repaired:\n" + again.out;
            return verdict::Lost;
        }
    }
    const std::string want = fixture::read_text(tree), got = reiser_contents(part);
    if (got != want) {
        auto lines = [](const std::string& text) {
            std::istringstream in(text);
            std::set<std::string> all;
            for (std::string line; std::getline(in, line);)
                all.insert(line);
            return all;
        };
        const std::set<std::string> made = lines(want), found = lines(got);
        const size_t kept = static_cast<size_t>(std::count_if(made.begin(), made.end(), [&](const std::string& l) { return found.count(l) != 0; }));
        why += std::to_string(made.size() - kept) + " of " + std::to_string(made.size()) + " files lost or changed\n";
        return verdict::Lost;
    }
    return v;
}

// ---- the sweep ---------------------------------------------------------------------

class CommitFaultSweep : public ::testing::TestWithParam<sweep_case> {
protected:
    void SetUp() override
    {
        RegisterNoFSProcessor();
        RegisterFAT16Processor();
        RegisterFAT32Processor();
        RegisterNTFSProcessor();
        RegisterExt2fsProcessor();
        RegisterExt3fsProcessor();
        RegisterReiserFSProcessor();
    }

    // Runs the operation from `disk` to `target`; `touched` as the entry reports it.
    ErrorRecord* run(testdisk::image_disk& disk, testdisk::image_disk& target, const placement& p, uint8_t& touched)
    {
        PartitionInfo source = place_record(&disk, p.start, p.sectors, p.kind, false);
        PartitionInfo made = place_record(&target, p.newStart, p.newSectors, 0, false);
        OperationParams params;
        ClearOperationParams(params);
        params.fsKind = p.newKind ? p.newKind : p.kind;
        params.exactLayout = p.exactLayout;
        params.blockSize = static_cast<uint8_t>(p.newCluster);
        touched = 0;
        ErrorRecord* e = CopyPartition(&made, &source, &params, &touched);
        newFsStart = made.startSector;
        newFsSectors = made.fsSectors;
        return e;
    }

    fixture::temp_dir dir;
    // Where the finished operation put the new volume: a move by less than a cluster
    // lands on the source's cluster grid.
    uint32_t newFsStart = 0, newFsSectors = 0;
};

// The failure points of a run whose write requests were `writes`: sectors the disk takes
// before it stops.
std::vector<uint64_t> failure_points(const std::vector<disk_access>& writes, size_t most)
{
    std::vector<uint64_t> points;
    uint64_t before = 0;
    for (const disk_access& w : writes) {
        points.push_back(before);
        if (w.count > 1)
            points.push_back(before + 1);
        if (w.count > 64)
            points.push_back(before + w.count / 2);
        before += w.count;
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() <= most || std::getenv("QV_SWEEP_EVERY_POINT"))
        return points;
    if (const char* stride = std::getenv("QV_SWEEP_STRIDE")) {
        std::vector<uint64_t> every;
        for (size_t k = 0; k < points.size(); ++k)
            if (k < 10 || k % std::strtoul(stride, nullptr, 10) == 0)
                every.push_back(points[k]);
        return every;
    }
    std::vector<uint64_t> sampled(points.begin(), points.begin() + 10);
    const size_t rest = points.size() - 10, take = most - 10;
    for (size_t k = 0; k < take; ++k)
        sampled.push_back(points[10 + k * rest / take]);
    return sampled;
}

TEST_P(CommitFaultSweep, EveryStopLeavesAReadableVolume)
{
    const sweep_case& c = GetParam();
    for (const char* tool : c.tools)
        REQUIRE_TOOL(tool);
    const std::string pristine = dir.file("pristine.img"), part = dir.file("part.img"), tree = dir.file("tree"),
                      second = dir.file("second.img");
    std::string image = dir.file("work.img");
    placement p;
    std::string failed = c.make(dir.path(), pristine, tree, p);
    ASSERT_EQ("", failed);
    const std::string& newImage = p.otherDisk ? second : image;
    auto copy = [&] {
        std::remove(image.c_str());
        ASSERT_TRUE(fixture::copy_bytes(pristine, 0, UINT64_MAX, image, 0));
        if (p.otherDisk)
            fixture::make_image(second, p.newStart + p.newSectors);
    };
    // The disks of one run: the image, and the second one of a copy.
    struct disks {
        disks(const std::string& image, const std::string& second, bool two)
            : source(image), other(two ? std::make_unique<testdisk::image_disk>(second) : nullptr)
        {
        }
        testdisk::image_disk& target() { return other ? *other : source; }
        testdisk::image_disk source;
        std::unique_ptr<testdisk::image_disk> other;
    };

    if (c.refusedAtPlan) {
        copy();
        testdisk::image_disk disk(image);
        PartitionInfo source = place_record(&disk, p.start, p.sectors, p.kind, false);
        ErrorRecord* dry = FullCheckPartition(&source);
        PartitionInfo plan = place_record(&disk, p.newStart, p.newSectors, 0, false);
        OperationParams params;
        ClearOperationParams(params);
        params.fsKind = p.newKind ? p.newKind : p.kind;
        params.exactLayout = p.exactLayout;
        params.blockSize = static_cast<uint8_t>(p.newCluster);
        if (!dry)
            dry = PlanLayoutFromInfo(&plan, &source, &params);
        ASSERT_NE(nullptr, dry) << "planning accepts it";
        std::cout << c.name << ": refused: " << dry->text() << "\n";
        uint8_t touched = 0;
        ErrorRecord* e = run(disk, disk, p, touched);
        EXPECT_EQ(dry, e) << "the commit: " << (e ? e->text() : "done");
        EXPECT_EQ(0, touched);
        EXPECT_TRUE(fixture::same_file(pristine, image)) << "a refused commit wrote";
        return;
    }

    // The whole run, to learn its writes (and that it succeeds).
    copy();
    std::vector<disk_access> writes;
    {
        disks d(image, second, p.otherDisk);
        uint8_t touched = 0;
        ErrorRecord* e = run(d.source, d.target(), p, touched);
        ASSERT_EQ(nullptr, e) << e->text();
        for (const disk_access& a : d.target().log)
            if (a.op == DISK_OP_WRITE)
                writes.push_back(a);
        // Off by default: every transfer of the run in order, to compare two builds.
        if (std::getenv("QV_SWEEP_TRACE"))
            for (const disk_access& a : d.target().log)
                std::cout << "trace " << (a.op == DISK_OP_WRITE ? "write " : "read ") << a.lba << " +" << a.count
                          << "\n";
    }
    ASSERT_TRUE(extract(newImage, newFsStart, newFsSectors, part));
    // The new partition keeps its end where a start on the source's grid moves it up.
    const uint32_t landed = newFsStart, landedSectors = p.newStart + p.newSectors - newFsStart;
    std::string why;
    ASSERT_NE(verdict::Lost, c.judge(dir.path(), part, tree, why)) << "the finished operation\n" << why;

    const std::vector<uint64_t> points = failure_points(writes, c.points);
    if (std::getenv("QV_SWEEP_VERBOSE"))
        for (const disk_access& w : writes)
            std::cout << "write " << w.lba << " +" << w.count << "\n";
    size_t clean = 0, repaired = 0, onNew = 0;
    std::vector<std::string> lost;
    // The points take two images by turns, so that the one before stays as its stop left
    // it: a stop that leaves the old place byte for byte as the one before did (every
    // write between them landed elsewhere, or none reaches it, as on a copy to another
    // disk) takes that one's verdict, as the checkers given the same bytes would answer.
    std::string previous = dir.file("previous.img");
    struct judged {
        verdict v;
        std::string why;
    };
    std::optional<judged> before;
    for (uint64_t left : points) {
        std::swap(image, previous);
        copy();
        {
            disks d(image, second, p.otherDisk);
            d.target().device().writes_left = static_cast<int64_t>(left);
            uint8_t touched = 0;
            ErrorRecord* e = run(d.source, d.target(), p, touched);
            EXPECT_NE(nullptr, e) << "stopped after " << left << " sectors, reported as success";
            if (p.overlaps() && left > 0) {
                EXPECT_EQ(1, touched) << "stopped after " << left << " sectors";
            }
        }
        if (p.otherDisk) {
            EXPECT_TRUE(fixture::same_file(pristine, image))
                << "stopped after " << left << " sectors, the source disk changed";
        }
        why.clear();
        const uint64_t oldAt = uint64_t(p.start) * 512, oldBytes = uint64_t(p.sectors) * 512;
        verdict v;
        if (before && fixture::same_bytes(previous, oldAt, image, oldAt, oldBytes)) {
            v = before->v;
            why = before->why;
        } else {
            ASSERT_TRUE(extract(image, p.start, p.sectors, part));
            v = c.judge(dir.path(), part, tree, why);
        }
        before = judged{v, why};
        // The partition table names the old place until the commit is done. An NTFS
        // volume whose start stays keeps a boot sector valid there at every stop, the old
        // one or the new one: the old place alone is judged.
        const bool tableVolumeOnly = p.kind == FS_NTFS && !p.otherDisk && p.newStart == p.start;
        if (v == verdict::Lost && !tableVolumeOnly &&
            (p.otherDisk || p.newStart != p.start || p.newSectors != p.sectors)) {
            // The new volume may already stand in its place.
            std::string whyNew;
            ASSERT_TRUE(extract(newImage, landed, landedSectors, part));
            v = c.judge(dir.path(), part, tree, whyNew);
            if (v != verdict::Lost) {
                ++onNew;
                continue;
            }
            why += "new place:\n" + whyNew;
        }
        if (v == verdict::Clean)
            ++clean;
        else if (v == verdict::Repaired)
            ++repaired;
        else
            lost.push_back("stopped after " + std::to_string(left) + " sectors:\n" + (std::getenv("QV_SWEEP_TAIL") && why.size() > 3000 ? why.substr(why.size() - 3000) : why.substr(0, std::getenv("QV_SWEEP_VERBOSE") ? 6000 : 600)));
    }
    std::cout << c.name << ": " << writes.size() << " write requests, " << points.size() << " failure points: " << clean
              << " readable, " << repaired << " repaired by the checker, " << onNew << " on the new place, "
              << lost.size() << " lost files\n";
    RecordProperty("points", static_cast<int>(points.size()));
    RecordProperty("lost", static_cast<int>(lost.size()));
    EXPECT_EQ(lost.size(), 0u);
    for (size_t k = 0; k < lost.size() && k < 3; ++k)
        ADD_FAILURE() << lost[k];
}

// No case may lose a file at any point: where no order keeps the old place whole, the
// operation is refused before any write (the rows so marked). NTFS rewrites a record where
// it lies one changed sector at a time, keeping its update sequence, so a stop leaves the
// old record or the new one. The ext3 move keeps the old volume whole until the new
// primary superblock lands: only the few writes that switch its pointers to copies of the
// blocks under the new metadata leave it for its checker to mend (bitmap differences),
// with every file intact. An ext3 move that cannot keep it so (its old superblock under
// the new tables, or no room free in both places) is refused by planning and by the commit
// alike, before any write; its old superblock under a new backup copy (a move by whole
// groups) waits for that copy, which follows the new primary. An ext3 shrink where the
// volume lies rewrites the inode tables over the old ones: the moved blocks go first, to
// places free in both, then the inodes that name them, every one keeping its number and
// place; the least size keeps the tables and the groups that hold inodes. One whose tables
// would take new places (a grown descriptor table, or larger tables in fewer groups) is
// carried out as a move over its own place: the old volume stays whole until the new
// primary lands. A FAT move right by less than the old volume's used span first moves
// the old clusters under the new boot sector, tables and root to free ones inside the old
// volume, one pointer at a time, so a stop there leaves at most a lost cluster for the
// checker. A FAT12 shrink into larger tables, whose new last table too begins on the old
// root, turns over through an interim volume: the new root and data area with one table of
// only the clusters the data reaches, in the free space right before that root. Where no
// copy's place is left for that table (a single FAT), or the free space before the root is
// too short for it, the interim root is cut to the sectors its entries fill, which leaves
// the table room; a second interim volume reads the new first copy before the rest is
// written. An NTFS shrink below the mirror must change the $MFTMirr record and the boot
// sector, which both name the mirror's first cluster and which ntfs-3g and ntfsfix refuse
// to see differ: the MFT's first records move with the mirror, to clusters the old volume
// does not read, and the new boot sector, its backup already in place, replaces the old
// one in one write; the partition table's volume keeps a valid boot sector that matches
// its mirror at every stop, and is judged at its old place alone. An NTFS
// shrink that would rewrite over itself a record whose run list it cannot hold twice is
// refused by planning and by the commit alike, before any write. An NTFS volume moved down
// keeps the sectors of its window under new cluster numbers: its MFT moves out of the
// window, so that no record is rewritten over the one the old volume reads, and the new
// backup boot sector, which lands inside the old volume, follows the boot sector. Where
// the window's clusters change their numbers and the MFT cannot leave it so (a move down
// by fewer clusters than what moves needs, a move up by a cluster), or where no window
// keeps its sectors at all (a move off the source's cluster grid, as the engine asks for
// the layout exactly where the partition starts), every moved cluster, the new log and the
// bitmap take clusters that lie on no sector the old volume reads, and the boot clusters
// are written just before the boot sector, whose backup went first: a stop leaves the old
// volume whole, or with its backup boot sector for ntfsfix. A move with too few such
// clusters (nearly full) is refused by planning and by the commit alike, before any write.
//
// A FAT12/16 shrink where the volume lies whose new tables and root could only be written
// over ones the old volume reads before the new boot sector names them, or whose data
// would land on old clusters already read (a full volume whose clusters merge), has no
// order that keeps the files: planning and the commit keep instead the volume's data
// area, root and cluster numbers. The clusters past the new end move below it inside the
// old volume, one pointer at a time as a move right does; the smaller tables, where their
// entries are narrower, go past the old first copy, which the old volume is first told to
// read alone as one long table; and the boot sector turns the disk over. So shrink the
// single-FAT FAT12 volume whose files lie high (its free places below what an interim
// table could describe do not hold the data that must move), the volumes with many
// directories and the full one to their least size (the full one keeps every cluster),
// and the nearly full FAT16 volume for the planner's own cluster size. With a single
// table that volume has no place for the narrower tables, and planning and the commit
// refuse its shrink alike, before any write.
//
// Shrinks and moves into one-sector clusters whose tables grow over the old
// volume's first clusters move those clusters aside first, and the whole run is judged
// before that: where the data then reaches past what an interim table in the cleared place
// can describe, the tables could only be written over the old ones, and planning and the
// commit refuse it alike. The planner's own choice for that shape keeps the source's
// cluster size and, as above, its data area.
//
// A FAT move by less than the volume's boot sector, tables and root (a sector, a few, a
// cluster; on a large volume a MiB) puts its new tables and root over the old ones,
// shifted and, for the FAT12/16 volume aligned to its old clusters, with every cluster
// numbered one or more lower or higher: in the plain order every stop from the first
// table write to the new boot sector lost files. The old volume can spare one of its two
// tables: told to read its first alone (spanning the place of both) or its last, it
// leaves the other's place free. A FAT32 move puts one new table there (right: the last,
// left: the first) and turns over with a boot sector that names that table alone; the
// rest follows. A FAT12/16 move cannot: its new fixed root lies on the old root, which
// the old volume reads whole, and no interim volume fits in what is left, so it is
// refused by planning and by the commit alike, before any write. A move by a little
// more than the metadata clears the old clusters under the new metadata first (right)
// or writes it before the old volume (left), and the plain order then writes only where
// the old volume has nothing.
//
// A FAT grow where the volume lies whose longer tables reach into the old data first
// moves the old clusters under them out of the way, as a move right does. A FAT12/16
// volume then turns over through an interim volume; a FAT32 volume, or a FAT16 one
// grown into FAT32, through one table each: the old boot sector told to read its first
// table alone, one new table in the old second one's place, and a boot sector naming
// it alone. A FAT12 grow whose tables mkfs.fat made long enough for the larger count
// keeps its data area, root and cluster numbers: the planner's own layout, with
// shorter tables, would renumber every cluster under tables written over the old ones.
// A FAT16 grow into larger clusters, whose tables of other cluster numbers have no
// place on the old tables and root, raises its reserved sectors so that its last table
// and root lie past them, on old clusters moved out of the way first, and turns over
// through a boot sector naming that table alone.
// A FAT32 grow by a few clusters keeps the old tables' size and so its data area, and
// turns over through the old second table as a FAT32 shrink does; its reserved count
// too, where mkfs.fat gave it more sectors than the planner takes. Tables reaching past
// what a boot sector can count as reserved leave no copy that one can name alone: a
// grow beyond what they describe keeps them all the same, taking only the clusters they
// describe, and rewrites them where they lie, with the same entries for every old
// cluster, before the boot sector. A FAT32 grow whose tables cover the whole old volume
// copies every cluster to the new data area past it and turns over through one table
// each where the new last table lands where the old volume has nothing; where the files
// lie there, it tells the old volume to read its last table alone and lands the head of
// the new first table, the entries of the clusters the copies reach, in the place of the
// old first one: with the new data area that is a whole volume, which one boot sector
// puts in place before the rest of the tables is written where it reads nothing.
const sweep_case sweep_cases[] = {
    {"Fat32Shrink", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_shrink, judge_fat},
    {"Fat16Shrink", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_shrink, judge_fat},
    {"Fat12Shrink", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_shrink, judge_fat},
    {"Fat12ShrinkFilesLow", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_shrink_low, judge_fat},
    {"Fat12ShrinkOneFat", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_shrink_one_fat, judge_fat},
    {"Fat16ShrinkOneFat", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_shrink_one_fat, judge_fat},
    {"Fat12ShrinkLargeRoot", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_shrink_large_root, judge_fat},
    {"Fat16LeastManyDirectories", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_least_directories, judge_fat},
    {"Fat12LeastManyDirectories", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_least_directories, judge_fat},
    {"Fat32LeastManyDirectories", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_least_directories, judge_fat},
    {"Fat16LeastFull", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_least_full, judge_fat},
    {"Fat16ShrinkAcrossATableStep", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_shrink_across_table_step, judge_fat},
    {"Fat16ShrinkNearlyFullAcrossATableStep", {"mkfs.fat", "fsck.fat", "mcopy"},
     make_fat16_shrink_nearly_full_across_table_step, judge_fat, maxPoints, true},
    {"Fat16ShrinkNearlyFull", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_shrink_nearly_full, judge_fat},
    {"Fat16ShrinkNearlyFullOneFat", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_shrink_nearly_full_one_fat, judge_fat, maxPoints, true},
    {"Fat16MoveLeftIntoSmallClusters", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_move_left_into_small_clusters,
     judge_fat},
    {"Fat12MoveLeftIntoSmallClusters", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_move_left_into_small_clusters,
     judge_fat},
    {"Fat16MoveRight", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_move_right, judge_fat},
    {"Fat16MoveLeft", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_move_left, judge_fat},
    {"Fat32MoveRight", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_move_right, judge_fat},
    {"Fat32MoveLeft", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_move_left, judge_fat},
    {"Fat12MoveRightOneSector", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<12, 1, small_move::OneSector>, judge_fat, maxPoints, true},
    {"Fat12MoveLeftOneSector", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<12, -1, small_move::OneSector>, judge_fat, maxPoints, true},
    {"Fat16MoveRightOneSector", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, 1, small_move::OneSector>, judge_fat, maxPoints, true},
    {"Fat16MoveRightThreeSectors", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, 1, small_move::ThreeSectors>, judge_fat, maxPoints, true},
    {"Fat16MoveRightOneCluster", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, 1, small_move::OneCluster>, judge_fat, maxPoints, true},
    {"Fat16MoveRightPastTheMetadata", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, 1, small_move::PastTheMetadata>, judge_fat},
    {"Fat16MoveLeftOneSector", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, -1, small_move::OneSector>, judge_fat, maxPoints, true},
    {"Fat16MoveLeftThreeSectors", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, -1, small_move::ThreeSectors>, judge_fat, maxPoints, true},
    {"Fat16MoveLeftOneCluster", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, -1, small_move::OneCluster>, judge_fat, maxPoints, true},
    {"Fat16MoveLeftPastTheMetadata", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<16, -1, small_move::PastTheMetadata>, judge_fat},
    {"Fat32MoveRightOneSector", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, 1, small_move::OneSector>, judge_fat},
    {"Fat32MoveRightThreeSectors", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, 1, small_move::ThreeSectors>, judge_fat},
    {"Fat32MoveRightOneCluster", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, 1, small_move::OneCluster>, judge_fat},
    {"Fat32MoveRightPastTheMetadata", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, 1, small_move::PastTheMetadata>, judge_fat},
    {"Fat32MoveLeftOneSector", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, -1, small_move::OneSector>, judge_fat},
    {"Fat32MoveLeftThreeSectors", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, -1, small_move::ThreeSectors>, judge_fat},
    {"Fat32MoveLeftOneCluster", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, -1, small_move::OneCluster>, judge_fat},
    {"Fat32MoveLeftPastTheMetadata", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat_small_move<32, -1, small_move::PastTheMetadata>, judge_fat},
    {"Fat12Grow", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_grow, judge_fat},
    {"Fat16Grow", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_grow, judge_fat},
    {"Fat32Grow", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_grow, judge_fat},
    {"Fat32GrowByAFewClusters", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_grow_by_few_clusters, judge_fat},
    {"Fat32GrowByAFewClustersWithMoreReserved", {"mkfs.fat", "fsck.fat", "mcopy"},
     make_fat32_grow_by_few_clusters_with_more_reserved, judge_fat},
    {"Fat32GrowPastReservedReach", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_grow_past_reserved_reach, judge_fat},
    {"Fat32GrowPastTheOldVolume", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_grow_past_the_old_volume, judge_fat},
    {"Fat32GrowPastTheOldVolumeFilesHigh", {"mkfs.fat", "fsck.fat", "mcopy"},
     make_fat32_grow_past_the_old_volume_files_high, judge_fat},
    {"Fat12GrowIntoFat16", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat12_grow_into_fat16, judge_fat},
    {"Fat16GrowIntoSmallerClusters", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_grow_into_smaller_clusters, judge_fat},
    {"Fat16GrowIntoLargerClusters", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_grow_into_larger_clusters, judge_fat},
    {"Fat16GrowIntoFat32", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_grow_into_fat32, judge_fat},
    {"Fat32CopyToAnotherDisk", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat32_copy, judge_fat},
    {"Fat16CopyToAnotherDisk", {"mkfs.fat", "fsck.fat", "mcopy"}, make_fat16_copy, judge_fat},
    {"NtfsShrink", ntfsTools, make_ntfs_shrink, judge_ntfs},
    {"NtfsShrinkFragmentedRecord", ntfsTools, make_ntfs_fragmented_shrink, judge_ntfs, 40},
    {"NtfsShrinkRecordTooFullForBothLists", ntfsTools, make_ntfs_record_too_full, judge_ntfs, maxPoints, true},
    {"NtfsShrinkBelowTheMirror", ntfsTools, make_ntfs_mirror_shrink, judge_ntfs},
    {"NtfsShrinkBelowTheMirrorSmallerThanItsPartition", ntfsTools, make_ntfs_mirror_shrink_small_volume, judge_ntfs},
    {"NtfsShrinkBelowTheMirrorNoBackup", ntfsTools, make_ntfs_mirror_shrink_no_backup, judge_ntfs, maxPoints, true},
    {"NtfsShrinkMovingTheLog", ntfsTools, make_ntfs_log_shrink, judge_ntfs},
    {"NtfsOverlappingMove", ntfsTools, make_ntfs_move, judge_ntfs},
    {"NtfsOverlappingMoveLeft", ntfsTools, make_ntfs_move_left, judge_ntfs},
    {"NtfsGrowOverTheOldBackup", ntfsTools, make_ntfs_grow, judge_ntfs},
    {"NtfsCopyToAnotherDisk", ntfsTools, make_ntfs_copy, judge_ntfs},
    {"NtfsMoveLeftByAnOddNumberOfSectors", ntfsTools, make_ntfs_move_left_odd, judge_ntfs},
    {"NtfsMoveRightByAnOddNumberOfSectors", ntfsTools, make_ntfs_move_right_odd, judge_ntfs},
    {"NtfsMoveLeftByLessThanACluster", ntfsTools, make_ntfs_move_left_sub_cluster, judge_ntfs},
    {"NtfsMoveRightByLessThanACluster", ntfsTools, make_ntfs_move_right_sub_cluster, judge_ntfs},
    {"NtfsMoveRightByLessThanAClusterOntoTheGrid", ntfsTools, make_ntfs_move_right_sub_cluster_on_grid, judge_ntfs},
    {"NtfsMoveLeftPastTheGap", ntfsTools, make_ntfs_move_left_past_the_gap, judge_ntfs},
    {"NtfsMoveNearlyFullOffTheGrid", ntfsTools, make_ntfs_move_nearly_full, judge_ntfs, maxPoints, true},
    {"NtfsMoveLeftAndShrinkBelowTheMirror", ntfsTools, make_ntfs_move_left_and_shrink, judge_ntfs},
    {"NtfsShrinkToTheLeast", ntfsTools, make_ntfs_least_files_high, judge_ntfs},
    {"NtfsShrinkToTheLeastFilesLow", ntfsTools, make_ntfs_least_files_low, judge_ntfs},
    {"Ext3Shrink", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_shrink, judge_ext},
    {"Ext3Move", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move, judge_ext},
    {"Ext3MoveLeft", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left, judge_ext},
    {"Ext3MoveOntoTables", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_onto_tables, judge_ext},
    {"Ext3MoveByOneBlock", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_by_one_block, judge_ext},
    {"Ext3OneGroupMoveByOneBlock", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_one_group_move_by_one_block, judge_ext},
    {"Ext3MoveToExt2", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_to_ext2, judge_ext},
    {"Ext3MoveLeftByFewBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left_by_few_blocks, judge_ext, maxPoints, true},
    {"Ext3MoveNearlyFull", {"mke2fs", "e2fsck", "debugfs", "dumpe2fs"}, make_ext3_move_nearly_full, judge_ext, maxPoints, true},
    {"Ext3MoveFilledLow", {"mke2fs", "e2fsck", "debugfs", "dumpe2fs"}, make_ext3_move_filled_low, judge_ext, maxPoints, true},
    {"Ext3Shrink4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_shrink_4k, judge_ext},
    {"Ext3Move4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_4k, judge_ext},
    {"Ext3MoveLeft4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left_4k, judge_ext},
    {"Ext3MoveLeftByOne4KiBBlock", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left_by_one_block_4k, judge_ext, maxPoints, true},
    {"Ext3MoveByThreeGroups", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_by_groups, judge_ext},
    // The moves off the block grid stop before every write request, and inside each.
    {"Ext3MoveOneCylinder", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_one_cylinder, judge_ext, everyPoint},
    {"Ext3MoveLeftOneCylinder", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left_one_cylinder, judge_ext,
     everyPoint},
    {"Ext3MoveTwoCylinders4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_two_cylinders_4k, judge_ext,
     everyPoint},
    {"Ext3MoveLeftTwoCylinders4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left_two_cylinders_4k,
     judge_ext, everyPoint},
    {"Ext2MoveLeftOneCylinder4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext2_move_left_one_cylinder_4k,
     judge_ext, everyPoint},
    {"Ext2MoveTwoCylinders", {"mke2fs", "e2fsck", "debugfs"}, make_ext2_move_two_cylinders, judge_ext, everyPoint},
    {"Ext3MoveByASector", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_by_a_sector, judge_ext, everyPoint},
    {"Ext3MoveOneCylinderThirdFull", {"mke2fs", "e2fsck", "debugfs", "dumpe2fs"}, make_ext3_move_one_cylinder_third_full,
     judge_ext},
    {"Ext3MoveOneCylinderTwoThirdsFull", {"mke2fs", "e2fsck", "debugfs", "dumpe2fs"},
     make_ext3_move_one_cylinder_two_thirds_full, judge_ext, maxPoints, true},
    {"Ext3MoveByThreeSectors4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_by_three_sectors_4k,
     judge_ext, everyPoint},
    {"Ext3MoveLeftByThreeGroups", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left_by_groups, judge_ext},
    {"Ext3ShrinkNoSparseSuper", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_shrink_every_copy, judge_ext},
    {"Ext3MoveNoSparseSuper", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_every_copy, judge_ext},
    {"Ext3MoveLeftNoSparseSuper", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_move_left_every_copy, judge_ext},
    {"Ext3ShrinkToExt2", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_shrink_to_ext2, judge_ext},
    {"Ext3ShrinkToTheLeast", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_least, judge_ext},
    {"Ext3ShrinkBelowItsInodes", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_shrink_below_inodes, judge_ext},
    {"Ext2MoveLeft", {"mke2fs", "e2fsck", "debugfs"}, make_ext2_move_left, judge_ext},
    {"Ext2MoveLeftByThreeGroups", {"mke2fs", "e2fsck", "debugfs"}, make_ext2_move_left_by_groups, judge_ext},
    {"Ext3Grow", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_grow, judge_ext},
    {"Ext3GrowPastADescriptorBlock", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_grow_past_a_descriptor_block, judge_ext},
    {"Ext3Grow4KiBBlocks", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_grow_4k, judge_ext},
    {"Ext3GrowOneGroupTablesOverData", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_grow_one_group_tables, judge_ext},
    {"Ext2GrowOneGroupTablesOverDataNearlyFull", {"mke2fs", "e2fsck", "debugfs", "dumpe2fs"},
     make_ext2_grow_one_group_tables_nearly_full, judge_ext, maxPoints, true},
    {"Ext2Grow", {"mke2fs", "e2fsck", "debugfs"}, make_ext2_grow, judge_ext},
    {"Ext3GrowAndMoveRight", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_grow_and_move_right, judge_ext},
    {"Ext3GrowAndMoveLeft", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_grow_and_move_left, judge_ext},
    {"Ext2GrowToExt3", {"mke2fs", "e2fsck", "debugfs"}, make_ext2_grow_to_ext3, judge_ext},
    {"Ext3GrowToExt2", {"mke2fs", "e2fsck", "debugfs"}, make_ext3_grow_to_ext2, judge_ext},
    {"ReiserShrink", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_shrink, judge_reiser},
    {"ReiserShrinkToTheLeast", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_least, judge_reiser},
    {"ReiserGrow", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_grow, judge_reiser},
    {"ReiserMoveRight", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_move_right, judge_reiser},
    {"ReiserMoveLeft", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_move_left, judge_reiser},
    {"ReiserCopyToAnotherDisk", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_copy, judge_reiser},
    {"ReiserMoveOffTheGridOverItself", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_move_off_the_grid,
     judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveRightBy7", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_right_7, judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveLeftBy7", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_left_7, judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveRightOneCylinder", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_right_cylinder,
     judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveLeftOneCylinder", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_left_cylinder,
     judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveRightTwoCylinders", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_right_2_cylinders,
     judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveLeftTwoCylinders", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_left_2_cylinders,
     judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveRightBy7OnTheOldGrid", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_right_7_old_grid,
     judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveLeftOneBlock", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_left_one_block,
     judge_reiser, ReiserGridMovePoints},
    {"ReiserMoveTwoBitmapsRightBy7", {"mkreiserfs", "reiserfsck", "debugreiserfs"}, make_reiser_wide_right_7,
     judge_reiser, ReiserGridMovePoints},
};

INSTANTIATE_TEST_SUITE_P(Cases, CommitFaultSweep, ::testing::ValuesIn(sweep_cases),
                         [](const ::testing::TestParamInfo<sweep_case>& i) { return std::string(i.param.name); });

} // namespace
