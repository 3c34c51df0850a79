// The data moves of a FAT relocation (the algorithm is stated in fs_fat_move.cpp): the
// old clusters under the new metadata cleared inside the old volume, then the batches
// read whole, their directories converted, and written to their new places.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat.h"
#include "resizer/fat/fs_fat16.h"
#include "resizer/fat/fs_fat_boot.h"
#include "resizer/fat/fs_fat_move.h"
#include "resizer/generic/read_ahead.h"
#include "resizer/library/endian.h"

namespace resizer {

using namespace fat_failures;
using namespace fat_move;

// Carries the old volume's clusters to new places and rewrites every reference it copies.
// MoveOldClusters works on the disk, one cluster at a time, with an old_moves record updated
// beside each table write; ArrangeCleared replays such moves only on the maps of S, lets Arrange
// judge the result and then puts the maps back. The copy relies on the plan (units, itemBlock,
// itemDest, blockMap, batchEnd) being filled in first. ConvertRoots must then build rootImage
// before CopyBatches runs, because GatherBatch copies from it. Directory entries get their new
// cluster numbers through NewFirst, which looks them up in blockMap.
void FATRelocation::ClearNewMetadataArea() { MoveOldClusters(S.ClustersToClear(D)); }

// The moves run on the old volume's active table as read, every step written through to
// every copy, the active one first: the old tree is walked once to learn where each chain
// start is named (a directory entry, the boot sector's root cluster, a predecessor in its
// chain) and which ".." entries name each directory; then each cluster in turn is read,
// written to its new place, named there instead of the old one, and freed.
void FATRelocation::MoveOldClusters(const std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    if (moves.empty())
        return;
    old_moves m(S.fatSectors);
    // Only the active copy is read. From here on m.table is the reference, and SetOldEntry writes
    // its sectors over the same sectors of the other copies too.
    S.ReadSectors(S.reservedSectors + S.activeCopy * S.fatSectors, S.fatSectors, m.table.data());
    // Must come before FindNames, which indexes m.seen: the vector gets its size here.
    LinkPredecessors(m);
    FindNames(m);
    for (const auto& [from, to] : moves)
        MoveOldCluster(m, from, to);
    S.Check(false, true, nullptr);
}

uint32_t FATRelocation::OldNext(const old_moves& m, uint32_t i) const
{
    uint32_t v = S.Widen(S.DecodeEntry(m.table.data(), i + 2)) & 0x0FFFFFFF;
    // Cluster indexes start at 0 while table entries start at 2. With a blockCount of 100, the
    // values 2 to 101 become 0 to 99; anything else, such as a free, bad or end mark, gives None.
    return v >= 2 && v < S.blockCount + 2 ? v - 2 : old_moves::None;
}

void FATRelocation::SetOldEntry(old_moves& m, uint32_t i, uint32_t value)
{
    const uint32_t bits = S.EntryBits();
    put_entry(m.table.data(), bits, i + 2, value);
    // A 12-bit entry can straddle two sectors: for i = 339, entry 341 starts at byte 511 and ends
    // in byte 512, so both sectors are written. Entries of 16 and 32 bits stay within one.
    const uint32_t at = (i + 2) * bits / 8, last = (at + (bits == 32 ? 3 : 1)) / 512;
    const uint32_t sector = at / 512, count = std::min(last, S.fatSectors - 1) - sector + 1;
    for (uint32_t k = 0; k < S.fatCount; ++k) {
        // Visits each copy once, the active one first: with activeCopy 1 of three copies the order
        // is 1, 0, 2.
        uint32_t copy = k == 0 ? S.activeCopy : (k <= S.activeCopy ? k - 1 : k);
        S.WriteSectors(S.reservedSectors + copy * S.fatSectors + sector, count,
                       m.table.data() + static_cast<size_t>(sector) * 512);
    }
}

void FATRelocation::LinkPredecessors(old_moves& m) const
{
    // A cluster left at None starts a chain, which tells MoveOldCluster to look for its name in a
    // directory entry or the boot sector.
    m.pred.assign(S.blockCount, old_moves::None);
    m.seen.assign(S.blockCount, false);
    for (uint32_t i = 0; i < S.blockCount; ++i)
        if (S.IsUsed(i) && OldNext(m, i) != old_moves::None)
            m.pred[OldNext(m, i)] = i;
}

std::vector<uint32_t> FATRelocation::OldChainSectors(const old_moves& m, uint32_t c) const
{
    std::vector<uint32_t> sectors;
    // The count n ends the walk after blockCount clusters, so a chain that loops back on itself
    // cannot run forever. A start of None gives an empty list.
    for (uint32_t n = 0; c != old_moves::None && n < S.blockCount; c = OldNext(m, c), ++n)
        for (uint32_t k = 0; k < S.sectorsPerBlock; ++k)
            sectors.push_back(S.SectorOfCluster(c) + k);
    return sectors;
}

void FATRelocation::FindNames(old_moves& m) const
{
    std::vector<uint32_t> queue;
    if (sourceFixedRoot) {
        auto& s16 = static_cast<FAT16Processor&>(S);
        std::vector<uint32_t> sectors;
        // The fixed root ends where the data area begins: with firstDataSector 500 and 32 root
        // sectors, it is 468 to 499.
        for (uint32_t k = 0; k < s16.rootDirSectors; ++k)
            sectors.push_back(S.firstDataSector - s16.rootDirSectors + k);
        ScanDirectory(m, sectors, true, queue);
    } else if (S.rootCluster >= 0) {
        // Marked before the scan so that an entry naming the root cannot queue it again as a
        // subdirectory.
        m.seen[static_cast<uint32_t>(S.rootCluster)] = true;
        ScanDirectory(m, OldChainSectors(m, static_cast<uint32_t>(S.rootCluster)), true, queue);
    }
    while (!queue.empty()) {
        uint32_t c = queue.back();
        queue.pop_back();
        ScanDirectory(m, OldChainSectors(m, c), false, queue);
    }
}

void FATRelocation::ScanDirectory(old_moves& m, const std::vector<uint32_t>& sectors, bool root,
                                  std::vector<uint32_t>& queue) const
{
    SectorBuffer sector(1, 512);
    for (uint32_t s : sectors) {
        S.ReadSectors(s, 1, sector.data());
        for (uint32_t o = 0; o < 512; o += 32) {
            const uint8_t* e = sector.data() + o;
            // A zero first byte ends the whole directory, so the remaining sectors of its chain
            // are not read either.
            if (e[0] == 0)
                return;
            // Deleted entries, long-name pieces and volume labels name no cluster that would have
            // to follow a move.
            if (e[0] == 0xE5 || e[11] == 0x0F || (e[11] & 0x08))
                continue;
            const int64_t first = S.GetEntryFirstCluster(e);
            if (first < 0)
                continue;
            const uint32_t c = static_cast<uint32_t>(first);
            // Kept apart from the names, in a multimap, since each subdirectory of one parent has
            // its own ".." naming that same cluster.
            if (!root && e[0] == '.' && e[1] == '.' && e[2] == ' ') {
                m.dotdots.emplace(c, old_moves::place{s, o});
                continue;
            }
            // The "." entry is left out because CopyOldCluster corrects it inside the moved
            // cluster itself.
            if (!root && e[0] == '.' && e[1] == ' ')
                continue;
            m.named[c] = old_moves::place{s, o};
            // Marking on queueing means each directory is scanned once, even when several entries
            // name it. For the moves, m.seen then tells which chain starts are directories.
            if ((e[11] & 0x10) && !m.seen[c]) {
                m.seen[c] = true;
                queue.push_back(c);
            }
        }
    }
}

uint32_t FATRelocation::CurrentSector(const old_moves& m, uint32_t sector) const
{
    if (sector < S.firstDataSector)
        return sector;
    const uint32_t spc = S.sectorsPerBlock, c = (sector - S.firstDataSector) / spc;
    // Follows one hop only, so a cluster may move just once in a list of moves. The offset inside
    // the cluster is kept: with 8 sectors per cluster and data from sector 100, sector 117 is the
    // second sector of cluster 2 and stays the second sector of its new place.
    auto moved = m.movedTo.find(c);
    return moved == m.movedTo.end() ? sector : S.SectorOfCluster(moved->second) + (sector - S.firstDataSector) % spc;
}

void FATRelocation::PointAt(const old_moves& m, const old_moves::place& where, uint32_t to)
{
    SectorBuffer sector(1, 512);
    // Places were noted before any move, and the directory holding the entry may itself have moved
    // since; writing to the noted sector would then change a stale copy.
    const uint32_t s = CurrentSector(m, where.sector);
    S.ReadSectors(s, 1, sector.data());
    // The low half of the cluster number lies at offset 26 and, on FAT32, the high half at 20.
    // Index 70000 is number 70002, stored as 4466 and 1.
    put16(sector.data() + where.offset + 26, static_cast<uint16_t>(to + 2));
    if (S.GetType() == FS_FAT32)
        put16(sector.data() + where.offset + 20, static_cast<uint16_t>((to + 2) >> 16));
    S.WriteSectors(s, 1, sector.data());
}

// Copy, name, free: the data first lands where nothing names it, then the one place that
// named the old cluster (its predecessor, the boot sectors' root cluster, or its
// directory entry) and the ".." entries of a directory's subdirectories name the new one,
// and the old cluster is freed last.
void FATRelocation::MoveOldCluster(old_moves& m, uint32_t from, uint32_t to)
{
    // True only for the first cluster of a subdirectory; later clusters of its chain hold no dot
    // entries and are copied as they are. The root is marked seen too, but has no "." entry to
    // correct.
    const bool directory = m.seen[from] && static_cast<int64_t>(from) != S.rootCluster;
    CopyOldCluster(from, to, directory);
    // The new place takes over the old link or end mark before anything names it, so the chain is
    // whole from the moment the pointer changes.
    SetOldEntry(m, to, S.DecodeEntry(m.table.data(), from + 2));
    const uint32_t successor = OldNext(m, from);
    // One of three kinds of pointer is changed. A chain start that nothing names, as in a lost
    // chain, matches none of them and is just copied.
    if (m.pred[from] != old_moves::None) {
        SetOldEntry(m, m.pred[from], to + 2);
        m.pred[to] = m.pred[from];
    } else if (static_cast<int64_t>(from) == S.rootCluster) {
        PointRootClusterAt(to);
    } else if (auto n = m.named.find(from); n != m.named.end()) {
        PointAt(m, n->second, to);
        m.named[to] = n->second;
    }
    if (directory)
        for (auto [d, end] = m.dotdots.equal_range(from); d != end; ++d)
            PointAt(m, d->second, to);
    // Keeps the predecessor of the next cluster current: if that cluster moves later, the link to
    // change is in the entry of `to`, no longer in that of `from`.
    if (successor != old_moves::None)
        m.pred[successor] = to;
    m.pred[from] = old_moves::None;
    m.seen[to] = m.seen[from];
    // Set so that a later PointAt into an entry held by this cluster reaches the new copy.
    m.movedTo[from] = to;
    SetOldEntry(m, from, 0);
    // These tracked sectors are absolute, so the partition's start is added. One follows the move
    // only when it is exactly the first sector of the cluster.
    for (uint32_t* tracked : {&S.id[0], &S.id[1], &S.id[2], &S.id[3], &S.bootSectDosSector, &S.bootSectDatSector})
        if (*tracked == S.startSector + S.SectorOfCluster(from))
            *tracked = S.startSector + S.SectorOfCluster(to);
}

void FATRelocation::CopyOldCluster(uint32_t from, uint32_t to, bool directory)
{
    const uint32_t spc = S.sectorsPerBlock;
    SectorBuffer cluster(spc, 512);
    // The free place is read first: one that cannot be read stops the move before
    // anything names it.
    S.ReadSectors(S.SectorOfCluster(to), spc, cluster.data());
    S.ReadSectors(S.SectorOfCluster(from), spc, cluster.data());
    // The "." entry names the directory itself and is changed in the buffer, so the new copy is
    // right from its single write. The ".." entry still names the parent and stays.
    if (directory && cluster.data()[0] == '.' && cluster.data()[1] == ' ') {
        put16(cluster.data() + 26, static_cast<uint16_t>(to + 2));
        if (S.GetType() == FS_FAT32)
            put16(cluster.data() + 20, static_cast<uint16_t>((to + 2) >> 16));
    }
    S.WriteSectors(S.SectorOfCluster(to), spc, cluster.data());
}

// The backup first, each boot sector patched where it lies.
void FATRelocation::PointRootClusterAt(uint32_t to)
{
    SectorBuffer boot(1, 512), copy(1, 512);
    S.ReadSectors(0, 1, boot.data());
    // A result of 0 means there is no backup to patch. Sector 0 is written last, as the step that
    // makes the volume use the new root place.
    if (uint32_t backup = S.BackupBootSector(boot.data())) {
        S.ReadSectors(backup, 1, copy.data());
        put32(copy.data() + 44, to + 2);
        S.WriteSectors(backup, 1, copy.data());
    }
    put32(boot.data() + 44, to + 2);
    S.WriteSectors(0, 1, boot.data());
    // Memory holds the 0-based index while the boot sector holds the number, two higher.
    S.rootCluster = to;
}

void FATRelocation::MoveInMaps(const std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    for (const auto& [from, to] : moves)
        cleared[from] = to;
    const uint32_t n = S.usedCount;
    // Holds each old rank's new cluster first, then its new rank once the index is rebuilt. With
    // clusters 2, 5 and 9 used and 2 moving to 7, the used set becomes 5, 7, 9: old rank 0 turns
    // into 1 and old rank 1 into 0.
    std::vector<uint32_t> rank(n);
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t c = S.ClusterOfRank(r);
        const auto m = cleared.find(c);
        rank[r] = m == cleared.end() ? c : m->second;
    }
    // The index reads the bitmap it was built over: both change together.
    S.usedIndex.reset();
    for (const auto& [from, to] : moves) {
        S.usedClusters.Clear(from);
        S.usedClusters.Set(to);
    }
    S.usedIndex = std::make_unique<IndexedBitmap>();
    S.usedIndex->Build(S.usedClusters);
    // Ranks shift where a cluster leaves or takes a place between others.
    for (uint32_t r = 0; r < n; ++r)
        rank[r] = S.RankOf(rank[r]);
    // The highest value is a link to the last rank, 3 + (n - 1) = n + 2. Values below 3 are marks,
    // not links, and are carried over unchanged.
    CompactArray chain(n, n + 2);
    Bitmap directories(n);
    CompactArray sub;
    // The sub-cluster counts are renumbered only when there is one for each rank; otherwise `sub`
    // stays empty and S keeps what it has.
    if (S.subClusterCounts.Count() == n)
        sub.Resize(n, S.subClusterCounts.Maximum());
    for (uint32_t r = 0; r < n; ++r) {
        const uint32_t e = S.chainMap.Get(r);
        chain.Set(rank[r], e >= 3 ? 3 + rank[e - 3] : e);
        if (S.directoryClusters.Test(r))
            directories.Set(rank[r]);
        if (sub.Count() == n)
            sub.Set(rank[r], S.subClusterCounts.Get(r));
    }
    S.chainMap = std::move(chain);
    S.directoryClusters = std::move(directories);
    if (sub.Count() == n)
        S.subClusterCounts = std::move(sub);
    if (S.rootCluster >= 0)
        if (const auto m = cleared.find(static_cast<uint32_t>(S.rootCluster)); m != cleared.end())
            S.rootCluster = m->second;
    if (S.rootRank >= 0 && S.rootRank < n)
        S.rootRank = rank[static_cast<uint32_t>(S.rootRank)];
}

