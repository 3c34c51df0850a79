// The writes of an ext2/ext3 relocation: the old tables moved aside, the blocks moved out
// of the new metadata's way, the blocks moved to their places with their numbers
// rewritten, the inode tables rebuilt with the inodes renumbered, and the bitmaps.
#include "resizer/ext2fs/ext2_errors.h"
#include "resizer/ext2fs/ext2_relocation.h"

namespace resizer {

using namespace ext2;

void Ext2Relocation::WriteSourceDescriptors()
{
    SectorBuffer table(S.descriptorBlocks * S.sectorsPerBlock, S.sectorSize);
    std::memcpy(table.data(), S.descriptorBytes.data(), S.descriptorBytes.size());
    S.WriteSectors((S.firstDataBlock + 1) * S.sectorsPerBlock, S.descriptorBlocks * S.sectorsPerBlock, table.data());
    D.writtenSectors += S.descriptorBlocks * S.sectorsPerBlock;
    D.ReportProgress();
}

void Ext2Relocation::WriteSourceBlocks(const uint32_t* blocks, uint32_t n, const uint8_t* buffer)
{
    if (!offGrid) {
        // The same sectors as the destination's blocks there.
        std::vector<uint32_t> places(blocks, blocks + n);
        for (uint32_t& b : places)
            b = static_cast<uint32_t>(b + so - dof);
        D.WriteBlocks(places.data(), n, buffer);
        return;
    }
    // The sectors that landed count as the destination's, a failed write's too: the
    // entry tells the caller the partition was touched by them.
    const auto before = S.writtenSectors;
    try {
        S.WriteBlocks(blocks, n, buffer);
    } catch (...) {
        D.writtenSectors += S.writtenSectors - before;
        throw;
    }
    D.writtenSectors += S.writtenSectors - before;
    D.ReportProgress();
}

void Ext2Relocation::MoveTables()
{
    if (movedGroups.empty())
        return;
    // Copied whole to their new places, the block bitmap already naming them, then
    // switched to by the primary descriptors (each descriptor lies within one sector).
    const uint32_t n = S.tableBlocks + 2;
    SectorBuffer buffer(n * S.sectorsPerBlock, S.sectorSize);
    std::vector<uint32_t> from(n), places(n);
    for (uint32_t g : movedGroups) {
        const GroupDescriptor& o = original[g];
        const GroupDescriptor& d = S.descriptors[g];
        from[0] = o.blockBitmap;
        from[1] = o.inodeBitmap;
        for (uint32_t k = 0; k < S.tableBlocks; ++k)
            from[2 + k] = o.inodeTable + k;
        ReadSource(from.data(), n, buffer.data());
        uint8_t* bitmap = buffer.data();
        const uint32_t start = S.GroupStart(g);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t old = from[k] - start, now = d.blockBitmap + k - start;
            bitmap[old / 8] &= static_cast<uint8_t>(~(1u << (old % 8)));
            bitmap[now / 8] |= static_cast<uint8_t>(1u << (now % 8));
        }
        for (uint32_t k = 0; k < n; ++k) {
            places[k] = d.blockBitmap + k;
            Keep(d.blockBitmap + k, buffer.data() + static_cast<size_t>(k) * bs);
        }
        WriteSourceBlocks(places.data(), n, buffer.data());
        uint8_t* e = S.descriptorBytes.data() + static_cast<size_t>(g) * DESCRIPTOR_SIZE;
        Put32(e, gd::BLOCK_BITMAP, d.blockBitmap);
        Put32(e, gd::INODE_BITMAP, d.inodeBitmap);
        Put32(e, gd::INODE_TABLE, d.inodeTable);
    }
    WriteSourceDescriptors();
    tablesMoved = true;
    for (auto& c : cache)
        c.block = 0xFFFFFFFFu;
}

void Ext2Relocation::ApplyPatches(uint32_t block, uint8_t* data) const
{
    auto at = std::lower_bound(patches.begin(), patches.end(), Patch{block, 0, 0});
    for (; at != patches.end() && at->block == block; ++at)
        Put32(data, at->offset, at->value);
}

