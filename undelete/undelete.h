// The deleted-partition search: walks unallocated regions, asks the disk engine at each
// candidate sector whether a file system begins there, and reports every hit. Finds
// become pending restore operations of the engine, one undo step each, and can be
// applied all at once with a pairwise conflict check.
//
// The search runs as chores of an event loop, a small piece of work per chore, so the
// loop keeps turning between steps. Quick mode looks at the first sectors of head 0 and
// head 1 of every cylinder under three geometries (the disk's own, 255 and 16 heads at
// 63 sectors), thorough mode at every sector.
//
// Before a sector goes to the engine's probe, the file-system engine's cheap signature
// tests look at its first bytes in memory; only a sector where some kind's marks stand
// is probed, so the finds are those of probing every sector. Thorough mode tests each
// region in 1 MiB chunks, aligned (one chunk a step, then one probe a step for the
// sectors that passed), read ahead of the tests by a reader thread where the disk allows
// reads beside its other calls, which also notes where the marks stand in each piece it
// read; what that thread could not give is read again through the disk's sector I/O on
// the search's thread, which asks the I/O-error question. Quick mode reads the sectors
// each candidate's tests look at and no more, a bounded batch of candidates a step: read
// ahead of the tests by threads of their own, straight from the device, where it allows
// that read, else (and where that read failed) through the sector I/O, 4 KiB at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/chs.h"
#include "resizer/generic/signature.h"
#include "undelete/batch_reader.h"
#include "undelete/chore.h"
#include "undelete/piece_reader.h"

class stddisk;

// The sectors a quick candidate's tests find already read: up to four ranges, each from
// `first` up to `end` at `bytes`.
struct candidate_ranges {
    struct range {
        uint64_t first = 0, end = 0;
        const uint8_t* bytes = nullptr;
    };
    range r[4];
    uint32_t count = 0;
};

// The marks without which no kind's test passes, as thorough mode looks for them: each
// distinct masked compare of a word of a sector (a row), and for each mark the row and
// how many sectors past the place its word lies (a use). The notes of a piece hold a row
// of hits for each row, one bit a sector of the piece, `stride` words apart; a place
// goes on to its tests where the row of one of its uses holds that many sectors on.
struct sector_marks {
    static constexpr uint32_t most_rows = 32;
    struct row {
        uint32_t at, value, mask; // the word at byte `at` of a sector, masked, equals `value`
        bool operator==(const row&) const = default;
    };
    struct use {
        uint32_t row, delta;
        bool operator==(const use&) const = default;
    };
    std::vector<row> rows;
    std::vector<use> uses;
    uint32_t sector_size = 0;
    uint32_t stride = 0;
};

struct free_region {
    uint32_t disk = 0;
    uint32_t start = 0;
    uint32_t length = 0;
};

enum find_state : uint32_t { FIND_NEW = 0, FIND_APPLIED = 1, FIND_CONFLICT = 2 };

// Why a find was not applied.
enum find_refusal : uint32_t {
    REFUSED_NONE = 0,
    REFUSED_CONFLICT = 1,  // it overlaps a find applied before it
    REFUSED_PLACEMENT = 2, // the engine could not place it where it lies
    REFUSED_TABLE_IN_FIND = 3, // its extended boot record would lie inside another find
};

struct found_partition {
    uint32_t disk = 0; // the disk the probe looked at
    uint32_t start = 0;
    uint32_t length = 0;
    uint8_t primary = 0;
    uint8_t primary_ok = 1;
    uint8_t logical_ok = 1;
    uint32_t state = FIND_NEW;
    // What the probe recognised, so that a caller needs no second probe: the file-system
    // kind, the partition type it would be restored with, its label, and the code of the
    // quick check's error record (0 when the volume passed it). The label is UTF-8 for
    // NTFS, in the volume's own code page for the others.
    uint32_t kind = 0;
    uint8_t type = 0;
    std::string label;
    uint32_t check_error = 0;
    // Why the find is in conflict (`find_refusal`), with the engine's error code.
    uint32_t refusal = REFUSED_NONE;
    uint32_t refusal_error = 0;
    // The volume's own size (0 where the probe gave none), and whether `length` was cut
    // back to the start of a later find: the rounding to the disk's alignment would have
    // reached into it. A cut length is handed to the engine when the find is applied.
    uint32_t fs_sectors = 0;
    uint8_t clipped = 0;
};

// What shows the search's progress.
class search_progress {
public:
    virtual ~search_progress() = default;
    virtual void setTotal(uint32_t total) = 0;
    virtual void setProgress(uint32_t done) = 0;
};

