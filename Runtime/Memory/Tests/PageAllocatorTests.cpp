/*
 * Checks that PageAllocator stops exactly at its page limit, alone and under contention, and that
 * PageBlock draws its memory from it. Requests of any size count as one page each, and
 * FreeAllPages returns how many were released.
 */
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
// Quotes the name passed to Init, so the tests that count this message must use "RenderNodes".
const char kPageLimit[] = "RenderNodes Page Allocator out of memory. Maximum allowed memory: 256.0 MB";

TEST(PageAllocator, RefusesPagesBeyondTheLimit)
{
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init(kMemDefault, "RenderNodes");
    // Small blocks count as pages too and keep the test light.
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(pages->AllocateBlock(16), nullptr) << i;
    LogCapture log;
    EXPECT_EQ(pages->AllocatePage(), nullptr);
    ASSERT_EQ(log.Count(kPageLimit), 1u);
    EXPECT_EQ(log.Entries()[0].mode, kLogError | kLogFatal);
    EXPECT_EQ(pages->GetPageCount(), PageAllocator::kMaxPages) << "a refused request is not counted";
    EXPECT_EQ(pages->FreeAllPages(), PageAllocator::kMaxPages);
    // Freeing everything resets the count, so the allocator serves pages again after a refusal.
    void* page = pages->AllocatePage();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 64, 0u);
    EXPECT_EQ(pages->FreeAllPages(), 1);
}

// Callers racing at the limit must neither pass it together nor lose pages.
TEST(PageAllocator, ConcurrentCallersStopExactlyAtTheLimit)
{
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init(kMemDefault, "RenderNodes");
    std::atomic<int> served{0};
    LogCapture log;
    auto work = [&] {
        // Two threads try kMaxPages / 2 + 100 times each, together 200 more than the limit, which
        // gives the 200 refusals expected below.
        for (int i = 0; i < PageAllocator::kMaxPages / 2 + 100; ++i)
        {
            if (pages->AllocateBlock(16) != nullptr)
                served.fetch_add(1);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(served.load(), PageAllocator::kMaxPages);
    EXPECT_EQ(log.Count(kPageLimit), 200u);
    EXPECT_EQ(pages->FreeAllPages(), PageAllocator::kMaxPages);
}

TEST(PageBlock, TakesPagesAndSizedBlocks)
{
    std::unique_ptr<PageAllocator> pages(new PageAllocator());
    pages->Init(kMemDefault, "Commands");
    PageBlock block;
    block.Init(pages.get());
    EXPECT_NE(block.data, nullptr);
    EXPECT_EQ(block.used, 0u);
    EXPECT_EQ(block.capacity, PageAllocator::kPageSize);
    // A non-zero fill level shows that BeginSized starts again from zero.
    block.used = 1000;
    block.BeginSized(100000);
    EXPECT_EQ(block.used, 0u);
    EXPECT_EQ(block.capacity, 100000u);
    memset(block.data, 0, 100000);
    EXPECT_EQ(pages->GetPageCount(), 2);
    // Clear only lets go of the memory. Both pages still belong to the allocator, as the final
    // count of 2 shows.
    block.Clear();
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.pageAllocator, nullptr);
    EXPECT_EQ(pages->FreeAllPages(), 2);
}
}
