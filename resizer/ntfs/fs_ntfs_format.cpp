// The NTFS format: a new, empty volume of version 1.2 (the form Windows NT 4 writes and
// every later system reads). Sixteen FILE records of the system files, their mirror, the
// MFT bitmap, $UpCase, $AttrDef, an empty $LogFile, the volume $Bitmap, the root
// directory's index block and the boot sector with its backup. The system files lie one
// after the other from cluster 0, so the used clusters are one range and the rest is free.
#include "resizer/ntfs/fs_ntfs.h"
#include "resizer/ntfs/ntfs_failures.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>


namespace resizer {

using namespace ntfs;
using namespace ntfs_failures;

namespace {

// The layout of a new volume: 1024-byte records, sixteen of them, four mirrored.
constexpr uint32_t NewRecordSectors = 2;
constexpr uint32_t NewRecordCount = 16;
constexpr uint32_t NewMirrorRecords = 4;
constexpr uint32_t UpCaseBytes = 0x20000;
constexpr uint32_t AttrDefBytes = 36000;
constexpr uint32_t IndexBlockBytes = 4096;
constexpr uint32_t StandardInfoBytes = 48;

constexpr uint32_t FileHiddenSystem = 0x00000006;
constexpr uint32_t FileDirectoryIndex = 0x10000000;

// Seconds between 1601-01-01 and 1970-01-01, the two epochs.
constexpr uint64_t EpochGap = 11644473600ull;

const char* const SystemNames[] = {"$MFT",  "$MFTMirr", "$LogFile", "$Volume", "$AttrDef", ".",
                                   "$Bitmap", "$Boot",  "$BadClus", "$Quota",  "$UpCase"};

// ---------------------------------------------------------------------------------------
// Fixed tables

struct upcase_row {
    uint16_t first;
    uint16_t count;
    int16_t delta;
};
// Ranges of small letters and their capitals; a delta of -1 pairs each capital with the
// small letter after it, so those ranges step by two.
constexpr upcase_row UpCaseRows[] = {
    {0x0061, 26, -32},  {0x00E0, 23, -32},  {0x00F8, 7, -32},   {0x00FF, 1, 121},   {0x0101, 24, -1},
    {0x0133, 3, -1},    {0x013A, 8, -1},    {0x014B, 23, -1},   {0x017A, 3, -1},    {0x0183, 2, -1},
    {0x0188, 1, -1},    {0x018C, 1, -1},    {0x0192, 1, -1},    {0x0199, 1, -1},    {0x01A1, 3, -1},
    {0x01A8, 1, -1},    {0x01AD, 1, -1},    {0x01B0, 1, -1},    {0x01B4, 2, -1},    {0x01B9, 1, -1},
    {0x01BD, 1, -1},    {0x01C6, 1, -2},    {0x01C9, 1, -2},    {0x01CC, 1, -2},    {0x01CE, 8, -1},
    {0x01DD, 1, -79},   {0x01DF, 9, -1},    {0x01F3, 1, -2},    {0x01F5, 1, -1},    {0x01FB, 15, -1},
    {0x0253, 1, -210},  {0x0254, 1, -206},  {0x0256, 2, -205},  {0x0259, 1, -202},  {0x025B, 1, -203},
    {0x0260, 1, -205},  {0x0263, 1, -207},  {0x0268, 1, -209},  {0x0269, 1, -211},  {0x026F, 1, -211},
    {0x0272, 1, -213},  {0x0275, 1, -214},  {0x0283, 1, -218},  {0x0288, 1, -218},  {0x028A, 2, -217},
    {0x0292, 1, -219},  {0x03AC, 1, -38},   {0x03AD, 3, -37},   {0x03B1, 17, -32},  {0x03C2, 1, -31},
    {0x03C3, 9, -32},   {0x03CC, 1, -64},   {0x03CD, 2, -63},   {0x03E3, 7, -1},    {0x0430, 32, -32},
    {0x0451, 12, -80},  {0x045E, 2, -80},   {0x0461, 17, -1},   {0x0491, 24, -1},   {0x04C2, 2, -1},
    {0x04C8, 1, -1},    {0x04CC, 1, -1},    {0x04D1, 14, -1},   {0x04EF, 4, -1},    {0x04F9, 1, -1},
    {0x0561, 38, -48},  {0x1E01, 75, -1},   {0x1EA1, 45, -1},   {0x1F00, 8, 8},     {0x1F10, 6, 8},
    {0x1F20, 8, 8},     {0x1F30, 8, 8},     {0x1F40, 6, 8},     {0x1F51, 1, 8},     {0x1F53, 1, 8},
    {0x1F55, 1, 8},     {0x1F57, 1, 8},     {0x1F60, 8, 8},     {0x1F70, 2, 74},    {0x1F72, 4, 86},
    {0x1F76, 2, 100},   {0x1F78, 2, 128},   {0x1F7A, 2, 112},   {0x1F7C, 2, 126},   {0x1FB0, 2, 8},
    {0x1FD0, 2, 8},     {0x1FE0, 2, 8},     {0x1FE5, 1, 7},     {0x2170, 16, -16},  {0x24D0, 26, -26},
    {0xFF41, 26, -32},
};
static_assert(std::size(UpCaseRows) == 91);

struct attrdef_row {
    const char* name;
    uint32_t type;
    uint32_t flags;
    uint64_t minimum;
    uint64_t maximum;
};
constexpr uint64_t Unbounded = ~0ull;
constexpr attrdef_row AttrDefRows[] = {
    {"$STANDARD_INFORMATION", 0x10, 0x40, 48, 48}, {"$ATTRIBUTE_LIST", 0x20, 0x80, 0, Unbounded},
    {"$FILE_NAME", 0x30, 0x42, 68, 578},           {"$VOLUME_VERSION", 0x40, 0x40, 8, 8},
    {"$SECURITY_DESCRIPTOR", 0x50, 0x80, 0, Unbounded}, {"$VOLUME_NAME", 0x60, 0x40, 2, 256},
    {"$VOLUME_INFORMATION", 0x70, 0x40, 12, 12},   {"$DATA", 0x80, 0, 0, Unbounded},
    {"$INDEX_ROOT", 0x90, 0x40, 0, Unbounded},     {"$INDEX_ALLOCATION", 0xA0, 0x80, 0, Unbounded},
    {"$BITMAP", 0xB0, 0x80, 0, Unbounded},         {"$SYMBOLIC_LINK", 0xC0, 0x80, 0, Unbounded},
    {"$EA_INFORMATION", 0xD0, 0x40, 8, 8},         {"$EA", 0xE0, 0, 0, 65536},
};
static_assert(std::size(AttrDefRows) == 14);
constexpr uint32_t AttrDefRowBytes = 160;

// Security descriptors, self-relative: the header, the DACL, then owner and group (both
// the built-in Administrators group).
enum descriptor_kind { SystemRead, RootFull, SystemReadWrite };

uint32_t put_sid(uint8_t* at, const std::vector<uint32_t>& parts, uint8_t authority)
{
    at[0] = 1;
    at[1] = static_cast<uint8_t>(parts.size());
    std::memset(at + 2, 0, 6);
    at[7] = authority;
    for (size_t i = 0; i < parts.size(); ++i)
        Put32(at + 8 + 4 * i, parts[i]);
    return static_cast<uint32_t>(8 + 4 * parts.size());
}

uint32_t put_ace(uint8_t* at, uint8_t aceFlags, uint32_t mask, const std::vector<uint32_t>& sid, uint8_t authority)
{
    at[0] = 0; // access allowed
    at[1] = aceFlags;
    Put32(at + 4, mask);
    const uint32_t size = 8 + put_sid(at + 8, sid, authority);
    Put16(at + 2, static_cast<uint16_t>(size));
    return size;
}

const std::vector<uint32_t> Administrators = {32, 544};
const std::vector<uint32_t> LocalSystem = {18};
const std::vector<uint32_t> Everyone = {0};

// Writes descriptor `kind` at `at` (room for 104 bytes); returns its size.
uint32_t security_descriptor(uint8_t* at, descriptor_kind kind)
{
    std::memset(at, 0, 104);
    at[0] = 1;
    Put16(at + 2, 0x8004); // self-relative, DACL present
    uint8_t* acl = at + 20;
    acl[0] = 2;
    uint32_t size = 8;
    uint16_t aces = 0;
    if (kind == RootFull) {
        size += put_ace(acl + size, 0x03, 0x1F01FF, Everyone, 1);
        aces = 1;
    } else {
        const uint32_t mask = kind == SystemRead ? 0x120089 : 0x12019F;
        size += put_ace(acl + size, 0, mask, LocalSystem, 5);
        size += put_ace(acl + size, 0, mask, Administrators, 5);
        aces = 2;
    }
    Put16(acl + 2, static_cast<uint16_t>(size));
    Put16(acl + 4, aces);
    uint32_t end = 20 + size;
    Put32(at + 4, end);
    end += put_sid(at + end, Administrators, 5);
    Put32(at + 8, end);
    end += put_sid(at + end, Administrators, 5);
    Put32(at + 16, 20);
    return end;
}

descriptor_kind descriptor_of(uint32_t record)
{
    if (record == RecordRoot)
        return RootFull;
    if (record == RecordVolume || record == RecordQuota || record > RecordUpCase)
        return SystemReadWrite;
    return SystemRead;
}

// ---------------------------------------------------------------------------------------
// Record building

// A new attribute of `length` bytes at the record's end; type and instance are set.
uint8_t* append_attr(FileRecord& record, uint32_t type, uint32_t length)
{
    uint8_t* data = record.Data();
    uint8_t* at = data + Get16(data + RecAttrOffset);
    while (AttrType(at) != AttrEnd)
        at += AttrLength(at);
    record.ResizeAttr(at, length);
    Put32(at + AttType, type);
    const uint16_t instance = Get16(data + RecNextInstance);
    Put16(at + AttInstance, instance);
    Put16(data + RecNextInstance, static_cast<uint16_t>(instance + 1));
    return at;
}

void put_name(uint8_t* at, const char* name)
{
    for (size_t i = 0; name[i]; ++i)
        Put16(at + 2 * i, static_cast<uint8_t>(name[i]));
}

// A resident attribute; a name lies at 24 and the value after it (at 8-byte alignment).
uint8_t* add_resident(FileRecord& record, uint32_t type, const char* name, const void* value, uint32_t size)
{
    const uint32_t nameLength = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
    const uint32_t valueAt = 24 + ((2 * nameLength + 7) & ~7u);
    uint8_t* a = append_attr(record, type, valueAt + size);
    a[AttNameLength] = static_cast<uint8_t>(nameLength);
    Put16(a + AttNameOffset, 24);
    if (name)
        put_name(a + 24, name);
    Put32(a + AttValueLength, size);
    Put16(a + AttValueOffset, static_cast<uint16_t>(valueAt));
    if (size)
        std::memcpy(a + valueAt, value, size);
    return a;
}

uint64_t ntfs_time(uint32_t unixSeconds) { return (unixSeconds + EpochGap) * 10000000ull; }

// Clears bits [from, to) of the part of a bitmap held in `bytes` that starts at bit `base`.
void clear_bits(uint8_t* bytes, uint64_t base, uint64_t length, uint64_t from, uint64_t to)
{
    from = std::max(from, base);
    to = std::min(to, base + length);
    for (uint64_t i = from; i < to;) {
        const uint64_t b = i - base;
        if (b % 8 == 0 && i + 8 <= to) {
            const uint64_t whole = std::min<uint64_t>((to - i) / 8, length / 8 - b / 8);
            std::memset(bytes + b / 8, 0, whole);
            i += whole * 8;
            continue;
        }
        bytes[b / 8] &= static_cast<uint8_t>(~(1u << (b % 8)));
        ++i;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Layout

void NTFSProcessor::ChooseLayout(const OperationParams& params)
{
    uint32_t c = params.blockSize;
    if (c) {
        if (c > 128 || (c & (c - 1)) != 0)
            throw Error(ErrFormatImpossible);
    } else if (params.minimumSize || fsSectors < 0x100000) {
        c = 1;
    } else {
        c = fsSectors < 0x200000 ? 2 : fsSectors < 0x400000 ? 4 : 8;
    }
    sectorsPerBlock = c;
    const uint32_t reserved = params.reservedSectors ? params.reservedSectors : 7;
    bootClusters = (reserved - 1) / c + 1;
    recordSectors = NewRecordSectors;
    // The mirror covers at least one cluster, as ntfs-3g and Windows read it, and the MFT
    // at least the mirror: clusters above 16 KB get more (unused) records, in the same
    // single cluster the map gives each of the two files.
    mirrorRecords = std::max(NewMirrorRecords, c / recordSectors);
    recordCount = std::max(NewRecordCount, mirrorRecords);
    firstRunRecords = recordCount;
    freeRecords = recordCount - NewRecordCount;
    extraNames = 0;
    fileCount = 0;
    directoryCount = 1;
    fileBytes = 0;
    backupInMiddle = 0;
    const uint32_t b = bootClusters - 1;
    mftCluster = b + 2;
    mirrorCluster = b + 7 / c + 31 / c + 256 / c + 70 / c + 5;
    usedClusterCount = mirrorCluster + 7 / c + 1;
    const uint32_t partition = fsSectors;
    PlanSize(params, ErrFormatImpossible);
    // The backup boot sector goes to the partition's last sector, where ntfs-3g and
    // Windows look for it, and the boot sector's total names it, as Windows and mkntfs
    // write it: the sectors after the last whole cluster belong to the volume.
    if (!params.minimumSize) {
        totalSectors = partition - 1;
        fsSectors = partition;
    }

    // What the format writes: every used cluster, less the unwritten ends of the last
    // clusters of the MFT, the mirror and the root index block, and the backup sector.
    uint32_t planned = c * (blockCount - freeBlocks) + 1;
    for (uint32_t sectors : {recordCount * recordSectors, mirrorRecords * recordSectors, IndexBlockBytes / 512})
        if (sectors % c)
            planned -= c - sectors % c;
    plannedSectors = planned;
    writtenSectors = 0;
}

void NTFSProcessor::PlanSize(const OperationParams& params, ErrorCode impossible)
{
    const uint32_t c = sectorsPerBlock;
    if (fsSectors <= c)
        throw Error(ErrFormatImpossible);
    auto bitmapClusters = [c](uint32_t clusters) { return (clusters - 1) / c / 4096 + 1; };
    logClusters = std::max<uint32_t>(1, 4096 / c);
    const uint32_t N = (fsSectors - 1) / c;
    const uint32_t bits = bitmapClusters(N);
    if (N < bits || static_cast<uint64_t>(N - bits) < static_cast<uint64_t>(logClusters) + usedClusterCount)
        throw Error(impossible);
    uint32_t clusters = N;
    if (params.minimumSize) {
        uint32_t bc = 1, n = 0;
        for (;;) {
            n = bc + logClusters + usedClusterCount;
            const uint32_t next = bitmapClusters(n);
            if (next == bc)
                break;
            bc = next;
        }
        clusters = n;
        freeBlocks = 0;
    } else {
        freeBlocks = N - usedClusterCount - logClusters - bits;
        // The log grows towards 1 % of the volume (at most 64 MB) in steps of 16 KB.
        const uint32_t g = std::min((N + 99) / 100, 0x20000 / c);
        const uint32_t t = std::min((N + 199) / 200, std::max(g, logClusters) - logClusters);
        const uint32_t w = std::max<uint32_t>(1, 32 / c);
        const uint32_t growth = w * (std::min(freeBlocks, t + w - 1) / w);
        logClusters += growth;
        freeBlocks -= growth;
    }
    blockCount = clusters;
    totalSectors = clusters * c;
    fsSectors = clusters * c + 1;
    newHiddenSectors = params.hiddenBase <= startSector ? startSector - params.hiddenBase : 0;
    if (params.setLabel)
        std::memcpy(label, params.label, sizeof label);
}

uint32_t NTFSProcessor::FileFirstBlock(uint32_t record) const
{
    const uint32_t c = sectorsPerBlock;
    const uint32_t mftEnd = (recordCount * recordSectors - 1) / c + mftCluster + 1;
    switch (record) {
    case RecordMFT:
        return mftCluster;
    case RecordMFTMirr:
        return mirrorCluster;
    case RecordLogFile:
        return usedClusterCount;
    case RecordAttrDef:
        return mftEnd + 256 / c;
    case RecordBitmap:
        return usedClusterCount + logClusters;
    case RecordBoot:
        return 0;
    case RecordUpCase:
        return mftEnd;
    default:
        throw Error(kFirstBlock);
    }
}

uint64_t NTFSProcessor::FileDataSize(uint32_t record) const
{
    const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerBlock) * 512;
    switch (record) {
    case RecordMFT:
        return static_cast<uint64_t>(recordCount) * RecordBytes();
    case RecordMFTMirr:
        return static_cast<uint64_t>(mirrorRecords) * RecordBytes();
    case RecordLogFile:
        return logClusters * clusterBytes;
    case RecordAttrDef:
        return AttrDefBytes;
    case RecordBitmap:
        return NtfsBitmapBytes(blockCount);
    case RecordBoot:
        return bootClusters * clusterBytes;
    case RecordUpCase:
        return UpCaseBytes;
    default:
        return 0;
    }
}

uint32_t NTFSProcessor::GetFileNameStream(uint32_t record, uint8_t* out) const
{
    if (record > RecordUpCase)
        throw Error(kNameStream);
    const char* name = SystemNames[record];
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    const uint32_t size = NameText + 2 * length;
    if (!out)
        return size;
    std::memset(out, 0, size);
    Put64(out + NameParent, static_cast<uint64_t>(5) << 48 | RecordRoot);
    for (uint32_t t = 0; t < 4; ++t)
        Put64(out + 8 + 8 * t, creationTime);
    const uint64_t data = FileDataSize(record);
    const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerBlock) * 512;
    Put64(out + NameAllocatedSize, (data + clusterBytes - 1) / clusterBytes * clusterBytes);
    Put64(out + NameDataSize, data);
    Put32(out + NameAttributes, FileHiddenSystem | (record == RecordRoot ? FileDirectoryIndex : 0));
    out[NameLength] = static_cast<uint8_t>(length);
    out[NameSpace] = 3;
    put_name(out + NameText, name);
    return size;
}

void NTFSProcessor::AddNonResidentAttr(FileRecord& record, uint32_t type, const char* name, uint32_t firstCluster,
                                       uint64_t size)
{
    if (size == 0)
        throw Error(kZeroSize);
    const uint64_t clusterBytes = static_cast<uint64_t>(sectorsPerBlock) * 512;
    const uint32_t clusters = static_cast<uint32_t>((size - 1) / clusterBytes + 1);
    const uint32_t nameLength = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
    const uint32_t nameBytes = (2 * nameLength + 7) & ~7u;
    RunlistWriter runs(record.Size());
    runs.AddRun(firstCluster, clusters);
    runs.Close();
    uint8_t* a = append_attr(record, type, 64 + nameBytes + runs.Written());
    a[AttNonResident] = 1;
    a[AttNameLength] = static_cast<uint8_t>(nameLength);
    Put16(a + AttNameOffset, 64);
    if (name)
        put_name(a + 64, name);
    Put64(a + AttHighestVcn, clusters - 1);
    Put16(a + AttMappingPairs, static_cast<uint16_t>(64 + nameBytes));
    std::memcpy(a + 64 + nameBytes, runs.Bytes(), runs.Written());
    Put64(a + AttAllocatedSize, clusters * clusterBytes);
    Put64(a + AttDataSize, size);
    Put64(a + AttInitializedSize, size);
}

void NTFSProcessor::GenerateUpCase(uint16_t* table)
{
    for (uint32_t i = 0; i < 0x10000; ++i)
        table[i] = static_cast<uint16_t>(i);
    for (const upcase_row& r : UpCaseRows) {
        uint32_t a = r.first;
        for (uint32_t n = 0; n < r.count; ++n) {
            table[a] = static_cast<uint16_t>(a + r.delta);
            a += r.delta == -1 ? 2 : 1;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Format

namespace {

// The boot area of a new volume before its parameters are filled: the boot sector with
// the jump over the parameter block, the name and the fixed fields, then the loader
// that starts the NT loader from the root directory (ntfs_boot_code.S, assembled by
// make_ntfs_boot_code.sh).
#include "resizer/ntfs/ntfs_boot_code.inc"
constexpr uint32_t BootAreaBytes = 3284;
static_assert(sizeof NtfsBootArea == BootAreaBytes);

// The root directory's record: an index of file names whose one entry, the end, leads
// to the index block at `indexCluster`.
void add_root_directory(NTFSProcessor& fs, FileRecord& r, uint32_t c, uint32_t indexCluster)
{
    Put16(r.Data() + RecFlags, RecordInUse | RecordIsDirectory);
    uint8_t root[56] = {};
    Put32(root + 0x00, AttrFileName);
    Put32(root + 0x04, 1); // file names, collated as upper-cased UTF-16
    Put32(root + 0x08, IndexBlockBytes);
    root[0x0C] = static_cast<uint8_t>(c <= 8 ? 8 / c : 8);
    Put32(root + 0x10, 16);
    Put32(root + 0x14, 40);
    Put32(root + 0x18, 40);
    root[0x1C] = 1; // the entries are in index blocks
    Put16(root + 0x20 + 8, 24);
    Put16(root + 0x20 + 12, 3); // end entry with a sub-node
    add_resident(r, AttrIndexRoot, "$I30", root, sizeof root);
    fs.AddNonResidentAttr(r, AttrIndexAllocation, "$I30", indexCluster, IndexBlockBytes);
    uint8_t used[8] = {1};
    add_resident(r, AttrBitmap, "$I30", used, sizeof used);
}

// $BadClus: an empty unnamed $DATA, and "$Bad" spanning the N clusters of the volume as
// one sparse run: no cluster is bad.
void add_bad_cluster_stream(FileRecord& r, uint32_t N, uint64_t clusterBytes)
{
    add_resident(r, AttrData, nullptr, nullptr, 0);
    RunlistWriter runs(r.Size());
    runs.AddRun(RunlistWriter::Sparse, N);
    runs.Close();
    uint8_t* a = append_attr(r, AttrData, 72 + runs.Written());
    a[AttNonResident] = 1;
    a[AttNameLength] = 4;
    Put16(a + AttNameOffset, 64);
    put_name(a + 64, "$Bad");
    Put64(a + AttHighestVcn, N - 1);
    Put16(a + AttMappingPairs, 72);
    std::memcpy(a + 72, runs.Bytes(), runs.Written());
    Put64(a + AttAllocatedSize, N * clusterBytes);
    Put64(a + AttDataSize, N * clusterBytes);
}

// $UpCase's 128 KiB.
void build_upcase(SectorBuffer& upcase)
{
    std::vector<uint16_t> table(0x10000);
    NTFSProcessor::GenerateUpCase(table.data());
    for (uint32_t i = 0; i < 0x10000; ++i)
        Put16(upcase.data() + 2 * i, table[i]);
}

// $AttrDef: one row for each attribute type.
void build_attrdef(SectorBuffer& attrdef)
{
    std::memset(attrdef.data(), 0, attrdef.size());
    for (size_t i = 0; i < std::size(AttrDefRows); ++i) {
        const attrdef_row& row = AttrDefRows[i];
        uint8_t* at = attrdef.data() + i * AttrDefRowBytes;
        put_name(at, row.name);
        Put32(at + 0x80, row.type);
        Put32(at + 0x8C, row.flags);
        Put64(at + 0x90, row.minimum);
        Put64(at + 0x98, row.maximum);
    }
}

} // namespace

// A format builds the whole volume in memory before its first write, since from then on
// it runs to its end: a half-written volume is neither the old one nor the new.
//  1. Build the boot area (boot sector and loader) with the volume's parameters.
//  2. Build the FILE records: the system files', the reserved ones, the free ones.
//  3. Build the root directory's index block, naming the system files, $UpCase and
//     $AttrDef.
//  4. Write, in this order: the boot area and the backup boot sector; the records; the
//     mirror of the first records; the MFT bitmap; $UpCase; $AttrDef; $LogFile and
//     $Bitmap, which follow each other; the root directory's index block.
//  5. The sectors written must be those planned.
void NTFSProcessor::Format()
{
    const uint32_t c = sectorsPerBlock;
    const uint32_t N = blockCount;
    creationTime = ntfs_time(CurrentTime());
    const uint32_t mftClusters = (recordCount * recordSectors - 1) / c + 1;
    mftRuns.Clear();
    mftRuns.Add(0, mftCluster, mftClusters);
    const uint32_t rootIndexCluster = mirrorCluster - 7 / c - 1;
    const uint32_t bitmapClusters = (N - 1) / c / 4096 + 1;

    SectorBuffer boot(bootClusters * c, 512);
    BuildBootArea(boot);
    std::vector<std::unique_ptr<FileRecord>> records;
    for (uint32_t n = 0; n < recordCount; ++n) {
        records.push_back(std::make_unique<FileRecord>(*this));
        BuildSystemRecord(*records.back(), n, rootIndexCluster);
    }
    SectorBuffer index(IndexBlockBytes / 512, 512);
    BuildRootIndex(index);
    SectorBuffer upcase(UpCaseBytes / 512, 512);
    build_upcase(upcase);
    const uint32_t attrDefClusters = 70 / c + 1;
    SectorBuffer attrdef(attrDefClusters * c, 512);
    build_attrdef(attrdef);

    TestCancel();
    MakeUncancellable();
    writtenSectors = 0;
    StartProgress(plannedSectors);

    WriteSectors(0, bootClusters * c, boot.data());
    WriteSectors(totalSectors, 1, boot.data());
    ReportProgress();
    for (auto& r : records)
        r->Save();
    ReportProgress();
    WriteNewMirror();
    WriteNewMFTBitmap();
    WriteSectors(FileFirstBlock(RecordUpCase) * c, UpCaseBytes / 512, upcase.data());
    ReportProgress();
    WriteSectors(FileFirstBlock(RecordAttrDef) * c, attrDefClusters * c, attrdef.data());
    ReportProgress();
    WriteNewLogAndBitmap(bitmapClusters);
    WriteSectors(rootIndexCluster * c, IndexBlockBytes / 512, index.data());
    ReportProgress();

    if (writtenSectors != plannedSectors)
        throw Error(kFormatCount);
}

void NTFSProcessor::BuildBootArea(SectorBuffer& boot)
{
    const uint32_t c = sectorsPerBlock;
    std::memset(boot.data(), 0, boot.size());
    std::memcpy(boot.data(), NtfsBootArea, std::min<size_t>(boot.size(), BootAreaBytes));
    uint8_t* b = boot.data();
    uint16_t heads = 0, perTrack = 0;
    GetDriveGeometry(heads, perTrack);
    b[0x0D] = static_cast<uint8_t>(c);
    Put16(b + 0x18, perTrack);
    Put16(b + 0x1A, heads);
    Put32(b + 0x1C, newHiddenSectors);
    Put64(b + 0x28, totalSectors);
    Put64(b + 0x30, mftCluster);
    Put64(b + 0x38, mirrorCluster);
    b[0x40] = recordSectors >= c ? static_cast<uint8_t>(recordSectors / c) : static_cast<uint8_t>(-10);
    b[0x44] = c <= 8 ? static_cast<uint8_t>(8 / c) : static_cast<uint8_t>(-12);
    std::memcpy(b + 0x48, volumeId, 8);
}

// Record n of the new MFT: a free record past the system files; otherwise its standard
// information, its name (the system files'), its security descriptor and the streams of
// the file it holds.
void NTFSProcessor::BuildSystemRecord(FileRecord& r, uint32_t n, uint32_t rootIndexCluster)
{
    const uint32_t c = sectorsPerBlock;
    r.Create(n);
    uint8_t* data = r.Data();
    if (n >= NewRecordCount) {
        Put16(data + RecFlags, 0);
        return;
    }
    uint8_t value[NameText + 2 * 16];
    std::memset(value, 0, StandardInfoBytes);
    for (uint32_t t = 0; t < 4; ++t)
        Put64(value + 8 * t, creationTime);
    Put32(value + 0x20, FileHiddenSystem | (n == RecordRoot ? FileDirectoryIndex : 0));
    add_resident(r, AttrStandardInformation, nullptr, value, StandardInfoBytes);
    if (n <= RecordUpCase) {
        Put16(data + RecLinkCount, 1);
        const uint32_t size = GetFileNameStream(n, value);
        uint8_t* a = add_resident(r, AttrFileName, nullptr, value, size);
        a[0x16] = 1; // indexed
    }
    uint8_t descriptor[104];
    const uint32_t descriptorSize = security_descriptor(descriptor, descriptor_of(n));
    add_resident(r, AttrSecurityDescriptor, nullptr, descriptor, descriptorSize);
    switch (n) {
    case RecordMFT:
    case RecordMFTMirr:
    case RecordLogFile:
    case RecordAttrDef:
    case RecordBitmap:
    case RecordBoot:
    case RecordUpCase:
        AddNonResidentAttr(r, AttrData, nullptr, FileFirstBlock(n), FileDataSize(n));
        if (n == RecordMFT)
            AddNonResidentAttr(r, AttrBitmap, nullptr, mftCluster - 1, (recordCount + 63) / 64 * 8);
        break;
    case RecordVolume: {
        add_resident(r, AttrVolumeName, nullptr, nullptr, 0);
        SetVolumeName(r, label);
        uint8_t info[12] = {};
        info[8] = 1;
        info[9] = 2;
        add_resident(r, AttrVolumeInformation, nullptr, info, sizeof info);
        add_resident(r, AttrData, nullptr, nullptr, 0);
        break;
    }
    case RecordRoot:
        add_root_directory(*this, r, c, rootIndexCluster);
        break;
    case RecordBadClus:
        add_bad_cluster_stream(r, blockCount, static_cast<uint64_t>(c) * 512);
        break;
    default: // $Quota and the reserved records
        add_resident(r, AttrData, nullptr, nullptr, 0);
        break;
    }
}

// The root directory's index block: the system files in collation order.
void NTFSProcessor::BuildRootIndex(SectorBuffer& index)
{
    uint8_t* x = index.data();
    std::memset(x, 0, IndexBlockBytes);
    std::memcpy(x, "INDX", 4);
    Put16(x + RecUsaOffset, 0x28);
    Put16(x + RecUsaCount, IndexBlockBytes / 512 + 1);
    Put32(x + 0x18, 40);
    Put32(x + 0x20, IndexBlockBytes - 24);
    uint32_t at = 0x40;
    for (uint32_t n : {RecordAttrDef, RecordBadClus, RecordBitmap, RecordBoot, RecordLogFile, RecordMFT,
                       RecordMFTMirr, RecordQuota, RecordUpCase, RecordVolume, RecordRoot}) {
        const uint32_t key = GetFileNameStream(n, nullptr);
        const uint32_t length = ((key + 7) & ~7u) + 16;
        if (at + length > IndexBlockBytes - 16)
            throw Error(kRootOverflow);
        Put64(x + at, static_cast<uint64_t>(n == 0 ? 1 : n) << 48 | n);
        Put16(x + at + 8, static_cast<uint16_t>(length));
        Put16(x + at + 10, static_cast<uint16_t>(key));
        GetFileNameStream(n, x + at + 16);
        at += length;
    }
    Put16(x + at + 8, 16);
    Put16(x + at + 12, 2);
    at += 16;
    Put32(x + 0x1C, at - 24);
    FileRecord::ApplyFixupsOnWrite(x, IndexBlockBytes / 512);
}

// The mirror holds the first records as the MFT has them.
void NTFSProcessor::WriteNewMirror()
{
    SectorBuffer mirror(mirrorRecords * recordSectors, 512);
    for (uint32_t n = 0; n < mirrorRecords; ++n)
        TransferRecord(false, mirror.data() + static_cast<size_t>(n) * RecordBytes(), n);
    WriteSectors(mirrorCluster * sectorsPerBlock, mirrorRecords * recordSectors, mirror.data());
    ReportProgress();
}

// The MFT bitmap, in the cluster before the MFT: the system files' records in use.
void NTFSProcessor::WriteNewMFTBitmap()
{
    const uint32_t c = sectorsPerBlock;
    SectorBuffer mftBitmap(c, 512);
    std::memset(mftBitmap.data(), 0, mftBitmap.size());
    Put32(mftBitmap.data(), (1u << NewRecordCount) - 1);
    WriteSectors((mftCluster - 1) * c, c, mftBitmap.data());
    ReportProgress();
}

// $LogFile (all 0xFF: empty, nothing to replay) and $Bitmap follow each other; only the
// free clusters' bits are clear, bits past the cluster count stay set.
void NTFSProcessor::WriteNewLogAndBitmap(uint32_t bitmapClusters)
{
    const uint32_t c = sectorsPerBlock;
    const uint64_t clusterBytes = static_cast<uint64_t>(c) * 512;
    const uint32_t first = FileFirstBlock(RecordLogFile), bitmapFirst = FileFirstBlock(RecordBitmap);
    const uint32_t total = logClusters + bitmapClusters;
    const uint32_t batchClusters = static_cast<uint32_t>(std::max<uint64_t>(1, 4194304 / clusterBytes));
    const uint64_t freeFrom = static_cast<uint64_t>(usedClusterCount) + logClusters + bitmapClusters;
    SectorBuffer batch(std::min(batchClusters, total) * c, 512);
    for (uint32_t done = 0; done < total;) {
        const uint32_t n = std::min(batchClusters, total - done);
        const uint64_t bytes = n * clusterBytes;
        std::memset(batch.data(), 0xFF, bytes);
        const uint32_t at = first + done;
        if (at + n > bitmapFirst) {
            // The batch's part of the bitmap: bytes from `skip` on, bit `base` first.
            const uint64_t skip = at < bitmapFirst ? (bitmapFirst - at) * clusterBytes : 0;
            const uint64_t base = at < bitmapFirst ? 0 : (at - bitmapFirst) * clusterBytes * 8;
            clear_bits(batch.data() + skip, base, (bytes - skip) * 8, freeFrom, blockCount);
        }
        WriteSectors(at * c, n * c, batch.data());
        done += n;
        ReportProgress();
    }
}

} // namespace resizer
