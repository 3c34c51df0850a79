// The failures the ext2/ext3 processor reports with records of its own (beside the engine's
// shared ones, which it names by their codes): one table, a row each, naming the record,
// its code, the step that reports it and its text. Code raises a row by its name.
//
// The rows are the kinds' common failure rows (resizer/generic/error_table.h): each an
// inline record, so that every unit sees the same one.
#pragma once

#include "resizer/generic/error_table.h"

namespace resizer::ext2 {

//   EXT2_ERROR(name, code, step, text)
#define EXT2_ERRORS(EXT2_ERROR)                                                                                  \
    /* Layout: the block lists of the metadata's files. */                                                     \
    EXT2_ERROR(kTooManyIndirect, ErrInternal, "layout",                                                         \
               "Internal error: too many indirect blocks in ext2fs/fs_ext2")                                    \
    /* Recognising the volume and mapping its blocks. */                                                        \
    EXT2_ERROR(kUnexpectedGeometry, ErrInternal, "recognise",                                                   \
               "Internal error: unexpected block size or count in ext2fs/fs_ext2")                              \
    EXT2_ERROR(kCountMismatch, ErrInternal, "recognise",                                                        \
               "Internal error: block count does not match in ext2fs/fs_ext2")                                  \
    EXT2_ERROR(kInvalidBlock1, ErrInternal, "block map",                                                        \
               "Internal error: invalid block (case 1) in ext2fs/fs_ext2")                                      \
    EXT2_ERROR(kInvalidBlock2, ErrInternal, "block map",                                                        \
               "Internal error: invalid block (case 2) in ext2fs/fs_ext2")                                      \
    EXT2_ERROR(kInvalidBlock3, ErrInternal, "block map",                                                        \
               "Internal error: invalid block (case 3) in ext2fs/fs_ext2")                                      \
    EXT2_ERROR(kInvalidBlock4, ErrInternal, "block map",                                                        \
               "Internal error: invalid block (case 4) in ext2fs/fs_ext2")                                      \
    EXT2_ERROR(kInvalidBlock5, ErrInternal, "block map",                                                        \
               "Internal error: invalid block (case 5) in ext2fs/fs_ext2")                                      \
    /* The check. */                                                                                            \
    EXT2_ERROR(kInvalidInodeNumber, ErrInternal, "check",                                                       \
               "Internal error: invalid number of inode to be processed in ext2fs/fs_ext2")                     \
    /* Formatting and writing the journal. */                                                                   \
    EXT2_ERROR(kNoJournalSpace, ErrInternal, "format",                                                          \
               "Internal error: not enough space for journal in ext2fs/fs_ext2")                                \
    EXT2_ERROR(kJournalIndirect, ErrInternal, "format",                                                         \
               "Internal error: too many indirect blocks for journal in ext2fs/fs_ext2")                        \
    EXT2_ERROR(kJournalTotal, ErrInternal, "format",                                                            \
               "Internal error: total journal size is miscalculated in ext2fs/fs_ext2")                         \
    EXT2_ERROR(kNoJournalList, ErrInternal, "format",                                                           \
               "Internal error: journal block list is not initialized in ext2fs/fs_ext2")                       \
    EXT2_ERROR(kFormatCount, ErrInternal, "format",                                                             \
               "Internal error: number of copied sectors differs from counted in ext2fs/fs_ext2")               \
    /* Planning the new layout. */                                                                              \
    EXT2_ERROR(kGroupCountFailed, ErrInternal, "plan",                                                          \
               "Internal error: DoCalculateParameters failed for new group count in ext2fs/fs_ext2")            \
    EXT2_ERROR(kRestoreFailed, ErrInternal, "plan",                                                             \
               "Internal error: DoCalculateParameters failed after restore in ext2fs/fs_ext2")                  \
    EXT2_ERROR(kBadParameters, ErrInternal, "plan",                                                             \
               "Internal error: ext2fs parameters are incorrectly calculated in ext2fs/fs_ext2")                \
    /* The relocation: remapping blocks and inodes, rewriting the metadata. */                                  \
    EXT2_ERROR(kRemapInvalid, ErrInternal, "relocate",                                                          \
               "Internal error: invalid block in RemapBlock in ext2fs/fs_ext2r")                                \
    EXT2_ERROR(kRemapFree, ErrInternal, "relocate",                                                             \
               "Internal error: free block in RemapBlock in ext2fs/fs_ext2r")                                   \
    EXT2_ERROR(kRemapAfter, ErrInternal, "relocate",                                                            \
               "Internal error: invalid block after remap in ext2fs/fs_ext2r")                                  \
    EXT2_ERROR(kSrc2Int, ErrInternal, "relocate",                                                               \
               "Internal error: invalid inode in InodeSrc2Int in ext2fs/fs_ext2r")                              \
    EXT2_ERROR(kSrc2IntFree, ErrInternal, "relocate",                                                           \
               "Internal error: free inode in InodeSrc2Int in ext2fs/fs_ext2r")                                 \
    EXT2_ERROR(kInt2Src, ErrInternal, "relocate",                                                               \
               "Internal error: invalid inode in InodeInt2Src in ext2fs/fs_ext2r")                              \
    EXT2_ERROR(kRemapInode, ErrInternal, "relocate",                                                            \
               "Internal error: invalid calculated inode in RemapInode in ext2fs/fs_ext2r")                     \
    EXT2_ERROR(kDestInode, ErrInternal, "relocate",                                                             \
               "Internal error: invalid inode in DestInodeIsUsed in ext2fs/fs_ext2r")                           \
    EXT2_ERROR(kDirCorrupted, ErrInternal, "relocate",                                                          \
               "Internal error: directory became corrupted in ext2fs/fs_ext2r")                                 \
    EXT2_ERROR(kJournalBlock, ErrInternal, "relocate",                                                          \
               "Internal error: invalid block journal in ext2fs/fs_ext2r")                                      \
    EXT2_ERROR(kTableCount, ErrInternal, "relocate",                                                            \
               "Internal error: inode tables do not match in ext2fs/fs_ext2r")                                  \
    EXT2_ERROR(kUnchecked, ErrInternal, "relocate",                                                             \
               "Internal error: source is not checked in ext2fs/fs_ext2r")                                      \
    /* Plans the relocation refuses: no order of its writes keeps the volume whole. */                          \
    EXT2_ERROR(kNoRoomToKeep, ErrResizeImpossible, "relocation plan",                                           \
               "Resize impossible: too little room free in both places to keep the volume whole while it "      \
               "moves")                                                                                         \
    EXT2_ERROR(kNoRoomForTables, ErrResizeImpossible, "relocation plan",                                        \
               "Resize impossible: too little room free in both places to move the old bitmaps and inode "      \
               "table of a group out of the way of the new metadata")                                           \
    EXT2_ERROR(kPrimaryCovered, ErrResizeImpossible, "relocation plan",                                         \
               "Resize impossible: the volume would move by too few blocks to keep its superblock until the "   \
               "new one is written")                                                                            \
    EXT2_ERROR(kNoRoomInPlace, ErrResizeImpossible, "relocation plan",                                          \
               "Resize impossible: where the volume lies too few of its own blocks are free to take the "       \
               "blocks its new metadata covers")                                                                \
    EXT2_ERROR(kRenumberedInPlace, ErrResizeImpossible, "relocation plan",                                      \
               "Resize impossible: where the volume lies its inodes would take new numbers or places over "     \
               "the old inode tables, which a stop would leave unreadable")

// Turns one table row into one record definition. The step is accepted because a row has four
// arguments, but it is dropped here, so it never reaches the record: kNoJournalSpace with
// ErrInternal and step "format" becomes RESIZER_ERROR_ROW(kNoJournalSpace, ErrInternal, "Internal
// error: not enough space for journal in ext2fs/fs_ext2"). A text split over several literals, as
// in kNoRoomToKeep, still counts as one argument, since no comma stands outside the quotes, and
// the compiler joins the pieces; each piece but the last must therefore end with its own space.
// The semicolon belongs here because the table's rows carry none.
#define EXT2_ERROR_DEFINE(name, code, step, text) RESIZER_ERROR_ROW(name, code, text);
// Expands the whole table through the macro above, inside resizer::ext2, so the names land in this
// namespace and two rows with the same name would clash. The code does not identify a row: the
// last five share ErrResizeImpossible and the rest share ErrInternal, so only name and text tell
// them apart. A new row needs a backslash on each line except the table's last, and notes between
// rows must stay in the slash-star form, because lines are joined before comments are removed and
// a double-slash note would swallow every row after it. The table macro stays defined afterwards;
// only the row macro is dropped.
EXT2_ERRORS(EXT2_ERROR_DEFINE)
#undef EXT2_ERROR_DEFINE

} // namespace resizer::ext2
