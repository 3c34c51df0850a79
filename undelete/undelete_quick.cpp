// Quick mode's candidate reads and tests: the sectors each candidate's tests look at,
// read ahead of the tests, and the candidates tested in the order of the disk.
#include "undelete/undelete.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/disk.h"
#include "engine/edit.h"
#include "engine/engine.h"
#include "engine/fs_link.h"
#include "engine/holder.h"
#include "engine/journal.h"
#include "engine/ptable.h"
#include "engine/records.h"
#include "resizer/generic/signature.h"
#include "undelete/piece_reader.h"
#include "undelete/search_sizes.h"

namespace {

using namespace undelete_sizes;

// Quick mode's view of one candidate: the sectors its tests ask for, from those read
// ahead for it (`held`) where they are there, else read from the disk 4 KiB at a time
// (sector 0 to 7, 16 to 23, 128 to 135 for the kinds of today), each once.
class candidate_view : public resizer::SignatureView {
public:
    candidate_view(stddisk* disk, uint32_t lba, const candidate_ranges* held = nullptr)
        : SignatureView(disk->sector_size), disk_(disk), lba_(lba),
          per_piece_(std::max<uint32_t>(1, piece_bytes / disk->sector_size)), held_(held)
    {
    }

protected:
    const uint8_t* Sector(uint32_t index) override
    {
        const uint64_t lba = uint64_t(lba_) + index;
        if (lba > disk_->last_sector)
            return nullptr;
        if (SectorSize() > piece_bytes) {
            unreadable_ = true; // no room: the probe reads it
            return nullptr;
        }
        for (uint32_t i = 0; held_ && i < held_->count; ++i)
            if (lba >= held_->r[i].first && lba < held_->r[i].end)
                return held_->r[i].bytes + size_t(lba - held_->r[i].first) * SectorSize();
        const uint32_t number = index / per_piece_;
        piece* p = nullptr;
        for (uint32_t i = 0; i < used_ && !p; ++i)
            if (pieces_[i].number == number)
                p = &pieces_[i];
        if (!p) {
            if (used_ == pieces)
                used_ = 0; // the tests ask for few pieces; start over rather than grow
            p = &pieces_[used_++];
            p->number = number;
            const uint64_t first = uint64_t(lba_) + uint64_t(number) * per_piece_;
            const uint32_t count = uint32_t(std::min<uint64_t>(per_piece_, disk_->last_sector - first + 1));
            const uint64_t passed = disk_->sectors_passed_over;
            uint32_t done = 0;
            p->readable = disk_->sector_io(DISK_OP_READ, uint32_t(first), p->bytes, count, done) && done == count &&
                          disk_->sectors_passed_over == passed;
        }
        if (!p->readable) {
            unreadable_ = true;
            return nullptr;
        }
        return p->bytes + size_t(index % per_piece_) * SectorSize();
    }

private:
    static constexpr uint32_t piece_bytes = 4096;
    static constexpr uint32_t pieces = 4;
    struct piece {
        alignas(4096) uint8_t bytes[piece_bytes];
        uint32_t number = 0;
        bool readable = false;
    };
    stddisk* disk_;
    uint32_t lba_;
    uint32_t per_piece_;
    piece pieces_[pieces];
    uint32_t used_ = 0;
    const candidate_ranges* held_;
};

} // namespace

// Quick mode: asks the reader for the test pieces of the candidates after the search's
// place, as far as the ring has room, walking on with the cursor `ahead_` as the search's
// cursors walk (past the candidates in runs of zeros too). Nothing where the disk has no
// read beside its other calls, or where the kinds name no marks: the candidates then read
// their own sectors. While the overlay stands sector 0 reads as sector 1: only sector_io
// knows, so a piece there comes back unread.
void undelete_class::plan_test_reads()
{
    if (test_pieces_.empty() || !disk_->concurrent_reads())
        return;
    if (!quick_reading_) {
        // The kernel's asynchronous reads past the cache where the disk offers them, else
        // threads that each read one piece at a time.
        if (!batch_)
            batch_ = std::make_unique<batch_reader>(quick_slots, quick_piece_bytes);
        batch_->log_reads_into(direct_log_);
        batching_ = batch_->begin(disk_);
        if (!batching_ && !quick_reader_) {
            quick_reader_ = std::make_unique<piece_reader>(quick_slots, quick_piece_bytes, 0, quick_reader_threads);
            if (!quick_reader_->usable()) {
                quick_reader_.reset();
                test_pieces_.clear();
                return;
            }
        }
        if (!batching_)
            quick_reader_->begin(disk_);
        quick_reading_ = true;
        quick_plans_.clear();
        ahead_ = cursors_;
        ahead_valid_ = true;
        ahead_run_first_ = ahead_run_end_ = 0;
    }
    const uint32_t look = lookahead_sectors();
    auto room = [&] { return batching_ ? batch_->free_slots() : quick_reader_->free_slots(); };
    while (ahead_valid_ && quick_plans_.size() < quick_ahead && room() >= test_pieces_.size()) {
        const uint32_t c = ahead_.candidate();
        if (c == none) {
            ahead_valid_ = false;
            break;
        }
        if (zeros_cover(c, look, ahead_run_first_, ahead_run_end_, ahead_run_zeros_)) {
            ahead_.skip_to(uint32_t(std::min<uint64_t>(ahead_run_end_ - look + 1, none)));
            continue;
        }
        plan_candidate(c);
        ahead_.advance(c, false);
    }
}

