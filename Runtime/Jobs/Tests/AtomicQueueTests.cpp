/*
 * Tests the queue's order and the way nodes change hands, first on one thread and then with eight
 * producers and two consumers. The queue keeps a dummy node: Dequeue returns the former dummy
 * carrying the next payload, and the node that brought the payload stays behind as the new dummy.
 * A test therefore frees the nodes it gets back, not the ones it put in. The threaded test gathers
 * its evidence in one Shared block and checks it after all threads have ended.
 */
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "Runtime/Threads/ThreadSanitizer.h"

namespace
{
// Nodes use the same label as the queue, since a node made here can still be inside it as the
// dummy when the test ends.
AtomicNode* NewNode(uintptr_t a, uintptr_t b = 0)
{
    AtomicNode* node = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
    node->next = nullptr;
    node->data[0] = reinterpret_cast<void*>(a);
    node->data[1] = reinterpret_cast<void*>(b);
    node->data[2] = nullptr;
    return node;
}

uintptr_t Word(const AtomicNode* node, int i) { return reinterpret_cast<uintptr_t>(node->data[i]); }

class AtomicQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Queue = CreateAtomicQueue(kMemThread); }
    void TearDown() override { DestroyAtomicQueue(m_Queue, kMemThread); }

    // Dequeues everything, frees the nodes it got back and returns their first payload words.
    std::vector<uintptr_t> Drain()
    {
        std::vector<uintptr_t> payloads;
        // Freeing at once is right only while no other thread can be reading the node, so the
        // threaded test does not use this.
        while (AtomicNode* node = m_Queue->Dequeue())
        {
            payloads.push_back(Word(node, 0));
            TOVAN_FREE(kMemThread, node);
        }
        return payloads;
    }

    AtomicQueue* m_Queue = nullptr;
};
}

TEST_F(AtomicQueueTest, DequeueOnEmptyReturnsNull)
{
    EXPECT_TRUE(m_Queue->IsEmpty());
    EXPECT_EQ(m_Queue->Dequeue(), nullptr);
}

TEST_F(AtomicQueueTest, PayloadsComeOutInOrderOnFormerDummies)
{
    AtomicNode* first = NewNode(10, 11);
    AtomicNode* second = NewNode(20, 21);
    m_Queue->Enqueue(first);
    EXPECT_EQ(m_Queue->Enqueue(second), first);
    EXPECT_FALSE(m_Queue->IsEmpty());

    AtomicNode* out = m_Queue->Dequeue();
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, first);   // the former dummy carries the payload; `first` is the new dummy
    EXPECT_EQ(Word(out, 0), 10u);
    EXPECT_EQ(Word(out, 1), 11u);
    TOVAN_FREE(kMemThread, out);

    out = m_Queue->Dequeue();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out, first);
    EXPECT_EQ(Word(out, 0), 20u);
    EXPECT_EQ(Word(out, 1), 21u);
    // The second node stays in the queue as its dummy, so the test must not free it.
    TOVAN_FREE(kMemThread, out);
    EXPECT_TRUE(m_Queue->IsEmpty());
}

