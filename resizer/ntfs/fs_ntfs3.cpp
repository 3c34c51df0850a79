/*
 * Reads, checks, edits and writes NTFS FILE records, follows attributes that are spread over
 * several records, and decodes and encodes the run lists of non-resident attributes. A record is
 * loaded from the volume or from a given image, has its update sequence undone and its attributes
 * bounds-checked once, and the later walks over it rely on those checks. An attribute list sends a
 * search on to extension records, which share one buffer, so a result from one is good only until
 * another is read. Run lists are decoded run by run against the size of the volume, and can be
 * gathered into an ordered table that maps in both directions between file and volume clusters.
 * Saving puts the update sequence back and unloads the record, so it must be read again before
 * further use.
 */
#include "resizer/ntfs/fs_ntfs3.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "resizer/library/bitmap.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "resizer/ntfs/ntfs_failures.h"

namespace resizer {
namespace ntfs {
using namespace ntfs_failures;

namespace {

// The three helpers are declared noreturn so that a function with a result, such as
// FindListedAttr, can end in one of them without a return statement.
[[noreturn]] void corrupt_record() { throw Error(ErrFileRecordCorrupted); }
[[noreturn]] void corrupt_list() { throw Error(ErrAttributeListCorrupted); }
[[noreturn]] void corrupt_runlist() { throw Error(ErrRunlistCorrupted); }

// A little-endian two's-complement number of `bytes` bytes (1 to 5); a 5-byte number
// must have a fifth byte of 0x00 or 0xFF.
int64_t signed_field(const uint8_t* p, uint32_t bytes)
{
    // The fifth byte may only extend the sign or keep a 32-bit value positive, so the result stays
    // within what a cluster number or a difference of two can need.
    if (bytes == 5 && p[4] != 0x00 && p[4] != 0xFF)
        corrupt_runlist();
    uint64_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    // The top bit of the last byte is the sign: the single byte 0xF0 becomes -16, while the bytes
    // F0 00 stay 240.
    if (p[bytes - 1] & 0x80)
        v |= ~0ull << (8 * bytes);
    return static_cast<int64_t>(v);
}

// Bytes the writer needs for v.
uint32_t field_width(int64_t v)
{
    // Folding negative values onto the non-negative ones lets one set of limits serve both signs.
    // -128 gives 127 and fits one byte; 128 needs two, because a lone 0x80 would be read back as
    // -128.
    int64_t d = v >= 0 ? v : -v - 1;
    if (d <= 0x7F)
        return 1;
    if (d <= 0x7FFF)
        return 2;
    if (d <= 0x7FFFFF)
        return 3;
    if (d <= 0x7FFFFFFF)
        return 4;
    return 5;
}

// A buffer of `bytes` bytes aligned for sector I/O of any sector size (up to 4096).
uint8_t* aligned_buffer(std::unique_ptr<uint8_t[]>& storage, size_t bytes)
{
    // `storage` owns the memory and the returned pointer lies inside it, so the pointer dies when
    // `storage` is reset. The extra align - 1 bytes leave room to move the start up to the next
    // boundary; the outer remainder makes that move 0 when the address is already aligned.
    constexpr size_t align = 4096;
    storage.reset(new uint8_t[bytes + align - 1]());
    auto address = reinterpret_cast<uintptr_t>(storage.get());
    return storage.get() + (align - address % align) % align;
}

} // namespace

// Compares a UTF-16 name with an ASCII text, where a null `text` stands for the unnamed attribute.
// Bit 0x20 is ignored, so "$BAD" matches "$Bad".
bool NameMatches(const uint8_t* name, uint32_t length, const char* text)
{
    if (!text)
        return length == 0;
    if (std::strlen(text) != length)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t unit = Get16(name + 2 * i);
        if (((unit ^ static_cast<uint8_t>(text[i])) & ~0x20u) != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// FileRecord

FileRecord::FileRecord(NTFSProcessor& processor) : processor_(processor), size_(processor.RecordBytes())
{
    data_ = aligned_buffer(storage_, size_);
}

bool FileRecord::ApplyFixupsOnRead(uint8_t* data, uint32_t sectors, uint32_t lowest)
{
    uint32_t offset = Get16(data + RecUsaOffset);
    uint32_t count = Get16(data + RecUsaCount);
    // The array takes 2 * (sectors + 1) bytes and must end before the last word of the first
    // 512-byte stride, which it replaces. With two strides the highest offset is 504, and the
    // array then ends at 510.
    if (count != sectors + 1 || offset < lowest || offset > 508 - 2 * sectors)
        return false;
    uint16_t number = Get16(data + offset);
    if (number == 0)
        return false;
    // All strides are compared before any is restored, so a record that was only partly written is
    // refused with its bytes unchanged.
    for (uint32_t s = 0; s < sectors; ++s)
        if (Get16(data + 512 * s + 510) != number)
            return false;
    for (uint32_t s = 0; s < sectors; ++s)
        std::memcpy(data + 512 * s + 510, data + offset + 2 + 2 * s, 2);
    return true;
}

// Moves the last word of each 512-byte stride into the array and puts the sequence number in its
// place. Afterwards the buffer is in its on-disk form and cannot be used as a record until
// ApplyFixupsOnRead has undone this.
void FileRecord::ApplyFixupsOnWrite(uint8_t* data, uint32_t sectors, Stamp stamp)
{
    uint32_t offset = Get16(data + RecUsaOffset);
    uint16_t number = static_cast<uint16_t>(Get16(data + offset) + (stamp == Stamp::Next ? 1 : 0));
    // Zero is skipped, when 0xFFFF wraps as well as in a newly created record, because
    // ApplyFixupsOnRead refuses it.
    if (number == 0)
        number = 1;
    Put16(data + offset, number);
    for (uint32_t s = 0; s < sectors; ++s) {
        std::memcpy(data + offset + 2 + 2 * s, data + 512 * s + 510, 2);
        Put16(data + 512 * s + 510, number);
    }
}

// Loads record n from `image`, or from the volume when that is null. If record n is already
// loaded, it is kept with any changes made in memory, and `image` is ignored.
void FileRecord::Read(uint32_t n, const uint8_t* image)
{
    if (loaded_ && number_ == n)
        return;
    // Cleared before the buffer is overwritten, so that a failed transfer or check leaves the
    // object unloaded and not holding half a record under the old number.
    loaded_ = false;
    if (image)
        std::memcpy(data_, image, size_);
    else
        processor_.TransferRecord(false, data_, n);
    number_ = n;
    Validate();
    loaded_ = true;
}

// Tells a slot without a usable record (NoFileRecordMagic) from a damaged record that is in use (a
// plain error). A record not in use passes once its header and update sequence hold, since its
// attributes are not looked at.
void FileRecord::Validate()
{
    const uint32_t sectors = Strides();
    if (std::memcmp(data_, "FILE", 4) != 0)
        throw NTFSProcessor::NoFileRecordMagic(ErrFileRecordCorrupted);
    if (Get32(data_ + RecBytesAllocated) != size_)
        corrupt_record();
    // Taken before the update sequence is checked, because it decides which of the two errors a
    // mismatch raises.
    bool inUse = InUse();
    if (!ApplyFixupsOnRead(data_, sectors)) {
        if (inUse)
            corrupt_record();
        throw NTFSProcessor::NoFileRecordMagic(ErrFileRecordCorrupted);
    }
    if (!inUse)
        return;
    const uint32_t inUseBytes = BytesInUse();
    // The least size is the lowest attribute offset, 44 + 2 * sectors, plus four bytes for the end
    // marker. It also keeps the subtractions of 4 below from wrapping.
    if (inUseBytes < 2 * sectors + 48 || inUseBytes > size_)
        corrupt_record();
    uint32_t offset = Get16(data_ + RecAttrOffset);
    if (offset < 44 + 2 * sectors || offset > inUseBytes - 4)
        corrupt_record();
    const bool noFlags = processor_.sectorsPerBlock > 8;
    uint32_t previousType = 0;
    for (;;) {
        if (offset > inUseBytes - 4)
            corrupt_record();
        const uint8_t* a = data_ + offset;
        uint32_t type = AttrType(a);
        if (type == AttrEnd)
            return;
        // Types must not decrease: FindAttr and EnumAttrs stop at the first larger type and would
        // miss attributes in an unsorted record.
        if (type < previousType)
            corrupt_record();
        previousType = type;
        // The four bytes held back are the end marker's, so an accepted attribute always leaves
        // room for it. At least 16 bytes must remain because the common header fields are read
        // before the length is judged.
        uint32_t room = inUseBytes - offset - 4;
        if (room < 16)
            corrupt_record();
        uint32_t length = AttrLength(a);
        if (length > room)
            corrupt_record();
        // The end of the header: the fixed fields, or the name that follows them.
        const uint32_t fixed = AttrNonResident(a) ? 64 : 24;
        uint32_t headerEnd = fixed;
        if (AttrNameLength(a)) {
            if (Get16(a + AttNameOffset) < fixed)
                corrupt_record();
            headerEnd = Get16(a + AttNameOffset) + 2u * AttrNameLength(a);
        }
        if (!AttrNonResident(a)) {
            if (length < 24)
                corrupt_record();
            uint32_t valueOffset = Get16(a + AttValueOffset);
            // Added in 64 bits, so that a huge value length cannot wrap round and pass the
            // comparison with the attribute's length.
            uint64_t valueEnd = static_cast<uint64_t>(valueOffset) + AttrValueLength(a);
            if (valueOffset < headerEnd || valueOffset > length || valueEnd > length)
                corrupt_record();
        } else {
            // 64 bytes of fixed header and at least one byte of run list. Together with the
            // minimum of 24 for resident attributes, this also makes each step of the walk move
            // forward.
            if (length < 65)
                corrupt_record();
            uint32_t pairs = Get16(a + AttMappingPairs);
            if (pairs < headerEnd || pairs >= length)
                corrupt_record();
            if (noFlags && AttrFlags(a) != 0)
                corrupt_record();
            // The sizes are compared only in the piece that starts at VCN 0, since the later
            // pieces of a split attribute do not carry them.
            if (Get32(a + AttLowestVcn) == 0 && Get64(a + AttAllocatedSize) < Get64(a + AttInitializedSize))
                corrupt_record();
        }
        offset += length;
    }
}

// Builds an empty in-use record in memory only; nothing reaches the volume before Save. The
// sequence number is the low 16 bits of n, with 1 in place of 0: record 5 gets 5, records 0 and
// 65536 get 1.
void FileRecord::Create(uint32_t n)
{
    const uint32_t sectors = Strides();
    std::memset(data_, 0, size_);
    std::memcpy(data_, "FILE", 4);
    Put16(data_ + RecUsaOffset, static_cast<uint16_t>(RecordUsaLowest));
    Put16(data_ + RecUsaCount, static_cast<uint16_t>(sectors + 1));
    Put16(data_ + RecSequence, static_cast<uint16_t>((n & 0xFFFF) == 0 ? 1 : n));
    Put16(data_ + RecFlags, RecordInUse);
    Put32(data_ + RecBytesAllocated, size_);
    // Rounds the lowest offset Validate accepts, 44 + 2 * sectors, up to a multiple of 8: two
    // strides give 48, eight give 64 (from 60).
    uint32_t first = (2 * sectors + 51) & ~7u;
    Put16(data_ + RecAttrOffset, static_cast<uint16_t>(first));
    // The end marker is four bytes but is counted as eight, which keeps the bytes in use a
    // multiple of 8.
    Put32(data_ + RecBytesInUse, first + 8);
    Put16(data_ + RecNextInstance, 1);
    Put32(data_ + first, AttrEnd);
    number_ = n;
    loaded_ = true;
}

uint8_t* FileRecord::Data()
{
    if (!loaded_)
        throw Error(kNotLoaded);
    return data_;
}

// The first attribute, or the end marker when there are none. A record that is loaded but not in
// use throws, because Validate has not checked its attributes.
uint8_t* FileRecord::Atributes()
{
    uint8_t* data = Data();
    if (!InUse())
        throw Error(kUnusedRecord);
    return data + Get16(data + RecAttrOffset);
}

// Looks in this record only, and returns null when nothing matches. The result points into the
// record's buffer: Read, Save or a ResizeAttr of an earlier attribute makes it stale.
uint8_t* FileRecord::FindAttr(uint32_t type, uint32_t lowestVcn, const char* name)
{
    if (type == AttrEnd)
        throw Error(kFindAttrType);
    for (uint8_t* a = Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
        if (AttrType(a) > type)
            break;
        if (AttrType(a) == type && AttrLowestVcn(a) == lowestVcn && NameMatches(AttrName(a), AttrNameLength(a), name))
            return a;
    }
    return nullptr;
}

void FileRecord::EnumAttrs(uint32_t type, AttrCallback fn, void* user)
{
    if (type == AttrEnd)
        throw Error(kEnumAttrsType);
    // The length is read after the callback returns, so a callback may resize the attribute it was
    // given and the walk still lands on the next one.
    for (uint8_t* a = Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
        if (AttrType(a) > type)
            break;
        if (AttrType(a) == type && !fn(*this, a, user))
            return;
    }
}

// A reference holds the record number in its low 48 bits and the sequence number in the top 16. A
// wrong number means the caller loaded another record; a wrong sequence number means the reference
// is stale, and has its own error.
uint16_t FileRecord::CheckFileRef(uint64_t reference)
{
    uint8_t* data = Data();
    if ((reference & 0xFFFFFFFFFFFFull) != number_)
        throw Error(kCheckFileRef);
    uint16_t sequence = static_cast<uint16_t>(reference >> 48);
    if (!InUse() || Get16(data + RecSequence) != sequence)
        throw Error(ErrInvalidFileReference);
    return sequence;
}

// Finds the attribute that a list entry describes. The instance number must match too, and the
// name byte for byte, unlike the looser comparison in NameMatches. An entry without its attribute
// means a corrupted list, so the result is never null.
uint8_t* FileRecord::FindListedAttr(const uint8_t* entry)
{
    CheckFileRef(Get64(entry + ListReference));
    uint32_t type = Get32(entry + ListType);
    if (type == AttrEnd)
        corrupt_list();
    uint32_t vcn = Get32(entry + ListLowestVcn);
    uint16_t instance = Get16(entry + ListInstance);
    uint32_t nameLength = entry[ListNameLength];
    const uint8_t* name = entry + entry[ListNameOffset];
    for (uint8_t* a = Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a)) {
        if (AttrType(a) == type && AttrInstance(a) == instance && AttrLowestVcn(a) == vcn &&
            AttrNameLength(a) == nameLength && std::memcmp(AttrName(a), name, 2 * nameLength) == 0)
            return a;
    }
    corrupt_list();
}

// Changes an attribute's length, rounded up to 8 bytes, and shifts what follows it. Given the end
// marker, it opens a zeroed gap in front of it for a new attribute, whose type the caller must
// still fill in. Pointers to later attributes are stale afterwards.
void FileRecord::ResizeAttr(uint8_t* attribute, uint32_t newLength)
{
    uint8_t* data = Data();
    uint32_t rounded = (newLength + 7) & ~7u;
    bool atEnd = AttrType(attribute) == AttrEnd;
    uint32_t current = atEnd ? 0 : AttrLength(attribute);
    // A length that already covers the request without exceeding its rounded size is kept: for 100
    // bytes, 100 to 104 will do.
    if (!atEnd && current >= newLength && current <= rounded)
        return;
    uint32_t inUse = BytesInUse();
    uint32_t at = static_cast<uint32_t>(attribute - data);
    int64_t grown = static_cast<int64_t>(inUse) + rounded - current;
    // Tested before any byte moves, so the record is unchanged when the caller gets
    // FullCopyingRequired.
    if (grown > static_cast<int64_t>(size_))
        throw NTFSProcessor::FullCopyingRequired(kRecordOverflow);
    std::memmove(attribute + rounded, attribute + current, inUse - at - current);
    if (rounded > current)
        std::memset(attribute + current, 0, rounded - current);
    else
        std::memset(data + grown, 0, inUse - grown);
    Put32(attribute + AttLength, rounded);
    Put32(data + RecBytesInUse, static_cast<uint32_t>(grown));
}

void FileRecord::Save(uint8_t* image, Stamp stamp)
{
    if (!loaded_)
        throw Error(kSaveInvalid);
    // The slack is zeroed, but never the header and its update sequence array, whatever
    // the bytes-in-use field of a record that is not in use says.
    uint32_t header = Get16(data_ + RecUsaOffset) + 2 * (Strides() + 1);
    uint32_t inUse = std::min(std::max(BytesInUse(), header), size_);
    std::memset(data_ + inUse, 0, size_ - inUse);
    ApplyFixupsOnWrite(data_, Strides(), stamp);
    // The buffer now holds sequence numbers at the stride ends, so it no longer counts as loaded.
    // Clearing this before the transfer also forces a fresh read after a failed write.
    loaded_ = false;
    if (image)
        std::memcpy(image, data_, size_);
    else
        processor_.TransferRecord(true, data_, number_);
}

// ---------------------------------------------------------------------------------------
// AttrEnumerator

AttrEnumerator::AttrEnumerator(FileRecord& base) : base_(base), extension_(base.Processor())
{
    base.Data();
    // Only a base record carries the attribute list; an extension record, whose base reference is
    // not 0, is refused.
    if (!base.InUse() || base.BaseReference() != 0)
        throw Error(ErrInvalidFileReference);
    uint8_t* list = base.FindAttr(AttrAttributeList, 0, nullptr);
    if (!list)
        return;
    if (!AttrNonResident(list)) {
        // A resident list is used where it lies, in the base record's buffer. Saving or rereading
        // the base, or moving attributes in it, invalidates this enumerator.
        list_ = AttrValue(list);
        listBytes_ = AttrValueLength(list);
    } else {
        uint64_t size = AttrDataSize(list);
        if (AttrFlags(list) != 0 || size == 0 || size > 0x80000000ull)
            corrupt_list();
        NTFSProcessor& p = base.Processor();
        const uint32_t spc = p.sectorsPerBlock;
        const uint32_t bytes = p.sectorSize;
        // Rounded up to whole sectors: a list of 700 bytes takes two sectors of 512.
        const uint32_t needed = static_cast<uint32_t>((size + bytes - 1) / bytes);
        // The runs are walked first, so that a list size from a damaged record cannot
        // make us allocate more than the clusters it names on the volume.
        uint64_t available = 0;
        RunlistReader runs(p, list);
        uint32_t lcn, length;
        while (available < needed && runs.Next(lcn, length)) {
            if (lcn == StoredRunlist::Sparse)
                corrupt_list();
            available += static_cast<uint64_t>(length) * spc;
        }
        if (available < needed)
            corrupt_list();
        uint8_t* buffer = aligned_buffer(listStorage_, static_cast<size_t>(needed) * bytes);
        uint32_t done = 0;
        // The second pass must decode from the first run again, as LCNs are stored as differences
        // from the run before.
        runs.Restart(list);
        while (done < needed && runs.Next(lcn, length)) {
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(length) * spc, needed - done));
            p.ReadSectors(lcn * spc, n, buffer + static_cast<size_t>(done) * bytes);
            done += n;
        }
        list_ = buffer;
        listBytes_ = static_cast<uint32_t>(size);
    }
    // Every entry is checked once here, so that the walks below can trust the lengths.
    uint32_t previousType = 0;
    const uint8_t* entry = list_;
    uint32_t left = listBytes_;
    while (left > 0) {
        if (left < 26)
            corrupt_list();
        uint32_t length = Get16(entry + ListEntryLength);
        uint32_t nameLength = entry[ListNameLength];
        if (length > left || length < 26 + 2 * nameLength || entry[ListNameOffset] + 2 * nameLength > length)
            corrupt_list();
        uint32_t type = Get32(entry + ListType);
        if (type < previousType)
            corrupt_list();
        previousType = type;
        uint64_t reference = Get64(entry + ListReference);
        // Bits 32 to 47 of the record number must be zero, which lets HolderOf and MarkRecords use
        // the low 32 bits alone.
        if (Get16(entry + ListReference + 4) != 0)
            corrupt_list();
        if ((reference & 0xFFFFFFFFull) == base.Number() && static_cast<uint16_t>(reference >> 48) != base.Sequence())
            corrupt_list();
        entry += length;
        left -= length;
    }
}

// Steps the one cursor that Find and Enum share and both reset. A callback of Enum must therefore
// not call either of them on the same enumerator.
const uint8_t* AttrEnumerator::NextEntry()
{
    if (left_ == 0)
        return nullptr;
    const uint8_t* entry = current_;
    uint32_t length = Get16(entry + ListEntryLength);
    current_ += length;
    left_ -= length;
    return entry;
}

FileRecord& AttrEnumerator::HolderOf(const uint8_t* entry)
{
    uint64_t reference = Get64(entry + ListReference);
    uint32_t n = static_cast<uint32_t>(reference);
    if (n == base_.Number())
        return base_;
    // Extension records share this one buffer. Entries in a row that name the same record cost one
    // read; an entry that names another replaces the contents, and pointers into the old ones go
    // stale.
    extension_.Read(n);
    extension_.CheckFileRef(reference);
    return extension_;
}

uint8_t* AttrEnumerator::Find(FileRecord*& holder, uint32_t type, uint32_t lowestVcn, const char* name)
{
    holder = &base_;
    // Without a list the base record holds everything. The list attribute itself is looked up in
    // the base, where the constructor found it.
    if (!list_ || type == AttrAttributeList)
        return base_.FindAttr(type, lowestVcn, name);
    current_ = list_;
    left_ = listBytes_;
    while (const uint8_t* entry = NextEntry()) {
        if (Get32(entry + ListType) != type || Get32(entry + ListLowestVcn) != lowestVcn ||
            !NameMatches(entry + entry[ListNameOffset], entry[ListNameLength], name))
            continue;
        FileRecord& record = HolderOf(entry);
        // `holder` receives the record the attribute lies in, which the caller needs to change and
        // save it. When nothing is found it stays at the base record.
        holder = &record;
        return record.FindListedAttr(entry);
    }
    return nullptr;
}

void AttrEnumerator::Enum(uint32_t type, FileRecord::AttrCallback fn, void* user)
{
    if (!list_ || type == AttrAttributeList) {
        base_.EnumAttrs(type, fn, user);
        return;
    }
    current_ = list_;
    left_ = listBytes_;
    while (const uint8_t* entry = NextEntry()) {
        if (Get32(entry + ListType) != type)
            continue;
        FileRecord& record = HolderOf(entry);
        if (!fn(record, record.FindListedAttr(entry), user))
            return;
    }
}

// Walks the list with its own position, not the shared cursor, so it does not disturb an Enum in
// progress.
void AttrEnumerator::MarkRecords(Bitmap& bitmap) const
{
    bitmap.Set(base_.Number());
    const uint8_t* entry = list_;
    uint32_t left = list_ ? listBytes_ : 0;
    while (left > 0) {
        uint32_t length = Get16(entry + ListEntryLength);
        bitmap.Set(Get32(entry + ListReference));
        entry += length;
        left -= length;
    }
}

// ---------------------------------------------------------------------------------------
// RunlistReader

RunlistReader::RunlistReader(NTFSProcessor& processor, const uint8_t* attribute) : processor_(processor)
{
    Restart(attribute);
}

// Checks the runs against `clusters` in place of the processor's own cluster count.
RunlistReader::RunlistReader(NTFSProcessor& processor, const uint8_t* attribute, uint32_t clusters)
    : processor_(processor), ownLimit_(true), limit_(clusters)
{
    Restart(attribute);
}

void RunlistReader::Restart(const uint8_t* attribute)
{
    if (!AttrNonResident(attribute))
        throw Error(kResidentRunlist);
    uint32_t pairs = Get16(attribute + AttMappingPairs);
    position_ = attribute + pairs;
    left_ = AttrLength(attribute) - pairs;
    // The previous LCN is held plus one. The first difference counts from LCN 0, so the start
    // value is 1.
    previousPlusOne_ = 1;
}

// Decodes one run; false at the terminating zero byte, which is not stepped over, so further calls
// return false again. Bytes that run out before a terminator mean a corrupted list.
bool RunlistReader::Next(uint32_t& lcn, uint32_t& length)
{
    if (left_ == 0)
        corrupt_runlist();
    uint8_t header = position_[0];
    if (header == 0)
        return false;
    uint32_t l = header & 0x0F, o = header >> 4;
    // The low half of the header counts the length bytes and the high half the offset bytes: 0x21
    // is one and two, four bytes in all. At least one byte must be left over for the next header
    // or the terminator.
    if (1 + l + o >= left_)
        corrupt_runlist();
    if (l < 1 || l > 5 || o > 5)
        corrupt_runlist();
    int64_t n = signed_field(position_ + 1, l);
    if (n <= 0 || n > 0xFFFFFFFFll)
        corrupt_runlist();
    length = static_cast<uint32_t>(n);
    // A hole has no offset bytes and leaves the previous LCN as it was, so the next run counts
    // from the last real one.
    if (o == 0) {
        lcn = StoredRunlist::Sparse;
    } else {
        // With the last run at LCN 100 the stored value is 101; a difference of -20 gives 81, so
        // LCN 80. A sum of 0 stands for LCN -1, which becomes 0xFFFFFFFF and skips the range
        // check.
        int64_t sum = previousPlusOne_ + signed_field(position_ + 1 + l, o);
        if (sum < 0 || sum > 0xFFFFFFFFll)
            corrupt_runlist();
        previousPlusOne_ = sum;
        lcn = static_cast<uint32_t>(sum - 1);
        if (sum != 0) {
            const uint32_t clusters = ownLimit_ ? limit_ : processor_.blockCount;
            // Subtracting instead of adding avoids a 32-bit wrap: of 1000 clusters, a run at 990
            // may have 10 but not 11.
            if (lcn >= clusters || clusters - lcn < length)
                corrupt_runlist();
        }
    }
    position_ += 1 + l + o;
    left_ -= 1 + l + o;
    return true;
}

// ---------------------------------------------------------------------------------------
// RunlistWriter

RunlistWriter::RunlistWriter(uint32_t capacity) : buffer_(new uint8_t[capacity ? capacity : 1]()), room_(capacity) {}

// Holds the latest run back so that one continuing it can be merged: 5 clusters at 10 followed by
// 3 at 15 become 8 at 10. Holes merge with holes. A merged length that would pass 32 bits starts a
// new run instead.
void RunlistWriter::AddRun(uint32_t lcn, uint32_t length)
{
    if (closed_)
        throw Error(kRunlistClosed);
    if (length == 0)
        throw Error(kEmptyRun);
    if (pendingLength_ != 0 && static_cast<uint64_t>(pendingLength_) + length <= 0xFFFFFFFFull) {
        bool continues = lcn == Sparse ? pendingLcn_ == Sparse
                                       : pendingLcn_ != Sparse && lcn == pendingLcn_ + static_cast<uint64_t>(pendingLength_);
        if (continues) {
            pendingLength_ += length;
            return;
        }
    }
    if (pendingLength_ != 0)
        WriteRun(pendingLcn_, pendingLength_);
    pendingLcn_ = lcn;
    pendingLength_ = length;
}

// Encodes one run as its difference from the last real one. With that at 100, 8 clusters at 300
// give 21 08 C8 00: the offset 200 needs a second byte to stay positive.
void RunlistWriter::WriteRun(uint32_t lcn, uint32_t length)
{
    uint32_t l = field_width(length);
    int64_t offset = lcn == Sparse ? 0 : static_cast<int64_t>(lcn) - previousLcn_;
    uint32_t o = lcn == Sparse ? 0 : field_width(offset);
    // Equality is refused as well, which keeps one byte free for the terminator that Close writes.
    if (1 + l + o >= room_)
        throw NTFSProcessor::FullCopyingRequired(kRunlistOverflow);
    uint8_t* p = buffer_.get() + written_;
    p[0] = static_cast<uint8_t>(l | o << 4);
    for (uint32_t i = 0; i < l; ++i)
        p[1 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (8 * i));
    for (uint32_t i = 0; i < o; ++i)
        p[1 + l + i] = static_cast<uint8_t>(static_cast<uint64_t>(offset) >> (8 * i));
    written_ += 1 + l + o;
    room_ -= 1 + l + o;
    if (lcn != Sparse)
        previousLcn_ = lcn;
}

// Writes out the run AddRun held back, then the terminator. Without this call the last run is
// missing from the buffer.
void RunlistWriter::Close()
{
    if (closed_)
        throw Error(kClosedTwice);
    if (pendingLength_ != 0)
        WriteRun(pendingLcn_, pendingLength_);
    pendingLength_ = 0;
    if (room_ == 0)
        throw NTFSProcessor::FullCopyingRequired(kRunlistOverflow);
    buffer_[written_++] = 0;
    --room_;
    closed_ = true;
}

// ---------------------------------------------------------------------------------------
// StoredRunlist

StoredRunlist::StoredRunlist() { Clear(); }

// Also drops the LCN index, after which Add is allowed again.
void StoredRunlist::Clear()
{
    capacity_ = 2;
    pairs_.reset(new Pair[capacity_]);
    count_ = 0;
    // One pair past the last run is always kept. Its VCN is the end of the list, so a run's length
    // is the next pair's VCN minus its own.
    pairs_[0] = {0, Sparse};
    index_.reset();
}

void StoredRunlist::Add(uint32_t vcn, uint32_t lcn, uint32_t length)
{
    // Runs must join without a gap, holes included, and cannot be added after Sort, whose index
    // would not know them.
    if (vcn != EndVcn() || length == 0 || index_)
        throw Error(kInvalidAdd);
    if (static_cast<uint64_t>(vcn) + length > 0xFFFFFFFFull)
        corrupt_runlist();
    // Room is needed for the new run and for the closing pair after it.
    if (count_ + 2 > capacity_) {
        uint32_t capacity = 2 * count_ + 2;
        std::unique_ptr<Pair[]> pairs(new Pair[capacity]);
        std::copy(pairs_.get(), pairs_.get() + count_ + 1, pairs.get());
        pairs_ = std::move(pairs);
        capacity_ = capacity;
    }
    pairs_[count_] = {vcn, lcn};
    ++count_;
    pairs_[count_] = {vcn + length, Sparse};
}

void StoredRunlist::Sort()
{
    if (index_)
        throw Error(kAlreadySorting);
    index_.reset(new uint32_t[count_ + 1]);
    for (uint32_t i = 0; i <= count_; ++i)
        index_[i] = i;
    // Only the index is ordered by LCN; the pairs stay in VCN order, which Lookup and the run
    // lengths depend on.
    std::stable_sort(index_.get(), index_.get() + count_,
                     [this](uint32_t a, uint32_t b) { return pairs_[a].lcn < pairs_[b].lcn; });
}

// Maps a VCN to its LCN, with `rest` the clusters from there to the end of the run. For runs of 10
// at LCN 100 and 5 at LCN 50, VCN 12 gives 52 and a rest of 3. Both a hole and a VCN past the end
// return Sparse, but only the latter has a rest of 0.
uint32_t StoredRunlist::Lookup(uint32_t vcn, uint32_t& rest) const
{
    // The last pair whose VCN is at most vcn.
    uint32_t lo = 0, hi = count_;
    while (lo < hi) {
        // The middle is rounded up because `lo` may be set to it: with lo 3 and hi 4, rounding
        // down would give 3 for ever.
        uint32_t mid = lo + (hi - lo + 1) / 2;
        if (pairs_[mid].vcn <= vcn)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo >= count_ || vcn >= pairs_[count_].vcn) {
        rest = 0;
        return Sparse;
    }
    rest = pairs_[lo + 1].vcn - vcn;
    return pairs_[lo].lcn == Sparse ? Sparse : pairs_[lo].lcn + (vcn - pairs_[lo].vcn);
}

// Maps an LCN back to its VCN, or to Sparse when no run holds it; Sort must have been called.
uint32_t StoredRunlist::ReverseLookup(uint32_t lcn) const
{
    if (!index_)
        throw Error(kNotSorting);
    if (count_ == 0 || lcn < pairs_[index_[0]].lcn)
        return Sparse;
    uint32_t lo = 0, hi = count_ - 1;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo + 1) / 2;
        if (pairs_[index_[mid]].lcn <= lcn)
            lo = mid;
        else
            hi = mid - 1;
    }
    uint32_t run = index_[lo];
    if (pairs_[run].lcn == Sparse)
        return Sparse;
    uint64_t vcn = static_cast<uint64_t>(lcn) - pairs_[run].lcn + pairs_[run].vcn;
    // The next pair in VCN order gives the end of this run. With the runs of the Lookup example,
    // LCN 52 gives VCN 12, while LCN 57 gives 17, past the end at 15, and so Sparse.
    return vcn < pairs_[run + 1].vcn ? static_cast<uint32_t>(vcn) : Sparse;
}

void StoredRunlist::MarkClusters(Bitmap& bitmap, uint32_t bitsPerCluster) const
{
    for (uint32_t i = 0; i < count_; ++i) {
        if (pairs_[i].lcn == Sparse)
            continue;
        uint64_t from = static_cast<uint64_t>(pairs_[i].lcn) * bitsPerCluster;
        uint64_t to = from + static_cast<uint64_t>(RunLength(i)) * bitsPerCluster;
        // Checked while still in 64 bits, before the casts to 32 below could cut the values short.
        if (to > bitmap.Count())
            corrupt_runlist();
        // A bit already set means that two runs claim the same cluster, or that someone marked it
        // earlier in this bitmap. Runs marked before the error stay marked.
        if (bitmap.CountSet(static_cast<uint32_t>(from), static_cast<uint32_t>(to)) != 0)
            corrupt_runlist();
        bitmap.SetRange(static_cast<uint32_t>(from), static_cast<uint32_t>(to), true);
    }
}

} // namespace ntfs
} // namespace resizer
