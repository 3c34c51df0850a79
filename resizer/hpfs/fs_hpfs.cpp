#include "resizer/hpfs/fs_hpfs.h"

#include <cstring>

#include "resizer/generic/error_table.h"
#include "resizer/generic/processors.h"
#include "resizer/library/endian.h"

namespace resizer {

// The failures this processor reports. HPFS is only detected and checked; the
// operations that change a volume are not carried out.
namespace hpfs_failures {
// ---- Resize, format and stream-out
RESIZER_ERROR_ROW(kResizeDummy, ErrInternal, "Internal error: HPFSProcessor::Resize is dummy in hpfs/fs_hpfs");
RESIZER_ERROR_ROW(kFormatDummy, ErrInternal, "Internal error: HPFSProcessor::Format is dummy in hpfs/fs_hpfs");
RESIZER_ERROR_ROW(kStreamOutDummy, ErrInternal, "Internal error: HPFSProcessor::StreamOut is dummy in hpfs/fs_hpfs");
} // namespace hpfs_failures

using namespace hpfs_failures;

namespace {

// Boot sector (sector 0).
constexpr size_t BOOT_TOTAL16 = 19;
constexpr size_t BOOT_TOTAL32 = 32;
constexpr size_t BOOT_SERIAL = 39;
constexpr size_t BOOT_LABEL = 43;
constexpr size_t BOOT_FS_NAME = 54;
// Superblock (sector 16) and spare block (sector 17).
constexpr uint32_t SUPER_SECTOR = 16;
constexpr uint32_t SPARE_SECTOR = 17;
constexpr size_t SUPER_TOTAL = 16;
constexpr size_t SUPER_BAD = 20;
constexpr size_t SUPER_DIRBAND_SECTORS = 48;
constexpr size_t SUPER_DIRBAND_FIRST = 52;
constexpr size_t SUPER_DIRBAND_LAST = 56;
constexpr uint32_t SUPER_MAGIC1 = 0xF995E849u, SUPER_MAGIC2 = 0xFA53E9C5u;
constexpr uint32_t SPARE_MAGIC1 = 0xF9911849u, SPARE_MAGIC2 = 0xFA5229C5u;
// The boot sector, superblock and spare block lie in the first 18 sectors.
constexpr uint32_t MIN_SECTORS = 18;

} // namespace

bool HPFSProcessor::Signature(SignatureView& place)
{
    const uint8_t* boot = place.SectorSize() == 512 ? place.Bytes(0, 512) : nullptr;
    if (!boot || boot[510] != 0x55 || boot[511] != 0xAA || std::memcmp(boot + BOOT_FS_NAME, "HPFS    ", 8) != 0)
        return false;
    const uint8_t* super = place.Bytes(SUPER_SECTOR * 512, 8);
    const uint8_t* spare = place.Bytes(SPARE_SECTOR * 512, 8);
    return super && spare && le32(super) == SUPER_MAGIC1 && le32(super + 4) == SUPER_MAGIC2 &&
           le32(spare) == SPARE_MAGIC1 && le32(spare + 4) == SPARE_MAGIC2;
}

FSProcessor::Recognition HPFSProcessor::Recognise()
{
    if (sectorSize != 512 || fsSectors < MIN_SECTORS)
        return NotThisKind;
    SectorBuffer sectors(MIN_SECTORS, sectorSize);
    ReadSectors(0, MIN_SECTORS, sectors.data());
    const uint8_t* boot = sectors.data();
    const uint8_t* super = boot + SUPER_SECTOR * 512;
    const uint8_t* spare = boot + SPARE_SECTOR * 512;
    if (boot[510] != 0x55 || boot[511] != 0xAA || std::memcmp(boot + BOOT_FS_NAME, "HPFS    ", 8) != 0)
        return NotThisKind;
    uint32_t total = le16(boot + BOOT_TOTAL16);
    if (total == 0)
        total = le32(boot + BOOT_TOTAL32);
    if (total < MIN_SECTORS)
        return NotThisKind;
    if (le32(super) != SUPER_MAGIC1 || le32(super + 4) != SUPER_MAGIC2 || le32(spare) != SPARE_MAGIC1 ||
        le32(spare + 4) != SPARE_MAGIC2)
        return NotThisKind;
    uint32_t superTotal = le32(super + SUPER_TOTAL);
    uint32_t bad = le32(super + SUPER_BAD);
    if (superTotal < MIN_SECTORS || superTotal > total)
        return NotThisKind;
    uint64_t band = static_cast<uint64_t>(le32(super + SUPER_DIRBAND_LAST)) - le32(super + SUPER_DIRBAND_FIRST) + 1;
    if (le32(super + SUPER_DIRBAND_LAST) < le32(super + SUPER_DIRBAND_FIRST) || le32(super + SUPER_DIRBAND_SECTORS) != band)
        return NotThisKind;
    // A record that claims more bad sectors than sectors would not load again.
    if (bad > superTotal)
        return NotThisKind;

    sectorsPerBlock = 1;
    blockCount = superTotal;
    badBlocks = bad;
    freeBlocks = 0;
    std::memset(volumeId, 0, sizeof volumeId);
    std::memcpy(volumeId, boot + BOOT_SERIAL, 4);
    std::memset(label, 0, sizeof label);
    std::memcpy(label, boot + BOOT_LABEL, 11);
    if (sectorCount < total)
        throw ErrorInSuperblock(ErrInvalidPartitionSize);
    fsSectors = total;
    return Recognised;
}

void HPFSProcessor::Check(bool, bool, const PartitionInfo*) { throw ErrorInSuperblock(ErrUnsupportedFilesystem); }

void HPFSProcessor::Prepare(const OperationParams&, FSProcessor*) { throw Error(ErrFormatImpossible); }

void HPFSProcessor::Resize(FSProcessor&) { throw Error(kResizeDummy); }

void HPFSProcessor::Format() { throw Error(kFormatDummy); }

void HPFSProcessor::StreamOut(FSProcessor&, StreamOutHooks*) { throw Error(kStreamOutDummy); }

} // namespace resizer

void RegisterHPFSProcessor()
{
    // Recognised only: nothing is read or written beyond telling the volume is there.
    resizer::RegisterSignatureTest(FS_HPFS, resizer::HPFSProcessor::Signature);
    resizer::RegisterSignatureMarks(FS_HPFS, {resizer::BootSignatureMark});
    resizer::RegisterProcessorFactory(FS_HPFS, []() -> resizer::FSProcessor* { return new resizer::HPFSProcessor; },
                                      0);
}