void Ext2Relocation::Keep(uint32_t block, const uint8_t* data) { kept[block].assign(data, data + bs); }

void Ext2Relocation::ReadSource(const uint32_t* blocks, uint32_t n, uint8_t* buffer)
{
    // Runs of blocks not kept are read; kept ones come from memory, never read back.
    uint32_t i = 0;
    while (i < n) {
        auto at = kept.find(blocks[i]);
        if (at != kept.end()) {
            std::memcpy(buffer + static_cast<size_t>(i) * bs, at->second.data(), bs);
            ++i;
            continue;
        }
        uint32_t j = i + 1;
        while (j < n && kept.count(blocks[j]) == 0)
            ++j;
        S.ReadBlocks(blocks + i, j - i, buffer + static_cast<size_t>(i) * bs);
        i = j;
    }
}

void Ext2Relocation::MoveOut()
{
    if (outFrom.empty())
        return;
    const uint32_t batch = std::max<uint32_t>(1, 4194304u / bs);
    SectorBuffer buffer(batch * S.sectorsPerBlock, S.sectorSize);
    // 1. The copies, to places free in both; a moving indirect block already names the
    //    new places of its blocks.
    for (size_t at = 0; at < outFrom.size(); at += batch) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(batch, outFrom.size() - at));
        S.ReadBlocks(outFrom.data() + at, n, buffer.data());
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t* data = buffer.data() + static_cast<size_t>(k) * bs;
            ApplyPatches(outFrom[at + k], data);
            // Off the grid a block moved out moves again, to the new grid: what was written
            // is not read back while the memory allows.
            if (S.BlockBitmap2.Test(outTo[at + k]) || (offGrid && kept.size() * bs < KeptBytes))
                Keep(outTo[at + k], data);
        }
        WriteSourceBlocks(outTo.data() + at, n, buffer.data());
    }
    // 2. The pointers that stay where they are switch to the copies, holder by holder;
    //    each pointer lies within one sector, so a torn write names old or new, both whole.
    const uint32_t reservedTable = Current()[0].inodeTable;
    for (size_t at = 0; at < holders.size(); at += batch) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(batch, holders.size() - at));
        ReadSource(holders.data() + at, n, buffer.data());
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t h = holders[at + k];
            uint8_t* data = buffer.data() + static_cast<size_t>(k) * bs;
            ApplyPatches(h, data);
            if (h >= reservedTable && h - reservedTable < rtb)
                std::memcpy(S.reservedInodeBuffer.data() + static_cast<size_t>(h - reservedTable) * bs, data, bs);
            S.WriteSectors(h * S.sectorsPerBlock, S.sectorsPerBlock, data);
            D.writtenSectors += S.sectorsPerBlock;
            Keep(h, data);
        }
        D.ReportProgress();
    }
    for (auto& c : cache)
        c.block = 0xFFFFFFFFu;

    // 3. The source's block bitmaps and group counts follow, so that the old volume is
    //    clean again (until they land its checker only finds bitmap differences).
    auto groupOf = [&](uint32_t b) { return (b - S.firstDataBlock) / S.blocksPerGroup; };
    for (uint32_t g : MoveOutGroups()) {
        uint32_t bitmap = Current()[g].blockBitmap;
        uint8_t* data = buffer.data();
        ReadSource(&bitmap, 1, data);
        const uint32_t start = S.GroupStart(g);
        int32_t change = 0;
        for (size_t k = 0; k < outFrom.size(); ++k) {
            if (groupOf(outFrom[k]) == g) {
                data[(outFrom[k] - start) / 8] &= static_cast<uint8_t>(~(1u << ((outFrom[k] - start) % 8)));
                ++change;
            }
            if (groupOf(outTo[k]) == g) {
                data[(outTo[k] - start) / 8] |= static_cast<uint8_t>(1u << ((outTo[k] - start) % 8));
                --change;
            }
        }
        S.WriteSectors(bitmap * S.sectorsPerBlock, S.sectorsPerBlock, data);
        D.writtenSectors += S.sectorsPerBlock;
        Keep(bitmap, data);
        uint8_t* d = S.descriptorBytes.data() + static_cast<size_t>(g) * DESCRIPTOR_SIZE;
        Put16(d, gd::FREE_BLOCKS, static_cast<uint16_t>(Get16(d, gd::FREE_BLOCKS) + change));
    }
    WriteSourceDescriptors();
}

