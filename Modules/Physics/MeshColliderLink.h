#pragma once
// Membership of a non-convex mesh collider in its body's list: the body re-creates them when its
// kinematic state changes, since only a kinematic body may carry them. The list is circular with
// the body's head as sentinel.
class Collider;

struct MeshColliderLink
{
    MeshColliderLink* previous = nullptr;
    MeshColliderLink* next = nullptr;
    Collider* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (!next)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
    // Joins the list whose sentinel is head, at its end; a node already in a list leaves it first.
    void LinkAtEndOf(MeshColliderLink& head)
    {
        Unlink();
        if (!head.next)
            head.next = head.previous = &head;
        previous = head.previous;
        next = &head;
        head.previous->next = this;
        head.previous = this;
    }
};
