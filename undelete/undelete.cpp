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

namespace {

constexpr uint32_t none = region_cursors::none;

// Thorough mode tests the disk in chunks of this size, at multiples of it, one chunk a
// step. A chunk is read in pieces of `chunk_piece_bytes`, at multiples of it, by the
// reader; a piece's sectors are tested in it and the next piece, which their tests look
// into. The reader's ring holds `ring_pieces` of them: the chunk under test, the piece
// after it and most of the next chunk, as little as keeps the reader ahead. Reads of
// 256 KiB keep a cold disk streaming better than 128 KiB, in the same 2 MiB.
constexpr uint32_t chunk_bytes = 1u << 20;
constexpr uint32_t chunk_piece_bytes = 256u << 10;
constexpr uint32_t ring_pieces = 8;
// The reader's threads.
constexpr uint32_t reader_threads = 2;
// Room in each piece's notes for the rows of hits of the marks, for sectors of 512 bytes
// or more.
constexpr uint32_t note_words = sector_marks::most_rows * (chunk_piece_bytes / 512 / 64 + 1);
// Thorough mode without a reader thread asks the disk to read this many chunks ahead of
// the chunk under test. With the thread the kernel's own read-ahead of a walk straight
// through runs ahead of it; asking for more on top of that slowed a cold read down.
constexpr uint32_t read_ahead_chunks = 4;
// How far past a sector the kinds' signature tests look: the ReiserFS superblock 64 KiB
// in, with a margin.
constexpr uint32_t lookahead_bytes = 68u << 10;
// Quick mode: the most candidates one step tests, and the time after which a step ends
// early (a disk that seeks for every candidate must not hold the event loop).
constexpr uint32_t quick_batch_size = 256;
constexpr auto step_budget = std::chrono::milliseconds(20);
// Quick mode reads the sectors the tests of each candidate look at, no more, ahead of the
// tests, many reads under way at once (the kernel's asynchronous I/O, else threads of its
// own): a read of a few KiB costs the disk its latency, which only reads side by side
// hide. Pieces of at most 4 KiB, enough of them for the candidates kept ahead of the
// search.
constexpr uint32_t quick_piece_bytes = 4096;
constexpr uint32_t quick_reader_threads = 8;
constexpr uint32_t quick_slots = 512;
constexpr uint32_t quick_ahead = 90;
// The tests read the sectors beside a mark in a place's first 4 KiB (a FAT32 backup boot
// sector at 6, a swap signature at its end): there the whole 4 KiB is read. Further on
// they read the mark's 512 bytes and the next (an HPFS spare block beside its
// superblock): 1 KiB from the mark's piece.
constexpr uint32_t first_page_bytes = 4096;
constexpr uint32_t far_mark_bytes = 1024;

// Thorough mode's view of one sector: the sectors from it on in its piece and the next.
class window_view : public resizer::SignatureView {
public:
    window_view(uint32_t sector_size, const uint8_t* a, uint32_t a_count, const uint8_t* b, uint32_t b_count)
        : SignatureView(sector_size), a_(a), b_(b), a_count_(a_count), b_count_(b_count)
    {
    }
    // The sector `index` sectors into piece A becomes the place.
    void at(uint32_t index) { at_ = index; }

protected:
    const uint8_t* Sector(uint32_t index) override
    {
        uint64_t i = uint64_t(at_) + index;
        if (i < a_count_)
            return a_ + i * SectorSize();
        i -= a_count_;
        return i < b_count_ ? b_ + i * SectorSize() : nullptr;
    }

private:
    const uint8_t* a_;
    const uint8_t* b_;
    uint32_t a_count_, b_count_;
    uint32_t at_ = 0;
};

// One word of a sector as a mark's compare reads it: the four bytes that end with the
// mark (or begin with it, where it stands in a sector's first bytes), masked to the
// mark's own.
sector_marks::row compare_of(const resizer::SignatureMark& m, uint32_t size, uint32_t& delta)
{
    const uint32_t length = std::min<uint32_t>(m.length, 4), within = m.offset % size;
    delta = m.offset / size;
    const bool tail = within + length >= 4;
    uint8_t bytes[4] = {}, ones[4] = {};
    for (uint32_t k = 0, to_byte = tail ? 4 - length : 0; k < length; ++k, ++to_byte) {
        bytes[to_byte] = m.bytes[k];
        ones[to_byte] = 0xFF;
    }
    sector_marks::row r{tail ? within + length - 4 : within, 0, 0};
    std::memcpy(&r.value, bytes, 4);
    std::memcpy(&r.mask, ones, 4);
    return r;
}

// Notes in `p`, row after row of the table, one bit a sector, where each row's compare
// holds: one pass over the piece's sectors, a few words of each, while the bytes the read
// just brought are still in the cache. The reader's threads do it right after their
// read; the search, for a piece it read itself.
void note_hits(piece_reader::piece& p, const void* context)
{
    const sector_marks& t = *static_cast<const sector_marks*>(context);
    const size_t rows = t.rows.size();
    std::fill(p.notes, p.notes + rows * t.stride, 0);
    for (uint32_t first = 0; first < p.count; first += 64) {
        uint64_t hits[sector_marks::most_rows] = {};
        const uint32_t n = std::min<uint32_t>(64, p.count - first);
        const uint8_t* s = p.bytes + size_t(first) * t.sector_size;
        for (uint32_t k = 0; k < n; ++k, s += t.sector_size)
            for (size_t r = 0; r < rows; ++r) {
                uint32_t v;
                std::memcpy(&v, s + t.rows[r].at, 4);
                hits[r] |= uint64_t((v & t.rows[r].mask) == t.rows[r].value) << k;
            }
        for (size_t r = 0; r < rows; ++r)
            p.notes[r * t.stride + first / 64] = hits[r];
    }
}

// The 64 bits from bit `k` on of a row of hits over `n` sectors (zero past them, with a
// spare word after the last).
uint64_t hits_at(const uint64_t* row, uint32_t n, uint64_t k)
{
    if (k >= n)
        return 0;
    const uint64_t w = k / 64, shift = k % 64;
    return shift ? row[w] >> shift | row[w + 1] << (64 - shift) : row[w];
}

// The same bits of the row of piece A followed by that of piece B (none where null).
uint64_t hits_at(const uint64_t* a, uint32_t a_count, const uint64_t* b, uint32_t b_count, uint64_t k)
{
    uint64_t bits = hits_at(a, a_count, k);
    if (b && k + 64 > a_count)
        bits |= k >= a_count ? hits_at(b, b_count, k - a_count) : hits_at(b, b_count, 0) << (a_count - k);
    return bits;
}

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

uint32_t undelete_class::piece_sectors() const
{
    return std::max(chunk_piece_bytes / disk_->sector_size, 1u);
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

// Reads sectors through the disk's sector I/O, which retries and asks the I/O-error
// question. A sector given up reads as zeros, as one the user chose to pass over: no
// kind's marks stand there, as no recogniser could read them there either. True when
// every sector read at the first try, with no sector passed over.
bool undelete_class::read_window(uint32_t first, uint32_t count, uint8_t* into)
{
    const uint32_t size = disk_->sector_size;
    const uint64_t passed_over = disk_->sectors_passed_over;
    bool clean = true;
    for (uint32_t at = 0; at < count;) {
        uint32_t done = 0;
        if (disk_->sector_io(DISK_OP_READ, first + at, into + size_t(at) * size, count - at, done))
            break;
        clean = false;
        at += std::min(done, count - at);
        if (at < count)
            std::memset(into + size_t(at++) * size, 0, size);
    }
    return clean && disk_->sectors_passed_over == passed_over;
}

// Plans the chunks ahead of the tests, and asks for their pieces as far as the ring has
// room: each chunk's sectors and the piece after them, each piece asked once, one piece as
// soon as a slot is free, so that the reader's threads never wait for a whole chunk's room.
void undelete_class::plan_chunks()
{
    const uint32_t chunk = chunk_bytes / disk_->sector_size, piece = piece_sectors(), look = lookahead_sectors();
    const uint64_t limit = std::min(region_end_ + look, uint64_t(disk_->last_sector) + 1);
    auto piece_end = [&](uint64_t lba) { return std::min((lba / piece + 1) * piece, limit); };
    while (plan_next_ < region_end_ && plans_.size() < ring_pieces) {
        const uint64_t cs = plan_next_, ce = std::min((cs / chunk + 1) * chunk, region_end_);
        plans_.push_back({cs, ce, fails_unread(cs, ce - cs + look)});
        plan_next_ = ce;
    }
    for (const chunk_plan& c : plans_) {
        if (c.unread)
            continue;
        const uint64_t need = std::min(c.end + look, limit);
        for (uint64_t lba = std::max(asked_end_, c.first); lba < need && reader_->free_slots(); lba = piece_end(lba)) {
            // While the overlay stands sector 0 reads as sector 1: only sector_io knows.
            reader_->ask(uint32_t(lba), uint32_t(piece_end(lba) - lba), lba != 0 || !disk_->overlay_active());
            asked_end_ = piece_end(lba);
        }
        if (asked_end_ < need)
            break;
    }
    // Without the thread the disk is asked to read on beyond what the reader was asked for.
    if (reader_->threaded())
        return;
    const uint64_t ahead = std::max(ahead_end_, asked_end_);
    const uint64_t ahead_to = std::min(asked_end_ + read_ahead_chunks * uint64_t(chunk), limit);
    if (asked_end_ && ahead_to > ahead && ahead_to - ahead >= chunk) {
        disk_->read_ahead(uint32_t(ahead), uint32_t(ahead_to - ahead));
        ahead_end_ = ahead_to;
    }
}

// The `i`th piece the reader holds, every sector of it read: the search reads what the
// reader could not, and counts what the reader read as its own reads.
piece_reader::piece& undelete_class::piece_at(size_t i)
{
    piece_reader::piece& p = reader_->take(i);
    if (!p.taken) {
        if (p.read) {
            disk_->sectors_read += p.count;
            disk_->window_read += p.count;
        } else {
            read_window(p.lba, p.count, p.bytes);
        }
        if (marks_known_ && !p.noted)
            note_hits(p, &marks_);
        p.noted = marks_known_;
        p.taken = true;
    }
    return p;
}

// Gives back the pieces that end at or before `lba`: the piece after a chunk whose next
// chunk failed unread.
void undelete_class::drop_pieces_before(uint64_t lba)
{
    while (reader_->held() && uint64_t(reader_->asked(0).lba) + reader_->asked(0).count <= lba)
        reader_->release();
}

// One step of the thorough search: the probe of the next sector that passed the tests,
// or else the next chunk tested.
void undelete_class::chunk_step(const free_region& r)
{
    if (next_passed_ < passed_.size()) {
        uint32_t b = passed_[next_passed_++];
        cursors_.seek(b);
        probe(r, b);
        return;
    }
    passed_.clear();
    next_passed_ = 0;
    if (next_lba_ >= region_end_) {
        next_region();
        return;
    }
    const uint32_t size = disk_->sector_size;
    if (!reader_) {
        reader_ = std::make_unique<piece_reader>(ring_pieces, piece_sectors() * size, note_words, reader_threads);
        if (!reader_->usable()) {
            // No memory for the ring: the rest goes to the engine's probe sector by sector.
            reader_.reset();
            no_ring_ = true;
            cursors_.seek(uint32_t(next_lba_));
            return;
        }
    }
    if (!reading_) {
        reader_->begin(disk_, marks_known_ ? note_hits : nullptr, &marks_);
        reading_ = true;
        plan_next_ = next_lba_;
    }
    drop_pieces_before(next_lba_);
    plan_chunks();
    // The ring holds at most the first piece of this chunk: there is room for all of it.
    assert(!plans_.empty() && plans_.front().first == next_lba_);
    const chunk_plan plan = plans_.front();
    plans_.pop_front();
    const uint64_t cs = plan.first, ce = plan.end;
    if (plan.unread) {
        drop_pieces_before(ce);
        // Every sector of the chunk, and all its tests look at, reads as zeros.
        tested_ += ce - cs;
        next_lba_ = ce;
        covered_ = finished_regions_ + std::min<uint64_t>(ce - r.start, r.length);
        return;
    }

    // Each piece of the chunk in turn, tested in it and the piece after it.
    for (uint64_t at = cs; at < ce;) {
        piece_reader::piece& a = piece_at(0);
        const uint64_t a_end = uint64_t(a.lba) + a.count;
        const bool next = reader_->held() > 1 && reader_->asked(1).lba == a_end;
        const piece_reader::piece* b = next ? &piece_at(1) : nullptr;
        const uint32_t from = uint32_t(at - a.lba), to = uint32_t(std::min(ce, a_end) - a.lba);
        test_sectors(a, b, from, to);
        at = a.lba + uint64_t(to);
        if (at == a_end)
            reader_->release();
        plan_chunks();
    }
    tested_ += ce - cs;
    next_lba_ = ce;
    covered_ = finished_regions_ + std::min<uint64_t>(ce - r.start, r.length);
}

// Tests the sectors `from` to below `to` of piece `a`, whose tests look on into piece `b`
// after it (none where null): the sectors that pass wait for their probes. Only a sector
// where a mark stands can pass its tests; the pieces' notes tell where they stand.
void undelete_class::test_sectors(const piece_reader::piece& a, const piece_reader::piece* b, uint32_t from,
                                  uint32_t to)
{
    bool (*may_begin)(resizer::SignatureView&) = get_fs_engine_link().may_begin_volume;
    window_view view(disk_->sector_size, a.bytes, a.count, b ? b->bytes : nullptr, b ? b->count : 0);
    auto test = [&](uint32_t i) {
        view.at(i);
        if (may_begin(view))
            passed_.push_back(a.lba + i);
    };
    if (!marks_known_) {
        for (uint32_t i = from; i < to; ++i)
            test(i);
        return;
    }
    for (uint32_t first = from / 64 * 64; first < to; first += 64) {
        uint64_t marked = 0;
        for (const sector_marks::use& u : marks_.uses)
            marked |= hits_at(a.notes + u.row * marks_.stride, a.count, b ? b->notes + u.row * marks_.stride : nullptr,
                              b ? b->count : 0, uint64_t(first) + u.delta);
        if (first < from)
            marked &= ~0ull << (from - first);
        if (to - first < 64)
            marked &= (1ull << (to - first)) - 1;
        for (; marked; marked &= marked - 1)
            test(first + uint32_t(__builtin_ctzll(marked)));
    }
}

// The marks as the walk looks for them; false when the pieces' notes have no room for
// their rows.
bool undelete_class::compile_marks(const resizer::SignatureMark* marks, uint32_t count)
{
    marks_ = {};
    marks_.sector_size = disk_->sector_size;
    marks_.stride = (piece_sectors() + 63) / 64 + 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t delta = 0;
        const sector_marks::row r = compare_of(marks[i], disk_->sector_size, delta);
        auto row = std::find(marks_.rows.begin(), marks_.rows.end(), r);
        if (row == marks_.rows.end())
            row = marks_.rows.insert(row, r);
        const sector_marks::use u{uint32_t(row - marks_.rows.begin()), delta};
        if (std::find(marks_.uses.begin(), marks_.uses.end(), u) == marks_.uses.end())
            marks_.uses.push_back(u);
    }
    return marks_.rows.size() <= sector_marks::most_rows && marks_.rows.size() * marks_.stride <= note_words;
}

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
