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
    m_Heap->Free(b);
    m_Heap->Free(a);
    m_Heap->Free(c);
    EXPECT_EQ(CountBlocks(true), 0);
    EXPECT_EQ(CountBlocks(false), 1);
}

TEST_F(TlsfHeapTest, BlockSizeCoversRequestAndMinimum)
{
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
    char* grown = static_cast<char*>(m_Heap->ReallocateAligned(a, 16, 5000));
    EXPECT_EQ(grown, a);
    EXPECT_GE(TlsfHeap::BlockSize(grown), 5000u);
    EXPECT_EQ(grown[99], 7);
    char* shrunk = static_cast<char*>(m_Heap->ReallocateAligned(grown, 16, 64));
    EXPECT_EQ(shrunk, a);
    EXPECT_EQ(CountBlocks(false), 1);
    m_Heap->Free(shrunk);
}

TEST_F(TlsfHeapTest, ReallocationMovesWhenNeighbourIsUsedAndKeepsBlockWhenNothingFits)
{
    char* a = static_cast<char*>(m_Heap->AllocateAligned(16, 100));
    void* b = m_Heap->AllocateAligned(16, 100);
    for (int i = 0; i < 100; ++i)
        a[i] = char(i);
    char* moved = static_cast<char*>(m_Heap->ReallocateAligned(a, 16, 1000));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], char(i));

    EXPECT_EQ(m_Heap->ReallocateAligned(moved, 16, kPoolSize), nullptr);
    EXPECT_EQ(moved[42], char(42));
    EXPECT_EQ(m_Heap->CheckConsistency(), 0);
    m_Heap->Free(moved);
    m_Heap->Free(b);
}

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
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                size_t size = 1 + random() % 6000;
                auto* p = static_cast<unsigned char*>(m_Heap->ReallocateAligned(block.p, 16, size));
                if (p == nullptr)
                    continue;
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
