#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/TLSF.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Testing/Memory/AddressSpaceLimit.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const size_t kPoolBlockSize = 1 << 20;

class DynamicHeapAllocatorTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMainThreadId(); }
};

// Runs work(0) to work(count - 1) on threads of their own and waits for all of them.
template<class Work>
void RunOnThreads(int count, const Work& work)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();
}
}

TEST_F(DynamicHeapAllocatorTest, QuarterOfPoolBlockSizeIsTheLargeThreshold)
{
    struct Case { size_t size; int pools; size_t reserved; };
    const Case cases[] = {
        {kPoolBlockSize / 4 - 1, 1, kPoolBlockSize},
        {kPoolBlockSize / 4, 0, kPoolBlockSize / 4},
        {kPoolBlockSize * 3, 0, kPoolBlockSize * 3},
        {100, 1, kPoolBlockSize},
    };
    for (const Case& c : cases)
    {
        DynamicHeapAllocator heap(kPoolBlockSize, 0, false, "TEST");
        void* p = heap.Allocate(c.size, 16);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap.GetPoolCount(), c.pools) << c.size;
        EXPECT_EQ(heap.GetReservedMemorySize(), c.reserved) << c.size;
        EXPECT_GE(heap.GetPtrSize(p), c.size);
        EXPECT_TRUE(heap.Contains(p));
        memset(p, 1, c.size);
        EXPECT_TRUE(heap.TryDeallocate(p));
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u) << c.size;
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u) << c.size;
        EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    }
}

TEST_F(DynamicHeapAllocatorTest, SmallRequestsUseTheirOwnPools)
{
    DynamicHeapAllocator heap(4 * kPoolBlockSize, 1024, false, "TEST");
    void* small = heap.Allocate(200, 16);
    void* alsoSmall = heap.Allocate(1000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    void* main = heap.Allocate(2000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : {small, alsoSmall, main})
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

TEST_F(DynamicHeapAllocatorTest, FullPoolMakesAnotherAndEmptyPoolGoesBackAtOnce)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 0, true, "TEST");
    std::vector<void*> blocks;
    while (heap.GetPoolCount() < 2)
        blocks.push_back(heap.Allocate(200000, 16));
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kPoolBlockSize);
    void* last = blocks.back();
    blocks.pop_back();
    heap.Deallocate(last);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), kPoolBlockSize);
    // The remaining pool serves again before a new one is made.
    blocks.push_back(heap.Allocate(1000, 16));
    EXPECT_EQ(heap.GetPoolCount(), 1);
    for (void* p : blocks)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// Pools come and go in every order and move to the front of their list: each remaining block is
// still found in its pool, and the pool now first serves the next request.
TEST_F(DynamicHeapAllocatorTest, PoolsReleasedInAnyOrderLeaveTheOthersServing)
{
    const int orders[][3] = {{2, 1, 0}, {0, 1, 2}, {1, 0, 2}, {0, 2, 1}};
    for (const auto& order : orders)
    {
        DynamicHeapAllocator heap(kPoolBlockSize, 0, true, "TEST");
        // Blocks by the pool that served them, counted in creation order.
        std::vector<void*> byPool[3];
        while (heap.GetPoolCount() < 4)
        {
            void* p = heap.Allocate(200000, 16);
            ASSERT_NE(p, nullptr);
            if (heap.GetPoolCount() == 4)
            {
                heap.Deallocate(p);
                break;
            }
            byPool[heap.GetPoolCount() - 1].push_back(p);
        }
        ASSERT_EQ(heap.GetPoolCount(), 3);
        // Room in the oldest pool only: the next large request moves that pool to the front.
        heap.Deallocate(byPool[0].back());
        byPool[0].back() = heap.Allocate(200000, 16);
        ASSERT_NE(byPool[0].back(), nullptr);
        EXPECT_EQ(heap.GetPoolCount(), 3);
        int released = 0;
        for (int pool : order)
        {
            for (void* p : byPool[pool])
                heap.Deallocate(p);
            byPool[pool].clear();
            ++released;
            EXPECT_EQ(heap.GetPoolCount(), 3 - released) << order[0] << order[1] << order[2];
            for (const auto& blocks : byPool)
            {
                for (void* p : blocks)
                {
                    EXPECT_TRUE(heap.Contains(p));
                    EXPECT_GE(heap.GetPtrSize(p), 200000u);
                }
            }
            // A request that fits any pool left: served from one of them, no new pool.
            if (released < 3)
            {
                void* extra = heap.Allocate(1000, 16);
                ASSERT_NE(extra, nullptr);
                EXPECT_TRUE(heap.Contains(extra));
                EXPECT_EQ(heap.GetPoolCount(), 3 - released);
                memset(extra, 0x5A, 1000);
                heap.Deallocate(extra);
            }
            EXPECT_TRUE(heap.CheckIntegrity());
        }
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    }
}