const uint8_t* Ext2Relocation::SourceInode(uint32_t index)
{
    uint32_t t = index / ipb;
    if (t < rtb)
        return S.reservedInodeBuffer.data() + static_cast<size_t>(index) * INODE_SIZE;
    uint32_t block = (tablesMoved ? S.descriptors : original)[t / S.tableBlocks].inodeTable + t % S.tableBlocks;
    for (auto& c : cache)
        if (c.block == block)
            return c.data.data() + (index % ipb) * INODE_SIZE;
    Cached& c = cache[nextCache];
    nextCache ^= 1;
    if (c.data.size() == 0)
        c.data.Allocate(S.sectorsPerBlock, S.sectorSize);
    ReadSource(&block, 1, c.data.data());
    c.block = block;
    return c.data.data() + (index % ipb) * INODE_SIZE;
}

uint8_t* Ext2Relocation::ReadAndRemapBlocks(CopyReadAhead& reader, const std::function<void()>& next,
                                            const uint64_t* positions, uint32_t n, std::vector<uint32_t>& out,
                                            const uint64_t* places)
{
    uint8_t* buffer = reader.Take();
    next();
    // What the run wrote of the source comes from memory, never read back.
    if (!kept.empty())
        for (uint32_t k = 0; k < n; ++k)
            if (auto at = kept.find(static_cast<uint32_t>(positions[k] - so)); at != kept.end())
                std::memcpy(buffer + static_cast<size_t>(k) * bs, at->second.data(), bs);
    out.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t b = static_cast<uint32_t>(positions[k] - so);
        out[k] = places ? static_cast<uint32_t>(places[k] - dof) : static_cast<uint32_t>(positions[k] - dof);
        if (!S.BlockBitmap2.Test(b))
            continue;
        uint8_t* block = buffer + static_cast<size_t>(k) * bs;
        if (S.usedBlocks.Test(b)) {
            // A directory block: inode numbers, and the type bytes when they switch.
            uint32_t at = 0;
            while (at < bs) {
                if (bs - at < 8)
                    throw Error(kDirCorrupted);
                DirEntry e = DirEntry::At(block, at);
                if (e.length < e.nameLength + 8u || e.length > bs - at || e.length % 4 != 0)
                    throw Error(kDirCorrupted);
                if (e.inode != 0) {
                    Put32(block, at, RemapInode(e.inode - 1) + 1);
                    if (typeRewrite == 1)
                        block[at + 7] = 0;
                    else if (typeRewrite == 2)
                        block[at + 7] = entryTypes[e.inode - 1];
                }
                at += e.length;
            }
        } else {
            // An indirect block.
            for (uint32_t i = 0; i < S.pointersPerBlock; ++i) {
                uint32_t v = Get32(block, 4 * i);
                if (v != 0)
                    Put32(block, 4 * i, RemapBlock(v));
            }
        }
    }
    return buffer;
}

