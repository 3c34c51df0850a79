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

// A place of zero sectors, `count` of them.
class zero_view : public resizer::SignatureView {
public:
    zero_view(uint32_t sector_size, uint32_t count) : SignatureView(sector_size), zeros_(sector_size), count_(count) {}

protected:
    const uint8_t* Sector(uint32_t index) override { return index < count_ ? zeros_.data() : nullptr; }

private:
    std::vector<uint8_t> zeros_;
    uint32_t count_;
};

} // namespace


// ---- candidates -----------------------------------------------------------------------

void region_cursors::init(const free_region& r, uint8_t sectors_per_track, uint8_t highest_head, bool thorough,
                          uint32_t sector_size)
{
    // 1 MiB in the disk's sectors; a sector of 1 MiB or more makes every sector a boundary.
    mib_sectors_ = sector_size ? std::max<uint32_t>(1, (1u << 20) / sector_size) : 2048;
    // A disk that reports no track size is searched under the two fixed geometries only
    // in effect: its own one then equals the first of them.
    if (sectors_per_track == 0) {
        sectors_per_track = 63;
        highest_head = 254;
    }
    limit_[0] = {sectors_per_track, highest_head, 0};
    limit_[1] = {63, 254, 0};
    limit_[2] = {63, 15, 0};
    start_ = r.start;
    // The end is computed in 64 bits: a region of length 0 has no sector at all, and a
    // region never reaches past the last 32-bit sector.
    end_ = std::min<uint64_t>(uint64_t(r.start) + r.length, 0x100000000ull);
    uint32_t last = r.length ? uint32_t(end_ - 1) : r.start;
    for (int g = 0; g < 3; ++g) {
        chs_address a;
        lba_to_chs(a, last, limit_[g]);
        limit_[g].cylinder = a.cylinder;
        lba_to_chs(cursor_[g], r.start, limit_[g]);
    }
    if (r.length == 0)
        end_ = r.start; // nothing inside
    // Thorough mode probes every sector under the geometries already.
    mib_ = thorough ? end_ : (uint64_t(r.start) + mib_sectors_ - 1) / mib_sectors_ * mib_sectors_;
}

uint32_t region_cursors::candidate_of(int g) const
{
    if (g == 3)
        return mib_ < end_ ? uint32_t(mib_) : none;
    if (!chs_within_limit(cursor_[g], limit_[g]))
        return none;
    uint32_t lba = 0;
    chs_to_lba(lba, cursor_[g], limit_[g]);
    return lba;
}

uint32_t region_cursors::candidate() const
{
    uint32_t b = std::min({candidate_of(0), candidate_of(1), candidate_of(2), candidate_of(3)});
    return (b == none || b < start_ || uint64_t(b) >= end_) ? none : b;
}

int region_cursors::producer(uint32_t lba) const
{
    for (int g = 0; g < 4; ++g)
        if (candidate_of(g) == lba)
            return g;
    return -1;
}

bool region_cursors::at_cylinder_start(int g) const
{
    return g >= 0 && g < 3 && cursor_[g].sector == 1 && cursor_[g].head == 0;
}

void region_cursors::advance(uint32_t lba, bool thorough)
{
    if (candidate_of(3) == lba)
        mib_ += mib_sectors_;
    for (int g = 0; g < 3; ++g) {
        if (candidate_of(g) != lba)
            continue;
        chs_address& c = cursor_[g];
        const chs_address& geo = limit_[g];
        if (thorough) {
            if (lba == none)
                c.cylinder = geo.cylinder + 1;
            else
                lba_to_chs(c, lba + 1, geo);
        } else if (c.sector == 1 && c.head == 0 && geo.head > 0) {
            c.head = 1;
        } else if (c.sector == 1 || c.head >= geo.head) {
            // Sector 1 of any head past 0 (or of head 0 on a one-head disk), or the last
            // head: the next cylinder's first sector.
            c = {1, 0, c.cylinder + 1};
        } else {
            c = {1, uint8_t(c.head + 1), c.cylinder};
        }
        uint32_t next = candidate_of(g);
        assert(next == none || next > lba);
        (void)next;
    }
}

