// The sizes the search reads and tests the disk in, shared by its steps.
#pragma once

#include <chrono>
#include <cstdint>

#include "undelete/undelete.h"

namespace undelete_sizes {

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

} // namespace undelete_sizes
