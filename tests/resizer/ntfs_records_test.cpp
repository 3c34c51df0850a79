// The NTFS structures in memory: FILE records through their update sequence at every
// record geometry, the validation of headers and attributes, attribute growth, the
// attribute list, the mapping-pairs reader and writer (signed deltas, sparse runs, fields
// of 1 to 5 bytes, merging) and the decoded run list with its lookups. Records are built
// here byte by byte, then damaged one field at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "resizer/library/bitmap.h"
#include "resizer/ntfs/fs_ntfs.h"

using resizer::NTFSProcessor;
using namespace resizer::ntfs;

namespace {

// Runs fn and returns the text of the resizer::Error it throws. An exception of another type
// passes through and fails the test, and a call that returns normally yields "(no error)", which
// none of the expected messages equals.
std::string error_text(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.text();
    }
    return "(no error)";
}

// Like error_text, but gives the error's code. 0 stands for a call that returned normally, so
// tables of cases can list 0 for input that must be accepted.
int error_code(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const resizer::Error& e) {
        return e.code();
    }
    return 0;
}

// A processor with a record geometry and no drive: records travel through images.
struct geometry {
    // The cluster count matters to the run list tests, since RunlistReader refuses runs that end
    // beyond blockCount. The cluster size matters to the rule on compressed attributes.
    explicit geometry(uint32_t recordSectors, uint32_t spc = 8, uint32_t clusters = 1000)
    {
        p.SetRecordGeometry(recordSectors);
        p.sectorsPerBlock = spc;
        p.blockCount = clusters;
    }
    // Each test declares its geometry before the records built on this processor, so the processor
    // is destroyed after them.
    NTFSProcessor p;
};

// Steps from attribute to attribute by their stored lengths. In a freshly created record the first
// attribute is the end marker itself. A damaged length would lead the walk astray, so the tests do
// their damage after the last append.
uint8_t* end_marker(FileRecord& r)
{
    uint8_t* a = r.Atributes();
    while (AttrType(a) != AttrEnd)
        a += AttrLength(a);
    return a;
}

// Appends a resident attribute with a value of `value` bytes (and an optional name).
uint8_t* add_resident(FileRecord& r, uint32_t type, const std::vector<uint8_t>& value, const char* name = nullptr)
{
    uint32_t nameLength = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
    // The value starts at the next multiple of 8 after the 24-byte header and the name: 24 without
    // a name, and (24 + 2 + 7) & ~7 = 32 for the name "s".
    uint32_t valueOffset = (24 + 2 * nameLength + 7) & ~7u;
    uint8_t* a = end_marker(r);
    // Resizing at the end marker inserts a new attribute there and moves the marker behind it.
    // ResizeAttr also stores the length, rounded up to 8, so the fields below are filled in only
    // afterwards. The instance number is not set here; tests that look attributes up through a
    // list set it themselves.
    r.ResizeAttr(a, valueOffset + static_cast<uint32_t>(value.size()));
    Put32(a + AttType, type);
    a[AttNameLength] = static_cast<uint8_t>(nameLength);
    Put16(a + AttNameOffset, 24);
    // Each byte of the name is widened to one UTF-16 unit, which is right for ASCII names only.
    for (uint32_t i = 0; i < nameLength; ++i)
        Put16(a + 24 + 2 * i, static_cast<uint8_t>(name[i]));
    Put32(a + AttValueLength, static_cast<uint32_t>(value.size()));
    Put16(a + AttValueOffset, static_cast<uint16_t>(valueOffset));
    std::memcpy(a + valueOffset, value.data(), value.size());
    return a;
}

// Appends a non-resident attribute with the given mapping pairs.
uint8_t* add_nonresident(FileRecord& r, uint32_t type, const std::vector<uint8_t>& pairs, uint64_t dataSize = 4096)
{
    uint8_t* a = end_marker(r);
    // The mapping pairs follow a 64-byte header directly, as there is no name. The caller supplies
    // the terminating 0 byte: {0x11, 4, 10, 0} is one run of 4 clusters at LCN 10, and its 68
    // bytes are rounded up to 72.
    r.ResizeAttr(a, 64 + static_cast<uint32_t>(pairs.size()));
    Put32(a + AttType, type);
    a[AttNonResident] = 1;
    Put16(a + AttNameOffset, 64);
    Put16(a + AttMappingPairs, 64);
    // All three sizes take the same value, which satisfies the rule that the allocated size is not
    // below the initialized one. They are not derived from the runs.
    Put64(a + AttAllocatedSize, dataSize);
    Put64(a + AttDataSize, dataSize);
    Put64(a + AttInitializedSize, dataSize);
    std::memcpy(a + 64, pairs.data(), pairs.size());
    return a;
}

// Drains the reader to the end, so a fault in a late run is reached too. Errors from the reader's
// constructor and from Next both pass to the caller.
std::vector<std::pair<uint32_t, uint32_t>> read_runs(NTFSProcessor& p, const uint8_t* attribute)
{
    RunlistReader reader(p, attribute);
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint32_t lcn, length;
    while (reader.Next(lcn, length))
        runs.push_back({lcn, length});
    return runs;
}

// ---------------------------------------------------------------------------------------
// FILE records

