#include "resizer/generic/iface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/fs_link.h"
#include "resizer/generic/drive.h"
#include "resizer/generic/generic_failures.h"
#include "resizer/generic/lost_starts.h"
#include "resizer/generic/processors.h"
#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"

namespace resizer {

using namespace generic_failures;

namespace {

using processor_ptr = std::unique_ptr<FSProcessor>;

bool is_read_error(const Error& e) { return e.record == ErrorRecordOf(ErrRead); }

// Which capability putting `source` at `destination` asks of the destination's kind:
// keeping the first sector is a resize, an overlapping place on the same drive a move,
// anywhere else a copy.
uint32_t placement_capability(const PartitionInfo& source, const PartitionInfo& destination)
{
    if (source.drive != destination.drive)
        return CapCopy;
    const uint64_t s = source.startSector, d = destination.startSector;
    if (s == d)
        return CapResize;
    return (d < s + source.sectorCount && s < d + destination.sectorCount) ? CapMove : CapCopy;
}

// The first sectors of a record's place for the kinds' signature tests, read through the
// drive's sector I/O as a recogniser reads them (retries and the I/O-error question
// included), a few 4 KiB pieces at most, each once. Nothing beyond the place is read.
class PlaceView : public SignatureView {
public:
    explicit PlaceView(const PartitionInfo& record)
        : SignatureView(DriveSectorSize(record.drive)), record_(record),
          perPiece_(std::max<uint32_t>(1, 4096 / SectorSize()))
    {
    }

protected:
    const uint8_t* Sector(uint32_t index) override
    {
        if (index >= record_.sectorCount)
            return nullptr;
        const uint32_t piece = index / perPiece_;
        for (uint32_t i = 0; i < used_; ++i)
            if (pieces_[i].number == piece)
                return Within(pieces_[i], index);
        if (used_ == kPieces)
            used_ = 0; // the tests ask for few pieces; start over rather than grow
        Piece& p = pieces_[used_++];
        p.number = piece;
        const uint32_t first = piece * perPiece_;
        const uint32_t count = std::min(perPiece_, record_.sectorCount - first);
        p.data.Allocate(count, SectorSize());
        uint64_t skippedBefore = DrivePassedOver(static_cast<simpledisk*>(record_.drive));
        uint32_t done = 0;
        simpledisk* drive = record_.drive;
        p.readable = drive->sector_io(DISK_OP_READ, record_.startSector + first, p.data.data(), count, done) &&
                     done == count && DrivePassedOver(drive) == skippedBefore;
        // A cancel is noticed after every transfer, as the recognisers notice it.
        if (uint8_t* cancel = record_.cancelFlag; cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED))
            throw Error(ErrCanceled);
        return Within(p, index);
    }

private:
    struct Piece {
        uint32_t number = 0;
        bool readable = false;
        SectorBuffer data;
    };
    const uint8_t* Within(const Piece& p, uint32_t index)
    {
        if (!p.readable) {
            unreadable_ = true;
            return nullptr;
        }
        return p.data.data() + static_cast<size_t>(index % perPiece_) * SectorSize();
    }
    static constexpr uint32_t kPieces = 4;
    const PartitionInfo& record_;
    const uint32_t perPiece_;
    Piece pieces_[kPieces];
    uint32_t used_ = 0;
};

// The processor of the kind opened at the record's place, or null when the kind's
// recogniser answers that the place holds none of its kind.
FSProcessor* RecogniseAs(const PartitionInfo& record, uint32_t kind)
{
    if (record.sectorCount == 0)
        throw Error(ErrInvalidPartitionSize);
    processor_ptr p(CreateProcessor(kind));
    p->Init(record.drive, record.sectorSize, record.startSector, record.sectorCount, record.cancelFlag,
            nullptr, record.id);
    try {
        if (p->Recognise() == FSProcessor::NotThisKind)
            return nullptr;
    } catch (ErrorInSuperblock& e) {
        e.fsKind = p->GetType();
        throw;
    }
    return p.release();
}

} // namespace

FSProcessor* CreateProcessor(uint32_t kind)
{
    ProcessorFactory factory = ProcessorFactoryOf(kind);
    if (!factory)
        throw InvalidFileSystem();
    return factory();
}

