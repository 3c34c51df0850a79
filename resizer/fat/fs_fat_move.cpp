// Copy, move and resize of FAT volumes. The fully checked source gives, by rank of its
// used clusters, the chains, the directory clusters and the sectors each file uses in its
// clusters. The destination is rebuilt from them: a first pass decides where every piece
// of data goes, batch by batch, without touching the disk; a second pass reads each batch
// whole, converts its directories and writes it (to another disk, the file data, which
// goes over unchanged, is copied inside the kernel as the batch is written instead of
// being read); the tables, the root and the boot area follow. On the same drive a piece of data may only be placed where no source data lies
// that has not been read in this or an earlier batch, so an overlapping move never
// destroys what it still has to copy; and where the copies would land on old clusters the
// old volume still reads, the old clusters in the new data area whose data is copied
// anyway first move out of it inside the old volume, so that until the switch the copies
// lie only where the old volume has nothing. The tables, the root and the boot area go
// last, through a switch that keeps a readable volume at every write. A move by less than
// the metadata first tells the old volume to read one of its tables alone and lands one
// new table in the other's place; where that is not enough (the new fixed root lies on
// the old one) it is refused before the first write. A FAT32 grow whose tables cover
// more of the old volume than its clusters can leave copies every cluster past them and
// turns over the same way, or, where no new table finds such a place, through the head of
// the new first table alone, in the place of the old first one. A FAT12/16 shrink where the volume
// lies into other tables whose data would land on old clusters already read, or whose
// only switch writes the new tables and root over ones the old volume reads, has no such
// order and is refused; planning then keeps the data area, root and cluster numbers
// instead, and such a shrink copies nothing: the clusters past the new end move below it
// inside the old volume, one pointer at a time, and the smaller tables and the boot
// sector turn it over.
//
// This file holds the plan (where every piece goes, the refusals, the order of the
// switch) and the entry points; fs_fat_move_data.cpp the data moves (the clearing of the
// new metadata's place and the batches), fs_fat_move_switch.cpp the tables' switch-over.
#include <algorithm>
#include <vector>

#include "resizer/fat/fat_failures.h"
#include "resizer/fat/fs_fat.h"
#include "resizer/fat/fs_fat16.h"
#include "resizer/fat/fs_fat_move.h"

