// The engine entry: detection order and its stops, read errors during detection, the
// record after cancelled and failed analyses, memory exhaustion and stray exceptions as
// error records, label changes that would need a new layout, the touched flag, the prior
// record of a checked volume, and the table handed to the disk engine.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "engine/fs_kinds.h"
#include "engine/fs_link.h"
#include "fat_tools.h"

using namespace fattools;
using resizer::FSProcessor;

namespace {

// What a fake processor of a kind does when opened, checked or labelled.
enum class act { invalid, open, superblock, read_error, bad_alloc, runtime_error, resize_required, write_then_fail };

struct fake_plan {
    act open = act::invalid;
    act label = act::open;
    const PartitionInfo* priorSeen = nullptr;
    bool checked = false;
    bool prepared = false;
};
fake_plan plans[FS_KIND_SLOTS];
std::vector<uint32_t> tried;

class fake_processor : public FSProcessor {
public:
    explicit fake_processor(FSKind kind) : kind_(kind) {}
    FSKind GetType() const override { return kind_; }
    Recognition Recognise() override
    {
        tried.push_back(kind_);
        if (plans[kind_].open == act::invalid)
            return NotThisKind;
        run(plans[kind_].open);
        fsSectors = sectorCount;
        blockCount = fsSectors;
        return Recognised;
    }
    void Check(bool, bool, const PartitionInfo* prior) override
    {
        plans[kind_].checked = true;
        plans[kind_].priorSeen = prior;
    }
    void Prepare(const OperationParams&, FSProcessor*) override { plans[kind_].prepared = true; }
    void Resize(FSProcessor&) override {}
    void Format() override {}
    void StreamOut(FSProcessor&, resizer::StreamOutHooks*) override {}
    void SetLabel(const OperationParams&) override { run(plans[kind_].label); }
private:
    void run(act a)
    {
        switch (a) {
        case act::invalid: throw resizer::InvalidFileSystem();
        case act::open: return;
        case act::superblock: throw resizer::ErrorInSuperblock(ErrUnsupportedFSVersion);
        case act::read_error: throw resizer::Error(ErrRead);
        case act::bad_alloc: throw std::bad_alloc();
        case act::runtime_error: throw std::runtime_error("stray");
        case act::resize_required: throw resizer::ResizeRequired(ErrSetLabel);
        case act::write_then_fail: {
            resizer::SectorBuffer b(1, 512);
            WriteSectors(0, 1, b.data());
            throw resizer::Error(ErrWrite);
        }
        }
    }
    FSKind kind_;
};

template <uint32_t K>
FSProcessor* make_fake() { return new fake_processor(static_cast<FSKind>(K)); }

class Entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t k = 0; k < FS_KIND_SLOTS; ++k) {
            saved[k] = resizer::ProcessorFactoryOf(k);
            savedCaps[k] = resizer::ProcessorCapabilities(k);
            savedTests[k] = resizer::SignatureTestOf(k);
            // The fakes are opened wherever they are asked to be.
            resizer::RegisterSignatureTest(k, nullptr);
        }
        resizer::ProcessorFactory fakes[] = {nullptr, make_fake<1>, make_fake<2>, make_fake<3>, make_fake<4>,
                                             make_fake<5>, make_fake<6>, make_fake<7>, make_fake<8>, nullptr};
        RegisterNoFSProcessor();
        for (uint32_t k = 1; k < FS_KIND_SLOTS; ++k)
            resizer::RegisterProcessorFactory(k, fakes[k], fakeCaps);
        for (auto& p : plans)
            p = fake_plan{};
        tried.clear();
        fixture::make_image(dir.file("disk.img"), 4096);
        disk = std::make_unique<testdisk::image_disk>(dir.file("disk.img"));
    }
    void TearDown() override
    {
        for (uint32_t k = 0; k < FS_KIND_SLOTS; ++k) {
            resizer::RegisterProcessorFactory(k, saved[k], savedCaps[k]);
            resizer::RegisterSignatureTest(k, savedTests[k]);
        }
    }
    // The fakes offer everything, so that the entry points reach them.
    static constexpr uint32_t fakeCaps = CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut;
    resizer::ProcessorFactory saved[FS_KIND_SLOTS];
    uint32_t savedCaps[FS_KIND_SLOTS] = {};
    resizer::SignatureTest savedTests[FS_KIND_SLOTS] = {};
    fixture::temp_dir dir;
    std::unique_ptr<testdisk::image_disk> disk;
};

