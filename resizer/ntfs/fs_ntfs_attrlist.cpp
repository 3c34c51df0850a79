// The system streams a resize rebuilds, on files that have attribute lists. On a large
// or fragmented volume the unnamed $DATA of $LogFile or $Bitmap, or the "$Bad" stream of
// $BadClus, may be split into pieces held by extension records and named by the base
// record's $ATTRIBUTE_LIST. A resize gives each such stream new runs (the slots after
// the moved clusters, or one sparse run for "$Bad"), which fit in the base record: the
// piece at VCN 0 is placed
// there, every other piece is removed, the list loses the entries of the removed pieces
// (and goes when it names the base record only, as it does in a file that never had
// one), and an extension record left without attributes is freed: not in use, with a
// new sequence number, and clear in the MFT's $BITMAP. A list that is not resident goes
// the same way, and its clusters become free. A non-resident list that would stay, a
// base record without room and a resident MFT bitmap refuse (FullCopyingRequired, which
// the planning turns into a refusal before any write).
#include "resizer/ntfs/fs_ntfs.h"
#include "resizer/ntfs/ntfs_failures.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace resizer {

using namespace ntfs;
using namespace ntfs_failures;

namespace {

// The header of a non-resident attribute that is not compressed; its name follows.
constexpr uint32_t NonResidentHeader = 0x40;

// The stream a resize rebuilds in file `owner`, or false for any other file.
bool rebuilt_stream(uint32_t owner, const char*& name)
{
    name = owner == RecordBadClus ? "$Bad" : nullptr;
    return owner == RecordLogFile || owner == RecordBitmap || owner == RecordBadClus;
}

uint32_t owner_of(const FileRecord& record)
{
    const uint64_t base = record.BaseReference() & 0xFFFFFFFFFFFFull;
    return base ? static_cast<uint32_t>(base) : record.Number();
}

bool is_piece(const uint8_t* a, const char* name)
{
    return AttrType(a) == AttrData && NameMatches(AttrName(a), AttrNameLength(a), name);
}

bool is_piece_entry(const uint8_t* e, const char* name)
{
    return Get32(e + ListType) == AttrData && NameMatches(e + e[ListNameOffset], e[ListNameLength], name);
}

// Where an attribute or list entry of the stream goes in type order: unnamed streams
// before named ones of the same type.
bool sorts_after(uint32_t type, bool named, const char* name)
{
    return type > AttrData || (type == AttrData && named && !name);
}

void remove_attr(FileRecord& record, uint8_t* a)
{
    uint8_t* data = record.Data();
    const uint32_t inUse = record.BytesInUse(), at = static_cast<uint32_t>(a - data), length = AttrLength(a);
    std::memmove(a, a + length, inUse - at - length);
    std::memset(data + inUse - length, 0, length);
    Put32(data + RecBytesInUse, inUse - length);
}

// Opens `length` zeroed bytes at `at`, a place between attributes.
void insert_room(FileRecord& record, uint8_t* at, uint32_t length)
{
    uint8_t* data = record.Data();
    const uint32_t inUse = record.BytesInUse(), offset = static_cast<uint32_t>(at - data);
    if (static_cast<uint64_t>(inUse) + length > record.Size())
        throw NTFSProcessor::FullCopyingRequired(kNoRoom);
    std::memmove(at + length, at, inUse - offset);
    std::memset(at, 0, length);
    Put32(data + RecBytesInUse, inUse + length);
}

// Removes the pieces of the stream from a record; with `keepFirst`, all but the one at
// VCN 0.
bool drop_pieces(FileRecord& record, const char* name, bool keepFirst)
{
    bool changed = false;
    for (uint8_t* a = record.Atributes(); AttrType(a) != AttrEnd;) {
        if (is_piece(a, name) && !(keepFirst && AttrLowestVcn(a) == 0)) {
            remove_attr(record, a);
            changed = true;
        } else {
            a += AttrLength(a);
        }
    }
    return changed;
}

// Frees an extension record that holds nothing any more.
void free_if_empty(FileRecord& record)
{
    uint8_t* data = record.Data();
    if (AttrType(record.Atributes()) != AttrEnd)
        return;
    Put16(data + RecFlags, Get16(data + RecFlags) & ~RecordInUse);
    const uint16_t sequence = static_cast<uint16_t>(record.Sequence() + 1);
    Put16(data + RecSequence, sequence ? sequence : 1);
}

} // namespace

