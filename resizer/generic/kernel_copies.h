// Copies inside the kernel on threads of their own, behind the caller, for a copy whose
// destination may take its writes in any order: a copy to another disk, whose source is
// never written and whose new volume stands only once the superblock, written last,
// lands. The caller hands over the runs that go over unchanged (CopyReadAhead does, when
// given one of these) and goes on with its own reads, conversions and writes while the
// kernel copies them; Finish waits for them before the writes that must come last.
// Between cached files the kernel's copies take most of such a copy's time, and the
// rest of the work (rewritten blocks, inode tables, bitmaps) then runs beside them
// instead of after each piece.
//
// The threads do nothing but copy, a piece each at a time, through the drives' copy that
// may run beside their other calls: four copies under way keep the cores at the page
// cache's copying, and on a cold disk keep several reads in its queue, which a disk
// behind a virtual machine's host serves far faster than one stream. A long piece is
// copied in parts, so that the threads share a long file's run. The counts, the progress
// and the cancel test stay on the caller's thread, and a piece the kernel could not copy
// is moved by Finish through the sector I/O, where the retries and the I/O-error question
// are. No other write of the caller may land on a piece's sectors.
//
// The source keeps the scattered-read advice it has by default. The threads ask the drive
// to read ahead exactly the pieces' sectors, a window ahead of the copies: on a cold disk
// its queue then holds the reads the copies wait for next, and nothing else. Advice for
// sequential reads would have the kernel read on past each piece's end into the free
// space after it, on a fragmented volume about as much again as the copies need.
// Memory: the list of pieces not yet copied, and of those not yet asked ahead.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "resizer/generic/fs.h"

namespace resizer {

class KernelCopies {
public:
    // From `source` to `destination`, which copies from it (FSProcessor::CopiesFrom).
    KernelCopies(FSProcessor& source, FSProcessor& destination);
    // Leaves the pieces not yet copied and waits for the one under way: a copy cut short
    // by an error or a cancel writes nothing more.
    ~KernelCopies();
    KernelCopies(const KernelCopies&) = delete;
    KernelCopies& operator=(const KernelCopies&) = delete;

    // Sectors `first` .. `first` + `count` - 1 of the source go unchanged to `to` .. of the
    // destination, both relative to their places; bounded as CopySectorsFrom is.
    void Add(uint64_t first, uint64_t to, uint32_t count);
    // Counts the sectors copied since the last call as written, as CopySectorsFrom counts
    // them, so that the destination's progress follows the copies.
    void Count();
    // Waits for every piece handed over, reporting the destination's progress and testing
    // the cancel byte meanwhile; then moves the pieces the kernel could not copy through
    // the sector I/O. Throws as ReadSectors, WriteSectors and TestCancel do.
    void Finish();

private:
    struct Piece {
        uint64_t first, to;
        uint32_t count;
    };
    // Appends the source's sectors `first` .. `first` + `count` - 1, going to `to` .. of
    // the destination, to `list`, joining its last entry where both go on from it.
    static void Append(std::deque<Piece>& list, uint64_t first, uint64_t to, uint32_t count);
    void Work();
    bool Idle() const { return pending_.empty() && busy_ == 0; }
    // Takes from `unasked_` the source's sectors to ask ahead next, as many as the window
    // has room for; under lock_.
    std::vector<Piece> NextAsks();

    FSProcessor& source_;
    FSProcessor& destination_;
    // Guarded by lock_: the pieces waiting, how many the threads hold, the sectors they
    // copied that are not counted yet, the pieces they could not copy; the pieces not
    // yet asked ahead, and how many sectors of those asked are not yet copied.
    std::mutex lock_;
    std::condition_variable work_, landed_;
    std::deque<Piece> pending_, unasked_;
    uint64_t ahead_ = 0;
    std::vector<Piece> failed_;
    uint32_t busy_ = 0;
    bool stopping_ = false;
    uint64_t uncounted_ = 0;
    std::vector<std::thread> threads_;
};

} // namespace resizer