void FATRelocation::RenameCleared(uint8_t* entries, uint32_t count) const
{
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t* e = entries + 32 * static_cast<size_t>(k);
        if (e[0] == 0)
            return;
        if (e[0] == 0xE5 || e[11] == 0x0F || (e[11] & 0x08))
            continue;
        // The bytes at offset 20 belong to the cluster number on FAT32 alone, so other types
        // neither read nor change them. If cluster index 5 went to 40, an entry holding 7 gets 42.
        const uint32_t first = le16(e + 26) + (S.GetType() == FS_FAT32 ? static_cast<uint32_t>(le16(e + 20)) << 16 : 0);
        const auto m = first >= 2 ? cleared.find(first - 2) : cleared.end();
        if (m == cleared.end())
            continue;
        put16(e + 26, static_cast<uint16_t>(m->second + 2));
        if (S.GetType() == FS_FAT32)
            put16(e + 20, static_cast<uint16_t>((m->second + 2) >> 16));
    }
}

void FATRelocation::ArrangeCleared(const std::vector<std::pair<uint32_t, uint32_t>>& moves)
{
    if (!S.usedIndex)
        return;
    // The maps as they were, given back however the arrangement ends.
    struct kept_maps {
        FATProcessor& S;
        // Only the maps of S are kept here. `cleared` and oldRoot outlive the call, since
        // ConvertRoots uses them later.
        Bitmap used = S.usedClusters, directories = S.directoryClusters;
        CompactArray chain = S.chainMap, sub = S.subClusterCounts;
        int64_t rootCluster = S.rootCluster, rootRank = S.rootRank;
        ~kept_maps()
        {
            // The index refers to the bitmap, so it is dropped before the bitmap is replaced and
            // built again afterwards.
            S.usedIndex.reset();
            S.usedClusters = std::move(used);
            S.usedIndex = std::make_unique<IndexedBitmap>();
            S.usedIndex->Build(S.usedClusters);
            S.directoryClusters = std::move(directories);
            S.chainMap = std::move(chain);
            S.subClusterCounts = std::move(sub);
            S.rootCluster = rootCluster;
            S.rootRank = rootRank;
        }
    } kept{S};
    // The root is read where it lies now, before its clusters take their new places.
    if (S.GetType() == FS_FAT32 && D.GetType() == FS_FAT16 && S.rootRank >= 0 && S.rootRank < S.usedCount)
        ReadRootChain(oldRoot);
    MoveInMaps(moves);
    try {
        Arrange(true);
    } catch (const Error& e) {
        // Only the lack of room to keep the old volume is renamed, to the failure that speaks of
        // clearing; other errors pass on. The destructor of `kept` restores the maps either way.
        if (e.record != kNoRoomToKeep)
            throw;
        throw Error(kNoRoomToClear);
    }
}

