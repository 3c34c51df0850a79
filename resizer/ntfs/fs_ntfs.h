// The NTFS processor (file-system kind 4): the boot sector, the run list of the master
// file table and the transfer of FILE records through it, and the consistency check in
// its quick, full and snapshot forms, whose figures travel in the partition-info record.
#pragma once

#include <cstdint>
#include <vector>

#include "resizer/generic/fs.h"
#include "resizer/generic/signature.h"
#include "resizer/library/array.h"
#include "resizer/library/bitmap.h"
#include "resizer/ntfs/fs_ntfs3.h"

namespace resizer {

// The bytes of a volume bitmap for `clusters`, as Windows and mkntfs size it.
inline uint64_t NtfsBitmapBytes(uint32_t clusters) { return (static_cast<uint64_t>(clusters) + 63) / 64 * 8; }

// One run of clusters (lcn Sparse for a hole).
struct ClusterRun {
    uint32_t lcn, length;
};

class NTFSProcessor : public FSProcessor {
public:
    // The slot holds no FILE record at all (as opposed to a damaged in-use record).
    class NoFileRecordMagic : public Error {
    public:
        explicit NoFileRecordMagic(ErrorRecord* record) : Error(record) {}
        explicit NoFileRecordMagic(ErrorCode code) : Error(code) {}
    };
    // An in-place update does not fit; a full copy must be planned instead.
    class FullCopyingRequired : public Error {
    public:
        explicit FullCopyingRequired(ErrorRecord* record) : Error(record) {}
    };

    // Bits of `flags` found by the check.
    static constexpr uint32_t FlagLostClusters = 0x08;
    // The volume was not shut down cleanly ($Volume dirty, or a $LogFile restart area
    // that does not say clean): it must not be rewritten before Windows replays its log.
    static constexpr uint32_t FlagNotClean = 0x10;

    // Words of the file-system-specific blocks of the partition-info record.
    enum InfoWord : uint32_t {
        InfoBootSectors = 0,    // word 17: boot clusters x sectors per cluster
        InfoRecordBytes = 1,    // 18
        InfoRecordCount = 2,    // 19
        InfoFreeRecords = 3,    // 20
        InfoExtraNames = 4,     // 21
        InfoLogClusters = 5,    // 22
        InfoUsedClusters = 6,   // 23
        InfoBackupInMiddle = 7, // 24: a byte at the start of its word
        InfoStamp = 8,          // 25
    };

    NTFSProcessor();

    FSKind GetType() const override { return FS_NTFS; }
    Recognition Recognise() override;
    // The boot-sector marks the recogniser tests first: the name, the sector size, a
    // cluster of a power of two sectors.
    static bool Signature(SignatureView& place);
    void Check(bool quick, bool option, const PartitionInfo* prior) override;
    void CheckSnapshot() override;
    void Prepare(const OperationParams& params, FSProcessor* source) override;
    void Resize(FSProcessor& source) override;
    void Format() override;
    void StreamOut(FSProcessor& target, StreamOutHooks* hooks) override;
    void UpdateBootRecord(const OperationParams& params) override;
    void GetInfo(PartitionInfo& record) const override;
    void SetInfo(const PartitionInfo& record) override;
    void SetLabel(const OperationParams& params) override;
    void GetSnapshotBitmap(CompactArray& map, Bitmap& used) override;

    // Reads or writes FILE record n (record sectors x the sector size).
    void TransferRecord(bool write, uint8_t* buffer, uint32_t n);
    // The sector of each sector of record n in the MFT, and in the mirror.
    std::vector<uint32_t> RecordPlaces(uint32_t n) const;
    std::vector<uint32_t> MirrorPlaces(uint32_t n) const;
    // Writes `after`, a record's image whose sequence number is that of `before`, the
    // image at `places`, over it, one sector a request. A change within one sector is one
    // write; a change of several sectors takes the order ntfs::RewriteOrder finds, whose
    // every stop leaves a record that says what the old or the new one says. Between two
    // records that read and have no such order (a run list the record cannot hold twice)
    // it refuses with UnsoundRewrite() before its first write. Otherwise (an old image
    // that is no record: a mirror's new place) the sectors that differ go in order, those
    // the old record does not use first. Each sector counts as written once.
    void WriteRecordChanges(const std::vector<uint32_t>& places, const uint8_t* before, const uint8_t* after);
    // Throws UnsoundRewrite() where WriteRecordChanges would refuse these images; planning
    // asks it of every record a relocation rewrites over its old place.
    void RequireSoundRewrite(const uint8_t* before, const uint8_t* after);
    static ErrorRecord* UnsoundRewrite();
    // The same over what the disk holds at `places`; the sectors counted.
    uint32_t RewriteRecord(const std::vector<uint32_t>& places, const uint8_t* image);
    void LoadMFT();
    void LoadBitmapAttr(Bitmap& bitmap, uint32_t bits, ntfs::AttrEnumerator& attrs, uint32_t type);
    uint32_t CountDataClusters(ntfs::FileRecord& record, bool keep, const char* name);
    void LoadAttrRunlist(ntfs::StoredRunlist& runs, ntfs::FileRecord& record, uint32_t type, uint32_t bits);