TEST(NtfsFileRecord, SaveAndReadRoundTripAtEveryGeometry)
{
    // 512-byte records in 4 KB clusters, 1 KB records, and 4 KB records spanning four
    // 1 KB clusters: the update sequence covers every sector of the record.
    for (uint32_t sectors : {1u, 2u, 8u}) {
        geometry g(sectors, sectors == 8 ? 2 : 8);
        FileRecord r(g.p);
        r.Create(21);
        // A value that crosses every sector end, which the sequence must save and put back.
        uint32_t first = (2 * sectors + 51) & ~7u;
        // The value fills the record up to the room for the end marker. With one sector the first
        // attribute is at 48, so the value has 512 - 48 - 24 - 16 = 424 bytes.
        std::vector<uint8_t> value(sectors * 512 - first - 24 - 16);
        // Neighbouring bytes differ by 7, so no two of them can read 1, 0. A sequence number left
        // behind at a sector end would therefore show up in the comparison.
        for (size_t i = 0; i < value.size(); ++i)
            value[i] = static_cast<uint8_t>(i * 7 + 1);
        add_resident(r, AttrStandardInformation, value);
        std::vector<uint8_t> image(sectors * 512);
        r.Save(image.data());
        EXPECT_FALSE(r.Loaded()) << "a saved record is no longer loaded";
        for (uint32_t s = 0; s < sectors; ++s)
            EXPECT_EQ(1, Get16(&image[s * 512 + 510])) << "sector " << s << " carries the sequence number 1";
        FileRecord back(g.p);
        back.Read(21, image.data());
        EXPECT_EQ(AttrStandardInformation, AttrType(back.Atributes()));
        EXPECT_EQ(value, std::vector<uint8_t>(AttrValue(back.Atributes()), AttrValue(back.Atributes()) + value.size()));
        // Create takes the sequence number from the low 16 bits of the record number, here 21.
        EXPECT_EQ(21, back.Sequence());
        // The array starts at 42 and holds one word for the number and one for each sector, so it
        // ends at 44 + 2 x sectors. Rounded up to 8 that gives 48 for one or two sectors and 64
        // for eight.
        EXPECT_EQ((2 * sectors + 51) & ~7u, Get16(back.Data() + RecAttrOffset));
    }
}

TEST(NtfsFileRecord, UpdateSequenceNumberWrapsToOne)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(16);
    // The array of a created record starts at 42 with the update sequence number, which Save
    // advances before it stamps the sector ends. From 0xFFFF the next value would be 0, and 1 is
    // taken instead.
    Put16(r.Data() + 42, 0xFFFF);
    // Stale bytes beyond bytes in use, as a shrunk attribute leaves them.
    std::memset(r.Data() + r.BytesInUse(), 0xAA, 1024 - r.BytesInUse());
    std::vector<uint8_t> image(1024);
    r.Save(image.data());
    EXPECT_EQ(1, Get16(&image[42])) << "0 is never used";
    EXPECT_EQ(1, Get16(&image[510]));
    EXPECT_EQ(1, Get16(&image[1022]));
    // The first attribute is at 48 and its 8-byte end marker makes 56 bytes in use, so the slack
    // starts at 56. The bytes left out are the two sector ends, which carry the sequence number.
    for (uint32_t i = 56; i < 1024; ++i)
        if (i != 510 && i != 511 && i != 1022 && i != 1023) {
            ASSERT_EQ(0, image[i]) << "the slack is zeroed, byte " << i;
        }
    // The sector ends held 0xAAAA before the save. Zeros here show that the slack is cleared
    // before the words at the sector ends are put into the array; in the other order the stale
    // bytes would be saved and come back on reading.
    EXPECT_EQ(0, Get16(&image[44])) << "the saved words of the sector ends";
    EXPECT_EQ(0, Get16(&image[46]));
}

TEST(NtfsFileRecord, ReadsTheUpdateSequenceAtOffset0x30)
{
    // Newer volumes put the array at 0x30 and the first attribute at 0x38.
    geometry g(2);
    FileRecord r(g.p);
    r.Create(30);
    std::vector<uint8_t> image(1024);
    r.Save(image.data());
    // Six bytes are the sequence number and the two saved words of a 2-sector record. The sector
    // ends already carry the matching number, so moving the array needs no new stamping.
    std::memmove(&image[0x30], &image[0x2A], 6);
    Put16(&image[RecUsaOffset], 0x30);
    Put16(&image[RecAttrOffset], 0x38);
    // The array now covers the place of the old end marker at 0x30, so a new one goes to 0x38.
    // With its 8 bytes the record has 0x40 bytes in use.
    Put32(&image[0x38], AttrEnd);
    Put32(&image[RecBytesInUse], 0x40);
    FileRecord back(g.p);
    back.Read(30, image.data());
    EXPECT_EQ(AttrEnd, AttrType(back.Atributes()));
}