uint8_t* NTFSProcessor::FoldStream(FileRecord& base, const char* name, std::vector<ClusterRun>* released)
{
    uint8_t* list = base.FindAttr(AttrAttributeList, 0, nullptr);
    if (!list) {
        uint8_t* a = base.FindAttr(AttrData, 0, name);
        if (!a || !AttrNonResident(a))
            throw Error(ErrFileRecordCorrupted);
        return a;
    }
    // A list that is not resident is read in planning only (with `released`): its
    // clusters are not carried, and after a copy they may hold other data. The planning
    // has then found that the list goes.
    const bool resident = !AttrNonResident(list), readable = resident || released;
    std::vector<uint8_t> old;
    if (readable) {
        AttrEnumerator checked(base); // checks every entry
        old.assign(checked.List(), checked.List() + checked.ListBytes());
    }
    uint8_t* data = base.Data();
    const uint64_t self = base.Number() | static_cast<uint64_t>(base.Sequence()) << 48;

    drop_pieces(base, name, true);
    list = base.FindAttr(AttrAttributeList, 0, nullptr);
    uint8_t* first = base.FindAttr(AttrData, 0, name);
    if (first && !AttrNonResident(first))
        throw Error(ErrFileRecordCorrupted);
    const uint16_t instance = first ? AttrInstance(first) : Get16(data + RecNextInstance);

    // The list without the stream's entries, and one entry for its piece in the base.
    std::vector<uint8_t> entries;
    const uint32_t nameLength = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
    auto add_own = [&] {
        const uint32_t length = (ListName + 2 * nameLength + 7) & ~7u, at = static_cast<uint32_t>(entries.size());
        entries.resize(at + length);
        uint8_t* n = entries.data() + at;
        Put32(n + ListType, AttrData);
        Put16(n + ListEntryLength, static_cast<uint16_t>(length));
        n[ListNameLength] = static_cast<uint8_t>(nameLength);
        n[ListNameOffset] = ListName;
        Put64(n + ListReference, self);
        Put16(n + ListInstance, instance);
        for (uint32_t i = 0; i < nameLength; ++i)
            n[ListName + 2 * i] = static_cast<uint8_t>(name[i]);
    };
    bool added = false, onlyBase = true;
    {
        const uint8_t* e = old.data();
        for (uint32_t left = static_cast<uint32_t>(old.size()); left > 0;) {
            const uint32_t length = Get16(e + ListEntryLength);
            if (!is_piece_entry(e, name)) {
                if (!added && sorts_after(Get32(e + ListType), e[ListNameLength] != 0, name)) {
                    add_own();
                    added = true;
                }
                onlyBase &= Get64(e + ListReference) == self;
                entries.insert(entries.end(), e, e + length);
            }
            e += length;
            left -= length;
        }
    }
    if (!added)
        add_own();

    if (!resident && !onlyBase)
        throw FullCopyingRequired(kListNotResident);
    if (onlyBase) {
        if (!resident && released) {
            RunlistReader reader(*this, list);
            uint32_t lcn, length;
            while (reader.Next(lcn, length))
                if (lcn != StoredRunlist::Sparse)
                    released->push_back({lcn, length});
        }
        remove_attr(base, list);
    } else {
        const uint32_t valueAt = Get16(list + AttValueOffset);
        base.ResizeAttr(list, valueAt + static_cast<uint32_t>(entries.size()));
        Put32(list + AttValueLength, static_cast<uint32_t>(entries.size()));
        std::memcpy(list + valueAt, entries.data(), entries.size());
    }

    if (!base.FindAttr(AttrData, 0, name)) {
        // A new piece in type order, with an empty run list the caller fills.
        uint8_t* at = base.Atributes();
        while (AttrType(at) != AttrEnd && !sorts_after(AttrType(at), AttrNameLength(at) != 0, name))
            at += AttrLength(at);
        const uint32_t pairsAt = (NonResidentHeader + 2 * nameLength + 7) & ~7u;
        const uint32_t length = (pairsAt + 1 + 7) & ~7u;
        insert_room(base, at, length);
        Put32(at + AttType, AttrData);
        Put32(at + AttLength, length);
        at[AttNonResident] = 1;
        at[AttNameLength] = static_cast<uint8_t>(nameLength);
        Put16(at + AttNameOffset, NonResidentHeader);
        Put16(at + AttInstance, instance);
        Put16(at + AttMappingPairs, static_cast<uint16_t>(pairsAt));
        for (uint32_t i = 0; i < nameLength; ++i)
            at[NonResidentHeader + 2 * i] = static_cast<uint8_t>(name[i]);
        Put16(data + RecNextInstance, static_cast<uint16_t>(instance + 1));
    }
    return base.FindAttr(AttrData, 0, name);
}

