// The NTFS structures the processor reads, checks and writes: FILE records of the master
// file table with their update sequence, attributes followed through an attribute list
// into extension records, and run lists in the mapping-pairs encoding, both as a stream
// (reader and writer) and decoded in memory with lookups in both directions.
//
// Cluster numbers, VCNs, record numbers and cluster counts are unsigned 32-bit values;
// the 64-bit on-disk fields whose high half must be zero are checked where they are read.
#pragma once

#include <cstdint>
#include <memory>

#include "resizer/generic/fs.h"

namespace resizer {

class Bitmap;
class NTFSProcessor;

namespace ntfs {

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }
inline void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, static_cast<uint32_t>(v));
    Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Attribute types.
constexpr uint32_t AttrStandardInformation = 0x10;
constexpr uint32_t AttrAttributeList = 0x20;
constexpr uint32_t AttrFileName = 0x30;
constexpr uint32_t AttrSecurityDescriptor = 0x50;
constexpr uint32_t AttrVolumeName = 0x60;
constexpr uint32_t AttrVolumeInformation = 0x70;
constexpr uint32_t AttrData = 0x80;
constexpr uint32_t AttrIndexRoot = 0x90;
constexpr uint32_t AttrIndexAllocation = 0xA0;
constexpr uint32_t AttrBitmap = 0xB0;
constexpr uint32_t AttrEnd = 0xFFFFFFFF;

// Fixed record numbers.
constexpr uint32_t RecordMFT = 0;
constexpr uint32_t RecordMFTMirr = 1;
constexpr uint32_t RecordLogFile = 2;
constexpr uint32_t RecordVolume = 3;
constexpr uint32_t RecordAttrDef = 4;
constexpr uint32_t RecordRoot = 5;
constexpr uint32_t RecordBitmap = 6;
constexpr uint32_t RecordBoot = 7;
constexpr uint32_t RecordBadClus = 8;
constexpr uint32_t RecordQuota = 9;
constexpr uint32_t RecordUpCase = 10;
constexpr uint32_t FirstUserRecord = 16;

// FILE record header fields.
constexpr uint32_t RecUsaOffset = 0x04;
constexpr uint32_t RecUsaCount = 0x06;
constexpr uint32_t RecSequence = 0x10;
constexpr uint32_t RecLinkCount = 0x12;
constexpr uint32_t RecAttrOffset = 0x14;
constexpr uint32_t RecFlags = 0x16;
constexpr uint32_t RecBytesInUse = 0x18;
constexpr uint32_t RecBytesAllocated = 0x1C;
constexpr uint32_t RecBaseRecord = 0x20;
constexpr uint32_t RecNextInstance = 0x28;
// The lowest offset of the update sequence array: behind a FILE record's header, or
// behind the node header of an index block ("INDX"), which is two bytes shorter.
constexpr uint32_t RecordUsaLowest = 0x2A;
constexpr uint32_t IndexUsaLowest = 0x28;
constexpr uint16_t RecordInUse = 0x0001;
constexpr uint16_t RecordIsDirectory = 0x0002;

// Attribute header fields.
constexpr uint32_t AttType = 0x00;
constexpr uint32_t AttLength = 0x04;
constexpr uint32_t AttNonResident = 0x08;
constexpr uint32_t AttNameLength = 0x09;
constexpr uint32_t AttNameOffset = 0x0A;
constexpr uint32_t AttFlags = 0x0C;
constexpr uint32_t AttInstance = 0x0E;
constexpr uint32_t AttValueLength = 0x10;
constexpr uint32_t AttValueOffset = 0x14;
constexpr uint32_t AttLowestVcn = 0x10;
constexpr uint32_t AttHighestVcn = 0x18;
constexpr uint32_t AttMappingPairs = 0x20;
constexpr uint32_t AttAllocatedSize = 0x28;
constexpr uint32_t AttDataSize = 0x30;
constexpr uint32_t AttInitializedSize = 0x38;

// Attribute-list entry fields.
constexpr uint32_t ListType = 0x00;
constexpr uint32_t ListEntryLength = 0x04;
constexpr uint32_t ListNameLength = 0x06;
constexpr uint32_t ListNameOffset = 0x07;
constexpr uint32_t ListLowestVcn = 0x08;
constexpr uint32_t ListReference = 0x10;
constexpr uint32_t ListInstance = 0x18;
constexpr uint32_t ListName = 0x1A;

// $FILE_NAME value fields.
constexpr uint32_t NameParent = 0x00;
constexpr uint32_t NameAllocatedSize = 0x28;
constexpr uint32_t NameDataSize = 0x30;
constexpr uint32_t NameAttributes = 0x38;
constexpr uint32_t NameLength = 0x40;
constexpr uint32_t NameSpace = 0x41;
constexpr uint32_t NameText = 0x42;
constexpr uint8_t NamespaceDos = 2;

