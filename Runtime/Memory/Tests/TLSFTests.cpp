/*
 * Exercises TlsfHeap, which manages a memory range handed to it by the caller. The fixture gives
 * each test a fresh pool, and its tear-down demands a consistent heap, so damage can show even
 * when the test body does not look for it. CountBlocks is the main probe: one free block at the
 * end means that the freed blocks were merged back together. The later tests cover FreeForReuse,
 * which sets blocks of certain sizes aside instead of merging them, and FlushQuickLists, which
 * merges them after all.
 */
#include "Runtime/Memory/TLSF.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
class TlsfHeapTest : public ::testing::Test
{
protected:
    static const size_t kPoolSize = 1 << 20;

    void SetUp() override
    {
        m_Memory = aligned_alloc(16, kPoolSize);
        m_Heap = TlsfHeap::Create(m_Memory, kPoolSize);
        ASSERT_NE(m_Heap, nullptr);
    }
    void TearDown() override
    {
        EXPECT_EQ(m_Heap->CheckConsistency(), 0);
        free(m_Memory);
    }

    // Counts the used or the free blocks by walking the pool. The lambda captures nothing and
    // reaches its counter through the user pointer. Blocks kept for reuse count as free.
    int CountBlocks(bool used) const
    {
        struct Counter { bool used; int count; } counter{used, 0};
        m_Heap->WalkPool([](void*, size_t, bool isUsed, void* user) {
            auto* c = static_cast<Counter*>(user);
            if (isUsed == c->used)
                ++c->count;
        }, &counter);
        return counter.count;
    }

    void* m_Memory = nullptr;
    TlsfHeap* m_Heap = nullptr;
};
}

TEST(TlsfHeap, RejectsRangeTooSmallForControlAndOneBlock)
{
    std::vector<char> memory(TlsfHeap::MinimumPoolSize());
    testing::internal::CaptureStdout();
    // Eight bytes below the minimum must be refused with a message naming the minimum, while
    // exactly the minimum must work.
    EXPECT_EQ(TlsfHeap::Create(memory.data(), memory.size() - 8), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("tlsf_create: Pool size must be at least " + std::to_string(TlsfHeap::MinimumPoolSize()) + " bytes.\n"), std::string::npos) << printed;
    EXPECT_NE(TlsfHeap::Create(memory.data(), memory.size()), nullptr);
}

TEST_F(TlsfHeapTest, FreshHeapIsOneFreeBlockAndFreeingEverythingRestoresIt)
{
    EXPECT_EQ(CountBlocks(false), 1);
    EXPECT_EQ(CountBlocks(true), 0);
    void* a = m_Heap->AllocateAligned(8, 100);
    void* b = m_Heap->AllocateAligned(8, 3000);
    void* c = m_Heap->AllocateAligned(8, 24);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(CountBlocks(true), 3);
    // Freeing the middle block first leaves free space between used blocks, so the later frees
    // must merge with free neighbours to get back to one block.
    m_Heap->Free(b);
    m_Heap->Free(a);
    m_Heap->Free(c);
    EXPECT_EQ(CountBlocks(true), 0);
    EXPECT_EQ(CountBlocks(false), 1);
}