// Dozens of pools in both lists, released in a scattered order: every block left is found in
// its pool with its size, and a block of another heap is not, until the last pool is gone.
TEST_F(DynamicHeapAllocatorTest, EveryBlockOfManyPoolsIsFoundUntilItsPoolGoes)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 256, false, "TEST");
    DynamicHeapAllocator other(kPoolBlockSize, 0, false, "OTHER");
    void* foreign = other.Allocate(100, 16);
    std::vector<std::pair<void*, size_t>> blocks;
    // 200,000-byte blocks fill a main pool with five, so 40 make eight pools; the small ones
    // fill pools of their own list.
    for (int i = 0; i < 40; ++i)
        blocks.emplace_back(heap.Allocate(200000, 16), 200000);
    for (int i = 0; i < 20000; ++i)
        blocks.emplace_back(heap.Allocate(200, 16), 200);
    const int pools = heap.GetPoolCount();
    ASSERT_GE(pools, 10);
    for (size_t step = 0; !blocks.empty(); ++step)
    {
        const size_t at = (step * 7919) % blocks.size();
        ASSERT_NE(blocks[at].first, nullptr);
        heap.Deallocate(blocks[at].first);
        blocks[at] = blocks.back();
        blocks.pop_back();
        if (step % 997 != 0)
            continue;
        for (const auto& [p, size] : blocks)
        {
            ASSERT_TRUE(heap.Contains(p));
            ASSERT_GE(heap.GetPtrSize(p), size);
        }
        EXPECT_FALSE(heap.Contains(foreign));
    }
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    other.Deallocate(foreign);
}

TEST_F(DynamicHeapAllocatorTest, StatisticsFollowBlocksAndPeak)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 0, false, "TEST");
    void* pooled = heap.Allocate(1000, 16);
    void* large = heap.Allocate(kPoolBlockSize, 16);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), TlsfHeap::BlockSize(pooled) + kPoolBlockSize);
    EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kPoolBlockSize);
    EXPECT_EQ(heap.GetAllocatorOverhead(), 16u + 7u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 2);
    size_t peak = heap.GetAllocatedMemorySize();
    heap.Deallocate(large);
    EXPECT_EQ(heap.GetAllocatorOverhead(), 0u);
    EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), peak);
    heap.Deallocate(pooled);
}

TEST_F(DynamicHeapAllocatorTest, LargeAlignedBlockHasHeaderAndPaddingPattern)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 0, false, "TEST");
    for (size_t alignment : {16u, 64u, 4096u})
    {
        const size_t size = kPoolBlockSize / 2 + 3;
        auto* p = static_cast<unsigned char*>(heap.Allocate(size, alignment));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        uint64_t header;
        memcpy(&header, p - 8, 8);
        EXPECT_EQ(header >> 1, size);
        EXPECT_EQ(heap.GetPtrSize(p), size);
        if (header & 1)
        {
            uint32_t padding;
            memcpy(&padding, p - 12, 4);
            ASSERT_GE(padding, 8u);
            ASSERT_LT(padding, alignment);
            for (const unsigned char* b = p - 8 - padding; b < p - 12; ++b)
                EXPECT_EQ(*b, 0xAA);
        }
        else
        {
            EXPECT_EQ(alignment, 16u);
        }
        memset(p, 3, size);
        heap.Deallocate(p);
    }
}

