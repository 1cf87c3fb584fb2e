/*
 * Exercises an allocator family that routes each request to a bucket, a main-thread heap or a
 * locked thread heap by size, alignment and calling thread. Main-heap blocks freed on a worker are
 * queued until the main thread drains them through an allocation, FrameMaintenance or
 * ThreadCleanup. Workers are joined before the main thread reads the counters, so those checks do
 * not race.
 */
#include "Runtime/Memory/DualThreadAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Threads/ThreadId.h"
#include <gtest/gtest.h>
#include <cstring>
#include <thread>

namespace
{
// A stand-in for the bucket allocator: fixed 128-byte slots in one array.
class SlotBucket : public BaseAllocator
{
public:
    static const int kSlots = 8;
    SlotBucket() : BaseAllocator("TEST_BUCKET") {}

    // Takes the first free slot and ignores the alignment, which holds up to 16 because slots
    // start at multiples of 128 in a 16-aligned array. The size is not checked either, so callers
    // must ask for at most 128 bytes.
    void* Allocate(size_t size, size_t) override
    {
        for (int i = 0; i < kSlots; ++i)
            if (!m_Used[i])
            {
                m_Used[i] = true;
                m_Sizes[i] = size;
                return m_Slots[i];
            }
        // Null when all slots are taken is what sends the family on to a heap.
        return nullptr;
    }
    // Resizes in place or returns null with the block untouched, leaving the caller to move it.
    void* Reallocate(void* p, size_t size, size_t) override
    {
        if (size > 64)  // pretend larger sizes need another bucket
            return nullptr;
        m_Sizes[Index(p)] = size;
        return p;
    }
    void Deallocate(void* p) override { m_Used[Index(p)] = false; }
    bool Contains(const void* p) const override
    {
        return p >= static_cast<const void*>(m_Slots) && p < static_cast<const void*>(m_Slots + kSlots);
    }
    size_t GetPtrSize(const void* p) const override { return m_Sizes[Index(p)]; }
    int UsedSlots() const
    {
        int n = 0;
        for (bool used : m_Used)
            n += used;
        return n;
    }

private:
    // Division maps an address inside a slot to that slot: offset 300 gives 2. The pointer must
    // lie in the array, since nothing is checked here.
    int Index(const void* p) const { return int((static_cast<const char*>(p) - m_Slots[0]) / 128); }
    alignas(16) char m_Slots[kSlots][128];
    bool m_Used[kSlots] = {};
    size_t m_Sizes[kSlots] = {};
};

class DualThreadAllocatorTest : public ::testing::Test
{
protected:
    // Routing depends on which thread is the main one, so the thread running the test is
    // registered before any allocation.
    void SetUp() override { SetMainThreadId(); }
    // Destroys the queue of blocks released by other threads.
    void TearDown() override { m_Family.FrameMaintenance(true); }

    template<class F>
    static void OnWorker(F f)
    {
        // Joining before returning lets callers use locals captured by reference and read results
        // without further synchronization.
        std::thread worker(f);
        worker.join();
    }

    // Unlocked, unlike the thread heap below, so a worker must not release into it directly; its
    // frees are queued instead.
    DynamicHeapAllocator m_Main{1 << 20, 1024, false, "TEST_MAIN"};
    DynamicHeapAllocator m_Thread{1 << 20, 1024, true, "TEST_THREAD"};
    SlotBucket m_Bucket;
    // Declared last because it holds pointers to the three allocators above: it is built after
    // them and destroyed before them.
    DualThreadAllocator m_Family{"TEST", &m_Bucket, &m_Main, &m_Thread};
};
}

TEST_F(DualThreadAllocatorTest, RoutesBySizeAlignmentAndThread)
{
    struct Case { size_t size; size_t alignment; BaseAllocator* owner; };
    // 128 and 129 bytes sit on either side of the bucket's limit, and 100 bytes at alignment 32
    // shows that alignment alone also rules the bucket out.
    const Case cases[] = {
        {100, 16, &m_Bucket},
        {128, 16, &m_Bucket},
        {129, 16, &m_Main},
        {100, 32, &m_Main},
        {200, 16, &m_Main},
        {2000, 16, &m_Main},
    };
    for (const Case& c : cases)
    {
        void* p = m_Family.Allocate(c.size, c.alignment);
        EXPECT_TRUE(c.owner->Contains(p)) << c.size << " " << c.alignment;
        EXPECT_TRUE(m_Family.Contains(p));
        m_Family.Deallocate(p);
    }
    void* fromWorker = nullptr;
    // The same 2000 bytes went to the main heap above; only the calling thread differs.
    OnWorker([&] { fromWorker = m_Family.Allocate(2000, 16); });
    EXPECT_TRUE(m_Thread.Contains(fromWorker));
    // The main thread may release a thread-member block directly.
    EXPECT_TRUE(m_Family.TryDeallocate(fromWorker));
    EXPECT_EQ(m_Thread.GetAllocatedMemorySize(), 0u);
}

TEST_F(DualThreadAllocatorTest, FullBucketFallsThroughToHeap)
{
    void* slots[SlotBucket::kSlots];
    for (void*& p : slots)
        p = m_Family.Allocate(64, 16);
    // The eight slots are taken, so this ninth request, though small enough for the bucket, must
    // come from the main heap.
    void* p = m_Family.Allocate(64, 16);
    EXPECT_TRUE(m_Main.Contains(p));
    m_Family.Deallocate(p);
    for (void* s : slots)
        m_Family.Deallocate(s);
    EXPECT_EQ(m_Bucket.UsedSlots(), 0);
}