    // A processor not bound to a place yet counts in sectors of 512 bytes.
    uint32_t RecordBytes() const { return recordSectors * (sectorSize ? sectorSize : 512); }
    // The sector sizes an NTFS volume may have here: 512 to 4096 bytes, a power of two.
    static bool IsNtfsSectorSize(uint32_t size);
    // Whether a FILE record begins at sector `sector` of the place, or `back` sectors
    // before its first one.
    bool FileRecordAt(uint32_t sector);
    bool FileRecordBefore(uint32_t back);

    // A new, empty volume (fs_ntfs_format.cpp). ChooseLayout picks the cluster size and
    // the places of the system files; PlanSize then fixes the cluster count, the log and
    // the free clusters around `usedClusterCount` (a plan that cannot hold them throws
    // `impossible`).
    void ChooseLayout(const OperationParams& params);
    void PlanSize(const OperationParams& params, ErrorCode impossible);
    // First cluster and data bytes of system file `record`.
    uint32_t FileFirstBlock(uint32_t record) const;
    uint64_t FileDataSize(uint32_t record) const;
    // The $FILE_NAME value of system file `record` into `out` (when given); its size.
    uint32_t GetFileNameStream(uint32_t record, uint8_t* out) const;
    // Appends a non-resident attribute of one run of `size` bytes from `firstCluster`.
    void AddNonResidentAttr(ntfs::FileRecord& record, uint32_t type, const char* name, uint32_t firstCluster,
                            uint64_t size);
    static void GenerateUpCase(uint16_t* table);
    // Sectors of the file system as reported: the clusters, or the boot sector's total
    // when it is larger, plus the backup boot sector when the partition holds it.
    uint32_t ReportedSectors() const;

    // What the check and the plans found, for the tests that judge them.
    uint32_t RecordSectors() const { return recordSectors; }
    uint32_t MirrorRecords() const { return mirrorRecords; }
    uint32_t MirrorCluster() const { return mirrorCluster; }
    uint32_t BootClusters() const { return bootClusters; }
    uint32_t LogClusters() const { return logClusters; }
    uint32_t UsedClusterCount() const { return usedClusterCount; }
    uint32_t NewHiddenSectors() const { return newHiddenSectors; }
    uint8_t ExactLayout() const { return exactLayout; }
    const Bitmap& UsedClusters() const { return usedClusters; }
    const Bitmap& RecordMap() const { return recordMap; }
    // The record geometry and the MFT's runs of a processor not opened from a volume.
    void SetRecordGeometry(uint32_t sectors, uint32_t count = 0, uint32_t firstCluster = 0)
    {
        recordSectors = sectors;
        recordCount = count;
        mftCluster = firstCluster;
    }
    void AddMFTRun(uint32_t vcn, uint32_t lcn, uint32_t length) { mftRuns.Add(vcn, lcn, length); }

private:
    // Every resize, move and copy (fs_ntfs_resize.cpp): the used clusters of the source
    // are carried into this volume, those of a window on the same drive kept where they
    // are, the rest packed.
    friend class NTFSRelocation;

    // Prepare's cluster count, log and free clusters for a resize, move or copy, around
    // the used clusters the source carries; a least size keeps `room` clusters more free.
    void PlanClusters(const OperationParams& params, uint32_t room = 0);
    // A least size where the volume lies, planned again with the room its relocation
    // needs beyond the used clusters (`asked`: the sectors Prepare was given).
    void LeaveRoomForTheMFT(const OperationParams& params, const NTFSProcessor& source, uint32_t asked);
    // Planning without a drive: throws what the commit would throw before its first write,
    // for a fully checked source on the same drive that still holds it.
    void RefuseWhatRelocationRefuses(const OperationParams& params, const NTFSProcessor& source, uint32_t asked);