void region_cursors::skip_to(uint32_t lba)
{
    for (uint32_t b = candidate(); b != none && b < lba; b = candidate()) {
        bool jumped = false;
        if (candidate_of(3) == b) {
            mib_ = std::max<uint64_t>(mib_, (uint64_t(lba) + mib_sectors_ - 1) / mib_sectors_ * mib_sectors_);
            jumped = true;
        }
        for (int g = 0; g < 3; ++g) {
            chs_address& c = cursor_[g];
            const chs_address& geo = limit_[g];
            // A cursor on the boundaries (sector 1 of head 0, or of head 1 where there is
            // one) goes straight to the first boundary at or after `lba`; the first
            // candidates of a region that begins off them are stepped over one by one.
            if (candidate_of(g) != b || c.sector != 1 || (c.head != 0 && (c.head != 1 || geo.head == 0)))
                continue;
            const uint64_t track = geo.sector, cylinder = (uint64_t(geo.head) + 1) * track;
            const uint64_t at = uint64_t(lba) / cylinder;
            chs_address to{1, 0, uint32_t(at)};
            if (at * cylinder < lba)
                to = geo.head > 0 && at * cylinder + track >= lba ? chs_address{1, 1, uint32_t(at)}
                                                                   : chs_address{1, 0, uint32_t(at + 1)};
            c = to;
            jumped = true;
        }
        if (!jumped)
            advance(b, false);
    }
}

void region_cursors::seek(uint32_t lba)
{
    for (int g = 0; g < 3; ++g)
        lba_to_chs(cursor_[g], lba, limit_[g]);
}

// ---- the search -----------------------------------------------------------------------

undelete_class::undelete_class() = default;

undelete_class::~undelete_class()
{
    // A chore left registered would later run on a deleted search.
    if (chore_ && loop_)
        loop_->remove_chore(chore_);
    chore_ = nullptr;
}

uint64_t undelete_class::total_region_sectors() const
{
    uint64_t n = 0;
    for (const free_region& r : regions)
        n += r.length;
    return n;
}

uint32_t undelete_class::progress_shift() const
{
    // At least 3 as the progress bar always had, more where the total would not fit 31 bits.
    uint32_t shift = 3;
    for (uint64_t total = total_region_sectors(); (total >> shift) > 0x7FFFFFFFull;)
        ++shift;
    return shift;
}

void undelete_class::register_step(chore_target* target, uint32_t message)
{
    if (loop_)
        chore_ = loop_->add_chore(target, message);
}

void undelete_class::request(chore_target* target, uint32_t message)
{
    stop_requested_ = 0;
    if (!chore_)
        register_step(target, message);
}

void undelete_class::start_search(chore_target* target, uint32_t message)
{
    start_requested_ = 1;
    resume_requested_ = 0;
    request(target, message);
}

void undelete_class::restart_search(chore_target* target, uint32_t message)
{
    resume_requested_ = 1;
    start_requested_ = 0;
    request(target, message);
}

void undelete_class::stop_search()
{
    stop_requested_ = 1;
    start_requested_ = 0;
    resume_requested_ = 0;
    // Nothing reads the disk once the search stands: the engine may read its disks anew
    // before the search ends at its next step.
    end_reading();
}

