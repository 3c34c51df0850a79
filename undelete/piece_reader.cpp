#include "undelete/piece_reader.h"

#include <cstdlib>

#include "engine/disk.h"

void piece_reader::ring_buffer::operator()(uint8_t* p) const { std::free(p); }

piece_reader::piece_reader(uint32_t slots, uint32_t slot_bytes)
    : slots_(slots), slot_bytes_(slot_bytes), pieces_(slots), concurrently_(slots), state_(slots, DONE)
{
    // Every slot starts at a multiple of the alignment, as the slot size is one.
    const uint32_t align = slot_bytes % 4096 == 0 ? 4096 : slot_bytes;
    ring_.reset(static_cast<uint8_t*>(std::aligned_alloc(align, size_t(slots) * slot_bytes)));
    for (uint32_t i = 0; ring_ && i < slots; ++i)
        pieces_[i].bytes = ring_.get() + size_t(i) * slot_bytes;
}

piece_reader::~piece_reader() { end(); }

void piece_reader::begin(stddisk* disk)
{
    end();
    disk_ = disk;
    threaded_ = disk && usable() && disk->concurrent_reads();
    if (threaded_)
        thread_ = std::thread([this] { run(); });
}

void piece_reader::end()
{
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        work_.notify_one();
        thread_.join();
    }
    stopping_ = false;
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
        pieces_[slot].taken = false;
        concurrently_[slot] = concurrently;
        state_[slot] = ASKED;
        ++asked_;
    }
    if (threaded_)
        work_.notify_one();
}

piece_reader::piece& piece_reader::take(size_t i)
{
    const uint64_t number = released_ + i;
    const size_t slot = number % slots_;
    std::unique_lock<std::mutex> hold(lock_);
    if (state_[slot] == ASKED) {
        // Not begun: the search reads it itself rather than wait. Pieces are claimed in
        // the order asked, and every piece before this one is claimed already.
        claimed_ = number + 1;
        state_[slot] = DONE;
    }
    finished_one_.wait(hold, [&] { return state_[slot] == DONE; });
    return pieces_[slot];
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
        work_.wait(hold, [&] { return stopping_ || claimed_ < asked_; });
        if (stopping_)
            return;
        const size_t slot = claimed_++ % slots_;
        state_[slot] = READING;
        piece& p = pieces_[slot];
        // The slot is the thread's until it is done: the search neither reads it nor
        // asks anew for it before then.
        hold.unlock();
        const bool read = concurrently_[slot] && disk_->read_concurrently(p.lba, p.bytes, p.count);
        hold.lock();
        p.read = read;
        state_[slot] = DONE;
        finished_one_.notify_one();
    }
}
