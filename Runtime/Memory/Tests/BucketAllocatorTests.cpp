/*
 * Exercises an allocator that serves small requests from fixed-size buckets and declines the rest
 * with null. Here each instance has eight buckets in 16-byte steps, so elements measure 16 to 128
 * bytes; the last two constructor arguments set the size of a large block and how many may be
 * reserved. Buckets take whole chunks out of these large blocks, which is why the tests count
 * chunks to predict exhaustion. The last test runs several threads on one instance and looks for
 * blocks handed out twice.
 */
#include "Runtime/Memory/BucketAllocator.h"
#include "Runtime/Threads/FailureReport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
const int32_t kPlayerLargeBlock = 4194304;

struct BucketCase
{
    size_t size;
    size_t alignment;
    int32_t bucket; // -1: declined
};

// A size rounds up to the next multiple of 16, and zero counts as the smallest size: 100 bytes go
// to bucket 6, whose elements hold 16 * 7 = 112. An alignment above 16 is declined even when the
// size would fit, as with 16 bytes aligned to 32.
TEST(BucketAllocator, RoutesSizesToBuckets)
{
    BucketAllocator allocator("ALLOC_BUCKET", 16, 8, kPlayerLargeBlock, 1);
    const BucketCase cases[] = {
        {0, 16, 0}, {1, 16, 0}, {16, 16, 0}, {17, 16, 1}, {32, 8, 1}, {100, 16, 6}, {128, 16, 7},
        {129, 16, -1}, {16, 32, -1}, {128, 64, -1},
    };
    for (const BucketCase& c : cases)
    {
        void* p = allocator.Allocate(c.size, c.alignment);
        if (c.bucket < 0)
        {
            EXPECT_EQ(p, nullptr) << c.size << " bytes aligned " << c.alignment;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(allocator.GetBucketIndexForSize(c.size), c.bucket);
        EXPECT_EQ(allocator.GetPtrSize(p), size_t(16 * (c.bucket + 1))) << c.size;
        EXPECT_TRUE(allocator.Contains(p));
        EXPECT_TRUE(allocator.TryDeallocate(p));
    }
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocator, ElementsAreAlignedAndClearOfChunkHeaders)
{
    BucketAllocator allocator("ALLOC_BUCKET", 16, 8, kPlayerLargeBlock, 1);
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; ++i)
    {
        void* p = allocator.Allocate(size_t(1 + i % 128), 16);
        ASSERT_NE(p, nullptr);
        uintptr_t address = reinterpret_cast<uintptr_t>(p);
        EXPECT_EQ(address % 16, 0u);
        // Chunks start at multiples of kChunkSize, so the remainder is the element's offset within
        // its chunk; a smaller one than the header size would overlap the header.
        EXPECT_GE(address % BucketAllocator::kChunkSize, BucketAllocator::kChunkHeaderSize);
        blocks.push_back(p);
    }
    for (void* p : blocks)
        allocator.Deallocate(p);
}

