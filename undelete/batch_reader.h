// Reads small pieces of a disk past the page cache with many reads under way at once,
// all from the search's own thread: the kernel's asynchronous I/O on the disk's direct
// descriptor. The quick search's candidates each need a few KiB, far apart; a read that
// small costs the disk its latency, which only reads side by side hide, and threads that
// each wait for one read cost more than the reads on a busy machine. The search asks for
// pieces in the order it will test them and takes them in that order. A piece that
// could not be read (or not so: its place or size off the alignment the descriptor asks,
// or sector 0 while an overlay redirects it) comes back unread, and the search reads
// its sectors through the disk's sector I/O, where the retries and the I/O-error
// question are. It never touches the disk otherwise. A piece whose sectors all lie in a
// piece asked after it and handed to the kernel with it (the tests of one place look
// 64 KiB on, into the first 4 KiB of a place two tracks on) is not read itself: it is
// copied out of that one, which the ring holds until after it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class stddisk;

class batch_reader {
public:
    struct piece {
        uint32_t lba = 0;
        uint32_t count = 0;
        uint8_t* bytes = nullptr;
        bool read = false;  // the sectors came in
        bool taken = false; // the search has them
    };

    // `slots` pieces of at most `slot_bytes` each (a multiple of 4 KiB).
    batch_reader(uint32_t slots, uint32_t slot_bytes);
    ~batch_reader();
    batch_reader(const batch_reader&) = delete;
    batch_reader& operator=(const batch_reader&) = delete;

    // False when the ring or the kernel's asynchronous I/O could not be had.
    bool usable() const { return ring_ != nullptr && context_ != 0; }
    // Reads `disk` from now on (after `end`); false where it gives no direct descriptor.
    bool begin(stddisk* disk);
    // Waits for the reads under way and drops every piece. The disk may go away afterwards.
    void end();

    uint32_t free_slots() const { return slots_ - uint32_t(asked_ - released_); }
    // Asks for the `count` sectors from `lba` (at most a slot), widened to the alignment of
    // the descriptor where the slot holds that. `concurrently` false: it comes back unread.
    void ask(uint32_t lba, uint32_t count, bool concurrently);
    // The `i`th piece held (0 the oldest), once its read is over.
    piece& take(size_t i);
    // Gives the oldest piece back to the ring.
    void release();

    // Reads that came in since `begin`, and their bytes.
    uint64_t reads() const { return reads_; }
    uint64_t bytes() const { return bytes_; }

    // Each read handed to the kernel from now on is added to `log` (null: none), so that
    // a benchmark can make the same reads again with nothing else running.
    struct read_span {
        uint32_t lba = 0;
        uint32_t count = 0;
    };
    void log_reads_into(std::vector<read_span>* log) { log_ = log; }

private:
    void submit();
    void reap(long least);
    void mark_copies();
    void copy_in(size_t slot);

    // COPIED: to be copied out of the slot `source_` names once its read is over.
    enum slot_state : uint8_t { QUEUED, UNDER_WAY, DONE, COPIED };
    struct ring_buffer {
        void operator()(uint8_t* p) const;
    };
    const uint32_t slots_, slot_bytes_;
    std::unique_ptr<uint8_t, ring_buffer> ring_;
    std::vector<piece> pieces_;
    std::vector<slot_state> state_;
    std::vector<uint32_t> source_;
    std::vector<uint8_t> control_; // one request block a slot
    std::vector<uint64_t> queued_; // the numbers of the pieces asked, not submitted yet
    unsigned long context_ = 0;
    int fd_ = -1;
    uint32_t align_ = 512, sector_size_ = 512;
    uint64_t asked_ = 0, released_ = 0, under_way_ = 0;
    uint64_t reads_ = 0, bytes_ = 0;
    std::vector<read_span>* log_ = nullptr;
};