void undelete_class::init_region_cursors()
{
    free_region r = regions[current_];
    execute_command(ATTR_DISK_NUMBER, r.disk);
    uint8_t spt = uint8_t(query_value(ATTR_DISK_SECTORS_PER_TRACK));
    uint8_t heads = uint8_t(query_value(ATTR_DISK_MAX_HEAD));
    // Whatever built the list, nothing past the disk's last sector is probed: a region
    // taken from a damaged table could reach there.
    uint64_t last = query_value(ATTR_DISK_LAST_SECTOR);
    r.length = r.start > last ? 0 : uint32_t(std::min<uint64_t>(r.length, last - r.start + 1));
    disk_ = find_disk_by_number(r.disk);
    disk_number_ = r.disk;
    // A disk that told no geometry is searched under the fixed ones: its default one was
    // never laid out, and a find's place would be judged by its cylinders.
    if (disk_ && disk_->geometry_guessed)
        spt = 0;
    cursors_.init(r, spt, heads, thorough != 0, disk_ ? disk_->sector_size : 512);
    next_lba_ = r.start;
    region_end_ = uint64_t(r.start) + r.length;
    passed_.clear();
    next_passed_ = 0;
    end_reading();
    ahead_end_ = 0;
    run_first_ = run_end_ = 0;
    zeros_fail_ = false;
    marks_known_ = false;
    test_pieces_.clear();
    if (disk_ && filtering()) {
        if (int (*marks)(resizer::SignatureMark*, uint32_t) = get_fs_engine_link().volume_marks) {
            resizer::SignatureMark found[sector_marks::most_rows];
            int count = marks(found, sector_marks::most_rows);
            marks_known_ = count >= 0 && compile_marks(found, uint32_t(std::max(count, 0)));
            test_pieces_.clear();
            for (int i = 0; marks_known_ && i < count && disk_->sector_size <= quick_piece_bytes; ++i) {
                const uint32_t at = found[i].offset;
                const test_piece t = at < first_page_bytes ? test_piece{0, first_page_bytes}
                                                           : test_piece{at / 512 * 512, far_mark_bytes};
                if (std::none_of(test_pieces_.begin(), test_pieces_.end(),
                                 [&](const test_piece& u) { return u.offset == t.offset; }))
                    test_pieces_.push_back(t);
            }
            std::sort(test_pieces_.begin(), test_pieces_.end(),
                      [](const test_piece& a, const test_piece& b) { return a.offset < b.offset; });
        }
        zero_view zeros(disk_->sector_size, lookahead_sectors());
        zeros_fail_ = !get_fs_engine_link().may_begin_volume(zeros);
        advise_reads(disk_, true);
    }
}

// While the search reads a disk, thorough mode reads it straight through and quick mode
// reads a few sectors at each candidate, none of them again; afterwards the disk is read
// as its callers read it by default.
void undelete_class::advise_reads(stddisk* d, bool searching) const
{
    d->advise_sequential(searching && thorough);
    d->advise_uncached(searching && !thorough);
}

uint32_t undelete_class::lookahead_sectors() const
{
    return (lookahead_bytes + disk_->sector_size - 1) / disk_->sector_size;
}

// True when the `span` sectors from `lba` on, all the tests of a place at `lba` look at,
// are known to read as zeros, and zeros fail every test: the place fails unread. The
// disk is asked once a run.
bool undelete_class::fails_unread(uint64_t lba, uint64_t span)
{
    return zeros_cover(lba, span, run_first_, run_end_, run_zeros_);
}

// The same with the run kept in `first`, `end` and `zeros`.
bool undelete_class::zeros_cover(uint64_t lba, uint64_t span, uint64_t& first, uint64_t& end, bool& zeros)
{
    if (!zeros_fail_ || lba + span > uint64_t(disk_->last_sector) + 1)
        return false;
    if (lba < first || lba >= end) {
        uint64_t to = 0;
        zeros = disk_->zero_run(uint32_t(lba), to);
        first = lba;
        end = std::max(to, lba + 1);
    }
    return zeros && lba + span <= end;
}

bool undelete_class::filtering() const
{
    return !probe_every_candidate && !no_ring_ && get_fs_engine_link().may_begin_volume && disk_ &&
           disk_->sector_size && disk_->sector_size <= chunk_bytes && chunk_bytes % disk_->sector_size == 0;
}

