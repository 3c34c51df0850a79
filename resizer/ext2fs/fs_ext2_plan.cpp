// Layout planning of the ext2/ext3 processor: the block size, the groups, the inode
// tables, the features, the journal and the free counts of a volume to be formatted, or
// to receive the contents of a checked ext2/ext3 source. Planning never writes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/fs_ext2.h"

namespace resizer {

using namespace ext2;

namespace {

constexpr uint32_t ChangeableFeatures = Ext2fsProcessor::FeatureSparse | Ext2fsProcessor::FeatureFileType |
                                        Ext2fsProcessor::FeatureLargeFile;

bool Overlaps(const FSProcessor& a, const FSProcessor& b)
{
    uint64_t as = a.startSector, bs = b.startSector;
    return as < bs + b.sectorCount && bs < as + a.sectorCount;
}

// A resize where the volume lies: its new inode tables go over the old ones.
bool InPlace(const Ext2fsProcessor& from, const Ext2fsProcessor& to)
{
    return from.PlaceDrive() && from.PlaceDrive() == to.PlaceDrive() && from.startSector == to.startSector;
}

// The groups of a volume known from its record, as long as a block bitmap spans; 0 for
// a volume without blocks.
uint32_t RecordGroups(const Ext2fsProcessor& from)
{
    const uint32_t bs = from.BlockSize(), first = bs == 1024 ? 1 : 0;
    return from.blockCount <= first ? 0 : (from.blockCount - first - 1) / (8 * bs) + 1;
}

// The inode-table blocks of each group of a volume known from its record.
uint32_t RecordTableBlocks(const Ext2fsProcessor& from)
{
    const uint32_t groups = RecordGroups(from);
    return groups ? from.inodeCount / groups / (from.BlockSize() / INODE_SIZE) : 0;
}

// The two places of an overlapping move on one axis, the new volume's block numbers:
// the old volume's block b lies at b - shift. The new layout is the plan's; the old one
// is what its record gives, each group's superblock copy, bitmaps and inode table at its
// start (as this processor writes them, and mke2fs without flexible groups).
struct MoveAxis {
    MoveAxis(const Ext2fsProcessor& to, const Ext2fsProcessor& from)
        : to(to), shift((static_cast<int64_t>(to.startSector) - from.startSector) / to.sectorsPerBlock),
          bs(from.BlockSize()), first(bs == 1024 ? 1 : 0), perGroup(8 * bs),
          sparse(from.features & Ext2fsProcessor::FeatureSparse)
    {
        if (from.blockCount <= first)
            return;
        oldBlocks = from.blockCount;
        groups = RecordGroups(from);
        descriptorBlocks = (groups - 1) / (bs / DESCRIPTOR_SIZE) + 1;
        tableBlocks = RecordTableBlocks(from);
        lo = std::max<int64_t>(0, -shift);
        hi = std::max(lo, std::min<int64_t>(to.blockCount, int64_t(oldBlocks) - shift));
    }
    bool Valid() const { return oldBlocks != 0; }

