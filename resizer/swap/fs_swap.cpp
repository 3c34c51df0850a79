#include "resizer/swap/fs_swap.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "resizer/generic/processors.h"
#include "resizer/library/endian.h"
#include "resources/random.h"

namespace resizer {

LinuxSwapProcessor::LinuxSwapProcessor()
{
    directoryCount = 0;
    // A new area draws its identifier when it is planned.
    volumeIdBytes = 0;
}

FSProcessor::Recognition LinuxSwapProcessor::OpenVersion0(const uint8_t* page, uint64_t& pages, uint32_t& bad) const
{
    // Bit i set: page i is usable. The area ends after the highest usable page; the
    // clear bits below it are bad pages.
    uint32_t highest = 0;
    for (uint32_t i = V0_LAST_PAGE; i >= 1; --i) {
        if (page[i / 8] & (1u << (i % 8))) {
            highest = i;
            break;
        }
    }
    if (highest == 0)
        return NotThisKind;
    pages = highest + 1;
    bad = 0;
    for (uint32_t i = 1; i < highest; ++i)
        if (!(page[i / 8] & (1u << (i % 8))))
            ++bad;
    return Recognised;
}

FSProcessor::Recognition LinuxSwapProcessor::OpenVersion1(const uint8_t* page, uint64_t& pages, uint32_t& bad)
{
    uint32_t version = le32(page + V1_VERSION);
    // A later header version is a swap area all the same: its kind is reported.
    if (version >= 2)
        throw ErrorInSuperblock(ErrUnsupportedFSVersion);
    if (version == 0)
        return NotThisKind;
    pages = static_cast<uint64_t>(le32(page + V1_LAST_PAGE)) + 1;
    if (pages < 2)
        return NotThisKind;
    bad = le32(page + V1_BAD_COUNT);
    if (bad > MAX_BAD_PAGES)
        return NotThisKind;
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < bad; ++i) {
        uint32_t p = le32(page + V1_BAD_LIST + 4 * i);
        if (p == 0 || p >= pages || !seen.insert(p).second)
            return NotThisKind;
    }
    std::memcpy(volumeId, page + V1_UUID, sizeof volumeId);
    std::memset(label, 0, sizeof label);
    std::memcpy(label, page + V1_LABEL, V1_LABEL_SIZE);
    return Recognised;
}

bool LinuxSwapProcessor::Signature(SignatureView& place)
{
    return PAGE_SIZE % place.SectorSize() == 0 &&
           (place.Holds(SIGNATURE, "SWAP-SPACE", 10) || place.Holds(SIGNATURE, "SWAPSPACE2", 10));
}

// The first bytes both signatures share.
constexpr SignatureMark swapMark{LinuxSwapProcessor::SIGNATURE, 4, {'S', 'W', 'A', 'P'}};

FSProcessor::Recognition LinuxSwapProcessor::Recognise()
{
    if (PAGE_SIZE % sectorSize != 0 || sectorCount < PageSectors())
        return NotThisKind;
    SectorBuffer page(PageSectors(), sectorSize);
    ReadSectors(0, PageSectors(), page.data());
    uint64_t pages = 0;
    uint32_t bad = 0;
    Recognition r = NotThisKind;
    if (std::memcmp(page.data() + SIGNATURE, "SWAP-SPACE", 10) == 0)
        r = OpenVersion0(page.data(), pages, bad);
    else if (std::memcmp(page.data() + SIGNATURE, "SWAPSPACE2", 10) == 0)
        r = OpenVersion1(page.data(), pages, bad);
    if (r == NotThisKind)
        return NotThisKind;
    if (bad >= pages - 1)
        return NotThisKind;
    sectorsPerBlock = PageSectors();
    if (pages * sectorsPerBlock > sectorCount)
        throw ErrorInSuperblock(ErrInvalidPartitionSize);
    blockCount = static_cast<uint32_t>(pages);
    badBlocks = bad;
    freeBlocks = blockCount - bad - 1;
    fsSectors = blockCount * sectorsPerBlock;
    return Recognised;
}

void LinuxSwapProcessor::Check(bool, bool, const PartitionInfo*) {}

void LinuxSwapProcessor::Prepare(const OperationParams& params, FSProcessor* source)
{
    if (source && source->GetType() != FS_LINUXSWAP)
        throw Error(ErrResizeImpossible);
    if (PAGE_SIZE % sectorSize != 0 || (params.blockSize != 0 && params.blockSize != PageSectors()))
        throw Error(ErrFormatImpossible);
    uint32_t pages = fsSectors / PageSectors();
    pages = std::min(pages, params.minimumSize ? 2u : MAX_PAGES);
    if (pages <= 1)
        throw Error(ErrFormatImpossible);
    sectorsPerBlock = PageSectors();
    blockCount = pages;
    badBlocks = 0;
    freeBlocks = pages - 1;
    fsSectors = pages * sectorsPerBlock;
    // A copy keeps the area's identity; a new area gets a fresh identifier.
    if (source && !params.newVolumeId) {
        std::memcpy(volumeId, source->volumeId, sizeof volumeId);
        std::memcpy(label, source->label, sizeof label);
    } else {
        random_bytes(volumeId, sizeof volumeId);
        if (source)
            std::memcpy(label, source->label, sizeof label);
    }
    if (params.setLabel) {
        std::memset(label, 0, sizeof label);
        std::memcpy(label, params.label, std::min(std::strlen(params.label), V1_LABEL_SIZE));
    }
    label[V1_LABEL_SIZE] = 0;
}

void LinuxSwapProcessor::Format()
{
    // The header is one write: once it is on the disk the new area is complete, and a
    // cancel noticed after it must not report the partition as left unformatted.
    MakeUncancellable();
    StartProgress(PageSectors());
    SectorBuffer page(PageSectors(), sectorSize);
    uint8_t* p = page.data();
    put32(p + V1_VERSION, 1);
    put32(p + V1_LAST_PAGE, blockCount - 1);
    put32(p + V1_BAD_COUNT, 0);
    std::memcpy(p + V1_UUID, volumeId, sizeof volumeId);
    std::memcpy(p + V1_LABEL, label, std::min(std::strlen(label), V1_LABEL_SIZE));
    std::memcpy(p + SIGNATURE, "SWAPSPACE2", 10);
    WriteSectors(0, PageSectors(), p);
    ReportProgress();
}

void LinuxSwapProcessor::Resize(FSProcessor&) { Format(); }

void LinuxSwapProcessor::StreamOut(FSProcessor& target, StreamOutHooks* hooks)
{
    target.StartProgress(PageSectors());
    SectorBuffer page(PageSectors(), sectorSize);
    if (hooks)
        hooks->BeforeRead();
    ReadSectors(0, PageSectors(), page.data());
    if (hooks)
        hooks->AfterRead();
    const uint32_t first = 0;
    target.WriteBlocks(&first, 1, page.data());
}

} // namespace resizer

void RegisterLinuxSwapProcessor()
{
    // A swap area is written anew wherever it goes; its label comes with the plan only.
    resizer::RegisterSignatureTest(FS_LINUXSWAP, resizer::LinuxSwapProcessor::Signature);
    resizer::RegisterSignatureMarks(FS_LINUXSWAP, {resizer::swapMark});
    resizer::RegisterProcessorFactory(FS_LINUXSWAP, []() -> resizer::FSProcessor* { return new resizer::LinuxSwapProcessor; },
                                      CapCheck | CapResize | CapMove | CapCopy |
                                          CapFormat | CapStreamOut);
}
