#pragma once
// The two lists of legacy Animation components that the player loop advances: the ordinary list
// at frame rate and the physics-rate list inside the fixed step. The legacy animation module owns
// them (Create at its start, Destroy at its stop); a component decides which list it joins.
// Main thread only. The walk tolerates components joining or leaving while it runs, as long as
// they do so from the main thread (from inside their own updates).
#include <cstdint>

class Component;

// A component's link into one list, embedded in the component. A list head is a node too: a
// ring through the head, empty when the head points to itself. A node in no list has null links.
struct AnimationListNode
{
    AnimationListNode* next = nullptr;
    AnimationListNode* previous = nullptr;
    Component* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    // Makes this node an empty list head.
    void MakeEmptyHead() { next = previous = this; }
    bool IsEmptyHead() const { return next == this; }
    // Links this node at the front of `head`'s list, leaving any list it was in.
    void JoinFront(AnimationListNode& head);
    // Leaves its list wherever it is in it; a node in no list stays so.
    void Unlink();
};

// What the legacy animation module, which sits above the player loop and the clocks, gives this
// library when it starts.
struct LegacyAnimationHooks
{
    // Stores a function into a player-loop slot.
    void (*setPlayerLoopSlot)(int32_t slot, void (*function)());
    // This frame's game time as scripts read it.
    double (*gameTime)();
    bool (*isInFixedTimeStep)();
    bool (*isWorldPlayingThisFrame)();
    // Advances one Animation component to the game time.
    void (*updateAnimation)(Component& animation, double time);
    // The module's interface object in the module-interface registry.
    void (*createInterface)();
    void (*destroyInterface)();
};
LegacyAnimationHooks& GetLegacyAnimationHooks();

// The player-loop slots the update fills: in the fixed-step stage, and after the fixed-step loop.
const int32_t kFixedStepAnimationSlot = 44;
const int32_t kAnimationUpdateSlot = 67;

struct AnimationUpdateLists
{
    AnimationListNode ordinary;
    AnimationListNode physicsRate;

    // Allocates the lists, fills both player-loop slots with Update and creates the module's
    // interface object. A second Create keeps the first lists.
    static void Create();
    // Frees the lists and the interface object; the player-loop slots stay as they are.
    static void Destroy();
    // Walks the physics-rate list inside the fixed step and the ordinary one otherwise, updating
    // each component in the order it joined; nothing while the world is not playing.
    static void Update();
};

// Null before Create and after Destroy.
AnimationUpdateLists* GetAnimationUpdateLists();
