// The relocation of an ext2/ext3 volume into the layout that the destination planned:
// a grow or shrink in place, a move on the same drive (overlapping or not) or a copy to
// another one, with ext2 <-> ext3 conversion and the file-type switch.
//
// Both volumes are seen on one axis of positions: position p is source block
// p - sourceOffset and destination block p - destOffset. Blocks that land in the
// destination's data area stay; the others move, in a fixed order, to the free data
// places of the destination: first the blocks that lie where the destination's inode
// tables go (they must leave before the tables are written), then every other block that
// must move, then the inode tables are rebuilt with the inodes renumbered (the blocks go
// after the tables only where some take the places of source inode tables). Block and
// inode numbers inside inodes, indirect blocks and directory entries are rewritten on
// the way. Bitmaps, descriptors and superblock copies are written last.
//
// No block is written before every source block that lies there has been read, and
// every layout that could not be finished is refused before the first write.
//
// An overlapping move keeps the old volume whole until the new primary superblock, among
// the last writes, lands. Old bitmaps and inode tables lying where new metadata goes move
// aside within their groups (copied, then switched to by the old descriptors); the old
// blocks lying there are copied, inside the old volume, to places free in both, and the
// old pointers switched to the copies (each pointer and descriptor lies within one
// sector, so a torn write leaves every one naming a whole copy). Every block whose bytes
// change (directory and indirect blocks) is then written as a copy to a place free in
// both, and the new inodes name the copies: no other write touches a block the old
// volume uses. The old primary superblock and descriptors may lie only under the new
// ones, which go down last, by sectors: first those on what the old primary does not
// read, then those the new one needs, the boot area last, so that a stop leaves one of
// the two primaries standing wherever the sectors allow. The backups are whole by then:
// where they do not allow, the new volume is left for its checker to open from them.
// The old primary may also lie under a new backup (a move by whole groups), which then
// waits for the new primary.
// A move by a shift that is no whole number of blocks lays every new block across two
// old ones: no block keeps its place, every used one is copied to a new place over two
// old blocks the old volume does not use, and what must leave the new metadata's way
// moves aside on the old grid first.
// A journal that an ext3 to ext2 move drops stays the old volume's until the end: no
// block goes on it, and its blocks under the new metadata move out like files'.
// An overlapping move that cannot be carried out this way is refused before any write.
//
// A resize where the volume lies writes the new inode tables over the old ones where
// every used inode keeps its number and its table block's place. Where the tables move
// instead (a grown descriptor table shifts those of every group with a copy, larger
// tables in fewer groups shift the rest) and no used inode lies past the new count, it
// keeps the old volume whole as a move does. Over the old tables, each rewritten table
// block, indirect block and directory block still reads as the old volume's, its
// pointers naming moved blocks only once their copies stand. Those copies lie inside
// the old volume (past its end its inodes could not name them), and tables that grow
// over its data blocks go down only after every pointer to those blocks names the
// copies.
#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/ext2_relocation.h"

