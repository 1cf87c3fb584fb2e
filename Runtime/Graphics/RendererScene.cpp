#include "Runtime/Graphics/RendererScene.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Renderer.h"

namespace
{
RendererScene* s_RendererScene = nullptr;
struct RendererSceneHooks
{
    GetSceneVisibleIndicesFunction getSceneVisibleIndices;
};
RendererSceneHooks s_RendererSceneHooks = {};
const HookSlotName kRendererSceneHooksSlots[] = {
    HOOK_SLOT(RendererSceneHooks, getSceneVisibleIndices)
};
RegisterHookTable s_RendererSceneHooksRegistration("RendererSceneHooks", s_RendererSceneHooks, kRendererSceneHooksSlots);

void CreateRendererSceneCallback(void*)
{
    CreateRendererScene();
}

void DestroyRendererSceneCallback(void*)
{
    DestroyRendererScene();
}

RegisterRuntimeInitializeAndCleanup s_RendererSceneRegistration(CreateRendererSceneCallback, DestroyRendererSceneCallback, 0);
}

RendererScene& GetRendererScene()
{
    return *s_RendererScene;
}

RendererScene* GetRendererScenePtr()
{
    return s_RendererScene;
}

void CreateRendererScene()
{
    if (s_RendererScene == nullptr)
        s_RendererScene = TOVAN_NEW(RendererScene, kMemRenderer)();
}

void DestroyRendererScene()
{
    if (s_RendererScene == nullptr)
        return;
    TOVAN_DELETE(s_RendererScene, kMemRenderer);
    s_RendererScene = nullptr;
}

void SetGetSceneVisibleIndicesHook(GetSceneVisibleIndicesFunction hook)
{
    InstallOrClearHook(s_RendererSceneHooks.getSceneVisibleIndices, hook);
}

RendererScene::RendererScene(RendererSceneUse use)
    : m_PortalStates(nullptr), m_OcclusionData(nullptr), m_LockCount(0), m_RebindOcclusion(0), m_Use(use)
{
    if (m_Use == kRegisteredRenderersScene)
        GetGlobalCallbacks().didCullScene.Register(&RendererScene::VisibilityCallback, this);
}

RendererScene::~RendererScene()
{
    ResizeNodes(0);
    UnbindOcclusionData();
    if (m_Use == kRegisteredRenderersScene)
        GetGlobalCallbacks().didCullScene.Unregister(&RendererScene::VisibilityCallback, this);
}

void RendererScene::VisibilityCallback(const void* userData, const CullingContext& context, CullResults& results)
{
    SceneVisibleIndices visible = {};
    if (s_RendererSceneHooks.getSceneVisibleIndices != nullptr && s_RendererSceneHooks.getSceneVisibleIndices(context, results, visible))
        static_cast<RendererScene*>(const_cast<void*>(userData))->NotifyBecameVisible(visible);
}

// A node removed while the scene was locked still names its renderer until the pending changes
// run, but that renderer already said goodbye (and may be gone): it gets no more calls.
bool RendererScene::IsLiveNode(const SceneNode& node)
{
    return node.renderer != nullptr && !node.GetFlag(kSceneNodePendingRemovalBit);
}

void RendererScene::SetPreventAddRemove(bool prevent)
{
    if (prevent)
        ++m_LockCount;
    else
    {
        Assert(m_LockCount > 0);
        if (m_LockCount > 0)
            --m_LockCount;
    }
}

SceneNode SceneNode::Make(BaseRenderer* renderer, int32_t layer)
{
    SceneNode node;
    node.sceneCullingMask = uint64_t(1) << 63;
    node.renderer = renderer;
    node.layer = layer;
    node.staticOcclusionIndex = -1;
    node.lodDataSetSelector = 0;
    node.dynamicOccludee = 1;
    node.lodMask = 0;
    node.rendererType = renderer != nullptr ? uint8_t(renderer->GetRendererType()) : 0u;
    node.reserved = 0;
    node.lodGroupAndFlags = 0;
    return node;
}

// ---- Registered renderers -----------------------------------------------------------------------

