/*
 * Exercises the kit's memory helpers through the addresses they return and the counters they
 * expose, then the timer and the dump output. Each allocator test builds its own allocators, so no
 * block or count carries over from one test to the next. The label test is the exception: it reads
 * an allocator that belongs to the memory manager, so it compares against a size taken at its
 * start.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/BroadPhase.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/StackAllocator.h"
#include "External/Physics2DKit/Timer.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"

using namespace Physics2DKit;

namespace
{
// Tells an arena block from a heap block by whether it lies in the allocator object itself. The
// range is half open: the address just past the object counts as outside.
bool IsInside(const void* p, const void* object, size_t size)
{
    // Compared as integers, since ordering pointers into unrelated objects has no specified
    // result.
    const uintptr_t at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(object);
    return at >= start && at < start + size;
}
}

TEST(Physics2DStackAllocator, ArenaServesUpToItsSizeAndTheRestComesFromTheHeap)
{
    // The arena is a member array of 102400 bytes, so the allocator is put on the heap rather than
    // on the thread's stack.
    auto stack = std::make_unique<b2StackAllocator>();
    // Exactly the arena size still fits: the limit is inclusive.
    void* full = stack->Allocate(b2_stackSize);
    EXPECT_TRUE(IsInside(full, stack.get(), sizeof(b2StackAllocator)));
    EXPECT_EQ(stack->GetIndex(), b2_stackSize);
    stack->Free(full);

    // One byte more goes to b2Alloc. The arena index stays at 0 while the allocation counter,
    // which covers both sources, reads 102401.
    void* tooLarge = stack->Allocate(b2_stackSize + 1);
    EXPECT_FALSE(IsInside(tooLarge, stack.get(), sizeof(b2StackAllocator)));
    EXPECT_EQ(stack->GetIndex(), 0);
    EXPECT_EQ(stack->GetAllocation(), b2_stackSize + 1);
    stack->Free(tooLarge);
    EXPECT_EQ(stack->GetIndex(), 0);
    EXPECT_EQ(stack->GetAllocation(), 0);
    EXPECT_EQ(stack->GetEntryCount(), 0);
    // The maximum is a high-water mark that Free does not lower, and it includes heap blocks, so
    // it can exceed the arena size.
    EXPECT_EQ(stack->GetMaxAllocation(), b2_stackSize + 1);
}

TEST(Physics2DStackAllocator, ArenaBlocksStartAtMultiplesOf16)
{
    auto stack = std::make_unique<b2StackAllocator>();
    // A block after 12-byte records must still hold pointers and floats at their alignment.
    void* records = stack->Allocate(3 * 12);
    // The records take 36 bytes, so this block has to start at offset 48, the next multiple of 16.
    // At 36 it would be aligned to 4 only.
    void* pointers = stack->Allocate(5 * int32_t(sizeof(void*)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(records) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers) % 16, 0u);
    // Counts the bytes asked for, without padding: 36 + 40 = 76 where pointers have 8 bytes.
    EXPECT_EQ(stack->GetAllocation(), 36 + 5 * int32_t(sizeof(void*)));
    stack->Free(pointers);
    stack->Free(records);
    // Freeing has to give back the padding too, otherwise the index would stay above 0.
    EXPECT_EQ(stack->GetIndex(), 0);
}

TEST(Physics2DStackAllocator, MoreOutstandingBlocksThanEntriesAreStillServed)
{
    LogCapture log;  // debug builds assert on the overflow
    auto stack = std::make_unique<b2StackAllocator>();
    std::vector<int32_t*> blocks;
    // Forty blocks of 64 bytes are 2560 bytes, far less than the arena holds, so it is the table
    // of 32 entries that runs out.
    for (int32_t i = 0; i < b2_maxStackEntries + 8; ++i)
    {
        int32_t* block = static_cast<int32_t*>(stack->Allocate(64));
        block[0] = i;
        // A block of 64 bytes holds 16 integers, so indices 0 and 15 mark both ends and an overlap
        // with a neighbour would show.
        block[15] = -i;
        blocks.push_back(block);
    }
    EXPECT_EQ(stack->GetEntryCount(), b2_maxStackEntries + 8);
    for (int32_t i = 0; i < int32_t(blocks.size()); ++i)
    {
        EXPECT_EQ(blocks[i][0], i);
        EXPECT_EQ(blocks[i][15], -i);
    }
    // Released in reverse, because Free accepts only the most recent allocation.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        stack->Free(*it);
    EXPECT_EQ(stack->GetEntryCount(), 0);
    EXPECT_EQ(stack->GetAllocation(), 0);
    EXPECT_EQ(stack->GetIndex(), 0);
}

TEST(Physics2DBlockAllocator, RequestsAreServedBySizeClass)
{
    struct Case
    {
        int32_t size, blockSize;
    };
    // The sizes sit on the class borders: 1 and 16 share the smallest class, 17 moves up to 32,
    // and 640 is the largest size served from a chunk.
    for (const Case& c : {Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{640, 640}})
    {
        // A new allocator for each case makes both blocks come from the same first chunk.
        b2BlockAllocator allocator;
        char* first = static_cast<char*>(allocator.Allocate(c.size));
        char* second = static_cast<char*>(allocator.Allocate(c.size));
        // Blocks of one chunk are handed out in order, one block size apart.
        EXPECT_EQ(second - first, c.blockSize) << c.size;
        EXPECT_EQ(allocator.GetChunkCount(), 1) << c.size;
        allocator.Free(second, c.size);
        allocator.Free(first, c.size);
    }
    b2BlockAllocator allocator;
    // One byte above the largest class bypasses the chunks, so the count stays 0. Free gets the
    // same size again.
    void* large = allocator.Allocate(641);
    EXPECT_NE(large, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    allocator.Free(large, 641);
}

TEST(Physics2DBlockAllocator, FreedBlockIsReusedForItsSize)
{
    b2BlockAllocator allocator;
    void* block = allocator.Allocate(100);
    allocator.Free(block, 100);
    EXPECT_EQ(allocator.Allocate(100), block);
    allocator.Free(block, 100);
}

TEST(Physics2DBlockAllocator, ZeroAndNegativeSizesAreRefused)
{
    b2BlockAllocator allocator;
    EXPECT_EQ(allocator.Allocate(0), nullptr);
    EXPECT_EQ(allocator.Allocate(-1), nullptr);
    EXPECT_EQ(allocator.Allocate(-100000), nullptr);
    // A refused request returned null, so handing that null back with its size has to be harmless.
    allocator.Free(nullptr, -1);
    EXPECT_EQ(allocator.GetChunkCount(), 0);
}

TEST(Physics2DBlockAllocator, ChunkTableGrowsWithEarlierBlocksKept)
{
    b2BlockAllocator allocator;
    // Integer division: only whole blocks count, and the rest of a chunk is left over.
    const int32_t blocksPerChunk = b2_chunkSize / 640;
    std::vector<int32_t*> blocks;
    // Fills exactly 128 chunks. The table is then full but has not grown; the next block needs
    // chunk 129 and doubles the space to 256.
    for (int32_t i = 0; i < 128 * blocksPerChunk; ++i)
    {
        blocks.push_back(static_cast<int32_t*>(allocator.Allocate(640)));
        blocks.back()[0] = i;
    }
    EXPECT_EQ(allocator.GetChunkCount(), 128);
    EXPECT_EQ(allocator.GetChunkSpace(), 128);
    blocks.push_back(static_cast<int32_t*>(allocator.Allocate(640)));
    blocks.back()[0] = int32_t(blocks.size()) - 1;
    EXPECT_EQ(allocator.GetChunkCount(), 129);
    EXPECT_EQ(allocator.GetChunkSpace(), 256);
    for (int32_t i = 0; i < int32_t(blocks.size()); ++i)
        ASSERT_EQ(blocks[i][0], i);

    // Clear drops the chunks but keeps the enlarged table. The pointers in blocks are dead from
    // here on, which is why their contents are compared first.
    allocator.Clear();
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    EXPECT_EQ(allocator.GetChunkSpace(), 256);
    EXPECT_NE(allocator.Allocate(16), nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 1);
}

// Every allocation of the engine is made and released under the 2D physics label.
TEST(Physics2DMemory, AllocationsAreCountedUnderThePhysics2DLabel)
{
#if TOVAN_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "the system allocator keeps no per-label statistics";
#else
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemPhysics2D);
    ASSERT_NE(allocator, nullptr);
    const size_t before = allocator->GetAllocatedMemorySize();
    {
        void* raw = b2Alloc(1000);
        // A lower bound, so bookkeeping bytes of the allocator may be included; after the release
        // the size must match exactly.
        EXPECT_GE(allocator->GetAllocatedMemorySize(), before + 1000);
        b2Free(raw);
        EXPECT_EQ(allocator->GetAllocatedMemorySize(), before);

        // These objects live in the inner scope so that their destructors have run before the
        // final comparison with the starting size.
        b2BlockAllocator blocks;
        (void)blocks.Allocate(48);
        b2BroadPhase broadPhase;
        const b2AABB box = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 1.0f)};
        broadPhase.CreateProxy(box, nullptr);
        b2ChainShape chain;
        const b2Vec2 points[3] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(1.0f, 1.0f)};
        chain.CreateLoop(points, 3);
        // Chunk, chunk table, tree pool, both buffers and the chain's vertices.
        EXPECT_GE(allocator->GetAllocatedMemorySize(), before + size_t(b2_chunkSize) + 128 * sizeof(b2Chunk) + 16 * sizeof(b2TreeNode));
    }
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), before);
#endif
}

TEST(Physics2DTimer, MeasuresForwardFromItsReset)
{
    b2Timer timer;
    const float first = timer.GetMilliseconds();
    EXPECT_GE(first, 0.0f);
    // Two readings may be equal when the clock has not advanced between them.
    EXPECT_GE(timer.GetMilliseconds(), first);
    timer.Reset();
    // The bound is a full minute, so a slow machine does not fail the test.
    EXPECT_LT(timer.GetMilliseconds(), 60000.0f);
}

TEST(Physics2DLog, DumpTextGoesToStandardOutputNotTheEngineLog)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    b2Log("b2BodyDef bd;\n  bd.type = b2BodyType(%d);\n", 2);
    // Stdio may still hold the text in its buffer; the flush moves it on before the capture is
    // read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "b2BodyDef bd;\n  bd.type = b2BodyType(2);\n");
    EXPECT_TRUE(log.Entries().empty());
}