int64_t FATRelocation::NewFirst(int64_t index) const
{
    // An entry that names a cluster out of range or unused has no rank, so it is refused before
    // RankOf is asked.
    if (index < 0 || index >= S.blockCount || !S.IsUsed(static_cast<uint32_t>(index)))
        throw Error(kCorrupted);
    uint32_t r = S.RankOf(static_cast<uint32_t>(index));
    // When clusters are split, a chain start maps through its first piece: rank 5 with split 4 is
    // block 20.
    uint32_t v = blockMap.Get(split > 1 ? r * split : r);
    const uint32_t limit = D.GetType() == FS_FAT32 ? 0x0FFFFFEF : 0xFFF6;
    // Values below 3 mean that no destination was recorded. A value of 10 is destination index 7,
    // which is written to disk as 9.
    if (v < 3 || v - 3 + 2 >= limit)
        throw Error(kBadMap);
    return v - 3;
}

void FATRelocation::ConvertDirectory(const uint8_t* from, uint32_t n, uint8_t* to, uint32_t m, int64_t own,
                                     bool root) const
{
    // Deleted entries are dropped and the rest close up, so the zeros left after them mark the new
    // end of the directory.
    std::memset(to, 0, static_cast<size_t>(m) * 32);
    uint32_t out = 0;
    auto put = [&](const uint8_t* e) {
        if (out >= m)
            throw Error(kNoEntries);
        std::memcpy(to + 32 * static_cast<size_t>(out), e, 32);
        return to + 32 * static_cast<size_t>(out++);
    };
    const bool wide = S.GetType() == FS_FAT32 || D.GetType() == FS_FAT32;
    auto set_cluster = [&](uint8_t* e, int64_t index) {
        uint32_t v = index >= 0 ? static_cast<uint32_t>(index + 2) : 0;
        put16(e + 26, static_cast<uint16_t>(v));
        // Between two volumes that are not FAT32 the bytes at 20 are no part of the number, and a
        // nonzero cluster leaves them as copied.
        if (wide || v == 0)
            put16(e + 20, static_cast<uint16_t>(v >> 16));
    };
    if (!root) {
        if (n < 2 || std::memcmp(from, ".          ", 11) != 0 || std::memcmp(from + 32, "..         ", 11) != 0)
            throw Error(kNotDirectory);
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = from + 32 * static_cast<size_t>(i);
        if (e[0] == 0)
            break;
        if (e[0] == 0xE5)
            continue;
        if (e[11] == 0x0F) {
            // Long-name pieces travel with their short entry: with k = 2 at i = 4, entries 4 and 5
            // are copied and entry 6 is then handled below. Pieces for which k is 0 are dropped.
            uint32_t k = fat_long_name_entries(e, n - i);
            if (k == 0)
                continue;
            for (uint32_t j = 0; j < k; ++j)
                put(e + 32 * static_cast<size_t>(j));
            i += k;
            e = from + 32 * static_cast<size_t>(i);
        }
        const uint8_t attr = e[11];
        // The old label is left out of the root because the destination's own is added at the end.
        if ((attr & 0x08) && root)
            continue;
        uint8_t* o = put(e);
        int64_t c = S.GetEntryFirstCluster(e);
        // Entry 0 of a subdirectory was checked above to be ".", and it must name the directory's
        // own new first cluster.
        if (!root && i == 0) {
            set_cluster(o, own);
        } else if (attr & 0x08) {
            set_cluster(o, -1);
        } else if (attr & 0x10) {
            // FAT writes 0 in a ".." that names the root, even where the root is a cluster chain,
            // so -1 is passed in these cases. Other directories, ".." included, go through
            // NewFirst.
            bool toRoot = c == FATProcessor::FixedRoot || c == FATProcessor::NoCluster || c == S.rootCluster;
            set_cluster(o, toRoot ? -1 : NewFirst(c));
        } else if (le32(e + 28) == 0) {
            // A file of size zero gets no cluster, whatever its old entry holds.
            set_cluster(o, -1);
        } else {
            set_cluster(o, NewFirst(c));
        }
    }
    if (root) {
        uint8_t entry[32];
        if (D.MakeLabelEntry(entry)) {
            // The label needs one free entry after the live ones; a root filled to the last entry
            // fails here.
            if (out >= m)
                throw Error(kNoLabelRoom);
            std::memcpy(to + 32 * static_cast<size_t>(out), entry, 32);
        }
    }
}

