#pragma once
// The circular lists of behaviour nodes around a sentinel head: a node unlinks itself without
// knowing which list holds it, and an unlinked node has both links null.
#include "Runtime/Objects/BehaviourManager.h"

inline void MakeEmptyBehaviourList(BehaviourListLink& head)
{
    head.previous = &head;
    head.next = &head;
}

inline bool IsBehaviourListEmpty(const BehaviourListLink& head)
{
    return head.next == &head;
}

// Does nothing for a node in no list.
inline void UnlinkBehaviourListLink(BehaviourListLink& node)
{
    if (node.previous == nullptr)
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    node.previous = nullptr;
    node.next = nullptr;
}

inline void PushBackBehaviourListLink(BehaviourListLink& head, BehaviourListLink& node)
{
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

// Moves every node of `from` to the tail of `to`, keeping their order; `from` becomes empty.
inline void SpliceAllBehaviourListLinks(BehaviourListLink& to, BehaviourListLink& from)
{
    if (IsBehaviourListEmpty(from))
        return;
    BehaviourListLink* first = from.next;
    BehaviourListLink* last = from.previous;
    first->previous = to.previous;
    to.previous->next = first;
    last->next = &to;
    to.previous = last;
    MakeEmptyBehaviourList(from);
}
