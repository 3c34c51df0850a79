// Pending operations: the time estimates by kind (never 0, saturated), the operation
// view's cursor and its snapshot reads with the before/after fallback.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/image_disk.h"
#include "engine/pending.h"

namespace {

partition_snapshot* snap(stddisk* d, uint32_t start, uint32_t length, uint32_t fs_sectors, uint32_t free_blocks)
{
    auto* s = new partition_snapshot;
    s->disk = d;
    s->start = start;
    s->length = length;
    s->tables_on_disk = 1;
    s->info.fsKind = fs_sectors ? 1 : 0;
    s->info.fsSectors = fs_sectors;
    s->info.freeBlocks = free_blocks;
    s->info.sectorsPerBlock = 8;
    return s;
}

class Pending : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_init();
        engine_start(START_NO_LOCAL_COMPUTER);
        drop_pending_operations();
        disk.speed = 512 * 1000; // 1000 sectors a second
    }
    void TearDown() override
    {
        drop_pending_operations();
        get_engine_context().opViewSecond = 0;
    }
    faulty_disk disk;
};

TEST_F(Pending, EstimatesByKind)
{
    partition_snapshot* before = snap(&disk, 100, 1000, 1000, 50); // 600 sectors in use
    partition_snapshot* after = snap(&disk, 5000, 1000, 1000, 50);
    // A copy reads the data in use and writes the tables and the data: 2+600 written,
    // 2 read, 600 read, at 1000 sectors a second.
    EXPECT_EQ(operation_weight(7, before, after, 0, 0), uint64_t(600 + 2 + 602) * 1000);
    // A type change reads and writes its table.
    EXPECT_EQ(operation_weight(0x30, before, nullptr, 0, 0), 4000u);
    // A label writes one sector; a kind without an estimate still weighs 1.
    EXPECT_EQ(operation_weight(0x27, nullptr, after, 0, 0), 1000u);
    EXPECT_EQ(operation_weight(0x29, before, after, 0, 0), 1u);
    // A clear of a huge disk with many passes saturates instead of wrapping.
    pending_operation* op = record_operation(0x1b, nullptr, snap(&disk, 0, 1, 0, 0), 0xFFFFFFFFu, 0x7FFFFFFF);
    EXPECT_EQ(op->weight, 0xFFFFFFFFu);
    // An in-place move within its own area writes at least a tenth of the data.
    partition_snapshot* moved = snap(&disk, 150, 1000, 1000, 50);
    uint64_t w = operation_weight(6, before, moved, 0, 0);
    EXPECT_GE(w, operation_weight(9, nullptr, moved, 0, 0));
    delete before;
    delete after;
    delete moved;
}

TEST_F(Pending, TheOperationViewReadsTheCurrentOperationsSnapshots)
{
    record_operation(0x0a, snap(&disk, 100, 1000, 1000, 0), nullptr, 0, 0);
    record_operation(9, nullptr, snap(&disk, 5000, 2000, 0, 0), 0, 0);
    EXPECT_EQ(pending_count(), 2u);
    set_operation_cursor(1);
    EXPECT_EQ(operation_value(ATTR_OP_KIND), 0x0au);
    EXPECT_EQ(operation_value(ATTR_START_SECTOR), 100u); // no after snapshot: the before one
    set_operation_cursor(2);
    get_engine_context().opViewSecond = 1;
    EXPECT_EQ(operation_value(ATTR_LENGTH), 2000u); // no before snapshot: the after one
    set_operation_cursor(3); // past the last
    get_engine_context().lastError = 0;
    EXPECT_EQ(operation_value(ATTR_OP_KIND), 0u);
    EXPECT_EQ(get_engine_context().lastError, int32_t(ERR_NO_PARTITION));
}

// The locked-volume count of an operation is what it added to the count of the one
// recorded before it (the whole count for the first, never below 0); the cursor read
// says whether there is a current operation, and dropping the list leaves none.
TEST_F(Pending, TheLockedCountIsTheStepFromThePreviousOperation)
{
    const uint32_t counts[] = {2, 5, 3};
    for (uint32_t count : counts)
        record_operation(0x27, nullptr, nullptr, 0, 0)->volume_count = count;
    const uint64_t expected[] = {2, 3, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        set_operation_cursor(i + 1);
        EXPECT_EQ(query_value(ATTR_OP_CURSOR), 1u) << "operation " << i + 1;
        EXPECT_EQ(operation_value(ATTR_LOCKED_VOLUME_COUNT), expected[i]) << "operation " << i + 1;
    }
    set_operation_cursor(0);
    EXPECT_EQ(query_value(ATTR_OP_CURSOR), 0u);
    set_operation_cursor(2);
    drop_pending_operations();
    EXPECT_EQ(query_value(ATTR_OP_CURSOR), 0u);
    EXPECT_EQ(pending_count(), 0u);
    record_operation(0x27, nullptr, nullptr, 0, 0);
    EXPECT_EQ(query_value(ATTR_OP_CURSOR), 0u) << "a new list has no current operation";
}

} // namespace