void Ext2Relocation::MoveBlocks(const RunList& from, const RunList* places, uint64_t firstPlace)
{
    if (from.Empty())
        return;
    const uint32_t batch = std::max<uint32_t>(1, 4194304u / (bs + 4) - 1);
    // The reader's two buffers: the next batch is read while the one before is remapped
    // and written. Read by the source and written by the destination, whose sectors may
    // differ in size, and read beside the writes: aligned to 4 KiB, which serves them all.
    // To another disk, the blocks that are written as read (all but the directory and
    // indirect blocks, which are remapped) are copied inside the kernel instead.
    CopyReadAhead reader(S, static_cast<size_t>(batch) * bs, &D, behind.get(), !behind);
    // Without the copies behind (which ask for their own sectors), the source is asked to
    // read exactly the blocks of the batches to come, a window ahead of the batch asked:
    // one batch read at a time keeps too few reads in a cold disk's queue, and advice for
    // sequential reads would read the free blocks between the runs too.
    const uint64_t window = std::max<uint64_t>(batch, AheadBytes / bs);
    uint64_t askedAhead = 0;
    auto readAhead = [&](uint64_t at) {
        const uint64_t to = std::min(from.Size(), at + batch + window);
        if (behind || to <= askedAhead || (to - askedAhead < batch && to < from.Size()))
            return;
        from.ForEachRunIn(askedAhead, to - askedAhead, [&](uint64_t p, uint64_t count) {
            if (p >= so && p - so < S.blockCount)
                DriveReadAhead(S.drive, S.startSector + static_cast<uint32_t>((p - so) * S.sectorsPerBlock),
                               static_cast<uint32_t>(std::min<uint64_t>(count, S.blockCount - (p - so)) *
                                                     S.sectorsPerBlock));
        });
        askedAhead = to;
    };
    std::vector<uint32_t> list, out;
    std::vector<uint8_t> unchanged;
    // The positions of the batch asked and of the one written, and the places of the latter.
    std::vector<uint64_t> asked(batch), positions(batch), where(places ? batch : 0);
    auto ask = [&](uint64_t at) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(batch, from.Size() - at));
        readAhead(at);
        from.Copy(at, n, asked.data());
        list.resize(n);
        unchanged.resize(n);
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t b = static_cast<uint32_t>(asked[k] - so);
            list[k] = kept.count(b) ? CopyReadAhead::Skip : b;
            unchanged[k] = !S.BlockBitmap2.Test(b);
        }
        reader.AskBlocks(list.data(), n, unchanged.data());
    };
    ask(0);
    for (uint64_t at = 0; at < from.Size(); at += batch) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(batch, from.Size() - at));
        positions.swap(asked);
        if (places)
            places->Copy(firstPlace + at, n, where.data());
        // The next batch is read while this one is written: no write of a pass lands on a
        // block the pass still reads (moved blocks go to places free in the source,
        // staying ones back to their own).
        ReadAndRemapBlocks(
            reader,
            [&] {
                if (at + batch < from.Size())
                    ask(at + batch);
            },
            positions.data(), n, out, places ? where.data() : nullptr);
        reader.WriteBlocks(out.data(), n);
    }
}

void Ext2Relocation::TransformInode(uint32_t src, uint32_t dest, uint8_t* inode)
{
    const uint16_t mode = Get16(inode, in::MODE);
    const uint16_t type = mode & TYPE_MASK;
    if (src == 0) {
        // The destination carries no bad blocks.
        std::memset(inode, 0, INODE_SIZE);
        return;
    }
    if (dropJournal && src == S.journalIndex) {
        if (src == JOURNAL_INODE - 1) {
            std::memset(inode, 0, INODE_SIZE);
        } else {
            Put32(inode, in::SIZE, 0);
            Put32(inode, in::SIZE_HIGH, 0);
            Put32(inode, in::UNITS, 0);
            std::memset(inode + in::BLOCKS, 0, in::POINTER_COUNT * 4);
            Put32(inode, 32, Get32(inode, 32) & ~0x50u);
            uint32_t t = Get32(D.superblock, sb::LAST_CHECK);
            Put32(inode, in::ATIME, t);
            Put32(inode, in::MTIME, t);
        }
        return;
    }
    if (newJournal && dest == JOURNAL_INODE - 1) {
        D.BuildJournalInode(inode);
        return;
    }
    const uint32_t units = Get32(inode, in::UNITS);
    if (units != 0) {
        const uint32_t eaUnits = Get32(inode, in::EA_BLOCK) != 0 ? bs / 512 : 0;
        // Only files, directories and links with blocks of their own carry block
        // numbers in the pointer area: a device keeps its numbers there, and an inline
        // link (its only block an attribute block) its text.
        if ((type == TYPE_REGULAR || type == TYPE_DIRECTORY || type == TYPE_SYMLINK) && units > eaUnits) {
            for (uint32_t k = 0; k < in::POINTER_COUNT; ++k) {
                uint32_t v = Get32(inode, in::BLOCKS + 4 * k);
                if (v != 0)
                    Put32(inode, in::BLOCKS + 4 * k, RemapBlock(v));
            }
        }
        if (uint32_t a = Get32(inode, in::EA_BLOCK))
            Put32(inode, in::EA_BLOCK, RemapBlock(a));
    }
    if (type == TYPE_DIRECTORY && Get16(inode, in::LINKS) != 0)
        ++D.descriptors[dest / D.inodesPerGroup].directories;
}

