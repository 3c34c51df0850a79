// The NTFS resize, move and copy of volumes whose $LogFile, $Bitmap or $BadClus keep a
// piece of their stream in an extension record, named by an $ATTRIBUTE_LIST in
// the base record. mkntfs never makes such files, so each one is built from a mkntfs
// volume with the processor's own record classes (the whole stream moved out, or its
// part from a VCN above 0) and checked first: ntfsfix accepts it, ntfsinfo shows the
// list and our full check passes. After a grow in place, a shrink past used clusters, a
// move by one cluster and a copy to another disk, each writing exactly the sectors it
// planned: ntfsfix is clean, ntfscluster counts the free clusters we report, every file
// keeps its bytes, two further full checks pass (a stale list entry fails them), the
// rebuilt stream lies in its base record, and an extension record whose pieces were
// dropped is no longer in use and clear in the MFT's $BITMAP (one that holds another
// stream stays, with the list naming it). A list kept outside its record goes the same
// way and frees its cluster. A base record that cannot hold its rebuilt stream, and a
// list outside the record that would have to stay, are refused with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "image_disk.h"
#include "ntfs_pieces.h"
#include "ntfs_tools.h"
#include "ntfs_volume.h"
#include "resizer/generic/iface.h"
#include "resizer/generic/processors.h"
#include "resizer/ntfs/fs_ntfs.h"
#include "tests/fixture/image.h"

namespace {

using namespace resizer::ntfs;
using namespace ntfstools;

constexpr uint32_t START = 2048;
constexpr uint32_t MIB = 2048; // sectors
constexpr uint32_t VOLUME = 64 * MIB + 7;
constexpr uint32_t EXTENSION = 16; // the first free record of a mkntfs volume

std::string q(const std::string& s) { return fixture::sh_quote(s); }

// A stream moved out of its base record: the whole stream (from VCN 0) or its part
// from `from` on, into record `into`.
struct moved_stream {
    uint32_t record;
    const char* name;
    uint32_t from;
    uint32_t into;
};

// Moves the streams of the list out of their base records as described, gives each base
// a resident attribute list naming all its attributes, and marks the extension records
// in use in the MFT's $BITMAP. `beside` puts a small resident stream beside the first
// moved one, which keeps the list and the extension record needed when the moved
// stream comes back; `pad` then also fills that base record with a resident stream
// until fewer than that many bytes are left. `outside` keeps the first list in a
// cluster of its own (not resident).
void move_streams(const std::string& image, const std::vector<moved_stream>& moves, bool beside = false,
                  bool outside = false, uint32_t pad = 0)
{
    testdisk::image_disk disk(image);
    resizer::NTFSProcessor p;
    p.Init(&disk, 512, 0, disk.drive_last_sector() + 1, nullptr, nullptr, nullptr);
    p.Open();
    p.LoadMFT();
    for (const moved_stream& m : moves) {
        FileRecord base(p), extension(p);
        base.Read(m.record);
        uint8_t* a = base.FindAttr(AttrData, 0, m.name);
        ASSERT_TRUE(a && AttrNonResident(a));
        const auto stretches = cut_runs(p, a, {m.from});
        const std::vector<run>& low = stretches[0];
        const std::vector<run>& high = stretches[1];
        ASSERT_FALSE(high.empty()) << "the stream reaches past the split";
        extension.Create(m.into);
        uint8_t* e = extension.Data();
        Put64(e + RecBaseRecord, m.record | static_cast<uint64_t>(base.Sequence()) << 48);
        std::vector<uint8_t> out = piece(a, m.from, high, base.Size());
        Put16(out.data() + AttInstance, next_instance(extension));
        if (m.from) {
            std::vector<uint8_t> kept = piece(a, 0, low, base.Size());
            close_room(base, a);
            std::memcpy(open_room(base, a, static_cast<uint32_t>(kept.size())), kept.data(), kept.size());
        } else {
            close_room(base, a);
        }
        uint8_t* end = extension.Atributes();
        std::memcpy(open_room(extension, end, static_cast<uint32_t>(out.size())), out.data(), out.size());
        if (beside && &m == &moves.front()) {
            uint8_t* far = extension.Atributes() + AttrLength(extension.Atributes());
            open_room(extension, far, 40);
            Put32(far + AttType, AttrData);
            Put32(far + AttLength, 40);
            far[AttNameLength] = 3;
            Put16(far + AttNameOffset, 24);
            Put16(far + AttInstance, next_instance(extension));
            Put32(far + AttValueLength, 8);
            Put16(far + AttValueOffset, 32);
            for (int i = 0; i < 3; ++i)
                far[24 + 2 * i] = "far"[i];
        }
        if (pad && &m == &moves.front()) {
            // A resident named stream that leaves less than `pad` bytes free.
            uint8_t* at = record_end(base);
            // The list to come: an entry of 32 bytes for each attribute, the pad's included.
            uint32_t attributes = 3;
            for (uint8_t* x = base.Atributes(); AttrType(x) != AttrEnd; x += AttrLength(x))
                ++attributes;
            const uint32_t room = base.Size() - base.BytesInUse() - (24 + 32 * attributes);
            const uint32_t length = (room - pad + 8) & ~7u;
            open_room(base, at, length);
            Put32(at + AttType, AttrData);
            Put32(at + AttLength, length);
            at[AttNameLength] = 3;
            Put16(at + AttNameOffset, 24);
            Put16(at + AttInstance, next_instance(base));
            Put32(at + AttValueLength, length - 32);
            Put16(at + AttValueOffset, 32);
            for (int i = 0; i < 3; ++i)
                at[24 + 2 * i] = "pad"[i];
        }

        // The list, sorted by type, name and VCN, inserted after $STANDARD_INFORMATION.
        std::vector<list_entry> entries = entries_of(base);
        for (const list_entry& x : entries_of(extension))
            entries.push_back(x);
        const std::vector<uint8_t> list = list_bytes(entries);
        if (outside && &m == &moves.front())
            put_list_outside(p, base, list, p.blockCount / 2 + 1000); // in the upper half
        else
            put_resident_list(base, list);
        write_record(p, base);
        write_record(p, extension);

        // The extension record in use in the MFT's $BITMAP.
        mark_record_used(p, m.into);
    }
}

// The populated volume, made once for each cluster size: files of random bytes, one of
// them large.
struct populated {
    fixture::temp_dir dir;
    std::string volume = dir.file("vol.img");
    std::vector<std::string> files;
    std::string failure;

