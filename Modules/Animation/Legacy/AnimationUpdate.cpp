// When the legacy Animation component is in one of the manager's lists (enabled, active, with
// states, and visible unless it always animates), the culling by the visibility of the
// hierarchy's renderers, and the order of one update.
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Modules/Animation/Legacy/Animation.h"
#include <algorithm>
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Keeps the depth raised for the whole update, whatever path leaves it.
struct UpdateScope
{
    explicit UpdateScope(int32_t& depth) : m_Depth(depth) { ++m_Depth; }
    ~UpdateScope() { --m_Depth; }
    int32_t& m_Depth;
};
}

void Animation::AddToManager()
{
    m_ManagerNode.Unlink();
    AnimationUpdateLists* lists = GetAnimationUpdateLists();
    GameObject* go = GetGameObjectPtr();
    if (lists == nullptr || go == nullptr || !go->IsActive())
        return;
    if (!IsWorldPlaying())
    {
        m_ManagerNode.JoinFront(lists->ordinary);
        return;
    }
    if (!GetEnabled() || !(m_Visible || m_CullingType == kCullingAlwaysAnimate) || m_AnimationStates.empty())
        return;
    // The lists are walked from the back: joining the front is joining the end of the order.
    m_ManagerNode.JoinFront(m_AnimatePhysics ? lists->physicsRate : lists->ordinary);
}

void Animation::RemoveFromManager()
{
    m_ManagerNode.Unlink();
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    AnimationUpdateLists* lists = GetAnimationUpdateLists();
    if (lists != nullptr && m_ManagerNode.IsInList())
        m_ManagerNode.JoinFront(animatePhysics ? lists->physicsRate : lists->ordinary);
}

void Animation::ReRegister()
{
    if (!IsWorldPlaying())
        return;
    const bool wasLinked = m_ManagerNode.IsInList();
    AddToManager();
    // A component that has just become visible shows its current pose in this frame.
    if (m_ManagerNode.IsInList() && !wasLinked)
        UpdateAnimation(legacy::GameTime());
}

void Animation::SetCullingType(int32_t type)
{
    if (m_CullingType == kCullingBasedOnRenderers)
        ClearRenderers();
    else if (m_CullingType == kCullingAlwaysAnimate)
        RemoveFromManager();
    m_CullingType = type == 2 || type == 3 ? kCullingBasedOnRenderers : type;
    if ((type == 1 || type == 2 || type == 3) && !m_AnimationStates.empty())
        RebuildRendererList();
    else if (m_CullingType == kCullingAlwaysAnimate && !m_ManagerNode.IsInList())
        AddToManager();
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    ReRegister();
}

void Animation::CollectRenderers(Transform& transform)
{
    if (Component* found = transform.GetGameObject().QueryComponentByType(Renderer::GetTypeStatic()))
    {
        Renderer* renderer = static_cast<Renderer*>(found);
        m_Renderers.push_back(renderer);
        renderer->AddEvent(&Animation::OnRendererEvent, this);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

void Animation::RebuildRendererList()
{
    ClearRenderers();
    GameObject* go = GetGameObjectPtr();
    if (Transform* root = go != nullptr ? go->QueryTransform() : nullptr)
        CollectRenderers(*root);
    UpdateVisibility();
}

void Animation::UpdateVisibility()
{
    m_Visible = false;
    for (const Renderer* renderer : m_Renderers)
        if (renderer->IsVisibleInScene())
            m_Visible = true;
    ReRegister();
}

void Animation::RemoveRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        if (m_Renderers[i] == renderer)
        {
            renderer->RemoveEvent(&Animation::OnRendererEvent, this);
            m_Renderers.erase_swap_back(m_Renderers.begin() + i);
            return;
        }
}

void Animation::ClearRenderers()
{
    for (Renderer* renderer : m_Renderers)
        renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_Renderers.clear();
}

void Animation::OnRendererEvent(void* userData, Object* sender, int32_t kind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (kind)
    {
    case kObjectEventBecameVisible:
        animation.m_Visible = true;
        animation.ReRegister();
        break;
    case kObjectEventBecameInvisible:
        animation.UpdateVisibility();
        break;
    case kObjectEventWillDestroy:
        animation.RemoveRenderer(static_cast<Renderer*>(sender));
        animation.UpdateVisibility();
        break;
    default:
        break;
    }
}

void Animation::UpdateAnimation(double time)
{
    UpdateScope scope(m_UpdateDepth);
    // An update started from inside another (a handler that makes the component visible) leaves
    // the deletions to the outer one, which may still hold a marked state.
    const bool outermost = m_UpdateDepth == 1;
    for (size_t i = 0; i < m_SyncedLayers.size(); ++i)
        SyncLayer(m_SyncedLayers[i]);

    // The states that stopped in this update, for their final sample.
    const size_t room = m_AnimationStates.size();
    legacy::StateScratch<AnimationState*> finished(room);
    size_t finishedCount = 0;
    bool needsSample = false;
    // By index: handlers may append states; destroyed ones are only marked until the end.
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        // A state a handler appended may stop too; beyond the room of the states there were at
        // the start it misses its final sample.
        if (state->IsEnabled() && state->UpdateTime(*this, time) && !state->HasFlag(kStateMarkedForDestruction) && finishedCount < room)
            finished[finishedCount++] = state;
        if (state->TakesPartInPose())
            needsSample = true;
        m_DirtyMask |= uint32_t(state->TakeDirtyMask());
        if (outermost && state->HasFlag(kStateMarkedForDestruction))
        {
            finishedCount = size_t(std::remove(finished.data(), finished.data() + finishedCount, state) - finished.data());
            DeleteState(i);
            m_DirtyMask |= kAnimationDirtySort;
            continue;
        }
        ++i;
    }
    // States a handler destroyed behind the visit.
    if (outermost)
        DeleteMarkedStates(finished.data(), finishedCount);

    ProcessQueue(needsSample);

    if (finishedCount != 0)
    {
        for (size_t i = 0; i < finishedCount; ++i)
            finished[i]->EnterFinalSample();
        SampleInternal();
        for (size_t i = 0; i < finishedCount; ++i)
            finished[i]->LeaveFinalSample();
    }
    else if (needsSample)
        SampleInternal();
}
