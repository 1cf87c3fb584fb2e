/*
 * Tests the temporary allocators: a per-thread stack, the overflow path behind it and the
 * thread-local wrapper that picks the calling thread's stack. Blocks lie one after another in a
 * fixed area, each behind a header, and a request that does not fit goes to the allocator of the
 * overflow label. The tests compare addresses with the start of the area to tell the two apart,
 * and read the size counters to see that overflow blocks are not counted by the stack.
 */
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/DebugGuardAllocator.h"
#include "Runtime/Memory/LabelAllocatorLookup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <thread>

namespace
{
const size_t kBlock = 65536;

class StackAllocatorTest : public ::testing::Test
{
protected:
    StackAllocator stack{kBlock, kMemTempOverflow, "ALLOC_TEMP_THREAD"};
    // The first allocation of an empty stack sits right after the block start and its header.
    char* BlockStart()
    {
        void* probe = stack.Allocate(1, 16);
        stack.Deallocate(probe);
        return static_cast<char*>(probe) - StackAllocator::kHeaderSize;
    }
};

TEST_F(StackAllocatorTest, OutOfOrderFreesReclaimTheStack)
{
    char* start = BlockStart();
    void* bottom = stack.Allocate(100, 16);
    void* middle = stack.Allocate(200, 16);
    void* top = stack.Allocate(300, 16);
    EXPECT_EQ(bottom, start + StackAllocator::kHeaderSize);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    // 48 bytes for three blocks, which is 16 bytes of header each.
    EXPECT_EQ(stack.GetAllocatorOverhead(), 48u);

    // The total drops at once from 600 to 400, but the gap lies below a live block and cannot be
    // handed out yet.
    stack.Deallocate(middle);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 400u);
    stack.Deallocate(top);
    EXPECT_FALSE(stack.IsEmpty());
    stack.Deallocate(bottom);
    EXPECT_TRUE(stack.IsEmpty());
    // The new block lands at the very start, so the gap left by middle was reclaimed together with
    // its neighbours.
    EXPECT_EQ(stack.Allocate(50, 16), start + StackAllocator::kHeaderSize);
}

TEST_F(StackAllocatorTest, TooLargeRequestsOverflowAndAreFreedThere)
{
    char* start = BlockStart();
    char* big = static_cast<char*>(stack.Allocate(2 * 1024 * 1024, 16));
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(big < start || big >= start + kBlock);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    memset(big, 1, 2 * 1024 * 1024);
    // The overflow block moves through the overflow label too.
    big = static_cast<char*>(stack.Reallocate(big, 3 * 1024 * 1024, 16));
    ASSERT_NE(big, nullptr);
    // The last byte of the old 2 MB survives the move.
    EXPECT_EQ(big[2 * 1024 * 1024 - 1], 1);
    EXPECT_TRUE(stack.TryDeallocate(big));

    // A request that leaves no room after its header also overflows.
    void* filler = stack.Allocate(kBlock - 64, 16);
    ASSERT_EQ(filler, start + StackAllocator::kHeaderSize);
    // The filler takes 16 + 65472 = 65488 bytes and leaves 48. After another 16-byte header only
    // 32 remain, too few for 64.
    void* spill = stack.Allocate(64, 16);
    EXPECT_TRUE(static_cast<char*>(spill) < start || static_cast<char*>(spill) >= start + kBlock);
    stack.Deallocate(spill);
    stack.Deallocate(filler);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(StackAllocatorTest, HonoursAlignment)
{
    // The blocks are not freed, so each alignment starts from wherever the block before it ended.
    for (size_t alignment : {16, 32, 64, 256})
    {
        void* p = stack.Allocate(24, alignment);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
    }
}

TEST_F(StackAllocatorTest, ReallocateResizesTheTopInPlace)
{
    char* bottom = static_cast<char*>(stack.Allocate(64, 16));
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    memset(bottom, 3, 64);
    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(stack.GetPtrSize(top), 1000u);
    EXPECT_EQ(stack.Reallocate(bottom, 32, 16), bottom) << "shrinking stays in place";
    // 1000 for the top and 32 for the shrunken bottom.
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 1032u);

    // Growing in place would run into top, so the block is copied to the end of the stack and its
    // old place is given up: 1000 + 128 = 1128.
    char* moved = static_cast<char*>(stack.Reallocate(bottom, 128, 16));
    EXPECT_NE(moved, bottom) << "a block below the top cannot grow";
    EXPECT_GT(moved, top);
    // Index 31 is the last byte that was still valid after the block had shrunk to 32.
    EXPECT_EQ(moved[31], 3);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 1128u);
    // Beyond the space left, the top moves to the overflow allocator.
    char* far = static_cast<char*>(stack.Reallocate(moved, kBlock, 16));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far[31], 3);
    stack.Deallocate(far);
    // The old places of bottom and moved were released by the reallocations, so top is the last
    // live block.
    stack.Deallocate(top);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(StackAllocatorTest, RequestedSizeWaitsForAnEmptyStack)
{
    void* p = stack.Allocate(10, 16);
    stack.SetRequestedSize(2 * kBlock);
    EXPECT_EQ(stack.GetBlockSize(), kBlock);
    // Maintenance must not replace the area while p still points into it.
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), kBlock);
    stack.Deallocate(p);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 2 * kBlock);
    EXPECT_EQ(stack.GetReservedMemorySize(), 2 * kBlock);
    // Applied at once when the stack is already empty.
    stack.SetRequestedSize(kBlock);
    EXPECT_EQ(stack.GetBlockSize(), kBlock);
}