SceneHandle RendererScene::AddRendererNode(BaseRenderer* renderer, int32_t layer)
{
    m_Nodes.push_back(SceneNode::Make(renderer, layer));
    m_Bounds.push_back(AABB());
    m_VisibilityStates.push_back(0);
    return SceneHandle(m_Nodes.size() - 1);
}

SceneHandle RendererScene::AddRenderer(Renderer* renderer)
{
    if (m_LockCount == 0)
        return AddRendererNode(renderer, renderer->GetLayer());

    PendingAddition* entry = nullptr;
    for (size_t i = m_PendingAdditions.size(); i-- > 0 && entry == nullptr;)
        if (m_PendingAdditions[i].renderer == renderer)
            entry = &m_PendingAdditions[i];
    if (entry == nullptr)
        entry = &m_PendingAdditions.emplace_back();
    entry->renderer = renderer;
    entry->early = 1;
    // Removed and re-added within one locked period: add it only after the removals ran.
    for (int32_t handle : m_PendingRemovals)
        if (m_Nodes[size_t(handle)].renderer == static_cast<BaseRenderer*>(renderer))
            entry->early = 0;
    return kInvalidSceneHandle;
}

void RendererScene::CancelPendingAddition(Renderer* renderer)
{
    for (PendingAddition& entry : m_PendingAdditions)
        if (entry.renderer == renderer)
        {
            entry.renderer = nullptr;
            return;
        }
}

BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* removed = m_Nodes[size_t(handle)].renderer;
    if (m_LockCount != 0)
    {
        for (PendingAddition& entry : m_PendingAdditions)
            if (entry.renderer != nullptr && entry.renderer->GetSceneHandle() == handle)
            {
                entry.renderer = nullptr;
                break;
            }
        m_Nodes[size_t(handle)].SetFlag(kSceneNodePendingRemovalBit, true);
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return removed;
    }
    RemoveNodeUnlocked(handle);
    return removed;
}

void RendererScene::RemoveNodeUnlocked(SceneHandle handle)
{
    // A static slot stays in place so that node index and occlusion object index keep matching.
    if (m_OcclusionData != nullptr && uint32_t(handle) < GetStaticNodeCount())
    {
        m_VisibilityStates[size_t(handle)] = 0;
        m_Nodes[size_t(handle)].renderer = nullptr;
        return;
    }
    // The last node fills the hole even when it has no renderer: leaving the removed node in
    // place would keep a pointer to a renderer that is no longer registered.
    uint32_t last = uint32_t(m_Nodes.size() - 1);
    if (uint32_t(handle) != last)
        MoveNode(last, uint32_t(handle));
    m_Nodes.resize_uninitialized(last);
    m_Bounds.resize_uninitialized(last);
    m_VisibilityStates.resize_uninitialized(last);
}

void RendererScene::MoveNode(uint32_t from, uint32_t to)
{
    m_Nodes[to] = m_Nodes[from];
    m_Bounds[to] = m_Bounds[from];
    m_VisibilityStates[to] = m_VisibilityStates[from];
    // Components are the only registered renderers: their handle follows the node.
    if (BaseRenderer* moved = m_Nodes[to].renderer)
        static_cast<Renderer*>(moved)->SetSceneHandle(SceneHandle(to));
}

void RendererScene::ApplyPendingChanges()
{
    Assert(m_LockCount == 0);
    for (size_t i = 0; i < m_PendingAdditions.size(); ++i)
        if (m_PendingAdditions[i].early && m_PendingAdditions[i].renderer != nullptr)
            m_PendingAdditions[i].renderer->RefreshSceneMembership();
    if (!m_PendingRemovals.empty())
    {
        // From the highest handle down: each removal moves only nodes above the ones still queued.
        std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
        for (size_t i = m_PendingRemovals.size(); i-- > 0;)
            RemoveNodeUnlocked(m_PendingRemovals[i]);
        m_PendingRemovals.clear_dealloc();
    }
    for (size_t i = 0; i < m_PendingAdditions.size(); ++i)
        if (!m_PendingAdditions[i].early && m_PendingAdditions[i].renderer != nullptr)
            m_PendingAdditions[i].renderer->RefreshSceneMembership();
    m_PendingAdditions.clear_dealloc();
}

void RendererScene::ApplyPendingChangesAndRebind()
{
    ApplyPendingChanges();
    if (m_RebindOcclusion)
    {
        m_RebindOcclusion = 0;
        BindOcclusionData();
    }
}

