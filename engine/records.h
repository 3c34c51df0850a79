// The records through which the disk engine and the file-system engine talk: the
// partition-info record, the operation-parameters record, the static error records and
// the file-system kinds.
//
// Both records keep the layout of 32-bit words that the disk engine's attributes address
// by word number (280 and 108 bytes). A pointer field therefore occupies one 32-bit word
// on every platform: it holds a handle (`ptr32`) that stands for the pointer. The header
// is self-contained: the file-system processors above the engine include it without
// taking in the rest of the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

class simpledisk;

namespace resizer::detail {

// Process-wide table of the pointers that records refer to. A pointer gets a handle on
// its first use and keeps it for the life of the process, so handles compare as their
// pointers do and a record copied by value keeps pointing at the same objects. The
// pointers stored are disks, cancel bytes, static error records and call-backs: a few
// dozen distinct values in a run.
class pointer_table {
public:
    static pointer_table& instance()
    {
        static pointer_table table;
        return table;
    }
    uint32_t handle_of(const void* pointer)
    {
        if (!pointer)
            return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = handles_.find(pointer);
        if (found != handles_.end())
            return found->second;
        pointers_.push_back(pointer);
        uint32_t handle = static_cast<uint32_t>(pointers_.size());
        handles_.emplace(pointer, handle);
        return handle;
    }
    const void* pointer_of(uint32_t handle)
    {
        if (handle == 0)
            return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        return handle <= pointers_.size() ? pointers_[handle - 1] : nullptr;
    }
private:
    pointer_table() { pointers_.reserve(64); }
    std::mutex mutex_;
    std::vector<const void*> pointers_;
    std::unordered_map<const void*, uint32_t> handles_;
};

} // namespace resizer::detail

// A pointer stored in one 32-bit word of a record. Zero is the null pointer; the class
// is trivially copyable, so records stay plain and can be cleared with memset.
template <typename T>
class ptr32 {
public:
    ptr32() = default;
    ptr32(T* pointer) { set(pointer); }
    ptr32& operator=(T* pointer)
    {
        set(pointer);
        return *this;
    }
    T* get() const
    {
        const void* p = resizer::detail::pointer_table::instance().pointer_of(handle_);
        if constexpr (std::is_function_v<T>)
            return reinterpret_cast<T*>(const_cast<void*>(p));
        else
            return static_cast<T*>(const_cast<void*>(p));
    }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return handle_ != 0; }
    bool operator==(const ptr32& other) const { return handle_ == other.handle_; }
    bool operator==(std::nullptr_t) const { return handle_ == 0; }
    uint32_t handle() const { return handle_; }
private:
    void set(T* pointer)
    {
        const void* p;
        if constexpr (std::is_function_v<T>)
            p = reinterpret_cast<const void*>(pointer);
        else
            p = static_cast<const void*>(pointer);
        handle_ = resizer::detail::pointer_table::instance().handle_of(p);
    }
    uint32_t handle_ = 0;
};
static_assert(sizeof(ptr32<int>) == 4 && std::is_trivially_copyable_v<ptr32<int>>);

// File-system kinds: the index of the processor factory table and the kind kept in both
// records. Kind 6 covers FAT12 and FAT16.
enum FSKind : uint32_t {
    FS_NONE = 0,
    FS_REISERFS = 1,
    FS_EXT3 = 2,
    FS_EXT2 = 3,
    FS_NTFS = 4,
    FS_HPFS = 5,
    FS_FAT16 = 6,
    FS_FAT32 = 7,
    FS_LINUXSWAP = 8,
};
// Slots of the factory table; the last stays empty.
constexpr uint32_t FS_KIND_SLOTS = 10;

// What a processor can do. Each kind declares its set where it registers its factory;
// the operations and the disk engine ask that declaration, never the kind number. A copy
// goes to another place, a move to an overlapping one, a resize keeps the first sector.
enum FSCapability : uint32_t {
    CapCheck = 1u << 0,
    CapResize = 1u << 1,
    CapMove = 1u << 2,
    CapCopy = 1u << 3,
    CapFormat = 1u << 4,
    CapLabel = 1u << 5,
    CapStreamOut = 1u << 6,
};
// What changes a volume; a kind that offers none of these is read-only for the engine.
constexpr uint32_t CAPS_WRITING = CapResize | CapMove | CapCopy | CapFormat | CapLabel;

