// A volume image opened by our NTFS processor with its master file table loaded, for the
// tests that lay records and clusters out with our own record code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image_disk.h"
#include "resizer/generic/iface.h"
#include "resizer/ntfs/fs_ntfs.h"

namespace ntfstools {

struct opened_volume {
    testdisk::image_disk disk;
    resizer::NTFSProcessor v;

    opened_volume(const std::string& image, uint32_t start, uint32_t sectors) : disk(image)
    {
        v.Init(&disk, 512, start, sectors, nullptr, nullptr, nullptr);
        v.Open();
        v.LoadMFT();
    }
};

// Copies or moves `source` to `destination` as NTFS with the default parameters. A count
// of written sectors that differs from the plan is reported on stderr: whatever the copy
// printed there lands in `defects`.
inline ErrorRecord* copy_volume(PartitionInfo& destination, PartitionInfo& source, std::string& defects)
{
    OperationParams p;
    ClearOperationParams(p);
    p.fsKind = FS_NTFS;
    ::testing::internal::CaptureStderr();
    ErrorRecord* e = CopyPartition(&destination, &source, &p, nullptr);
    defects = ::testing::internal::GetCapturedStderr();
    return e;
}

} // namespace ntfstools