// An index block's array follows its node header at 0x28, two bytes before a FILE
// record's may start: the fixups are put back there only when the caller says the
// buffer is an index block.
TEST(NtfsFileRecord, IndexBlocksKeepTheirUpdateSequenceAt0x28)
{
    std::vector<uint8_t> block(4096);
    std::memcpy(block.data(), "INDX", 4);
    Put16(&block[RecUsaOffset], 0x28);
    // One word for the sequence number and one for each of the 8 sectors. The array takes 18
    // bytes, from 0x28 up to 0x3A.
    Put16(&block[RecUsaCount], 9);
    for (uint32_t s = 0; s < 8; ++s)
        Put16(&block[512 * s + 510], static_cast<uint16_t>(0x100 + s)); // the words the array saves
    FileRecord::ApplyFixupsOnWrite(block.data(), 8);
    // A copy of the stamped block, to show that a refused read changes nothing. That matters here
    // because the same buffer is then read again with the index block's limit.
    const std::vector<uint8_t> written = block;
    EXPECT_FALSE(FileRecord::ApplyFixupsOnRead(block.data(), 8)) << "refused by a FILE record's rule";
    EXPECT_EQ(written, block) << "and left as it was";
    ASSERT_TRUE(FileRecord::ApplyFixupsOnRead(block.data(), 8, IndexUsaLowest));
    for (uint32_t s = 0; s < 8; ++s)
        EXPECT_EQ(0x100 + s, Get16(&block[512 * s + 510])) << "sector " << s;
    Put16(&block[RecUsaOffset], 0x26);
    EXPECT_FALSE(FileRecord::ApplyFixupsOnRead(block.data(), 8, IndexUsaLowest)) << "inside the node header";
}

TEST(NtfsFileRecord, DamagedHeadersTellFreeSlotsFromBrokenRecords)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(40);
    std::vector<uint8_t> good(1024);
    r.Save(good.data());

    // One way to damage the image of a good record. The patch works on the saved image, after the
    // fixups, so it can also reach the sector ends and the sequence array.
    struct damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> patch;
        bool noMagic; // NoFileRecordMagic, else a plain "File record corrupted"
    };
    // The good image has its array at 42 with 3 words, its first attribute at 48 and 56 bytes in
    // use. A first attribute at 53 leaves 3 bytes before the end, too few for a 4-byte type. For
    // "sequence number 0" the sector ends are set to 0 as well, so that they still match and the
    // zero itself is what gets refused. A torn sector in a record not in use counts as a free
    // slot, not as damage.
    const damage cases[] = {
        {"magic", [](auto& b) { b[0] = 'B'; }, true},
        {"bytes allocated", [](auto& b) { Put32(&b[RecBytesAllocated], 2048); }, false},
        {"sector end, in use", [](auto& b) { b[1022] ^= 1; }, false},
        {"sector end, not in use", [](auto& b) { b[1022] ^= 1; Put16(&b[RecFlags], 0); }, true},
        {"sequence count", [](auto& b) { Put16(&b[RecUsaCount], 2); }, false},
        {"sequence offset", [](auto& b) { Put16(&b[RecUsaOffset], 40); }, false},
        {"sequence number 0", [](auto& b) { Put16(&b[42], 0); Put16(&b[510], 0); Put16(&b[1022], 0); }, false},
        {"bytes in use too small", [](auto& b) { Put32(&b[RecBytesInUse], 51); }, false},
        {"bytes in use too large", [](auto& b) { Put32(&b[RecBytesInUse], 1025); }, false},
        {"first attribute too early", [](auto& b) { Put16(&b[RecAttrOffset], 47); }, false},
        {"first attribute after the end", [](auto& b) { Put16(&b[RecAttrOffset], 53); }, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = good;
        c.patch(image);
        FileRecord back(g.p);
        // Both kinds of error carry the code ErrFileRecordCorrupted, so the exception's type is
        // what tells a slot without a record from a broken record.
        bool noMagic = false;
        int code = 0;
        try {
            back.Read(40, image.data());
        } catch (const NTFSProcessor::NoFileRecordMagic& e) {
            noMagic = true;
            code = e.code();
        } catch (const resizer::Error& e) {
            code = e.code();
        }
        EXPECT_EQ(ErrFileRecordCorrupted, code) << c.what;
        EXPECT_EQ(c.noMagic, noMagic) << c.what;
        EXPECT_FALSE(back.Loaded()) << c.what;
    }
}

TEST(NtfsFileRecord, UnusedRecordLoadsWithoutItsAttributes)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(50);
    // Without the in-use flag Read still loads the record but does not check its layout. Access to
    // the attributes is refused later, when Atributes is called.
    Put16(r.Data() + RecFlags, 0);
    Put32(r.Data() + RecBytesInUse, 7); // nonsense that only an in-use record must respect
    std::vector<uint8_t> image(1024);
    r.Save(image.data());
    FileRecord back(g.p);
    back.Read(50, image.data());
    EXPECT_TRUE(back.Loaded());
    EXPECT_EQ("Internal error: FileRecord::Atributes called for unused record in ntfs/fs_ntfs3",
              error_text([&] { back.Atributes(); }));
    // A record neither created nor read has no data, so both looking at it and saving it are
    // refused.
    FileRecord none(g.p);
    EXPECT_EQ("Internal error: attempt to read non-initialized file record in ntfs/fs_ntfs3",
              error_text([&] { none.Data(); }));
    EXPECT_EQ("Internal error: attempt to save invalid record in ntfs/fs_ntfs3", error_text([&] { none.Save(image.data()); }));
}