bool Ext2Relocation::ReadsAsZeros(uint32_t block)
{
    const uint64_t lba = D.startSector + static_cast<uint64_t>(block) * D.sectorsPerBlock;
    if (lba + D.sectorsPerBlock > 0xFFFFFFFFull)
        return false;
    for (uint64_t at = lba; at < lba + D.sectorsPerBlock; at = holeEnd) {
        if (at < holeFirst || at >= holeEnd) {
            holeFirst = at;
            holeZeros = DriveZeroRun(D.drive, static_cast<uint32_t>(at), holeEnd);
        }
        if (!holeZeros)
            return false;
    }
    return true;
}

void Ext2Relocation::InodePass()
{
    // 1 MiB of table blocks a request: as quick to write as more, and the queue's pages,
    // filled again after each request, are few to fault in.
    const uint32_t capacity = std::max<uint32_t>(1, 1048576u / bs);
    SectorBuffer queue(capacity * D.sectorsPerBlock, D.sectorSize);
    std::vector<uint32_t> list;
    list.reserve(capacity);
    auto flush = [&] {
        if (!list.empty())
            D.WriteBlocks(list.data(), static_cast<uint32_t>(list.size()), queue.data());
        list.clear();
    };
    auto placeOf = [&](uint32_t s) {
        return D.descriptors[destOfSlot.At(s) / D.tableBlocks].inodeTable + destOfSlot.At(s) % D.tableBlocks;
    };
    // A destination table block is put together whole before it is written, so a source
    // table block on the same place is read before it is overwritten.
    auto build = [&](uint32_t s) {
        uint8_t* out;
        if (s < rtb) {
            out = D.reservedInodeBuffer.data() + static_cast<size_t>(s) * bs;
        } else {
            out = queue.data() + list.size() * static_cast<size_t>(bs);
        }
        std::memset(out, 0, bs);
        // The slot's used inodes and those moved into it, a word at a time: most slots of
        // a large volume hold none.
        bool placed = false;
        const uint32_t first = s * ipb;
        auto moved = std::lower_bound(movedTo.begin(), movedTo.end(), first);
        for (uint32_t k0 = 0; k0 < ipb; k0 += 32) {
            const uint32_t n = std::min(ipb - k0, 32u), mask = n < 32 ? (1u << n) - 1 : ~0u;
            const uint32_t used = s < srcSlots ? S.inodeUse.BitsAt(tableOfSlot[s] * ipb + k0) & mask : 0;
            uint32_t arriving = 0;
            for (auto m = moved; m != movedTo.end() && *m - first - k0 < n; ++m)
                arriving |= 1u << (*m - first - k0);
            for (uint32_t bits = used | arriving; bits != 0; bits &= bits - 1) {
                const uint32_t k = k0 + static_cast<uint32_t>(std::countr_zero(bits));
                uint32_t src;
                if ((used >> (k - k0)) & 1u)
                    src = tableOfSlot[s] * ipb + k;
                else
                    src = InodeInt2Src(movedFrom[static_cast<size_t>(moved++ - movedTo.begin())]);
                const uint32_t dest = destOfSlot.At(s) * ipb + k;
                uint8_t* inode = out + k * INODE_SIZE;
                std::memcpy(inode, SourceInode(src), INODE_SIZE);
                TransformInode(src, dest, inode);
                placed = true;
            }
        }
        // A new journal's inode, whether a source inode landed there or not (one that did
        // was turned into the same).
        if (newJournal && (JOURNAL_INODE - 1) / ipb == destOfSlot.At(s)) {
            D.BuildJournalInode(out + ((JOURNAL_INODE - 1) % ipb) * INODE_SIZE);
            placed = true;
        }
        if (s < rtb)
            return;
        const uint32_t place = placeOf(s);
        // A block without inodes over a source table block that holds none keeps what
        // it holds: free inodes, which are no one's; so does one that reads as zeros. It
        // counts as written.
        const int64_t under = offGrid ? -1 : SrcTable(place + dof);
        const bool keeps = under >= rtb && !usedTable.Test(static_cast<uint32_t>(under));
        if (!placed && (keeps || ReadsAsZeros(place))) {
            D.writtenSectors += D.sectorsPerBlock;
            return;
        }
        list.push_back(place);
        if (list.size() == capacity)
            flush();
    };
    // Where the volume lies, the table blocks on places that hold its data (under tables
    // that grow) go last: until the inodes and the reserved tables naming the copies of
    // that data stand, the old inodes still name it there. Each slot reads only its own
    // place, so the order is free.
    auto overData = [&](uint32_t s) { return InPlace() && !keepSource && s >= rtb && SU(placeOf(s) + dof); };
    for (uint32_t s = 0; s < destTables; ++s)
        if (!overData(s))
            build(s);
    flush();
    // The reserved tables.
    std::vector<uint32_t> reserved(rtb);
    for (uint32_t s = 0; s < rtb; ++s)
        reserved[s] = D.descriptors[s / D.tableBlocks].inodeTable + s % D.tableBlocks;
    SectorBuffer aligned(rtb * D.sectorsPerBlock, D.sectorSize);
    std::memcpy(aligned.data(), D.reservedInodeBuffer.data(), D.reservedInodeBuffer.size());
    D.WriteBlocks(reserved.data(), rtb, aligned.data());
    for (uint32_t s = rtb; s < destTables; ++s)
        if (overData(s))
            build(s);
    flush();
}

