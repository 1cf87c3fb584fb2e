/*
 * Runs the integration queue with one producer and one consumer, and drains a load operation
 * through its id and upload queues. StreamAcrossThreads pushes numbered values from a second
 * thread while the test thread peeks, checks and pops, so a torn, lost or reordered element shows
 * as a mismatch. The later tests fill an operation's queues by hand and call
 * DrainIntegrationQueues, whose result tells whether the queues are finished. The upload hook sits
 * in shared services, so the test that installs it also clears it.
 */
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/IntegrationQueue.h"
#include "Runtime/Scene/LoadObjectsOperation.h"
#include "Runtime/Scene/LoadingServices.h"

namespace
{
struct WideEntry
{
    uint64_t sequence;
    uint64_t check;
    uint32_t a;
    uint32_t b;
};
static_assert(sizeof(WideEntry) == 24, "entries that do not divide the ring size");

// The consumer spins until the producer's element arrives; the producer never waits.
template<class T, class Make, class Check>
void StreamAcrossThreads(IntegrationQueue& queue, uint64_t count, Make make, Check check)
{
    std::thread producer([&] {
        for (uint64_t i = 0; i < count; ++i)
        {
            T value = make(i);
            queue.Push(&value);
        }
    });
    uint64_t received = 0;
    bool inOrder = true;
    while (received < count)
    {
        T value;
        if (!queue.Peek(&value))
        {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && check(received, value);
        queue.Pop();
        ++received;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(queue.IsEmpty());
}
}

TEST(IntegrationQueue, IdsFromAnotherThreadArriveWholeAndInOrder)
{
    IntegrationQueue queue(sizeof(int32_t), 4096, kMemSerialization);
    StreamAcrossThreads<int32_t>(
        queue, 1000000, [](uint64_t i) { return int32_t(i * 2 + 1); }, [](uint64_t i, int32_t v) { return v == int32_t(i * 2 + 1); });
}

TEST(IntegrationQueue, EntriesSplitAcrossTheRingsWrapArriveWhole)
{
    // 0x6000 (24576) is rounded up to the next power of two, 32768. 1365 entries of 24 bytes fill
    // 32760 of it, so the next one has 8 bytes before the wrap and 16 after.
    IntegrationQueue queue(sizeof(WideEntry), 0x6000, kMemSerialization);
    EXPECT_EQ(32768u, queue.GetCapacity());
    StreamAcrossThreads<WideEntry>(
        queue, 100000, [](uint64_t i) { return WideEntry{i, ~i, uint32_t(i), uint32_t(i >> 3)}; },
        [](uint64_t i, const WideEntry& e) { return e.sequence == i && e.check == ~i && e.a == uint32_t(i) && e.b == uint32_t(i >> 3); });
}

TEST(IntegrationQueue, GrowsByLinkingBlocksAndFreesThemWhenRead)
{
    IntegrationQueue queue(sizeof(int32_t), 16, kMemSerialization);
    for (int32_t i = 0; i < 100; ++i)
        queue.Push(&i);
    EXPECT_GE(queue.GetCapacity(), 400u);
    for (int32_t i = 0; i < 100; ++i)
    {
        int32_t value = -1;
        ASSERT_TRUE(queue.Peek(&value));
        EXPECT_EQ(i, value);
        queue.Pop();
    }
    int32_t none;
    EXPECT_FALSE(queue.Peek(&none));
    // Space for 400 bytes needed several linked blocks; a smaller capacity now shows that blocks
    // already read were released during the reads.
    EXPECT_LT(queue.GetCapacity(), 400u);
    queue.FreeBlocks();
    EXPECT_TRUE(queue.IsEmpty());
}

namespace
{
class QueueOnlyLoad : public LoadObjectsOperation
{
public:
    QueueOnlyLoad() : LoadObjectsOperation(kMemDefault) {}
};

bool UploadNeverDone(void*, uint32_t)
{
    return false;
}
}

TEST(LoadObjectsOperation, AZeroBudgetIntegratesNothing)
{
    QueueOnlyLoad* operation = TOVAN_NEW(QueueOnlyLoad, kMemDefault)();
    for (InstanceID id : {2, 4, 6})
        operation->GetIdQueue().Push(&id);
    EXPECT_FALSE(operation->DrainIntegrationQueues(0));
    InstanceID front = 0;
    ASSERT_TRUE(operation->GetIdQueue().Peek(&front));
    EXPECT_EQ(2, front);
    operation->Release();
}

TEST(LoadObjectsOperation, AnUnfinishedUploadHoldsWhatIsBehindIt)
{
    SceneLoadingServices& services = GetSceneLoadingServices();
    InstallHook(services.uploadIsDone, &UploadNeverDone);
    QueueOnlyLoad* operation = TOVAN_NEW(QueueOnlyLoad, kMemDefault)();
    PendingUploadEntry pending = {nullptr, 7, 8};
    operation->GetUploadQueue().Push(&pending);
    InstanceID ready = 10;
    operation->GetIdQueue().Push(&ready);
    // The budget of 50 would allow work, so it is the unfinished upload that stops the drain, and
    // id 10 stays queued although it has nothing of its own to wait for.
    EXPECT_FALSE(operation->DrainIntegrationQueues(50));
    PendingUploadEntry front;
    ASSERT_TRUE(operation->GetUploadQueue().Peek(&front));
    EXPECT_EQ(8, front.instanceID);
    InstanceID idFront = 0;
    ASSERT_TRUE(operation->GetIdQueue().Peek(&idFront));
    EXPECT_EQ(10, idFront);
    ClearHook(services.uploadIsDone);
    operation->Release();
}

TEST(LoadObjectsOperation, NothingQueuedIsReadyAtOnce)
{
    QueueOnlyLoad* operation = TOVAN_NEW(QueueOnlyLoad, kMemDefault)();
    // With empty queues the answer is true even at budget 0, where the same budget with ids
    // waiting gives false.
    EXPECT_TRUE(operation->DrainIntegrationQueues(0));
    operation->Release();
}
