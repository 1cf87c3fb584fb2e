#include "Modules/Animation/Legacy/AnimationUpdateLists.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationStateSync.h"
#include "Modules/Animation/Legacy/LegacyAnimationClock.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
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
        node->owner->UpdateAnimation(time);
    }
}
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
}

void AnimationUpdateLists::Update()
{
    if (s_Lists == nullptr || !IsWorldPlayingThisFrame())
        return;
    WalkList(legacy::InFixedTimeStep() ? s_Lists->physicsRate : s_Lists->ordinary, legacy::GameTime());
}