// Views of one attribute in a record buffer.
inline uint32_t AttrType(const uint8_t* a) { return Get32(a + AttType); }
inline uint32_t AttrLength(const uint8_t* a) { return Get32(a + AttLength); }
inline bool AttrNonResident(const uint8_t* a) { return a[AttNonResident] != 0; }
inline uint16_t AttrFlags(const uint8_t* a) { return Get16(a + AttFlags); }
inline uint16_t AttrInstance(const uint8_t* a) { return Get16(a + AttInstance); }
inline uint8_t AttrNameLength(const uint8_t* a) { return a[AttNameLength]; }
inline const uint8_t* AttrName(const uint8_t* a) { return a + Get16(a + AttNameOffset); }
// Lowest VCN's low half; resident attributes have 0.
inline uint32_t AttrLowestVcn(const uint8_t* a) { return AttrNonResident(a) ? Get32(a + AttLowestVcn) : 0; }
inline uint32_t AttrValueLength(const uint8_t* a) { return Get32(a + AttValueLength); }
inline const uint8_t* AttrValue(const uint8_t* a) { return a + Get16(a + AttValueOffset); }
inline uint64_t AttrDataSize(const uint8_t* a) { return Get64(a + AttDataSize); }

// Whether a UTF-16 name of `length` units matches an ASCII text (case-insensitive for
// ASCII letters); no text matches only an empty name.
bool NameMatches(const uint8_t* name, uint32_t length, const char* text);

// One FILE record of the master file table.
class FileRecord {
public:
    explicit FileRecord(NTFSProcessor& processor);
    FileRecord(const FileRecord&) = delete;
    FileRecord& operator=(const FileRecord&) = delete;

    // Loads record n from `image` (its bytes) or, without one, from the MFT, and
    // validates it. A failed read leaves the record not loaded.
    void Read(uint32_t n, const uint8_t* image = nullptr);
    // Builds an empty in-use record n.
    void Create(uint32_t n);
    uint8_t* Data();
    const uint8_t* Data() const { return const_cast<FileRecord*>(this)->Data(); }
    uint8_t* Atributes();
    uint8_t* FindAttr(uint32_t type, uint32_t lowestVcn, const char* name);
    // Calls fn(attribute, user) for each attribute of the type while it returns true.
    using AttrCallback = bool (*)(FileRecord& record, uint8_t* attribute, void* user);
    void EnumAttrs(uint32_t type, AttrCallback fn, void* user);
    uint16_t CheckFileRef(uint64_t reference);
    uint8_t* FindListedAttr(const uint8_t* entry);
    // Gives the attribute at `attribute` (or a new one at the end marker) new length
    // bytes rounded up to 8, moving the rest of the record.
    void ResizeAttr(uint8_t* attribute, uint32_t newLength);
    // How Save stamps the update sequence: with the next number, as a record written
    // whole must be, or with the number it was read with, so that a sector it leaves
    // unchanged stays byte for byte what it was (a rewrite sector by sector).
    enum class Stamp { Next, Kept };
    // Applies the update sequence and writes the record to `image` or the MFT.
    void Save(uint8_t* image = nullptr, Stamp stamp = Stamp::Next);

    bool Loaded() const { return loaded_; }
    uint32_t Number() const { return number_; }
    bool InUse() const { return (Get16(data_ + RecFlags) & RecordInUse) != 0; }
    bool IsDirectory() const { return (Get16(data_ + RecFlags) & RecordIsDirectory) != 0; }
    uint64_t BaseReference() const { return Get64(data_ + RecBaseRecord); }
    uint16_t Sequence() const { return Get16(data_ + RecSequence); }
    uint32_t BytesInUse() const { return Get32(data_ + RecBytesInUse); }
    uint32_t Size() const { return size_; }
    // The 512-byte pieces the update sequence protects, whatever the sector size.
    uint32_t Strides() const { return size_ / 512; }
    NTFSProcessor& Processor() const { return processor_; }

    // Undoes the update sequence of a record or index block of `sectors` sectors in
    // place; false when the sequence is not valid. The array may not start before
    // `lowest`: the end of the header it follows (IndexUsaLowest for an index block).
    static bool ApplyFixupsOnRead(uint8_t* data, uint32_t sectors, uint32_t lowest = RecordUsaLowest);
    // Saves the last word of every sector into the array and stamps the next sequence
    // number (0xFFFF wraps to 1), or the one the array holds (0 becomes 1).
    static void ApplyFixupsOnWrite(uint8_t* data, uint32_t sectors, Stamp stamp = Stamp::Next);

private:
    void Validate();
    NTFSProcessor& processor_;
    uint32_t number_ = 0;
    uint32_t size_;
    std::unique_ptr<uint8_t[]> storage_;
    uint8_t* data_;
    bool loaded_ = false;
};