TEST(BucketAllocator, ReallocateKeepsBlockWhileItFits)
{
    BucketAllocator allocator("ALLOC_BUCKET", 16, 8, kPlayerLargeBlock, 1);
    char* p = static_cast<char*>(allocator.Allocate(20, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(allocator.GetPtrSize(p), 32u);
    memset(p, 7, 20);
    // Both 20 and 30 bytes fit the 32-byte element, so the block stays where it is; 100 bytes need
    // a 112-byte one and force a move with a copy.
    EXPECT_EQ(allocator.Reallocate(p, 30, 16), p);

    char* moved = static_cast<char*>(allocator.Reallocate(p, 100, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, p);
    EXPECT_EQ(allocator.GetPtrSize(moved), 112u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(moved[i], 7);
    // Too large for any bucket: null, and the old block stays valid.
    EXPECT_EQ(allocator.Reallocate(moved, 200, 16), nullptr);
    EXPECT_EQ(allocator.GetPtrSize(moved), 112u);
    // Size zero releases the block and returns null, unlike the null above, which left it valid.
    // The zero total also shows that the earlier move released the 32-byte element.
    EXPECT_EQ(allocator.Reallocate(moved, 0, 16), nullptr);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}

TEST(BucketAllocator, ForeignPointersAreNotClaimed)
{
    BucketAllocator allocator("ALLOC_BUCKET", 16, 8, kPlayerLargeBlock, 1);
    int onStack = 0;
    std::vector<char> heap(64);
    for (const void* p : {static_cast<const void*>(&onStack), static_cast<const void*>(heap.data())})
    {
        EXPECT_FALSE(allocator.Contains(p));
        EXPECT_EQ(allocator.GetPtrSize(p), 0u);
        // False tells the caller that the pointer belongs to someone else and was left alone.
        EXPECT_FALSE(allocator.TryDeallocate(const_cast<void*>(p)));
    }
}

// An address inside the large block but in a chunk no bucket was given is no element: it is
// claimed (nobody else owns it) but never released into a bucket, and has no size.
TEST(BucketAllocator, AddressInAChunkNotHandedOutIsNoElement)
{
    BucketAllocator allocator("ALLOC_BUCKET", 16, 8, kPlayerLargeBlock, 1);
    void* element = allocator.Allocate(16, 16);
    ASSERT_NE(element, nullptr);
    // One allocation has given out a single chunk, so an address eight chunks further on lies in
    // the same large block but in a chunk without a bucket.
    void* unused = static_cast<char*>(element) + 8 * BucketAllocator::kChunkSize;
    memset(unused, 0, 64); // a chunk header of 0 never names a bucket either way

    FailureReportKind reported = FailureReportKind::kConsole;
    // The report function is a plain function pointer, so the lambda cannot capture the local and
    // reaches it through this static.
    static FailureReportKind* s_Reported;
    s_Reported = &reported;
    FailureReportFunction previous = SetFailureReportFunction([](FailureReportKind kind, const char*, const char*, int32_t) { *s_Reported = kind; });
    EXPECT_TRUE(allocator.Contains(unused));
    EXPECT_EQ(allocator.GetPtrSize(unused), 0u);
    EXPECT_TRUE(allocator.TryDeallocate(unused));
    SetFailureReportFunction(previous);
    EXPECT_EQ(reported, FailureReportKind::kAssertion);
    // Only the real 16-byte element still counts: the rejected release must not lower the total.
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 16u);
    allocator.Deallocate(element);
}

// The peak is the most bytes in use at any moment, also when the thread's element lists refill
// from and drain into the shared stacks on the way (runs of 32, drained past 64).
TEST(BucketAllocator, PeakIsTheHighestUseAcrossRefillsAndDrains)
{
    struct Step
    {
        int allocate;  // elements of 32 bytes taken (> 0) or released, newest first (< 0)
        size_t peakElements;
    };
    // The live count runs 1, 101, 21, 71, 131, 0, 5. The step of 50 stays below the old peak of
    // 101, the step of 60 raises it to 131, and later releases never lower it.
    const Step steps[] = {{1, 1}, {100, 101}, {-80, 101}, {50, 101}, {60, 131}, {-131, 131}, {5, 131}};
    BucketAllocator allocator("ALLOC_BUCKET", 16, 8, kPlayerLargeBlock, 1);
    std::vector<void*> live;
    for (const Step& step : steps)
    {
        for (int i = 0; i < step.allocate; ++i)
            live.push_back(allocator.Allocate(32, 16));
        for (int i = 0; i < -step.allocate; ++i)
        {
            allocator.Deallocate(live.back());
            live.pop_back();
        }
        EXPECT_EQ(allocator.GetAllocatedMemorySize(), 32 * live.size()) << "after " << step.allocate;
        EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), 32 * step.peakElements) << "after " << step.allocate;
    }
    for (void* p : live)
        allocator.Deallocate(p);
}

// A small large block runs out quickly: 262,144 bytes give 14 chunks.
TEST(BucketAllocator, ExhaustedBucketDeclinesWhileOthersKeepTheirElements)
{
    const int32_t largeBlock = 262144;
    BucketAllocator allocator("small", 16, 8, largeBlock, 1);
    void* small = allocator.Allocate(16, 16); // bucket 0 takes its chunk first
    ASSERT_NE(small, nullptr);

    std::vector<void*> large;
    while (void* p = allocator.Allocate(128, 16))
        large.push_back(p);
    const size_t perChunk = (BucketAllocator::kChunkSize - BucketAllocator::kChunkHeaderSize) / 128;
    // Bucket 0 holds one of the 14 chunks, which leaves 13 for the 128-byte elements.
    EXPECT_EQ(large.size(), perChunk * 13);
    EXPECT_EQ(allocator.GetReservedMemorySize(), size_t(largeBlock));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 16 + 128 * large.size());
    EXPECT_EQ(allocator.GetPeakAllocatedMemorySize(), allocator.GetAllocatedMemorySize());

    EXPECT_EQ(allocator.Allocate(64, 16), nullptr) << "no chunk left for a new bucket";
    EXPECT_NE(allocator.Allocate(16, 16), nullptr) << "bucket 0 still has elements of its chunk";

    // A released element is served again; the bucket does not grow any more.
    allocator.Deallocate(large.back());
    EXPECT_EQ(allocator.Allocate(128, 16), large.back());
    EXPECT_EQ(allocator.Allocate(128, 16), nullptr);
}