bool NTFSProcessor::FoldSystemRecord(FileRecord& record)
{
    const char* name;
    if (!rebuilt_stream(owner_of(record), name))
        return false;
    if (record.BaseReference() == 0) {
        if (!record.FindAttr(AttrAttributeList, 0, nullptr))
            return false;
        FoldStream(record, name);
        return true;
    }
    if (!drop_pieces(record, name, false))
        return false;
    free_if_empty(record);
    return true;
}

std::vector<uint32_t> NTFSProcessor::MarkSystemRecords()
{
    Bitmap named(recordCount);
    for (uint32_t n : {RecordLogFile, RecordBitmap, RecordBadClus}) {
        FileRecord record(*this);
        record.Read(n);
        named.Set(n);
        {
            AttrEnumerator attrs(record);
            if (!attrs.HasList())
                continue;
            attrs.MarkRecords(named);
        }
        const uint8_t* list = record.FindAttr(AttrAttributeList, 0, nullptr);
        if (!AttrNonResident(list))
            continue;
        // The list goes with the fold: its clusters are neither carried nor kept used.
        std::vector<ClusterRun> released;
        const char* name;
        rebuilt_stream(n, name);
        try {
            FoldStream(record, name, &released);
        } catch (const FullCopyingRequired&) {
            throw Error(ErrResizeImpossible);
        }
        for (const ClusterRun& r : released)
            for (uint32_t c = r.lcn; c < r.lcn + r.length; ++c)
                if (c < usedClusters.Count() && usedClusters.Test(c)) {
                    usedClusters.Clear(c);
                    --usedClusterCount;
                }
    }
    std::vector<uint32_t> records;
    for (int64_t r = named.FindNthSet(0, 0); r >= 0; r = named.FindNthSet(static_cast<uint32_t>(r) + 1, 0)) {
        records.push_back(static_cast<uint32_t>(r));
        if (r < recordMap.Count())
            recordMap.Set(static_cast<uint32_t>(r));
        if (r + 1 >= named.Count())
            break;
    }
    return records;
}

uint32_t NTFSProcessor::ClearRecordBits(const std::vector<uint32_t>& records, bool write)
{
    if (records.empty())
        return 0;
    FileRecord mft(*this);
    mft.Read(RecordMFT);
    const uint8_t* a = mft.FindAttr(AttrBitmap, 0, nullptr);
    if (!a || !AttrNonResident(a) || AttrFlags(a) != 0)
        throw FullCopyingRequired(kRecordBitmapPlace);
    StoredRunlist runs;
    {
        RunlistReader reader(*this, a);
        uint32_t lcn, length, vcn = 0;
        while (reader.Next(lcn, length)) {
            runs.Add(vcn, lcn, length);
            vcn += length;
        }
    }
    const uint32_t spc = sectorsPerBlock;
    // Each sector of the bitmap that holds a freed record's bit, with the records in it.
    std::set<uint32_t> sectors;
    for (uint32_t r : records) {
        if (r / 8 >= AttrDataSize(a))
            throw FullCopyingRequired(kRecordBitmapPlace);
        sectors.insert(r / 4096);
    }
    if (!write) {
        for (uint32_t s : sectors) {
            uint32_t rest;
            if (runs.Lookup(s / spc, rest) == StoredRunlist::Sparse)
                throw FullCopyingRequired(kRecordBitmapPlace);
        }
        return static_cast<uint32_t>(sectors.size());
    }
    SectorBuffer sector(1, 512);
    for (uint32_t s : sectors) {
        uint32_t rest;
        const uint32_t lcn = runs.Lookup(s / spc, rest);
        if (lcn == StoredRunlist::Sparse)
            throw FullCopyingRequired(kRecordBitmapPlace);
        const uint32_t at = lcn * spc + s % spc;
        ReadSectors(at, 1, sector.data());
        for (uint32_t r : records)
            if (r / 4096 == s)
                sector.data()[r % 4096 / 8] &= static_cast<uint8_t>(~(1u << (r % 8)));
        WriteSectors(at, 1, sector.data());
    }
    return static_cast<uint32_t>(sectors.size());
}

} // namespace resizer