namespace resizer {

using namespace ext2;

ErrorRecord* Ext2fsProcessor::NoRoomToKeep() { return kNoRoomToKeep; }
ErrorRecord* Ext2fsProcessor::NoRoomForTables() { return kNoRoomForTables; }
ErrorRecord* Ext2fsProcessor::PrimaryCovered() { return kPrimaryCovered; }
ErrorRecord* Ext2fsProcessor::NoRoomInPlace() { return kNoRoomInPlace; }
ErrorRecord* Ext2fsProcessor::RenumberedInPlace() { return kRenumberedInPlace; }

void Ext2Relocation::Run()
{
    Arrange();
    const bool destExt3 = D.GetType() == FS_EXT3;
    const uint32_t N1 = static_cast<uint32_t>(diSrc.Size()), N2 = static_cast<uint32_t>(duSrc.Size());

    // 7. A new journal takes the free places after the moved blocks.
    uint32_t J = newJournal ? D.journalBlocks : 0;
    D.journalBlockList.clear();
    if (J) {
        for (uint32_t k = 0; k < J; ++k)
            D.journalBlockList.push_back(static_cast<uint32_t>(targets.At(N1 + N2 + k) - dof));
        std::sort(D.journalBlockList.begin(), D.journalBlockList.end());
        if (D.journalBlockList.back() >= D.blockCount)
            throw Error(kJournalBlock);
    }
    if (destExt3 && !newJournal && S.journalIndex != 0xFFFFFFFFu && S.journalIndex >= S.reservedInodes)
        D.journalIndex = RemapInode(S.journalIndex);
    if (destExt3 && D.journalIndex != 0xFFFFFFFFu)
        Put32(D.superblock, sb::JOURNAL_INUM, D.journalIndex + 1);

    // 8, 9. The planned writes.
    const uint32_t K = static_cast<uint32_t>(stayRefs.Size());
    uint64_t metadata = static_cast<uint64_t>(D.Copies()) * (D.descriptorBlocks + 1) +
                        static_cast<uint64_t>(D.groupCount) * (D.tableBlocks + 2) + D.firstDataBlock;
    D.writtenSectors = 0;
    uint64_t movedOut = outFrom.empty() ? 0 : outFrom.size() + holders.size() + MoveOutGroups().size() + S.descriptorBlocks;
    if (!movedGroups.empty())
        movedOut += movedGroups.size() * (S.tableBlocks + 2) + S.descriptorBlocks;
    D.StartProgress(static_cast<uint32_t>((metadata + movedOut + N1 + N2 + J + K) * D.sectorsPerBlock));

    if (!overlapping && D.CopiesFrom(S))
        behind = std::make_unique<KernelCopies>(S, D);
    // The source's blocks under the destination's metadata move out of its way, inside
    // the source.
    if (keepSource) {
        // The blocks on the tables' new places leave first.
        MoveOut();
        MoveTables();
    }

    // 10. The blocks under the destination's inode tables leave first.
    MoveBlocks(diSrc, &targets);
    // 11, 12. The inode tables and every other block that must move: the blocks first,
    //    so that no inode names a place before its block is there, unless some go where
    //    a source inode table lies, which the inode pass must read first.
    bool blocksFirst = true;
    for (uint32_t k = 0; k < N2 && blocksFirst; ++k)
        blocksFirst = !ST(targets.At(N1 + k));
    if (blocksFirst)
        MoveBlocks(duSrc, &targets, N1);
    // 13. Staying blocks that hold block or inode numbers are rewritten in place. Where
    //    the volume lies they go before the inode pass: the indirect blocks then name the
    //    copies before the tables, growing, are written over the blocks they named.
    if (InPlace())
        MoveBlocks(stayRefs, nullptr);
    InodePass();
    if (!blocksFirst)
        MoveBlocks(duSrc, &targets, N1);
    if (!InPlace())
        MoveBlocks(stayRefs, nullptr);
    // 14, 15. Bitmaps and counts.
    Bitmaps();

    // The reserved share, in the source's ratio.
    uint64_t R = Get32(S.superblock, sb::RESERVED_BLOCKS);
    uint64_t Dsum = static_cast<uint64_t>(sourceFree) + sourceUsed;
    R = std::min(R, Dsum);
    uint64_t scaled = Dsum ? (R * (static_cast<uint64_t>(D.freeBlocks) + D.usedDataBlocks) + Dsum / 2) / Dsum : 0;
    Put32(D.superblock, sb::RESERVED_BLOCKS, static_cast<uint32_t>(scaled));

    // The superblock's copy of the journal inode's block map follows the journal.
    if (destExt3 && D.journalIndex == JOURNAL_INODE - 1) {
        const uint8_t* j = D.reservedInodeBuffer.data() + (JOURNAL_INODE - 1) * INODE_SIZE;
        std::memcpy(D.superblock + sb::JNL_BLOCKS, j + in::BLOCKS, in::POINTER_COUNT * 4);
        Put32(D.superblock, sb::JNL_BLOCKS + 15 * 4, Get32(j, in::SIZE_HIGH));
        Put32(D.superblock, sb::JNL_BLOCKS + 16 * 4, Get32(j, in::SIZE));
        D.superblock[sb::JNL_BACKUP_TYPE] = 1;
    }

    // 16. The journal, the superblock and descriptor copies.
    // After the last write the new volume is complete and the old one gone: a count of
    // written sectors that differs from the plan would be a defect of the count, not a
    // reason to report the run failed and leave the partition entry unwritten.
    // While the old volume is kept, its primary superblock and descriptors are what it
    // still reads under the new primary.
    auto oldNeeds = [this](uint32_t sector) {
        const int64_t p = int64_t(D.startSector) + sector - int64_t(S.startSector);
        return p >= 0 && S.PrimaryNeedsSector(static_cast<uint64_t>(p));
    };
    if (behind)
        behind->Finish();
    D.WriteFinalMetadata(keepSource ? std::function<bool(uint32_t)>(oldNeeds) : nullptr);
    D.ReportProgress();
}

void Ext2fsProcessor::Resize(FSProcessor& source)
{
    if (source.GetType() != FS_EXT2 && source.GetType() != FS_EXT3)
        throw Error(ErrResizeImpossible);
    auto& s = static_cast<Ext2fsProcessor&>(source);
    if (s.Refusal())
        throw Error(s.Refusal());
    Ext2Relocation(s, *this).Run();
}

void Ext2fsProcessor::RefuseWhatRelocationRefuses(Ext2fsProcessor& source)
{
    if (source.Refusal())
        throw Error(source.Refusal());
    // The run takes the destination's block count as its minimum size; a plan hands out
    // its own.
    const uint32_t minimum = minimumBlocks;
    try {
        Ext2Relocation(source, *this).Arrange();
    } catch (...) {
        minimumBlocks = minimum;
        throw;
    }
    minimumBlocks = minimum;
}

} // namespace resizer