TEST(NtfsFileRecord, AttributeRulesAreChecked)
{
    // Clusters of 16 sectors serve the last case, where the compressed flag is refused at this
    // cluster size. The other cases do not depend on it.
    geometry g(2, 16);
    struct damage {
        const char* what;
        std::function<void(FileRecord&)> build;
        bool valid;
    };
    // The numbers sit close to the limits where they can. A one-byte value makes an attribute of
    // 24 + 1 bytes, rounded to 32; a value length of 9 at offset 24 ends at 33, one byte too far.
    // Name and value offsets below 24 and mapping pairs below 64 point into the header.
    const damage cases[] = {
        {"two good attributes",
         [](FileRecord& r) {
             add_resident(r, AttrFileName, std::vector<uint8_t>(70));
             add_nonresident(r, AttrData, {0x11, 4, 10, 0});
         },
         true},
        {"named resident attribute", [](FileRecord& r) { add_resident(r, AttrData, {1, 2, 3}, "s"); }, true},
        {"types decrease",
         [](FileRecord& r) {
             // $FILE_NAME has type 0x30 and $STANDARD_INFORMATION 0x10, and attributes must stand
             // in rising order of type.
             add_resident(r, AttrFileName, std::vector<uint8_t>(8));
             add_resident(r, AttrStandardInformation, std::vector<uint8_t>(8));
         },
         false},
        {"length beyond bytes in use",
         [](FileRecord& r) { Put32(add_resident(r, AttrData, {1}) + AttLength, 400); }, false},
        {"name offset inside the header",
         [](FileRecord& r) { Put16(add_resident(r, AttrData, {1}, "s") + AttNameOffset, 16); }, false},
        {"value beyond the attribute",
         [](FileRecord& r) { Put32(add_resident(r, AttrData, {1}) + AttValueLength, 9); }, false},
        {"value inside the header",
         [](FileRecord& r) { Put16(add_resident(r, AttrData, {1}) + AttValueOffset, 20); }, false},
        {"mapping pairs at the end",
         [](FileRecord& r) {
             // The attribute is 72 bytes long, so an offset equal to its length points at the
             // first byte behind it.
             uint8_t* a = add_nonresident(r, AttrData, {0x11, 4, 10, 0});
             Put16(a + AttMappingPairs, static_cast<uint16_t>(AttrLength(a)));
         },
         false},
        {"mapping pairs inside the header",
         [](FileRecord& r) { Put16(add_nonresident(r, AttrData, {0x11, 4, 10, 0}) + AttMappingPairs, 56); }, false},
        {"allocated below initialized",
         [](FileRecord& r) { Put64(add_nonresident(r, AttrData, {0x11, 4, 10, 0}) + AttAllocatedSize, 100); }, false},
        {"compressed with 16-sector clusters",
         [](FileRecord& r) { Put16(add_nonresident(r, AttrData, {0x11, 4, 10, 0}) + AttFlags, 1); }, false},
    };
    for (const auto& c : cases) {
        FileRecord r(g.p);
        r.Create(60);
        c.build(r);
        std::vector<uint8_t> image(1024);
        // Save does not check the attributes. A damaged record reaches the image without an error,
        // and the rules are applied when it is read back.
        r.Save(image.data());
        FileRecord back(g.p);
        int code = error_code([&] { back.Read(60, image.data()); });
        EXPECT_EQ(c.valid ? 0 : ErrFileRecordCorrupted, code) << c.what;
    }
}

TEST(NtfsFileRecord, FindAttrMatchesTypeVcnAndNameIgnoringAsciiCase)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(17);
    add_resident(r, AttrFileName, std::vector<uint8_t>(70));
    // These pointers stay valid because later attributes are appended behind them. Growing an
    // earlier attribute would move them.
    uint8_t* unnamed = add_resident(r, AttrData, {1});
    uint8_t* bad = add_resident(r, AttrData, {2}, "$Bad");
    EXPECT_EQ(unnamed, r.FindAttr(AttrData, 0, nullptr));
    EXPECT_EQ(bad, r.FindAttr(AttrData, 0, "$bAD"));
    // A name must match in full; the beginning of one is not enough.
    EXPECT_EQ(nullptr, r.FindAttr(AttrData, 0, "$Ba"));
    // The attribute starts at VCN 0, so a search for a piece that starts at VCN 1 finds nothing.
    EXPECT_EQ(nullptr, r.FindAttr(AttrData, 1, nullptr));
    EXPECT_EQ(nullptr, r.FindAttr(AttrBitmap, 0, nullptr));
    EXPECT_EQ("Internal error: invalid attribute type in FileRecord::FindAttr in ntfs/fs_ntfs3",
              error_text([&] { r.FindAttr(AttrEnd, 0, nullptr); }));
    EXPECT_EQ("Internal error: invalid attribute type in FileRecord::EnumAttrs in ntfs/fs_ntfs3",
              error_text([&] { r.EnumAttrs(AttrEnd, nullptr, nullptr); }));
    // With a null name EnumAttrs visits the unnamed and the named $DATA alike, and skips the
    // $FILE_NAME. The callback returns true for both, as its count stays below 5.
    int seen = 0;
    r.EnumAttrs(
        AttrData, [](FileRecord&, uint8_t*, void* n) { return ++*static_cast<int*>(n) < 5; }, &seen);
    EXPECT_EQ(2, seen);
}

