#pragma once
// The two lists of legacy Animation components that the player loop advances: the ordinary list
// at frame rate and the physics-rate list inside the fixed step. The Animation class owns them
// (Create at its class set-up, Destroy at its clean-up); a component decides which list it joins.
// Main thread only. The walk tolerates components joining or leaving while it runs, as long as
// they do so from the main thread (from inside their own updates).
#include <cstdint>

class Animation;

// A component's link into one list, embedded in the component. A list head is a node too: a
// ring through the head, empty when the head points to itself. A node in no list has null links.
struct AnimationListNode
{
    AnimationListNode* next = nullptr;
    AnimationListNode* previous = nullptr;
    Animation* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    // Makes this node an empty list head.
    void MakeEmptyHead() { next = previous = this; }
    bool IsEmptyHead() const { return next == this; }
    // Links this node at the front of `head`'s list, leaving any list it was in.
    void JoinFront(AnimationListNode& head);
    // Leaves its list wherever it is in it; a node in no list stays so.
    void Unlink();
};

// The player-loop slots the update fills: in the fixed-step stage, and after the fixed-step loop.
const int32_t kFixedStepAnimationSlot = 44;
const int32_t kAnimationUpdateSlot = 67;

struct AnimationUpdateLists
{
    AnimationListNode ordinary;
    AnimationListNode physicsRate;

    // Allocates the lists, fills both player-loop slots with Update and stores the state
    // synchronisation interface. A second Create keeps the first lists.
    static void Create();
    // Frees the lists and the interface object and empties both player-loop slots.
    static void Destroy();
    // Walks the physics-rate list inside the fixed step and the ordinary one otherwise, updating
    // each component to the legacy clock's game time in the order it joined; nothing while the
    // world is not playing this frame.
    static void Update();
};

// Null before Create and after Destroy.
AnimationUpdateLists* GetAnimationUpdateLists();