    explicit populated(uint32_t clusterBytes)
    {
        fixture::make_image(volume, VOLUME);
        auto r = fixture::run("mkntfs -F -Q -q -c " + std::to_string(clusterBytes) + " " + q(volume) + " 2>&1");
        if (!r.ok())
            failure = r.out;
        const std::string src = dir.file("src");
        for (auto [name, bytes] : {std::pair<const char*, int>{"one", 30000}, {"two", 700000}, {"large", 3000000}}) {
            fixture::run("head -c " + std::to_string(bytes) + " /dev/urandom > " + q(src));
            if (fixture::run("ntfscp -f " + q(volume) + " " + q(src) + " /" + name + " >/dev/null 2>&1").ok())
                files.push_back(name);
        }
        if (files.size() != 3)
            failure += "ntfscp failed\n";
    }
};

constexpr const char* TOOLS[] = {"mkntfs", "ntfscp", "ntfscat", "ntfsfix", "ntfscluster", "ntfsinfo"};

class NtfsAttributeList : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : TOOLS)
            if (!fixture::tool_available(tool))
                return;
        made = new populated(4096);
        small = new populated(512);
    }
    static void TearDownTestSuite()
    {
        delete made;
        delete small;
        made = small = nullptr;
    }
    void SetUp() override
    {
        for (const char* tool : TOOLS)
            REQUIRE_TOOL(tool);
        ASSERT_TRUE(made && made->failure.empty()) << (made ? made->failure : "");
        ASSERT_TRUE(small && small->failure.empty()) << (small ? small->failure : "");
        RegisterNoFSProcessor();
        RegisterNTFSProcessor();
        volume = dir.file("vol.img");
        image = dir.file("disk.img");
        other = dir.file("other.img");
        part = dir.file("part.img");
        use(*made);
    }
    // The volume to work on: a copy of `template_`.
    void use(const populated& template_)
    {
        current = &template_;
        ASSERT_TRUE(fixture::run("cp --sparse=always " + q(template_.volume) + " " + q(volume)).ok());
        hashes = hashes_of(volume);
    }
    std::map<std::string, std::string> hashes_of(const std::string& vol)
    {
        return ntfstools::file_hashes(vol, current->files);
    }
    // The volume at START of a disk image of START + room sectors.
    void place(uint32_t room) { ASSERT_TRUE(ntfstools::place_volume(volume, image, START, room)); }
    void extract(const std::string& from, uint32_t start, uint32_t sectors)
    {
        ASSERT_TRUE(ntfstools::extract_volume(from, start, sectors, part));
    }
    PartitionInfo record(testdisk::image_disk& disk, uint32_t start, uint32_t count)
    {
        PartitionInfo r;
        ClearPartitionInfo(r);
        r.drive = &disk;
        r.sectorSize = 512;
        r.startSector = start;
        r.sectorCount = count;
        r.fsKind = FS_NTFS;
        return r;
    }
    // Whether record n is set in the MFT's $BITMAP of a volume image.
    bool record_bit(const std::string& vol, uint32_t n)
    {
        const std::string map = fixture::run("ntfscat -a BITMAP -i 0 " + q(vol) + " 2>/dev/null").out;
        return n / 8 < map.size() && (static_cast<uint8_t>(map[n / 8]) >> (n % 8) & 1);
    }
    bool record_in_use(const std::string& vol, uint32_t n)
    {
        testdisk::image_disk disk(vol);
        resizer::NTFSProcessor p;
        p.Init(&disk, 512, 0, disk.drive_last_sector() + 1, nullptr, nullptr, nullptr);
        p.Open();
        p.LoadMFT();
        FileRecord r(p);
        r.Read(n);
        return r.InUse();
    }
    fixture::temp_dir dir;
    std::string volume, image, other, part;
    std::map<std::string, std::string> hashes;
    const populated* current = nullptr;
    static populated* made;
    static populated* small;
};

