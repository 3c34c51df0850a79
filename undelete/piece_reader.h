// Reads a disk ahead of the thorough search on threads of its own, into a small ring of
// aligned pieces, so that the disk (or the copy out of the page cache) and the search's
// tests run side by side. The search asks for pieces in the order it walks the disk and
// takes them in that order. A thread reads through the disk's read that may run beside
// its other calls: it asks no question and touches nothing else of the disk. Right after
// a read, while the piece's bytes are still in the processor's cache, it runs the work
// the search gave for every piece on it (the first look at each sector's marks), which
// leaves its results in the piece's notes. A piece a thread could not read comes back
// unread, and the search reads it again through the disk's sector I/O on its own thread,
// where the retries and the I/O-error question are. So does a piece the search wants
// before a thread has begun it (a thread that waits for a processor on a busy machine
// holds nobody up), and every piece of a disk that has no such read: then there is no
// thread at all. Where the search reads a piece itself, it does the piece's work too. A
// search that waits for a piece a thread reads reads the next pieces in the meantime
// itself, as a thread does, so that a thread that waits for a processor in the middle of
// its read holds the search up no longer than it must.
#pragma once

#include <atomic>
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
        uint64_t* notes = nullptr; // what the work after the read left, `note_words` of them
        bool read = false;  // a thread read the sectors
        bool noted = false; // and did the work on them
        bool taken = false; // the search has them (read them itself where the thread did not)
    };
    // The work a thread does on each piece it read; it must touch nothing but the piece
    // and what `context` holds for it, and that only to read.
    using piece_work = void (*)(piece& p, const void* context);

    // `slots` pieces of at most `slot_bytes` each (a multiple of 4 KiB or of the sector
    // size, the alignment of every piece), with `note_words` words of notes each, read by
    // up to `threads` threads at once.
    piece_reader(uint32_t slots, uint32_t slot_bytes, uint32_t note_words = 0, uint32_t threads = 1);
    ~piece_reader();
    piece_reader(const piece_reader&) = delete;
    piece_reader& operator=(const piece_reader&) = delete;

    // False when the ring could not be had.
    bool usable() const { return ring_ != nullptr; }
    // True while threads of its own read the disk.
    bool threaded() const { return threaded_; }
    uint32_t note_words() const { return note_words_; }
    // Reads `disk` from now on (after `end`, which drops what was asked of another disk),
    // doing `work` (where given) on every piece a thread read.
    void begin(stddisk* disk, piece_work work = nullptr, const void* context = nullptr);
    // Drops every piece, waits for the reads under way and ends the threads. The disk may
    // go away afterwards.
    void end();

    uint32_t free_slots() const { return slots_ - uint32_t(asked_ - released_); }
    size_t held() const { return size_t(asked_ - released_); }
    // Asks for the `count` sectors from `lba` (at most a slot). `concurrently`: a thread
    // may read them; else they come back unread.
    void ask(uint32_t lba, uint32_t count, bool concurrently);
    // The `i`th piece held (0 the oldest) as asked, without waiting for it.
    const piece& asked(size_t i) const { return pieces_[(released_ + i) % slots_]; }
    // The same piece once no thread works on it; the search may read into it then.
    piece& take(size_t i);
    // Gives the oldest piece back to the ring, once no thread works on it.
    void release();

private:
    void run();
    // Claims the next piece nobody has begun and reads it, with the lock held before and
    // after (not during the read).
    void read_next(std::unique_lock<std::mutex>& hold);

    struct ring_buffer {
        void operator()(uint8_t* p) const;
    };
    const uint32_t slots_, slot_bytes_, note_words_, threads_;
    std::unique_ptr<uint8_t, ring_buffer> ring_;
    std::vector<uint64_t> notes_;
    std::vector<piece> pieces_;
    std::vector<uint8_t> concurrently_;
    stddisk* disk_ = nullptr;
    piece_work work_on_ = nullptr;
    const void* context_ = nullptr;
    bool threaded_ = false;

    // Counts since `begin`: pieces asked, released by the search, and claimed (by a
    // thread, to read, or by the search, to read itself), in the order asked. A piece's
    // slot is its number modulo the slots.
    // They change under the lock; the waits look at them without it first, a while before
    // they sleep.
    enum slot_state : uint8_t { ASKED, READING, DONE };
    std::mutex lock_;
    std::condition_variable work_, finished_one_;
    std::atomic<uint64_t> asked_ = 0, claimed_ = 0;
    uint64_t released_ = 0;
    std::vector<std::atomic<slot_state>> state_;
    std::atomic<bool> stopping_ = false;
    std::vector<std::thread> threads_on_;
};