    // The new group g's metadata ends here.
    int64_t NewMetadataEnd(uint32_t g) const
    {
        const bool copy = GroupHasCopy(g, to.features & Ext2fsProcessor::FeatureSparse);
        const int64_t end = int64_t(to.GroupStart(g)) + (copy ? to.descriptorBlocks + 1 : 0) + 2 + to.tableBlocks;
        return std::min<int64_t>(to.blockCount, end);
    }
    // The new groups that meet [a, z).
    template <class F> void ForNewGroups(int64_t a, int64_t z, F f) const
    {
        a = std::max<int64_t>(a, to.firstDataBlock);
        z = std::min<int64_t>(z, to.blockCount);
        if (a >= z)
            return;
        const uint32_t g0 = static_cast<uint32_t>((a - to.firstDataBlock) / to.blocksPerGroup);
        const uint32_t g1 =
            std::min(to.groupCount - 1, static_cast<uint32_t>((z - 1 - to.firstDataBlock) / to.blocksPerGroup));
        for (uint32_t g = g0; g <= g1; ++g)
            f(g, a, z);
    }
    // The new volume's blocks in [a, z) that are not data places: its boot block and
    // every group's metadata.
    uint64_t NewMetadata(int64_t a, int64_t z) const
    {
        uint64_t n = Meet(a, z, 0, to.firstDataBlock);
        ForNewGroups(a, z, [&](uint32_t g, int64_t x, int64_t y) {
            n += Meet(x, y, to.GroupStart(g), NewMetadataEnd(g));
        });
        return n;
    }
    // The longest run of new data places in [a, z).
    uint64_t LongestNewData(int64_t a, int64_t z) const
    {
        uint64_t n = 0;
        ForNewGroups(a, z, [&](uint32_t g, int64_t x, int64_t y) {
            n = std::max(n, Meet(x, y, NewMetadataEnd(g), to.GroupEnd(g)));
        });
        return n;
    }
    // The old group g on the axis: its start, the end of its superblock copy, of its
    // metadata and of the group.
    // Whether new block d is a backup superblock or descriptor block.
    bool NewBackup(int64_t d) const
    {
        if (d < int64_t(to.firstDataBlock) + to.blocksPerGroup || d >= to.blockCount)
            return false;
        const uint32_t g = static_cast<uint32_t>((d - to.firstDataBlock) / to.blocksPerGroup);
        return GroupHasCopy(g, to.features & Ext2fsProcessor::FeatureSparse) &&
               d < int64_t(to.GroupStart(g)) + to.descriptorBlocks + 1;
    }
    int64_t OldStart(uint32_t g) const { return int64_t(first) + int64_t(g) * perGroup - shift; }
    int64_t OldCopyEnd(uint32_t g) const { return OldStart(g) + (GroupHasCopy(g, sparse) ? descriptorBlocks + 1 : 0); }
    int64_t OldMetadataEnd(uint32_t g) const { return OldCopyEnd(g) + 2 + tableBlocks; }
    int64_t OldEnd(uint32_t g) const { return std::min<int64_t>(OldStart(g) + perGroup, int64_t(oldBlocks) - shift); }
    // Where the old and the new group g's inode tables begin.
    int64_t OldTable(uint32_t g) const { return OldCopyEnd(g) + 2; }
    int64_t NewTable(uint32_t g) const
    {
        const bool copy = GroupHasCopy(g, to.features & Ext2fsProcessor::FeatureSparse);
        return int64_t(to.GroupStart(g)) + (copy ? to.descriptorBlocks + 1 : 0) + 2;
    }
    // The old volume's metadata blocks (boot block, superblock copies, descriptors,
    // bitmaps, inode tables) in [a, z), and how many of them are new metadata too.
    void OldMetadata(int64_t a, int64_t z, uint64_t& all, uint64_t& underNew) const
    {
        all = underNew = 0;
        auto meet = [&](int64_t x, int64_t y) {
            x = std::max(x, a);
            y = std::min(y, z);
            if (x < y) {
                all += static_cast<uint64_t>(y - x);
                underNew += NewMetadata(x, y);
            }
        };
        meet(-shift, int64_t(first) - shift);
        for (uint32_t g = 0; g < groups; ++g)
            meet(OldStart(g), OldMetadataEnd(g));
    }
    static uint64_t Meet(int64_t a, int64_t z, int64_t b, int64_t y)
    {
        const int64_t from = std::max(a, b), to = std::min(z, y);
        return from < to ? static_cast<uint64_t>(to - from) : 0;
    }