populated* NtfsAttributeList::made = nullptr;
populated* NtfsAttributeList::small = nullptr;

struct list_case {
    const char* name;
    std::vector<moved_stream> moves;
    bool beside;  // the first extension record keeps another stream, and the list stays
    bool outside; // the first list is not resident
};

void PrintTo(const list_case& c, std::ostream* os) { *os << c.name; }

enum class placement { GrowInPlace, ShrinkPastUsedClusters, MoveUpOneCluster, CopyToAnotherDisk };

struct placement_case {
    const char* name;
    placement how;
    uint32_t sectors; // the destination partition
};

void PrintTo(const placement_case& c, std::ostream* os) { *os << c.name; }

const list_case LISTS[] = {
    {"WholeBitmap", {{RecordBitmap, nullptr, 0, EXTENSION}}, false, false},
    {"LogFromVcn256", {{RecordLogFile, nullptr, 256, EXTENSION}}, false, false},
    {"WholeBad", {{RecordBadClus, "$Bad", 0, EXTENSION}}, false, false},
    {"WholeBadListedOutside", {{RecordBadClus, "$Bad", 0, EXTENSION}}, false, true},
    {"LogFromVcn256ListedOutside", {{RecordLogFile, nullptr, 256, EXTENSION}}, false, true},
    {"WholeBitmapBesideAnotherStream", {{RecordBitmap, nullptr, 0, EXTENSION}}, true, false},
    {"AllThree",
     {{RecordBitmap, nullptr, 0, EXTENSION},
      {RecordLogFile, nullptr, 100, EXTENSION + 1},
      {RecordBadClus, "$Bad", 1000, EXTENSION + 2}},
     false,
     false},
};

