#pragma once
// Lock-free last-in first-out stack of nodes whose first word is their next pointer.
// The head is {top, tag}; every change adds 1 to the tag, so a node that was popped and pushed
// again between a thread's read and its compare-exchange makes that compare-exchange fail.
// Nodes belong to the users and must be recycled, never freed, while other threads may still
// hold them. Never blocks and never allocates.
#include "Runtime/Jobs/AtomicNode.h"
#include "Runtime/Threads/AtomicOps.h"
#include <cstdint>

class alignas(16) AtomicStack
{
public:
    AtomicStack() : m_Head{nullptr, 0} {}
    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    bool IsEmpty() const;
    void Push(AtomicNode* node);
    // Pushes a chain first..last already linked through next, in one step.
    void PushAll(AtomicNode* first, AtomicNode* last);
    // The top node, or null when empty.
    AtomicNode* Pop();
    // The whole chain, top first, or null when empty.
    AtomicNode* PopAll();
    // The last node of the run of at most maxCount nodes that starts at top, and its length in
    // count. It may be handed a node that another thread is taking and reusing meanwhile (PopRun
    // then fails and starts again), so it may only read fields that are written atomically, and
    // must return a node (top itself at least) whatever it reads.
    typedef AtomicNode* (*RunEndFunc)(AtomicNode* top, uint32_t maxCount, uint32_t& count);
    // Up to maxCount nodes from the top in one step, as far as runEnd says. The chain runs top
    // first to `last`, whose link is null; `count` receives its length. Null when empty.
    AtomicNode* PopRun(uint32_t maxCount, RunEndFunc runEnd, AtomicNode*& last, uint32_t& count);

private:
    AtomicPointerTag m_Head;
};

// A free-standing stack with the "Thread" label.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