namespace resizer {

using namespace fat_failures;
using namespace fat_move;

uint32_t FATRelocation::PiecesUsed(uint32_t r) const
{
    if (split == 1)
        return 1;
    if (IsDirectory(r))
        return split;
    uint32_t sectors = S.subClusterCounts.Get(r) + 1;
    return (sectors + D.sectorsPerBlock - 1) / D.sectorsPerBlock;
}

uint64_t FATRelocation::BlockSector(uint32_t b) const { return BlockSectorIn(b, S.ClusterOfRank(RankOfBlock(b))); }

uint64_t FATRelocation::BlockSectorIn(uint32_t b, uint32_t cluster) const
{
    uint64_t s = SourceDataStart() + static_cast<uint64_t>(cluster) * S.sectorsPerBlock;
    if (split > 1)
        s += static_cast<uint64_t>(b % split) * D.sectorsPerBlock;
    return s;
}

void FATRelocation::ReadRootChain(SectorBuffer& into) const
{
    uint32_t clusters = 1;
    for (uint32_t q = static_cast<uint32_t>(S.rootRank); Next(q) >= 3; q = Next(q) - 3)
        ++clusters;
    into.Allocate(clusters * S.sectorsPerBlock, 512);
    S.ReadChain(static_cast<uint32_t>(S.rootRank), clusters, into.data());
}

void FATRelocation::Invert()
{
    const uint32_t n = S.usedCount;
    pred.Resize(n, n + 3);
    for (uint32_t r = 0; r < n; ++r) {
        uint32_t e = Next(r);
        if (!Live(r) || e < 3)
            continue;
        if (pred.Get(e - 3) != 0)
            throw Error(kInvert);
        pred.Set(e - 3, 3 + r);
    }
    if (merge > 1) {
        groupStart.Resize(n);
        for (uint32_t r = 0; r < n; ++r) {
            if (!Live(r) || pred.Get(r) != 0)
                continue;
            uint32_t position = 0;
            for (uint32_t q = r;; ++position) {
                if (position % merge == 0)
                    groupStart.Set(q);
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
        }
    }
}

bool FATRelocation::PlaceFree(uint32_t i) const
{
    const uint64_t a = DestPlace(i), data = SourceDataStart();
    const uint64_t end = data + static_cast<uint64_t>(S.blockCount) * S.sectorsPerBlock;
    const uint64_t b = a + D.sectorsPerBlock;
    if (b <= data || a >= end)
        return true;
    const uint64_t from = std::max(a, data), to = std::min(b, end);
    for (uint64_t c = (from - data) / S.sectorsPerBlock; c * S.sectorsPerBlock + data < to; ++c) {
        uint32_t index = static_cast<uint32_t>(c);
        if (!S.IsUsed(index))
            continue;
        uint32_t r = S.RankOf(index);
        if (Bad(r))
            return false;
        if (!Live(r))
            continue;
        if (split == 1) {
            if (!copied.Test(r))
                return false;
            continue;
        }
        const uint64_t clusterStart = data + c * S.sectorsPerBlock;
        for (uint32_t p = 0; p < split; ++p) {
            uint64_t ps = clusterStart + static_cast<uint64_t>(p) * D.sectorsPerBlock;
            if (ps + D.sectorsPerBlock > from && ps < to && !copied.Test(r * split + p))
                return false;
        }
    }
    return true;
}

bool FATRelocation::SectorsSpare(uint64_t a, uint64_t b) const
{
    const uint64_t data = SourceDataStart(), end = data + static_cast<uint64_t>(S.blockCount) * S.sectorsPerBlock;
    if (a >= b || b <= S.startSector || a >= end)
        return true;
    if (a < data)
        return false;
    for (uint64_t c = (a - data) / S.sectorsPerBlock; c * S.sectorsPerBlock + data < std::min(b, end); ++c)
        if (S.IsUsed(static_cast<uint32_t>(c)))
            return false;
    return true;
}

bool FATRelocation::PlaceUnread(uint32_t i) const
{
    const uint64_t a = DestPlace(i), data = SourceDataStart();
    if (SectorsSpare(a, a + D.sectorsPerBlock))
        return true;
    // A smaller cluster may lie wholly in the tail of an old file's last cluster, which
    // no reader of the old volume looks at.
    if (split == 1 || a < data)
        return false;
    const uint64_t c = (a - data) / S.sectorsPerBlock, at = a - data - c * S.sectorsPerBlock;
    if (c >= S.blockCount || at % D.sectorsPerBlock != 0 || !S.IsUsed(static_cast<uint32_t>(c)))
        return false;
    const uint32_t r = S.RankOf(static_cast<uint32_t>(c));
    return Live(r) && !IsDirectory(r) && at / D.sectorsPerBlock >= PiecesUsed(r);
}

std::vector<std::pair<uint32_t, uint32_t>> FATRelocation::RoomToMake() const
{
    if (inPlace)
        return keptMoves;
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    return PlacesShort(&moves) == 0 ? moves : std::vector<std::pair<uint32_t, uint32_t>>{};
}

uint32_t FATRelocation::PlacesShort(std::vector<std::pair<uint32_t, uint32_t>>* chosen) const
{
    // Where clusters merge, or the two grids do not meet, no old cluster frees a whole
    // place by moving and more clusters need not help: none is counted as lacking, and
    // the run keeps its fallback order.
    if (!sameDrive || !overwritesOld || merge > 1)
        return 0;
    const uint64_t first = static_cast<uint64_t>(D.startSector) + D.firstDataSector, data = SourceDataStart();
    const uint32_t spc = S.sectorsPerBlock, dspc = D.sectorsPerBlock;
    // An old cluster leaves whole places free only where the two grids meet.
    if ((data > first ? data - first : first - data) % dspc != 0)
        return 0;
    // Places the data that stays and the bad ones do not take, which the old volume
    // leaves alone: every copy goes there once there are as many as copies.
    std::vector<bool> placed(D.blockCount, false);
    for (uint32_t i : itemDest)
        placed[i] = true;
    auto taken = [&](uint32_t i) { return destUsed.Test(i) && !placed[i]; };
    uint64_t spare = 0;
    for (uint32_t i = 0; i < spareLimit; ++i)
        spare += !taken(i) && PlaceUnread(i);
    const uint64_t need = itemDest.size(), newEnd = DestPlace(D.blockCount), limit = DestPlace(spareLimit);
    auto outside = [&](uint32_t t) {
        const uint64_t a = data + static_cast<uint64_t>(t) * spc;
        return a + spc <= D.startSector || a >= newEnd;
    };
    std::vector<std::pair<uint32_t, uint32_t>> moves;
    uint32_t t = 0;
    for (uint32_t c = 0; c < S.blockCount && (chosen ? spare < need : t < S.blockCount); ++c) {
        const uint64_t a = data + static_cast<uint64_t>(c) * spc;
        if (a < first || a + spc > limit || !S.IsUsed(c) || !Live(S.RankOf(c)))
            continue;
        // A cluster whose data stays where it lies frees nothing by moving.
        bool stays = false;
        uint32_t gain = 0;
        for (uint32_t p = 0, i = static_cast<uint32_t>((a - first) / dspc); p < split; ++p, ++i) {
            stays = stays || taken(i);
            gain += !PlaceUnread(i);
        }
        if (stays || gain == 0)
            continue;
        while (t < S.blockCount && (S.IsUsed(t) || !outside(t)))
            ++t;
        if (t >= S.blockCount)
            break;
        moves.emplace_back(c, t++);
        spare += gain;
    }
    if (spare < need)
        return static_cast<uint32_t>(need - spare);
    if (chosen)
        *chosen = std::move(moves);
    return 0;
}

void FATRelocation::MarkBadPlacesAndExact()
{
    if (!sameDrive)
        return;
    const uint64_t data = SourceDataStart();
    // A place on a bad source cluster stays bad in the new volume.
    for (uint32_t r = 0; r < S.usedCount; ++r) {
        if (!Bad(r))
            continue;
        uint64_t a = data + static_cast<uint64_t>(S.ClusterOfRank(r)) * S.sectorsPerBlock, b = a + S.sectorsPerBlock;
        uint64_t first = static_cast<uint64_t>(D.startSector) + D.firstDataSector;
        if (b <= first)
            continue;
        uint64_t lo = a > first ? (a - first) / D.sectorsPerBlock : 0;
        for (uint64_t i = lo; i < D.blockCount && DestPlace(static_cast<uint32_t>(i)) < b; ++i)
            if (!destUsed.Test(static_cast<uint32_t>(i))) {
                destUsed.Set(static_cast<uint32_t>(i));
                destBad.push_back(static_cast<uint32_t>(i));
            }
    }
    // Exact blocks: whole file data that already lies at the start of the destination
    // cluster it would fill stays where it is and is neither read nor written.
    const uint64_t first = static_cast<uint64_t>(D.startSector) + D.firstDataSector;
    for (uint32_t r = 0; r < S.usedCount; ++r) {
        if (!Live(r) || IsDirectory(r))
            continue;
        if (merge > 1) {
            if (!groupStart.Test(r))
                continue;
            // The whole group must lie in consecutive clusters.
            uint32_t c = S.ClusterOfRank(r), q = r, k = 1;
            for (; k < merge; ++k) {
                uint32_t e = Next(q);
                if (e < 3 || S.ClusterOfRank(e - 3) != c + k)
                    break;
                q = e - 3;
            }
            if (k < merge)
                continue;
        }
        uint32_t pieces = PiecesUsed(r);
        for (uint32_t p = 0; p < pieces; ++p) {
            uint32_t block = split > 1 ? r * split + p : r;
            uint64_t s = BlockSector(block);
            if (s < first || (s - first) % D.sectorsPerBlock != 0)
                continue;
            uint64_t i = (s - first) / D.sectorsPerBlock;
            if (i >= spareLimit || destUsed.Test(static_cast<uint32_t>(i)))
                continue;
            destUsed.Set(static_cast<uint32_t>(i));
            blockMap.Set(block, 3 + static_cast<uint32_t>(i));
            copied.Set(block);
            if (merge > 1)
                for (uint32_t q = r, k = 0; k < merge; ++k, q = Next(q) - 3) {
                    emitted.Set(q);
                    copied.Set(q);
                }
            else if (split == 1 || p + 1 == pieces) {
                bool all = true;
                for (uint32_t x = 0; x < pieces; ++x)
                    all = all && blockMap.Get(r * split + x) != 0;
                if (split == 1 || all)
                    emitted.Set(r);
            }
        }
    }
}

bool FATRelocation::NextUnit(unit& u, uint32_t room)
{
    // Reset, keeping the list's room: most units are one cluster each.
    u.kind = unit::File;
    u.startRank = 0;
    u.root = false;
    u.blocks.clear();
    if (fixedRootPending) {
        fixedRootPending = false;
        u.kind = unit::FixedRoot;
        u.root = true;
        // One entry more than the source's for a label the source did not have.
        uint32_t clusters = (S.rootEntries + 1 + 16 * D.sectorsPerBlock - 1) / (16 * D.sectorsPerBlock);
        u.blocks.assign(clusters, 0);
        return true;
    }
    for (; walk < S.usedCount; ++walk) {
        uint32_t r = walk;
        if (!Live(r) || emitted.Test(r))
            continue;
        if (IsDirectory(r)) {
            uint32_t start = r;
            while (pred.Get(start) != 0)
                start = pred.Get(start) - 3;
            u.kind = unit::Directory;
            u.startRank = start;
            u.root = !sourceFixedRoot && static_cast<int64_t>(start) == S.rootRank;
            for (uint32_t q = start, position = 0;; ++position) {
                emitted.Set(q);
                if (merge > 1) {
                    if (position % merge == 0)
                        u.blocks.push_back(q);
                } else {
                    for (uint32_t p = 0; p < split; ++p)
                        u.blocks.push_back(q * split + p);
                }
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
            if (u.root && destFixedRoot) {
                // Read whole before any write and written into the fixed region.
                u = unit{};
                continue;
            }
            return true;
        }
        u.kind = unit::File;
        if (merge > 1) {
            uint32_t g = r;
            while (!groupStart.Test(g))
                g = pred.Get(g) - 3;
            for (uint32_t q = g, k = 0; k < merge; ++k) {
                emitted.Set(q);
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
            u.blocks.push_back(g);
            return true;
        }
        emitted.Set(r);
        uint32_t pieces = PiecesUsed(r);
        for (uint32_t p = 0; p < split; ++p) {
            uint32_t block = split > 1 ? r * split + p : r;
            if (p >= pieces)
                copied.Set(block); // beyond the file's data: nothing to keep
            else if (blockMap.Get(block) == 0)
                u.blocks.push_back(block);
        }
        if (u.blocks.empty())
            continue;
        // To another disk any free place fits a file cluster, so that the clusters of the
        // ranks that follow, up to the batch's room, take as one unit the places they
        // would take one by one.
        if (!sameDrive && split == 1)
            for (uint32_t q = r + 1; q < S.usedCount && u.blocks.size() < room && Live(q) && !emitted.Test(q) &&
                                     !IsDirectory(q) && blockMap.Get(q) == 0;
                 ++q) {
                emitted.Set(q);
                u.blocks.push_back(q);
            }
        return true;
    }
    return false;
}

void FATRelocation::SetCopied(const unit& u, bool value)
{
    if (u.kind == unit::FixedRoot)
        return;
    for (uint32_t b : u.blocks) {
        if (merge > 1) {
            for (uint32_t q = b, k = 0; k < merge; ++k) {
                value ? copied.Set(q) : copied.Clear(q);
                uint32_t e = Next(q);
                if (e < 3)
                    break;
                q = e - 3;
            }
        } else {
            value ? copied.Set(b) : copied.Clear(b);
        }
    }
}

bool FATRelocation::Place(unit& u)
{
    // On the same drive the data goes first where the old volume has nothing, so that a
    // stop before the new tables are written leaves the old volume as it was; only when
    // no such place is left does it take places whose old data has been read.
    if (sameDrive && !spareDone) {
        if (PlaceOn(u, true))
            return true;
        spareDone = true;
    }
    return PlaceOn(u, false);
}

bool FATRelocation::PlaceOn(unit& u, bool spareOnly)
{
    // The unit is read in its batch before anything of the batch is written, so its own
    // places count as read while it is placed.
    SetCopied(u, true);
    chosenPlaces.clear();
    const uint32_t n = spareOnly ? spareLimit : D.blockCount;
    // Each block takes the first place that fits from the cursor on, round the end. The
    // places before the one the last block took are taken or unfit, so that the next
    // block's search starts there: a long unit costs its places, not their square.
    uint32_t from = cursor < n ? cursor : 0;
    for (size_t k = 0; k < u.blocks.size(); ++k) {
        bool found = false;
        for (uint32_t step = 0; step < n; ++step) {
            uint32_t i = from + step < n ? from + step : from + step - n;
            if (destUsed.Test(i) || (sameDrive && !(spareOnly ? PlaceSpare(i) : PlaceFree(i))))
                continue;
            destUsed.Set(i);
            chosenPlaces.push_back(i);
            cursor = from = i;
            if (sameDrive && !spareOnly && !PlaceSpare(i))
                overwritesOld = true;
            found = true;
            break;
        }
        if (!found) {
            for (uint32_t i : chosenPlaces)
                destUsed.Clear(i);
            SetCopied(u, false);
            return false;
        }
    }
    placed_unit p{u.kind, u.startRank, u.root, static_cast<uint32_t>(itemBlock.size()),
                  static_cast<uint32_t>(u.blocks.size())};
    for (size_t k = 0; k < u.blocks.size(); ++k) {
        itemBlock.push_back(u.blocks[k]);
        itemDest.push_back(chosenPlaces[k]);
        if (u.kind != unit::FixedRoot)
            blockMap.Set(u.blocks[k], 3 + chosenPlaces[k]);
    }
    if (u.root)
        rootDest = chosenPlaces.empty() ? -1 : chosenPlaces[0];
    units.push_back(p);
    return true;
}

void FATRelocation::PlanBatches()
{
    const uint32_t clusterBytes = D.sectorsPerBlock * 512;
    const uint32_t capacity = std::max<uint32_t>(1, BatchBytes / clusterBytes);
    // A unit takes at least one block and a file's unit at most one source cluster or
    // group, so the lists hold about the source's blocks and clusters at most: sized once,
    // they are not copied over while they grow, and room left unused is never touched.
    itemBlock.reserve(sourceBlocks + 1);
    itemDest.reserve(sourceBlocks + 1);
    units.reserve(static_cast<size_t>(S.usedCount) + 1);
    bool more = true;
    for (;;) {
        uint32_t inBatch = 0;
        const size_t unitsBefore = units.size();
        // Units that found no place earlier come first.
        for (size_t k = pending.size(); k > 0; --k) {
            unit u = std::move(pending.front());
            pending.pop_front();
            if (inBatch > 0 && inBatch + u.blocks.size() > capacity) {
                pending.push_back(std::move(u));
                continue;
            }
            if (Place(u))
                inBatch += static_cast<uint32_t>(u.blocks.size());
            else
                pending.push_back(std::move(u));
        }
        unit u;
        while (more && inBatch < capacity) {
            if (!NextUnit(u, capacity - inBatch)) {
                more = false;
                break;
            }
            if (inBatch > 0 && inBatch + u.blocks.size() > capacity) {
                pending.push_front(std::move(u));
                break;
            }
            if (Place(u))
                inBatch += static_cast<uint32_t>(u.blocks.size());
            else
                pending.push_back(std::move(u));
        }
        if (units.size() > unitsBefore)
            batchEnd.push_back(static_cast<uint32_t>(units.size()));
        else if (!more && !pending.empty())
            throw Error(kNoPlace);
        if (!more && pending.empty())
            break;
    }
    if (D.GetType() == FS_FAT32 && rootDest < 0)
        throw Error(kNoRoot);
}

void FATRelocation::Run()
{
    if (S.checkMode != 1 || !S.usedIndex || S.directoryClusters.Count() != S.usedCount)
        throw Error(kUnchecked);
    sameDrive = D.drive != nullptr && D.drive == S.drive;
    sourceFixedRoot = S.GetType() == FS_FAT16;
    const uint32_t before = S.writtenSectors;
    // A refusal must come before the first write: where old clusters under the new
    // metadata move first, the run is judged on the old volume as that leaves it. Where
    // no such clearing serves, a switch that writes only where the old volume reads
    // nothing may still turn it over.
    bool throughHead = false;
    if (sameDrive) {
        try {
            if (const auto moves = S.ClustersToClear(D); !moves.empty())
                FATRelocation(S, D).ArrangeCleared(moves);
        } catch (const Error& e) {
            if (e.code() != ErrResizeImpossible || !FATRelocation(S, D).TurnsOverWithoutClearing())
                throw;
            throughHead = true;
        }
    }
    try {
        if (sameDrive && !throughHead) {
            ClearNewMetadataArea();
            // Where the copies would land on old clusters the old volume still reads,
            // such clusters move out of the new data area first, inside the old volume,
            // so that every copy finds a place the old volume leaves alone.
            FATRelocation trial(S, D);
            trial.Arrange(true, false);
            MoveOldClusters(trial.RoomToMake());
        }
        Relocate();
    } catch (...) {
        // The old volume may have changed before the copy began counting its own writes:
        // the partition counts as touched however late the failure comes.
        D.writtenSectors += S.writtenSectors - before;
        throw;
    }
}

void FATRelocation::Arrange(bool onSameDrive, bool refuse)
{
    sameDrive = onSameDrive;
    split = S.splitFactor;
    merge = S.mergeFactor;
    sourceFixedRoot = S.GetType() == FS_FAT16;
    destFixedRoot = D.GetType() == FS_FAT16;
    sourceBlocks = S.usedCount * split;
    copied.Resize(sourceBlocks);
    blockMap.Resize(sourceBlocks, D.blockCount + 3);
    emitted.Resize(S.usedCount);
    destUsed.Resize(D.blockCount);
    D.rootEntries = S.rootEntries;
    spareLimit = InterimClusterLimit();
    Invert();
    if ((inPlace = sameDrive && KeepsDataArea())) {
        ArrangeInPlace();
        return;
    }
    if (split > 1)
        for (uint32_t r = 0; r < S.usedCount; ++r)
            if (Live(r))
                for (uint32_t p = PiecesUsed(r); p < split; ++p)
                    copied.Set(r * split + p); // beyond the file's data: nothing to keep
    MarkBadPlacesAndExact();
    fixedRootPending = sourceFixedRoot && !destFixedRoot;
    PlanBatches();
    // Where the switch must go through an interim volume, the data that lands before it
    // keeps to the clusters that volume's table can describe; where the free places there
    // do not hold it all, even once the old clusters that can move out of the new data
    // area first have moved, the last batches land on old clusters already read and the
    // switch falls back to the plain order: no order of the writes keeps the files. A
    // FAT12/16 volume that only lacks places the least size would give it is refused
    // alike (planning reads the disk for such targets).
    if (refuse && overwritesOld && RoomToMake().empty() &&
        (spareLimit < D.blockCount || (destFixedRoot && PlacesShort() > 0)))
        throw Error(kNoRoomToKeep);
    ConvertRoots();
    if (refuse && (PlainOverOldTables() || ShrinkWithoutSafeOrder()))
        throw Error(kNoRoomToKeep);
    // A move by less than the metadata: the new tables and root, of other cluster numbers
    // or at other sectors, would be written over the old ones before the new boot sector
    // names them. The old volume's two tables and fixed root cannot both stay whole while
    // the new ones take sectors of them, and no interim volume fits: refused.
    if (refuse && sameDrive && D.MovesOverOldMetadata(S) && ChooseSwitchover() == switchover::Plain)
        throw Error(kMoveOverOldMetadata);
}

bool FATRelocation::PlainOverOldTables() const
{
    // Tables grown past the old metadata into the old data area (smaller clusters, FAT12
    // become FAT16, FAT12/16 become FAT32, or a grow) that still fall on the old tables
    // or root, or a grow where the volume lies whose tables land on the old ones at all,
    // with no interim volume to fit in between: the plain order writes tables of the new
    // cluster numbers over the old ones before the new boot sector names them, and a
    // stop in between leaves neither volume readable.
    const uint64_t start = D.startSector;
    const bool grown = D.fatSectors > S.fatSectors && start + D.firstDataSector > SourceDataStart();
    return sameDrive && (grown || D.GrowsWhereItLies(S)) &&
           !SectorsSpare(start + D.reservedSectors, start + D.firstDataSector) && ChooseSwitchover() == switchover::Plain;
}

bool FATRelocation::ShrinkWithoutSafeOrder() const
{
    const uint64_t start = D.startSector;
    if (!sameDrive || !sourceFixedRoot || !destFixedRoot || D.startSector != S.startSector || D.fsSectors >= S.fsSectors)
        return false;
    return (overwritesOld && RoomToMake().empty()) ||
           (ChooseSwitchover() == switchover::Plain && !SectorsSpare(start + 1, start + D.firstDataSector));
}

bool FATRelocation::KeepsDataArea() const
{
    if (!sameDrive || D.startSector != S.startSector)
        return false;
    // A FAT32 grow that keeps the old tables where the old volume cannot be told to read
    // its second copy alone: the tables take the same entries for every old cluster.
    if (S.GetType() == FS_FAT32 && D.GetType() == FS_FAT32)
        return D.GrowsWhereItLies(S) && D.sectorsPerBlock == S.sectorsPerBlock &&
               D.reservedSectors == S.reservedSectors && D.fatSectors == S.fatSectors && D.fatCount == S.fatCount &&
               !CanSwitchThroughSecondFAT();
    if (!sourceFixedRoot || !destFixedRoot)
        return false;
    const auto& s16 = static_cast<const FAT16Processor&>(S);
    const auto& d16 = static_cast<const FAT16Processor&>(D);
    // A grow keeps the tables where they are, of the same width, describing more.
    const bool sameTables = D.fatSectors == S.fatSectors && D.EntryBits() == S.EntryBits();
    return D.sectorsPerBlock == S.sectorsPerBlock && D.firstDataSector == S.firstDataSector &&
           d16.rootDirSectors == s16.rootDirSectors && D.fatCount == S.fatCount &&
           (D.blockCount <= S.blockCount || sameTables) && (InPlaceTablesMove() || sameTables);
}

void FATRelocation::ArrangeInPlace()
{
    // Smaller tables at the end of the old ones' place must lie past the first copy,
    // which the old volume then reads alone, as one table spanning them all.
    if (InPlaceTablesMove() && (S.fatCount < 2 || D.reservedSectors < S.reservedSectors + S.fatSectors ||
                                static_cast<uint64_t>(S.fatCount) * S.fatSectors > 0xFFFF))
        throw Error(kNoRoomToKeep);
    keptMoves.clear();
    uint32_t free = 0;
    for (uint32_t r = 0; r < S.usedCount; ++r) {
        uint32_t c = S.ClusterOfRank(r);
        if (Bad(r)) {
            if (c < D.blockCount) {
                destUsed.Set(c);
                destBad.push_back(c);
            }
            continue;
        }
        if (!Live(r))
            continue;
        emitted.Set(r);
        copied.Set(r);
        if (c >= D.blockCount) {
            while (free < D.blockCount && S.IsUsed(free))
                ++free;
            if (free >= D.blockCount)
                throw Error(kNoRoomToKeep);
            keptMoves.emplace_back(c, free);
            c = free++;
        }
        destUsed.Set(c);
        blockMap.Set(r, 3 + c);
    }
    // The root stays where it lies, its entries as they are; only the label entry may
    // change, as a label change makes it.
    if (!sourceFixedRoot) {
        rootDest = S.rootCluster;
        const uint32_t sectors = S.ReadRootForLabel(rootImage);
        rootChanged.assign(sectors, false);
        D.PlaceLabelEntry(rootImage.data(), sectors, rootChanged);
        rootPlaces.clear();
        for (uint32_t q = static_cast<uint32_t>(S.rootRank);; q = Next(q) - 3) {
            rootPlaces.push_back(S.ClusterOfRank(q));
            if (Next(q) < 3)
                break;
        }
        return;
    }
    const auto& s16 = static_cast<const FAT16Processor&>(S);
    rootImage.Allocate(s16.rootDirSectors, 512);
    std::memcpy(rootImage.data(), s16.rootBuffer.data(), static_cast<size_t>(s16.rootDirSectors) * 512);
    rootChanged.assign(s16.rootDirSectors, false);
    D.PlaceLabelEntry(rootImage.data(), s16.rootDirSectors, rootChanged);
}

uint64_t FATRelocation::InPlaceWrites() const
{
    uint64_t sectors = (InPlaceTablesMove() ? 1 : 0) + static_cast<uint64_t>(D.fatCount) * D.fatSectors + D.reservedSectors;
    for (bool changed : rootChanged)
        sectors += changed;
    return sectors;
}

void FATRelocation::Relocate()
{
    Arrange(sameDrive);
    // The old boot area: kept where the kinds agree, and the old boot sector told to
    // read one table alone by the switch through one table each.
    oldBootSectors = std::min(S.reservedSectors, D.reservedSectors);
    oldBoot.Allocate(oldBootSectors, 512);
    S.ReadSectors(0, oldBootSectors, oldBoot.data());

    // Nothing has been written so far; from here on the partition changes.
    const switchover how = ChooseSwitchover();
    uint64_t planned = static_cast<uint64_t>(D.firstDataSector) + static_cast<uint64_t>(itemBlock.size()) * D.sectorsPerBlock;
    if (how == switchover::OldSecondFAT)
        planned += OldBackupSector() ? 2 : 1;
    else if (how == switchover::NewLastFAT)
        planned += 1;
    else if (how == switchover::Interim)
        planned += Interim().fatSectors + 1;
    else if (how == switchover::ShortRoot)
        planned += InterimShortRoot().fatSectors + 2;
    else if (how == switchover::InPlace)
        planned = InPlaceWrites();
    else if (how == switchover::OneTableEach || how == switchover::TableHead)
        planned += (OldBackupSector() ? 2 : 1) + 1;
    D.writtenSectors = 0;
    D.StartProgress(static_cast<uint32_t>(planned));
    CopyBatches();
    BuildTables();
    WriteMetadata(how);
    if (D.writtenSectors != planned)
        throw Error(kWrittenCount);

    for (int k = 0; k < 4; ++k)
        D.id[k] = MapTracked(S.id[k]);
    D.bootSectDosSector = MapTracked(S.bootSectDosSector);
    D.bootSectDatSector = MapTracked(S.bootSectDatSector);
    if (D.id[0] != 0 && D.id[0] != D.startSector && !PatchBootCopy(D.id[0], true))
        D.id[0] = 0;
    if (D.bootSectDosSector != 0)
        PatchBootCopy(D.bootSectDosSector, false);
    if (D.bootSectDatSector != 0)
        PatchBootCopy(D.bootSectDatSector, false);
}

ErrorRecord* FATProcessor::NoRoomToKeep() { return kNoRoomToKeep; }

bool FATProcessor::MovesOverOldMetadata(const FATProcessor& source) const
{
    if (startSector == source.startSector)
        return false;
    // What the old volume reads before its data: its boot sector, tables and root; the
    // further reserved sectors hold boot code, or what its checker mends.
    const uint64_t from = static_cast<uint64_t>(startSector) + 1, to = static_cast<uint64_t>(startSector) + firstDataSector;
    const uint64_t old = source.startSector, tables = old + source.reservedSectors, data = old + source.firstDataSector;
    return from < to && ((from <= old && old < to) || (from < data && tables < to));
}

bool FATProcessor::GrowsOverOldData(const FATProcessor& source) const
{
    return startSector == source.startSector && firstDataSector > source.firstDataSector;
}

bool FATProcessor::GrowsWhereItLies(const FATProcessor& source) const
{
    return startSector == source.startSector && fsSectors > source.fsSectors;
}

ErrorRecord* FATProcessor::NoRoomToClear() { return kNoRoomToClear; }

void FATProcessor::RefuseWhatRelocationRefuses(FATProcessor& source)
{
    if (source.checkMode != 1)
        return;
    try {
        if (const auto moves = source.ClustersToClear(*this); !moves.empty())
            FATRelocation(source, *this).ArrangeCleared(moves);
        else
            FATRelocation(source, *this).Arrange(true);
    } catch (const Error& e) {
        // As the run decides: a switch that needs no clearing may serve where none does.
        if (e.code() != ErrResizeImpossible || !FATRelocation(source, *this).TurnsOverWithoutClearing())
            throw;
    }
}

uint32_t FATProcessor::ClustersShortOfKeeping(FATProcessor& source)
{
    if (source.checkMode != 1)
        return 0;
    FATRelocation move(source, *this);
    move.Arrange(true, false);
    return move.PlacesShort();
}

void FATProcessor::Resize(FSProcessor& source)
{
    if (source.GetType() != FS_FAT16 && source.GetType() != FS_FAT32)
        throw Error(ErrResizeImpossible);
    FATRelocation move(static_cast<FATProcessor&>(source), *this);
    move.Run();
}

} // namespace resizer
