// Reads the next block list of a processor on a thread of its own while the caller works
// on the one before (double buffering), so that the source's reads and the destination's
// writes of a long copy run side by side. The thread only reads, through the drive's read
// that may run beside its other calls: it asks no question and touches nothing else of
// the processor. A run of blocks it could not read (or did not begin before the caller
// wanted it) is read again by Take through the processor's own ReadBlocks, on the
// caller's thread, where the bounds, the retries, the I/O-error question and the cancel
// test are. A drive without such reads gets no thread: Take then reads everything.
// While a reader lives, the drive is told that it is read straight through.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "resizer/generic/fs.h"

namespace resizer {

class BlockReadAhead {
public:
    explicit BlockReadAhead(FSProcessor& fs);
    // Waits for the read under way; the buffers may go afterwards.
    ~BlockReadAhead();
    BlockReadAhead(const BlockReadAhead&) = delete;
    BlockReadAhead& operator=(const BlockReadAhead&) = delete;

    // An entry of a list that is not to be read: its place in the buffer is the caller's.
    static constexpr uint32_t Skip = 0xFFFFFFFFu;
    // Starts reading the `n` blocks of `blocks` into consecutive places of `buffer`
    // (aligned to 4 KiB for the thread to read into it); both stay the caller's, not to be
    // touched until Take. One list at a time.
    void Ask(const uint32_t* blocks, uint32_t n, uint8_t* buffer);
    // The list asked for, read whole into its buffer; throws as ReadBlocks does.
    void Take();

private:
    void Run();

    struct Piece {
        uint32_t index, count; // blocks
        bool read;
    };
    enum State : uint8_t { Idle, Asked, Reading, Done };
    FSProcessor& fs_;
    const uint32_t* blocks_ = nullptr;
    uint8_t* buffer_ = nullptr;
    std::vector<Piece> runs_;
    std::mutex lock_;
    std::condition_variable work_, done_;
    State state_ = Idle;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace resizer
