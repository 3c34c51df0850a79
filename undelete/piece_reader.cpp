#include "undelete/piece_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "engine/disk.h"

namespace {

// How long a thread waits for work by looking again and again before it sleeps: the
// search's tests of a piece take some microseconds, less than putting a thread to sleep
// and waking it again costs on a virtual machine. The search waits less for a piece a
// thread reads (a copy out of the page cache takes about as long) before it reads the
// next piece itself.
constexpr auto spin_time = std::chrono::microseconds(20);
constexpr auto search_spin_time = std::chrono::microseconds(10);

// Looks at `ready` until it holds or `time` is over: whether it held.
template <class F>
bool spin_until(F ready, std::chrono::microseconds time = spin_time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() > until)
            return ready();
    }
}

} // namespace

void piece_reader::ring_buffer::operator()(uint8_t* p) const { std::free(p); }

piece_reader::piece_reader(uint32_t slots, uint32_t slot_bytes, uint32_t note_words, uint32_t threads)
    : slots_(slots), slot_bytes_(slot_bytes), note_words_(note_words), threads_(std::max(threads, 1u)),
      notes_(size_t(slots) * note_words), pieces_(slots), concurrently_(slots), state_(slots)
{
    for (std::atomic<slot_state>& s : state_)
        s.store(DONE);
    // Every slot starts at a multiple of the alignment, as the slot size is one.
    const uint32_t align = slot_bytes % 4096 == 0 ? 4096 : slot_bytes;
    ring_.reset(static_cast<uint8_t*>(std::aligned_alloc(align, size_t(slots) * slot_bytes)));
    for (uint32_t i = 0; ring_ && i < slots; ++i) {
        pieces_[i].bytes = ring_.get() + size_t(i) * slot_bytes;
        pieces_[i].notes = notes_.data() + size_t(i) * note_words;
    }
}

piece_reader::~piece_reader() { end(); }

void piece_reader::begin(stddisk* disk, piece_work work, const void* context)
{
    end();
    disk_ = disk;
    work_on_ = work;
    context_ = context;
    threaded_ = disk && usable() && disk->concurrent_reads();
    for (uint32_t i = 0; threaded_ && i < threads_; ++i)
        threads_on_.emplace_back([this] { run(); });
}

void piece_reader::end()
{
    if (!threads_on_.empty()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_.store(true);
        }
        work_.notify_all();
        for (std::thread& t : threads_on_)
            t.join();
        threads_on_.clear();
    }
    stopping_.store(false);
    work_on_ = nullptr;
    context_ = nullptr;
    threaded_ = false;
    disk_ = nullptr;
    asked_ = released_ = claimed_ = 0;
}

void piece_reader::ask(uint32_t lba, uint32_t count, bool concurrently)
{
    if (!usable() || free_slots() == 0 || uint64_t(count) * (disk_ ? disk_->sector_size : 1) > slot_bytes_)
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t slot = asked_ % slots_;
        pieces_[slot].lba = lba;
        pieces_[slot].count = count;
        pieces_[slot].read = false;
        pieces_[slot].noted = false;
        pieces_[slot].taken = false;
        concurrently_[slot] = concurrently;
        state_[slot].store(ASKED);
        asked_.store(asked_ + 1);
    }
    if (threaded_)
        work_.notify_one();
}

piece_reader::piece& piece_reader::take(size_t i)
{
    const uint64_t number = released_ + i;
    const size_t slot = number % slots_;
    std::atomic<slot_state>& state = state_[slot];
    auto done = [&] { return state.load() == DONE; };
    for (;;) {
        if (state.load() == READING && spin_until(done, search_spin_time))
            return pieces_[slot];
        std::unique_lock<std::mutex> hold(lock_);
        if (state.load() == ASKED) {
            // Not begun: the search reads it itself rather than wait. Pieces are claimed
            // in the order asked, and every piece before this one is claimed already (the
            // search takes them in that order too).
            claimed_.store(number + 1);
            state.store(DONE);
        }
        if (done())
            return pieces_[slot];
        // A thread reads it, or waits for a processor in the middle of its read on a busy
        // machine: the search reads the next piece no thread has begun meanwhile, as a
        // thread would, rather than sleep. The search needs it soon after anyway.
        if (claimed_.load() >= asked_.load()) {
            finished_one_.wait(hold, done);
            return pieces_[slot];
        }
        read_next(hold);
    }
}

void piece_reader::release()
{
    if (asked_ == released_)
        return;
    take(0);
    std::lock_guard<std::mutex> hold(lock_);
    ++released_;
}

void piece_reader::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        auto work = [&] { return stopping_.load() || claimed_.load() < asked_.load(); };
        if (!work()) {
            hold.unlock();
            spin_until(work);
            hold.lock();
        }
        work_.wait(hold, work);
        if (stopping_.load())
            return;
        read_next(hold);
    }
}

void piece_reader::read_next(std::unique_lock<std::mutex>& hold)
{
    const uint64_t number = claimed_.load();
    claimed_.store(number + 1);
    const size_t slot = number % slots_;
    state_[slot].store(READING);
    piece& p = pieces_[slot];
    // The slot is the reader's until it is done: nobody else reads it, and the search
    // does not ask anew for it before then.
    hold.unlock();
    const bool read = concurrently_[slot] && disk_->read_concurrently(p.lba, p.bytes, p.count);
    if (read && work_on_)
        work_on_(p, context_);
    hold.lock();
    p.read = read;
    p.noted = read && work_on_;
    state_[slot].store(DONE);
    finished_one_.notify_one();
}
