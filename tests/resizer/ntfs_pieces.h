// Record surgery for the NTFS tests that need layouts mkntfs and ntfs-3g never make: a
// stream's runs cut into pieces, pieces moved into extension records, and the attribute
// list that names them, all built with the processor's own record classes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "resizer/ntfs/fs_ntfs.h"

namespace ntfstools {

// A run of a stream (lcn resizer::ntfs::StoredRunlist::Sparse for a hole).
using run = std::pair<uint32_t, uint32_t>; // LCN, length

struct list_entry {
    uint32_t type;
    std::vector<uint8_t> name; // UTF-16
    uint32_t vcn;
    uint64_t reference;
    uint16_t instance;
};

// A list entry for each attribute of `record`.
inline std::vector<list_entry> entries_of(resizer::ntfs::FileRecord& record)
{
    using namespace resizer::ntfs;
    std::vector<list_entry> entries;
    const uint64_t reference = record.Number() | static_cast<uint64_t>(record.Sequence()) << 48;
    for (uint8_t* a = record.Atributes(); AttrType(a) != AttrEnd; a += AttrLength(a))
        entries.push_back({AttrType(a), std::vector<uint8_t>(AttrName(a), AttrName(a) + 2 * AttrNameLength(a)),
                           AttrLowestVcn(a), reference, AttrInstance(a)});
    return entries;
}

// The bytes of an attribute list of `entries`, sorted by type, name and VCN.
inline std::vector<uint8_t> list_bytes(std::vector<list_entry> entries)
{
    using namespace resizer::ntfs;
    std::stable_sort(entries.begin(), entries.end(), [](const list_entry& x, const list_entry& y) {
        return std::tie(x.type, x.name, x.vcn) < std::tie(y.type, y.name, y.vcn);
    });
    std::vector<uint8_t> list;
    for (const list_entry& x : entries) {
        const uint32_t at = static_cast<uint32_t>(list.size());
        const uint32_t length = (ListName + static_cast<uint32_t>(x.name.size()) + 7) & ~7u;
        list.resize(at + length);
        uint8_t* n = list.data() + at;
        Put32(n + ListType, x.type);
        Put16(n + ListEntryLength, static_cast<uint16_t>(length));
        n[ListNameLength] = static_cast<uint8_t>(x.name.size() / 2);
        n[ListNameOffset] = ListName;
        Put64(n + ListLowestVcn, x.vcn);
        Put64(n + ListReference, x.reference);
        Put16(n + ListInstance, x.instance);
        if (!x.name.empty())
            std::memcpy(n + ListName, x.name.data(), x.name.size());
    }
    return list;
}

// Opens `length` zeroed bytes at `at` in a record and returns `at`.
inline uint8_t* open_room(resizer::ntfs::FileRecord& record, uint8_t* at, uint32_t length)
{
    using namespace resizer::ntfs;
    uint8_t* d = record.Data();
    const uint32_t inUse = record.BytesInUse(), offset = static_cast<uint32_t>(at - d);
    if (inUse + length > record.Size())
        throw std::runtime_error("no room in the record");
    std::memmove(at + length, at, inUse - offset);
    std::memset(at, 0, length);
    Put32(d + RecBytesInUse, inUse + length);
    return at;
}

inline void close_room(resizer::ntfs::FileRecord& record, uint8_t* at)
{
    using namespace resizer::ntfs;
    uint8_t* d = record.Data();
    const uint32_t inUse = record.BytesInUse(), length = AttrLength(at);
    std::memmove(at, at + length, inUse - static_cast<uint32_t>(at - d) - length);
    Put32(d + RecBytesInUse, inUse - length);
}

inline uint16_t next_instance(resizer::ntfs::FileRecord& record)
{
    using namespace resizer::ntfs;
    uint8_t* d = record.Data();
    const uint16_t instance = Get16(d + RecNextInstance);
    Put16(d + RecNextInstance, instance + 1);
    return instance;
}

// The end marker of a record, where a new last attribute goes.
inline uint8_t* record_end(resizer::ntfs::FileRecord& record)
{
    uint8_t* at = record.Atributes();
    while (resizer::ntfs::AttrType(at) != resizer::ntfs::AttrEnd)
        at += resizer::ntfs::AttrLength(at);
    return at;
}

// The runs of non-resident `attribute` cut at the VCNs `cuts` (rising): one list of runs
// for each stretch, the first from VCN 0, a run across a cut split at it.
inline std::vector<std::vector<run>> cut_runs(resizer::NTFSProcessor& p, const uint8_t* attribute,
                                              const std::vector<uint32_t>& cuts)
{
    using resizer::ntfs::StoredRunlist;
    std::vector<std::vector<run>> stretches(cuts.size() + 1);
    resizer::ntfs::RunlistReader reader(p, attribute);
    uint32_t lcn, length, vcn = 0;
    size_t k = 0; // the stretch VCN `vcn` lies in
    while (reader.Next(lcn, length)) {
        for (uint32_t at = vcn; at < vcn + length;) {
            while (k < cuts.size() && at >= cuts[k])
                ++k;
            const uint32_t end = k < cuts.size() ? std::min(vcn + length, cuts[k]) : vcn + length;
            stretches[k].push_back({lcn == StoredRunlist::Sparse ? lcn : lcn + (at - vcn), end - at});
            at = end;
        }
        vcn += length;
    }
    return stretches;
}

// A non-resident piece of a stream: `source`'s header and name, runs from VCN `first`.
inline std::vector<uint8_t> piece(const uint8_t* source, uint32_t first, const std::vector<run>& runs,
                                  uint32_t recordBytes)
{
    using namespace resizer::ntfs;
    RunlistWriter writer(recordBytes);
    uint32_t clusters = 0;
    for (auto [lcn, length] : runs) {
        writer.AddRun(lcn, length);
        clusters += length;
    }
    writer.Close();
    const uint32_t pairsAt = Get16(source + AttMappingPairs);
    std::vector<uint8_t> a(source, source + pairsAt);
    a.resize((pairsAt + writer.Written() + 7) & ~7u);
    std::memcpy(a.data() + pairsAt, writer.Bytes(), writer.Written());
    Put32(a.data() + AttLength, static_cast<uint32_t>(a.size()));
    Put64(a.data() + AttLowestVcn, first);
    Put64(a.data() + AttHighestVcn, first + clusters - 1);
    if (first) // only the first piece carries the sizes
        for (uint32_t field : {AttAllocatedSize, AttDataSize, AttInitializedSize})
            Put64(a.data() + field, 0);
    return a;
}

// Inserts `list` as a resident attribute list after the record's first attribute
// ($STANDARD_INFORMATION).
inline void put_resident_list(resizer::ntfs::FileRecord& base, const std::vector<uint8_t>& list)
{
    using namespace resizer::ntfs;
    uint8_t* after = base.Atributes() + AttrLength(base.Atributes());
    const uint32_t length = (24 + static_cast<uint32_t>(list.size()) + 7) & ~7u;
    open_room(base, after, length);
    Put32(after + AttType, AttrAttributeList);
    Put32(after + AttLength, length);
    Put16(after + AttNameOffset, 24);
    Put16(after + AttInstance, next_instance(base));
    Put32(after + AttValueLength, static_cast<uint32_t>(list.size()));
    Put16(after + AttValueOffset, 24);
    std::memcpy(after + 24, list.data(), list.size());
}

// Writes `list` into a free cluster at or after cluster `from`, marked used in the
// volume's bitmap (the first run of $Bitmap's $DATA must cover it), and inserts a
// non-resident attribute list of that cluster after the record's first attribute.
inline void put_list_outside(resizer::NTFSProcessor& p, resizer::ntfs::FileRecord& base,
                             const std::vector<uint8_t>& list, uint32_t from)
{
    using namespace resizer::ntfs;
    const uint32_t spc = p.sectorsPerBlock;
    FileRecord volumeBitmap(p);
    volumeBitmap.Read(RecordBitmap);
    const uint8_t* d = volumeBitmap.FindAttr(AttrData, 0, nullptr);
    if (!d || !AttrNonResident(d))
        throw std::runtime_error("the volume bitmap is not in its base record");
    RunlistReader runs(p, d);
    uint32_t mapAt, mapLength;
    if (!runs.Next(mapAt, mapLength))
        throw std::runtime_error("the volume bitmap has no clusters");
    resizer::SectorBuffer map(mapLength * spc, 512), cluster(spc, 512);
    p.ReadSectors(mapAt * spc, mapLength * spc, map.data());
    uint32_t c = from;
    while (c < p.blockCount && c / 8 < map.size() && (map.data()[c / 8] >> (c % 8) & 1))
        ++c;
    if (c >= p.blockCount || c / 8 >= map.size())
        throw std::runtime_error("no free cluster for the list in the bitmap's first run");
    map.data()[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    p.WriteSectors(mapAt * spc + c / 4096, 1, map.data() + c / 4096 * 512);
    std::memset(cluster.data(), 0, cluster.size());
    std::memcpy(cluster.data(), list.data(), list.size());
    p.WriteSectors(c * spc, spc, cluster.data());
    RunlistWriter writer(16);
    writer.AddRun(c, 1);
    writer.Close();
    uint8_t* after = base.Atributes() + AttrLength(base.Atributes());
    const uint32_t length = (AttMappingPairs + 0x20 + writer.Written() + 7) & ~7u;
    open_room(base, after, length);
    Put32(after + AttType, AttrAttributeList);
    Put32(after + AttLength, length);
    after[AttNonResident] = 1;
    Put16(after + AttNameOffset, AttMappingPairs + 0x20);
    Put16(after + AttInstance, next_instance(base));
    Put16(after + AttMappingPairs, AttMappingPairs + 0x20);
    Put64(after + AttAllocatedSize, spc * 512ull);
    Put64(after + AttDataSize, list.size());
    Put64(after + AttInitializedSize, list.size());
    std::memcpy(after + AttMappingPairs + 0x20, writer.Bytes(), writer.Written());
}

// Saves a record to the MFT and, when the mirror holds it, to the mirror.
inline void write_record(resizer::NTFSProcessor& p, resizer::ntfs::FileRecord& record)
{
    const uint32_t rs = p.RecordSectors();
    resizer::SectorBuffer buffer(rs, 512);
    const uint32_t n = record.Number();
    record.Save(buffer.data());
    p.TransferRecord(true, buffer.data(), n);
    if (n < p.MirrorRecords())
        p.WriteSectors(p.MirrorCluster() * p.sectorsPerBlock + n * rs, rs, buffer.data());
}

// The sector of the MFT's $BITMAP (in its first run) that holds record n's bit.
inline uint32_t record_bit_sector(resizer::NTFSProcessor& p, uint32_t n)
{
    using namespace resizer::ntfs;
    FileRecord mft(p);
    mft.Read(RecordMFT);
    uint8_t* bits = mft.FindAttr(AttrBitmap, 0, nullptr);
    if (!bits || !AttrNonResident(bits))
        throw std::runtime_error("the MFT's $BITMAP is not in clusters");
    RunlistReader reader(p, bits);
    uint32_t lcn, length;
    if (!reader.Next(lcn, length) || n / 4096 >= length * p.sectorsPerBlock)
        throw std::runtime_error("record past the first run of the MFT's $BITMAP");
    return lcn * p.sectorsPerBlock + n / 4096;
}

// Whether record n is in use in the MFT's $BITMAP.
inline bool record_marked(resizer::NTFSProcessor& p, uint32_t n)
{
    resizer::SectorBuffer sector(1, 512);
    p.ReadSectors(record_bit_sector(p, n), 1, sector.data());
    return sector.data()[n % 4096 / 8] >> (n % 8) & 1;
}

// Sets record n in use in the MFT's $BITMAP.
inline void mark_record_used(resizer::NTFSProcessor& p, uint32_t n)
{
    const uint32_t at = record_bit_sector(p, n);
    resizer::SectorBuffer sector(1, 512);
    p.ReadSectors(at, 1, sector.data());
    sector.data()[n % 4096 / 8] |= static_cast<uint8_t>(1u << (n % 8));
    p.WriteSectors(at, 1, sector.data());
}

// The runs of the unnamed $DATA of `record` (non-resident, in the base record).
inline std::vector<run> data_runs(resizer::NTFSProcessor& p, resizer::ntfs::FileRecord& record)
{
    using namespace resizer::ntfs;
    const uint8_t* d = record.FindAttr(AttrData, 0, nullptr);
    if (!d || !AttrNonResident(d))
        throw std::runtime_error("no clusters in the stream");
    std::vector<run> runs;
    RunlistReader reader(p, d);
    uint32_t lcn, length;
    while (reader.Next(lcn, length))
        runs.push_back({lcn, length});
    return runs;
}

// Gives the unnamed $DATA of `record` the runs `runs`, its sizes kept.
inline void set_data_runs(resizer::ntfs::FileRecord& record, const std::vector<run>& runs)
{
    using namespace resizer::ntfs;
    uint8_t* d = record.FindAttr(AttrData, 0, nullptr);
    RunlistWriter writer(record.Size());
    for (auto [lcn, length] : runs)
        writer.AddRun(lcn, length);
    writer.Close();
    const uint32_t pairsAt = Get16(d + AttMappingPairs);
    record.ResizeAttr(d, pairsAt + writer.Written());
    std::memcpy(d + pairsAt, writer.Bytes(), writer.Written());
}

// Interleaves stream `keep` of record `kept` with the clusters of record `other`: for the
// first `pairs` odd VCNs v = 2i + 1, the data of `kept` moves to the i-th cluster of
// `other`, which takes the cluster it left. Both streams must begin with a run of at
// least 2 x `pairs` clusters. `kept` then has a run for each of those clusters, alternately
// in its own place and in the other's; what `other` holds is lost (truncate it after).
inline void interleave_streams(resizer::NTFSProcessor& p, uint32_t kept, uint32_t other, uint32_t pairs)
{
    using namespace resizer::ntfs;
    FileRecord a(p), b(p);
    a.Read(kept);
    b.Read(other);
    std::vector<run> ra = data_runs(p, a), rb = data_runs(p, b);
    if (ra.empty() || rb.empty() || ra[0].second < 2 * pairs || rb[0].second < pairs)
        throw std::runtime_error("the streams do not begin with runs long enough");
    const uint32_t x = ra[0].first, y = rb[0].first, spc = p.sectorsPerBlock;
    resizer::SectorBuffer cluster(spc, 512);
    std::vector<run> na, nb;
    for (uint32_t i = 0; i < pairs; ++i) {
        p.ReadSectors((x + 2 * i + 1) * spc, spc, cluster.data());
        p.WriteSectors((y + i) * spc, spc, cluster.data());
        na.push_back({x + 2 * i, 1});
        na.push_back({y + i, 1});
        nb.push_back({x + 2 * i + 1, 1});
    }
    if (ra[0].second > 2 * pairs)
        na.push_back({x + 2 * pairs, ra[0].second - 2 * pairs});
    na.insert(na.end(), ra.begin() + 1, ra.end());
    if (rb[0].second > pairs)
        nb.push_back({y + pairs, rb[0].second - pairs});
    nb.insert(nb.end(), rb.begin() + 1, rb.end());
    set_data_runs(a, na);
    set_data_runs(b, nb);
    write_record(p, a);
    write_record(p, b);
}

} // namespace ntfstools