const placement_case PLACEMENTS[] = {
    {"GrowInPlace", placement::GrowInPlace, 100 * MIB + 3},
    // The mirror lies in the middle of the volume: a shrink to 24 MiB packs.
    {"ShrinkPastUsedClusters", placement::ShrinkPastUsedClusters, 24 * MIB + 5},
    {"MoveUpOneCluster", placement::MoveUpOneCluster, VOLUME},
    {"CopyToAnotherDisk", placement::CopyToAnotherDisk, VOLUME},
};

class NtfsListPlacement : public NtfsAttributeList,
                          public ::testing::WithParamInterface<std::tuple<list_case, placement_case, uint32_t>> {};

TEST_P(NtfsListPlacement, RebuildsTheStreamsInTheirBaseRecords)
{
    const list_case& l = std::get<0>(GetParam());
    const placement_case& c = std::get<1>(GetParam());
    const uint32_t spc = std::get<2>(GetParam()) / 512;
    if (spc == 1)
        use(*small);
    if (HasFatalFailure())
        return;
    move_streams(volume, l.moves, l.beside, l.outside);
    if (HasFatalFailure())
        return;

    // The fixture itself is a sound volume whose files have attribute lists.
    std::string fix;
    ASSERT_TRUE(ntfsfix_clean(volume, fix)) << fix;
    for (const moved_stream& m : l.moves) {
        const std::string info = fixture::run("ntfsinfo -i " + std::to_string(m.record) + " " + q(volume) + " 2>&1").out;
        ASSERT_NE(std::string::npos, info.find("$ATTRIBUTE_LIST")) << info;
        const bool outside = l.outside && &m == &l.moves.front();
        ASSERT_EQ(outside, std::regex_search(info, std::regex(R"(\$ATTRIBUTE_LIST \(0x20\)[^\n]*\n\s+Resident:\s+No)")))
            << info;
        ASSERT_TRUE(record_bit(volume, m.into));
    }
    place(std::max(VOLUME, c.sectors) + 16);
    {
        testdisk::image_disk disk(image);
        PartitionInfo r = record(disk, START, VOLUME);
        ASSERT_EQ(nullptr, FullCheckPartition(&r)) << "the fixture passes the full check";
    }

    fixture::make_image(other, START + c.sectors);
    testdisk::image_disk disk(image), second(other);
    const bool copy = c.how == placement::CopyToAnotherDisk;
    testdisk::image_disk& target = copy ? second : disk;
    const uint32_t start = c.how == placement::MoveUpOneCluster ? START + spc : START;
    PartitionInfo source = record(disk, START, VOLUME);
    PartitionInfo destination = record(target, start, c.sectors);
    std::string defects;
    ErrorRecord* e = ntfstools::copy_volume(destination, source, defects);
    ASSERT_EQ(nullptr, e) << e->text();
    EXPECT_EQ(std::string::npos, defects.find("differs from counted")) << defects;
    EXPECT_EQ((c.sectors - 1) / spc, destination.blockCount);
    if (copy) {
        EXPECT_EQ(0u, disk.writes()) << "the source disk is only read";
    }

    extract(copy ? other : image, start, destination.fsSectors);
    ASSERT_TRUE(ntfsfix_clean(part, fix)) << fix;
    EXPECT_EQ(destination.freeBlocks, tool_number("ntfscluster -i " + q(part), "clusters of free space"));
    EXPECT_EQ(hashes, hashes_of(part)) << "every file keeps its bytes";
    for (int round = 0; round < 2; ++round) {
        PartitionInfo again = record(target, start, destination.sectorCount);
        ASSERT_EQ(nullptr, FullCheckPartition(&again)) << "round " << round;
        EXPECT_EQ(destination.freeBlocks, again.freeBlocks);
        EXPECT_EQ(destination.fileCount, again.fileCount);
    }
    // The rebuilt stream lives in its base record, whose list has gone, and its extension
    // record is free. An extension record that holds another stream stays, and so does
    // the list naming it.
    for (const moved_stream& m : l.moves) {
        const bool stays = l.beside && &m == &l.moves.front();
        const std::string info = fixture::run("ntfsinfo -v -i " + std::to_string(m.record) + " " + q(part) + " 2>&1").out;
        EXPECT_EQ(stays, info.find("$ATTRIBUTE_LIST") != std::string::npos) << m.record << "\n" << info;
        EXPECT_EQ(stays, record_bit(part, m.into)) << "the MFT bitmap bit of record " << m.into;
        EXPECT_EQ(stays, record_in_use(part, m.into)) << "record " << m.into;
        auto streams_in = [&](uint32_t n) {
            return std::regex_search(info, std::regex(R"(\$DATA \(0x80\) from mft record )" + std::to_string(n) +
                                                      R"( \S+\n(\s+Attribute length:[^\n]*\n)?\s+Resident:\s+No)"));
        };
        EXPECT_TRUE(streams_in(m.record)) << "the rebuilt stream in its base record\n" << info;
        EXPECT_FALSE(streams_in(m.into)) << "no piece left in record " << m.into << "\n" << info;
    }
}