void FATRelocation::ConvertRoots()
{
    // The roots that are not batch data are converted before anything is written, so
    // that a root without room for its live entries fails with the volume untouched.
    SectorBuffer source;
    uint32_t n = 0;
    if (sourceFixedRoot) {
        auto& s16 = static_cast<FAT16Processor&>(S);
        n = s16.rootDirSectors * 16;
        source.Allocate(s16.rootDirSectors, 512);
        std::memcpy(source.data(), s16.rootBuffer.data(), static_cast<size_t>(n) * 32);
    } else if (destFixedRoot) {
        // ArrangeCleared may have read the root already, from the place it had before the
        // clearing; that copy is used when present.
        if (oldRoot.size() == 0)
            ReadRootChain(oldRoot);
        source.Allocate(static_cast<uint32_t>(oldRoot.size() / 512), 512);
        std::memcpy(source.data(), oldRoot.data(), oldRoot.size());
        n = static_cast<uint32_t>(source.size() / 32);
    } else {
        // From FAT32 to FAT32 the root is an ordinary directory unit, converted in its batch by
        // CopyBatches.
        return;
    }
    // NewFirst expects the places after the clearing. An entry still naming a cluster moved away
    // would be refused there as unused.
    if (!cleared.empty())
        RenameCleared(source.data(), n);
    uint32_t m;
    if (destFixedRoot) {
        m = static_cast<FAT16Processor&>(D).rootDirSectors * 16;
    } else {
        uint32_t items = 0;
        for (auto& u : units)
            if (u.kind == unit::FixedRoot)
                items = u.items;
        // The chain replacing a fixed root has 16 entries per sector: two clusters of 8 sectors
        // hold 256.
        m = items * D.sectorsPerBlock * 16;
    }
    rootImage.Allocate(std::max<uint32_t>(1, m / 16), 512);
    try {
        ConvertDirectory(source.data(), n, rootImage.data(), m, -1, true);
    } catch (const Error&) {
        // Whatever made the conversion fail, the caller is told that this resize is impossible.
        throw ResizeRequired(ErrResizeImpossible);
    }
}

