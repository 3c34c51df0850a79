// The door through which the disk engine reaches the file-system engine. Every wrapper
// returns null on success or the static error record of the failure; no exception leaves
// them. Inside, one flag-driven routine creates the processors an operation needs, runs
// their operations in a fixed order and copies the results back into the records.
#pragma once

#include <cstdint>

#include "resizer/generic/fs.h"
#include "engine/records.h"

namespace resizer {

class Bitmap;
class CompactArray;

// The steps of DoOperation; each runs only when its bit is set, always in this order.
enum OperationFlags : uint32_t {
    OpOpen = 0x0001,
    OpCheck = 0x0002,
    OpFullCheck = 0x0004,
    OpCheckOption = 0x0008,
    OpFromInfo = 0x0010,
    OpSetLabel = 0x0020,
    OpPrepare = 0x0040,
    OpFormat = 0x0080,
    OpCopy = 0x0100,
    OpStreamOut = 0x0200,
    OpUpdateBootRecord = 0x0400,
    OpSnapshotBitmap = 0x0800,
    OpSnapshotCheck = 0x1000,
};

// A new, unbound processor of the kind; InvalidFileSystem for an empty slot.
FSProcessor* CreateProcessor(uint32_t kind);
// Creates, binds and opens a processor of the kind for the record's place.
FSProcessor* OpenProcessor(const PartitionInfo& record, uint32_t kind);
// Tries the preferred kind, then every other in kind order; see the definition.
FSProcessor* DetectProcessor(const PartitionInfo& record, uint32_t preferred);

// The steps of the flags; failures are thrown. `params` may be null when no step needs it.
void DoOperation(uint32_t flags, const OperationParams* params, PartitionInfo* source,
                 PartitionInfo* destination, uint8_t* touched, simpledisk* targetDrive = nullptr,
                 CompactArray* snapshotMap = nullptr, Bitmap* snapshotBitmap = nullptr,
                 StreamOutHooks* hooks = nullptr);
// DoOperation with every failure turned into its record.
ErrorRecord* TryOperation(uint32_t flags, const OperationParams* params, PartitionInfo* source,
                          PartitionInfo* destination, uint8_t* touched);
// The door of the checks and of detection; a cancelled analysis leaves the record as it was.
ErrorRecord* AnalyzePartition(uint32_t flags, PartitionInfo* record);

// Fills the disk engine's table with the wrappers and registrations below.
void LinkFSEngine();

} // namespace resizer

// Wrappers called by the disk engine.
ErrorRecord* QuickCheckPartition(PartitionInfo* record);
ErrorRecord* FullCheckPartition(PartitionInfo* record);
ErrorRecord* PlanLayout(PartitionInfo* destination, OperationParams* params);
ErrorRecord* PlanLayoutFromInfo(PartitionInfo* destination, PartitionInfo* source, OperationParams* params);
ErrorRecord* FormatPartition(PartitionInfo* destination, OperationParams* params);
ErrorRecord* CopyPartition(PartitionInfo* destination, PartitionInfo* source, OperationParams* params,
                           uint8_t* touched);
ErrorRecord* SetPartitionLabel(PartitionInfo* record, OperationParams* params, uint8_t* touched);

// Further entries that the disk engine does not call. All but OpenPartition let their
// failures leave as exceptions.
ErrorRecord* OpenPartition(PartitionInfo* record);
void StreamOutPartition(PartitionInfo* record, simpledisk* target, ProgressCallback* progress,
                        resizer::StreamOutHooks* hooks);
void UpdatePartitionBootRecord(PartitionInfo* record, OperationParams* params);
void CheckPartitionInPlace(PartitionInfo* record);
void CopyPartitionFully(PartitionInfo* destination, PartitionInfo* source, OperationParams* params);
void SnapshotPartition(PartitionInfo* record, resizer::CompactArray* map, resizer::Bitmap* bitmap);
