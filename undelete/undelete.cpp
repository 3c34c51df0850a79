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
// Quick mode reads the test sectors of candidates that lie close together (the two heads
// of a 16-head cylinder, 63 sectors apart, and a 1 MiB mark near them) in one span of at
// most this size: a read costs the disk (or a system call over a file) far more than the
// sectors between them add.
constexpr uint32_t span_bytes = 256u << 10;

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

// Quick mode's view of one candidate: the sectors its tests ask for, from the span the
// search holds (the sectors from `held_first` to below `held_end`, at `held`) where it
// holds them, else read from the disk 4 KiB at a time (sector 0 to 7, 16 to 23, 128 to
// 135 for the kinds of today), each once.
class candidate_view : public resizer::SignatureView {
public:
    candidate_view(stddisk* disk, uint32_t lba, const uint8_t* held = nullptr, uint64_t held_first = 0,
                   uint64_t held_end = 0)
        : SignatureView(disk->sector_size), disk_(disk), lba_(lba),
          per_piece_(std::max<uint32_t>(1, piece_bytes / disk->sector_size)), held_(held), held_first_(held_first),
          held_end_(held_end)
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
        if (held_ && lba >= held_first_ && lba < held_end_)
            return held_ + size_t(lba - held_first_) * SectorSize();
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
    const uint8_t* held_;
    uint64_t held_first_, held_end_;
};

uint32_t last_error() { return uint32_t(query_value(ATTR_LAST_ERROR)); }

// A volume's label as its record keeps it (NTFS in UTF-16LE, the others as bytes of their
// own code page, each ending in a NUL), in UTF-8 for NTFS and as it stands otherwise.
std::string label_of(const char* raw, uint32_t kind)
{
    constexpr size_t size = 64; // the record's label field
    if (!raw)
        return {};
    if (kind != FS_NTFS)
        return std::string(raw, strnlen(raw, size));
    std::string out;
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint32_t u = uint8_t(raw[i]) | uint32_t(uint8_t(raw[i + 1])) << 8;
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < size) {
            uint32_t low = uint8_t(raw[i + 2]) | uint32_t(uint8_t(raw[i + 3])) << 8;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (u == 0)
            break;
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | u >> 6);
            out += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xF0 | u >> 18);
            out += char(0x80 | ((u >> 12) & 0x3F));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// One past the last sector of a find's volume (of its length where the probe gave no size).
uint64_t volume_end(const found_partition& f) { return uint64_t(f.start) + (f.fs_sectors ? f.fs_sectors : f.length); }

// True when sector `lba` of the disk holds an extended boot record with an entry that
// names a data partition at `start`: a record of the chain the disk had.
bool record_names(stddisk* d, uint32_t lba, uint32_t start)
{
    const uint32_t size = d->sector_size;
    if (size < 512 || lba > d->last_sector)
        return false;
    std::unique_ptr<uint8_t, void (*)(void*)> buf(
        static_cast<uint8_t*>(std::aligned_alloc(std::max<uint32_t>(size, 4096), std::max<uint32_t>(size, 4096))),
        std::free);
    uint32_t done = 0;
    if (!buf || !d->sector_io(DISK_OP_READ, lba, buf.get(), 1, done) || done != 1)
        return false;
    const uint8_t* s = buf.get();
    if (s[510] != 0x55 || s[511] != 0xAA)
        return false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t* e = s + 446 + 16 * i;
        uint32_t rel = uint32_t(e[8]) | uint32_t(e[9]) << 8 | uint32_t(e[10]) << 16 | uint32_t(e[11]) << 24;
        if (e[4] != 0 && !is_extended_type(e[4]) && rel == start - lba)
            return true;
    }
    return false;
}