TEST(NtfsFileRecord, ResizeAttrInsertsGrowsAndRefusesOverflowUnchanged)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(18);
    uint32_t empty = r.BytesInUse();
    uint8_t* a = add_resident(r, AttrStandardInformation, std::vector<uint8_t>(5, 0xEE));
    EXPECT_EQ(32u, AttrLength(a)) << "24 + 5 rounded up to 8";
    EXPECT_EQ(empty + 32, r.BytesInUse());
    EXPECT_EQ(AttrEnd, AttrType(a + 32)) << "the end marker moved behind the new attribute";
    uint8_t* b = add_resident(r, AttrData, {7});
    // 30 rounds up to 32, the length the attribute already has, so nothing moves.
    r.ResizeAttr(a, 30);
    EXPECT_EQ(32u, AttrLength(a)) << "a length between the new one and its rounding stays";
    r.ResizeAttr(a, 60);
    EXPECT_EQ(64u, AttrLength(a));
    // Growing the first attribute from 32 to 64 bytes moved the second one, so the old pointer no
    // longer leads to it and is worked out again.
    b = a + 64;
    EXPECT_EQ(AttrData, AttrType(b)) << "the next attribute moved along";
    EXPECT_EQ(0, a[40]) << "grown bytes are zero";

    std::vector<uint8_t> before(r.Data(), r.Data() + 1024);
    int code = 0;
    // The overflow has a type of its own, but its code is the general ErrInternal. A caller that
    // wants to react to it must catch the type, so the test checks both.
    bool fullCopy = false;
    try {
        // The whole record is compared afterwards, not just the bytes in use, so a partial move
        // before the refusal would be noticed as well.
        r.ResizeAttr(b, 2000);
    } catch (const NTFSProcessor::FullCopyingRequired& e) {
        fullCopy = true;
        code = e.code();
        EXPECT_STREQ("Internal error: file record has overflowed in ntfs/fs_ntfs3", e.text());
    }
    EXPECT_TRUE(fullCopy);
    EXPECT_EQ(ErrInternal, code);
    EXPECT_EQ(before, std::vector<uint8_t>(r.Data(), r.Data() + 1024)) << "an overflow changes nothing";
}

TEST(NtfsFileRecord, CheckFileRefComparesNumberAndSequence)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(0x10000); // low 16 bits zero: sequence 1
    EXPECT_EQ(1, r.Sequence());
    // A file reference has the sequence number in its top 16 bits and the record number in the low
    // 48. Here these are 1 and 0x10000.
    EXPECT_EQ(1, r.CheckFileRef(0x0001000000010000ull));
    // A differing sequence number means the reference is stale, which is an error of the volume. A
    // differing record number means the caller asked the wrong record, hence the internal error
    // below.
    EXPECT_EQ(ErrInvalidFileReference, error_code([&] { r.CheckFileRef(0x0002000000010000ull); }));
    EXPECT_EQ("Internal error: invalid call of FileRecord::CheckFileRef in ntfs/fs_ntfs3",
              error_text([&] { r.CheckFileRef(0x0001000000010001ull); }));
}

// ---------------------------------------------------------------------------------------
// Attribute lists (entries naming the base record itself)

std::vector<uint8_t> list_entry(uint32_t type, uint64_t reference, uint16_t instance, const char* name = nullptr,
                                uint32_t vcn = 0)
{
    uint32_t nameLength = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
    // Entries are 26 bytes plus the name and are not padded to 8, so one for the name "s" takes 28
    // bytes. The enumerator must step by the stored entry length.
    std::vector<uint8_t> e(26 + 2 * nameLength);
    Put32(&e[ListType], type);                         // type
    Put16(&e[ListEntryLength], static_cast<uint16_t>(e.size())); // entry length
    e[ListNameLength] = static_cast<uint8_t>(nameLength); // name length
    e[ListNameOffset] = 0x1A;                          // name offset
    Put64(&e[ListLowestVcn], vcn);                     // lowest VCN
    Put64(&e[ListReference], reference);               // holder
    Put16(&e[ListInstance], instance);                 // attribute instance
    for (uint32_t i = 0; i < nameLength; ++i)
        Put16(&e[ListName + 2 * i], static_cast<uint8_t>(name[i]));
    return e;
}

TEST(NtfsAttrEnumerator, ResidentListLeadsToListedAttributes)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(20); // sequence 20
    // Sequence 20 in the top 16 bits and record 20 below, so that the entries point back to the
    // base record.
    const uint64_t self = 0x0014000000000014ull;
    std::vector<uint8_t> list = list_entry(AttrAttributeList, self, 0);
    std::vector<uint8_t> second = list_entry(AttrData, self, 2, "s");
    list.insert(list.end(), second.begin(), second.end());
    add_resident(r, AttrAttributeList, list);
    uint8_t* unnamed = add_resident(r, AttrData, {1});
    // A list entry leads to its attribute by the instance number, so these numbers must agree with
    // the entries above. Instance 1 is left out of the list on purpose, for the search that must
    // fail.
    Put16(unnamed + AttInstance, 1);
    uint8_t* named = add_resident(r, AttrData, {2}, "s");
    Put16(named + AttInstance, 2);

    // The list is read and checked while the enumerator is constructed, so the attributes must be
    // in place before.
    AttrEnumerator attrs(r);
    EXPECT_TRUE(attrs.HasList());
    FileRecord* holder = nullptr;
    EXPECT_EQ(named, attrs.Find(holder, AttrData, 0, "S")) << "the list entry's name matches regardless of case";
    // For an entry that names the base record, the holder is the caller's own object and not a
    // second copy of the record.
    EXPECT_EQ(&r, holder);
    EXPECT_EQ(nullptr, attrs.Find(holder, AttrData, 0, nullptr)) << "only listed attributes are found";
    resizer::Bitmap marks(64);
    // Two entries name record 20, but it is one record and sets one bit.
    attrs.MarkRecords(marks);
    EXPECT_EQ(1u, marks.CountSet(0, 64));
    EXPECT_TRUE(marks.Test(20));
}

