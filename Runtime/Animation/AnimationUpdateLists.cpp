#include "Runtime/Animation/AnimationUpdateLists.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
LegacyAnimationHooks s_LegacyAnimationHooks;
// Only the legacy animation module fills these, and only it calls Create: while it is absent
// nothing here runs.
const HookSlotName kLegacyAnimationSlots[] = {
    HOOK_SLOT_MAY_STAY_EMPTY(LegacyAnimationHooks, setPlayerLoopSlot),
    HOOK_SLOT_MAY_STAY_EMPTY(LegacyAnimationHooks, gameTime),
    HOOK_SLOT_MAY_STAY_EMPTY(LegacyAnimationHooks, isInFixedTimeStep),
    HOOK_SLOT_MAY_STAY_EMPTY(LegacyAnimationHooks, isWorldPlayingThisFrame),
    HOOK_SLOT_MAY_STAY_EMPTY(LegacyAnimationHooks, updateAnimation),
    HOOK_SLOT_MAY_STAY_EMPTY(LegacyAnimationHooks, createInterface),
    HOOK_SLOT_MAY_STAY_EMPTY(LegacyAnimationHooks, destroyInterface),
};
RegisterHookTable s_LegacyAnimationTable("LegacyAnimationHooks", s_LegacyAnimationHooks, kLegacyAnimationSlots);

AnimationUpdateLists* s_Lists = nullptr;

void WalkList(AnimationListNode& list, double time)
{
    // The walk takes the nodes off the list first, so that a component joining during the walk
    // lands in the module's list and waits for the next call, and one leaving simply drops out
    // of the local ring.
    AnimationListNode pending;
    pending.MakeEmptyHead();
    if (!list.IsEmptyHead())
    {
        pending.next = list.next;
        pending.previous = list.previous;
        pending.next->previous = &pending;
        pending.previous->next = &pending;
        list.MakeEmptyHead();
    }
    // Components join at the front, so the back holds the one that joined first.
    while (!pending.IsEmptyHead())
    {
        AnimationListNode* node = pending.previous;
        node->JoinFront(list);
        if (s_LegacyAnimationHooks.updateAnimation != nullptr)
            s_LegacyAnimationHooks.updateAnimation(*node->owner, time);
    }
}
}

LegacyAnimationHooks& GetLegacyAnimationHooks()
{
    return s_LegacyAnimationHooks;
}

void AnimationListNode::JoinFront(AnimationListNode& head)
{
    Unlink();
    previous = &head;
    next = head.next;
    head.next->previous = this;
    head.next = this;
}

void AnimationListNode::Unlink()
{
    if (next != nullptr)
    {
        previous->next = next;
        next->previous = previous;
    }
    next = previous = nullptr;
}

AnimationUpdateLists* GetAnimationUpdateLists()
{
    return s_Lists;
}

void AnimationUpdateLists::Create()
{
    if (s_Lists != nullptr)
        return;
    s_Lists = TOVAN_NEW_ALIGNED(AnimationUpdateLists, kMemAnimation, 16)();
    s_Lists->ordinary.MakeEmptyHead();
    s_Lists->physicsRate.MakeEmptyHead();
    if (s_LegacyAnimationHooks.setPlayerLoopSlot != nullptr)
    {
        s_LegacyAnimationHooks.setPlayerLoopSlot(kFixedStepAnimationSlot, &AnimationUpdateLists::Update);
        s_LegacyAnimationHooks.setPlayerLoopSlot(kAnimationUpdateSlot, &AnimationUpdateLists::Update);
    }
    if (s_LegacyAnimationHooks.createInterface != nullptr)
        s_LegacyAnimationHooks.createInterface();
}

void AnimationUpdateLists::Destroy()
{
    if (s_Lists == nullptr)
        return;
    // Nodes still linked would point at the freed heads: take them out first.
    for (AnimationListNode* head : {&s_Lists->ordinary, &s_Lists->physicsRate})
        while (!head->IsEmptyHead())
            head->next->Unlink();
    TOVAN_DELETE(s_Lists, kMemAnimation);
    s_Lists = nullptr;
    if (s_LegacyAnimationHooks.destroyInterface != nullptr)
        s_LegacyAnimationHooks.destroyInterface();
}

void AnimationUpdateLists::Update()
{
    const LegacyAnimationHooks& hooks = s_LegacyAnimationHooks;
    if (s_Lists == nullptr || hooks.isWorldPlayingThisFrame == nullptr || !hooks.isWorldPlayingThisFrame())
        return;
    const double time = hooks.gameTime != nullptr ? hooks.gameTime() : 0.0;
    const bool fixedStep = hooks.isInFixedTimeStep != nullptr && hooks.isInFixedTimeStep();
    WalkList(fixedStep ? s_Lists->physicsRate : s_Lists->ordinary, time);
}
