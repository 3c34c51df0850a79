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
// Memory: the two buffers of the size given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "resizer/generic/fs.h"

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
    // cleared: every byte a caller writes out is read or filled first.
    CopyReadAhead(FSProcessor& source, size_t bufferBytes);
    // Waits for the read under way; the drive's reads are advised back to scattered.
    ~CopyReadAhead();
    CopyReadAhead(const CopyReadAhead&) = delete;
    CopyReadAhead& operator=(const CopyReadAhead&) = delete;

    // The buffer the next Ask reads into; the caller may fill what no run covers first.
    uint8_t* Ahead() const { return buffers_[ahead_].get(); }
    // Starts reading `runs` into Ahead(). One batch is asked at a time; Take it first.
    void Ask(std::vector<Run> runs);
    // An entry of a block list that is not to be read: its place in the buffer is the
    // caller's to fill after Take.
    static constexpr uint32_t Skip = 0xFFFFFFFFu;
    // Ask for the source's blocks `blocks[0..n)`, the i-th at i blocks into the buffer,
    // in runs of consecutive numbers; entries that are Skip are not read.
    void AskBlocks(const uint32_t* blocks, uint32_t n);
    // Waits for the batch asked, reads what the thread did not, and hands out its buffer;
    // the next Ask reads into the other one. Throws as the source's ReadSectors does.
    uint8_t* Take();

private:
    void Work();

    struct FreeBuffer {
        void operator()(uint8_t* p) const;
    };
    FSProcessor& source_;
    std::unique_ptr<uint8_t, FreeBuffer> buffers_[2];
    int ahead_ = 0;
    bool asked_ = false;

    // The batch asked: its runs and, for each, whether the thread may read it and did.
    std::vector<Run> runs_;
    std::vector<uint8_t> concurrent_, read_;
    uint8_t* target_ = nullptr;

    std::mutex lock_;
    std::condition_variable work_, finished_;
    bool pending_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace resizer