FSProcessor* OpenProcessor(const PartitionInfo& record, uint32_t kind)
{
    FSProcessor* p = RecogniseAs(record, kind);
    if (!p)
        throw InvalidFileSystem();
    return p;
}

FSProcessor* DetectProcessor(const PartitionInfo& record, uint32_t preferred)
{
    uint32_t order[FS_KIND_SLOTS];
    uint32_t n = 0;
    if (preferred != 0)
        order[n++] = preferred;
    for (uint32_t kind = 1; kind < FS_KIND_SLOTS; ++kind)
        if (kind != preferred)
            order[n++] = kind;
    if (record.sectorCount == 0)
        throw Error(ErrInvalidPartitionSize);
    // Each kind's signature is tested in memory first: a kind whose marks are missing is
    // passed over without making its processor, and the sectors the tests read are read
    // once for all kinds. Where a test met an unreadable sector the recogniser runs and
    // meets the error itself.
    PlaceView place(record);
    // A place that a backup boot sector named as its volume's lost start has no marks at
    // its start: every recogniser looks there, reading the backup.
    const bool named = NotedBootCopy(record.drive, record.startSector) != 0;
    // A read error in one recogniser (each reads its own places) means "not this kind":
    // one bad sector must not hide a good volume. It is reported only when nothing fits.
    bool readError = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!ProcessorFactoryOf(order[i]))
            continue;
        SignatureTest test = SignatureTestOf(order[i]);
        if (test && !named && !test(place) && !place.Unreadable())
            continue;
        try {
            if (FSProcessor* p = RecogniseAs(record, order[i]))
                return p;
        } catch (const InvalidFileSystem&) {
        } catch (const ErrorInSuperblock&) {
            throw;
        } catch (const Error& e) {
            if (!is_read_error(e))
                throw;
            readError = true;
        }
    }
    if (readError)
        throw Error(ErrRead);
    if (preferred == 0)
        return OpenProcessor(record, FS_NONE);
    throw InvalidFileSystem();
}