// The reader stops and forgets what it was asked; the walk is planned again from the
// first sector not tested.
void undelete_class::end_reading()
{
    if (reader_)
        reader_->end();
    reading_ = false;
    plans_.clear();
    asked_end_ = 0;
    if (quick_reader_)
        quick_reader_->end();
    if (batch_ && batching_) {
        batch_->end();
        direct_reads_ += batch_->reads();
        direct_bytes_ += batch_->bytes();
    }
    batching_ = false;
    quick_reading_ = ahead_valid_ = false;
    quick_plans_.clear();
    ahead_run_first_ = ahead_run_end_ = 0;
}

void undelete_class::finish()
{
    // The ring goes once the search has run out of regions; a stopped search keeps it
    // for its resume.
    end_reading();
    if (current_ >= regions.size()) {
        reader_.reset();
        quick_reader_.reset();
        batch_.reset();
    }
    // The engine may have read its disks anew since the last step (a stopped search
    // ends later): the disk is looked up again, never used through the old pointer.
    if (stddisk* d = disk_ ? find_disk_by_number(disk_number_) : nullptr)
        advise_reads(d, false);
    decide_primaries();
    clip_to_later_finds();
    stop_requested_ = 0;
    searching_ = false;
    onSearchFinished();
    execute_command(ATTR_END_EDIT, 0);
}

void undelete_class::next_region()
{
    end_reading();
    if (disk_)
        advise_reads(disk_, false);
    finished_regions_ += regions[current_].length;
    covered_ = finished_regions_;
    ++current_;
    if (current_ < regions.size())
        init_region_cursors();
}

void undelete_class::search_step(chore_target* target, uint32_t message)
{
    chore_ = nullptr;
    if (stop_requested_) {
        finish();
        return;
    }
    bool begin = false;
    if (start_requested_) {
        onSearchStart();
        finds.clear();
        current_ = 0;
        covered_ = finished_regions_ = 0;
        probes_ = tested_ = 0;
        direct_reads_ = direct_bytes_ = 0;
        no_ring_ = false;
        if (current_ < regions.size())
            init_region_cursors();
        begin = true;
    } else if (resume_requested_) {
        // After the last region a resume has nothing to select and ends at once.
        if (current_ < regions.size())
            execute_command(ATTR_DISK_NUMBER, regions[current_].disk);
        // The disk may have changed meanwhile: the chunks are read again, its runs of zeros
        // asked again; the sectors that passed are still probed.
        end_reading();
        ahead_end_ = run_first_ = run_end_ = 0;
        if (current_ < regions.size()) {
            disk_ = find_disk_by_number(regions[current_].disk);
            disk_number_ = regions[current_].disk;
        }
        if (disk_ && current_ < regions.size())
            advise_reads(disk_, true);
        begin = true;
    }
    if (begin) {
        start_requested_ = resume_requested_ = 0;
        searching_ = true;
        if (search_progress* p = getProgressTarget())
            p->setTotal(uint32_t(total_region_sectors() >> progress_shift()));
        if (current_ >= regions.size()) {
            finish();
            return;
        }
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_CREATE_MODE, 1);
    }
    if (!searching_) {
        register_step(target, message);
        return;
    }
    if (search_progress* p = getProgressTarget())
        p->setProgress(uint32_t(covered_ >> progress_shift()));

    const free_region& r = regions[current_];
    if (filtering()) {
        if (thorough)
            chunk_step(r);
        else
            quick_batch(r);
    } else {
        uint32_t b = cursors_.candidate();
        if (b == none) {
            next_region();
        } else {
            covered_ = finished_regions_ + std::min<uint64_t>(b - r.start, r.length);
            ++tested_;
            probe(r, b);
            cursors_.advance(b, thorough != 0);
        }
    }
    if (current_ >= regions.size()) {
        finish();
        return;
    }
    register_step(target, message);
}