TEST(NtfsAttrEnumerator, DamagedListsAreRefused)
{
    geometry g(2);
    const uint64_t self = 0x0014000000000014ull;
    struct damage {
        const char* what;
        std::vector<uint8_t> list;
        int code;
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // 24 bytes do not cover the fixed fields of 26, while the 28 bytes of the next entry run past
    // a list of 26.
    std::vector<uint8_t> shortEntry = list_entry(AttrData, self, 1);
    Put16(&shortEntry[ListEntryLength], 24);
    std::vector<uint8_t> longEntry = list_entry(AttrData, self, 1);
    Put16(&longEntry[ListEntryLength], 28);
    // Sets bit 32 of the reference, which belongs to the 48-bit record number and not to the
    // sequence.
    std::vector<uint8_t> highNumber = list_entry(AttrData, self | 0x100000000ull, 1);
    std::vector<uint8_t> wrongSequence = list_entry(AttrData, 0x0015000000000014ull, 1);
    const damage cases[] = {
        {"one 26-byte entry with an empty name", list_entry(AttrData, self, 1), 0},
        {"entry shorter than its fields", shortEntry, ErrAttributeListCorrupted},
        {"entry longer than the list", longEntry, ErrAttributeListCorrupted},
        {"types decrease", join(list_entry(AttrData, self, 1), list_entry(AttrFileName, self, 2)),
         ErrAttributeListCorrupted},
        {"trailing bytes", join(list_entry(AttrData, self, 1), std::vector<uint8_t>(8)), ErrAttributeListCorrupted},
        {"record number above 32 bits", highNumber, ErrAttributeListCorrupted},
        {"base named with a stale sequence", wrongSequence, ErrAttributeListCorrupted},
    };
    // Constructing the enumerator is enough to find these faults; no search is needed.
    for (const auto& c : cases) {
        FileRecord r(g.p);
        r.Create(20);
        add_resident(r, AttrAttributeList, c.list);
        EXPECT_EQ(c.code, error_code([&] { AttrEnumerator attrs(r); })) << c.what;
    }
    // An entry that names nothing in the record.
    FileRecord r(g.p);
    r.Create(20);
    // The list itself is well formed, so the constructor accepts it. That no attribute with
    // instance 9 exists comes to light only when Find follows the entry.
    add_resident(r, AttrAttributeList, list_entry(AttrData, self, 9));
    add_resident(r, AttrData, {1});
    AttrEnumerator attrs(r);
    FileRecord* holder;
    EXPECT_EQ(ErrAttributeListCorrupted, error_code([&] { attrs.Find(holder, AttrData, 0, nullptr); }));
}

TEST(NtfsAttrEnumerator, ExtensionRecordsCannotBeEnumerated)
{
    geometry g(2);
    FileRecord r(g.p);
    r.Create(20);
    // A base record reference other than 0 marks an extension record. Enumeration has to start
    // from the base record, which holds the attribute list.
    Put64(r.Data() + RecBaseRecord, 0x0001000000000005ull);
    EXPECT_EQ(ErrInvalidFileReference, error_code([&] { AttrEnumerator attrs(r); }));
}

// ---------------------------------------------------------------------------------------
// Run lists

TEST(NtfsRunlist, ReaderDecodesSignedDeltasSparseRunsAndWideFields)
{
    // The volume is made large enough for the last run at LCN 0x80000004, which a smaller cluster
    // count would refuse.
    geometry g(2, 8, 0xF0000000u);
    FileRecord r(g.p);
    r.Create(16);
    // The low half of a header byte gives the size of the length field and the high half that of
    // the offset. Offsets are signed and count from the previous LCN. The last one needs its fifth
    // byte because 0x80000000 in four bytes would read as negative.
    const std::vector<uint8_t> pairs = {
        0x21, 0x10, 0x00, 0x01,       // 16 clusters at 0x100
        0x11, 0x08, 0xF0,             // 8 clusters at 0x100 - 16 = 0xF0
        0x01, 0x04,                   // 4 sparse clusters; the previous LCN stays
        0x11, 0x02, 0x10,             // 2 at 0x100
        0x21, 0x01, 0xFF, 0xFE,       // offset -0x101 + 0x100 + 1 = 0: "LCN -1", sparse
        0x11, 0x03, 0x05,             // 3 at 5 - 1 = 4: relative to -1
        0x51, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00, // 5-byte offset 0x80000000 (fifth 0x00)
        0x00,
    };
    uint8_t* a = add_nonresident(r, AttrData, pairs);
    auto runs = read_runs(g.p, a);
    // Holes and the run at LCN -1 are both reported as 0xFFFFFFFF. They differ in what follows: a
    // hole leaves the previous LCN alone, while -1 becomes the base of the next offset, so 5 leads
    // to 4.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0x100, 16}, {0xF0, 8}, {0xFFFFFFFF, 4}, {0x100, 2}, {0xFFFFFFFF, 1}, {4, 3}, {0x80000004, 1}};
    EXPECT_EQ(expected, runs);
}

TEST(NtfsRunlist, ReaderRefusesMalformedPairs)
{
    geometry g(2, 8, 1000);
    struct damage {
        const char* what;
        std::vector<uint8_t> pairs;
    };
    // With 1000 clusters, the run of 16 at 0x3E0 = 992 ends at 1008 and is refused. The bytes 0xFF
    // and 0xFE are -1 and -2 as signed fields.
    const damage cases[] = {
        {"length of 0 bytes", {0x10, 0x05, 0x00}},
        {"length of 6 bytes", {0x16, 1, 0, 0, 0, 0, 0, 5, 0x00}},
        {"offset of 6 bytes", {0x61, 1, 5, 0, 0, 0, 0, 0, 0x00}},
        {"fifth byte neither 0x00 nor 0xFF", {0x51, 1, 5, 0, 0, 0, 0x01, 0x00}},
        {"zero length", {0x11, 0x00, 0x05, 0x00}},
        {"negative length", {0x11, 0xFF, 0x05, 0x00}},
        {"beyond the volume", {0x21, 0x10, 0xE0, 0x03, 0x00}},
        {"LCN below -1", {0x11, 0x01, 0xFE, 0x00}},
        {"no room for the terminator", {0x21, 0x10, 0x05}},
    };
    for (const auto& c : cases) {
        FileRecord r(g.p);
        r.Create(16);
        uint8_t* a = add_nonresident(r, AttrData, c.pairs);
        // The attribute ends right after the pairs, so nothing else can end the list.
        uint32_t length = 64 + static_cast<uint32_t>(c.pairs.size());
        // ResizeAttr had rounded the length up, 67 bytes to 72 for the three-byte case, and the
        // zero padding would pass for a terminator. The length is set directly, and the record is
        // neither walked nor saved after this.
        Put32(a + AttLength, length);
        EXPECT_EQ(ErrRunlistCorrupted, error_code([&] { read_runs(g.p, a); })) << c.what;
    }
    FileRecord r(g.p);
    r.Create(16);
    uint8_t* a = add_resident(r, AttrData, {1});
    EXPECT_EQ("Internal error: only non-resident attribute has runlist in ntfs/fs_ntfs3",
              error_text([&] { RunlistReader reader(g.p, a); }));
}

TEST(NtfsRunlist, WriterMergesAndRoundTripsThroughTheReader)
{
    geometry g(2, 8, 0xFFFFFFF0u);
    RunlistWriter w(200);
    // Neighbouring runs are joined before they are encoded, both where LCNs continue and where
    // holes meet. The next offset still counts from the start of the joined run: 50 - 100 = -50,
    // with the hole in between ignored.
    w.AddRun(100, 5);
    w.AddRun(105, 3);                 // continues: one run of 8
    w.AddRun(RunlistWriter::Sparse, 2);
    w.AddRun(RunlistWriter::Sparse, 2); // one sparse run of 4
    w.AddRun(50, 1);                  // delta -50
    w.AddRun(0xF0000000u, 0x90000000u); // delta beyond +2^31: 5 bytes; length 5 bytes
    w.AddRun(10, 1);                  // delta below -2^31: 5 bytes with 0xFF
    w.Close();
    // The length 0x90000000 takes five bytes, since four would read as negative. The offset from
    // 50 to 0xF0000000 is 0xEFFFFFCE and needs a fifth byte 0x00 for the same reason; the way back
    // to 10 is -0xEFFFFFF6 and ends in 0xFF.
    const std::vector<uint8_t> expected = {
        0x11, 0x08, 0x64,
        0x01, 0x04,
        0x11, 0x01, 0xCE,
        0x55, 0x00, 0x00, 0x00, 0x90, 0x00, 0xCE, 0xFF, 0xFF, 0xEF, 0x00,
        0x51, 0x01, 0x0A, 0x00, 0x00, 0x10, 0xFF,
        0x00,
    };
    EXPECT_EQ(expected, std::vector<uint8_t>(w.Bytes(), w.Bytes() + w.Written()));

    FileRecord r(g.p);
    r.Create(16);
    // The run would end at 0x180000000. Cut to 32 bits that is 0x80000000, which lies inside the
    // volume, so the check must not be made on a wrapped sum.
    uint8_t* a = add_nonresident(r, AttrData, std::vector<uint8_t>(w.Bytes(), w.Bytes() + w.Written()));
    // 0x90000000 clusters at 0xF0000000 do not fit a volume of 0xFFFFFFF0 clusters.
    EXPECT_EQ(ErrRunlistCorrupted, error_code([&] { read_runs(g.p, a); }));
    g.p.blockCount = 0xFFFFFFFFu;
    RunlistWriter small(200);
    small.AddRun(100, 8);
    small.AddRun(RunlistWriter::Sparse, 4);
    small.AddRun(50, 1);
    small.AddRun(0x7FFFFFFFu, 2);
    small.Close();
    FileRecord r2(g.p);
    r2.Create(16);
    a = add_nonresident(r2, AttrData, std::vector<uint8_t>(small.Bytes(), small.Bytes() + small.Written()));
    const std::vector<std::pair<uint32_t, uint32_t>> runs = {{100, 8}, {0xFFFFFFFF, 4}, {50, 1}, {0x7FFFFFFF, 2}};
    EXPECT_EQ(runs, read_runs(g.p, a));
}

TEST(NtfsRunlist, WriterErrors)
{
    // Six bytes of room in all. The refused empty run below takes none of it, and the writer can
    // still be used.
    RunlistWriter w(6);
    EXPECT_EQ("Internal error: attempt to add empty run in ntfs/fs_ntfs3", error_text([&] { w.AddRun(5, 0); }));
    w.AddRun(5, 1);
    w.AddRun(0x1000, 1); // 1 + 1 + 2 bytes: with the first run's 3, no room is left
    bool fullCopy = false;
    try {
        // The overflow is reported by Close; the AddRun before it stands outside the try block and
        // must not throw.
        w.Close();
    } catch (const NTFSProcessor::FullCopyingRequired& e) {
        fullCopy = true;
        EXPECT_STREQ("Internal error: runlist has overflowed in ntfs/fs_ntfs3", e.text());
    }
    EXPECT_TRUE(fullCopy);
    RunlistWriter ok(16);
    ok.AddRun(5, 1);
    ok.Close();
    EXPECT_EQ("Internal error: runlist already closed in ntfs/fs_ntfs3", error_text([&] { ok.AddRun(6, 1); }));
    EXPECT_EQ("Internal error: runlist closed twice in ntfs/fs_ntfs3", error_text([&] { ok.Close(); }));
}

TEST(NtfsStoredRunlist, LookupsInBothDirections)
{
    StoredRunlist runs;
    // The arguments are VCN, LCN and length, and each run starts at the VCN where the one before
    // it ended.
    runs.Add(0, 100, 10);
    runs.Add(10, StoredRunlist::Sparse, 5);
    runs.Add(15, 20, 5);
    runs.Add(20, 300, 1);
    uint32_t rest;
    // Lookup also gives the number of clusters from this VCN to the end of its run. VCN 12 lies in
    // the hole from 10 to 14, which leaves 3, and VCN 19 maps to 20 + (19 - 15) = 24.
    EXPECT_EQ(100u, runs.Lookup(0, rest));
    EXPECT_EQ(10u, rest);
    EXPECT_EQ(109u, runs.Lookup(9, rest));
    EXPECT_EQ(1u, rest);
    EXPECT_EQ(StoredRunlist::Sparse, runs.Lookup(12, rest));
    EXPECT_EQ(3u, rest);
    EXPECT_EQ(24u, runs.Lookup(19, rest));
    EXPECT_EQ(300u, runs.Lookup(20, rest));
    // Past the end the answer is Sparse, as for a hole, but with a rest of 0. That rest is how a
    // caller can tell the two apart.
    EXPECT_EQ(StoredRunlist::Sparse, runs.Lookup(21, rest));
    EXPECT_EQ(0u, rest);
    EXPECT_EQ(21u, runs.EndVcn());

    EXPECT_EQ("Internal error: runlist is not sorting yet in ntfs/fs_ntfs3", error_text([&] { runs.ReverseLookup(100); }));
    // Sorting by LCN is what makes ReverseLookup possible, and it closes the list. The Add at the
    // end of this test has the right VCN and length, so it is refused because of the sorting
    // alone.
    runs.Sort();
    EXPECT_EQ(StoredRunlist::Sparse, runs.ReverseLookup(19)) << "below the smallest LCN";
    EXPECT_EQ(15u, runs.ReverseLookup(20));
    EXPECT_EQ(StoredRunlist::Sparse, runs.ReverseLookup(25)) << "between runs";
    // LCN 105 is the sixth cluster of the run at 100, which starts at VCN 0.
    EXPECT_EQ(5u, runs.ReverseLookup(105));
    EXPECT_EQ(20u, runs.ReverseLookup(300));
    EXPECT_EQ(StoredRunlist::Sparse, runs.ReverseLookup(301));
    EXPECT_EQ("Internal error: runlist is already sorting in ntfs/fs_ntfs3", error_text([&] { runs.Sort(); }));
    EXPECT_EQ("Internal error: invalid call of StoredRunlist::Add in ntfs/fs_ntfs3",
              error_text([&] { runs.Add(21, 400, 1); }));
}

TEST(NtfsStoredRunlist, AddRulesAndOverlapDetection)
{
    StoredRunlist runs;
    // Runs must follow on without a gap, so an empty list accepts VCN 0 only. Both refused calls
    // leave it empty, as the count of 40 below confirms.
    EXPECT_EQ("Internal error: invalid call of StoredRunlist::Add in ntfs/fs_ntfs3", error_text([&] { runs.Add(1, 5, 1); }));
    EXPECT_EQ("Internal error: invalid call of StoredRunlist::Add in ntfs/fs_ntfs3", error_text([&] { runs.Add(0, 5, 0); }));
    for (uint32_t i = 0; i < 40; ++i)
        runs.Add(runs.EndVcn(), 2 * i, 1); // grows its pairs past the first capacity
    EXPECT_EQ(40u, runs.Count());
    resizer::Bitmap bits(200);
    // With a factor of 2 each cluster covers two bits. The last run is at LCN 39 x 2 = 78 and sets
    // bits 156 and 157, so 158 is the first clear bit behind it.
    runs.MarkClusters(bits, 2);
    EXPECT_EQ(80u, bits.CountSet(0, 200));
    EXPECT_TRUE(bits.Test(157));
    EXPECT_FALSE(bits.Test(158));
    StoredRunlist overlapping;
    overlapping.Add(0, 10, 4);
    // The runs cover clusters 10 to 13 and 12 to 15 and share two. Add looks at VCNs and lengths
    // and lets this pass; the overlap is found when the clusters are marked.
    overlapping.Add(4, 12, 4);
    resizer::Bitmap clusters(100);
    EXPECT_EQ(ErrRunlistCorrupted, error_code([&] { overlapping.MarkClusters(clusters, 1); }));
}

} // namespace
