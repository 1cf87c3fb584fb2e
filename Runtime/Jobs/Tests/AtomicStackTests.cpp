/*
 * Drives an intrusive last-in, first-out stack through single nodes, whole chains and runs, first
 * on one thread and then on three. The tests own the nodes and the stack only links them through
 * next, so comparing addresses shows exactly which node came back. PopRun leaves the length of a
 * run to a callback, and the two callbacks here give it a rule that looks at the payload and one
 * that only counts. The last test keeps a few nodes circulating between threads and then drains
 * the stack to account for each of them.
 */
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Jobs/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "Runtime/Threads/ThreadSanitizer.h"

TEST(AtomicStack, PopOnEmptyReturnsNull)
{
    AtomicStack stack;
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.PopAll(), nullptr);
}

TEST(AtomicStack, PopsInReverseOrderOfPushes)
{
    AtomicNode nodes[3] = {};
    AtomicStack stack;
    for (AtomicNode& node : nodes)
        stack.Push(&node);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.Pop(), &nodes[2]);
    EXPECT_EQ(stack.Pop(), &nodes[1]);
    EXPECT_EQ(stack.Pop(), &nodes[0]);
    EXPECT_EQ(stack.Pop(), nullptr);
}

TEST(AtomicStack, PushAllPutsTheChainOnTopAndPopAllTakesEverything)
{
    AtomicNode nodes[4] = {};
    AtomicStack stack;
    stack.Push(&nodes[0]);
    // PushAll is told only the first and last node, so the links between them must be in place
    // beforehand. It joins the last node to the old top itself, which gives the order 1, 2, 3, 0.
    nodes[1].next = &nodes[2];
    nodes[2].next = &nodes[3];
    stack.PushAll(&nodes[1], &nodes[3]);

    AtomicNode* chain = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    std::vector<AtomicNode*> order;
    for (AtomicNode* node = chain; node != nullptr; node = node->next)
        order.push_back(node);
    EXPECT_EQ(order, (std::vector<AtomicNode*>{&nodes[1], &nodes[2], &nodes[3], &nodes[0]}));
}

namespace
{
// Nodes belong together when their first payload word holds the same value.
AtomicNode* SameFirstWordRun(AtomicNode* top, uint32_t maxCount, uint32_t& count)
{
    // Payload and links are read with atomic loads, so a node that another thread changes
    // meanwhile gives a whole value and not a data race.
    void* kind = __atomic_load_n(&top->data[0], __ATOMIC_RELAXED);
    AtomicNode* end = top;
    // The top node always belongs to the run, so counting starts at 1. The limit below is tested
    // for equality, hence maxCount must be at least 1.
    count = 1;
    for (;;)
    {
        AtomicNode* next = static_cast<AtomicNode*>(AtomicLoadLink(end));
        // The null test has to come before the payload of next is read. With kinds 1, 1, 1, 2, 2
        // and a limit of 64, the walk stops at the third node because the fourth has another kind;
        // with a limit of 2 it stops at the second.
        if (count == maxCount || next == nullptr || __atomic_load_n(&next->data[0], __ATOMIC_RELAXED) != kind)
            return end;
        end = next;
        ++count;
    }
}
// Takes whatever lies on top, up to maxCount nodes, and returns a shorter run when the chain ends
// first.
AtomicNode* AnyRun(AtomicNode* top, uint32_t maxCount, uint32_t& count)
{
    AtomicNode* end = top;
    count = 1;
    while (count < maxCount)
    {
        AtomicNode* next = static_cast<AtomicNode*>(AtomicLoadLink(end));
        if (next == nullptr)
            break;
        end = next;
        ++count;
    }
    return end;
}
}

