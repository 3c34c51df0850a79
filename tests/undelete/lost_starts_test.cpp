// The notes of lost volume starts (a volume whose boot sector is gone, found through its
// backup) belong to the disk object they were made on: a disk deleted and another made at
// the same address starts without them, so the new disk is not probed where the old one
// had a volume.
#include <gtest/gtest.h>

#include <new>

#include "engine/image_disk.h"
#include "resizer/generic/lost_starts.h"

namespace {

constexpr uint32_t kStart = 2048, kCopyDistance = 6, kNone = 0xFFFFFFFFu;

TEST(LostStartNotes, ANewDiskAtAReusedAddressStartsWithoutNotes)
{
    resizer::ForgetLostStarts();
    alignas(image_disk) unsigned char place[sizeof(image_disk)];
    auto* gone = new (place) image_disk;
    resizer::NoteLostStart(gone, kStart, kCopyDistance);
    ASSERT_EQ(resizer::NotedBootCopy(gone, kStart), kCopyDistance);
    ASSERT_EQ(resizer::LostStartNamedAt(gone, kStart + kCopyDistance), kStart);
    gone->~image_disk();

    auto* next = new (place) image_disk;
    ASSERT_EQ(static_cast<void*>(next), static_cast<void*>(place)); // the same address
    EXPECT_EQ(resizer::NotedBootCopy(next, kStart), 0u);
    EXPECT_EQ(resizer::LostStartNamedAt(next, kStart + kCopyDistance), kNone);
    // Its own notes are its own.
    resizer::NoteLostStart(next, kStart, kCopyDistance + 1);
    EXPECT_EQ(resizer::NotedBootCopy(next, kStart), kCopyDistance + 1);
    next->~image_disk();
    resizer::ForgetLostStarts();
}

TEST(LostStartNotes, ALivingDiskKeepsItsNotesBesideAnother)
{
    resizer::ForgetLostStarts();
    image_disk one, other;
    resizer::NoteLostStart(&one, kStart, kCopyDistance);
    EXPECT_EQ(resizer::NotedBootCopy(&one, kStart), kCopyDistance);
    EXPECT_EQ(resizer::NotedBootCopy(&other, kStart), 0u);
    EXPECT_EQ(resizer::LostStartNamedAt(&other, kStart + kCopyDistance), kNone);
    resizer::ForgetLostStarts();
}

} // namespace
