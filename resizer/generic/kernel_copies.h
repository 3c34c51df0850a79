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
// may run beside their other calls: two copies under way keep two cores at the page
// cache's copying, and on a cold disk keep two reads in its queue. The counts, the
// progress and the cancel test stay on the caller's thread, and a piece the kernel could
// not copy is moved by Finish through the sector I/O, where the retries and the I/O-error
// question are. No other write of the caller may land on
// a piece's sectors. The source's reads are advised sequential from the first piece
// handed over until Finish or the end (a CopyReadAhead given one of these leaves that
// advice to it): the kernel then reads ahead of its copies, which on a cold disk would
// otherwise wait for each small read of a scattered pattern. Memory: the list of pieces
// not yet copied.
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
    // Whether the source's reads are advised sequential for copies not finished yet.
    bool Advising() const { return advised_; }

private:
    struct Piece {
        uint64_t first, to;
        uint32_t count;
    };
    void Work();
    bool Idle() const { return pending_.empty() && busy_ == 0; }
    // Advises the source's reads back to scattered once its copies are done.
    void Unadvise();

    FSProcessor& source_;
    FSProcessor& destination_;
    // Guarded by lock_: the pieces waiting, how many the threads hold, the sectors they
    // copied that are not counted yet, the pieces they could not copy.
    std::mutex lock_;
    std::condition_variable work_, landed_;
    std::deque<Piece> pending_;
    std::vector<Piece> failed_;
    uint32_t busy_ = 0;
    bool stopping_ = false;
    uint64_t uncounted_ = 0;
    std::vector<std::thread> threads_;
    // Whether the source's reads are advised sequential for the copies.
    bool advised_ = false;
};

} // namespace resizer
