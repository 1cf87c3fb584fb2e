/*
 * Checks ThreadsafeLinearAllocator through its return values, its size counters and the messages
 * it logs. The cases go from single frees and ageing over frames to full blocks, overflow,
 * reallocation and several threads at once. Block sizes are chosen per test: large where one block
 * is enough, small where blocks have to fill and be reused.
 */
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
// These repeat the allocator's log texts and must change together with them.
const char kDoubleFree[] = "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!";
const char kOldAllocations[] = "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
const char kRemaining[] = "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance";

TEST(ThreadsafeLinearAllocator, SecondFreeIsReportedAndIgnored)
{
    ThreadsafeLinearAllocator allocator(1048576, 64, "ALLOC_TEMP_JOB");
    void* p = allocator.Allocate(100, 16);
    ASSERT_NE(p, nullptr);
    // The size reported is the 100 bytes asked for, not the 131 (100 + 16 + 15) taken from the
    // block.
    EXPECT_EQ(allocator.GetPtrSize(p), 100u);
    LogCapture log;
    allocator.Deallocate(p);
    EXPECT_EQ(log.Entries().size(), 0u);
    // The first free changed the tag in the header, so this one finds no live tag, logs an error
    // and leaves the counters alone.
    allocator.Deallocate(p);
    ASSERT_EQ(log.Count(kDoubleFree), 1u);
    EXPECT_EQ(log.Entries()[0].mode, kLogError);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, WarnsOnTheFourthFrameAnAllocationStaysAlive)
{
    ThreadsafeLinearAllocator allocator(1048576, 64, "ALLOC_TEMP_JOB");
    void* old = allocator.Allocate(32, 16);
    LogCapture log;
    // old is counted in the frame slot that was current when it was made. Three steps move to
    // other slots; the fourth comes back and finds it still counted. young is made in the slot
    // before that, so it causes no second warning.
    for (int frame = 1; frame <= 3; ++frame)
    {
        allocator.FrameMaintenance(false);
        EXPECT_FALSE(log.Contains(kOldAllocations)) << "frame " << frame;
    }
    void* young = allocator.Allocate(32, 16);
    allocator.FrameMaintenance(false);
    ASSERT_EQ(log.Count(kOldAllocations), 1u);
    EXPECT_EQ(log.Entries()[0].mode, kLogScriptingWarning);

    // Freed within its four frames, an allocation is not reported.
    allocator.Deallocate(young);
    log.Clear();
    for (int frame = 0; frame < 4; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_FALSE(log.Contains(kOldAllocations));

    // Here old is reported whatever its age, because its block still has a live allocation.
    allocator.FrameMaintenance(true);
    EXPECT_EQ(log.Count(kRemaining), 1u);
    allocator.Deallocate(old);
    log.Clear();
    allocator.FrameMaintenance(true);
    EXPECT_FALSE(log.Contains(kRemaining));
}

// Data held until its reader takes it (a message the game has not read) may outlive any number
// of frames; only what is left at shutdown is reported.
TEST(ThreadsafeLinearAllocator, HeldUntilFreedAllocationsAreReportedOnlyAtShutdown)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "Held", LinearAllocationLifetime::kUntilFreed);
    void* held = allocator.Allocate(32, 16);
    LogCapture log;
    // Eight steps go round the frame slots twice, and kUntilFreed suppresses the age warning both
    // times.
    for (int frame = 0; frame < 8; ++frame)
        allocator.FrameMaintenance(false);
    EXPECT_FALSE(log.Contains(kOldAllocations));
    allocator.FrameMaintenance(true);
    EXPECT_EQ(log.Count(kRemaining), 1u);
    allocator.Deallocate(held);
}

