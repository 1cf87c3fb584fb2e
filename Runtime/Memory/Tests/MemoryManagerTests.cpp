/*
 * Checks the allocation entry points and the routing of labels to allocators, before and after the
 * memory manager is activated. Activation lasts for the life of a process, so the tests that need
 * it run their body in a child process and hand back an exit code and the printed output, while
 * the test process itself stays on the fallback heap. Inside a child, the main thread id is set
 * first, then the manager is initialized, and only then are labels routed. Most of the activated
 * tests find an allocator by name and use its Contains and size counters to prove where a block
 * went and that it came back.
 */
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DebugGuardAllocator.h"
#include "Runtime/Memory/DualThreadAllocator.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Testing/Memory/AddressSpaceLimit.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

TEST(MemoryManager, AlignmentsAreAtLeastSixteen)
{
    for (size_t align : {1, 2, 4, 8, 16, 64, 4096})
    {
        // One small and one large size, so that the alignment promise is tried on very different
        // requests. Alignments below 16 are still checked against 16.
        for (size_t size : {24, 3000000})
        {
            void* p = TOVAN_MALLOC_ALIGNED(kMemDefault, size, align);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align < 16 ? 16 : align), 0u);
            TOVAN_FREE(kMemDefault, p);
        }
    }
}

TEST(MemoryManager, AlignmentThatIsNoPowerOfTwoIsRoundedUpWithAnAssertion)
{
    LogCapture log;
    void* p = TOVAN_MALLOC_ALIGNED(kMemDefault, 100, 48);
    ASSERT_NE(p, nullptr);
    // 48 is not a power of two and the next one is 64, so the address must be a multiple of 64 and
    // not merely of 48.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_EQ(log.CountOfType(kLogTypeAssert), 1u);
    TOVAN_FREE(kMemDefault, p);
}