TEST_F(AtomicQueueTest, EnqueueAllAppendsAWholeChain)
{
    m_Queue->Enqueue(NewNode(1));
    AtomicNode* a = NewNode(2);
    AtomicNode* b = NewNode(3);
    AtomicNode* c = NewNode(4);
    a->next = b;
    b->next = c;
    // Only the two ends are passed, so the links between them have to be set beforehand. The 1
    // before and the 5 after check both joints of the chain.
    m_Queue->EnqueueAll(a, c);
    m_Queue->Enqueue(NewNode(5));
    EXPECT_EQ(Drain(), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
}

// Several producers enqueue numbered payloads while two consumers dequeue: every payload must
// arrive exactly once, and each consumer must see each producer's payloads in increasing order
// (a consumer's dequeues are ordered, so any reordering inside the queue shows up there).
TEST_F(AtomicQueueTest, ManyProducersTwoConsumersDeliverEveryPayloadOnceInProducerOrder)
{
#if TOVAN_THREAD_SANITIZER
    const uint32_t kPerProducer = 10000;
#else
    const uint32_t kPerProducer = 100000;
#endif
    const int kProducers = 8;
    const int kConsumers = 2;

    struct Shared
    {
        AtomicQueue* queue;
        uint32_t perProducer;
        std::atomic<int> producersDone{0};
        std::vector<std::atomic<uint8_t>> delivered;
        std::atomic<bool> outOfOrder{false};
        std::atomic<uint64_t> received{0};
        // Nodes other consumers may still be reading: freed only once everybody has stopped.
        std::vector<AtomicNode*> returned[kConsumers];
        std::atomic<int> nextConsumer{0};
    };
    Shared shared;
    shared.queue = m_Queue;
    shared.perProducer = kPerProducer;
    // Atomics cannot be copied, so the vector is built at full size and moved in. Each slot
    // belongs to one payload: with 100000 per producer, number 5 of producer 2 is slot 200005.
    shared.delivered = std::vector<std::atomic<uint8_t>>(kProducers * kPerProducer);

    struct Producer { Shared* shared; uintptr_t id; };
    auto produce = [](void* user) -> void* {
        Producer& p = *static_cast<Producer*>(user);
        for (uint32_t i = 0; i < p.shared->perProducer; ++i)
            p.shared->queue->Enqueue(NewNode(p.id, i));
        p.shared->producersDone.fetch_add(1);
        return nullptr;
    };
    auto consume = [](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        // Each consumer claims a list of its own, so push_back needs no lock.
        std::vector<AtomicNode*>& returned = s.returned[s.nextConsumer.fetch_add(1)];
        std::vector<int64_t> last(kProducers, -1);
        for (;;)
        {
            // Read before Dequeue: if all producers had finished by then, an empty queue is final.
            // Read afterwards, a last payload could slip in between the empty Dequeue and the
            // check and be left behind.
            bool finished = s.producersDone.load() == kProducers;
            AtomicNode* node = s.queue->Dequeue();
            if (node == nullptr)
            {
                if (finished)
                    break;
                Thread::Sleep(0);
                continue;
            }
            uintptr_t producer = Word(node, 0);
            uintptr_t sequence = Word(node, 1);
            returned.push_back(node);
            // The range checks come first because both values are used as indexes below. Starting
            // last at -1 lets number 0 pass; a repeated or older number fails.
            if (producer >= static_cast<uintptr_t>(kProducers) || sequence >= s.perProducer ||
                static_cast<int64_t>(sequence) <= last[producer])
            {
                s.outOfOrder = true;
                continue;
            }
            last[producer] = static_cast<int64_t>(sequence);
            s.delivered[producer * s.perProducer + sequence].fetch_add(1);
            s.received.fetch_add(1);
        }
        return nullptr;
    };

    Producer producers[kProducers];
    Thread producerThreads[kProducers];
    Thread consumerThreads[kConsumers];
    for (Thread& consumer : consumerThreads)
        ASSERT_TRUE(consumer.Run(consume, &shared));
    for (int i = 0; i < kProducers; ++i)
    {
        // The thread gets a pointer to this array element, which stays in place until the joins
        // below.
        producers[i] = Producer{&shared, static_cast<uintptr_t>(i)};
        ASSERT_TRUE(producerThreads[i].Run(produce, &producers[i]));
    }
    for (Thread& producer : producerThreads)
        producer.WaitForExit(false);
    for (Thread& consumer : consumerThreads)
        consumer.WaitForExit(false);

    for (std::vector<AtomicNode*>& nodes : shared.returned)
        for (AtomicNode* node : nodes)
            TOVAN_FREE(kMemThread, node);
    EXPECT_FALSE(shared.outOfOrder);
    EXPECT_EQ(shared.received.load(), uint64_t(kProducers) * kPerProducer);
    size_t notOnce = 0;
    // One payload lost and another delivered twice would still give the right total, so every slot
    // is checked for exactly 1.
    for (const std::atomic<uint8_t>& count : shared.delivered)
        notOnce += count.load() != 1;
    EXPECT_EQ(notOnce, 0u);
    EXPECT_TRUE(m_Queue->IsEmpty());
}