    // The streams a resize rebuilds ($LogFile's and $Bitmap's unnamed $DATA, $BadClus's
    // "$Bad") when their files have attribute lists (fs_ntfs_attrlist.cpp). The rebuilt
    // stream lives in one piece in its base record; the pieces in extension records go,
    // and the records they leave empty are freed.
    //
    // Makes the base record hold the stream as its only piece (lowest VCN 0, runs and
    // sizes left to the caller) and rewrites the attribute list, which goes when it names
    // the base record only. A list that is not resident must go: its clusters are added
    // to `released` (when given, in planning). FullCopyingRequired when the base has no
    // room or a non-resident list would stay.
    uint8_t* FoldStream(ntfs::FileRecord& base, const char* name, std::vector<ClusterRun>* released = nullptr);
    // The same change made record by record: a base record of one of the three files is
    // folded, an extension record of one loses its pieces (and is freed when empty).
    bool FoldSystemRecord(ntfs::FileRecord& record);
    // Sets in the record map the three files' base records and every record their lists
    // name, so that a relocation updates them all, and takes the clusters of a list that
    // is not resident, which goes, out of the used-cluster map; those records, in order.
    std::vector<uint32_t> MarkSystemRecords();
    // Clears the MFT-bitmap bits of freed records (with `write`; otherwise only finds
    // them); the sectors written.
    uint32_t ClearRecordBits(const std::vector<uint32_t>& records, bool write);

    uint32_t mftCluster = 0;
    uint32_t mirrorCluster = 0;
    uint32_t recordSectors = 0;
    uint32_t recordCount = 0;
    uint32_t mirrorRecords = 0;
    uint32_t freeRecords = 0;
    uint32_t newHiddenSectors = 0;
    ntfs::StoredRunlist mftRuns;
    Bitmap usedClusters;
    Bitmap processed;
    CompactArray recordStates;
    uint32_t extraNames = 0;
    uint32_t usedClusterCount = 0;
    Bitmap recordMap;
    uint32_t bootClusters = 0;
    uint32_t firstRunRecords = 0;
    uint8_t exactLayout = 1;
    uint32_t logClusters = 0;
    uint64_t creationTime = 0;
    uint8_t backupInMiddle = 0;
    // A digest of the boot sector and of the volume and MFT bitmaps of this volume's last
    // full check, or of the record it was made from (0: none): planning sees by it
    // whether the disk still holds the volume the record describes.
    uint32_t stamp = 0;
    // The boot sector's total-sector count (its low half).
    uint32_t totalSectors = 0;
    // Set by Prepare when the label is to change with a resize, move or copy.
    uint8_t newLabel = 0;

    void FullScan();
    // Sets `stamp` from the boot sector and the bitmaps a full check loaded.
    void StampVolume();
    // The steps of the format (fs_ntfs_format.cpp): what it builds before its first
    // write, and the writes that are more than one request.
    void BuildBootArea(SectorBuffer& boot);
    void BuildSystemRecord(ntfs::FileRecord& record, uint32_t n, uint32_t rootIndexCluster);
    void BuildRootIndex(SectorBuffer& index);
    void WriteNewMirror();
    void WriteNewMFTBitmap();
    void WriteNewLogAndBitmap(uint32_t bitmapClusters);
    // The steps of the snapshot check (fs_ntfs.cpp) and what they share.
    struct SnapshotWork;
    void LoadSnapshotBitmaps(SnapshotWork& work);
    void NumberSnapshotItems(SnapshotWork& work);
    void ReadSnapshotRecords(SnapshotWork& work, uint32_t r);
    void ExamineSnapshotRecord(SnapshotWork& work, uint32_t r, const uint8_t* image, uint64_t extension);
    void ReadSnapshotBitmap(SnapshotWork& work, uint32_t item);
    void FindLostClusters();
    // Whether the first sector of a cluster holds a copy of the boot sector.
    bool IsBootCopy(uint32_t cluster);
    void CheckCleanShutdown(bool quick);
    // The full check's comparisons of what ntfs-3g and ntfsfix compare: the mirror with
    // the MFT's first records, the backup boot sector with the boot sector.
    void CheckMirror();
    void CheckBackupBootSector();
    bool LogFileIsClean(ntfs::FileRecord& record);
    // Writes the 64-byte UTF-16 label into record 3's resident $VOLUME_NAME and its
    // mirror copy; false, with nothing written, when the record has no such attribute or
    // no room for the name.
    bool WriteVolumeName(const char* name);
    // The same change to a record in memory.
    bool SetVolumeName(ntfs::FileRecord& volume, const char* name);
    // Saves a record and writes it to the MFT and, when it is mirrored, to the mirror;
    // returns the sectors written.
    uint32_t WriteRecord(ntfs::FileRecord& record);
    void CountNames(ntfs::AttrEnumerator& attrs, uint32_t& names);
    uint64_t SumDataBytes(ntfs::AttrEnumerator& attrs);
    // Claims the non-sparse clusters of an attribute's runs, which must all be clear in
    // the map; returns how many.
    uint64_t ClaimRuns(Bitmap& claimed, const uint8_t* attribute);
};

} // namespace resizer
