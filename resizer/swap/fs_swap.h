// The Linux swap processor (file-system kind 8): recognises swap areas of both header
// versions with their size and bad pages, and creates, copies and resizes them. A swap
// area holds nothing worth keeping, so a copy or resize writes a new header for the new
// size. New headers are always of version 1 ("SWAPSPACE2"), the only one that current
// kernels accept, and carry the area's identifier and label, so that an fstab entry by
// UUID or LABEL still finds a copied or resized area.
#pragma once

#include "resizer/generic/fs.h"
#include "resizer/generic/signature.h"

namespace resizer {

class LinuxSwapProcessor : public FSProcessor {
public:
    static constexpr uint32_t PAGE_SIZE = 4096;
    // Version 0 maps the usability of pages 1 to 32687 in its bitmap.
    static constexpr uint32_t V0_LAST_PAGE = 32687;
    // Version 1 lists at most this many bad pages.
    static constexpr uint32_t MAX_BAD_PAGES = 637;
    static constexpr uint32_t MAX_PAGES = 16777215;

    // Header page offsets.
    static constexpr size_t V1_VERSION = 1024;
    static constexpr size_t V1_LAST_PAGE = 1028;
    static constexpr size_t V1_BAD_COUNT = 1032;
    static constexpr size_t V1_UUID = 1036;
    static constexpr size_t V1_LABEL = 1052;
    static constexpr size_t V1_LABEL_SIZE = 16;
    static constexpr size_t V1_BAD_LIST = 1536;
    static constexpr size_t SIGNATURE = 4086;

    LinuxSwapProcessor();

    FSKind GetType() const override { return FS_LINUXSWAP; }
    Recognition Recognise() override;
    // Either signature at the end of the first page.
    static bool Signature(SignatureView& place);
    void Check(bool quick, bool option, const PartitionInfo* prior) override;
    void Prepare(const OperationParams& params, FSProcessor* source) override;
    void Resize(FSProcessor& source) override;
    void Format() override;
    void StreamOut(FSProcessor& target, StreamOutHooks* hooks) override;

    // Sectors of one page.
    uint32_t PageSectors() const { return PAGE_SIZE / sectorSize; }

private:
    Recognition OpenVersion0(const uint8_t* page, uint64_t& pages, uint32_t& bad) const;
    Recognition OpenVersion1(const uint8_t* page, uint64_t& pages, uint32_t& bad);
};

} // namespace resizer