TEST_F(DynamicHeapAllocatorTest, AlignmentsOfPoolAndLargeBlocks)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 1024, false, "TEST");
    std::vector<void*> blocks;
    for (size_t alignment : {16u, 32u, 64u, 256u, 4096u})
        for (size_t size : {1u, 100u, 1500u, 300000u})
        {
            void* p = heap.Allocate(size, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << size << " " << alignment;
            blocks.push_back(p);
        }
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : blocks)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST_F(DynamicHeapAllocatorTest, ReallocationGrowsInPlaceWhenNextBlockIsFree)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 0, false, "TEST");
    auto* p = static_cast<char*>(heap.Allocate(100, 16));
    strcpy(p, "kept");
    size_t before = heap.GetAllocatedMemorySize();
    auto* grown = static_cast<char*>(heap.Reallocate(p, 4000, 16));
    EXPECT_EQ(grown, p);
    EXPECT_STREQ(grown, "kept");
    EXPECT_EQ(heap.GetAllocatedMemorySize(), TlsfHeap::BlockSize(grown));
    EXPECT_GT(heap.GetAllocatedMemorySize(), before);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
    heap.Deallocate(grown);
}

// A locked heap runs the move as operations of its own, each under its lock.
TEST_F(DynamicHeapAllocatorTest, ReallocationMovesBetweenPoolAndLarge)
{
    for (bool locked : {false, true})
    {
        DynamicHeapAllocator heap(kPoolBlockSize, 0, locked, "TEST");
        auto* p = static_cast<unsigned char*>(heap.Allocate(1000, 16));
        for (int i = 0; i < 1000; ++i)
            p[i] = static_cast<unsigned char>(i);
        auto* large = static_cast<unsigned char*>(heap.Reallocate(p, 2 * kPoolBlockSize, 16));
        ASSERT_NE(large, nullptr);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(large[i], static_cast<unsigned char>(i));
        EXPECT_EQ(heap.GetPoolCount(), 0);
        auto* back = static_cast<unsigned char*>(heap.Reallocate(large, 500, 16));
        ASSERT_NE(back, nullptr);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(back[i], static_cast<unsigned char>(i));
        EXPECT_EQ(heap.GetPoolCount(), 1);
        EXPECT_EQ(heap.Reallocate(back, 0, 16), nullptr);
        EXPECT_EQ(heap.GetPoolCount(), 0);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
        EXPECT_EQ(heap.GetAllocatorOverhead(), 0u) << locked;
    }
}

TEST_F(DynamicHeapAllocatorTest, ForeignPointerIsDeclined)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 0, false, "TEST");
    DynamicHeapAllocator other(kPoolBlockSize, 0, false, "OTHER");
    void* p = other.Allocate(100, 16);
    void* large = other.Allocate(kPoolBlockSize, 16);
    EXPECT_FALSE(heap.Contains(p));
    EXPECT_FALSE(heap.TryDeallocate(p));
    EXPECT_FALSE(heap.TryDeallocate(large));
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    other.Deallocate(p);
    other.Deallocate(large);
}

TEST_F(DynamicHeapAllocatorTest, SizeOverflowIsAnErrorAndNull)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 0, false, "TEST");
    LogCapture log;
    EXPECT_EQ(heap.Allocate(SIZE_MAX - 20, 64), nullptr);
    EXPECT_EQ(log.Count("Size overflow in allocator."), 1u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

// A released block of 129-256 bytes is kept by its pool for the next request of its size, yet it
// leaves the statistics and the live count at once: the pool still goes back when nothing else
// is live in it.
TEST_F(DynamicHeapAllocatorTest, ReleasedBlockIsReusedAndCountsAsFree)
{
    for (bool locked : {false, true})
    {
        DynamicHeapAllocator heap(kPoolBlockSize, 1024, locked, "TEST");
        void* anchor = heap.Allocate(200, 16);
        void* p = heap.Allocate(200, 16);
        const size_t anchorSize = TlsfHeap::BlockSize(anchor);
        heap.Deallocate(p);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), anchorSize) << locked;
        EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
        EXPECT_TRUE(heap.CheckIntegrity());
        EXPECT_EQ(heap.Allocate(200, 16), p);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), anchorSize + TlsfHeap::BlockSize(p));
        EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), anchorSize + TlsfHeap::BlockSize(p));
        heap.Deallocate(p);
        heap.Deallocate(anchor);
        EXPECT_EQ(heap.GetPoolCount(), 0) << locked;
        EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    }
}

