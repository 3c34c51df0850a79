// The plan of an ext2/ext3 relocation: the two volumes' offsets on one axis, where the
// old tables and blocks in the new metadata's way go, the views of both volumes' blocks,
// the free places the moved blocks take, the numbers inodes and blocks take, and the
// decision (with its refusals) before the first write. It only reads.
#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/ext2_relocation.h"

namespace resizer {

using namespace ext2;

void Ext2Relocation::Offsets()
{
    // Overlapping places on one drive share the block grid (Prepare aligned them): the
    // one that starts later is offset by the start difference in blocks; elsewhere the
    // destination lies beyond the source on the axis, so that they never meet.
    const bool sameDrive = S.PlaceDrive() && S.PlaceDrive() == D.PlaceDrive();
    uint64_t ss = S.startSector, ds = D.startSector;
    const bool overlap = sameDrive && ss < ds + D.sectorCount && ds < ss + S.sectorCount;
    so = dof = 0;
    overlapping = overlap;
    const uint32_t spb = S.sectorsPerBlock;
    offGrid = overlap && (ds > ss ? ds - ss : ss - ds) % spb != 0;
    // Off the grid the offsets round so that the new block at position p begins inside
    // the old block at p and ends inside the one at p + 1, whichever way it moves.
    if (!overlap)
        dof = S.blockCount;
    else if (ds >= ss)
        dof = (ds - ss) / spb;
    else
        so = (ss - ds + spb - 1) / spb;
}

bool Ext2Relocation::PlanTables()
{
    // Where the new metadata covers an old group's bitmaps or inode table, those move, as
    // one run, to places free in both inside their group (a group's metadata may lie
    // anywhere in it). Old backup superblocks may be covered; the old primary only by the
    // new primary or a new backup copy, both written after everything else.
    std::vector<uint8_t> need(S.groupCount, 0);
    for (uint64_t p = std::max(so, dof); p < std::min(so + S.blockCount, dof + D.blockCount + offGrid); ++p) {
        if (!UnderNewMetadata(p) || !SrcMeta(p))
            continue;
        const uint32_t b = static_cast<uint32_t>(p - so);
        // The old boot block holds nothing the old volume needs to be read.
        if (b < S.firstDataBlock)
            continue;
        const uint32_t g = (b - S.firstDataBlock) / S.blocksPerGroup;
        if (S.HasCopy(g) && b < S.GroupStart(g) + S.descriptorBlocks + 1) {
            if (g == 0 && !UnderNewCopiesOnly(p))
                throw Error(kPrimaryCovered);
            continue;
        }
        need[g] = 1;
    }
    const uint32_t run = S.tableBlocks + 2;
    for (uint32_t g = 0; g < S.groupCount; ++g) {
        if (!need[g])
            continue;
        uint32_t length = 0, found = 0;
        for (uint32_t b = S.GroupStart(g); b < S.GroupEnd(g) && length < run; ++b) {
            length = FreeInSource(b + so) ? length + 1 : 0;
            found = b + 1 - length;
        }
        if (length < run && !ClearRun(g, run, found)) {
            S.descriptors = original;
            movedGroups.clear();
            cleared.clear();
            return false;
        }
        GroupDescriptor& d = S.descriptors[g];
        d.blockBitmap = found;
        d.inodeBitmap = found + 1;
        d.inodeTable = found + 2;
        movedGroups.push_back(g);
    }
    return true;
}

bool Ext2Relocation::ClearRun(uint32_t g, uint32_t run, uint32_t& found)
{
    const uint32_t start = S.GroupStart(g), end = S.GroupEnd(g);
    if (end - start < run)
        return false;
    // Sliding over the group: places that cannot hold the table, and blocks the old
    // volume uses (a dropped journal's too).
    uint32_t barred = 0, used = 0, best = 0xFFFFFFFFu;
    auto bars = [&](uint32_t b) {
        return !DD(b + so) || UnderNewMetadata(b + so) || SrcMeta(b + so);
    };
    auto uses = [&](uint32_t b) { return SU(b + so) || OldJournal(b + so); };
    for (uint32_t b = start; b < end; ++b) {
        barred += bars(b);
        used += uses(b);
        if (b >= start + run) {
            barred -= bars(b - run);
            used -= uses(b - run);
        }
        if (b + 1 >= start + run && barred == 0 && used < best) {
            best = used;
            found = b + 1 - run;
        }
    }
    if (best == 0xFFFFFFFFu)
        return false;
    for (uint32_t b = found; b < found + run; ++b)
        if (uses(b))
            cleared.push_back(b);
    return true;
}

bool Ext2Relocation::CanKeepSource()
{
    if (!overlapping || (so == dof && !offGrid && !TablesMoveInPlace()) || S.badBlocks)
        return false;
    if (!PlanTables())
        throw Error(kNoRoomForTables);
    uint64_t under = 0, outside = 0, references = 0, free = 0;
    const uint64_t lo = std::min(so, dof), hi = std::max(so + S.blockCount, dof + D.blockCount);
    // Outside the source (and the place just before it, which off the grid covers its
    // first block) it uses nothing: every data place there is free in both.
    const uint64_t a = std::max(lo, so - (offGrid && so > 0 ? 1 : 0)), z = std::min(hi, so + S.blockCount);
    free += DestDataPlaces(lo, a) + DestDataPlaces(z, hi);
    for (uint64_t p = a; p < z; ++p) {
        if (UnderNewMetadata(p)) {
            if (SU(p)) {
                ++under;
                references += Reference(p);
            } else if (OldJournal(p)) {
                ++under;
            }
        } else if (SU(p)) {
            if (!DD(p) || offGrid)
                ++outside;
            else
                references += Reference(p);
        } else if (FreeBoth(p)) {
            ++free;
        }
    }
    // The blocks under the new metadata need places inside the source; every block that
    // moves or changes, and a new journal, places free in both.
    uint64_t freeInSource = 0;
    for (uint64_t p = std::max(so, dof); p < std::min(so + S.blockCount, dof + D.blockCount); ++p)
        freeInSource += FreeInSource(p);
    const uint64_t J = newJournal ? D.journalBlocks : 0;
    under += cleared.size();
    // Off the grid every used block moves, those moved out twice: the places free in
    // both that remain once they are out, the views count exactly.
    if (under <= freeInSource && (offGrid || under + outside + references + J <= free))
        return true;
    // Any other order would overwrite blocks the old volume still names before the new
    // one stands, so that a stop in the middle would lose files.
    throw Error(kNoRoomToKeep);
}

void Ext2Relocation::PlanMoveOut()
{
    // The used source blocks under the destination's metadata, and their new places:
    // free in both, inside the source.
    std::vector<uint32_t>& from = outFrom;
    std::vector<uint32_t>& to = outTo;
    const uint64_t lo = std::max(so, dof), hi = std::min(so + S.blockCount, dof + D.blockCount);
    for (uint64_t p = std::max(dof, so); p < std::min(dof + D.blockCount + offGrid, so + S.blockCount); ++p)
        if (UnderNewMetadata(p) && (SU(p) || OldJournal(p)))
            from.push_back(static_cast<uint32_t>(p - so));
    for (uint64_t p = lo; p < hi && to.size() < from.size(); ++p)
        if (FreeInSource(p))
            to.push_back(static_cast<uint32_t>(p - so));
    from.insert(from.end(), cleared.begin(), cleared.end());
    std::sort(from.begin(), from.end());
    for (uint64_t p = lo; p < hi && to.size() < from.size(); ++p)
        if (FreeInSource(p) && (to.empty() || p - so > to.back()))
            to.push_back(static_cast<uint32_t>(p - so));
    if (to.size() < from.size())
        throw Error(ErrResizeImpossible);
    if (from.empty())
        return;
    auto moving = [&](uint32_t b) -> int64_t {
        auto at = std::lower_bound(from.begin(), from.end(), b);
        return at != from.end() && *at == b ? at - from.begin() : -1;
    };

    // Every pointer to a moving block: the block that holds it, where, and the new value.
    SectorBuffer level[3];
    for (auto& l : level)
        l.Allocate(S.sectorsPerBlock, S.sectorSize);
    auto note = [&](uint32_t holder, uint32_t offset, uint32_t v) {
        int64_t k = moving(v);
        if (k >= 0)
            patches.push_back({holder, offset, to[static_cast<size_t>(k)]});
    };
    auto walk = [&](auto& self, int depth, uint32_t block) -> void {
        uint8_t* data = level[depth - 1].data();
        S.ReadBlocks(&block, 1, data);
        for (uint32_t i = 0; i < S.pointersPerBlock; ++i) {
            uint32_t v = Get32(data, 4 * i);
            if (v == 0)
                continue;
            note(block, 4 * i, v);
            if (depth > 1)
                self(self, depth - 1, v);
        }
    };
    for (uint32_t i = 1; i < S.inodeCount; ++i) {
        if (!S.inodeUse.Test(i))
            continue;
        uint8_t inode[INODE_SIZE];
        std::memcpy(inode, SourceInode(i), INODE_SIZE);
        const uint32_t units = Get32(inode, in::UNITS);
        if (units == 0)
            continue;
        // The holders as they stand: the move-out comes before the tables move.
        const uint32_t t = i / ipb;
        const uint32_t table = original[t / S.tableBlocks].inodeTable + t % S.tableBlocks;
        const uint32_t offset = (i % ipb) * INODE_SIZE;
        const uint16_t type = Get16(inode, in::MODE) & TYPE_MASK;
        const uint32_t eaUnits = Get32(inode, in::EA_BLOCK) != 0 ? bs / 512 : 0;
        if ((type == TYPE_REGULAR || type == TYPE_DIRECTORY || type == TYPE_SYMLINK) && units > eaUnits) {
            for (uint32_t k = 0; k < in::POINTER_COUNT; ++k) {
                uint32_t v = Get32(inode, in::BLOCKS + 4 * k);
                if (v == 0)
                    continue;
                note(table, offset + in::BLOCKS + 4 * k, v);
                if (k >= in::DIRECT)
                    walk(walk, static_cast<int>(k - in::DIRECT + 1), v);
            }
        }
        if (uint32_t a = Get32(inode, in::EA_BLOCK))
            note(table, offset + in::EA_BLOCK, a);
    }
    std::sort(patches.begin(), patches.end());
    for (const Patch& p : patches)
        if (moving(p.block) < 0 && (holders.empty() || holders.back() != p.block))
            holders.push_back(p.block);

    // From here the blocks are seen at their new places.
    for (size_t k = 0; k < from.size(); ++k)
        for (Bitmap* m : {&S.usedBlocks, &S.BlockBitmap2, &S.attributeBlocks, &oldJournal})
            if (m->Count() != 0 && m->Test(from[k])) {
                m->Clear(from[k]);
                m->Set(to[k]);
            }
}

std::vector<uint32_t> Ext2Relocation::MoveOutGroups() const
{
    std::vector<uint32_t> groups;
    auto groupOf = [&](uint32_t b) { return (b - S.firstDataBlock) / S.blocksPerGroup; };
    for (size_t k = 0; k < outFrom.size(); ++k)
        groups.insert(groups.end(), {groupOf(outFrom[k]), groupOf(outTo[k])});
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

std::vector<uint32_t> Ext2Relocation::GroupsByTable(const Ext2fsProcessor& fs)
{
    std::vector<uint32_t> groups(fs.groupCount);
    for (uint32_t g = 0; g < fs.groupCount; ++g)
        groups[g] = g;
    std::stable_sort(groups.begin(), groups.end(), [&](uint32_t a, uint32_t b) {
        return fs.descriptors[a].inodeTable < fs.descriptors[b].inodeTable;
    });
    return groups;
}

void Ext2Relocation::UsedTables()
{
    const uint32_t tables = S.groupCount * S.tableBlocks;
    usedTable.Resize(tables);
    // A word of the inode-use map at a time: a table block holds 8 inodes or more.
    for (uint32_t t = 0; t < tables; ++t)
        for (uint32_t k = 0; k < ipb; k += 32)
            if (S.inodeUse.BitsAt(t * ipb + k) & (ipb - k < 32 ? (1u << (ipb - k)) - 1 : ~0u)) {
                usedTable.Set(t);
                break;
            }
}

bool Ext2Relocation::TablesMoveInPlace() const
{
    if (!overlapping || offGrid || so != dof)
        return false;
    if (D.inodeCount < S.inodeCount && S.inodeUse.CountSet(D.inodeCount, S.inodeCount) != 0)
        return false;
    auto place = [](const Ext2fsProcessor& fs, uint32_t t) {
        return fs.descriptors[t / fs.tableBlocks].inodeTable + t % fs.tableBlocks;
    };
    const uint32_t destTableCount = D.groupCount * D.tableBlocks;
    for (uint32_t t = 0; t < usedTable.Count(); ++t)
        if ((t < rtb || usedTable.Test(t)) && (t >= destTableCount || place(D, t) != place(S, t)))
            return true;
    return false;
}

uint64_t Ext2Relocation::DestDataPlaces(uint64_t from, uint64_t to) const
{
    uint64_t n = 0;
    for (uint32_t g = 0; g < D.groupCount; ++g) {
        const uint64_t a =
            dof + std::max<uint64_t>(D.GroupStart(g), uint64_t(D.descriptors[g].inodeTable) + D.tableBlocks);
        const uint64_t z = dof + D.GroupEnd(g);
        const uint64_t x = std::max(a, from), y = std::min(z, to);
        n += x < y ? y - x : 0;
    }
    return n;
}

void Ext2Relocation::Views()
{
    diSrc.Reset(so);
    duSrc.Reset(so);
    stayRefs.Reset(so);
    freeData = dataTables = 0;
    const uint64_t destEnd = dof + D.blockCount;
    // The used blocks, by where they lie in the destination. Walking only the used
    // blocks and the tables keeps this from growing with the volume's size.
    uint64_t usedData = 0;
    ForEachUsed([&](uint64_t p) {
        if (UnderDestTable(p))
            diSrc.PushBack(p);
        else if (!Stays(p))
            duSrc.PushBack(p);
        else {
            ++usedData;
            if (Reference(p))
                stayRefs.PushBack(p);
        }
    });
    const uint64_t moving = diSrc.Size() + duSrc.Size() + (newJournal ? D.journalBlocks : 0);
    targets.Reset(dof);
    if (freeBothOnly) {
        // While the source is kept whole, and where the volume lies, moved blocks take
        // only places free in both, in order: they are the targets, and looking further
        // than the blocks that move would judge nothing more (a grow where the volume
        // lies moves none).
        if (moving != 0)
            ForEachFreeBoth([&](uint64_t p) {
                targets.PushBack(p);
                return targets.Size() < moving;
            });
        freeData = targets.Size();
    } else {
        // The destination's data blocks less the used ones and the source inode tables
        // among them.
        uint64_t dataPlaces = 0;
        for (uint32_t g = 0; g < D.groupCount; ++g) {
            const uint64_t from =
                std::max<uint64_t>(D.GroupStart(g), uint64_t(D.descriptors[g].inodeTable) + D.tableBlocks);
            const uint64_t to = D.GroupEnd(g);
            if (from < to)
                dataPlaces += to - from;
        }
        for (uint32_t g = 0; g < S.groupCount; ++g)
            for (uint32_t k = 0; k < S.tableBlocks; ++k) {
                const uint64_t p = uint64_t(S.descriptors[g].inodeTable) + k + so;
                if (DD(p) && !SU(p) && ST(p))
                    ++dataTables;
            }
        freeData = dataPlaces - usedData - dataTables;
    }
    // The blocks under the destination's inode tables must find free data places of
    // their own: were they to take the places of source inode tables, those tables
    // would be overwritten before the inode pass reads them.
    if (diSrc.Size() > freeData || moving > freeData + dataTables)
        throw keepSource ? Error(kNoRoomToKeep) : Error(ErrResizeImpossible);
    // Elsewhere the places, in order: free data places, then those of source inode tables
    // in the destination's data area (read by the inode pass before anything goes there).
    if (!freeBothOnly)
        for (int round = 0; round < 2 && targets.Size() < moving; ++round)
            for (uint64_t p = dof; p < destEnd && targets.Size() < moving; ++p)
                if (DD(p) && !SU(p) && ST(p) == (round == 1))
                    targets.PushBack(p);
    // Where the volume lies, a stop before the new superblock leaves the old one reading
    // the rewritten inodes and indirect blocks: the places they name anew must lie inside
    // it, past its end they would be out of its range.
    const uint64_t moved = diSrc.Size() + duSrc.Size();
    if (InPlace() && !keepSource && moved != 0 && targets.At(moved - 1) >= so + S.blockCount)
        throw Error(kNoRoomInPlace);
    uint64_t last = dof;
    targetFirst = destEnd;
    targets.ForEachRun([&](uint64_t first, uint64_t count) {
        targetFirst = std::min(targetFirst, first);
        last = std::max(last, first + count);
    });
    targetUsed.Resize(last > targetFirst ? static_cast<uint32_t>(last - targetFirst) : 0);
    targets.ForEachRun([&](uint64_t first, uint64_t count) {
        const uint32_t at = static_cast<uint32_t>(first - targetFirst);
        targetUsed.SetRange(at, at + static_cast<uint32_t>(count), true);
    });
}

void Ext2Relocation::Slots()
{
    // Slot order: the reserved tables, then source tables already on destination table
    // places, then those in the destination's data area, then the rest, each in the
    // order of their places; only the tables' own places are looked at.
    std::vector<uint64_t> stay, data, other;
    for (uint32_t g : GroupsByTable(S))
        for (uint32_t k = 0; k < S.tableBlocks; ++k) {
            const uint64_t p = uint64_t(S.descriptors[g].inodeTable) + k + so;
            if (!ST(p))
                continue;
            if (DT(p))
                stay.push_back(p);
            else if (DD(p))
                data.push_back(p);
            else
                other.push_back(p);
        }
    const uint32_t sourceTables = S.groupCount * S.tableBlocks;
    slotOfSrc.reset(static_cast<uint32_t*>(std::calloc(std::max<uint32_t>(sourceTables, 1), sizeof(uint32_t))));
    if (!slotOfSrc)
        throw std::bad_alloc();
    tableOfSlot.clear();
    for (uint32_t s = 0; s < rtb; ++s)
        tableOfSlot.push_back(s);
    for (auto* list : {&stay, &data, &other})
        for (uint64_t p : *list)
            tableOfSlot.push_back(static_cast<uint32_t>(SrcTable(p)));
    srcSlots = static_cast<uint32_t>(tableOfSlot.size());
    for (uint32_t s = 0; s < srcSlots; ++s)
        slotOfSrc[tableOfSlot[s]] = s + 1;

    destTables = D.groupCount * D.tableBlocks;
    destOfSlot.Reset(0);
    for (uint32_t s = 0; s < rtb; ++s)
        destOfSlot.PushBack(s);
    for (uint64_t p : stay)
        destOfSlot.PushBack(static_cast<uint32_t>(DestTable(p)));
    diSrc.ForEach([&](uint64_t p) {
        if (DT(p))
            destOfSlot.PushBack(static_cast<uint32_t>(DestTable(p)));
    });
    // Then the free destination tables, as they are found: most of a big volume's.
    for (uint32_t g : GroupsByTable(D))
        for (uint32_t k = 0; k < D.tableBlocks; ++k) {
            const uint64_t p = uint64_t(D.descriptors[g].inodeTable) + k + dof;
            if (DT(p) && !ST(p) && !SU(p))
                destOfSlot.PushBack(static_cast<uint32_t>(DestTable(p)));
        }
    if (destOfSlot.Size() != destTables)
        throw Error(kTableCount);
}

uint32_t Ext2Relocation::InodeSrc2Int(uint32_t i) const
{
    if (i >= S.inodeCount)
        throw Error(kSrc2Int);
    if (!S.inodeUse.Test(i))
        throw Error(kSrc2IntFree);
    uint32_t t = i / ipb;
    if (t < rtb)
        return i;
    return (slotOfSrc[t] - 1) * ipb + i % ipb;
}

uint32_t Ext2Relocation::InodeInt2Src(uint32_t r) const
{
    uint32_t s = r / ipb;
    if (s >= srcSlots)
        throw Error(kInt2Src);
    return tableOfSlot[s] * ipb + r % ipb;
}

bool Ext2Relocation::InternalUsed(uint32_t r) const
{
    if (r / ipb >= srcSlots)
        return false;
    // Asked for every inode of the destination: the map's words, once the number is
    // known to be inside it.
    const uint32_t i = InodeInt2Src(r);
    return i < S.inodeUse.Count() ? Bit(S.inodeUse, i) : S.inodeUse.Test(i);
}

void Ext2Relocation::MovedInodes()
{
    for (uint64_t r = static_cast<uint64_t>(D.inodeCount); r < static_cast<uint64_t>(srcSlots) * ipb; ++r)
        if (InternalUsed(static_cast<uint32_t>(r)))
            movedFrom.push_back(static_cast<uint32_t>(r));
    for (uint32_t r = 0; r < D.inodeCount && movedTo.size() < movedFrom.size(); ++r)
        if (r >= S.reservedInodes && !InternalUsed(r))
            movedTo.push_back(r);
    if (movedTo.size() < movedFrom.size())
        throw Error(ErrResizeImpossible);
}

void Ext2Relocation::RefuseRenumberingInPlace() const
{
    if (!InPlace() || keepSource)
        return;
    if (!movedFrom.empty())
        throw Error(kRenumberedInPlace);
    auto place = [](const Ext2fsProcessor& fs, uint32_t t) {
        return fs.descriptors[t / fs.tableBlocks].inodeTable + t % fs.tableBlocks;
    };
    for (uint32_t s = 0; s < srcSlots; ++s) {
        const uint32_t t = tableOfSlot[s];
        if (s >= destOfSlot.Size() || destOfSlot.At(s) != t || place(D, t) != place(S, t))
            throw Error(kRenumberedInPlace);
    }
}

uint32_t Ext2Relocation::RemapInode(uint32_t i) const
{
    uint32_t r = InodeSrc2Int(i);
    if (r >= D.inodeCount) {
        auto at = std::lower_bound(movedFrom.begin(), movedFrom.end(), r);
        r = movedTo[at - movedFrom.begin()];
    }
    uint32_t s = r / ipb;
    if (s >= destTables)
        throw Error(kRemapInode);
    return destOfSlot.At(s) * ipb + r % ipb;
}

uint32_t Ext2Relocation::DestInodeIsUsed(uint32_t j, uint32_t n) const
{
    if (j >= D.inodeCount)
        throw Error(kDestInode);
    // One table block is one slot: its inodes are one run of the source's inode-use map,
    // and those moved from beyond the destination's inode count one run of `movedTo`.
    const uint64_t slot = destOfSlot.IndexOf(j / ipb);
    const uint32_t s = slot < destOfSlot.Size() ? static_cast<uint32_t>(slot) : 0, r = s * ipb + j % ipb;
    uint32_t bits = s < srcSlots ? S.inodeUse.BitsAt(tableOfSlot[s] * ipb + j % ipb) : 0;
    for (auto at = std::lower_bound(movedTo.begin(), movedTo.end(), r); at != movedTo.end() && *at - r < n; ++at)
        bits |= 1u << (*at - r);
    return n < 32 ? bits & ((1u << n) - 1) : bits;
}

uint32_t Ext2Relocation::RemapBlock(uint32_t b) const
{
    if (b == 0 || b >= S.blockCount)
        throw Error(kRemapInvalid);
    uint64_t p = b + so;
    if (!SU(p))
        throw Error(kRemapFree);
    if (Stays(p))
        return static_cast<uint32_t>(p - dof);
    const uint64_t c = UnderDestTable(p) ? diSrc.LowerBound(p) : diSrc.Size() + duSrc.LowerBound(p);
    if (c >= targets.Size())
        throw Error(kRemapAfter);
    return static_cast<uint32_t>(targets.At(c) - dof);
}

uint32_t Ext2Relocation::IsTargetUsed(uint32_t d) const
{
    // The used source blocks that stay (while the source is kept, not those whose bytes
    // change), and the places that receive a moved block or the journal.
    // Off the grid no source block stays.
    const uint64_t p = d + dof;
    if (offGrid)
        return BitsFrom(targetUsed, targetFirst, p);
    const uint32_t used = BitsFrom(S.usedBlocks, so, p), refs = BitsFrom(S.BlockBitmap2, so, p);
    return (keepSource ? used & ~refs : used | refs) | BitsFrom(targetUsed, targetFirst, p);
}

void Ext2Relocation::FileTypes()
{
    // Switching the file-type feature on: every entry gets the type of the inode it
    // names, read from the source's inode tables before anything is written.
    entryTypes.assign(S.inodeCount, 0);
    for (uint32_t i = 0; i < S.inodeCount; ++i) {
        if (!S.inodeUse.Test(i))
            continue;
        entryTypes[i] = DirEntryTypeOfMode(Get16(SourceInode(i), in::MODE));
    }
}

void Ext2Relocation::Arrange()
{
    if (S.usedBlocks.Count() != S.blockCount || S.inodeUse.Count() != S.inodeCount ||
        S.reservedInodeBuffer.size() != static_cast<size_t>(S.reservedTableBlocks) * S.blockSize)
        throw Error(kUnchecked);
    bs = S.blockSize;
    ipb = S.inodesPerBlock;
    rtb = S.reservedTableBlocks;
    const bool destExt3 = D.GetType() == FS_EXT3;
    newJournal = destExt3 && S.GetType() != FS_EXT3;
    dropJournal = !destExt3 && S.GetType() == FS_EXT3 && S.journalIndex != 0xFFFFFFFFu;
    if ((S.features ^ D.features) & Ext2fsProcessor::FeatureFileType)
        typeRewrite = (D.features & Ext2fsProcessor::FeatureFileType) ? 2 : 1;

    // The boot area is read before anything could overwrite it.
    {
        uint32_t sectors = std::max<uint32_t>(1, SUPERBLOCK_OFFSET / S.sectorSize);
        SectorBuffer boot(sectors, S.sectorSize);
        S.ReadSectors(0, sectors, boot.data());
        D.bootArea.assign(boot.data(), boot.data() + SUPERBLOCK_OFFSET);
    }
    original = S.descriptors;
    if (typeRewrite == 2)
        FileTypes();

    // 1, 2. Bad blocks and a dropped journal leave the maps.
    if (S.badBlocks)
        S.CollectInodeBlocks(0, S.badBlocks, 1);
    sourceUsed = S.usedDataBlocks;
    sourceFree = S.freeBlocks;
    if (dropJournal) {
        Bitmap used = S.usedBlocks, refs = S.BlockBitmap2;
        S.CollectInodeBlocks(S.journalIndex, S.journalBlocks, 0);
        oldJournal.Resize(S.blockCount);
        for (uint32_t w = 0; w < used.WordCount(); ++w)
            oldJournal.Words()[w] =
                (used.Words()[w] | refs.Words()[w]) & ~(S.usedBlocks.Words()[w] | S.BlockBitmap2.Words()[w]);
    }

    // 3, 4. The destination's superblock starts as the source's and takes the new
    //    layout; the reserved share of blocks keeps its ratio.
    D.minimumBlocks = D.blockCount;
    D.reservedInodeBuffer.assign(static_cast<size_t>(rtb) * bs, 0);
    std::memcpy(D.superblock, S.superblock, SUPERBLOCK_SIZE);
    D.InitSuperblock();

    // 5. From here the source's used-block map holds data and attribute blocks only.
    S.usedBlocks.SetRange(0, S.firstDataBlock, false);
    for (uint32_t g = 0; g < S.groupCount; ++g) {
        const GroupDescriptor& d = S.descriptors[g];
        if (S.HasCopy(g))
            S.usedBlocks.SetRange(S.GroupStart(g), S.GroupStart(g) + S.descriptorBlocks + 1, false);
        S.usedBlocks.Clear(d.blockBitmap);
        S.usedBlocks.Clear(d.inodeBitmap);
        S.usedBlocks.SetRange(d.inodeTable, d.inodeTable + S.tableBlocks, false);
    }

    // 6. Where everything goes; every refusal comes before the first write.
    Offsets();
    UsedTables();
    keepSource = CanKeepSource();
    freeBothOnly = keepSource || InPlace();
    if (keepSource)
        PlanMoveOut();
    Views();
    Slots();
    MovedInodes();
    RefuseRenumberingInPlace();
}

} // namespace resizer
