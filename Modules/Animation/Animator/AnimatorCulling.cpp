// Which Animators run while nobody sees them. Culling mode 0 always animates; 1 and 2 watch the
// first renderer of every GameObject of the hierarchy (their became-visible, became-invisible and
// destroy events) and keep `visible` current; the frame update skips the Transform writes of an
// invisible Animator (mode 1) or everything after its first evaluation (mode 2). Main thread.
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorUpdate.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Null when the GameObject has no Renderer. Subscribe relies on that to pass over such objects and
// still descend into their children.
Renderer* FirstRenderer(GameObject& go)
{
    Component* component = go.QueryComponentByType(Renderer::GetTypeStatic());
    return static_cast<Renderer*>(component);
}
}

void Animator::SetCullingMode(int32_t mode)
{
    // Setting the mode it already has leaves the subscriptions alone. On an inactive Animator the
    // mode is only stored, because RecomputeVisibility does nothing until the Animator is active.
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    if (IsActive())
        RecomputeVisibility();
}

void Animator::Subscribe(Transform& transform)
{
    if (Renderer* renderer = FirstRenderer(transform.GetGameObject()))
    {
        // The ID is kept instead of the pointer, so every later use looks the renderer up again
        // and can pass over one that no longer exists.
        m_SubscribedObjects.push_back(renderer->GetInstanceID());
        renderer->AddEvent(&Animator::OnRendererEvent, this);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        Subscribe(transform.GetChild(i));
}

void Animator::UnsubscribeAll()
{
    for (InstanceID id : m_SubscribedObjects)
        if (Object* renderer = PPtr<Object>::FromInstanceID(id).Get())
            renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_SubscribedObjects.clear_dealloc();
}

bool Animator::IsAnyRendererVisible() const
{
    // An empty list answers false, so in modes 1 and 2 an Animator without any renderer in its
    // hierarchy counts as invisible.
    for (InstanceID id : m_SubscribedObjects)
    {
        Object* object = PPtr<Object>::FromInstanceID(id).Get();
        if (object == nullptr || !object->Is<Renderer>())
            continue;
        const Renderer& renderer = *static_cast<const Renderer*>(object);
        if (renderer.IsInScene() && renderer.IsVisibleInScene())
            return true;
    }
    return false;
}

// Rebuilds the subscriptions from nothing and writes m_Visible directly. It does not go through
// SetVisible, so a change found here runs no catch-up evaluation.
void Animator::RecomputeVisibility()
{
    if (!IsActive())
        return;
    // Must come before Subscribe, which only appends: otherwise a renderer would be listed and
    // registered twice.
    UnsubscribeAll();
    if (m_CullingMode == 0)
    {
        m_Visible = 1;
        return;
    }
    Subscribe(*GetGameObject().QueryTransform());
    m_Visible = IsAnyRendererVisible() ? 1 : 0;
}

void Animator::SetVisible(bool visible)
{
    // Taken before m_Visible is overwritten; only the step from invisible to visible goes on to
    // evaluate.
    const bool becameVisible = visible && m_Visible == 0;
    m_Visible = visible ? 1 : 0;
    if (!becameVisible || !IsAddedToManager() || !m_Graph.IsValid())
        return;
    if (m_FrameDeltaTime == 0.0f || !EnsureInitialized())
        return;
    // What the Animator skipped while nobody saw it is made up now, within the event.
    const bool prepare = m_CullingMode == 2 || IsFirstEvaluation();
    // `prepare` has to be worked out before this block. Once m_FirstEval is set, IsFirstEvaluation
    // answers true, and mode 1 would then prepare on every return to view.
    if (AvatarMemory* root = m_AvatarBinding.rootState)
    {
        root->m_FirstEval = true;
        root->m_SkeletonPoseOutputReady = false;
    }
    // Every output that targets the Animator, not only its own: a graph of clips plays it as well.
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (const BoundPlayable& bound : m_BoundPlayables)
        if (PlayableOutput* output = static_cast<PlayableOutput*>(bound.output.Target()))
            outputs.push_back(output);
    UpdateAnimators(outputs.data(), int32_t(outputs.size()), prepare, true, true);
}

// Static callback: userData is the Animator that Subscribe registered, sender the renderer that
// raised the event.
void Animator::OnRendererEvent(void* userData, Object* sender, int32_t kind)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (kind)
    {
    case kObjectEventBecameVisible:
        animator.SetVisible(true);
        break;
    case kObjectEventBecameInvisible:
        // One renderer going out of sight does not settle it, since another may still be seen, so
        // the whole list is asked again.
        animator.SetVisible(animator.IsAnyRendererVisible());
        break;
    case kObjectEventWillDestroy:
    {
        dynamic_array<InstanceID>& ids = animator.m_SubscribedObjects;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            if (ids[i] != sender->GetInstanceID())
                continue;
            // The last ID fills the gap, as order does not matter: with 5 destroyed, {5, 7, 9}
            // becomes {9, 7}. The removal comes before the new scan, so the dying renderer cannot
            // keep the Animator visible.
            ids[i] = ids.back();
            ids.pop_back();
            break;
        }
        animator.SetVisible(animator.IsAnyRendererVisible());
        break;
    }
    default:
        break;
    }
}

void Animator::OnDidAddComponent(Object* receiver, int32_t, MessageData& data)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    const Object* added = data.GetPointer<Object>();
    // The added renderer may now be the first one of its GameObject, so the subscriptions are
    // rebuilt as a whole.
    if (added != nullptr && added->Is<Renderer>() && animator.IsActive())
        animator.RecomputeVisibility();
}

void Animator::ClearPropertyBlocks()
{
    // Renderers that are gone, or IDs that no longer name a Renderer, are passed over; the list is
    // then emptied, so a second call does nothing.
    for (InstanceID id : m_PropertyBlockRenderers)
        if (Object* object = PPtr<Object>::FromInstanceID(id).Get(); object != nullptr && object->Is<Renderer>())
            static_cast<Renderer*>(object)->ClearPropertyBlock();
    m_PropertyBlockRenderers.clear_dealloc();
}