TEST(ThreadsafeLinearAllocator, FullBlocksOverflowAndEmptiedBlocksAreReused)
{
    const int32_t blockSize = 4096;
    ThreadsafeLinearAllocator allocator(blockSize, 2, "small");
    EXPECT_EQ(allocator.GetReservedMemorySize(), size_t(blockSize));

    // Each request consumes 1000 + 16 + 15 bytes: three fit in a block.
    std::vector<void*> live;
    // Three requests use 3093 bytes, and a fourth would reach 4124, past the block's 4096. Six
    // therefore fill both permitted blocks.
    for (int i = 0; i < 6; ++i)
        live.push_back(allocator.Allocate(1000, 16));
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 2u * blockSize);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 6u * 1031);
    for (void* p : live)
        EXPECT_TRUE(allocator.Contains(p));

    // Neither block has room or is empty, and the limit of two is reached, so this request
    // overflows. The size counters cover blocks only and do not change.
    void* spilled = allocator.Allocate(1000, 16);
    ASSERT_NE(spilled, nullptr);
    memset(spilled, 5, 1000);
    EXPECT_EQ(allocator.GetBlockCount(), 2);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 6u * 1031);

    // Too large for any block: overflow at once.
    void* huge = allocator.Allocate(size_t(blockSize) - 16 - 15, 16);
    // This request would consume exactly 4096 bytes, and only requests that consume less than the
    // block size are placed in a block.
    ASSERT_NE(huge, nullptr);

    LogCapture log;
    allocator.Deallocate(spilled);
    allocator.Deallocate(huge);
    // Emptying the first block makes it current again.
    for (int i = 0; i < 3; ++i)
        allocator.Deallocate(live[size_t(i)]);
    // The third free took the first block's live count to zero while no block was current, which
    // reset its used bytes. The next allocation starts at offset 0 and gets the address of
    // live[0].
    void* reused = allocator.Allocate(1000, 16);
    EXPECT_EQ(reused, live[0]);
    allocator.Deallocate(reused);
    for (int i = 3; i < 6; ++i)
        allocator.Deallocate(live[size_t(i)]);
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsBlocksThatAreLargeEnough)
{
    ThreadsafeLinearAllocator allocator(65536, 4, "ALLOC_TEMP_JOB");
    char* p = static_cast<char*>(allocator.Allocate(64, 16));
    memset(p, 9, 64);
    // Shrinking keeps the pointer and also the recorded size of 64.
    EXPECT_EQ(allocator.Reallocate(p, 32, 16), p);
    char* grown = static_cast<char*>(allocator.Reallocate(p, 500, 16));
    EXPECT_NE(grown, p);
    EXPECT_EQ(grown[63], 9);
    // 500 bytes are enough for 100, so only the alignment can force a move here. A move copies 100
    // bytes, the smaller size, which includes byte 63.
    char* aligned = static_cast<char*>(allocator.Reallocate(grown, 100, 256));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    EXPECT_EQ(aligned[63], 9);
    LogCapture log;
    allocator.Deallocate(aligned);
    allocator.Deallocate(p); // already released by the first move
    EXPECT_EQ(log.Count(kDoubleFree), 1u);
}

// Threads share small blocks so that blocks fill, switch and get recycled all the time; every
// allocation is stamped and checked before it is freed.
TEST(ThreadsafeLinearAllocator, ConcurrentAllocationsNeverOverlap)
{
    ThreadsafeLinearAllocator allocator(8192, 8, "ALLOC_TEMP_JOB");
    const int kThreads = 3;
    const int kOperations = 200000;
    std::atomic<int> corrupted{0};

    auto work = [&](uint8_t id) {
        // Seeding with the id fixes each thread's random sequence; the interleaving still differs
        // between runs.
        std::mt19937 random(id);
        struct Live
        {
            uint8_t* p;
            size_t size;
            uint8_t stamp;
        };
        std::vector<Live> live;
        for (int i = 0; i < kOperations; ++i)
        {
            if (live.size() < 16 && (live.empty() || random() % 2 == 0))
            {
                size_t size = 1 + random() % 600;
                uint8_t* p = static_cast<uint8_t*>(allocator.Allocate(size, 16));
                // The stamp varies with thread and step, so bytes written by another allocation
                // usually differ from it.
                uint8_t stamp = uint8_t(id * 37 + i);
                memset(p, stamp, size);
                live.push_back({p, size, stamp});
            }
            else
            {
                size_t pick = random() % live.size();
                Live block = live[pick];
                live[pick] = live.back();
                live.pop_back();
                for (size_t b = 0; b < block.size; ++b)
                {
                    if (block.p[b] != block.stamp)
                    {
                        // A damaged allocation is counted once, at its first wrong byte.
                        corrupted.fetch_add(1);
                        break;
                    }
                }
                allocator.Deallocate(block.p);
            }
        }
        for (const Live& block : live)
            allocator.Deallocate(block.p);
    };

    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, uint8_t(t + 1));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_FALSE(log.Contains(kDoubleFree));
    // A block whose live count had not returned to zero would still add its used bytes here.
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}
}