// A static, read-only error record: the code byte directly followed by the NUL-terminated
// text. Records are never built at run time, so two errors are the same error exactly
// when their pointers are equal.
struct ErrorRecord {
    uint8_t code;
    const char* text() const { return reinterpret_cast<const char*>(this) + 1; }
};
static_assert(sizeof(ErrorRecord) == 1);

// Defines an error record of its own beside the code that raises it, for example
//   RESIZER_ERROR_RECORD(kNoDrive, "\x01", "Internal error: no drive in fat/fs_fat16");
// The code is a separate literal so that a hex escape cannot swallow the text's first
// letters.
#define RESIZER_ERROR_RECORD(name, code_literal, text_literal)                          \
    static char name##_bytes_[] = code_literal text_literal;                            \
    static ErrorRecord* const name = reinterpret_cast<ErrorRecord*>(name##_bytes_)

// The codes of the table of records. Codes 12, 13, 16 and 21 are not used.
enum ErrorCode : uint8_t {
    ErrInternal = 1,
    ErrNoMemory = 2,
    ErrRead = 3,
    ErrWrite = 4,
    ErrInvalidFormat = 5,
    ErrInvalidPartitionSize = 6,
    ErrFormatImpossible = 7,
    ErrResizeImpossible = 8,
    ErrSetLabel = 9,
    ErrUnsupportedFSVersion = 10,
    ErrFATCorrupted = 11,
    ErrDirectoryCorrupted = 14,
    ErrInvalidFileSize = 15,
    ErrGroupDescriptorCorrupted = 17,
    ErrINodeCorrupted = 18,
    ErrLinkCount = 19,
    ErrInvalidBlockList = 20,
    ErrBlockBitmapCorrupted = 22,
    ErrINodeBitmapCorrupted = 23,
    ErrMFTBitmapCorrupted = 24,
    ErrFileRecordCorrupted = 25,
    ErrInvalidFileReference = 26,
    ErrAttributeListCorrupted = 27,
    ErrRunlistCorrupted = 28,
    ErrNodeCorrupted = 29,
    ErrUnfinishedTransactions = 30,
    ErrUnsupportedImageVersion = 31,
    ErrImageCorrupted = 32,
    ErrSnapshot = 33,
    ErrCanceled = 34,
    ErrBadBlocks = 35,
    ErrMergeImpossible = 36,
    ErrIndexCorrupted = 37,
    ErrUnsupportedFilesystem = 38,
    // The processor does not offer the operation at all (its declared capabilities), as
    // opposed to 7 and 8, a plan this processor cannot carry out.
    ErrNotSupported = 39,
};
constexpr uint8_t ERROR_CODE_LIMIT = 40;

namespace resizer::detail {

// The table of records, one per code; unused codes have none. Inline variables, so that
// every unit of the program sees the one record of a code.
inline char record_internal[] = "\x01" "Internal error: unhandled exception";
inline char record_no_memory[] = "\x02" "Not enough memory";
inline char record_read[] = "\x03" "Read error";
inline char record_write[] = "\x04" "Write error";
inline char record_invalid_format[] = "\x05" "Invalid format";
inline char record_invalid_partition_size[] = "\x06" "Invalid partition size";
inline char record_format_impossible[] = "\x07" "Format impossible";
inline char record_resize_impossible[] = "\x08" "Resize impossible";
inline char record_set_label[] = "\x09" "Unable to set volume label";
inline char record_unsupported_fs_version[] = "\x0a" "Unsupported FS version";
inline char record_fat_corrupted[] = "\x0b" "FAT corrupted";
inline char record_directory_corrupted[] = "\x0e" "Directory corrupted";
inline char record_invalid_file_size[] = "\x0f" "Invalid file size";
inline char record_group_descriptor_corrupted[] = "\x11" "Group descriptor corrupted";
inline char record_inode_corrupted[] = "\x12" "I-node corrupted";
inline char record_link_count[] = "\x13" "Inconsistent link count";
inline char record_invalid_block_list[] = "\x14" "Invalid block list";
inline char record_block_bitmap_corrupted[] = "\x16" "Block bitmap corrupted";
inline char record_inode_bitmap_corrupted[] = "\x17" "I-node bitmap corrupted";
inline char record_mft_bitmap_corrupted[] = "\x18" "MFT bitmap corrupted";
inline char record_file_record_corrupted[] = "\x19" "File record corrupted";
inline char record_invalid_file_reference[] = "\x1a" "Invalid file reference";
inline char record_attribute_list_corrupted[] = "\x1b" "Attribute list corrupted";
inline char record_runlist_corrupted[] = "\x1c" "Runlist corrupted";
inline char record_node_corrupted[] = "\x1d" "Node corrupted";
inline char record_unfinished_transactions[] = "\x1e" "Journal contains unfinished transactions";
inline char record_unsupported_image_version[] = "\x1f" "Unsupported image version";
inline char record_image_corrupted[] = "\x20" "Image corrupted";
inline char record_snapshot[] = "\x21" "Unable to create volume snapshot";
inline char record_canceled[] = "\x22" "Operation canceled by user";
inline char record_bad_blocks[] = "\x23" "Unable to resize partition with bad blocks";
inline char record_merge_impossible[] = "\x24" "Merge impossible";
inline char record_index_corrupted[] = "\x25" "Index corrupted";
inline char record_unsupported_filesystem[] = "\x26" "Unsupported filesystem";
inline char record_not_supported[] = "\x27" "Operation not supported for this filesystem";
// Beside the table's one record of code 8: the reason of a refusal that both the disk
// engine's plan and a processor's commit give.
inline char record_off_grid_move[] =
    "\x08" "Resize impossible: the volume can move over its own place only by a whole number of its blocks";

} // namespace resizer::detail

// The one record of a code of the table (null for the unused codes and beyond 39).
inline ErrorRecord* ErrorRecordOf(uint8_t code)
{
    namespace t = resizer::detail;
    static char* const records[ERROR_CODE_LIMIT] = {
        nullptr, t::record_internal, t::record_no_memory, t::record_read, t::record_write, t::record_invalid_format,
        t::record_invalid_partition_size, t::record_format_impossible, t::record_resize_impossible, t::record_set_label,
        t::record_unsupported_fs_version, t::record_fat_corrupted, nullptr, nullptr, t::record_directory_corrupted,
        t::record_invalid_file_size, nullptr, t::record_group_descriptor_corrupted, t::record_inode_corrupted,
        t::record_link_count, t::record_invalid_block_list, nullptr, t::record_block_bitmap_corrupted,
        t::record_inode_bitmap_corrupted, t::record_mft_bitmap_corrupted, t::record_file_record_corrupted,
        t::record_invalid_file_reference, t::record_attribute_list_corrupted, t::record_runlist_corrupted,
        t::record_node_corrupted, t::record_unfinished_transactions, t::record_unsupported_image_version,
        t::record_image_corrupted, t::record_snapshot, t::record_canceled, t::record_bad_blocks, t::record_merge_impossible,
        t::record_index_corrupted, t::record_unsupported_filesystem, t::record_not_supported,
    };
    return code < ERROR_CODE_LIMIT ? reinterpret_cast<ErrorRecord*>(records[code]) : nullptr;
}

// A move over the volume's own place by a shift that is no whole number of its blocks,
// which a volume that keeps its block grid while it moves cannot make (code 8).
inline ErrorRecord* OffGridMoveRecord() { return reinterpret_cast<ErrorRecord*>(resizer::detail::record_off_grid_move); }

// Progress call-back of a writing operation: sectors done and sectors planned.
using ProgressCallback = void(uint32_t done, uint32_t total);

// A 64-bit count at a 4-byte boundary of the packed record. It is read and written
// through memcpy, so that no access is misaligned: a reference to a plain uint64_t
// member there (as an assertion or std::max binds one) would be.
class unaligned_u64 {
public:
    unaligned_u64() = default;
    unaligned_u64(uint64_t v) { std::memcpy(bytes_, &v, sizeof v); }
    operator uint64_t() const
    {
        uint64_t v;
        std::memcpy(&v, bytes_, sizeof v);
        return v;
    }
    unaligned_u64& operator=(uint64_t v)
    {
        std::memcpy(bytes_, &v, sizeof v);
        return *this;
    }
    unaligned_u64& operator+=(uint64_t v) { return *this = uint64_t(*this) + v; }

private:
    unsigned char bytes_[8];
};
static_assert(sizeof(unaligned_u64) == 8 && alignof(unaligned_u64) == 1 &&
              std::is_trivially_copyable_v<unaligned_u64>);

#pragma pack(push, 4)

// One partition and its file system. Word numbers (32-bit words from the start) are
// given where other code addresses a field by them.
struct PartitionInfo {
    ptr32<simpledisk> drive;        // 0: null means no disk
    uint32_t sectorSize;            // 1
    uint32_t startSector;           // 2: absolute
    uint32_t sectorCount;           // 3
    uint32_t id[4];                 // 4-7: tracked absolute sectors (0 = none)
    ptr32<uint8_t> cancelFlag;      // 8: the caller's cancel byte, or null
    uint32_t fsKind;                // 9: hint before an analysis, result after it
    uint8_t autoDetect;             // 10
    uint8_t pad10[3];
    ptr32<ErrorRecord> error;       // 11: error of the last failed analysis
    uint32_t flags;                 // 12: check findings
    uint32_t fsSectors;             // 13
    uint32_t sectorsPerBlock;       // 14
    uint32_t blockCount;            // 15
    uint32_t freeBlocks;            // 16
    union {                         // 17-25: first file-system-specific block
        uint32_t fsBlock1[9];
        struct {                    // FAT12/16 and FAT32
            uint32_t fatReservedSectors; // 17
            uint32_t fatFlags;      // 18: bit 0 FAT12
            uint32_t fatSectors;    // 19: one copy
            uint8_t fatCount;       // 20
            uint8_t fatPad20[3];
            uint32_t fatRootDirSectors; // 21: FAT12/16 fixed root
            uint32_t fatRootEntries; // 22: entries in use in the root
            uint32_t fatPad23[3];
        };
        struct {                    // ext2 and ext3
            uint32_t ext2Pad17;
            uint32_t ext2Features;  // 18
            uint32_t ext2Pad19[4];
            uint32_t ext2InodeSize; // 23
            uint32_t ext2InodeCount; // 24
            uint32_t bytesPerInode; // 25
        };
    };
    char label[64];                 // 26-41: NUL-terminated, the file system's encoding
    uint8_t volumeId[16];           // 42-45
    uint8_t checked;                // 46: holds the results of a completed full check
    uint8_t pad46[3];
    unaligned_u64 fileBytes;        // 47-48
    uint32_t badBlocks;             // 49
    union {                         // 50: the file-system word
        uint32_t fsWord;
        uint32_t ext2FreeInodes;
    };
    uint32_t fileCount;             // 51
    uint32_t directoryCount;        // 52: the root included
    union {                         // 53-69: second file-system-specific block
        uint32_t fsBlock2[17];
        struct {
            uint32_t fatRequiredClusters[8]; // 53-60: at 1, 2, 4 ... 128 sectors a cluster
            uint8_t fatActiveCopy;  // 61
            uint8_t fatPad61[3];
            // A digest of the boot sector and table a full check read (0: none): planning
            // sees by it whether the disk still holds the volume the record describes.
            uint32_t fatStamp;      // 62
            uint32_t fatPad63[7];
        };
        struct {
            uint32_t ext2TypeCounts[6]; // 53-58
            uint32_t journalBlocks; // 59
            uint32_t minimumSectors; // 60
            uint32_t usedDataBlocks; // 61
            uint32_t journalAllocatedBlocks; // 62
            uint8_t largeFileSeen;  // 63
            uint8_t ext2Pad63[3];
            // A digest of the superblock the record was made from (0: none): planning
            // sees by it whether the disk still holds the volume the record describes.
            uint32_t ext2Stamp;     // 64
            // Directory and indirect blocks, which a move rewrites (0: not known).
            uint32_t ext2ReferenceBlocks; // 65
            uint32_t ext2Pad66[4];
        };
    };
};

// What a writing operation shall produce; zero fields mean "choose" or "no".
struct OperationParams {
    uint32_t fsKind;                // 0 with a copy: raw sector copy
    uint8_t blockSize;              // sectors per block; 0 = the processor chooses
    uint8_t pad5;
    uint16_t reservedSectors;       // FAT
    uint8_t fatCount;               // FAT: 0 = the source's, or 2
    uint8_t pad9;
    uint16_t rootDirSectors;        // FAT12/16: (entries + 15) / 16
    uint8_t allowLargeClusters;     // FAT: 128-sector clusters permitted
    uint8_t pad13[3];
    // ext2/ext3: bytes per inode (0 = the source's or the default), and the feature
    // flags to switch: their new values and the mask of those given.
    uint32_t bytesPerInode;
    uint32_t featureValues;
    uint32_t featureMask;
    uint8_t exactLayout;
    uint8_t minimumSize;
    uint8_t newVolumeId;
    uint8_t setLabel;
    char label[64];
    uint32_t hiddenBase;            // hidden sectors = startSector - hiddenBase
    uint8_t keepBootRecord;
    uint8_t pad101[3];
    ptr32<ProgressCallback> progress;
};

#pragma pack(pop)

static_assert(sizeof(PartitionInfo) == 280, "PartitionInfo is 70 words");
static_assert(sizeof(OperationParams) == 108, "OperationParams is 27 words");
static_assert(offsetof(PartitionInfo, fsKind) == 9 * 4);
static_assert(offsetof(PartitionInfo, error) == 11 * 4);
static_assert(offsetof(PartitionInfo, fatFlags) == 18 * 4);
static_assert(offsetof(PartitionInfo, fatCount) == 20 * 4);
static_assert(offsetof(PartitionInfo, fatRootEntries) == 22 * 4);
static_assert(offsetof(PartitionInfo, bytesPerInode) == 25 * 4);
static_assert(offsetof(PartitionInfo, label) == 26 * 4);
static_assert(offsetof(PartitionInfo, volumeId) == 42 * 4);
static_assert(offsetof(PartitionInfo, checked) == 46 * 4);
static_assert(offsetof(PartitionInfo, fileBytes) == 47 * 4);
static_assert(offsetof(PartitionInfo, fsWord) == 50 * 4);
static_assert(offsetof(PartitionInfo, directoryCount) == 52 * 4);
static_assert(offsetof(PartitionInfo, fatActiveCopy) == 61 * 4);
static_assert(offsetof(PartitionInfo, fatStamp) == 62 * 4);
static_assert(offsetof(PartitionInfo, largeFileSeen) == 63 * 4);
static_assert(offsetof(PartitionInfo, ext2Stamp) == 64 * 4);
static_assert(offsetof(PartitionInfo, ext2ReferenceBlocks) == 65 * 4);
static_assert(offsetof(OperationParams, label) == 32);
static_assert(offsetof(OperationParams, progress) == 104);
static_assert(std::is_trivially_copyable_v<PartitionInfo> && std::is_trivially_copyable_v<OperationParams>);

inline void ClearPartitionInfo(PartitionInfo& record) { std::memset(static_cast<void*>(&record), 0, sizeof record); }
inline void ClearOperationParams(OperationParams& params) { std::memset(static_cast<void*>(&params), 0, sizeof params); }

// First data sector of a FAT volume; 0 for every other kind.
inline uint32_t FATFirstDataSector(const PartitionInfo& record)
{
    if (record.fsKind != FS_FAT16 && record.fsKind != FS_FAT32)
        return 0;
    uint32_t first = record.fatReservedSectors + record.fatCount * record.fatSectors;
    if (record.fsKind == FS_FAT16)
        first += record.fatRootDirSectors;
    return first;
}