// The first pool's only room is a run of kept blocks: they are merged to serve a larger request
// before another pool is made.
TEST_F(DynamicHeapAllocatorTest, KeptBlocksServeALargerRequestBeforeANewPool)
{
    for (bool locked : {false, true})
    {
        const size_t poolBlockSize = 64 * 1024;
        DynamicHeapAllocator heap(poolBlockSize, 0, locked, "TEST");
        std::vector<void*> blocks;
        while (heap.GetPoolCount() < 2)
            blocks.push_back(heap.Allocate(200, 16));
        heap.Deallocate(blocks.back());
        blocks.pop_back();
        ASSERT_EQ(heap.GetPoolCount(), 1);
        for (uint32_t i = 0; i < TlsfHeap::kQuickListBound; ++i)
            heap.Deallocate(blocks[i]);
        void* larger = heap.Allocate(5000, 16);
        EXPECT_EQ(larger, blocks[0]) << locked;
        EXPECT_EQ(heap.GetPoolCount(), 1);
        EXPECT_TRUE(heap.CheckIntegrity());
        heap.Deallocate(larger);
        for (size_t i = TlsfHeap::kQuickListBound; i < blocks.size(); ++i)
            heap.Deallocate(blocks[i]);
        EXPECT_EQ(heap.GetPoolCount(), 0);
        EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    }
}

TEST_F(DynamicHeapAllocatorTest, LockedHeapServesTwoThreads)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 1024, true, "TEST");
    auto work = [&heap](int seed) {
        std::vector<void*> blocks;
        for (int i = 0; i < 20000; ++i)
        {
            size_t size = size_t(16 + (i * 7919 + seed) % 5000);
            void* p = heap.Allocate(size, 16);
            memset(p, seed, size);
            blocks.push_back(p);
            if (i % 3 == 0)
            {
                heap.Deallocate(blocks.front());
                blocks.erase(blocks.begin());
            }
            if (blocks.size() > 200)
            {
                heap.Deallocate(blocks.back());
                blocks.pop_back();
            }
        }
        for (void* p : blocks)
            heap.Deallocate(p);
    };
    std::thread a(work, 1), b(work, 2);
    a.join();
    b.join();
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

// More threads than cores allocate at once, so most allocations find the lock held and are
// served by another thread (some while that thread is preempted): every block goes to exactly
// one caller, whatever path served it. Each block carries its own stamp in every word, checked
// when it is freed; a block handed to two callers would carry the stamp of the later one.
TEST_F(DynamicHeapAllocatorTest, ContendedAllocationsGiveEveryBlockToOneCaller)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 1024, true, "TEST");
    const int kThreads = 6;
    const int kSteps = 6000;
    const size_t kLive = 64;
    std::atomic<int> corrupted{0};
    std::atomic<int> refused{0};
    auto work = [&](int t) {
        struct Block
        {
            uint64_t* p;
            size_t words;
            uint64_t stamp;
        };
        std::vector<Block> live(kLive, Block{nullptr, 0, 0});
        for (int step = 0; step < kSteps; ++step)
        {
            Block& slot = live[size_t(step * 7 + t) % kLive];
            if (slot.p != nullptr)
            {
                for (size_t w = 0; w < slot.words; ++w)
                {
                    if (slot.p[w] != slot.stamp)
                    {
                        corrupted.fetch_add(1);
                        break;
                    }
                }
                heap.Deallocate(slot.p);
            }
            // Mostly the small list; now and then the main list and a block too large for a pool.
            size_t size = 129 + size_t(step * 31 + t * 17) % 128;
            if (step % 97 == 5)
                size = 3000;
            if (step % 991 == 13)
                size = kPoolBlockSize / 2;
            slot.p = static_cast<uint64_t*>(heap.Allocate(size, 16));
            if (slot.p == nullptr)
            {
                refused.fetch_add(1);
                continue;
            }
            slot.words = size / sizeof(uint64_t);
            slot.stamp = (uint64_t(t) << 32) | uint64_t(step);
            for (size_t w = 0; w < slot.words; ++w)
                slot.p[w] = slot.stamp;
        }
        for (const Block& block : live)
            heap.Deallocate(block.p);
    };
    RunOnThreads(kThreads, work);
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetAllocatorOverhead(), 0u);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