void FATRelocation::CopyBatches()
{
    const uint32_t dspc = D.sectorsPerBlock;
    const size_t clusterBytes = static_cast<size_t>(dspc) * 512;
    uint32_t maxItems = 0, unitIndex = 0;
    // Each value in batchEnd is one past the batch's last unit. The largest batch, counted in
    // destination clusters, sets the size of the read buffers.
    for (uint32_t end : batchEnd) {
        uint32_t items = 0;
        for (uint32_t k = unitIndex; k < end; ++k)
            items += units[k].items;
        maxItems = std::max(maxItems, items);
        unitIndex = end;
    }
    // Each batch is read while the one before it is converted and written; to another
    // disk, the file data is copied inside the kernel as the batch is written.
    CopyReadAhead reader(S, std::max<uint32_t>(1, maxItems) * clusterBytes, &D);
    SectorBuffer converted;
    std::vector<run> writes, nextWrites;
    const auto ask = [&](size_t k) {
        std::vector<run> reads, copies;
        nextWrites.clear();
        GatherBatch(k == 0 ? 0 : batchEnd[k - 1], batchEnd[k], reader.Ahead(), reads, nextWrites,
                    reader.Copies() ? &copies : nullptr);
        reader.Ask(std::move(reads), std::move(copies));
    };
    if (!batchEnd.empty())
        ask(0);
    unitIndex = 0;
    for (size_t k = 0; k < batchEnd.size(); ++k) {
        const uint32_t end = batchEnd[k];
        const uint32_t firstItem = units[unitIndex].firstItem;
        uint8_t* buffer = reader.Take();
        // Must precede the next ask, which clears nextWrites and fills it for the following batch.
        writes.swap(nextWrites);
        // The next batch is asked for before this one is written, and those after it later still.
        // The plan must therefore never place a batch on source clusters that a later batch has
        // yet to read.
        if (k + 1 < batchEnd.size())
            ask(k + 1);
        // Directories are converted in the buffer, each as a whole.
        for (uint32_t x = unitIndex; x < end; ++x) {
            const placed_unit& u = units[x];
            if (u.kind != unit::Directory)
                continue;
            uint8_t* at = buffer + static_cast<size_t>(u.firstItem - firstItem) * clusterBytes;
            uint32_t n = u.items * dspc * 16;
            converted.Allocate(u.items * dspc, 512);
            // The first item's destination is the directory's new first cluster, for its "."
            // entry; a root has none.
            int64_t own = u.root ? -1 : static_cast<int64_t>(itemDest[u.firstItem]);
            ConvertDirectory(at, n, converted.data(), n, own, u.root);
            // Copied back because the write runs refer to offsets in the batch buffer.
            std::memcpy(at, converted.data(), static_cast<size_t>(u.items) * clusterBytes);
        }
        reader.Write(writes);
        D.ReportProgress();
        unitIndex = end;
    }
}