TEST(MemoryManager, SizeZeroGivesDistinctFreeableBlocks)
{
    void* a = AllocateMemory(0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    // The first block is still alive here, so two zero-size requests cannot share one address or a
    // common marker pointer.
    void* b = AllocateMemory(0, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    TOVAN_FREE(kMemDefault, a);
    TOVAN_FREE(kMemDefault, b);
    // The language requires a non-null result for an array of zero elements, and the replaced
    // global operators have to keep that rule.
    int* zero = new int[0];
    EXPECT_NE(zero, nullptr);
    delete[] zero;
}

TEST(MemoryManager, OverflowIsLoggedOnceAndReturnsNull)
{
    struct Case { AllocateOptions options; LogType type; };
    // The options change only the severity of the message: an error by default, a warning when the
    // caller has said that it can handle null.
    const Case cases[] = {
        {kAllocateOptionNone, kLogTypeError},
        {kAllocateOptionReturnNullIfOutOfMemory, kLogTypeWarning},
    };
    // Adding 100 or more bytes to this size wraps past zero, so a total computed without a check
    // would look like a tiny request that succeeds.
    const size_t hugeSize = size_t(0) - 100;  // 2^64 - 100
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps the counts from adding up across the loop.
        LogCapture log;
        EXPECT_EQ(AllocateMemory(hugeSize, 16, kMemDefault, c.options, __FILE__, __LINE__), nullptr);
        EXPECT_EQ(log.Count("Overflow in memory allocator."), 1u);
        EXPECT_EQ(log.CountOfType(c.type), 1u);
        // The overflow message must be the sole entry: the request is turned down before it can
        // also produce an out-of-memory report.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Overflow in memory allocator.");
    }

    LogCapture log;
    auto* p = static_cast<char*>(TOVAN_MALLOC(kMemDefault, 32));
    strcpy(p, "still here");
    // A failed reallocation leaves the old block untouched and still owned by the caller, which is
    // why p is read here and freed at the end.
    EXPECT_EQ(ReallocateMemory(p, hugeSize, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    EXPECT_STREQ(p, "still here");
    // 2^40 elements of 2^40 bytes make 2^80, which is 0 in 64 bits. The overflow has to be noticed
    // in the multiplication, since the wrapped product looks harmless.
    EXPECT_EQ(AllocateMemoryZeroed(size_t(1) << 40, size_t(1) << 40, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    // One message from the reallocation and one from the zeroed allocation.
    EXPECT_EQ(log.Count("Overflow in memory allocator."), 2u);
    TOVAN_FREE(kMemDefault, p);
}

TEST(MemoryManager, ZeroedAllocationAndReallocationEdges)
{
    auto* z = static_cast<unsigned char*>(TOVAN_CALLOC(kMemDefault, 100, 7));
    ASSERT_NE(z, nullptr);
    // 100 elements of 7 bytes give 700 bytes, and each of them must read as zero.
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(z[i], 0);
    TOVAN_FREE(kMemDefault, z);

    // Reallocating a null pointer acts as a plain allocation.
    auto* p = static_cast<char*>(ReallocateMemory(nullptr, 40, 16, kMemString, kAllocateOptionNone, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    strcpy(p, "grows");
    p = static_cast<char*>(TOVAN_REALLOC(kMemString, p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "grows");
    // Size zero ends the life of the block, so null is the expected answer here and not a sign of
    // failure.
    EXPECT_EQ(TOVAN_REALLOC(kMemString, p, 0), nullptr);
}

#if !TOVAN_SYSTEM_ALLOCATOR

// Runs in the test process itself and therefore depends on no other test having activated the
// manager there. Until activation, labels are not translated: even 500 resolves to itself.
TEST(MemoryManager, BeforeActivationEverythingComesFromTheFallbackHeap)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_FALSE(manager.IsActive());
    EXPECT_EQ(manager.ResolveLabel(kMemDefault), kMemDefault);
    EXPECT_EQ(manager.ResolveLabel(500), 500);
    int* fromNew = new int(5);
    void* labelled = TOVAN_MALLOC(kMemTexture, 100);
    EXPECT_EQ(manager.FindAllocatorOwningPointer(fromNew), manager.GetFallbackAllocator());
    EXPECT_EQ(manager.FindAllocatorOwningPointer(labelled), manager.GetFallbackAllocator());
    EXPECT_STREQ(manager.GetFallbackAllocator()->GetName(), "ALLOC_FALLBACK");
    delete fromNew;
    TOVAN_FREE(kMemTexture, labelled);
    // The fallback heap serves these blocks without being registered, so the list of allocators is
    // still empty.
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
}

namespace
{
// Failed checks inside a child print where they failed and end the child with status 1.
#define CHILD_CHECK(condition) \
    do { if (!(condition)) { printf("check failed at line %d: %s\n", __LINE__, #condition); return 1; } } while (0)

// Runs body in a child process whose calling thread has become the main thread and has activated
// the manager. The value body returns becomes the child's exit code, so 0 means that every check
// passed. The activation dies with the child and cannot leak into other tests.
ChildResult RunActivated(const std::function<int()>& body)
{
    return RunInChild([&body] {
        SetMainThreadId();
        GetMemoryManager().InitializeMainThread();
        return body();
    });
}

const char* AllocatorName(MemLabelIdentifier label)
{
    return GetMemoryManager().GetAllocatorForLabel(label)->GetName();
}

// Searches the registered allocators by name and returns null when there is no match. The fallback
// heap is not in that list, so it has to be fetched with GetFallbackAllocator instead.
BaseAllocator* FindRegistered(const char* name)
{
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        if (strcmp(manager.GetAllocator(i)->GetName(), name) == 0)
            return manager.GetAllocator(i);
    return nullptr;
}

// Valid only after a normal activation, where ALLOC_DEFAULT is a DualThreadAllocator. With the
// debug allocator option that name is not registered at all.
BaseAllocator* DefaultMainHeap()
{
    return static_cast<DualThreadAllocator*>(FindRegistered("ALLOC_DEFAULT"))->GetMainAllocator();
}
}

TEST(MemoryManagerActivation, RoutesLabelsToTheirFamilies)
{
    ChildResult result = RunActivated([] {
        // Each row holds a label, the allocator that must serve it and the label that ResolveLabel
        // must turn it into. For example, kMemTexture is served by ALLOC_GFX but resolves to
        // kMemGfxThread, whereas kMemFile resolves to itself.
        struct Route { MemLabelIdentifier label; const char* allocator; MemLabelIdentifier resolved; };
        const Route routes[] = {
            {kMemTempAlloc, "ALLOC_TEMP_THREAD", kMemTempJobAlloc},
            {kMemTempJobAlloc, "ALLOC_TEMP_JOB", kMemTempJobAlloc},
            {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB", kMemTempBackgroundJobAlloc},
            {kMemDefault, "ALLOC_DEFAULT", kMemThread},
            {kMemNewDelete, "ALLOC_DEFAULT", kMemThread},
            {kMemString, "ALLOC_DEFAULT", kMemThread},
            {kMemAssetReference, "ALLOC_DEFAULT", kMemThread},
            {kMemThread, "ALLOC_DEFAULT_THREAD", kMemThread},
            {kMemDynamicGeometry, "ALLOC_GFX", kMemGfxThread},
            {kMemBatchedGeometry, "ALLOC_GFX", kMemGfxThread},
            {kMemTexture, "ALLOC_GFX", kMemGfxThread},
            {kMemGfxThread, "ALLOC_GFX_THREAD", kMemGfxThread},
            {kMemShader, "ALLOC_DEFAULT", kMemThread},
            {kMemTextureCache, "ALLOC_CACHEOBJECTS", kMemTextureCache},
            {kMemSerialization, "ALLOC_CACHEOBJECTS", kMemSerialization},
            {kMemFile, "ALLOC_CACHEOBJECTS", kMemFile},
            {kMemProfiler, "ALLOC_PROFILER", kMemProfiler},
            {kMemMemoryProfilerString, "ALLOC_PROFILER", kMemMemoryProfilerString},
            {kMemTypeTree, "ALLOC_TYPETREE", kMemTypeTree},
            {kMemBootstrap, "ALLOC_FALLBACK", kMemThread},
        };
        MemoryManager& manager = GetMemoryManager();
        CHILD_CHECK(manager.IsActive());
        for (const Route& route : routes)
        {
            // Tested by hand instead of with CHILD_CHECK, so that the output names the label and
            // what it really maps to.
            if (strcmp(AllocatorName(route.label), route.allocator) != 0 || manager.ResolveLabel(route.label) != route.resolved)
            {
                printf("label %d: %s resolves to %d\n", route.label, AllocatorName(route.label), manager.ResolveLabel(route.label));
                return 1;
            }
        }
        CHILD_CHECK(manager.ResolveLabel(kMemTempAlloc) == kMemTempJobAlloc);
        // A label outside the table passes through unchanged, as it does before activation.
        CHILD_CHECK(manager.ResolveLabel(143) == 143);
        // The registration order is part of the check, because GetAllocator hands the allocators
        // out by index.
        const char* registered[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "ALLOC_GFX",
            "ALLOC_CACHEOBJECTS", "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
        CHILD_CHECK(manager.GetAllocatorCount() == 8);
        for (int i = 0; i < 8; ++i)
            CHILD_CHECK(strcmp(manager.GetAllocator(i)->GetName(), registered[i]) == 0);
        // The first index past the end gives null.
        CHILD_CHECK(manager.GetAllocator(8) == nullptr);
        // A second activation changes nothing.
        BaseAllocator* before = manager.GetAllocator(0);
        manager.InitializeMainThread();
        manager.ThreadInitialize(1 << 20);
        CHILD_CHECK(manager.GetAllocator(0) == before && manager.GetAllocatorCount() == 8);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MemoryManagerActivation, BlocksOfTheFallbackHeapAndWrongLabelsFindTheirOwner)
{
    ChildResult result = RunInChild([] {
        SetMainThreadId();
        MemoryManager& manager = GetMemoryManager();
        BaseAllocator* fallback = manager.GetFallbackAllocator();
        // Both blocks are taken before activation and freed after it, when the same labels already
        // lead to another allocator.
        void* early = TOVAN_MALLOC(kMemDefault, 300);
        int* earlyObject = new int(3);
        CHILD_CHECK(fallback->Contains(early) && fallback->Contains(earlyObject));
        manager.InitializeMainThread();

        // Measured after activation, so that whatever activation itself allocates does not disturb
        // the comparison.
        const size_t fallbackInUse = fallback->GetAllocatedMemorySize();
        // kMemDefault now routes to ALLOC_DEFAULT, yet the block lives in the fallback heap. The
        // free has to find the real owner from the address, and the drop in fallback memory shows
        // that it did.
        TOVAN_FREE(kMemDefault, early);
        delete earlyObject;
        CHILD_CHECK(fallback->GetAllocatedMemorySize() < fallbackInUse);
        CHILD_CHECK(fallback->GetNumberOfAllocations() >= 0);

        BaseAllocator* gfx = FindRegistered("ALLOC_GFX");
        const size_t gfxBefore = gfx->GetAllocatedMemorySize();
        void* texture = TOVAN_MALLOC(kMemTexture, 2000);
        CHILD_CHECK(gfx->Contains(texture));
        CHILD_CHECK(gfx->GetAllocatedMemorySize() > gfxBefore);
        // Freed on purpose with a label of another family. The exact return to gfxBefore proves
        // that the block went back to ALLOC_GFX and not to the default heap.
        TOVAN_FREE(kMemDefault, texture);
        CHILD_CHECK(gfx->GetAllocatedMemorySize() == gfxBefore);

        // The bootstrap label stays on the fallback heap even after activation.
        void* bootstrap = TOVAN_MALLOC(kMemBootstrap, 100);
        CHILD_CHECK(fallback->Contains(bootstrap));
        TOVAN_FREE(kMemBootstrap, bootstrap);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MemoryManagerActivation, TempAllocComesFromTheThreadsStackOrFallsThroughToTempOverflow)
{
    ChildResult result = RunActivated([] {
        MemoryManager& manager = GetMemoryManager();
        BaseAllocator* temp = FindRegistered("ALLOC_TEMP_THREAD");
        void* p = TOVAN_MALLOC(kMemTempAlloc, 4000);
        CHILD_CHECK(temp->Contains(p) && manager.TempAllocatorOwns(p));
        TOVAN_FREE(kMemTempAlloc, p);
        CHILD_CHECK(manager.GetTempAllocatorSize() == 1048576);
        // The main thread's stack has 1048576 bytes: asking for half of that is turned down,
        // asking for twice as much is accepted.
        CHILD_CHECK(!manager.SetTempAllocatorRequestedSize(524288));
        CHILD_CHECK(manager.SetTempAllocatorRequestedSize(2 * 1048576));

        // A thread the engine did not start has no temporary allocator: label 1 becomes label 3,
        // and either label frees it.
        BaseAllocator* defaultFamily = FindRegistered("ALLOC_DEFAULT");
        // Only the worker writes this flag and it is read after join, so a plain bool is enough.
        // The worker gathers its results here because a return from inside the thread function
        // could not end the child with status 1.
        bool workerOk = true;
        std::thread worker([&] {
            for (MemLabelIdentifier freeLabel : {kMemTempAlloc, kMemTempOverflow})
            {
                // Taken anew for each label, so that the block must be fully returned whichever of
                // the two labels frees it.
                const size_t before = defaultFamily->GetAllocatedMemorySize();
                void* q = TOVAN_MALLOC(kMemTempAlloc, 4000);
                workerOk = workerOk && defaultFamily->Contains(q);
                // Growing from 4000 to 40000 bytes under the temporary label must also stay in the
                // default family.
                q = TOVAN_REALLOC(kMemTempAlloc, q, 40000);
                workerOk = workerOk && defaultFamily->Contains(q);
                TOVAN_FREE(freeLabel, q);
                workerOk = workerOk && defaultFamily->GetAllocatedMemorySize() == before;
            }
            workerOk = workerOk && GetMemoryManager().GetTempAllocatorSize() == 0;
        });
        worker.join();
        CHILD_CHECK(workerOk);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MemoryManagerActivation, DebugAllocatorOptionRoutesEverythingToTheGuardAllocator)
{
    // Each protection mode needs a child of its own, because a process can be activated only once.
    for (int32_t protection : {2, 0, 1})
    {
        ChildResult result = RunInChild([protection] {
            SetMainThreadId();
            MemoryManager& manager = GetMemoryManager();
            MemoryOptions options;
            options.debugAllocator = true;
            options.debugAllocatorProtection = protection;
            manager.InitializeMainThread(options);
            // The guard allocator stands in for all the heap families, which leaves two registered
            // allocators instead of eight.
            CHILD_CHECK(manager.GetAllocatorCount() == 2);
            CHILD_CHECK(strcmp(manager.GetAllocator(0)->GetName(), "ALLOC_DEBUG") == 0);
            CHILD_CHECK(static_cast<DebugGuardAllocator*>(manager.GetAllocator(0))->GetProtectionMode() == protection);
            CHILD_CHECK(strcmp(manager.GetAllocator(1)->GetName(), "ALLOC_TEMP_THREAD") == 0);
            void* p = TOVAN_MALLOC(kMemTexture, 100);
            void* t = TOVAN_MALLOC(kMemTempAlloc, 100);
            // The temporary label goes to the guard allocator as well, although ALLOC_TEMP_THREAD
            // is still registered.
            CHILD_CHECK(manager.GetAllocator(0)->Contains(p) && manager.GetAllocator(0)->Contains(t));
            TOVAN_FREE(kMemTexture, p);
            TOVAN_FREE(kMemTempAlloc, t);
            return 0;
        });
        EXPECT_EQ(result.exitCode, 0) << protection << ": " << result.output;
    }
}

TEST(MemoryManagerActivation, LabelsOutsideTheTableAssertAndUseTheDefaultAllocator)
{
    ChildResult result = RunActivated([] {
        BaseAllocator* defaultFamily = FindRegistered("ALLOC_DEFAULT");
        // One label below the table and two above it. Each must still give usable memory from the
        // default family.
        for (MemLabelIdentifier label : {-1, 143, 100000})
        {
            LogCapture log;
            void* p = AllocateMemory(3000, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
            CHILD_CHECK(defaultFamily->Contains(p));
            p = ReallocateMemory(p, 6000, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
            CHILD_CHECK(defaultFamily->Contains(p));
            FreeMemory(p, label);
            CHILD_CHECK(!defaultFamily->Contains(p));
            // One assertion each for the allocation, the reallocation and the free.
            CHILD_CHECK(log.CountOfType(kLogTypeAssert) == 3);
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MemoryManagerActivation, OtherThreadsUseThreadHeapsAndQueueMainBlocks)
{
    ChildResult result = RunActivated([] {
        auto* family = static_cast<DualThreadAllocator*>(FindRegistered("ALLOC_DEFAULT"));
        // Allocated on the main thread, so it comes from the main heap of the family. The same
        // label on the worker leads to the thread heap.
        void* mainBlock = TOVAN_MALLOC(kMemDefault, 5000);
        CHILD_CHECK(family->GetMainAllocator()->Contains(mainBlock));
        const size_t withBlock = family->GetAllocatedMemorySize();
        void* workerBlock = nullptr;
        void* threadLabelBlock = nullptr;
        std::thread worker([&] {
            GetMemoryManager().ThreadInitialize(32768);
            workerBlock = TOVAN_MALLOC(kMemDefault, 5000);
            threadLabelBlock = TOVAN_MALLOC(kMemThread, 5000);
            // The worker does not release a main-heap block directly. The free is queued, and the
            // block still counts as contained after the worker has ended.
            TOVAN_FREE(kMemDefault, mainBlock);
            GetMemoryManager().ThreadCleanup();
        });
        worker.join();
        // The worker's blocks outlive its ThreadCleanup, since they belong to the shared thread
        // heap and not to the thread.
        CHILD_CHECK(family->GetThreadAllocator()->Contains(workerBlock));
        CHILD_CHECK(family->GetThreadAllocator()->Contains(threadLabelBlock));
        CHILD_CHECK(family->GetMainAllocator()->Contains(mainBlock));
        // Frame maintenance on the main thread works off the queue, and only then does the block
        // leave the main heap.
        GetMemoryManager().FrameMaintenance(false);
        CHILD_CHECK(!family->GetMainAllocator()->Contains(mainBlock));
        TOVAN_FREE(kMemDefault, workerBlock);
        TOVAN_FREE(kMemThread, threadLabelBlock);
        // withBlock included the 5000 bytes of mainBlock. With all three blocks gone, the family
        // must hold less than that.
        CHILD_CHECK(family->GetAllocatedMemorySize() < withBlock);
        GetMemoryManager().FrameMaintenance(true);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MemoryManagerActivation, ReallocationMovesBlocksBetweenAllocators)
{
    ChildResult result = RunActivated([] {
        BaseAllocator* gfx = FindRegistered("ALLOC_GFX");
        const size_t gfxBefore = gfx->GetAllocatedMemorySize();
        auto* p = static_cast<char*>(TOVAN_MALLOC(kMemTexture, 3000));
        memset(p, 'x', 3000);
        // The label names a different family from the one that owns p, so the content is copied to
        // a new block there and the old one is released.
        auto* moved = static_cast<char*>(TOVAN_REALLOC(kMemDefault, p, 9000));
        CHILD_CHECK(DefaultMainHeap()->Contains(moved));
        // The first and the last of the 3000 old bytes show that the whole block was copied. The
        // bytes from 3000 to 8999 are new and have no promised value.
        CHILD_CHECK(moved[0] == 'x' && moved[2999] == 'x');
        CHILD_CHECK(gfx->GetAllocatedMemorySize() == gfxBefore);
        TOVAN_FREE(kMemDefault, moved);

        MemoryManager& manager = GetMemoryManager();
        const size_t allocated = manager.GetTotalAllocatedMemory();
        void* big = TOVAN_MALLOC(kMemDefault, 2000000);
        // A lower bound, because an allocator may count more than the requested bytes. After the
        // free, the total must match exactly.
        CHILD_CHECK(manager.GetTotalAllocatedMemory() >= allocated + 2000000);
        CHILD_CHECK(manager.GetTotalReservedMemory() >= manager.GetTotalAllocatedMemory());
        CHILD_CHECK(manager.GetTotalUnusedReservedMemory() == manager.GetTotalReservedMemory() - manager.GetTotalAllocatedMemory());
        TOVAN_FREE(kMemDefault, big);
        CHILD_CHECK(manager.GetTotalAllocatedMemory() == allocated);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MemoryManagerActivation, GlobalNewAndDeleteUseTheNewDeleteLabel)
{
    ChildResult result = RunActivated([] {
        auto* numbers = new int[1000];
        // The body runs on the child's main thread, so operator new ends up in the main heap of
        // the family.
        CHILD_CHECK(DefaultMainHeap()->Contains(numbers));
        delete[] numbers;
        // The non-throwing form has to be routed to the same family.
        auto* one = new (std::nothrow) double(1.5);
        CHILD_CHECK(FindRegistered("ALLOC_DEFAULT")->Contains(one));
        delete one;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MemoryManagerActivation, ExhaustedSystemWritesTheOutOfMemoryReport)
{
    // 2^30 is 1073741824, the number expected in the messages below. It is sixteen times the 64 MB
    // allowed in the child, so the request cannot be met.
    const size_t request = size_t(1) << 30;
    ChildResult result = RunActivated([request] {
        LimitAddressSpace(size_t(64) << 20);
        LogCapture log;
        CHILD_CHECK(TOVAN_MALLOC(kMemDefault, request) == nullptr);
        CHILD_CHECK(log.Count("Could not allocate memory: System out of memory!") == 1);
        // Every bit of the mask has to be set in the last entry, while other bits may be set too.
        CHILD_CHECK((log.Entries().back().mode & 0x8011) == 0x8011);
        log.Clear();
        // The variant that may return null fails without a log entry.
        CHILD_CHECK(TOVAN_MALLOC_NULL(kMemDefault, request) == nullptr);
        CHILD_CHECK(log.Entries().empty());

        // A temporary block that cannot grow ends in one report, not in endless retries, and
        // stays valid.
        for (MemLabelIdentifier label : {kMemTempAlloc, kMemTempOverflow, kMemDefault})
        {
            log.Clear();
            auto* small = static_cast<char*>(AllocateMemory(100, 16, label, kAllocateOptionNone, __FILE__, __LINE__));
            strcpy(small, "intact");
            CHILD_CHECK(ReallocateMemory(small, request, 16, label, kAllocateOptionNone, __FILE__, __LINE__) == nullptr);
            CHILD_CHECK(log.Count("Could not allocate memory: System out of memory!") == 1);
            CHILD_CHECK(strcmp(small, "intact") == 0);
            // The failed reallocation did not take the block, so it is still the caller's to free.
            FreeMemory(small, label);
        }
        return 0;
    });
    // Stops here when the child failed, because the searches below need its complete output.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find("DynamicHeapAllocator allocation probe 1 failed - Could not get memory for large allocation 1073741824.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("DynamicHeapAllocator out of memory - Could not get memory for large allocation 1073741824!\n"), std::string::npos) << out;
    // The text ends before the line number, and the next search begins at the file name, so
    // neither moved lines nor the source directory can break the test.
    const std::string header = "Could not allocate memory: System out of memory!\nTrying to allocate: 1073741824B with 16 alignment. MemoryLabel: Default\nAllocation happend at: Line:";
    size_t at = out.find(header);
    ASSERT_NE(at, std::string::npos) << out;
    at = out.find("MemoryManagerTests.cpp\nMemory overview\n\n[ ALLOC_DEFAULT ] used: ", at);
    ASSERT_NE(at, std::string::npos) << out;
    for (const char* name : {"[ ALLOC_GFX ] used: ", "[ ALLOC_CACHEOBJECTS ] used: ", "[ ALLOC_TYPETREE ] used: ", "[ ALLOC_PROFILER ] used: "})
    {
        // Each search starts where the last one matched, which makes the order of the allocators
        // in the overview part of the check.
        size_t next = out.find(name, at);
        ASSERT_NE(next, std::string::npos) << name << "\n" << out;
        at = next;
    }
    // at now points to the ALLOC_PROFILER entry, so both texts must appear from there onwards.
    EXPECT_NE(out.find("B | peak: ", at), std::string::npos);
    EXPECT_NE(out.find("B | reserved: 0B \n", at), std::string::npos);
}

#endif
