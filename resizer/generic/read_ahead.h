// Reads the next batch of a copy on a thread of its own while the caller converts and
// writes the batch before it, so that the reads (on a warm cache, the copies out of the
// page cache) and the writes run side by side instead of one after the other. Two
// buffers take turns: one is read into while the other is written from.
//
// A batch is read before the writes of the batch ahead of it. That is safe for the
// copies that use this: none writes onto source data that is not read in its own or an
// earlier batch, so no batch reads what an earlier one writes.
//
// The thread does nothing but read, through the drive's read that may run beside its
// other calls. A run it could not read, and every run of a drive that has no such read
// (then there is no thread), is read by Take through the source's sector I/O on the
// caller's thread, where the retries, the I/O-error question and the cancel test are.
// Between two disks whose descriptors the kernel can copy between (see DriveCopies), the
// runs that a caller writes out as it read them need not pass through the buffers at
// all: it asks for them as copies, which are not read, and writes the batch through
// Write, which copies those pieces inside the kernel where they fall in the order of the
// batch's writes, or, given KernelCopies, hands them to its thread, which copies them
// behind the caller in any order among its other writes. Elsewhere (a disk with a sector
// layer of its own, two places of one disk) there are no copies and every run is read
// and written as before.
// Memory: the two buffers of the size given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "resizer/generic/fs.h"
#include "resizer/generic/kernel_copies.h"

namespace resizer {

class CopyReadAhead {
public:
    // Sectors of the source from `first` (relative to its start), read to `offset` bytes
    // into the buffer.
    struct Run {
        uint64_t first;
        uint32_t count;
        size_t offset;
    };

    // Two buffers of `bufferBytes` each, aligned for every drive's reads. They are not
    // cleared: every byte a caller writes out is read or filled first. `destination` is
    // where the batches go, for the copies; null for none. With `behind`, the copies go
    // to its thread instead of being made in the order of the writes. `askedAhead`: the
    // caller asks the drive to read the batches to come ahead itself.
    CopyReadAhead(FSProcessor& source, size_t bufferBytes, FSProcessor* destination = nullptr,
                  KernelCopies* behind = nullptr, bool askedAhead = false);
    // Waits for the read under way; the drive's reads are advised back to scattered. The
    // reads are advised sequential meanwhile, unless the copies are `behind` or the
    // caller asks ahead.
    ~CopyReadAhead();
    CopyReadAhead(const CopyReadAhead&) = delete;
    CopyReadAhead& operator=(const CopyReadAhead&) = delete;

    // The buffer the next Ask reads into; the caller may fill what no run covers first.
    uint8_t* Ahead() const { return buffers_[ahead_].get(); }
    // Appends to `runs` the blocks `blocks[i]` for which `in(i)` holds, the i-th at i
    // blocks of `sectorsPerBlock` sectors of `sectorSize` into a buffer, in runs of
    // consecutive numbers that `in` holds for throughout. A template: it asks `in` of
    // every block of a batch, a call each that a function object would not inline.
    template <class In>
    static void AddBlockRuns(std::vector<Run>& runs, const uint32_t* blocks, uint32_t n, uint32_t sectorsPerBlock,
                             uint32_t sectorSize, In in);
    // Whether the batches may carry copies: runs written out as read, copied inside the
    // kernel from the source to the destination instead of being read.
    bool Copies() const { return copies_; }
    // Starts reading `runs` into Ahead(). `copies` (only where Copies()) are runs whose
    // places in the buffer the caller writes out unchanged: they are not read, and
    // Write copies them. One batch is asked at a time; Take it first.
    void Ask(std::vector<Run> runs, std::vector<Run> copies = {});
    // An entry of a block list that is not to be read: its place in the buffer is the
    // caller's to fill after Take.
    static constexpr uint32_t Skip = 0xFFFFFFFFu;
    // Ask for the source's blocks `blocks[0..n)`, the i-th at i blocks into the buffer,
    // in runs of consecutive numbers; entries that are Skip are not read. Where
    // `unchanged` is given and Copies(), the blocks it marks (nonzero) are written out as
    // read and are asked as copies.
    void AskBlocks(const uint32_t* blocks, uint32_t n, const uint8_t* unchanged = nullptr);
    // Waits for the batch asked, reads what the thread did not, and hands out its buffer;
    // the next Ask reads into the other one. Throws as the source's ReadSectors does.
    uint8_t* Take();
    // Writes the batch taken last: the destination's sector runs `writes` from their
    // offsets in its buffer, in that order, the pieces of them that the batch's copies
    // cover copied inside the kernel.
    void Write(const std::vector<Run>& writes);
    // The same for the destination's blocks `blocks[0..n)`, the i-th from i blocks into
    // the buffer, in runs of consecutive numbers, with the progress reported after them.
    void WriteBlocks(const uint32_t* blocks, uint32_t n);

private:
    void Work();

    struct FreeBuffer {
        void operator()(uint8_t* p) const;
    };
    FSProcessor& source_;
    FSProcessor* destination_;
    KernelCopies* behind_;
    bool copies_, sequential_;
    std::unique_ptr<uint8_t, FreeBuffer> buffers_[2];
    int ahead_ = 0;
    bool asked_ = false;

    // The batch asked: its runs and, for each, whether the thread may read it and did.
    std::vector<Run> runs_;
    std::vector<uint8_t> concurrent_, read_;
    uint8_t* target_ = nullptr;
    // The copies of the batch asked and of the one taken, and the buffer taken.
    std::vector<Run> copiesAsked_, copiesTaken_;
    uint8_t* taken_ = nullptr;

    std::mutex lock_;
    std::condition_variable work_, finished_;
    bool pending_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

template <class In>
void CopyReadAhead::AddBlockRuns(std::vector<Run>& runs, const uint32_t* blocks, uint32_t n, uint32_t sectorsPerBlock,
                                 uint32_t sectorSize, In in)
{
    const size_t blockBytes = static_cast<size_t>(sectorsPerBlock) * sectorSize;
    for (uint32_t i = 0; i < n;) {
        if (!in(i)) {
            ++i;
            continue;
        }
        uint32_t j = i + 1;
        while (j < n && blocks[j] == blocks[j - 1] + 1 && in(j))
            ++j;
        runs.push_back({static_cast<uint64_t>(blocks[i]) * sectorsPerBlock, (j - i) * sectorsPerBlock, i * blockBytes});
        i = j;
    }
}

// Writes `writes` (runs of the destination's sectors, from their offsets in `buffer`) in
// their order; where a piece of one lies in one of `copies` (runs of the source's sectors
// that the buffer does not hold, sorted by offset), it is copied inside the kernel, or,
// where that fails, read into its place in the buffer and written from there. With
// `behind`, those pieces are handed to its thread instead.
void WriteWithCopies(FSProcessor& source, FSProcessor& destination, const std::vector<CopyReadAhead::Run>& writes,
                     const std::vector<CopyReadAhead::Run>& copies, uint8_t* buffer, KernelCopies* behind = nullptr);

} // namespace resizer