void undelete_class::plan_candidate(uint32_t c)
{
    const uint32_t size = disk_->sector_size;
    uint32_t n = 0;
    for (const test_piece& t : test_pieces_) {
        const uint64_t first = uint64_t(c) + t.offset / size;
        if (first > disk_->last_sector)
            break;
        const uint64_t count = std::min<uint64_t>((t.offset % size + t.bytes + size - 1) / size,
                                                  uint64_t(disk_->last_sector) + 1 - first);
        const bool concurrently = first != 0 || !disk_->overlay_active();
        if (batching_)
            batch_->ask(uint32_t(first), uint32_t(count), concurrently);
        else
            quick_reader_->ask(uint32_t(first), uint32_t(count), concurrently);
        ++n;
    }
    quick_plans_.push_back({c, n});
}

// The test pieces read ahead for candidate `b`, in `held`: the number of pieces of the
// ring that are its (given back once its tests are done), 0 when none were asked for it.
// A piece no thread had begun, or could read, is left out: the candidate reads those
// sectors itself through the disk's sector I/O, which asks the I/O-error question, as it
// would without the reads ahead. Plans of candidates the search passed over go back.
uint32_t undelete_class::held_test_sectors(uint32_t b, candidate_ranges& held)
{
    held.count = 0;
    plan_test_reads();
    if (!quick_reading_)
        return 0;
    while (!quick_plans_.empty() && quick_plans_.front().lba < b) {
        release_test_pieces(quick_plans_.front().pieces);
        plan_test_reads();
    }
    if (quick_plans_.empty() || quick_plans_.front().lba != b)
        return 0;
    const uint32_t pieces = quick_plans_.front().pieces;
    auto hold = [&](auto& p) {
        if (!p.read)
            return;
        if (!p.taken) {
            disk_->sectors_read += p.count;
            disk_->window_read += p.count;
            p.taken = true;
        }
        if (held.count < 4)
            held.r[held.count++] = {p.lba, uint64_t(p.lba) + p.count, p.bytes};
    };
    for (uint32_t i = 0; i < pieces; ++i) {
        if (batching_)
            hold(batch_->take(i));
        else
            hold(quick_reader_->take(i));
    }
    return pieces;
}

// Gives back the pieces of the oldest plan, `pieces` of them.
void undelete_class::release_test_pieces(uint32_t pieces)
{
    for (uint32_t i = 0; i < pieces; ++i) {
        if (batching_)
            batch_->release();
        else
            quick_reader_->release();
    }
    quick_plans_.pop_front();
}

// One step of the quick search: candidates tested in the order of the disk until one
// passes (it is probed), the batch is full or the step has taken its time.
void undelete_class::quick_batch(const free_region& r)
{
    bool (*may_begin)(resizer::SignatureView&) = get_fs_engine_link().may_begin_volume;
    const auto started = std::chrono::steady_clock::now();
    const uint32_t look = lookahead_sectors();
    for (uint32_t n = 0; n < quick_batch_size;) {
        uint32_t b = cursors_.candidate();
        if (b == none) {
            next_region();
            return;
        }
        covered_ = finished_regions_ + std::min<uint64_t>(b - r.start, r.length);
        // The candidates in a run of zeros cost no read: the cursors pass over all of them
        // whose tests look only into the run, and the batch goes on.
        if (fails_unread(b, look)) {
            cursors_.skip_to(uint32_t(std::min<uint64_t>(run_end_ - look + 1, none)));
            continue;
        }
        ++n;
        ++tested_;
        candidate_ranges held;
        const uint32_t pieces = held_test_sectors(b, held);
        candidate_view view(disk_, b, &held);
        const bool may = may_begin(view);
        if (pieces)
            release_test_pieces(pieces);
        if (may) {
            probe(r, b);
            cursors_.advance(b, false);
            return;
        }
        cursors_.advance(b, false);
        if (std::chrono::steady_clock::now() - started > step_budget)
            return;
    }
}