// True when the find at a 1 MiB boundary lies as partitioners lay out a logical
// partition: exactly that 1 MiB lies free before it, where its record would stand (the
// item before it, a partition, a table or another find at a 1 MiB boundary rounded to
// 1 MiB, ends there). A primary partition may follow a gap of 1 MiB as well: the pattern
// only chooses which finds become logicals where the master table cannot hold them all.
bool gap_says_logical(stddisk* d, const std::vector<found_partition>& finds, const found_partition& f,
                      uint32_t unit)
{
    if (!d || !unit || f.start < unit || f.start % unit != 0)
        return false;
    const uint32_t table = f.start - unit;
    uint64_t before = 0; // one past the end of the item before the find
    bool aligned = true; // that item is laid out on 1 MiB
    for (holder* h = d->holders.first; h; h = h->next)
        if (!h->is_free() && !h->marked_removed() && h->end_sector() < f.start &&
            uint64_t(h->end_sector()) + 1 > before) {
            before = uint64_t(h->end_sector()) + 1;
            aligned = h->is_table() || h->start % unit == 0;
        }
    for (const found_partition& g : finds) {
        uint64_t end = (volume_end(g) + unit - 1) / unit * unit;
        if (g.disk == f.disk && g.start < f.start && volume_end(g) <= f.start && end > before) {
            before = end;
            aligned = g.start % unit == 0;
        }
    }
    return aligned && (before == table || before == uint64_t(table) + 1);
}

// Where the record of a logical partition at `start` would stand on the disk: 1 MiB
// before it at a 1 MiB boundary, else at its cylinder's start. False when nowhere.
bool record_place(stddisk* d, uint32_t start, uint32_t& table)
{
    uint32_t unit = sectors_per_mib(d);
    if (unit && start % unit == 0 && start >= unit) {
        table = start - unit;
        return true;
    }
    table = start;
    return d->geometry.sector && align_lba(CHS_PREV_CYLINDER_START, table, d->geometry) && table < start;
}