TEST_F(Entry, DetectionTriesThePreferredKindFirstThenKindOrder)
{
    PartitionInfo r = record_for(disk.get(), 0, 1000, 7, true);
    // Nothing fits and the hint was not 0: no raw fallback.
    EXPECT_EQ(ErrorRecordOf(ErrInvalidFormat), QuickCheckPartition(&r));
    EXPECT_EQ((std::vector<uint32_t>{7, 1, 2, 3, 4, 5, 6, 8}), tried);
}

TEST_F(Entry, FirstKindThatOpensIsTheResult)
{
    plans[4].open = act::open;
    plans[6].open = act::open;
    PartitionInfo r = record_for(disk.get(), 0, 1000, 6, true);
    EXPECT_EQ(nullptr, QuickCheckPartition(&r));
    EXPECT_EQ(6u, r.fsKind);
    PartitionInfo s = record_for(disk.get(), 0, 1000, 0, true);
    EXPECT_EQ(nullptr, QuickCheckPartition(&s));
    EXPECT_EQ(4u, s.fsKind);
    EXPECT_TRUE(plans[4].checked);
}

TEST_F(Entry, UnusableSuperblockStopsDetectionWithItsKind)
{
    plans[2].open = act::superblock;
    plans[6].open = act::open;
    PartitionInfo r = record_for(disk.get(), 0, 1000, 0, true);
    EXPECT_EQ(ErrorRecordOf(ErrUnsupportedFSVersion), QuickCheckPartition(&r));
    EXPECT_EQ(2u, r.fsKind);
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), tried);
    EXPECT_EQ(0, r.autoDetect);
    EXPECT_EQ(ErrorRecordOf(ErrUnsupportedFSVersion), static_cast<ErrorRecord*>(r.error));
}

TEST_F(Entry, ReadErrorOfOneRecogniserDoesNotHideALaterKind)
{
    plans[1].open = act::read_error;
    plans[3].open = act::read_error;
    plans[6].open = act::open;
    PartitionInfo r = record_for(disk.get(), 0, 1000, 0, true);
    EXPECT_EQ(nullptr, QuickCheckPartition(&r));
    EXPECT_EQ(6u, r.fsKind);
    // With nothing recognised the read error is what the probe reports.
    plans[6].open = act::invalid;
    PartitionInfo s = record_for(disk.get(), 0, 1000, 0, true);
    EXPECT_EQ(ErrorRecordOf(ErrRead), QuickCheckPartition(&s));
}

TEST_F(Entry, ZeroSizedPartitionAndMissingDrives)
{
    PartitionInfo r = record_for(disk.get(), 0, 0, 0, true);
    EXPECT_EQ(ErrorRecordOf(ErrInvalidPartitionSize), QuickCheckPartition(&r));
    PartitionInfo f = record_for(disk.get(), 0, 0, 0, false);
    EXPECT_EQ(ErrorRecordOf(ErrInvalidPartitionSize), FullCheckPartition(&f));
    OperationParams params;
    ClearOperationParams(params);
    PartitionInfo nodrive = record_for(nullptr, 0, 100, 0, false);
    ErrorRecord* e = FormatPartition(&nodrive, &params);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("Internal error: destination drive not specified in generic/iface", e->text());
    PartitionInfo probe = record_for(nullptr, 0, 100, 0, true);
    e = QuickCheckPartition(&probe);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("Internal error: source drive not specified in generic/iface", e->text());
}

TEST_F(Entry, CancelledProbeLeavesTheRecordAsItWas)
{
    REQUIRE_TOOL("mkfs.fat");
    RegisterFAT16Processor();
    std::string img = dir.file("fat.img");
    ASSERT_TRUE(fixture::run("mkfs.fat -C -F 16 " + img + " 32768 >/dev/null").ok());
    testdisk::image_disk fat(img);
    uint8_t cancel = 1;
    PartitionInfo r = record_for(&fat, 0, 65536, 6, true, &cancel);
    r.id[1] = 99;
    PartitionInfo before = r;
    EXPECT_EQ(ErrorRecordOf(ErrCanceled), QuickCheckPartition(&r));
    EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
}

