// The failures the FAT processors report, one row each, grouped by the step that reports
// them. The texts are the ones the disk engine shows and the tests compare; two rows with
// the same text are two failures, told apart by where they are raised.
#pragma once

#include "resizer/generic/error_table.h"

namespace resizer::fat_failures {

// ---- Check: the boot sector, the tables and the directory tree ------------------
RESIZER_ERROR_ROW(kDifferentCopies, ErrInternal, "Internal error: different FAT copies in fat/fs_fat");
RESIZER_ERROR_ROW(kFreeInQueue, ErrInternal, "Internal error: free block in directory queue in fat/fs_fat");
RESIZER_ERROR_ROW(kCycle, ErrInternal, "Internal error: cycle in internal FAT in fat/fs_fat");
RESIZER_ERROR_ROW(kFastParse, ErrInternal,
                  "Internal error: attempt to parse non-root directory in fast mode in fat/fs_fat");
RESIZER_ERROR_ROW(kZeroSize, ErrInternal, "Internal error: zero size in StoreFileSize in fat/fs_fat");
RESIZER_ERROR_ROW(kSectorSize, ErrInternal, "Internal error: invalid sector size in fat/fs_fat");
RESIZER_ERROR_ROW(kClusterSize, ErrInternal, "Internal error: invalid cluster size in fat/fs_fat");
RESIZER_ERROR_ROW(kInvalidInfo, ErrInternal, "Internal error: invalid partition information in fat/fs_fat");
// What the check finds damaged, in the words of the kind's own checker: the code of the
// table says which structure (the allocation table, a directory, a file's size), the
// text what is wrong with it and where.
RESIZER_ERROR_ROW(kCrossLinked, ErrFATCorrupted,
                  "FAT corrupted: cross-linked clusters (a cluster in the chains of two files or directories)");
RESIZER_ERROR_ROW(kFreeFirstCluster, ErrFATCorrupted, "FAT corrupted: a file or directory starts at a free cluster");
RESIZER_ERROR_ROW(kBrokenChain, ErrFATCorrupted,
                  "FAT corrupted: a broken cluster chain (a file's chain runs into a free, bad or invalid entry)");
RESIZER_ERROR_ROW(kBrokenDirectoryChain, ErrFATCorrupted,
                  "FAT corrupted: a broken cluster chain (a directory's chain runs into a free, bad or invalid entry)");
RESIZER_ERROR_ROW(kLongDirectoryChain, ErrFATCorrupted, "FAT corrupted: a directory's cluster chain is too long");
RESIZER_ERROR_ROW(kClusterOutside, ErrDirectoryCorrupted,
                  "Directory corrupted: an entry names a first cluster outside the volume");
RESIZER_ERROR_ROW(kNoDotEntries, ErrDirectoryCorrupted,
                  "Directory corrupted: a subdirectory does not begin with its \".\" and \"..\" entries");
RESIZER_ERROR_ROW(kDirectoryLength, ErrDirectoryCorrupted,
                  "Directory corrupted: a subdirectory's entry gives it a file size");
RESIZER_ERROR_ROW(kShortChain, ErrInvalidFileSize, "Invalid file size: a file is longer than its cluster chain");

// ---- FAT12/16: the kind's own reading of the volume -----------------------------
RESIZER_ERROR_ROW(kInvalidInfo16, ErrInternal, "Internal error: invalid partition information in fat/fs_fat16");
RESIZER_ERROR_ROW(kSectorMod3, ErrInternal, "Internal error: sector % 3 != 0 in UpdateBlockBitmap in fat/fs_fat16");
RESIZER_ERROR_ROW(kSizeMod3, ErrInternal, "Internal error: size % 3 != 0 in UpdateBlockBitmap in fat/fs_fat16");

// ---- FAT32: the kind's own reading of the volume --------------------------------
RESIZER_ERROR_ROW(kInvalidInfo32, ErrInternal, "Internal error: invalid partition information in fat/fs_fat32");

// ---- The compact arrays the check keeps its maps in -----------------------------
RESIZER_ERROR_ROW(kGetIndex, ErrInternal, "Internal error: invalid compact array index to get in fat/fs_fat");
RESIZER_ERROR_ROW(kGetEmpty, ErrInternal,
                  "Internal error: attempt to get element from empty compact array in fat/fs_fat");
RESIZER_ERROR_ROW(kSetIndex, ErrInternal, "Internal error: invalid compact array index to set in fat/fs_fat");
RESIZER_ERROR_ROW(kSetEmpty, ErrInternal,
                  "Internal error: attempt to set element in empty compact array in fat/fs_fat");

// ---- Format: a new volume's boot area -------------------------------------------
RESIZER_ERROR_ROW(kUnknownOs16, ErrInternal, "Internal error: unknown OS in fat/fs_fat16");
RESIZER_ERROR_ROW(kUnknownOs32, ErrInternal, "Internal error: unknown OS in fat/fs_fat32");
RESIZER_ERROR_ROW(kCountedSectors, ErrInternal,
                  "Internal error: number of copied sectors differs from counted in fat/fs_fat");

// ---- Plan: the layout of a resized, moved or copied volume ----------------------
RESIZER_ERROR_ROW(kNoPlaceToClear, ErrResizeImpossible,
                  "Resize impossible: the new tables cover more of the old volume's used clusters than it has "
                  "free clusters outside them to move them to, and it cannot read one of its tables alone "
                  "while the head of a new one stands in for it");

// ---- Copy, move and resize ------------------------------------------------------
RESIZER_ERROR_ROW(kUnchecked, ErrInternal, "Internal error: source is not fully checked in fat/fs_fat");
RESIZER_ERROR_ROW(kInvert, ErrInternal, "Internal error: unable to invert FAT in fat/fs_fat");
RESIZER_ERROR_ROW(kNoPlace, ErrInternal, "Internal error: not enough blocks on destination in fat/fs_fat");
RESIZER_ERROR_ROW(kNoRoot, ErrInternal, "Internal error: no root block in fat/fs_fat");
RESIZER_ERROR_ROW(kNotDirectory, ErrInternal,
                  "Internal error: attempt to copy non-directory as directory in fat/fs_fat");
RESIZER_ERROR_ROW(kCorrupted, ErrInternal, "Internal error: directory became corrupted in fat/fs_fat");
RESIZER_ERROR_ROW(kBadMap, ErrInternal, "Internal error: invalid value in block map in fat/fs_fat");
RESIZER_ERROR_ROW(kNoEntries, ErrInternal, "Internal error: not enough space to convert directory in fat/fs_fat");
RESIZER_ERROR_ROW(kNoLabelRoom, ErrInternal, "Internal error: not enough space to place volume label in fat/fs_fat");
RESIZER_ERROR_ROW(kUsedCount, ErrInternal, "Internal error: used block count precalculated incorrectly in fat/fs_fat");
RESIZER_ERROR_ROW(kNoRoomToKeep, ErrResizeImpossible,
                  "Resize impossible: too little room free in both places to keep the files while the tables change");
RESIZER_ERROR_ROW(kNoRoomToClear, ErrResizeImpossible,
                  "Resize impossible: too little room free in both places to keep the files while the larger tables "
                  "take the old ones' place");
RESIZER_ERROR_ROW(kMoveOverOldMetadata, ErrResizeImpossible,
                  "Resize impossible: the volume moves by less than its tables and root, which a stop while they "
                  "are written would leave unreadable in both places");
RESIZER_ERROR_ROW(kWrittenCount, ErrInternal,
                  "Internal error: number of copied sectors differs from counted in fat/fs_fat");

} // namespace resizer::fat_failures