    const Ext2fsProcessor& to;
    const int64_t shift;
    const uint32_t bs, first, perGroup;
    const bool sparse;
    uint32_t oldBlocks = 0, groups = 0, descriptorBlocks = 0, tableBlocks = 0;
    // The shared blocks [lo, hi).
    int64_t lo = 0, hi = 0;
};

// What the new volume gets from a dropped journal, nothing; a new journal's blocks.
uint64_t NewJournalBlocks(const Ext2fsProcessor& to, const Ext2fsProcessor& from)
{
    return to.GetType() == FS_EXT3 && from.GetType() != FS_EXT3 ? to.journalBlocks : 0;
}

// An overlapping move by a shift that is no whole number of blocks: each old block lies
// across two new ones (new block e covers old blocks e + q and e + q + 1).
bool OffGrid(const Ext2fsProcessor& to, const Ext2fsProcessor& from)
{
    const int64_t d = static_cast<int64_t>(to.startSector) - from.startSector;
    return (d < 0 ? -d : d) % to.sectorsPerBlock != 0;
}

// The new blocks that cover old block b of such a move: first and first + 1.
int64_t FirstNewOver(const Ext2fsProcessor& to, const Ext2fsProcessor& from, int64_t b)
{
    const int64_t sector = int64_t(from.startSector) + b * to.sectorsPerBlock - int64_t(to.startSector);
    return sector >= 0 ? sector / to.sectorsPerBlock : -((-sector + to.sectorsPerBlock - 1) / to.sectorsPerBlock);
}

// Off the grid, the old primary superblock and descriptors may lie only under new data
// places, the new primary or new backups, as on it.
void RefuseCoveredPrimaryOffGrid(const Ext2fsProcessor& to, const Ext2fsProcessor& from, const MoveAxis& m)
{
    const int64_t newPrimaryEnd = to.firstDataBlock + 1 + to.descriptorBlocks;
    for (int64_t b = m.first; b < int64_t(m.first) + 1 + m.descriptorBlocks; ++b)
        for (int64_t e = FirstNewOver(to, from, b), z = e + 2; e < z; ++e)
            if (e >= newPrimaryEnd && e < int64_t(to.blockCount) && m.NewMetadata(e, e + 1) && !m.NewBackup(e))
                throw Error(Ext2fsProcessor::PrimaryCovered());
}

// Off the grid, from the records alone: every used block is copied to a new data place
// whose two old blocks the old volume does not use. Each old block it uses, data or
// metadata, bars at most two of the new places over the old volume, and blocks and
// tables moved aside inside it only trade places. The blocks under the new metadata
// (at most two for each of its blocks over the old volume) need old free blocks clear of
// it. What this bound accepts the relocation carries out wherever the blocks lie.
void RefuseWhatMayNotFitOffGrid(const Ext2fsProcessor& to, const Ext2fsProcessor& from, const MoveAxis& m)
{
    const int64_t lo = FirstNewOver(to, from, 0), hi = FirstNewOver(to, from, m.oldBlocks) + 1;
    const int64_t a = std::max<int64_t>(lo, 0), z = std::min<int64_t>(hi, to.blockCount);
    const uint64_t over = a < z ? static_cast<uint64_t>(z - a) : 0;
    const uint64_t metadataOver = a < z ? m.NewMetadata(a, z) : 0;
    const uint64_t data = to.blockCount - m.NewMetadata(0, to.blockCount);
    const uint64_t beyond = data - (over - metadataOver);
    const uint64_t oldMetadata = static_cast<uint64_t>(m.first) +
                                 static_cast<uint64_t>(CopyCount(m.groups, m.sparse)) * (m.descriptorBlocks + 1) +
                                 static_cast<uint64_t>(m.groups) * (m.tableBlocks + 2);
    const uint64_t barred = 2 * (static_cast<uint64_t>(from.usedDataBlocks) + oldMetadata);
    const uint64_t places = beyond + (over - metadataOver > barred ? over - metadataOver - barred : 0);
    const uint64_t journal = NewJournalBlocks(to, from);
    const uint64_t carried = to.usedDataBlocks - std::min<uint64_t>(to.usedDataBlocks, journal);
    if (carried + journal > places || 4 * metadataOver > from.freeBlocks)
        throw Error(Ext2fsProcessor::NoRoomToKeep());
}

// An overlapping move keeps the old volume whole until the new primary superblock lands,
// among its last writes. Planning refuses, from the records alone, what that order cannot do:
// the old primary superblock and descriptors must lie outside the new metadata or under
// the new primary copy or a new backup copy (written after the primary); and the old used blocks that lie outside the new place, with a
// new journal, need places free in both, which are at most the old free blocks among
// the shared blocks the new metadata leaves, and the new data places outside the old
// volume. Where the room depends on where the used blocks lie, the block maps decide
// (below).
void RefuseUnkeptMove(const Ext2fsProcessor& to, const Ext2fsProcessor& from)
{
    const MoveAxis m(to, from);
    if (!m.Valid())
        return;
    // Off the grid no block keeps its place: where the room is, the block maps decide.
    if (OffGrid(to, from)) {
        RefuseCoveredPrimaryOffGrid(to, from, m);
        return;
    }
    const int64_t newPrimaryEnd = to.firstDataBlock + 1 + to.descriptorBlocks;
    for (int64_t d = m.OldStart(0); d < m.OldCopyEnd(0); ++d)
        if (d >= newPrimaryEnd && m.NewMetadata(d, d + 1) && !m.NewBackup(d))
            throw Error(Ext2fsProcessor::PrimaryCovered());
    const uint64_t shared = static_cast<uint64_t>(m.hi - m.lo), metadata = m.NewMetadata(m.lo, m.hi);
    // The new data places outside the shared blocks: past the old end of a move right,
    // before the old start of a move left.
    const uint64_t beyond = (to.blockCount - m.NewMetadata(0, to.blockCount)) - (shared - metadata);
    const uint64_t places = std::min<uint64_t>(from.freeBlocks, shared - metadata) + beyond;
    // What the new volume carries over (a dropped journal not, a new one apart).
    const uint64_t journal = NewJournalBlocks(to, from);
    const uint64_t carried = to.usedDataBlocks - std::min<uint64_t>(to.usedDataBlocks, journal);
    const uint64_t outside = carried > shared ? carried - shared : 0;
    if (outside + journal > places)
        throw Error(Ext2fsProcessor::NoRoomToKeep());
}

// Where the room of an overlapping move depends on where the used blocks lie, only the
// block maps of a full check decide: planning checks the source on its drive, as the
// commit will, and asks the relocation's own decision. That is sound only while the
// disk holds the volume the record was made from; false when it does not (a pending
// resize, move or copy made the record, or the disk was written since).
std::unique_ptr<Ext2fsProcessor> CheckedOnDisk(const Ext2fsProcessor& from)
{
    if (!from.superblockStamp)
        return nullptr;
    std::unique_ptr<Ext2fsProcessor> disk(from.GetType() == FS_EXT3 ? new Ext3fsProcessor : new Ext2fsProcessor);
    disk->Init(from.PlaceDrive(), from.sectorSize, from.startSector, from.sectorCount, nullptr, nullptr, nullptr);
    if (disk->Recognise() != FSProcessor::Recognised || disk->superblockStamp != from.superblockStamp)
        return nullptr;
    PartitionInfo prior;
    from.GetInfo(prior);
    disk->Check(false, false, &prior);
    return disk;
}

// `checked`: the source already checked on its drive, or null.
bool RefuseAsTheCommit(Ext2fsProcessor& to, const Ext2fsProcessor& from, Ext2fsProcessor* checked = nullptr)
{
    std::unique_ptr<Ext2fsProcessor> own;
    if (!checked) {
        own = CheckedOnDisk(from);
        checked = own.get();
    }
    if (!checked)
        return false;
    to.RefuseWhatRelocationRefuses(*checked);
    return true;
}

// Without the block maps (the volume is itself only planned, by a pending operation),
// a resize where the volume lies is judged from the records as the relocation judges
// it. The used blocks under new metadata or past the new end must move to blocks free
// in both inside the old volume. Of the k places there that hold used blocks, the
// others are free blocks of the old volume: the free blocks left to take the k number
// its free blocks less all those places, whatever k is. So the relocation refuses
// exactly when those places outnumber the free blocks (some of them then hold used
// blocks). Where the used inodes lie the records do not tell: every old inode-table
// block must keep its index and place, which refuses too what the relocation carries
// out when the tables that do not keep them hold no used inode; unless the inode count
// does not fall, when the resize is judged as the move it is carried out as.
void RefuseWhatMayNotFit(const Ext2fsProcessor& to, const Ext2fsProcessor& from);

void RefuseUnmappedInPlace(const Ext2fsProcessor& to, const Ext2fsProcessor& from)
{
    const MoveAxis m(to, from);
    if (!m.Valid())
        return;
    // The old tables are indexed group by group: a run of one group keeps its indices
    // and places when it lies within one new group's table, at the same blocks. Tables
    // that do not while the inode count does not fall (a grown descriptor table shifts
    // those of the groups with a copy): the relocation keeps the old volume whole as a
    // move does, and is judged as one.
    bool keep = true;
    const uint64_t newTables = static_cast<uint64_t>(to.groupCount) * to.tableBlocks;
    for (uint32_t g = 0; g < m.groups && m.tableBlocks && keep; ++g) {
        const uint64_t t0 = static_cast<uint64_t>(g) * m.tableBlocks, t1 = t0 + m.tableBlocks - 1;
        const uint32_t ng = static_cast<uint32_t>(t0 / to.tableBlocks);
        keep = t1 < newTables && t1 / to.tableBlocks == ng &&
               m.NewTable(ng) + int64_t(t0 % to.tableBlocks) == m.OldTable(g);
    }
    if (!keep && to.inodeCount >= from.inodeCount) {
        RefuseUnkeptMove(to, from);
        RefuseWhatMayNotFit(to, from);
        return;
    }
    uint64_t oldMetadata = 0, oldUnderNew = 0;
    m.OldMetadata(m.lo, m.hi, oldMetadata, oldUnderNew);
    uint64_t covered = m.NewMetadata(m.lo, m.hi) - oldUnderNew;
    if (m.hi < int64_t(m.oldBlocks)) {
        uint64_t pastMetadata = 0, unused = 0;
        m.OldMetadata(m.hi, m.oldBlocks, pastMetadata, unused);
        covered += static_cast<uint64_t>(m.oldBlocks - m.hi) - pastMetadata;
    }
    if (covered > from.freeBlocks)
        throw Error(Ext2fsProcessor::NoRoomInPlace());
    if (!keep)
        throw Error(Ext2fsProcessor::RenumberedInPlace());
}

// The groups a volume resized where it lies keeps at least: up to the one that holds its
// last used inode, which must keep its number. 1 when the disk no longer holds the
// volume the record was made from.
uint32_t GroupsOfInodes(const Ext2fsProcessor* checked)
{
    if (!checked || !checked->inodesPerGroup)
        return 1;
    const uint32_t used = checked->inodeUse.CountSet(0, checked->inodeUse.Count());
    const int64_t last = used ? checked->inodeUse.FindNthSet(0, used - 1) : 0;
    return static_cast<uint32_t>(std::max<int64_t>(last, 0) / checked->inodesPerGroup) + 1;
}

// Without the block maps, planning accepts only a move that the relocation carries out
// wherever the used blocks lie. The relocation keeps the old volume whole: the old
// bitmaps and table of a group whose place the new metadata takes move aside, within
// the group, to a run of places that are new data places and not old metadata; the old
// blocks under the new metadata move to places free in both inside the old volume; the
// old blocks outside the new place, the directory and indirect blocks (which are
// written anew as copies) and a new journal take places free in both anywhere. With U
// used blocks, R of them directory and indirect blocks, and the moved tables' runs T:
// at most min(U, old data places among the shared blocks) + T places are taken inside
// the old volume's shared data places that are new data places, and at most
// U + R + J + T of those and of the new data places outside the old volume.
void RefuseWhatMayNotFit(const Ext2fsProcessor& to, const Ext2fsProcessor& from)
{
    const MoveAxis m(to, from);
    if (!m.Valid())
        return;
    if (OffGrid(to, from)) {
        RefuseWhatMayNotFitOffGrid(to, from, m);
        return;
    }
    uint64_t oldMetadata = 0, oldUnderNew = 0, runs = 0;
    m.OldMetadata(m.lo, m.hi, oldMetadata, oldUnderNew);
    const uint64_t oldMetadataOnNewData = oldMetadata - oldUnderNew;
    for (uint32_t g = 0; g < m.groups; ++g) {
        const int64_t a = std::max(m.OldCopyEnd(g), m.lo), z = std::min(m.OldMetadataEnd(g), m.hi);
        if (a >= z || !m.NewMetadata(a, z))
            continue;
        if (m.LongestNewData(std::max(m.OldMetadataEnd(g), m.lo), std::min(m.OldEnd(g), m.hi)) < m.tableBlocks + 2)
            throw Error(Ext2fsProcessor::NoRoomForTables());
        runs += m.tableBlocks + 2;
    }
    const uint64_t shared = static_cast<uint64_t>(m.hi - m.lo), newMetadata = m.NewMetadata(m.lo, m.hi);
    const uint64_t bothData = shared - newMetadata - oldMetadataOnNewData;
    const uint64_t oldData = shared - oldMetadata;
    const uint64_t beyond = (to.blockCount - m.NewMetadata(0, to.blockCount)) - (shared - newMetadata);
    const uint64_t used = from.usedDataBlocks;
    const uint64_t references = from.referenceBlocks ? from.referenceBlocks : used;
    if (std::min(used, oldData) + runs > bothData ||
        used + references + NewJournalBlocks(to, from) + runs > bothData + beyond)
        throw Error(Ext2fsProcessor::NoRoomToKeep());
}
} // namespace

// Plans this volume from a checked ext2/ext3 source, or anew for a format:
//   1. only an ext2 or ext3 volume whose layout this processor handles comes over;
//   2. the features: extended attributes stay, a large file keeps its feature;
//   3. the block size, the source's or the one asked for;
//   4. the inode ratio;
//   5. what the volume must hold: the source's contents (on the source's block grid
//      where both lie on one drive), or a new volume's root and lost+found;
//   6, 7. pointers per block, and a new journal of 1024 blocks in inode 8;
//   8, 9. the groups, fitted to what they must hold;
//   10. the least size, or 11. a larger new journal where there is room;
//   12, 13. the inodes and the size that result;
//   14. a single group's length, and what a move or a resize where the volume lies
//       refuses before the commit would;
//   15. the label.
void Ext2fsProcessor::Prepare(const OperationParams& params, FSProcessor* sourceProcessor)
{
    Ext2fsProcessor* source = PlanSource(sourceProcessor);
    const bool dryRun = drive == nullptr;
    PlanFeatures(params, source);
    PlanBlockSize(params, source);

    inodeSize = INODE_SIZE;
    inodesPerBlock = blockSize / INODE_SIZE;
    uint32_t B = params.bytesPerInode;
    explicitRatio = B != 0;

    uint32_t size = fsSectors;
    const uint32_t usedInodes = source ? PlanSourceContents(params, *source, dryRun, size, B) : PlanNewContents();

    pointersPerBlock = blockSize / 4;
    const bool newJournal = PlanNewJournal(source);

    std::unique_ptr<Ext2fsProcessor> checked;
    const Ext2fsProcessor* inodes = PlanGroups(source, dryRun, size, usedInodes, checked);
    if (!DoCalculateParameters(params, B))
        throw Error(ErrResizeImpossible);
    if (params.minimumSize)
        PlanLeastSize(params, B, source, inodes, dryRun);
    else if (newJournal && blockCount >= 32768)
        PlanLargerJournal();

    PlanInodesAndSize(source, usedInodes, newJournal);
    PlanSingleGroupAndRefusals(source, dryRun, checked.get());
    if (params.setLabel) {
        std::memset(label, 0, sizeof label);
        for (size_t i = 0; i < 16 && params.label[i]; ++i)
            label[i] = params.label[i];
    }
}

Ext2fsProcessor* Ext2fsProcessor::PlanSource(FSProcessor* sourceProcessor)
{
    if (!sourceProcessor)
        return nullptr;
    if (sourceProcessor->GetType() != FS_EXT2 && sourceProcessor->GetType() != FS_EXT3)
        throw Error(ErrResizeImpossible);
    Ext2fsProcessor* source = static_cast<Ext2fsProcessor*>(sourceProcessor);
    if (source->Refusal())
        throw Error(source->Refusal());
    return source;
}

void Ext2fsProcessor::PlanFeatures(const OperationParams& params, Ext2fsProcessor* source)
{
    uint32_t current = source ? source->features : (FeatureSparse | FeatureFileType);
    largeFileSeen = source ? source->largeFileSeen : 0;
    uint32_t change = (current ^ params.featureValues) & params.featureMask & ChangeableFeatures;
    if ((change & FeatureLargeFile) && (current & FeatureLargeFile) && largeFileSeen)
        throw Error(ErrResizeImpossible);
    features = current ^ change;
    if (source && (change & FeatureFileType))
        source->rewriteFileTypes = 1;
}

void Ext2fsProcessor::PlanBlockSize(const OperationParams& params, const Ext2fsProcessor* source)
{
    uint32_t bs;
    if (source) {
        if (source->blockSize % sectorSize != 0)
            throw Error(ErrResizeImpossible);
        sectorsPerBlock = source->blockSize / sectorSize;
        if (params.blockSize != 0 && params.blockSize != sectorsPerBlock)
            throw Error(ErrResizeImpossible);
        bs = source->blockSize;
        flags |= source->flags & FlagBadSymlink;
    } else {
        uint32_t requested = params.blockSize * sectorSize;
        if (requested != 0 && requested != 1024 && requested != 2048 && requested != 4096)
            throw Error(ErrFormatImpossible);
        bs = requested;
        if (bs == 0) {
            if (fsSectors >= 536870912u / sectorSize && !params.minimumSize) {
                bs = 4096;
            } else {
                bs = 1024;
                while (bs < sectorSize && bs <= 4095)
                    bs *= 2;
            }
        }
        if (bs % sectorSize != 0)
            throw Error(ErrResizeImpossible);
        sectorsPerBlock = bs / sectorSize;
    }
    blockSize = bs;
}

// The source's contents and figures; `size` loses the sectors that put the destination
// on the source's block grid, `B` takes the source's ratio unless one is asked for.
// Returns the inodes in use.
uint32_t Ext2fsProcessor::PlanSourceContents(const OperationParams& params, const Ext2fsProcessor& source,
                                              bool dryRun, uint32_t& size, uint32_t& B)
{
    // A dry run plans on the size the real run gets, so that both give one layout.
    if (dryRun && size < sectorsPerBlock)
        throw Error(ErrFormatImpossible);
    if (source.PlaceDrive() && source.PlaceDrive() == PlaceDrive() && Overlaps(source, *this)) {
        if (source.badBlocks)
            throw Error(ErrBadBlocks);
        // Unless the layout must begin exactly here, the destination starts at the same
        // offset within a block as the source's blocks, so that both share one block
        // grid. At an exact place off that grid the relocation copies every block to
        // the new grid.
        uint32_t r = (source.startSector % sectorsPerBlock + sectorsPerBlock - startSector % sectorsPerBlock) %
                     sectorsPerBlock;
        if (params.exactLayout)
            r = 0;
        if (r > size || r > sectorCount)
            throw Error(ErrResizeImpossible);
        startSector += r;
        size -= r;
        sectorCount -= r;
    }
    usedDataBlocks = source.usedDataBlocks;
    reservedInodes = source.reservedInodes;
    reservedTableBlocks = source.reservedTableBlocks;
    std::memcpy(typeCounts, source.typeCounts, sizeof typeCounts);
    fileCount = source.fileCount;
    fileBytes = source.fileBytes;
    directoryCount = source.directoryCount;
    std::memset(label, 0, sizeof label);
    std::memcpy(label, source.label, 16);
    if (!params.newVolumeId)
        std::memcpy(volumeId, source.volumeId, sizeof volumeId);
    const uint32_t usedInodes = source.inodeCount - source.freeInodes;
    if (B == 0 && source.tableBlocks)
        B = source.blocksPerGroup * INODE_SIZE / source.tableBlocks;
    journalIndex = 0xFFFFFFFFu;
    journalDataBlocks = journalBlocks = 0;
    if (source.GetType() == FS_EXT3) {
        if (GetType() == FS_EXT3) {
            journalIndex = source.journalIndex;
            journalDataBlocks = source.journalDataBlocks;
            journalBlocks = source.journalBlocks;
        } else {
            usedDataBlocks -= std::min(usedDataBlocks, source.journalBlocks);
        }
    }
    return usedInodes;
}

// A new volume holds its root and lost+found; returns the inodes in use.
uint32_t Ext2fsProcessor::PlanNewContents()
{
    usedDataBlocks = 2;
    reservedInodes = GOOD_OLD_FIRST_INODE - 1;
    reservedTableBlocks = 9 / inodesPerBlock + 1;
    directoryCount = 2;
    fileCount = 0;
    fileBytes = 0;
    journalIndex = 0xFFFFFFFFu;
    journalDataBlocks = journalBlocks = 0;
    return GOOD_OLD_FIRST_INODE;
}

// An ext3 volume made from an ext2 one, or anew, gets a journal of 1024 blocks in inode 8.
bool Ext2fsProcessor::PlanNewJournal(const Ext2fsProcessor* source)
{
    const bool newJournal = GetType() == FS_EXT3 && (!source || source->GetType() != FS_EXT3);
    if (newJournal) {
        journalIndex = JOURNAL_INODE - 1;
        journalDataBlocks = 1024;
        journalBlocks = BlocksForDataBlocks(1024);
        usedDataBlocks += journalBlocks;
    }
    return newJournal;
}

// The groups of `size` sectors. The least size of a volume resized where it lies keeps
// the source's inode tables, whose inodes cannot take new numbers there. Returns the
// inode map that shows them: the source's own after the commit's full check, or, for a
// dry run, that of a check on its drive (kept in `checked`).
const Ext2fsProcessor* Ext2fsProcessor::PlanGroups(const Ext2fsProcessor* source, bool dryRun, uint32_t size,
                                                   uint32_t usedInodes, std::unique_ptr<Ext2fsProcessor>& checked)
{
    neededTableBlocks = (usedInodes - 1) / inodesPerBlock + 1;
    keptTableBlocks = source && InPlace(*source, *this) ? RecordTableBlocks(*source) : 0;
    const Ext2fsProcessor* inodes = nullptr;
    if (keptTableBlocks && source->inodeCount && source->inodeUse.Count() == source->inodeCount) {
        inodes = source;
    } else if (keptTableBlocks && dryRun) {
        checked = CheckedOnDisk(*source);
        inodes = checked.get();
    }
    blockCount = size / sectorsPerBlock;
    firstDataBlock = blockSize == 1024 ? 1 : 0;
    if (firstDataBlock >= blockCount)
        throw Error(ErrFormatImpossible);
    blocksPerGroup = 8 * blockSize;
    groupCount = (blockCount - firstDataBlock - 1) / blocksPerGroup + 1;
    return inodes;
}

// The smallest layout: whole groups of free space first, then one group at a time while
// the rest still fits, then the free blocks of the last group.
void Ext2fsProcessor::PlanLeastSize(const OperationParams& params, uint32_t B, const Ext2fsProcessor* source,
                                    const Ext2fsProcessor* inodes, bool dryRun)
{
    // A dry run of a volume only planned all of them: it is judged from the records,
    // which keep every old inode-table block. The size limits, planned on the drive,
    // leave the groups to that judgement.
    uint32_t kept = 1;
    if (keptTableBlocks && inodes)
        kept = GroupsOfInodes(inodes);
    else if (keptTableBlocks && dryRun && !source->superblockStamp)
        kept = RecordGroups(*source);
    const uint32_t least = std::min(groupCount, std::max(kept, 1u));
    uint32_t G = std::min(freeBlocks / blocksPerGroup, groupCount - least);
    if (G > 0) {
        groupCount -= G;
        blockCount = firstDataBlock + blocksPerGroup * groupCount;
        if (!DoCalculateParameters(params, B))
            throw Error(kGroupCountFailed);
    }
    while (groupCount > std::max(least, 1u)) {
        uint32_t groups = groupCount, blocks = blockCount;
        --groupCount;
        blockCount = firstDataBlock + blocksPerGroup * groupCount;
        if (!DoCalculateParameters(params, B)) {
            groupCount = groups;
            blockCount = blocks;
            if (!DoCalculateParameters(params, B))
                throw Error(kRestoreFailed);
            break;
        }
    }
    // The free blocks go from the last group, which keeps its metadata and a block of
    // data: with the tables kept the free ones may lie in the groups before it.
    const uint32_t last = groupCount - 1;
    uint64_t end = firstDataBlock + static_cast<uint64_t>(last) * blocksPerGroup + tableBlocks + 2;
    if (GroupHasCopy(last, features & FeatureSparse))
        end += descriptorBlocks + 1;
    const uint32_t cut = static_cast<uint32_t>(std::min<uint64_t>(freeBlocks, blockCount - end - 1));
    blockCount -= cut;
    freeBlocks -= cut;
}

// A new journal of 4096 or 8192 blocks where the free blocks allow, or the largest half
// of it that fits.
void Ext2fsProcessor::PlanLargerJournal()
{
    uint32_t J = blockCount < 262144 ? 4096 : 8192;
    while (J > journalDataBlocks) {
        uint32_t extra = BlocksForDataBlocks(J) - journalBlocks;
        if (extra <= freeBlocks) {
            freeBlocks -= extra;
            usedDataBlocks += extra;
            journalDataBlocks = J;
            journalBlocks = BlocksForDataBlocks(J);
            break;
        }
        J /= 2;
    }
}

void Ext2fsProcessor::PlanInodesAndSize(const Ext2fsProcessor* source, uint32_t usedInodes, bool newJournal)
{
    inodesPerGroup = tableBlocks * inodesPerBlock;
    inodeCount = inodesPerGroup * groupCount;
    uint64_t planned = static_cast<uint64_t>(sectorsPerBlock) * blockCount;
    if (planned > sectorCount || inodeCount < usedInodes)
        throw Error(kBadParameters);
    fsSectors = static_cast<uint32_t>(planned);
    freeInodes = inodeCount - usedInodes;

    // The directory and indirect blocks come over with the files; a new journal adds its
    // indirect blocks, a new volume its root and lost+found.
    const uint32_t journalIndirect = newJournal ? journalBlocks - journalDataBlocks : 0;
    if (source)
        referenceBlocks = source->referenceBlocks ? source->referenceBlocks + journalIndirect : 0;
    else
        referenceBlocks = 2 + journalIndirect;
}

void Ext2fsProcessor::PlanSingleGroupAndRefusals(Ext2fsProcessor* source, bool dryRun, Ext2fsProcessor* checked)
{
    // A single group is as long as its blocks, and never shorter than its inodes; in
    // whole bitmap bytes, since e2fsprogs reads blocks per group / 8 bytes of a bitmap
    // and would lose the last bits of a group of, say, 2047 blocks.
    if (groupCount == 1)
        blocksPerGroup = std::min((std::max(blockCount - firstDataBlock, inodesPerGroup) + 7) & ~7u, 8 * blockSize);

    if (source && source->PlaceDrive() && source->PlaceDrive() == PlaceDrive() && Overlaps(*source, *this) &&
        source->startSector != startSector) {
        RefuseUnkeptMove(*this, *source);
        if (dryRun && !RefuseAsTheCommit(*this, *source))
            RefuseWhatMayNotFit(*this, *source);
    } else if (source && dryRun && InPlace(*source, *this)) {
        // Whether the inodes keep their numbers only the inode map shows. A volume only
        // planned (by a pending operation) has none: its records decide, as strictly as
        // they must. One the disk no longer holds as recorded is left to the commit's
        // own check, which finds what changed.
        if (!RefuseAsTheCommit(*this, *source, checked) && !source->superblockStamp)
            RefuseUnmappedInPlace(*this, *source);
    }
}

bool Ext2fsProcessor::DoCalculateParameters(const OperationParams& params, uint32_t B)
{
    const uint32_t groups0 = groupCount, blocks0 = blockCount;
    const bool sparse = features & FeatureSparse;
    // An inode bitmap is one block: a group holds at most 8 x block size inodes.
    const uint32_t maxTableBlocks = 8 * blockSize / inodesPerBlock;
    uint32_t K = 0;
    for (;;) {
        // 1, 2. Inode-table blocks by the ratio, at least the share the used inodes need.
        uint32_t itb = 0;
        if (!params.minimumSize) {
            uint64_t span = groupCount == 1 ? blockCount - firstDataBlock : blocksPerGroup;
            uint32_t R = B != 0 ? std::max(B, blockSize)
                                : (blockSize == 4096 || blockCount <= 3145728u / blockSize ? 8192u : 4096u);
            itb = static_cast<uint32_t>(span * INODE_SIZE / R);
        }
        uint32_t need = (neededTableBlocks - 1) / groupCount + 1;
        if (params.minimumSize)
            need = std::max(need, keptTableBlocks);
        itb = std::max(itb, need);
        if (need > maxTableBlocks || K > itb - need) {
            groupCount = groups0;
            blockCount = blocks0;
            return false;
        }
        itb = std::min(itb - K, maxTableBlocks);

        // 3, 4. Descriptor blocks, and where the last group's metadata ends. A group
        //    with a copy holds the whole descriptor table and its own metadata: with 1 KiB
        //    blocks that bounds a volume short of 2 TiB, whose last groups are dropped.
        uint32_t descBlocks = (groupCount - 1) / (blockSize / DESCRIPTOR_SIZE) + 1;
        if (groupCount > 1 && uint64_t(descBlocks) + itb + 3 > blocksPerGroup) {
            const uint32_t room = blocksPerGroup > itb + 3 ? blocksPerGroup - itb - 3 : 0;
            const uint64_t most = uint64_t(room) * (blockSize / DESCRIPTOR_SIZE);
            if (most < 2) {
                groupCount = groups0;
                blockCount = blocks0;
                return false;
            }
            groupCount = static_cast<uint32_t>(std::min<uint64_t>(most, groupCount - 1));
            blockCount = firstDataBlock + groupCount * blocksPerGroup;
            continue;
        }
        uint32_t last = groupCount - 1;
        uint64_t end = firstDataBlock + static_cast<uint64_t>(last) * blocksPerGroup + itb + 2;
        if (GroupHasCopy(last, sparse))
            end += descBlocks + 1;

        if (end < blockCount) {
            // 5. Everything the layout must hold.
            uint64_t total = static_cast<uint64_t>(CopyCount(groupCount, sparse)) * (descBlocks + 1) +
                             static_cast<uint64_t>(groupCount) * (itb + 2) + firstDataBlock + usedDataBlocks;
            if (total <= blockCount) {
                freeBlocks = static_cast<uint32_t>(blockCount - total);
                tableBlocks = itb;
                descriptorBlocks = descBlocks;
                return true;
            }
            groupCount = groups0;
            blockCount = blocks0;
            if (total > blocks0)
                K += static_cast<uint32_t>((total - blocks0 - 1) / groups0);
            ++K;
        } else if (groupCount == 1 || (blockCount - firstDataBlock) % blocksPerGroup == 0) {
            // 6. The last group cannot hold its own metadata: smaller tables, or one group
            //    less.
            ++K;
        } else {
            --groupCount;
            blockCount = firstDataBlock + groupCount * blocksPerGroup;
        }
    }
}

} // namespace resizer