void Ext2Relocation::Bitmaps()
{
    SectorBuffer buffer(D.sectorsPerBlock, D.sectorSize);
    uint8_t* w = buffer.data();
    uint64_t freeBlocks = 0, freeInodes = 0;
    for (uint32_t g = 0; g < D.groupCount; ++g) {
        GroupDescriptor& d = D.descriptors[g];
        D.InitGroupBlockBitmap(g, w);
        // The data places a word at a time, the words aligned on the group's start.
        const uint32_t S0 = D.GroupStart(g), end = D.GroupEnd(g), first = d.inodeTable + D.tableBlocks;
        uint32_t used = 0;
        for (uint32_t at = first < end ? (first - S0) & ~31u : end - S0; at < end - S0; at += 32) {
            const uint32_t lo = std::max(first - S0, at) - at, hi = std::min(end - S0 - at, 32u);
            const uint32_t bits = IsTargetUsed(S0 + at) & (hi < 32 ? (1u << hi) - 1 : ~0u) & ~((1u << lo) - 1);
            used += CountBits(bits);
            for (uint32_t b = 0; b < 4; ++b)
                w[at / 8 + b] |= static_cast<uint8_t>(bits >> (8 * b));
        }
        const uint32_t free = first < end ? end - first - used : 0;
        d.freeBlocks = static_cast<uint16_t>(free);
        freeBlocks += free;
        D.WriteBlocks(&d.blockBitmap, 1, w);

        // The inodes a table block's share at a time (at most a word; a table block holds
        // a multiple of 8).
        std::memset(w, 0xFF, bs);
        const uint32_t step = std::min(ipb, 32u);
        uint32_t usedI = 0;
        for (uint32_t k = 0; k < D.inodesPerGroup; k += step) {
            const uint32_t bits = DestInodeIsUsed(g * D.inodesPerGroup + k, step);
            usedI += CountBits(bits);
            for (uint32_t b = 0; b < step; b += 8)
                w[(k + b) / 8] = static_cast<uint8_t>(bits >> b);
        }
        const uint32_t freeI = D.inodesPerGroup - usedI;
        d.freeInodes = static_cast<uint16_t>(freeI);
        freeInodes += freeI;
        D.WriteBlocks(&d.inodeBitmap, 1, w);
    }
    D.freeBlocks = static_cast<uint32_t>(freeBlocks);
    D.freeInodes = static_cast<uint32_t>(freeInodes);
}

} // namespace resizer