TEST(BucketAllocator, AddsLargeBlocksUpToTheMaximum)
{
    BucketAllocator allocator("two blocks", 16, 8, 262144, 2);
    size_t count = 0;
    while (allocator.Allocate(128, 16) != nullptr)
        ++count;
    const size_t perChunk = (BucketAllocator::kChunkSize - BucketAllocator::kChunkHeaderSize) / 128;
    // No other bucket takes a chunk here, so the 128-byte elements get all 14 chunks of both large
    // blocks.
    EXPECT_EQ(count, perChunk * 14 * 2);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 2 * 262144u);
}

TEST(BucketAllocator, WithoutLargeBlockEveryRequestIsDeclined)
{
    BucketAllocator allocator("none", 16, 8, kPlayerLargeBlock, 0);
    EXPECT_EQ(allocator.Allocate(16, 16), nullptr);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
}

// Each thread stamps its blocks with its id and a serial number and checks the stamp before it
// frees them: a block handed out twice is overwritten by its second owner.
TEST(BucketAllocator, ConcurrentThreadsNeverShareABlock)
{
    BucketAllocator allocator("ALLOC_BUCKET", 16, 8, kPlayerLargeBlock, 1);
    const int kThreads = 4;
    const int kOperations = 400000;
    const size_t kWindow = 64;
    std::atomic<int> corrupted{0};

    auto work = [&](uint32_t id) {
        std::mt19937 random(id);
        struct Live
        {
            uint32_t* p;
            size_t words;
            uint32_t stamp;
        };
        std::vector<Live> live;
        uint32_t serial = 0;
        for (int i = 0; i < kOperations; ++i)
        {
            // An empty window forces an allocation, which also keeps the modulo below from
            // dividing by zero; a full one forces a release.
            if (live.size() < kWindow && (live.empty() || random() % 2 == 0))
            {
                // Sizes run from 16 to 128 bytes, so every request fits a bucket.
                size_t size = 16 + random() % 113;
                uint32_t* p = static_cast<uint32_t*>(allocator.Allocate(size, 16));
                if (p == nullptr)
                    continue;
                // The id fills the top byte and the serial the low 24 bits. At most 400,000
                // serials are used per thread, far below 2^24, so no two blocks share a stamp.
                uint32_t stamp = (id << 24) | (++serial & 0xFFFFFF);
                size_t words = size / 4;
                for (size_t w = 0; w < words; ++w)
                    p[w] = stamp;
                live.push_back({p, words, stamp});
            }
            else
            {
                size_t pick = random() % live.size();
                Live block = live[pick];
                // The last entry fills the gap, so blocks leave in random order without shifting
                // the list.
                live[pick] = live.back();
                live.pop_back();
                for (size_t w = 0; w < block.words; ++w)
                {
                    if (block.p[w] != block.stamp)
                    {
                        corrupted.fetch_add(1);
                        // One mismatch is enough: a damaged block counts once, however many words
                        // differ.
                        break;
                    }
                }
                allocator.Deallocate(block.p);
            }
        }
        for (const Live& block : live)
            allocator.Deallocate(block.p);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, uint32_t(t + 1));
    // Every worker must have finished before the totals are read, since each releases its
    // remaining blocks at its end.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
}
}