namespace {

// What the steps of one operation share: its flags and records, and the source's
// processor once a step has made it.
struct OperationRun {
    uint32_t flags;
    const OperationParams& params;
    PartitionInfo* source;
    PartitionInfo* destination;
    uint8_t* touched;
    processor_ptr S;
};

// Opens the source's processor (detecting its kind when the record asks for it), checks
// it as the flags ask, and refreshes the destination record from what it found.
void open_and_check(OperationRun& run, CompactArray* snapshotMap, Bitmap* snapshotBitmap)
{
    const uint32_t flags = run.flags;
    PartitionInfo* source = run.source;
    PartitionInfo* destination = run.destination;
    processor_ptr& S = run.S;
    const bool refresh = !(flags & (OpSetLabel | OpPrepare | OpStreamOut));
    try {
        if ((flags & OpPrepare) && run.params.fsKind == FS_NONE) {
            S.reset(OpenProcessor(*source, FS_NONE));
            S->SetInfo(*source);
        } else if (source->autoDetect && !(flags & OpStreamOut)) {
            S.reset(DetectProcessor(*source, source->fsKind));
        } else {
            S.reset(OpenProcessor(*source, source->fsKind));
        }
    } catch (const ErrorInSuperblock& e) {
        if (refresh && destination)
            destination->fsKind = e.fsKind;
        throw;
    }
    const bool known = source->checked && S->GetType() == source->fsKind;
    // The prior record must survive the refresh when source and destination are one.
    PartitionInfo prior = *source;
    if (refresh && destination) {
        if (known)
            *destination = prior;
        else
            S->GetInfo(*destination);
    }
    // A copy to another drive keeps none of the check's findings, and reads nothing
    // of the source but one table copy afterwards: its check leaves out what the
    // option leaves out (FAT: the comparison of the table copies). On the same drive
    // the old volume may read another copy while the new one is written.
    const bool elsewhere = (flags & OpCopy) && destination && destination->drive != source->drive;
    if (flags & OpCheck)
        S->Check(!(flags & OpFullCheck), (flags & OpCheckOption) != 0 || elsewhere, known ? &prior : nullptr);
    if (flags & OpSnapshotCheck)
        S->CheckSnapshot();
    if (refresh && destination) {
        S->GetInfo(*destination);
        if (flags & OpFullCheck)
            destination->checked = 1;
    }
    if (flags & OpSnapshotBitmap) {
        S->GetSnapshotBitmap(*snapshotMap, *snapshotBitmap);
        if (!destination || snapshotBitmap->Count() != destination->blockCount)
            throw Error(kBitmapSize);
    }
}

// Makes the source's processor from its record instead of its volume.
void source_from_record(OperationRun& run)
{
    PartitionInfo* source = run.source;
    uint32_t kind = FS_NONE;
    if (run.params.fsKind != FS_NONE) {
        if ((run.flags & OpPrepare) && source->error)
            throw Error(ErrResizeImpossible);
        if ((run.flags & OpStreamOut) && !source->checked)
            throw Error(kUncheckedBackup);
        kind = source->fsKind;
    }
    processor_ptr& S = run.S;
    S.reset(CreateProcessor(kind));
    // The source keeps its place even when only a plan is wanted, so that a plan
    // made from the record aligns as the real copy will.
    bool bound = (run.flags & (OpStreamOut | OpUpdateBootRecord)) != 0;
    S->Init(bound ? static_cast<simpledisk*>(source->drive) : nullptr, source->sectorSize, source->startSector,
            source->sectorCount, bound ? static_cast<uint8_t*>(source->cancelFlag) : nullptr, nullptr, nullptr);
    S->SetInfo(*source);
    S->placeDrive = source->drive;
}

void set_label(OperationRun& run)
{
    processor_ptr& S = run.S;
    RequireCapabilities(S->GetType(), CapLabel);
    try {
        S->SetLabel(run.params);
    } catch (...) {
        if (run.touched && S->writtenSectors > 0)
            *run.touched = 1;
        throw;
    }
    PartitionInfo after;
    S->GetInfo(after);
    std::memcpy(run.destination->label, after.label, sizeof after.label);
}

// Plans the destination's volume and, as the flags ask, formats it or carries the
// source into it; a plan alone is a dry run without a drive.
void prepare_destination(OperationRun& run)
{
    const uint32_t flags = run.flags;
    const OperationParams& params = run.params;
    PartitionInfo* source = run.source;
    PartitionInfo* destination = run.destination;
    processor_ptr& S = run.S;
    const uint8_t sourceChecked = source ? source->checked : 0;
    // A plan and its operation ask the same: what the processor does not offer is
    // refused before anything is planned or written.
    RequireCapabilities(params.fsKind, S ? placement_capability(*source, *destination) : CapFormat);
    processor_ptr D(CreateProcessor(params.fsKind));
    if (flags & (OpFormat | OpCopy)) {
        // Only a processor that writes a volume draws an identifier for it; a plan
        // that takes the source's keeps it.
        D->NewVolumeId();
        if (!destination->drive)
            throw Error(kNoDestinationDrive);
        uint8_t* cancel = (flags & OpCopy) && source ? source->cancelFlag : destination->cancelFlag;
        D->Init(destination->drive, destination->sectorSize, destination->startSector, destination->sectorCount,
                cancel, params.progress, nullptr);
    } else {
        // A dry run: no drive, but the planned place, so that the plan's alignment is
        // that of the real operation.
        D->Init(nullptr, destination->sectorSize, destination->startSector, destination->sectorCount, nullptr,
                nullptr, nullptr);
        D->placeDrive = destination->drive;
    }
    D->Prepare(params, S.get());
    if (flags & OpFormat)
        D->Format();
    if (flags & OpCopy) {
        const bool overlap = S && S->drive == D->drive &&
                             static_cast<uint64_t>(D->startSector) < static_cast<uint64_t>(S->startSector) + S->fsSectors &&
                             static_cast<uint64_t>(S->startSector) < static_cast<uint64_t>(D->startSector) + D->fsSectors;
        if (overlap) {
            // Stopping half-way would leave neither the old nor the new volume.
            S->MakeUncancellable();
            D->MakeUncancellable();
            try {
                D->Resize(*S);
            } catch (...) {
                if (run.touched && D->writtenSectors > 0)
                    *run.touched = 1;
                throw;
            }
        } else {
            D->Resize(*S);
        }
    }
    D->GetInfo(*destination);
    destination->checked = (flags & OpFromInfo) ? sourceChecked : 1;
}

// Streams the source's volume out to `targetDrive` through a processor of no kind.
void stream_out(OperationRun& run, simpledisk* targetDrive, StreamOutHooks* hooks)
{
    FSProcessor& S = *run.S;
    RequireCapabilities(S.GetType(), CapStreamOut);
    processor_ptr R(CreateProcessor(FS_NONE));
    R->Init(targetDrive, run.source->sectorSize, 0, run.source->sectorCount, run.source->cancelFlag,
            run.params.progress, nullptr);
    R->ForceBlockSize(S);
    S.StreamOut(*R, hooks);
}

} // namespace