// Where the free entries of a disk's master table cannot hold every find that would be a
// primary partition (with one entry for the extended partition when logicals need one),
// the finds that lie as logicals lie (1 MiB free before them) become logicals, then the
// last finds on the disk that may be logicals, so that no find is refused for want of an
// entry while a logical can hold it. Where the entries suffice, nothing changes: a find
// stays the primary a free entry can hold unless the disk proved it a logical. A find
// overlapping one applied before it is not counted: it will be in conflict whatever it is.
void fit_primaries(std::vector<found_partition>& finds, const std::vector<size_t>& order)
{
    std::vector<uint32_t> disks;
    for (const found_partition& f : finds)
        if (std::find(disks.begin(), disks.end(), f.disk) == disks.end())
            disks.push_back(f.disk);
    for (uint32_t disk : disks) {
        stddisk* d = find_disk_by_number(disk);
        table_holder* root = d ? d->root_table() : nullptr;
        table_entry* e = root ? root->entries() : nullptr;
        if (!e)
            continue;
        int free_entries = 0;
        bool extended = false;
        for (int i = 0; i < 4; ++i) {
            if (e[i].empty() || (e[i].child && e[i].child->marked_removed()))
                ++free_entries;
            else if (is_extended_type(e[i].type()))
                extended = true;
        }
        std::vector<found_partition*> applied;
        for (size_t i : order) {
            found_partition& f = finds[i];
            if (f.disk != disk || f.state != FIND_NEW || (!f.primary_ok && !f.logical_ok))
                continue;
            bool overlaps = false;
            for (const found_partition* g : applied)
                overlaps = overlaps || (f.start < uint64_t(g->start) + g->length && g->start < uint64_t(f.start) + f.length);
            if (!overlaps)
                applied.push_back(&f);
        }
        auto entries_needed = [&] {
            int primaries = 0;
            bool logicals = false;
            for (const found_partition* f : applied)
                f->primary ? ++primaries : logicals = true;
            return primaries + (logicals && !extended ? 1 : 0);
        };
        // The finds laid out as logicals are the first to become logicals; the old
        // chain's records are gone, or the finds would be logicals already.
        const uint32_t unit = sectors_per_mib(d);
        if (entries_needed() > free_entries)
            for (found_partition* f : applied) {
                uint32_t table = 0;
                if (f->primary && f->logical_ok && record_place(d, f->start, table) &&
                    gap_says_logical(d, finds, *f, unit))
                    f->primary = 0;
            }
        while (entries_needed() > free_entries) {
            found_partition* last = nullptr;
            for (found_partition* f : applied) {
                uint32_t table = 0;
                if (!f->primary || !f->logical_ok || !record_place(d, f->start, table) || (last && last->start > f->start))
                    continue;
                // Its record must not fall inside another volume that comes back.
                bool inside = false;
                for (const found_partition* g : applied)
                    inside = inside || (g != f && table >= g->start && table < volume_end(*g));
                if (!inside)
                    last = f;
            }
            if (!last)
                break;
            last->primary = 0;
        }
        // A lone logical would need an extended partition of its own, an entry as a
        // primary takes: it comes back as the primary the free entry holds.
        if (!extended) {
            std::vector<found_partition*> logicals;
            for (found_partition* f : applied)
                if (!f->primary)
                    logicals.push_back(f);
            if (logicals.size() == 1 && logicals[0]->primary_ok)
                logicals[0]->primary = 1;
        }
    }
}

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
    if (disk_ && filtering()) {
        if (int (*marks)(resizer::SignatureMark*, uint32_t) = get_fs_engine_link().volume_marks) {
            resizer::SignatureMark found[sector_marks::most_rows];
            int count = marks(found, sector_marks::most_rows);
            marks_known_ = count >= 0 && compile_marks(found, uint32_t(std::max(count, 0)));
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
    if (!zeros_fail_ || lba + span > uint64_t(disk_->last_sector) + 1)
        return false;
    if (lba < run_first_ || lba >= run_end_) {
        uint64_t end = 0;
        run_zeros_ = disk_->zero_run(uint32_t(lba), end);
        run_first_ = lba;
        run_end_ = std::max(end, lba + 1);
    }
    return run_zeros_ && lba + span <= run_end_;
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
    span_first_ = span_end_ = span_refused_end_ = 0;
}

void undelete_class::copy_buffer::operator()(uint8_t* p) const { std::free(p); }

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

// Quick mode: holds in the span the sectors the tests of candidate `b` look at (the `look`
// sectors from it, up to the disk's end), read together with those of the candidates
// after it that fit. The span is read straight from the device, with no retry and no
// question, so that no sector a test would not have read is ever asked about; where that
// fails (or the disk has no such read, or the overlay redirects sector 0) the candidates
// read their own sectors through the disk's sector I/O, as they would without the span.
void undelete_class::hold_span(uint32_t b, uint32_t look)
{
    const uint32_t size = disk_->sector_size;
    const uint64_t limit = uint64_t(disk_->last_sector) + 1, need = std::min<uint64_t>(uint64_t(b) + look, limit);
    if ((b >= span_first_ && need <= span_end_) || b < span_refused_end_)
        return;
    span_end_ = 0;
    const uint64_t most = span_bytes / size;
    if (size > 4096 || look > most || !disk_->concurrent_reads() || (b == 0 && disk_->overlay_active()))
        return;
    if (!span_) {
        span_.reset(static_cast<uint8_t*>(std::aligned_alloc(std::max<uint32_t>(size, 4096), span_bytes)));
        if (!span_)
            return;
    }
    // The candidates after `b` whose tests end inside the most one read takes.
    uint64_t end = need;
    region_cursors ahead = cursors_;
    ahead.advance(b, false);
    for (uint32_t c = ahead.candidate(); c != none; c = ahead.candidate()) {
        const uint64_t c_end = std::min<uint64_t>(uint64_t(c) + look, limit);
        if (c_end - b > most)
            break;
        end = c_end;
        ahead.advance(c, false);
    }
    if (!disk_->read_concurrently(b, span_.get(), uint32_t(end - b))) {
        span_refused_end_ = end;
        return;
    }
    disk_->sectors_read += uint32_t(end - b);
    disk_->window_read += uint32_t(end - b);
    span_first_ = b;
    span_end_ = end;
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
        hold_span(b, look);
        candidate_view view(disk_, b, span_.get(), span_first_, span_end_);
        if (may_begin(view)) {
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
        span_.reset();
    }
    // The engine may have read its disks anew since the last step (a stopped search
    // ends later): the disk is looked up again, never used through the old pointer.
    if (stddisk* d = disk_ ? find_disk_by_number(disk_number_) : nullptr)
        advise_reads(d, false);
    fit_primaries(finds, application_order());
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

// The engine's probe of sector `b` of region `r`, and the find it makes.
void undelete_class::probe(const free_region& r, uint32_t b)
{
    ++probes_;
    execute_command(ATTR_TARGET_DISK, r.disk);
    execute_command(ATTR_START_SECTOR, b);
    uint32_t error = last_error();
    bool hit = error == 0 && query_value(ATTR_FS_KIND) != 0;
    if (!hit && error == ERR_NO_PLACEMENT && query_value(ATTR_FS_KIND) != 0) {
        // A volume where no partition fits (the master table is full and it lies outside
        // the extended partition): reported, so the user knows of it, but never applied.
        found_partition f;
        f.disk = r.disk;
        f.start = b;
        f.length = uint32_t(query_value(ATTR_LENGTH));
        f.primary_ok = f.logical_ok = 0;
        describe_volume(f);
        f.state = FIND_CONFLICT;
        f.refusal = REFUSED_PLACEMENT;
        f.refusal_error = ERR_NO_PLACEMENT;
        execute_command(ATTR_LAST_ERROR, 0);
        finds.push_back(f);
        onPartitionFound(f);
    }
    if (hit) {
        int g = cursors_.producer(b);
        uint32_t length = uint32_t(query_value(ATTR_LENGTH));
        // The find names the disk that was probed, whatever disk is selected meanwhile.
        found_partition f = build_find(g, r.disk, b, length);
        finds.push_back(f);
        onPartitionFound(f);
        return;
    }
    probe_lost_start(r, b);
}

// A backup boot sector is never a volume's start. Where the recognisers met one at `b`
// whose volume has lost its first sector, the volume is probed at its own start, which
// the backup names; it is a find only when it checks out from there.
void undelete_class::probe_lost_start(const free_region& r, uint32_t b)
{
    const auto& link = get_fs_engine_link();
    const uint32_t start = link.lost_start_named_at && disk_ ? link.lost_start_named_at(disk_, b) : none;
    if (start == none || start >= b)
        return;
    for (const found_partition& f : finds)
        if (f.disk == r.disk && f.start == start)
            return;
    ++probes_;
    execute_command(ATTR_TARGET_DISK, r.disk);
    execute_command(ATTR_START_SECTOR, start);
    bool hit = last_error() == 0 && query_value(ATTR_FS_KIND) != 0 && query_value(ATTR_CHECK_ERROR_CODE) == 0;
    if (!hit) {
        execute_command(ATTR_LAST_ERROR, 0);
        return;
    }
    found_partition f = build_find(cursors_.producer(start), r.disk, start, uint32_t(query_value(ATTR_LENGTH)));
    finds.push_back(f);
    onPartitionFound(f);
}

found_partition undelete_class::build_find(int geometry, uint32_t disk, uint32_t start, uint32_t length)
{
    found_partition f;
    f.disk = disk;
    f.start = start;
    f.length = length;
    execute_command(ATTR_CREATE_MODE, 2);
    if (query_value(ATTR_EDIT_PLACEMENT_FIXED) != 0) {
        if (query_value(ATTR_PRIMARY) != 0)
            f.logical_ok = 0;
        else
            f.primary_ok = 0;
    }
    execute_command(ATTR_CREATE_MODE, 1);
    // A file system at a cylinder start is restored as a primary partition, one a track
    // later as a logical one, unless the engine rules that placement out. On disks
    // aligned to 1 MiB both start on 1 MiB boundaries: there only a record of the old
    // chain that names the find tells a logical partition, and anything else is a
    // primary one wherever the engine allows one (inside an extended partition it does
    // not). A free MiB before the find proves nothing: partitioners leave one before a
    // primary as well.
    stddisk* d = find_disk_by_number(disk);
    uint32_t unit = sectors_per_mib(d);
    bool primary_place = unit && start % unit == 0 ? !(start >= unit && record_names(d, start - unit, start))
                                                   : cursors_.at_cylinder_start(geometry);
    f.primary = primary_place ? f.primary_ok : (f.logical_ok == 0 ? 1 : 0);
    describe_volume(f);
    execute_command(ATTR_LAST_ERROR, 0);
    return f;
}

void undelete_class::describe_volume(found_partition& f)
{
    f.kind = uint32_t(query_value(ATTR_FS_KIND));
    f.fs_sectors = uint32_t(query_value(ATTR_FS_SECTORS));
    f.type = uint8_t(query_value(ATTR_PART_TYPE));
    f.label = label_of(reinterpret_cast<const char*>(query_value(ATTR_VOLUME_LABEL)), f.kind);
    f.check_error = uint32_t(query_value(ATTR_CHECK_ERROR_CODE));
}

// Opens a create edit that places the find where it was found, as the wizard restores it.
void undelete_class::begin_placement(const found_partition& f)
{
    execute_command(ATTR_DISK_NUMBER, f.disk);
    execute_command(ATTR_BEGIN_CREATE, 0);
    execute_command(ATTR_CREATE_MODE, 1);
    execute_command(ATTR_PRIMARY, f.primary);
    if (f.clipped)
        execute_command(ATTR_LENGTH, f.length);
    execute_command(ATTR_START_SECTOR, f.start);
}

// True when the extended boot record the engine would write for the find lies inside the
// volume of another find on its disk that the find does not overlap itself: a volume in
// conflict, not restored now, that the user may still want back. Its data is never
// written over; the find is not applied instead. A find that overlaps the other volume
// has claimed that range already.
bool undelete_class::table_inside_other_find(const found_partition& f)
{
    begin_placement(f);
    bool inside = false;
    if (last_error() == 0) {
        bool logical = !f.primary || query_value(ATTR_EDIT_PLACEMENT_FIXED) != 0;
        uint64_t table = query_value(ATTR_EDIT_NEW_START);
        bool logical_now = query_value(ATTR_PRIMARY) == 0;
        if (last_error() == 0 && logical && logical_now && table < f.start) {
            uint64_t own_end = uint64_t(f.start) + f.length;
            for (const found_partition& g : finds) {
                if (&g == &f || g.disk != f.disk || g.state == FIND_APPLIED)
                    continue;
                uint64_t g_end = uint64_t(g.start) + (g.fs_sectors ? g.fs_sectors : g.length);
                bool overlaps = g.start < own_end && f.start < g_end;
                if (!overlaps && table >= g.start && table < g_end)
                    inside = true;
            }
        }
    }
    execute_command(ATTR_END_EDIT, 0);
    execute_command(ATTR_LAST_ERROR, 0);
    return inside;
}

bool undelete_class::apply_find(found_partition& f)
{
    if (table_inside_other_find(f)) {
        f.refusal = REFUSED_TABLE_IN_FIND;
        f.refusal_error = ERR_NO_PLACEMENT;
        execute_command(ATTR_LAST_ERROR, ERR_NO_PLACEMENT);
        return false;
    }
    execute_command(ATTR_NO_JOURNAL, 0);
    execute_command(ATTR_STEP_MARK, 0);
    begin_placement(f);
    uint32_t error = last_error();
    if (error) {
        // Nothing was placed: the step goes from the journal, the find stays as it was.
        execute_command(ATTR_END_EDIT, 0);
        execute_command(ATTR_NO_JOURNAL, 1);
        undo_redo(0, 0, 0);
        drop_undone();
        execute_command(ATTR_LAST_ERROR, error);
        return false;
    }
    execute_command(ATTR_NO_JOURNAL, 1);
    f.state = FIND_APPLIED;
    return true;
}

void undelete_class::undo_applied_finds()
{
    for (found_partition& f : finds)
        if (f.state == FIND_APPLIED)
            undo_redo(0, 0, 0);
    for (found_partition& f : finds) {
        f.state = FIND_NEW;
        f.refusal = REFUSED_NONE;
        f.refusal_error = 0;
    }
    if (!finds.empty()) {
        execute_command(ATTR_NO_JOURNAL, 0);
        execute_command(ATTR_PART_NUMBER, 0);
        execute_command(ATTR_NO_JOURNAL, 1);
    }
}

// A find's length is its volume rounded up to the disk's alignment, clipped to the gap it
// lies in. Two deleted neighbours share one gap: where the first volume ends before the
// second begins but its rounding reaches past that start, the first would take the
// second's place. Its length then ends before the nearest later find on its disk that
// begins after the volume's own end: before the find itself, or for a logical find
// before the place its extended boot record takes (1 MiB before it, or its
// cylinder's start). A find that begins inside the volume is no neighbour: it overlaps
// the volume itself and stays a conflict.
void undelete_class::clip_to_later_finds()
{
    for (found_partition& f : finds) {
        if (f.fs_sectors == 0 || f.fs_sectors > f.length)
            continue;
        uint64_t volume_end = uint64_t(f.start) + f.fs_sectors;
        uint64_t limit = uint64_t(f.start) + f.length;
        for (const found_partition& g : finds) {
            if (g.disk != f.disk || g.start < volume_end || g.start >= limit)
                continue;
            uint64_t before = g.start;
            if (!g.primary) {
                // The lowest place the engine may give the record that still leaves the
                // volume whole.
                execute_command(ATTR_DISK_NUMBER, g.disk);
                chs_address geometry{uint8_t(query_value(ATTR_DISK_SECTORS_PER_TRACK)),
                                     uint8_t(query_value(ATTR_DISK_MAX_HEAD)), 0xFFFFFFFF};
                uint64_t lowest = g.start;
                uint32_t cylinder = g.start;
                if (geometry.sector && align_lba(CHS_PREV_CYLINDER_START, cylinder, geometry) &&
                    cylinder >= volume_end)
                    lowest = cylinder;
                uint32_t unit = sectors_per_mib(find_disk_by_number(g.disk));
                if (unit && g.start % unit == 0 && g.start >= volume_end + unit)
                    lowest = std::min<uint64_t>(lowest, g.start - unit);
                before = lowest;
            }
            limit = std::min(limit, before);
        }
        if (limit < uint64_t(f.start) + f.length) {
            f.length = uint32_t(limit - f.start);
            f.clipped = 1;
        }
    }
    execute_command(ATTR_LAST_ERROR, 0);
}

// The order in which the finds are applied: the finds whose volumes passed their quick
// check first, in the order found, then the others. Where two finds overlap, the one
// applied first wins: a damaged volume (or a stray copy of a volume's first sectors)
// never takes the place of a sound one.
std::vector<size_t> undelete_class::application_order() const
{
    std::vector<size_t> order;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < finds.size(); ++i)
            if ((finds[i].check_error != 0) == (pass == 1))
                order.push_back(i);
    return order;
}

bool undelete_class::apply_all_finds()
{
    bool result = true;
    std::vector<size_t> order = application_order();
    for (size_t k = 0; k < order.size(); ++k) {
        found_partition& f = finds[order[k]];
        if (f.state == FIND_NEW && !apply_find(f)) {
            // A find the engine cannot place where it is counts as one in conflict.
            f.state = FIND_CONFLICT;
            if (f.refusal == REFUSED_NONE) {
                f.refusal = REFUSED_PLACEMENT;
                f.refusal_error = last_error();
            }
            result = false;
        }
        // A find reported as one that cannot be placed is a conflict of its own.
        if (f.state == FIND_CONFLICT)
            result = false;
        execute_command(ATTR_BEGIN_CREATE, 0);
        execute_command(ATTR_CREATE_MODE, 2);
        for (size_t m = k + 1; m < order.size(); ++m) {
            found_partition& g = finds[order[m]];
            if (g.state == FIND_CONFLICT)
                result = false;
            if (g.state != FIND_NEW)
                continue;
            execute_command(ATTR_TARGET_DISK, g.disk);
            // Checked as it would be restored: a logical find is no conflict merely
            // because the master table has no primary slot left.
            execute_command(ATTR_PRIMARY, g.primary);
            execute_command(ATTR_START_SECTOR, g.start);
            execute_command(ATTR_LENGTH, g.length);
            if (uint32_t error = last_error()) {
                g.state = FIND_CONFLICT;
                g.refusal = REFUSED_CONFLICT;
                g.refusal_error = error;
                result = false;
            }
            execute_command(ATTR_LENGTH, 0);
        }
        execute_command(ATTR_END_EDIT, 0);
    }
    return result;
}