TEST_F(TlsfHeapTest, BlockSizeCoversRequestAndMinimum)
{
    // The sizes sit around limits: a block holds at least 24 bytes, and 25 must give at least 32,
    // the next multiple of 8.
    for (size_t size : {1u, 8u, 24u, 25u, 255u, 256u, 257u, 4000u, 100000u})
    {
        void* p = m_Heap->AllocateAligned(8, size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_GE(TlsfHeap::BlockSize(p), size < 24 ? 24 : size);
        EXPECT_EQ(TlsfHeap::BlockSize(p) % 8, 0u);
        m_Heap->Free(p);
    }
}

TEST_F(TlsfHeapTest, AlignedAllocationsAreAligned)
{
    std::vector<void*> blocks;
    // All 24 blocks stay allocated together, each filled to its requested size, so a block
    // overlapping the heap's own records could show in the consistency check.
    for (size_t alignment : {8u, 16u, 32u, 64u, 128u, 4096u})
    {
        for (size_t size : {1u, 40u, 300u, 5000u})
        {
            void* p = m_Heap->AllocateAligned(alignment, size);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment << " " << size;
            memset(p, 0x5c, size);
            blocks.push_back(p);
        }
    }
    EXPECT_EQ(m_Heap->CheckConsistency(), 0);
    for (void* p : blocks)
        m_Heap->Free(p);
    EXPECT_EQ(CountBlocks(false), 1);
}

TEST_F(TlsfHeapTest, ExhaustionReturnsNull)
{
    // The whole pool size cannot be served because the heap's control data takes part of the
    // range. For the same reason less than kPoolSize / 2 is left after the first half is taken.
    EXPECT_EQ(m_Heap->AllocateAligned(8, kPoolSize), nullptr);
    EXPECT_EQ(m_Heap->AllocateAligned(8, 0), nullptr);
    void* big = m_Heap->AllocateAligned(8, kPoolSize / 2);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(m_Heap->AllocateAligned(8, kPoolSize / 2), nullptr);
    m_Heap->Free(big);
}

TEST_F(TlsfHeapTest, ReallocationGrowsInPlaceIntoFreeNeighbour)
{
    char* a = static_cast<char*>(m_Heap->AllocateAligned(16, 100));
    memset(a, 7, 100);
    // Only the free rest of the pool follows a, so growing from 100 to 5000 bytes needs no move.
    char* grown = static_cast<char*>(m_Heap->ReallocateAligned(a, 16, 5000));
    EXPECT_EQ(grown, a);
    EXPECT_GE(TlsfHeap::BlockSize(grown), 5000u);
    EXPECT_EQ(grown[99], 7);
    // Shrinking must give the tail back and merge it with the free space behind it; a separate
    // fragment would make the free count 2.
    char* shrunk = static_cast<char*>(m_Heap->ReallocateAligned(grown, 16, 64));
    EXPECT_EQ(shrunk, a);
    EXPECT_EQ(CountBlocks(false), 1);
    m_Heap->Free(shrunk);
}

TEST_F(TlsfHeapTest, ReallocationMovesWhenNeighbourIsUsedAndKeepsBlockWhenNothingFits)
{
    char* a = static_cast<char*>(m_Heap->AllocateAligned(16, 100));
    // b lies behind a and stays used, so a cannot grow where it is.
    void* b = m_Heap->AllocateAligned(16, 100);
    for (int i = 0; i < 100; ++i)
        a[i] = char(i);
    char* moved = static_cast<char*>(m_Heap->ReallocateAligned(a, 16, 1000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i));

    // A failed reallocation leaves the old block allocated with its contents, so moved still has
    // to be freed below.
    EXPECT_EQ(m_Heap->ReallocateAligned(moved, 16, kPoolSize), nullptr);
    EXPECT_EQ(moved[42], char(42));
    EXPECT_EQ(m_Heap->CheckConsistency(), 0);
    m_Heap->Free(moved);
    m_Heap->Free(b);
}

// Keeps a model of the heap in live, where every block is filled with one byte value, and compares
// contents before each free or reallocation. Of ten actions, 0-4 allocate, 5-7 free and 8-9
// reallocate; with no live block the step allocates whatever was drawn. The fixed seed makes a
// failing step repeatable.
TEST_F(TlsfHeapTest, RandomWorkloadKeepsContentsAndStructure)
{
    std::mt19937 random(1234);
    struct Live { unsigned char* p; size_t size; unsigned char fill; };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step)
    {
        int action = int(random() % 10);
        if (action < 5 || live.empty())
        {
            size_t size = 1 + random() % (random() % 8 == 0 ? 20000 : 300);
            size_t alignment = size_t(8) << (random() % 4);
            auto* p = static_cast<unsigned char*>(m_Heap->AllocateAligned(alignment, size));
            // Allocations are drawn more often than frees, so the pool can fill up; null is then a
            // valid answer and leaves the model unchanged.
            if (p == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            unsigned char fill = static_cast<unsigned char>(random());
            memset(p, fill, size);
            live.push_back({p, size, fill});
        }
        else
        {
            size_t index = random() % live.size();
            Live block = live[index];
            for (size_t i = 0; i < block.size; ++i)
                ASSERT_EQ(block.p[i], block.fill) << "step " << step;
            if (action < 8)
            {
                m_Heap->Free(block.p);
                // The order of live does not matter, so the last entry fills the gap.
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                size_t size = 1 + random() % 6000;
                auto* p = static_cast<unsigned char*>(m_Heap->ReallocateAligned(block.p, 16, size));
                // The old block is still live and unchanged, so its entry in live stays as it is.
                if (p == nullptr)
                    continue;
                // Only the smaller of the two sizes is preserved: going from 5000 to 200 bytes
                // checks 200. The refill afterwards gives bytes gained by growing a known value.
                for (size_t i = 0; i < std::min(size, block.size); ++i)
                    ASSERT_EQ(p[i], block.fill);
                memset(p, block.fill, size);
                live[index] = {p, size, block.fill};
            }
        }
        if (step % 1000 == 0)
        {
            ASSERT_EQ(m_Heap->CheckConsistency(), 0) << "step " << step;
        }
    }
    for (const Live& block : live)
        m_Heap->Free(block.p);
    EXPECT_EQ(CountBlocks(false), 1);
}

// 16-aligned requests of 144-256 bytes in steps of 16 (what the allocators above make of requests
// of 129-256 bytes) have the quick sizes; a block released for reuse is the next one handed out
// for its size and reads as free meanwhile.
TEST_F(TlsfHeapTest, KeptBlockServesTheNextRequestOfItsSize)
{
    // The anchor stays used throughout, so a used count of 1 shows that the released block reads
    // as free.
    void* anchor = m_Heap->AllocateAligned(16, 1000);
    for (size_t size : {144u, 160u, 200u, 240u, 256u})
    {
        void* p = m_Heap->AllocateAligned(16, size);
        ASSERT_NE(p, nullptr);
        m_Heap->FreeForReuse(p);
        ASSERT_EQ(m_Heap->KeptBlocks(), 1) << size;
        EXPECT_EQ(CountBlocks(true), 1) << size;
        EXPECT_EQ(m_Heap->CheckConsistency(), 0);
        // Another size leaves it where it is.
        void* other = m_Heap->AllocateAligned(16, size - 16);
        EXPECT_NE(other, p);
        EXPECT_EQ(m_Heap->AllocateAligned(16, size), p) << size;
        EXPECT_EQ(m_Heap->KeptBlocks(), 0);
        // Plain Free merges both blocks at once, so nothing is kept when the next size starts.
        m_Heap->Free(other);
        m_Heap->Free(p);
    }
    m_Heap->Free(anchor);
    EXPECT_EQ(CountBlocks(false), 1);
}

// Blocks of other sizes are merged at once; a block of a quick size is kept whatever alignment
// it was asked with, since it is 16-aligned.
TEST_F(TlsfHeapTest, OnlyBlocksOfQuickSizesAreKept)
{
    struct Case { size_t size; size_t alignment; int kept; };
    // The cases lie below the quick sizes (100), above them (272, 1000), and within 129-256 but
    // still not kept (130 and 250 at alignment 8), while 152 at that alignment is kept.
    const Case cases[] = {{100, 16, 0}, {129, 16, 0}, {272, 16, 0}, {1000, 16, 0}, {130, 8, 0}, {250, 8, 0}, {144, 16, 1}, {200, 64, 1}, {152, 8, 1}};
    void* anchor = m_Heap->AllocateAligned(16, 1000);
    for (const Case& c : cases)
    {
        void* p = m_Heap->AllocateAligned(c.alignment, c.size);
        ASSERT_NE(p, nullptr);
        m_Heap->FreeForReuse(p);
        EXPECT_EQ(m_Heap->KeptBlocks(), c.kept) << c.size << " " << c.alignment;
        // Flushing after each case leaves only the anchor and one free block, so no case meets a
        // block kept by an earlier one.
        m_Heap->FlushQuickLists();
        EXPECT_EQ(CountBlocks(false), 1) << c.size << " " << c.alignment;
    }
    m_Heap->Free(anchor);
}

TEST_F(TlsfHeapTest, ListsStopAtTheirBoundAndFlushMergesEverything)
{
    std::vector<void*> blocks;
    // Eight more blocks than the bound: the surplus must be merged at once, leaving exactly
    // kQuickListBound kept.
    for (uint32_t i = 0; i < TlsfHeap::kQuickListBound + 8; ++i)
        blocks.push_back(m_Heap->AllocateAligned(16, 200));
    for (void* p : blocks)
        m_Heap->FreeForReuse(p);
    EXPECT_EQ(m_Heap->KeptBlocks(), int(TlsfHeap::kQuickListBound));
    EXPECT_EQ(CountBlocks(true), 0);
    EXPECT_EQ(m_Heap->CheckConsistency(), 0);
    m_Heap->FlushQuickLists();
    EXPECT_EQ(m_Heap->KeptBlocks(), 0);
    EXPECT_EQ(CountBlocks(false), 1);
}

// The only room left is a run of kept blocks: they are merged back to serve a larger request.
TEST_F(TlsfHeapTest, KeptBlocksMergeBackWhenNothingElseFits)
{
    std::vector<void*> blocks;
    while (void* p = m_Heap->AllocateAligned(16, 200))
        blocks.push_back(p);
    // The next loop indexes kQuickListBound blocks, and those left over stay used behind the run.
    ASSERT_GT(blocks.size(), size_t(TlsfHeap::kQuickListBound));
    for (uint32_t i = 0; i < TlsfHeap::kQuickListBound; ++i)
        m_Heap->FreeForReuse(blocks[i]);
    EXPECT_EQ(m_Heap->KeptBlocks(), int(TlsfHeap::kQuickListBound));
    void* large = m_Heap->AllocateAligned(16, 5000);
    // The merged run begins where its first block did. The released pointers now lie in memory
    // that large was taken from, so the last loop starts behind them.
    EXPECT_EQ(large, blocks[0]);
    EXPECT_EQ(m_Heap->KeptBlocks(), 0);
    m_Heap->Free(large);
    for (size_t i = TlsfHeap::kQuickListBound; i < blocks.size(); ++i)
        m_Heap->Free(blocks[i]);
    EXPECT_EQ(CountBlocks(false), 1);
}

TEST_F(TlsfHeapTest, ReallocationGrowsInPlaceIntoAKeptNeighbour)
{
    void* a = m_Heap->AllocateAligned(16, 200);
    void* b = m_Heap->AllocateAligned(16, 200);
    void* c = m_Heap->AllocateAligned(16, 200);
    // b is now kept between two used blocks. Growing a from 200 to 400 bytes in place can only
    // take b's space, because c blocks the way further on. b must leave its list, or it could be
    // handed out again while it is part of a.
    m_Heap->FreeForReuse(b);
    ASSERT_EQ(m_Heap->KeptBlocks(), 1);
    ASSERT_EQ(m_Heap->ReallocateAligned(a, 16, 400), a);
    EXPECT_EQ(m_Heap->KeptBlocks(), 0);
    m_Heap->Free(a);
    m_Heap->Free(c);
    EXPECT_EQ(CountBlocks(false), 1);
}

// The check exists to find corruption, so it must finish on it: a block freed twice (its
// neighbours still used) links to itself in its free list.
TEST(TlsfHeap, ConsistencyCheckReportsABlockFreedTwiceInsteadOfLooping)
{
    // Builds its own heap because the fixture's tear-down expects a consistent one.
    const size_t poolSize = 1 << 16;
    void* memory = aligned_alloc(16, poolSize);
    TlsfHeap* heap = TlsfHeap::Create(memory, poolSize);
    ASSERT_NE(heap, nullptr);
    void* before = heap->AllocateAligned(8, 64);
    void* twice = heap->AllocateAligned(8, 64);
    void* after = heap->AllocateAligned(8, 64);
    ASSERT_TRUE(before != nullptr && twice != nullptr && after != nullptr);
    heap->Free(twice);
    EXPECT_EQ(heap->CheckConsistency(), 0);
    heap->Free(twice);
    EXPECT_GT(heap->CheckConsistency(), 0);
    free(memory);
}