// The attributes of a file, following its attribute list into extension records.
class AttrEnumerator {
public:
    explicit AttrEnumerator(FileRecord& base);
    AttrEnumerator(const AttrEnumerator&) = delete;
    AttrEnumerator& operator=(const AttrEnumerator&) = delete;

    // The attribute and the record that holds it; null when there is none.
    uint8_t* Find(FileRecord*& holder, uint32_t type, uint32_t lowestVcn, const char* name);
    void Enum(uint32_t type, FileRecord::AttrCallback fn, void* user);
    // Sets the bits of the base record and of every record a list entry names.
    void MarkRecords(Bitmap& bitmap) const;

    bool HasList() const { return list_ != nullptr; }
    // The entries of the list, checked at construction.
    const uint8_t* List() const { return list_; }
    uint32_t ListBytes() const { return listBytes_; }
    FileRecord& Base() const { return base_; }

private:
    // The entry at the walk's position, which moves past it; null at the end. The entries
    // were checked at construction.
    const uint8_t* NextEntry();
    // The record that holds an entry's attribute, loaded and checked.
    FileRecord& HolderOf(const uint8_t* entry);
    FileRecord& base_;
    FileRecord extension_;
    std::unique_ptr<uint8_t[]> listStorage_;
    const uint8_t* list_ = nullptr;
    uint32_t listBytes_ = 0;
    // Current entry and bytes of list left after it (kept for walks over the list).
    const uint8_t* current_ = nullptr;
    uint32_t left_ = 0;
};

// Reads the runs of a non-resident attribute one by one.
class RunlistReader {
public:
    RunlistReader(NTFSProcessor& processor, const uint8_t* attribute);
    // Runs checked against `clusters` clusters instead of the volume's: a record between
    // two volumes may name clusters of either.
    RunlistReader(NTFSProcessor& processor, const uint8_t* attribute, uint32_t clusters);
    void Restart(const uint8_t* attribute);
    // False at the end of the list; a sparse run has LCN 0xFFFFFFFF.
    bool Next(uint32_t& lcn, uint32_t& length);

private:
    NTFSProcessor& processor_;
    bool ownLimit_ = false;
    uint32_t limit_ = 0;
    const uint8_t* position_ = nullptr;
    uint32_t left_ = 0;
    int64_t previousPlusOne_ = 1;
};

// Encodes runs into mapping pairs, merging runs that continue each other.
class RunlistWriter {
public:
    static constexpr uint32_t Sparse = 0xFFFFFFFF;
    explicit RunlistWriter(uint32_t capacity);
    void AddRun(uint32_t lcn, uint32_t length);
    void Close();
    const uint8_t* Bytes() const { return buffer_.get(); }
    uint32_t Written() const { return written_; }

private:
    void WriteRun(uint32_t lcn, uint32_t length);
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t written_ = 0;
    uint32_t room_;
    uint32_t pendingLcn_ = Sparse;
    uint32_t pendingLength_ = 0;
    int64_t previousLcn_ = 0;
    bool closed_ = false;
};

// A decoded run list: (VCN, LCN) pairs, one a run, and a terminating pair whose VCN is
// the end VCN and whose LCN is -1.
class StoredRunlist {
public:
    static constexpr uint32_t Sparse = 0xFFFFFFFF;
    StoredRunlist();
    void Clear();
    void Add(uint32_t vcn, uint32_t lcn, uint32_t length);
    void Sort();
    // LCN of a VCN (Sparse inside a sparse run or beyond the end) and the clusters left
    // in its run (0 beyond the end).
    uint32_t Lookup(uint32_t vcn, uint32_t& rest) const;
    // The VCN on an LCN, or Sparse.
    uint32_t ReverseLookup(uint32_t lcn) const;
    // Sets bits [LCN x k, (LCN + length) x k) of every non-sparse run.
    void MarkClusters(Bitmap& bitmap, uint32_t bitsPerCluster) const;

    uint32_t Count() const { return count_; }
    uint32_t EndVcn() const { return pairs_[count_].vcn; }
    uint32_t RunVcn(uint32_t i) const { return pairs_[i].vcn; }
    uint32_t RunLcn(uint32_t i) const { return pairs_[i].lcn; }
    uint32_t RunLength(uint32_t i) const { return pairs_[i + 1].vcn - pairs_[i].vcn; }

private:
    struct Pair {
        uint32_t vcn;
        uint32_t lcn;
    };
    std::unique_ptr<Pair[]> pairs_;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    std::unique_ptr<uint32_t[]> index_;
};

} // namespace ntfs
} // namespace resizer
