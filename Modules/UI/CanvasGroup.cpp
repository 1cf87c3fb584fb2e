/*
 * Combines the alphas of nested groups and announces group changes down the transform hierarchy.
 * The setters store a value and go through Notify, which requires the group to be enabled, while
 * awakening and joining or leaving the manager send the message directly. Both routes end in
 * SendChangedToHierarchy, which stays silent unless the game object is active. GetCanvasGroupAlpha
 * is the reading side: it walks up the parents and stores nothing, so its result reflects the
 * groups as they are at the time of the call.
 */
#include "Modules/UI/CanvasGroup.h"
#include <algorithm>
#include <cmath>
#include "Modules/UI/Canvas.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(CanvasGroup, {.persistentTypeID = 225, .classNamespace = "UI", .callbacks = {.initialize = &CanvasGroup::InitializeClass}})

namespace
{
// Awake modes that bring a group up silently: loaded (bit 0) together with bit 2.
const int32_t kCanvasGroupSilentAwake = 0x1 | 0x4;

void OnCanvasGroupHierarchyMessage(Object* receiver, int32_t, MessageData&)
{
    static_cast<CanvasGroup*>(receiver)->Notify();
}

float ClampAlpha(float alpha)
{
    // NaN becomes 0, like any value below the range.
    return alpha >= 0.0f ? std::min(alpha, 1.0f) : 0.0f;
}
}

CanvasGroup::CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Alpha);
    TRANSFER(m_Interactable);
    TRANSFER(m_BlocksRaycasts);
    TRANSFER(m_IgnoreParentGroups);
    transfer.Align();
}
IMPLEMENT_TRANSFERS(CanvasGroup)

void CanvasGroup::InitializeClass()
{
    // A new parent or a changed child list can alter which groups lie above a renderer, so either
    // one announces the group again.
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTransformParentChanged, &OnCanvasGroupHierarchyMessage, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnTransformChildrenChanged, &OnCanvasGroupHierarchyMessage, nullptr);
}

void CanvasGroup::SendChangedToHierarchy()
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
        if (Transform* t = go->QueryTransform())
            t->SendMessageToHierarchy(kOnCanvasGroupChanged);
}

void CanvasGroup::Notify()
{
    if (GetEnabled())
        SendChangedToHierarchy();
}

void CanvasGroup::SetAlpha(float alpha)
{
    // NaN compares unequal to everything, so it passes this test and is stored as 0 by the clamp.
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampAlpha(alpha);
    Notify();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    Notify();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    Notify();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    Notify();
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Both bits must be set to stay silent: mode 0x5 sends nothing, while 0x1 alone still does.
    if ((int32_t(mode) & kCanvasGroupSilentAwake) != kCanvasGroupSilentAwake)
        SendChangedToHierarchy();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Transferred data is written straight to the field without passing SetAlpha, so the range is
    // enforced here too.
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    SendChangedToHierarchy();
}

void CanvasGroup::RemoveFromManager()
{
    // Sent without Notify's enabled test, so the subtree hears that the group is leaving whatever
    // GetEnabled returns at this point.
    SendChangedToHierarchy();
}

// The group on stopTransform itself is not counted; the caller accounts for it through inherited.
// Group alphas 0.5 and 0.8 with inherited 0.5 give 0.2. If the 0.8 group ignores its parents, the
// walk ends there with 0.4 and inherited is left out.
float GetCanvasGroupAlpha(Transform* transform, Transform* stopTransform, float inherited)
{
    float alpha = 1.0f;
    for (Transform* t = transform; t != nullptr && t != stopTransform; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        CanvasGroup* group = go != nullptr ? go->QueryComponent<CanvasGroup>() : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * inherited;
}