// The candidates of one region under the three geometries, and in quick mode also the
// 1 MiB boundaries (every 2048th sector of 512 bytes, every 256th of 4096), where
// today's partitioning tools start partitions. Every number is in the disk's own sectors.
class region_cursors {
public:
    static constexpr uint32_t none = 0xFFFFFFFF;
    // The own geometry is {sectors per track, highest head}; a region of length 0 has no
    // candidate, and a region is cut at the last 32-bit sector. `sector_size` is the
    // disk's, in bytes.
    void init(const free_region& region, uint8_t sectors_per_track, uint8_t highest_head, bool thorough,
              uint32_t sector_size = 512);
    // The smallest candidate inside the region, or `none` when the region is done.
    uint32_t candidate() const;
    // The geometry (0 own, 1 255 heads, 2 16 heads, 3 the 1 MiB boundaries) whose cursor
    // gives `lba`, first in that order; -1 when none.
    int producer(uint32_t lba) const;
    // True when that geometry's cursor stands at sector 1 of head 0.
    bool at_cylinder_start(int geometry) const;
    // Moves on every cursor whose candidate is `lba`.
    void advance(uint32_t lba, bool thorough);
    // Thorough mode: every cursor to `lba`, which becomes the candidate.
    void seek(uint32_t lba);
    // Quick mode: past every candidate below `lba`, where advancing over each of them
    // one by one would have brought the cursors.
    void skip_to(uint32_t lba);

private:
    uint32_t candidate_of(int g) const;
    chs_address limit_[3];
    chs_address cursor_[3];
    uint64_t mib_ = 0; // the next 1 MiB boundary (quick mode); past the end when none
    uint32_t mib_sectors_ = 2048; // sectors in 1 MiB
    uint64_t end_ = 0; // one past the region's last sector
    uint32_t start_ = 0;
};

class undelete_class : public chore_target {
public:
    undelete_class();
    ~undelete_class() override;
    undelete_class(const undelete_class&) = delete;
    undelete_class& operator=(const undelete_class&) = delete;

    virtual search_progress* getProgressTarget() { return nullptr; }
    virtual void onPartitionFound(const found_partition&) {}
    virtual void onSearchStart() {}
    virtual void onSearchFinished() {}

    // The loop the chores are registered with (it outlives the search).
    void set_loop(chore_loop* loop) { loop_ = loop; }

    void start_search(chore_target* target, uint32_t message);
    void restart_search(chore_target* target, uint32_t message);
    void stop_search();
    void search_step(chore_target* target, uint32_t message);
    // False (the find stays as it was, nothing left in the journal) when the engine could
    // not place the partition.
    bool apply_find(found_partition& find);
    void undo_applied_finds();
    bool apply_all_finds();

    // By default the chore message runs the next step.
    void on_chore(uint32_t message) override { search_step(this, message); }

    bool searching() const { return searching_; }
    bool chore_pending() const { return chore_ != nullptr; }
    uint64_t covered() const { return covered_; }
    uint64_t total_region_sectors() const;
    // Candidates handed to the engine's probe, and candidates whose first bytes were
    // tested (every candidate when each one is probed).
    uint64_t probes() const { return probes_; }
    uint64_t tested() const { return tested_; }
    // The quick search's reads ahead made with the kernel's asynchronous I/O, and their
    // bytes, since the search started: the process's own read counts leave them out.
    uint64_t direct_reads() const { return direct_reads_; }
    uint64_t direct_bytes() const { return direct_bytes_; }
    // Logs those reads into `log` (null: no log), as batch_reader::log_reads_into.
    void log_direct_reads(std::vector<batch_reader::read_span>* log) { direct_log_ = log; }