TEST_F(Entry, FailedOpenKeepsTrackedSectorsAndTheHint)
{
    PartitionInfo r = record_for(disk.get(), 10, 1000, 6, false);
    r.id[0] = 12;
    r.id[3] = 77;
    EXPECT_EQ(ErrorRecordOf(ErrInvalidFormat), QuickCheckPartition(&r));
    EXPECT_EQ(12u, r.id[0]);
    EXPECT_EQ(77u, r.id[3]);
    EXPECT_EQ(6u, r.fsKind);
    EXPECT_EQ(1000u, r.fsSectors);
    EXPECT_EQ(512u, r.sectorSize);
}

TEST_F(Entry, MemoryExhaustionAndStrayExceptionsBecomeRecords)
{
    plans[5].open = act::bad_alloc;
    PartitionInfo r = record_for(disk.get(), 0, 1000, 5, false);
    EXPECT_EQ(ErrorRecordOf(ErrNoMemory), QuickCheckPartition(&r));
    plans[5].open = act::runtime_error;
    PartitionInfo s = record_for(disk.get(), 0, 1000, 5, false);
    EXPECT_EQ(ErrorRecordOf(ErrInternal), QuickCheckPartition(&s));
    EXPECT_STREQ("Internal error: unhandled exception", ErrorRecordOf(ErrInternal)->text());
    // The process's allocation-failure handler is left alone.
    EXPECT_EQ(nullptr, std::get_new_handler());
}

TEST_F(Entry, LabelThatNeedsANewLayoutIsRefusedAndWritesNothing)
{
    plans[6].open = act::open;
    plans[6].label = act::resize_required;
    PartitionInfo r = record_for(disk.get(), 0, 1000, 6, false);
    OperationParams params;
    ClearOperationParams(params);
    params.setLabel = 1;
    std::strcpy(params.label, "DATA");
    uint8_t touched = 5;
    EXPECT_EQ(ErrorRecordOf(ErrSetLabel), SetPartitionLabel(&r, &params, &touched));
    EXPECT_EQ(0, touched);
    EXPECT_EQ(0u, disk->writes()) << "no self-copy of the volume";
    // A label change that fails after writing marks the partition touched.
    plans[6].label = act::write_then_fail;
    EXPECT_EQ(ErrorRecordOf(ErrWrite), SetPartitionLabel(&r, &params, &touched));
    EXPECT_EQ(1, touched);
    plans[6].label = act::open;
    EXPECT_EQ(nullptr, SetPartitionLabel(&r, &params, &touched));
    // ResizeRequired outside a label change is an internal error.
    plans[6].open = act::resize_required;
    ErrorRecord* e = QuickCheckPartition(&r);
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("Internal error: unexpected ResizeRequired exception in generic/iface", e->text());
}

TEST_F(Entry, CheckedRecordIsThePriorOfTheNextCheck)
{
    plans[3].open = act::open;
    PartitionInfo r = record_for(disk.get(), 0, 1000, 3, false);
    ASSERT_EQ(nullptr, FullCheckPartition(&r));
    EXPECT_EQ(1, r.checked);
    EXPECT_EQ(nullptr, plans[3].priorSeen);
    PartitionInfo destination = record_for(disk.get(), 2000, 1000, 0, false);
    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = 3;
    uint8_t touched = 0;
    ASSERT_EQ(nullptr, CopyPartition(&destination, &r, &params, &touched));
    EXPECT_NE(nullptr, plans[3].priorSeen);
    EXPECT_EQ(1, destination.checked);
}

