// The failures the ReiserFS processor reports, one row each, grouped by the step that
// reports them. The texts are the ones the disk engine shows and the tests compare.
#pragma once

#include "resizer/generic/error_table.h"

namespace resizer::reiserfs_failures {

// ---- Check: the journal -----------------------------------------------------------------
RESIZER_ERROR_ROW(kJournalHeaderCorrupt, ErrUnfinishedTransactions,
                  "Journal header corrupted: the first unflushed block lies outside the journal");

// ---- Check: the tree and the block bitmap -------------------------------------------------
RESIZER_ERROR_ROW(kNoBlocksToProcess, ErrInternal, "Internal error: no blocks to process in reiserfs/fs_reis");
// Counterpart of the row above: that one reports that there was nothing to work on, this one that
// work was left over at the end.
RESIZER_ERROR_ROW(kNotAllProcessed, ErrInternal, "Internal error: not all blocks are processed in reiserfs/fs_reis");
// What the check finds damaged, and where, in the words of reiserfsck's reports: the
// code is the bitmap's or the node's, the text says which rule broke.
RESIZER_ERROR_ROW(kMetadataMarkedFree, ErrBlockBitmapCorrupted,
                  "Block bitmap corrupted: a block of the superblock, the journal or the bitmaps is marked free");
RESIZER_ERROR_ROW(kRootMarkedFree, ErrBlockBitmapCorrupted,
                  "Block bitmap corrupted: the root block of the tree is marked free");
// The dangerous direction of a mismatch: a block marked free can be handed out again, and new data
// would then overwrite a live part of the tree.
RESIZER_ERROR_ROW(kReferencedMarkedFree, ErrBlockBitmapCorrupted,
                  "Block bitmap corrupted: a block that the tree uses is marked free");
// The opposite mismatch costs space rather than data. It shares its code with the three rows
// above, so only the text tells them apart.
RESIZER_ERROR_ROW(kUnreferencedMarkedUsed, ErrBlockBitmapCorrupted,
                  "Block bitmap corrupted: a block that the tree does not use is marked used");
// From here on the code is the node's, because the fault lies in what a tree block contains and
// not in how the bitmap marks it.
RESIZER_ERROR_ROW(kPointerOutside, ErrNodeCorrupted,
                  "Node corrupted: a tree node points into the journal area or past the end of the volume");
// In a tree each block has one parent, so a second reference means two owners, and a change made
// through one would alter the other.
RESIZER_ERROR_ROW(kReferencedTwice, ErrNodeCorrupted, "Node corrupted: a block is referenced twice in the tree");
// Each item needs a 24-byte head after the 24-byte block head, so a 4096-byte block has room for
// at most (4096 - 24) / 24 = 169 heads, even before any item body.
RESIZER_ERROR_ROW(kTooManyItems, ErrNodeCorrupted,
                  "Node corrupted: a tree node holds more items than fit in its block");
RESIZER_ERROR_ROW(kUnknownLevel, ErrNodeCorrupted, "Node corrupted: a tree node has an invalid level");
// Item heads grow from the front of a leaf and item bodies from its end, so a valid leaf keeps the
// two areas apart.
RESIZER_ERROR_ROW(kItemsOverlap, ErrNodeCorrupted,
                  "Node corrupted: the items of a leaf overlap each other or its item heads");
RESIZER_ERROR_ROW(kUnknownKeyFormat, ErrNodeCorrupted,
                  "Node corrupted: an item head of a leaf has an invalid key format");
RESIZER_ERROR_ROW(kShortStatData, ErrNodeCorrupted, "Node corrupted: a stat data item of a leaf is too short");

// ---- Partition information ------------------------------------------------------------------
RESIZER_ERROR_ROW(kInvalidInfo, ErrInternal, "Internal error: invalid partition information in reiserfs/fs_reis");

// ---- Stream-out -------------------------------------------------------------------------------
RESIZER_ERROR_ROW(kUnexpectedGeometry, ErrInternal,
                  "Internal error: unexpected block size or count in reiserfs/fs_reis");

// ---- Resize and move ----------------------------------------------------------------------------
RESIZER_ERROR_ROW(kNoLayout, ErrInternal, "Internal error: no planned layout in reiserfs/fs_reis");
RESIZER_ERROR_ROW(kInvalidSafeShrink, ErrInternal,
                  "Internal error: invalid value of SafeShrinkBlocks in reiserfs/fs_reis");
RESIZER_ERROR_ROW(kRemapInvalid, ErrInternal, "Internal error: invalid block in RemapBlock in reiserfs/fs_reis");
RESIZER_ERROR_ROW(kRemapFree, ErrInternal, "Internal error: free block in RemapBlock in reiserfs/fs_reis");
RESIZER_ERROR_ROW(kCopiedInvalid, ErrInternal, "Internal error: invalid block in BlockIsCopied in reiserfs/fs_reis");
RESIZER_ERROR_ROW(kCopiedFree, ErrInternal, "Internal error: free block in BlockIsCopied in reiserfs/fs_reis");
// ErrInternal rather than ErrNodeCorrupted: the text speaks of a node that went bad during the
// work, not of one found damaged by the check.
RESIZER_ERROR_ROW(kNodeBecameCorrupted, ErrInternal, "Internal error: node became corrupted in reiserfs/fs_reis");
RESIZER_ERROR_ROW(kUsedCount, ErrInternal,
                  "Internal error: used block count precalculated incorrectly in reiserfs/fs_reis");
// A refusal, not damage or an internal error, hence the separate code. The two literals are joined
// without a separator, so the space after "stop" must stay, or the text would read "stopwould".
RESIZER_ERROR_ROW(kOverOwnBlocks, ErrResizeImpossible,
                  "Resize impossible: the volume would be rewritten over blocks it still uses, which a stop "
                  "would leave unreadable");
RESIZER_ERROR_ROW(kWrittenCount, ErrInternal,
                  "Internal error: number of copied sectors differs from counted in reiserfs/fs_reis");

} // namespace resizer::reiserfs_failures