TEST(AtomicStack, PopRunTakesTheTopNodesThatBelongTogetherUpToTheLimit)
{
    struct Case
    {
        uint32_t maxCount;
        int expectedLength;
    };
    // Top to bottom the stack holds three nodes of kind 1, then two of kind 2.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {64, 3}};
    for (const Case& c : cases)
    {
        AtomicNode nodes[5] = {};
        AtomicStack stack;
        // Pushing from the highest index down puts nodes[0] on top, so an index equals the depth
        // in the stack and the expected last node is simply expectedLength - 1.
        for (int i = 4; i >= 0; --i)
        {
            nodes[i].data[0] = reinterpret_cast<void*>(static_cast<intptr_t>(i < 3 ? 1 : 2));
            stack.Push(&nodes[i]);
        }
        AtomicNode* last = nullptr;
        uint32_t count = 0;
        AtomicNode* first = stack.PopRun(c.maxCount, &SameFirstWordRun, last, count);
        EXPECT_EQ(first, &nodes[0]) << c.maxCount;
        EXPECT_EQ(count, static_cast<uint32_t>(c.expectedLength)) << c.maxCount;
        EXPECT_EQ(last, &nodes[c.expectedLength - 1]) << c.maxCount;
        // The run is cut off from the nodes left behind, so a caller can walk it to null. The pop
        // that follows must then find the first node that stayed.
        EXPECT_EQ(last->next, nullptr) << c.maxCount;
        EXPECT_EQ(stack.Pop(), &nodes[c.expectedLength]) << c.maxCount;
    }

    AtomicStack empty;
    AtomicNode* last = nullptr;
    uint32_t count = 7;
    // AnyRun expects a real top node, so an empty stack has to return null before the callback is
    // used. What last and count hold afterwards is left unchecked.
    EXPECT_EQ(empty.PopRun(8, &AnyRun, last, count), nullptr);
}

TEST(AtomicStack, FreeStandingStackIsAlignedAndEmpty)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    DestroyAtomicStack(stack);
}

// Threads pop nodes (one at a time or in runs) and push them straight back: the pattern in which
// a node leaves and returns between another thread's read and its compare-exchange. A node held
// by two threads at once, or one lost, shows a broken tag.
TEST(AtomicStack, RecyclingNodesAcrossThreadsNeverSharesOrLosesOne)
{
#if TOVAN_THREAD_SANITIZER
    const int kRounds = 20000;
#else
    const int kRounds = 200000;
#endif
    // Three threads hold at most 3 nodes each, so one that pops while the others hold 6 still
    // finds 2. Runs are cut short at times, and the same few nodes keep coming round.
    const int kNodes = 8;
    struct Shared
    {
        AtomicStack stack;
        // One counter per node, raised while a thread holds it. A fetch_add that returns anything
        // but 0 means that another thread has the same node.
        std::atomic<int> holders[kNodes];
        AtomicNode nodes[kNodes];
        std::atomic<bool> sharedNode{false};
        int rounds;
    };
    Shared shared;
    shared.rounds = kRounds;
    for (int i = 0; i < kNodes; ++i)
    {
        shared.holders[i] = 0;
        shared.nodes[i].data[0] = reinterpret_cast<void*>(static_cast<intptr_t>(i));
        shared.stack.Push(&shared.nodes[i]);
    }

    auto body = [](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        for (int round = 0; round < s.rounds; ++round)
        {
            AtomicNode* last = nullptr;
            uint32_t count = 1;
            // Odd rounds take a run, even rounds one node. Setting last in the same expression
            // makes a single node a run of one, and the walks stop at last, so they don't depend
            // on what Pop leaves in next.
            AtomicNode* first = (round & 1) ? s.stack.PopRun(3, &AnyRun, last, count) : (last = s.stack.Pop());
            if (first == nullptr)
                continue;
            for (AtomicNode* node = first;; node = node->next)
            {
                int index = static_cast<int>(node - s.nodes);
                if (s.holders[index].fetch_add(1) != 0)
                    s.sharedNode = true;
                if (node == last)
                    break;
            }
            // The counters must drop before PushAll: once the nodes are back, another thread may
            // take them at once and would see them as still held.
            for (AtomicNode* node = first;; node = node->next)
            {
                s.holders[node - s.nodes].fetch_sub(1);
                if (node == last)
                    break;
            }
            s.stack.PushAll(first, last);
        }
        return nullptr;
    };
    Thread threads[2];
    for (Thread& thread : threads)
        ASSERT_TRUE(thread.Run(body, &shared));
    body(&shared);
    for (Thread& thread : threads)
        thread.WaitForExit(false);

    EXPECT_FALSE(shared.sharedNode);
    std::vector<bool> seen(kNodes, false);
    int count = 0;
    while (AtomicNode* node = shared.stack.Pop())
    {
        int index = static_cast<int>(node - shared.nodes);
        // Besides catching a duplicate, this ends the drain if broken links form a loop, which
        // would otherwise never reach null.
        ASSERT_FALSE(seen[index]);
        seen[index] = true;
        ++count;
    }
    EXPECT_EQ(count, kNodes);
}