std::string list_placement_name(const ::testing::TestParamInfo<std::tuple<list_case, placement_case, uint32_t>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Lists, NtfsListPlacement,
                         ::testing::Combine(::testing::ValuesIn(LISTS), ::testing::ValuesIn(PLACEMENTS),
                                            ::testing::Values(4096u)),
                         list_placement_name);
// With 512-byte clusters a record spans two clusters, and the bitmap is 32 of them.
INSTANTIATE_TEST_SUITE_P(SmallClusters, NtfsListPlacement,
                         ::testing::Combine(::testing::Values(LISTS[std::size(LISTS) - 1]), ::testing::ValuesIn(PLACEMENTS),
                                            ::testing::Values(512u)),
                         list_placement_name);

TEST_F(NtfsAttributeList, AStreamThatCannotComeBackIsRefusedBeforeAnyWrite)
{
    // $Bitmap's stream lives in an extension record beside another stream, so its list
    // must stay: with a base record all but full the rebuilt stream cannot come back, and
    // a list kept outside the record could not be rewritten. Every placement refuses in
    // planning.
    struct volume_case {
        const char* what;
        bool outside;
        uint32_t pad;
    };
    for (const volume_case& v : {volume_case{"no room in the base record", false, 40},
                                 volume_case{"a list outside the record that stays", true, 0}}) {
        ASSERT_TRUE(fixture::run("cp --sparse=always " + q(made->volume) + " " + q(volume)).ok());
        move_streams(volume, {{RecordBitmap, nullptr, 0, EXTENSION}}, true, v.outside, v.pad);
        if (HasFatalFailure())
            return;
        place(VOLUME + 16);
        {
            testdisk::image_disk disk(image);
            PartitionInfo r = record(disk, START, VOLUME);
            ASSERT_EQ(nullptr, FullCheckPartition(&r)) << v.what << ": the fixture passes the full check";
        }
        std::remove(other.c_str());
        fixture::make_image(other, START + VOLUME);
        struct where {
            const char* what;
            bool otherDisk;
            uint32_t start, sectors;
        };
        for (const where& c : {where{"a grow in place", false, START, VOLUME + 16}, where{"a packing shrink", false, START, 24 * MIB},
                               where{"a move", false, START + 8, VOLUME}, where{"a copy", true, START, VOLUME}}) {
            testdisk::image_disk disk(image), second(other);
            PartitionInfo source = record(disk, START, VOLUME);
            PartitionInfo destination = record(c.otherDisk ? second : disk, c.start, c.sectors);
            OperationParams p;
            ClearOperationParams(p);
            p.fsKind = FS_NTFS;
            ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
            ASSERT_NE(nullptr, e) << v.what << ", " << c.what;
            EXPECT_EQ(ErrResizeImpossible, e->code) << v.what << ", " << c.what << ": " << e->text();
            EXPECT_EQ(0u, disk.writes() + second.writes()) << v.what << ", " << c.what;
        }
    }
}

} // namespace