// Sizes are kept doubled in 32 bits: a request of 2 GB or more must not wrap in a large block.
TEST(StackAllocator, RequestsBeyondTheSizeFieldOverflow)
{
    // The block has room for the 2 GB request, so only the size field can force the overflow: 2^31
    // doubled is 2^32, which is 0 in 32 bits.
    const size_t block = (size_t(1) << 31) + 65536;
    StackAllocator stack(block, kMemTempOverflow, "big");
    ASSERT_EQ(stack.GetBlockSize(), block);
    void* p = stack.Allocate(size_t(1) << 31, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 0u);
    EXPECT_TRUE(stack.IsEmpty());
    stack.Deallocate(p);
}

// Temporary allocators answer for blocks they spilled through the allocator that serves the
// overflow label; a stand-in allocator plays that part here.
TEST(TemporaryAllocators, OverflowLabelsAllocatorAnswersForSpilledBlocks)
{
    // The lookup lambda captures nothing and therefore reaches the allocator through a static
    // pointer.
    static BaseAllocator* s_Overflow = nullptr;
    DebugGuardAllocator overflow("overflow");
    s_Overflow = &overflow;
    SetLabelAllocatorLookup([](MemLabelIdentifier label) { return label == kMemTempOverflow ? s_Overflow : nullptr; });
    void* spilled = overflow.Allocate(100, 16);
    int local = 0;

    StackAllocator stack(4096, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    EXPECT_TRUE(stack.Contains(spilled));
    EXPECT_EQ(stack.GetPtrSize(spilled), 100u);
    EXPECT_FALSE(stack.Contains(&local));

    // The linear allocator asks only while it has overflow allocations alive.
    ThreadsafeLinearAllocator linear(4096, 1, "ALLOC_TEMP_JOB");
    EXPECT_FALSE(linear.Contains(spilled));
    // 8192 bytes cannot fit into 4096, so this block overflows and makes the linear allocator
    // start asking.
    void* big = linear.Allocate(8192, 16);
    EXPECT_TRUE(linear.Contains(spilled));
    linear.Deallocate(big);
    EXPECT_FALSE(linear.Contains(spilled));

    // The lookup is removed before the local allocator goes out of scope. Without it, the stack no
    // longer knows the spilled block, which is then freed directly.
    SetLabelAllocatorLookup(nullptr);
    EXPECT_FALSE(stack.Contains(spilled));
    overflow.Deallocate(spilled);
}

class TLSAllocatorTest : public ::testing::Test
{
protected:
    TLSAllocator tls{"ALLOC_TEMP_THREAD"};
    // Creates a stack to hand to ThreadInitialize. The tests do not free it themselves, and the
    // thread that installed it ends with ThreadCleanup.
    static StackAllocator* NewStack(size_t size)
    {
        return TOVAN_NEW(StackAllocator, kMemManager)(size, kMemTempOverflow, "ALLOC_TEMP_THREAD");
    }
};

// Without a stack, each call answers with null, false or 0, so that a caller can turn to another
// allocator.
TEST_F(TLSAllocatorTest, ThreadWithoutStackAllocatorIsUnassigned)
{
    int local = 0;
    EXPECT_FALSE(tls.IsAssigned());
    EXPECT_EQ(tls.Allocate(16, 16), nullptr);
    EXPECT_EQ(tls.Reallocate(nullptr, 16, 16), nullptr);
    EXPECT_FALSE(tls.TryDeallocate(&local));
    EXPECT_FALSE(tls.Contains(&local));
    EXPECT_EQ(tls.GetPtrSize(&local), 0u);
    EXPECT_EQ(tls.GetCurrentAllocator(), nullptr);
}

TEST_F(TLSAllocatorTest, EachThreadUsesItsOwnStack)
{
    tls.ThreadInitialize(NewStack(4096));
    void* mine = tls.Allocate(100, 16);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(tls.Contains(mine));
    EXPECT_EQ(tls.GetPtrSize(mine), 100u);

    std::thread other([&] {
        EXPECT_FALSE(tls.IsAssigned());
        // Contains looks only at the calling thread's stack, whereas the totals below add up all
        // threads: 100 + 200 = 300 bytes.
        EXPECT_FALSE(tls.Contains(mine));
        tls.ThreadInitialize(NewStack(8192));
        void* theirs = tls.Allocate(200, 16);
        EXPECT_TRUE(tls.Contains(theirs));
        EXPECT_EQ(tls.GetAllocatedMemorySize(), 300u);
        EXPECT_EQ(tls.GetReservedMemorySize(), 4096u + 8192u);
        EXPECT_TRUE(tls.TryDeallocate(theirs));
        tls.ThreadCleanup();
        EXPECT_FALSE(tls.IsAssigned());
    });
    other.join();

    // The worker's 8192 bytes left the total with its ThreadCleanup.
    EXPECT_EQ(tls.GetReservedMemorySize(), 4096u);
    tls.Deallocate(mine);
    EXPECT_EQ(tls.GetAllocatedMemorySize(), 0u);
    tls.ThreadCleanup();
    EXPECT_FALSE(tls.IsAssigned());
    EXPECT_EQ(tls.GetReservedMemorySize(), 0u);
}

TEST_F(TLSAllocatorTest, FrameMaintenanceAppliesTheThreadsRequestedSize)
{
    tls.ThreadInitialize(NewStack(4096));
    StackAllocator* stack = tls.GetCurrentAllocator();
    void* p = tls.Allocate(10, 16);
    stack->SetRequestedSize(16384);
    // The new size was requested while p was alive and had to wait. Only with the stack empty can
    // the maintenance call apply it.
    tls.Deallocate(p);
    tls.FrameMaintenance(false);
    EXPECT_EQ(stack->GetBlockSize(), 16384u);
    tls.ThreadCleanup();
}

TEST_F(TLSAllocatorTest, SecondInstanceIsReported)
{
    LogCapture log;
    // The fixture's own tls is the first instance, so this one triggers the message.
    TLSAllocator second("second");
    EXPECT_TRUE(log.Contains("Only one instance of the TLS allocator is allowed because of TLS implementation"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].mode, kLogError);
}
}