// The steps run in the order of the flags' declaration: open and check the source (or
// make it from its record), set the label, plan the destination and format it or carry
// the source into it, stream the source out, rewrite its boot record.
void DoOperation(uint32_t flags, const OperationParams* paramsIn, PartitionInfo* source,
                 PartitionInfo* destination, uint8_t* touched, simpledisk* targetDrive,
                 CompactArray* snapshotMap, Bitmap* snapshotBitmap, StreamOutHooks* hooks)
{
    OperationParams cleared;
    ClearOperationParams(cleared);
    OperationRun run{flags, paramsIn ? *paramsIn : cleared, source, destination, touched, nullptr};

    if ((flags & (OpOpen | OpStreamOut | OpUpdateBootRecord)) && (!source || !source->drive))
        throw Error(kNoSourceDrive);
    if (flags & OpOpen)
        open_and_check(run, snapshotMap, snapshotBitmap);
    if (flags & OpFromInfo)
        source_from_record(run);
    if (flags & OpSetLabel)
        set_label(run);
    if (flags & OpPrepare)
        prepare_destination(run);
    if (flags & OpStreamOut)
        stream_out(run, targetDrive, hooks);
    if (flags & OpUpdateBootRecord)
        run.S->UpdateBootRecord(run.params);
}

ErrorRecord* TryOperation(uint32_t flags, const OperationParams* params, PartitionInfo* source,
                          PartitionInfo* destination, uint8_t* touched)
{
    // Memory exhaustion surfaces as std::bad_alloc from the allocation itself; no
    // process-wide handler is installed, so other threads' allocations are not affected.
    try {
        DoOperation(flags, params, source, destination, touched);
        return nullptr;
    } catch (const ResizeRequired&) {
        // A label that needs a new layout of the volume is refused rather than done as an
        // unasked, uncancellable relocation of the whole volume; the disk engine can plan
        // a resize.
        if (flags & OpSetLabel)
            return ErrorRecordOf(ErrSetLabel);
        return kUnexpectedResize;
    } catch (const Error& e) {
        return e.record ? e.record : ErrorRecordOf(ErrInternal);
    } catch (const std::bad_alloc&) {
        return ErrorRecordOf(ErrNoMemory);
    } catch (...) {
        return ErrorRecordOf(ErrInternal);
    }
}

ErrorRecord* AnalyzePartition(uint32_t flags, PartitionInfo* record)
{
    PartitionInfo p;
    ClearPartitionInfo(p);
    simpledisk* drive = record->drive;
    p.drive = drive;
    p.startSector = record->startSector;
    p.sectorCount = record->sectorCount;
    p.cancelFlag = record->cancelFlag;
    // The tracked sectors and the hint survive a failed open.
    std::memcpy(p.id, record->id, sizeof p.id);
    p.fsKind = record->fsKind;
    p.fsSectors = record->sectorCount;
    p.sectorsPerBlock = 1;
    p.sectorSize = drive ? DriveSectorSize(drive) : record->sectorSize;
    PartitionInfo source = *record;
    source.sectorSize = p.sectorSize;
    ErrorRecord* r = TryOperation(flags, nullptr, &source, &p, nullptr);
    if (r == ErrorRecordOf(ErrCanceled))
        return r;
    if (r) {
        p.autoDetect = 0;
        p.checked = 0;
        p.error = r;
    }
    *record = p;
    return r;
}

namespace {

void register_kinds()
{
    // The disk engine's initialisation order.
    RegisterFAT16Processor();
    RegisterFAT32Processor();
    RegisterHPFSProcessor();
    RegisterNTFSProcessor();
    RegisterExt2fsProcessor();
    RegisterExt3fsProcessor();
    RegisterReiserFSProcessor();
    RegisterLinuxSwapProcessor();
}

} // namespace

