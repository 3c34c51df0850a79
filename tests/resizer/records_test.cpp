// The records exchanged with the disk engine keep their word layout, copy whole by value,
// and the error records are the one static record a code, found by pointer.
#include <gtest/gtest.h>

#include <cstring>

#include "resizer/generic/error.h"
#include "engine/records.h"

namespace {

// Reads the 32-bit word at byte offset 4 * n, counting from 0. Going through memcpy avoids
// alignment and aliasing trouble whatever field lies there. Nothing checks n, so the caller must
// keep 4 * n + 4 within the record.
uint32_t word(const PartitionInfo& p, int n)
{
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(&p) + 4 * n, 4);
    return w;
}

TEST(Records, PartitionInfoCopiedByValueKeepsEveryField)
{
    PartitionInfo a;
    ClearPartitionInfo(a);
    uint8_t cancel = 0;
    a.cancelFlag = &cancel;
    a.sectorSize = 512;
    a.startSector = 2048;
    a.sectorCount = 4096;
    a.id[3] = 77;
    a.fsKind = FS_FAT32;
    a.error = ErrorRecordOf(ErrRead);
    a.fatRootEntries = 9;
    a.fileBytes = 0x123456789abcull;
    a.fatRequiredClusters[7] = 5;
    a.fatActiveCopy = 1;
    std::strcpy(a.label, "DATA");
    PartitionInfo b = a;
    // Compares raw bytes, so a field that the checks below don't name is covered too.
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
    EXPECT_EQ(&cancel, static_cast<uint8_t*>(b.cancelFlag));
    EXPECT_EQ(ErrorRecordOf(ErrRead), static_cast<ErrorRecord*>(b.error));
    EXPECT_EQ(0x123456789abcull, b.fileBytes);
    // Word numbers the disk engine's attributes use.
    EXPECT_EQ(2048u, word(b, 2));
    EXPECT_EQ(7u, word(b, 9));
    EXPECT_EQ(9u, word(b, 22));
    // The 64-bit value straddles two words, low half first: 0x123456789abc splits into 0x56789abc
    // and 0x1234. It starts at byte 188, which is no multiple of 8, so aligning it to 8 bytes
    // would shift it and break these word numbers.
    EXPECT_EQ(0x56789abcu, word(b, 47));
    EXPECT_EQ(0x1234u, word(b, 48));
    EXPECT_EQ(5u, word(b, 60));
    // Only the low byte is compared; whatever else shares the word is masked off.
    EXPECT_EQ(1u, word(b, 61) & 0xFF);
}

TEST(Records, ClearedRecordsAreAllZeroAndPointersNull)
{
    PartitionInfo p;
    // Filling with 0xAB first makes a field that the clearing skips show up as nonzero.
    std::memset(static_cast<void*>(&p), 0xAB, sizeof p);
    ClearPartitionInfo(p);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(0u, word(p, i)) << "word " << i;
    EXPECT_EQ(nullptr, static_cast<simpledisk*>(p.drive));
    EXPECT_EQ(nullptr, static_cast<ErrorRecord*>(p.error));
    OperationParams o;
    std::memset(static_cast<void*>(&o), 0xAB, sizeof o);
    ClearOperationParams(o);
    EXPECT_EQ(nullptr, static_cast<ProgressCallback*>(o.progress));
    EXPECT_EQ(0, o.setLabel);
}

TEST(Records, ErrorRecordIsCodeByteThenText)
{
    ErrorRecord* r = ErrorRecordOf(ErrFormatImpossible);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(7, r->code);
    EXPECT_STREQ("Format impossible", reinterpret_cast<const char*>(r) + 1);
    EXPECT_STREQ("Operation canceled by user", ErrorRecordOf(ErrCanceled)->text());
    EXPECT_STREQ("Internal error: unhandled exception", ErrorRecordOf(ErrInternal)->text());
    EXPECT_STREQ("Unsupported filesystem", ErrorRecordOf(38)->text());
    EXPECT_STREQ("Operation not supported for this filesystem", ErrorRecordOf(ErrNotSupported)->text());
    for (uint8_t unused : {0, 12, 13, 16, 21, 40})
        EXPECT_EQ(nullptr, ErrorRecordOf(unused)) << int(unused);
    // Every record carries its own code.
    for (uint8_t c = 1; c < ERROR_CODE_LIMIT; ++c) {
        // The range of codes has gaps, for which the lookup gives null, so those are skipped here.
        if (ErrorRecord* e = ErrorRecordOf(c)) {
            EXPECT_EQ(c, e->code);
        }
    }
}

TEST(Records, TwoFailuresOfOneKindAreTheSameRecord)
{
    resizer::Error a(ErrCanceled), b(ErrCanceled);
    // One record for each code is what lets the other tests compare returned errors by pointer.
    EXPECT_EQ(a.record, b.record);
    EXPECT_EQ(ErrorRecordOf(ErrCanceled), a.record);
    resizer::InvalidFileSystem f;
    EXPECT_EQ(ErrorRecordOf(ErrInvalidFormat), f.record);
    resizer::ErrorInSuperblock s(ErrInvalidFormat);
    EXPECT_EQ(0u, s.fsKind);
}

TEST(Records, InternalErrorRecordsAreDistinct)
{
    RESIZER_ERROR_RECORD(kOne, "\x01", "Internal error: one in test");
    RESIZER_ERROR_RECORD(kTwo, "\x01", "Internal error: one in test");
    EXPECT_EQ(1, kOne->code);
    // Code and text are equal here, yet the pointers must differ: a record made by the macro is
    // told apart by its address, not by its content.
    EXPECT_NE(kOne, kTwo);
    EXPECT_STREQ("Internal error: one in test", kOne->text());
}

TEST(Records, FirstDataSectorOfFatKindsOnly)
{
    PartitionInfo p;
    ClearPartitionInfo(p);
    p.fatReservedSectors = 4;
    p.fatCount = 2;
    p.fatSectors = 100;
    p.fatRootDirSectors = 32;
    p.fsKind = FS_FAT16;
    // 4 reserved + 2 * 100 FAT sectors + 32 root directory sectors = 236.
    EXPECT_EQ(236u, FATFirstDataSector(p));
    p.fsKind = FS_FAT32;
    // The 32 root directory sectors are still set in the record but don't count for FAT32: 4 + 2 *
    // 100 = 204.
    EXPECT_EQ(204u, FATFirstDataSector(p));
    p.fsKind = FS_NTFS;
    // For a kind that isn't FAT the result is 0, even with the FAT fields still filled in.
    EXPECT_EQ(0u, FATFirstDataSector(p));
}

} // namespace