// ---- Visibility ---------------------------------------------------------------------------------

void RendererScene::NotifyBecameVisible(const SceneVisibleIndices& visible)
{
    const uint32_t staticCount = GetStaticNodeCount();
    // Locals: each state's byte store could otherwise alias the lists and make every index reload
    // them.
    uint8_t* states = m_VisibilityStates.data();
    const size_t count = m_VisibilityStates.size();
    const int32_t* staticIndices = visible.staticIndices;
    for (uint32_t i = 0, n = visible.staticCount; i < n; ++i)
        if (size_t(staticIndices[i]) < count)
            states[size_t(staticIndices[i])] |= kSeenThisFrame;
    const int32_t* dynamicIndices = visible.dynamicIndices;
    for (uint32_t i = 0, n = visible.dynamicCount; i < n; ++i)
        if (size_t(dynamicIndices[i]) + staticCount < count)
            states[size_t(dynamicIndices[i]) + staticCount] |= kSeenThisFrame;

    // Nodes seen this frame and not the last one are rare once the view settles: find them with
    // memchr's wide scan. The lock keeps the states where they are while renderers are told.
    SetPreventAddRemove(true);
    for (uint8_t* p = states; count != 0 && (p = static_cast<uint8_t*>(memchr(p, kSeenThisFrame, count - size_t(p - states)))) != nullptr; ++p)
        if (IsLiveNode(m_Nodes[size_t(p - states)]))
        {
            m_Nodes[size_t(p - states)].renderer->RendererBecameVisible();
            *p |= kBecameVisibleSent;
        }
    SetPreventAddRemove(false);
}

void RendererScene::EndFrameVisibility()
{
    SetPreventAddRemove(true);
    // Nodes seen last frame and not this one are rare: find them with memchr's wide scan.
    uint8_t* states = m_VisibilityStates.data();
    const size_t count = m_VisibilityStates.size();
    for (uint8_t* p = states; count != 0 && (p = static_cast<uint8_t*>(memchr(p, kSeenLastFrame, count - size_t(p - states)))) != nullptr; ++p)
        if (IsLiveNode(m_Nodes[size_t(p - states)]))
            m_Nodes[size_t(p - states)].renderer->RendererBecameInvisible();
    // Every state becomes its seen-this-frame bit moved to seen-last-frame, eight at a time.
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        uint64_t word;
        memcpy(&word, states + i, 8);
        word = (word & 0x0101010101010101ull) << 1;
        memcpy(states + i, &word, 8);
    }
    for (; i < count; ++i)
        states[i] = uint8_t((states[i] & kSeenThisFrame) << 1);
    SetPreventAddRemove(false);
    ApplyPendingChanges();
}

void RendererScene::StorePreviousTransforms(int32_t frame)
{
    for (const SceneNode& node : m_Nodes)
        if (IsLiveNode(node) && node.renderer->GetLastUpdateStamp() == frame)
            node.renderer->StorePreviousTransform();
}

// ---- Per-frame intermediate renderers -----------------------------------------------------------

AABB* RendererScene::AppendNode(BaseRenderer* renderer, uint64_t sceneCullingMask)
{
    SceneNode& node = m_IntermediateNodes.emplace_back(SceneNode::Make(renderer, renderer->GetLayer()));
    node.sceneCullingMask = sceneCullingMask;
    node.SetCastShadows(renderer->GetCastShadows());
    return &m_IntermediateBounds.emplace_back(renderer->GetRendererData().worldBounds);
}

void RendererScene::ResizeNodes(uint32_t count)
{
    // Growing here would leave entries without a renderer for the next Clear to delete.
    AssertMsg(count <= m_IntermediateNodes.size(), "Intermediate renderers are added only through AppendNode");
    if (count >= m_IntermediateNodes.size())
        return;
    for (size_t i = count; i < m_IntermediateNodes.size(); ++i)
        if (m_IntermediateNodes[i].renderer != nullptr)
            m_IntermediateNodes[i].renderer->DeleteRenderer();
    m_IntermediateNodes.resize_uninitialized(count);
    m_IntermediateBounds.resize_uninitialized(count);
}
