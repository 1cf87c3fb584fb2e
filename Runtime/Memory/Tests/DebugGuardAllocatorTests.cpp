/*
 * Exercises an allocator that places blocks against a guard page and retires freed addresses.
 * Accesses that may fault run in a child process, so a fault ends the child and is read from its
 * result while the test run goes on. The other tests stay in-process and compare ownership, sizes
 * and counters after allocating, moving and freeing.
 */
#include "Runtime/Memory/DebugGuardAllocator.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
// True when the child ran `body` to the end: false when it faulted on the way.
bool RunsWithoutFault(const std::function<void()>& body)
{
    ChildResult result = RunInChild([&] {
        body();
        return 0;
    });
    // A fault can end the child by signal or, where a handler catches it, by a nonzero exit code,
    // so both must be zero.
    return result.exitCode == 0 && result.signal == 0;
}

struct GuardCase
{
    int32_t mode;
    bool readFaults;
    bool writeFaults;
};

TEST(DebugGuardAllocator, GuardPageFaultsAsTheModeSays)
{
    const GuardCase cases[] = {
        {DebugGuardAllocator::kGuardAccessible, false, false},
        {DebugGuardAllocator::kGuardReadOnly, false, true},
        {DebugGuardAllocator::kGuardInaccessible, true, true},
    };
    for (const GuardCase& c : cases)
    {
        // A 64-byte block with 16-byte alignment ends exactly at the guard page.
        auto pastTheEnd = [&](bool write) {
            return RunsWithoutFault([&] {
                // Built inside the child, so no mapping or protection mode carries over to the
                // next case.
                DebugGuardAllocator allocator("ALLOC_DEBUG");
                allocator.SetProtectionMode(c.mode);
                // Volatile keeps the compiler from dropping the read below, whose result is
                // unused.
                volatile char* p = static_cast<volatile char*>(allocator.Allocate(64, 16));
                p[63] = 1;
                if (write)
                    p[64] = 1;
                else
                    (void)p[64];
            });
        };
        // The helper reports success, the table reports faults, hence the negation: for the
        // read-only mode the read must give true and the write false.
        EXPECT_EQ(pastTheEnd(false), !c.readFaults) << "mode " << c.mode;
        EXPECT_EQ(pastTheEnd(true), !c.writeFaults) << "mode " << c.mode;
    }
}

TEST(DebugGuardAllocator, UseAfterFreeFaults)
{
    EXPECT_FALSE(RunsWithoutFault([] {
        DebugGuardAllocator allocator("ALLOC_DEBUG");
        volatile char* p = static_cast<volatile char*>(allocator.Allocate(32, 16));
        allocator.Deallocate(const_cast<char*>(p));
        (void)p[0];
    }));
}

TEST(DebugGuardAllocator, BlocksMoveForwardAndKeepTheirData)
{
    DebugGuardAllocator allocator("ALLOC_DEBUG");
    char* a = static_cast<char*>(allocator.Allocate(100, 16));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(allocator.GetPtrSize(a), 100u);
    EXPECT_TRUE(allocator.Contains(a));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 100u);
    // The bound comes to 100 bytes plus one page, 4196 with 4096-byte pages.
    EXPECT_GE(allocator.GetReservedMemorySize(), 100u + 2 * size_t(getpagesize()) - size_t(getpagesize()));
    memset(a, 4, 100);

    // Even a shrink moves the block, and byte 49, the last one kept, shows that the contents were
    // copied.
    char* b = static_cast<char*>(allocator.Reallocate(a, 50, 64));
    ASSERT_NE(b, nullptr);
    EXPECT_GT(b, a) << "freed address space is never handed out again";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_EQ(b[49], 4);
    EXPECT_FALSE(allocator.Contains(a));
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 50u);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 1);

    allocator.Deallocate(b);
    EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
    EXPECT_EQ(allocator.GetReservedMemorySize(), 0u);
}

// Ownership is decided without reading memory around a foreign pointer: one at the start of a
// page whose preceding page is inaccessible must not fault.
TEST(DebugGuardAllocator, ForeignPointersAreNeverClaimedOrRead)
{
    DebugGuardAllocator allocator("ALLOC_DEBUG");
    size_t page = size_t(getpagesize());
    char* mapping = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mapping, MAP_FAILED);
    mprotect(mapping, page, PROT_NONE);
    char* pageStart = mapping + page;
    // Even a forged tag in front of a foreign block is not enough.
    uint32_t tag = 0x0D09F00D;
    // These four bytes end right before pageStart + 16, the second pointer tried; the first one
    // has the inaccessible page before it.
    memcpy(pageStart + 12, &tag, sizeof(tag));
    for (char* p : {pageStart, pageStart + 16})
    {
        EXPECT_FALSE(allocator.Contains(p));
        EXPECT_EQ(allocator.GetPtrSize(p), 0u);
        EXPECT_FALSE(allocator.TryDeallocate(p));
    }
    // Capturing starts after the calls above, so the single error counted is the one from
    // Deallocate, which has no result to return.
    LogCapture log;
    allocator.Deallocate(pageStart);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    munmap(mapping, 2 * page);
}

TEST(DebugGuardAllocator, ManyBlocksStayTracked)
{
    DebugGuardAllocator allocator("ALLOC_DEBUG");
    std::vector<void*> blocks;
    // Sizes cycle from 1 to 300: i = 299 asks for 300 bytes, i = 300 for 1 again.
    for (int i = 0; i < 3000; ++i)
        blocks.push_back(allocator.Allocate(size_t(1 + i % 300), 16));
    for (size_t i = 0; i < blocks.size(); i += 2)
        allocator.Deallocate(blocks[i]);
    // Freed blocks must be disowned while the odd-numbered ones between them are still found.
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(allocator.Contains(blocks[i]), i % 2 == 1) << i;
    for (size_t i = 1; i < blocks.size(); i += 2)
        allocator.Deallocate(blocks[i]);
    EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
}
}
