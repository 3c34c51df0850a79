#include "undelete/batch_reader.h"

#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/disk.h"

namespace {

// The requests queued are handed to the kernel together once this many wait, or when
// the search wants one of them.
constexpr size_t submit_batch = 32;

long io_setup_call(unsigned events, aio_context_t* context) { return syscall(SYS_io_setup, events, context); }
long io_destroy_call(aio_context_t context) { return syscall(SYS_io_destroy, context); }
long io_submit_call(aio_context_t context, long n, iocb** blocks) { return syscall(SYS_io_submit, context, n, blocks); }
long io_getevents_call(aio_context_t context, long least, long most, io_event* events)
{
    return syscall(SYS_io_getevents, context, least, most, events, nullptr);
}

} // namespace

void batch_reader::ring_buffer::operator()(uint8_t* p) const { std::free(p); }

batch_reader::batch_reader(uint32_t slots, uint32_t slot_bytes)
    : slots_(slots), slot_bytes_(slot_bytes), pieces_(slots), state_(slots, DONE), source_(slots, 0), control_(size_t(slots) * sizeof(iocb))
{
    ring_.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, size_t(slots) * slot_bytes)));
    for (uint32_t i = 0; ring_ && i < slots; ++i)
        pieces_[i].bytes = ring_.get() + size_t(i) * slot_bytes;
    aio_context_t c = 0;
    if (io_setup_call(slots, &c) == 0)
        context_ = c;
}

batch_reader::~batch_reader()
{
    end();
    if (context_)
        io_destroy_call(context_);
}

bool batch_reader::begin(stddisk* disk)
{
    end();
    uint32_t align = 0;
    fd_ = usable() && disk ? disk->direct_descriptor(align) : -1;
    if (fd_ < 0 || align == 0 || align > slot_bytes_ || slot_bytes_ % align) {
        fd_ = -1;
        return false;
    }
    align_ = align;
    sector_size_ = disk->sector_size;
    reads_ = bytes_ = 0;
    return true;
}

void batch_reader::end()
{
    submit();
    while (under_way_)
        reap(1);
    queued_.clear();
    std::fill(state_.begin(), state_.end(), DONE);
    asked_ = released_ = 0;
    fd_ = -1;
}

void batch_reader::ask(uint32_t lba, uint32_t count, bool concurrently)
{
    if (!usable() || free_slots() == 0)
        return;
    const size_t slot = asked_ % slots_;
    piece& p = pieces_[slot];
    // Widened to the alignment: the sectors from the aligned start to the aligned end.
    const uint64_t from = uint64_t(lba) * sector_size_ / align_ * align_,
                   to = (uint64_t(lba + count) * sector_size_ + align_ - 1) / align_ * align_;
    const bool fits = fd_ >= 0 && to - from <= slot_bytes_ && from % sector_size_ == 0 && to % sector_size_ == 0;
    p.lba = fits ? uint32_t(from / sector_size_) : lba;
    p.count = fits ? uint32_t((to - from) / sector_size_) : count;
    p.read = false;
    p.taken = false;
    state_[slot] = DONE;
    if (fits && concurrently) {
        state_[slot] = QUEUED;
        queued_.push_back(asked_);
    }
    ++asked_;
    if (queued_.size() >= submit_batch)
        submit();
}

// Each queued piece whose sectors a piece queued after it holds whole is copied out of
// that one rather than read; the pieces are looked at from the last, so that the one
// copied from is always read itself.
void batch_reader::mark_copies()
{
    for (size_t a = queued_.size(); a-- > 0;) {
        const size_t slot = queued_[a] % slots_;
        const piece& p = pieces_[slot];
        for (size_t b = a + 1; b < queued_.size(); ++b) {
            const size_t other = queued_[b] % slots_;
            const piece& c = pieces_[other];
            if (state_[other] == QUEUED && c.lba <= p.lba && uint64_t(p.lba) + p.count <= uint64_t(c.lba) + c.count) {
                state_[slot] = COPIED;
                source_[slot] = uint32_t(other);
                break;
            }
        }
    }
}

void batch_reader::submit()
{
    if (queued_.empty() || !context_)
        return;
    mark_copies();
    std::vector<iocb*> blocks;
    blocks.reserve(queued_.size());
    for (uint64_t number : queued_) {
        const size_t slot = number % slots_;
        if (state_[slot] == COPIED)
            continue;
        auto* b = reinterpret_cast<iocb*>(control_.data() + slot * sizeof(iocb));
        std::memset(b, 0, sizeof *b);
        const piece& p = pieces_[slot];
        b->aio_fildes = uint32_t(fd_);
        b->aio_lio_opcode = IOCB_CMD_PREAD;
        b->aio_buf = reinterpret_cast<uint64_t>(p.bytes);
        b->aio_nbytes = uint64_t(p.count) * sector_size_;
        b->aio_offset = int64_t(uint64_t(p.lba) * sector_size_);
        b->aio_data = slot;
        blocks.push_back(b);
        if (log_)
            log_->push_back({p.lba, p.count});
    }
    size_t done = 0;
    while (done < blocks.size()) {
        long n = io_submit_call(context_, long(blocks.size() - done), blocks.data() + done);
        if (n <= 0) {
            if (n < 0 && errno == EAGAIN && under_way_) {
                reap(1); // the kernel's queue is full: let one come in first
                continue;
            }
            // Refused: those pieces come back unread.
            for (size_t i = done; i < blocks.size(); ++i)
                state_[blocks[i]->aio_data] = DONE;
            break;
        }
        for (long i = 0; i < n; ++i)
            state_[blocks[done + size_t(i)]->aio_data] = UNDER_WAY;
        under_way_ += uint64_t(n);
        done += size_t(n);
    }
    queued_.clear();
}

void batch_reader::reap(long least)
{
    io_event events[64];
    long n = io_getevents_call(context_, least, 64, events);
    for (long i = 0; i < n; ++i) {
        const size_t slot = size_t(events[i].data);
        piece& p = pieces_[slot];
        p.read = events[i].res == int64_t(uint64_t(p.count) * sector_size_);
        if (p.read) {
            ++reads_;
            bytes_ += uint64_t(p.count) * sector_size_;
        }
        state_[slot] = DONE;
        --under_way_;
    }
    if (n < 0 && errno != EINTR) {
        // No more events can be had: what is under way counts as unread.
        for (size_t s = 0; s < slots_; ++s)
            if (state_[s] == UNDER_WAY)
                state_[s] = DONE;
        under_way_ = 0;
    }
}

// The piece in `slot` copied out of the one it lies in, once that one's read is over; it
// comes back unread where that one did.
void batch_reader::copy_in(size_t slot)
{
    const size_t from = source_[slot];
    while (state_[from] == UNDER_WAY)
        reap(1);
    piece& p = pieces_[slot];
    const piece& c = pieces_[from];
    p.read = c.read;
    if (p.read)
        std::memcpy(p.bytes, c.bytes + size_t(p.lba - c.lba) * sector_size_, size_t(p.count) * sector_size_);
    state_[slot] = DONE;
}

batch_reader::piece& batch_reader::take(size_t i)
{
    const size_t slot = (released_ + i) % slots_;
    if (state_[slot] == QUEUED)
        submit();
    while (state_[slot] == UNDER_WAY)
        reap(1);
    if (state_[slot] == COPIED)
        copy_in(slot);
    return pieces_[slot];
}

void batch_reader::release()
{
    if (asked_ == released_)
        return;
    take(0);
    ++released_;
}