void FATRelocation::GatherBatch(uint32_t first, uint32_t end, uint8_t* buffer, std::vector<run>& reads,
                                std::vector<run>& writes, std::vector<run>* copies) const
{
    const uint32_t dspc = D.sectorsPerBlock;
    const size_t clusterBytes = static_cast<size_t>(dspc) * 512;
    const uint32_t firstItem = units[first].firstItem;
    // The items of a batch mostly follow the ranks one by one, and the cluster of the
    // next rank is the next used one: the index is asked only after a jump.
    int64_t lastRank = -2;
    uint32_t lastCluster = 0;
    const auto clusterOf = [&](uint32_t r) {
        // Ranks 7, 8, 9 in a row cost one index lookup and two searches for the next used cluster.
        // The start value -2 keeps rank 0 from passing for a successor, as -1 would not.
        if (r != lastRank) {
            lastCluster = r == lastRank + 1 ? static_cast<uint32_t>(S.usedClusters.FindNthSet(lastCluster + 1, 0))
                                            : S.ClusterOfRank(r);
            lastRank = r;
        }
        return lastCluster;
    };
    for (uint32_t x = first; x < end; ++x) {
        const placed_unit& owner = units[x];
        // Directories stay among the reads even when files are copied directly, since they must
        // pass through memory to be converted.
        std::vector<run>& data = copies && owner.kind == unit::File ? *copies : reads;
        for (uint32_t item = owner.firstItem; item < owner.firstItem + owner.items; ++item) {
            size_t offset = (item - firstItem) * clusterBytes;
            uint32_t b = itemBlock[item];
            if (owner.kind == unit::FixedRoot) {
                size_t at = static_cast<size_t>(item - owner.firstItem) * clusterBytes;
                std::memcpy(buffer + offset, rootImage.data() + at, clusterBytes);
            } else if (merge > 1) {
                size_t o = offset;
                // Follows the source chain for up to `merge` clusters, which need not be adjacent
                // on the disk. With merge 4 and a file ending after two, the loop stops there and
                // the other two are filled with zeros.
                for (uint32_t q = b, j = 0; j < merge; ++j) {
                    add_run(data, S.firstDataSector + static_cast<uint64_t>(clusterOf(q)) * S.sectorsPerBlock,
                            S.sectorsPerBlock, o);
                    o += static_cast<size_t>(S.sectorsPerBlock) * 512;
                    uint32_t e = Next(q);
                    if (e < 3)
                        break;
                    q = e - 3;
                }
                // A group cut short by the file's end is padded with zeros; every
                // other byte of the batch is read over.
                std::memset(buffer + o, 0, offset + clusterBytes - o);
            } else {
                // BlockSectorIn gives an absolute sector, while the runs count from the start of
                // the volume.
                add_run(data, BlockSectorIn(b, clusterOf(RankOfBlock(b))) - S.startSector, dspc, offset);
            }
            // Neighbouring destinations join into one run through add_run, as their buffer offsets
            // follow each other too.
            add_run(writes, D.firstDataSector + static_cast<uint64_t>(itemDest[item]) * dspc, dspc, offset);
        }
    }
}

} // namespace resizer