TEST_F(DualThreadAllocatorTest, MainBlockFreedByWorkerWaitsForMainThread)
{
    void* a = m_Family.Allocate(2000, 16);
    void* b = m_Family.Allocate(3000, 16);
    const size_t allocated = m_Main.GetAllocatedMemorySize();
    OnWorker([&] {
        // True means the family accepted the block, although it is only queued at this point.
        EXPECT_TRUE(m_Family.TryDeallocate(a));
        m_Family.Deallocate(b);
    });
    EXPECT_EQ(m_Family.GetDelayedFreeCount(), 2u);
    // Queued blocks still count as allocated, and the heap still owns them.
    EXPECT_EQ(m_Main.GetAllocatedMemorySize(), allocated);
    EXPECT_TRUE(m_Main.Contains(a));

    // The next main-thread allocation from the family releases them first.
    void* c = m_Family.Allocate(2000, 16);
    EXPECT_EQ(m_Family.GetDelayedFreeCount(), 0u);
    m_Family.Deallocate(c);
    // Reaching zero shows that a and b were really released, not just dropped from the queue.
    EXPECT_EQ(m_Main.GetAllocatedMemorySize(), 0u);

    void* d = m_Family.Allocate(2000, 16);
    OnWorker([&] { m_Family.Deallocate(d); });
    EXPECT_GT(m_Main.GetAllocatedMemorySize(), 0u);
    // Maintenance without the shutdown flag is enough to drain the queue.
    m_Family.FrameMaintenance(false);
    EXPECT_EQ(m_Main.GetAllocatedMemorySize(), 0u);
    // The queue's own array belongs to the thread member until shutdown maintenance.
    m_Family.FrameMaintenance(true);
    EXPECT_EQ(m_Family.GetAllocatedMemorySize(), 0u);
}

TEST_F(DualThreadAllocatorTest, ManyDelayedFreesGrowTheQueue)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 300; ++i)
        blocks.push_back(m_Family.Allocate(500, 16));
    OnWorker([&] {
        for (void* p : blocks)
            m_Family.Deallocate(p);
    });
    EXPECT_EQ(m_Family.GetDelayedFreeCount(), 300u);
    // Called on the main thread, this drains the queue as well; the thread heap then reads zero,
    // so the queue's array is gone too.
    m_Family.ThreadCleanup();
    EXPECT_EQ(m_Family.GetDelayedFreeCount(), 0u);
    EXPECT_EQ(m_Main.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(m_Thread.GetAllocatedMemorySize(), 0u);
}

TEST_F(DualThreadAllocatorTest, ReallocationAcrossBucketAndMembers)
{
    // Bucket block resized in its bucket, then moved out when it outgrows it.
    auto* p = static_cast<char*>(m_Family.Allocate(32, 16));
    strcpy(p, "bucket");
    // 60 is within the 64 bytes the test bucket resizes in place, so the pointer must not change.
    EXPECT_EQ(m_Family.Reallocate(p, 60, 16), p);
    // 200 bytes is more than a slot holds: the text must be copied to the main heap and the slot
    // freed.
    auto* moved = static_cast<char*>(m_Family.Reallocate(p, 200, 16));
    EXPECT_NE(moved, p);
    EXPECT_TRUE(m_Main.Contains(moved));
    EXPECT_STREQ(moved, "bucket");
    EXPECT_EQ(m_Bucket.UsedSlots(), 0);

    // A main-member block reallocated on a worker moves to the thread member; the old block
    // waits for the main thread.
    char* onWorker = nullptr;
    OnWorker([&] { onWorker = static_cast<char*>(m_Family.Reallocate(moved, 5000, 16)); });
    ASSERT_NE(onWorker, nullptr);
    EXPECT_TRUE(m_Thread.Contains(onWorker));
    EXPECT_STREQ(onWorker, "bucket");
    EXPECT_EQ(m_Family.GetDelayedFreeCount(), 1u);
    m_Family.FrameMaintenance(false);
    EXPECT_EQ(m_Main.GetAllocatedMemorySize(), 0u);
    // The family has to ask the member that owns the block for its size.
    EXPECT_EQ(m_Family.GetPtrSize(onWorker), m_Thread.GetPtrSize(onWorker));
    m_Family.Deallocate(onWorker);
    // The worker's free created the queue's array in the thread heap, so the total reaches zero
    // only after shutdown maintenance.
    m_Family.FrameMaintenance(true);
    EXPECT_EQ(m_Family.GetAllocatedMemorySize(), 0u);
}

TEST_F(DualThreadAllocatorTest, StatisticsAndIntegritySumBothMembers)
{
    void* mainBlock = m_Family.Allocate(1000, 16);
    void* threadBlock = nullptr;
    OnWorker([&] { threadBlock = m_Family.Allocate(3000, 16); });
    EXPECT_EQ(m_Family.GetAllocatedMemorySize(), m_Main.GetAllocatedMemorySize() + m_Thread.GetAllocatedMemorySize());
    // Each heap holds one pool of 1 << 20 bytes; the bucket serves neither block, as both exceed
    // 128 bytes.
    EXPECT_EQ(m_Family.GetReservedMemorySize(), 2u << 20);
    EXPECT_EQ(m_Family.GetNumberOfAllocations(), 2);
    EXPECT_TRUE(m_Family.CheckIntegrity());
    m_Family.Deallocate(mainBlock);
    m_Family.Deallocate(threadBlock);
}