// Threads free what their neighbours allocated, so releases keep meeting a lock another thread
// holds: every block still reads as written until it is freed, and once all calls have returned
// nothing is left queued, counted or reserved.
TEST_F(DynamicHeapAllocatorTest, LockedHeapReleasesBlocksOfOtherThreads)
{
    DynamicHeapAllocator heap(kPoolBlockSize, 1024, true, "TEST");
    const int kThreads = 4;
    const int kRounds = 40;
    const size_t kBlocks = 300;
    struct Block
    {
        unsigned char* p;
        size_t size;
    };
    std::vector<Block> slots[kThreads];
    std::barrier sync(kThreads);
    std::atomic<int> corrupted{0};
    auto work = [&](int t) {
        for (int round = 0; round < kRounds; ++round)
        {
            for (size_t i = 0; i < kBlocks; ++i)
            {
                // Mostly the small list, some of the main list and now and then a large block.
                size_t size = 129 + (i * 7919 + size_t(round) * 31 + size_t(t)) % 900;
                if (i % 50 == 7)
                    size = 2000 + i;
                if (i % 150 == 11)
                    size = kPoolBlockSize / 2;
                auto* p = static_cast<unsigned char*>(heap.Allocate(size, 16));
                memset(p, t + 1, size);
                slots[t].push_back({p, size});
            }
            sync.arrive_and_wait();
            std::vector<Block>& neighbour = slots[(t + 1) % kThreads];
            for (const Block& block : neighbour)
            {
                const int stamp = (t + 1) % kThreads + 1;
                if (block.p[0] != stamp || block.p[block.size - 1] != stamp)
                    corrupted.fetch_add(1);
                heap.Deallocate(block.p);
            }
            neighbour.clear();
            sync.arrive_and_wait();
        }
    };
    RunOnThreads(kThreads, work);
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_TRUE(heap.CheckIntegrity());
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
    EXPECT_EQ(heap.GetAllocatorOverhead(), 0u);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_GT(heap.GetPeakAllocatedMemorySize(), 0u);
}

#if !TOVAN_SYSTEM_ALLOCATOR
// Address-space limits and the sanitizers' shadow memory do not mix.
TEST_F(DynamicHeapAllocatorTest, RefusedPoolIsHalvedAndRefusedPoolsFallToLargeBlocks)
{
    ChildResult result = RunInChild([] {
        LimitAddressSpace(size_t(48) << 20);

        // 64 MB is refused, 32 MB fits.
        DynamicHeapAllocator heap(size_t(64) << 20, 0, false, "TEST");
        void* p = heap.Allocate(1 << 20, 16);
        if (p == nullptr || heap.GetPoolCount() != 1 || heap.GetReservedMemorySize() != (size_t(32) << 20))
            return 1;
        heap.Deallocate(p);
        // Twice the request no longer fits below any pool the system grants: a large block.
        DynamicHeapAllocator greedy(size_t(256) << 20, 0, false, "TEST");
        void* q = greedy.Allocate(size_t(20) << 20, 16);
        if (q == nullptr || greedy.GetPoolCount() != 0 || greedy.GetReservedMemorySize() != (size_t(20) << 20))
            return 2;
        greedy.Deallocate(q);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

namespace
{
DynamicHeapAllocator* s_ReportingHeap = nullptr;
int s_Reports = 0;

// A receiver of reports that allocates, as the log does, from the heap that reports.
void AllocatingReceiver(FailureReportKind, const char*, const char*, int32_t)
{
    ++s_Reports;
    void* p = s_ReportingHeap->Allocate(200, 16);
    s_ReportingHeap->Deallocate(p);
}
}

// The reports of a refused large block are given without the heap's lock held, so a receiver
// may allocate from that heap.
TEST_F(DynamicHeapAllocatorTest, RefusedLargeBlockReportsToAReceiverThatAllocates)
{
    ChildResult result = RunInChild([] {
        // A wait for a lock that its own thread holds ends the child instead of the test run.
        alarm(10);
        LimitAddressSpace(size_t(48) << 20);
        DynamicHeapAllocator heap(kPoolBlockSize, 0, true, "TEST");
        s_ReportingHeap = &heap;
        SetFailureReportFunction(&AllocatingReceiver);
        void* p = heap.Allocate(size_t(256) << 20, 16);
        SetFailureReportFunction(nullptr);
        if (p != nullptr || s_Reports != 5)
            return 1;
        return heap.GetAllocatedMemorySize() == 0 && heap.GetPoolCount() == 0 ? 0 : 2;
    });
    EXPECT_EQ(result.signal, 0) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
#endif
