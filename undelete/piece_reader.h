// Reads a disk ahead of the thorough search on a thread of its own, into a small ring of
// aligned pieces, so that the disk (or the copy out of the page cache) and the search's
// tests run side by side. The search asks for pieces in the order it walks the disk and
// takes them in that order. The thread does nothing but read, through the disk's read
// that may run beside its other calls: it asks no question and touches nothing else of
// the disk. A piece it could not read comes back unread, and the search reads it again
// through the disk's sector I/O on its own thread, where the retries and the I/O-error
// question are. So does a piece the search wants before the thread has begun it (a
// thread that waits for a processor on a busy machine holds nobody up), and every piece
// of a disk that has no such read: then there is no thread at all.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class stddisk;

class piece_reader {
public:
    struct piece {
        uint32_t lba = 0;
        uint32_t count = 0;
        uint8_t* bytes = nullptr;
        bool read = false;  // the thread read the sectors
        bool taken = false; // the search has them (read them itself where the thread did not)
    };

    // `slots` pieces of at most `slot_bytes` each (a multiple of 4 KiB or of the sector
    // size, the alignment of every piece).
    piece_reader(uint32_t slots, uint32_t slot_bytes);
    ~piece_reader();
    piece_reader(const piece_reader&) = delete;
    piece_reader& operator=(const piece_reader&) = delete;

    // False when the ring could not be had.
    bool usable() const { return ring_ != nullptr; }
    // True while a thread of its own reads the disk.
    bool threaded() const { return threaded_; }
    // Reads `disk` from now on (after `end`, which drops what was asked of another disk).
    void begin(stddisk* disk);
    // Drops every piece, waits for the read under way and ends the thread. The disk may
    // go away afterwards.
    void end();

    uint32_t free_slots() const { return slots_ - uint32_t(asked_ - released_); }
    size_t held() const { return size_t(asked_ - released_); }
    // Asks for the `count` sectors from `lba` (at most a slot). `concurrently`: the thread
    // may read them; else they come back unread.
    void ask(uint32_t lba, uint32_t count, bool concurrently);
    // The `i`th piece held (0 the oldest) as asked, without waiting for it.
    const piece& asked(size_t i) const { return pieces_[(released_ + i) % slots_]; }
    // The same piece once the thread is done with it; the search may read into it then.
    piece& take(size_t i);
    // Gives the oldest piece back to the ring, once the thread is done with it.
    void release();

private:
    void run();

    struct ring_buffer {
        void operator()(uint8_t* p) const;
    };
    const uint32_t slots_, slot_bytes_;
    std::unique_ptr<uint8_t, ring_buffer> ring_;
    std::vector<piece> pieces_;
    std::vector<uint8_t> concurrently_;
    stddisk* disk_ = nullptr;
    bool threaded_ = false;

    // Counts since `begin`: pieces asked, released by the search, and claimed (by the
    // thread, to read, or by the search, to read itself), in the order asked. A piece's
    // slot is its number modulo the slots.
    enum slot_state : uint8_t { ASKED, READING, DONE };
    std::mutex lock_;
    std::condition_variable work_, finished_one_;
    uint64_t asked_ = 0, released_ = 0, claimed_ = 0;
    std::vector<slot_state> state_;
    bool stopping_ = false;
    std::thread thread_;
};