void LinkFSEngine()
{
    fs_engine_link link;
    link.quick_check = QuickCheckPartition;
    link.full_check = FullCheckPartition;
    link.plan_layout = PlanLayout;
    link.plan_layout_from_info = PlanLayoutFromInfo;
    link.format = FormatPartition;
    link.copy = CopyPartition;
    link.set_label = SetPartitionLabel;
    link.capabilities = ProcessorCapabilities;
    link.register_kinds = register_kinds;
    link.register_none = RegisterNoFSProcessor;
    link.may_begin_volume = MayBeginVolume;
    link.volume_marks = VolumeMarks;
    link.lost_start_named_at = [](simpledisk* disk, uint32_t lba) { return LostStartNamedAt(disk, lba); };
    set_fs_engine_link(&link);
}

} // namespace resizer

using namespace resizer;

ErrorRecord* QuickCheckPartition(PartitionInfo* record) { return AnalyzePartition(OpOpen | OpCheck, record); }

ErrorRecord* FullCheckPartition(PartitionInfo* record)
{
    return AnalyzePartition(OpOpen | OpCheck | OpFullCheck, record);
}

ErrorRecord* PlanLayout(PartitionInfo* destination, OperationParams* params)
{
    return TryOperation(OpPrepare, params, nullptr, destination, nullptr);
}

ErrorRecord* PlanLayoutFromInfo(PartitionInfo* destination, PartitionInfo* source, OperationParams* params)
{
    return TryOperation(OpFromInfo | OpPrepare, params, source, destination, nullptr);
}

ErrorRecord* FormatPartition(PartitionInfo* destination, OperationParams* params)
{
    return TryOperation(OpPrepare | OpFormat, params, nullptr, destination, nullptr);
}

ErrorRecord* CopyPartition(PartitionInfo* destination, PartitionInfo* source, OperationParams* params,
                           uint8_t* touched)
{
    if (touched)
        *touched = 0;
    return TryOperation(OpOpen | OpCheck | OpFullCheck | OpPrepare | OpCopy, params, source, destination, touched);
}

ErrorRecord* SetPartitionLabel(PartitionInfo* record, OperationParams* params, uint8_t* touched)
{
    if (touched)
        *touched = 0;
    return TryOperation(OpOpen | OpSetLabel, params, record, record, touched);
}

ErrorRecord* OpenPartition(PartitionInfo* record) { return AnalyzePartition(OpOpen, record); }

void StreamOutPartition(PartitionInfo* record, simpledisk* target, ProgressCallback* progress,
                        StreamOutHooks* hooks)
{
    OperationParams params;
    ClearOperationParams(params);
    params.fsKind = record->fsKind;
    params.progress = progress;
    DoOperation(OpFromInfo | OpStreamOut, &params, record, record, nullptr, target, nullptr, nullptr, hooks);
}

void UpdatePartitionBootRecord(PartitionInfo* record, OperationParams* params)
{
    DoOperation(OpFromInfo | OpUpdateBootRecord, params, record, record, nullptr);
}

void CheckPartitionInPlace(PartitionInfo* record)
{
    DoOperation(OpOpen | OpCheck | OpFullCheck | OpCheckOption, nullptr, record, record, nullptr);
}

void CopyPartitionFully(PartitionInfo* destination, PartitionInfo* source, OperationParams* params)
{
    DoOperation(OpOpen | OpCheck | OpFullCheck | OpCheckOption | OpPrepare | OpCopy, params, source, destination,
                nullptr);
}

void SnapshotPartition(PartitionInfo* record, CompactArray* map, Bitmap* bitmap)
{
    if (!record->drive)
        throw Error(kNoSnapshotDrive);
    // The whole drive is examined through a private copy: the caller's record keeps the
    // partition it describes.
    PartitionInfo whole = *record;
    whole.startSector = 0;
    uint64_t sectors = static_cast<uint64_t>(DriveLastSector(record->drive)) + 1;
    whole.sectorCount = sectors > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
    DoOperation(OpOpen | OpCheck | OpSnapshotBitmap, nullptr, &whole, &whole, nullptr, nullptr, map, bitmap);
}