    uint32_t thorough = 0;
    // Hands every candidate to the engine's probe, as the search did before the cheap
    // tests; also the way when the file-system engine offers no tests.
    uint32_t probe_every_candidate = 0;
    std::vector<free_region> regions;
    std::vector<found_partition> finds;

private:
    void init_region_cursors();
    void request(chore_target* target, uint32_t message);
    void finish();
    void next_region();
    void register_step(chore_target* target, uint32_t message);
    void describe_volume(found_partition& find);
    found_partition build_find(int geometry, uint32_t disk, uint32_t start, uint32_t length);
    std::vector<size_t> application_order() const;
    void decide_primaries();
    void clip_to_later_finds();
    void begin_placement(const found_partition& find);
    bool table_inside_other_find(const found_partition& find);
    uint32_t progress_shift() const;
    void probe(const free_region& r, uint32_t b);
    void probe_lost_start(const free_region& r, uint32_t b);
    bool filtering() const;
    void quick_batch(const free_region& r);
    void chunk_step(const free_region& r);
    void test_sectors(const piece_reader::piece& a, const piece_reader::piece* b, uint32_t from, uint32_t to);
    bool compile_marks(const resizer::SignatureMark* marks, uint32_t count);
    void plan_chunks();
    piece_reader::piece& piece_at(size_t i);
    void drop_pieces_before(uint64_t lba);
    void end_reading();
    uint32_t piece_sectors() const;
    bool read_window(uint32_t first, uint32_t count, uint8_t* into);
    uint32_t lookahead_sectors() const;
    void advise_reads(stddisk* d, bool searching) const;
    bool fails_unread(uint64_t lba, uint64_t span);
    bool zeros_cover(uint64_t lba, uint64_t span, uint64_t& first, uint64_t& end, bool& zeros);
    void plan_test_reads();
    void plan_candidate(uint32_t c);
    uint32_t held_test_sectors(uint32_t b, candidate_ranges& held);
    void release_test_pieces(uint32_t pieces);

    chore_loop* loop_ = nullptr;
    uint8_t start_requested_ = 0, resume_requested_ = 0, stop_requested_ = 0;
    size_t current_ = 0; // the current region; past the end when none is left
    region_cursors cursors_;
    bool searching_ = false;
    uint64_t covered_ = 0;
    uint64_t finished_regions_ = 0; // sectors of the regions already done
    uint64_t probes_ = 0;
    uint64_t tested_ = 0;
    void* chore_ = nullptr;

    // Thorough mode's reading of the current region. The chunks are planned ahead of
    // the tests: each either fails unread (its sectors and all their tests look at read
    // as zeros) or has its pieces asked of the reader, with the piece after it that the
    // tests of its last sectors look into, as slots of the ring come free. A sector is
    // tested in its piece and the next one. Sectors that passed the tests wait in
    // `passed_` for their probes.
    struct chunk_plan {
        uint64_t first, end;
        bool unread;
    };
    std::unique_ptr<piece_reader> reader_;
    bool reading_ = false;       // the reader reads the current region
    bool no_ring_ = false;       // the ring could not be had: every sector goes to the probe
    std::deque<chunk_plan> plans_;
    uint64_t plan_next_ = 0;     // the first sector of the region not planned yet
    uint64_t asked_end_ = 0;     // one past the last sector asked of the reader
    // Quick mode's reads ahead: the sectors the tests of the candidates after the search's
    // place look at (`test_pieces_`, from the marks: a place's first 4 KiB where a mark
    // lies in it, where the tests also read the sectors beside it, else 1 KiB from the
    // mark's 512 bytes on), asked of `quick_reader_` candidate by candidate as the cursor
    // `ahead_` walks on, so that its threads read them while the search tests. Each
    // plan names a candidate and how many pieces of the ring are its.
    struct quick_plan {
        uint32_t lba, pieces;
    };
    struct test_piece {
        uint32_t offset, bytes; // from the place's start
    };
    std::vector<test_piece> test_pieces_;
    std::unique_ptr<piece_reader> quick_reader_;
    std::unique_ptr<batch_reader> batch_; // preferred: the reads under way from this thread
    bool batching_ = false;               // the batch reader reads the current region
    uint64_t direct_reads_ = 0, direct_bytes_ = 0;
    std::vector<batch_reader::read_span>* direct_log_ = nullptr;
    std::deque<quick_plan> quick_plans_;
    region_cursors ahead_;
    bool ahead_valid_ = false;
    bool quick_reading_ = false; // the reader reads the current region
    uint64_t ahead_run_first_ = 0, ahead_run_end_ = 0;
    bool ahead_run_zeros_ = false;
    stddisk* disk_ = nullptr; // the current region's disk
    uint32_t disk_number_ = 0; // its number, to find it again after a stop
    uint64_t next_lba_ = 0;   // the first sector of the region not tested yet
    uint64_t region_end_ = 0; // one past the current region's last sector
    std::vector<uint32_t> passed_;
    size_t next_passed_ = 0;
    uint64_t ahead_end_ = 0; // the end of what the disk was asked to read ahead

    // What the disk told of the run of sectors around the search's place: from
    // `run_first_` up to `run_end_` they read as zeros (`run_zeros_`) or may hold data.
    // A place whose tests would see only zeros fails them unread when zeros fail every
    // kind's test (`zeros_fail_`).
    uint64_t run_first_ = 0, run_end_ = 0;
    bool run_zeros_ = false;
    bool zeros_fail_ = false;
    // The marks without which no kind's test passes, when the kinds name them.
    sector_marks marks_;
    bool marks_known_ = false;
};
