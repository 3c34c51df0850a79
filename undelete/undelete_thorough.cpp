// Thorough mode's candidate reads and tests: the disk read straight through in chunks,
// a piece at a time by the reader's threads, each sector tested where the marks stand.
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

} // namespace

uint32_t undelete_class::piece_sectors() const
{
    return std::max(chunk_piece_bytes / disk_->sector_size, 1u);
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