// Which capability an operation asks is decided by where the volume goes; one the kind
// does not declare is refused as not supported before the processor plans anything.
TEST_F(Entry, AnUndeclaredOperationIsNotSupportedBeforeAnythingIsPlanned)
{
    plans[3].open = act::open;
    struct placement {
        const char* name;
        uint32_t start, count, needed;
    };
    const placement placements[] = {
        {"copy elsewhere", 2000, 1000, CapCopy},
        {"move over itself", 500, 1000, CapMove},
        {"resize in place", 0, 1500, CapResize},
    };
    for (const placement& p : placements) {
        for (bool offered : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (offered ? " offered" : " not offered"));
            const uint32_t all = CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapLabel | CapStreamOut;
            resizer::RegisterProcessorFactory(3, make_fake<3>, offered ? (CapCheck | p.needed) : (all & ~p.needed));
            plans[3].prepared = false;
            PartitionInfo source = record_for(disk.get(), 0, 1000, 3, false);
            PartitionInfo destination = record_for(disk.get(), p.start, p.count, 0, false);
            OperationParams params;
            ClearOperationParams(params);
            params.fsKind = 3;
            uint8_t touched = 0;
            ErrorRecord* r = CopyPartition(&destination, &source, &params, &touched);
            if (offered) {
                EXPECT_EQ(nullptr, r);
            } else {
                ASSERT_NE(nullptr, r);
                EXPECT_EQ(ErrNotSupported, r->code);
            }
            EXPECT_EQ(offered, plans[3].prepared);
            EXPECT_EQ(0, touched);
        }
    }
    // A format and a label the kind does not offer: the same answer, nothing written.
    resizer::RegisterProcessorFactory(3, make_fake<3>, CapCheck);
    plans[3].prepared = false;
    const size_t writesBefore = disk->writes();
    PartitionInfo target = record_for(disk.get(), 0, 1000, 3, false);
    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = 3;
    ASSERT_NE(nullptr, FormatPartition(&target, &params));
    EXPECT_EQ(ErrNotSupported, FormatPartition(&target, &params)->code);
    params.setLabel = 1;
    std::strcpy(params.label, "NEW");
    uint8_t touched = 0;
    ErrorRecord* r = SetPartitionLabel(&target, &params, &touched);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(ErrNotSupported, r->code);
    EXPECT_FALSE(plans[3].prepared);
    EXPECT_EQ(writesBefore, disk->writes());
}

TEST_F(Entry, LinkInstallsTheWrappersAndRegistrations)
{
    resizer::LinkFSEngine();
    const fs_engine_link& link = get_fs_engine_link();
    EXPECT_EQ(&QuickCheckPartition, link.quick_check);
    EXPECT_EQ(&CopyPartition, link.copy);
    EXPECT_EQ(&SetPartitionLabel, link.set_label);
    ASSERT_NE(nullptr, link.register_kinds);
    ASSERT_NE(nullptr, link.register_none);
    for (uint32_t k = 0; k < FS_KIND_SLOTS; ++k)
        resizer::RegisterProcessorFactory(k, nullptr, 0);
    link.register_none();
    link.register_kinds();
    EXPECT_NE(nullptr, resizer::ProcessorFactoryOf(FS_NONE));
    EXPECT_NE(nullptr, resizer::ProcessorFactoryOf(FS_FAT16));
    EXPECT_NE(nullptr, resizer::ProcessorFactoryOf(FS_FAT32));
    EXPECT_EQ(nullptr, resizer::ProcessorFactoryOf(9));

    // Every kind declares what it offers, and the disk engine reads the same answer.
    struct offer {
        uint32_t kind;
        uint32_t caps;
        bool writable;
    };
    const uint32_t raw = CapCheck | CapResize | CapMove | CapCopy | CapFormat | CapStreamOut;
    const offer offers[] = {
        {FS_NONE, raw, true},
        {FS_REISERFS, raw | CapLabel, true},
        {FS_EXT3, raw | CapLabel, true},
        {FS_EXT2, raw | CapLabel, true},
        {FS_NTFS, raw | CapLabel, true},
        {FS_HPFS, 0, false},
        {FS_FAT16, raw | CapLabel, true},
        {FS_FAT32, raw | CapLabel, true},
        {FS_LINUXSWAP, raw, true},
        {9, 0, false},
    };
    for (const offer& o : offers) {
        EXPECT_EQ(o.caps, resizer::ProcessorCapabilities(o.kind)) << "kind " << o.kind;
        EXPECT_EQ(o.caps, fs_kind_capabilities(o.kind)) << "kind " << o.kind;
        EXPECT_EQ(o.writable, fs_kind_is_writable(o.kind)) << "kind " << o.kind;
    }
    EXPECT_EQ(CapFormat | CapLabel, fs_kind_capabilities(FS_FAT16) & (CapFormat | CapLabel));
    EXPECT_EQ(CapFormat | CapCopy | CapMove, fs_kind_capabilities(FS_NTFS) & (CapFormat | CapCopy | CapMove));
    set_fs_engine_link(nullptr);
    EXPECT_EQ(0u, fs_kind_capabilities(FS_FAT16)) << "no file-system engine, no capabilities";
}

} // namespace
