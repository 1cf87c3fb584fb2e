// Binding the renderer scene to the occlusion data: the data's static renderers are placed at the
// front of the node array in the data's object order, so that the occlusion system's object index
// and the node index coincide.
#include "Runtime/Graphics/RendererScene.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// How many entries ahead the binding's passes ask for the memory of the entry they will read then.
const size_t kPrefetchAhead = 32;

// The object as a renderer, or null.
Renderer* AsRenderer(Object* object)
{
    return object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
}

// The scene handle of each occlusion object's registered renderer, -1 where there is none.
void FindStaticRendererHandles(OcclusionCullingInterface& occlusion, PVSDatabase* data, const dynamic_array<int32_t>& ids, dynamic_array<int32_t>& handles)
{
    const size_t objects = handles.size();
    // Every object's renderer is found first, all ids in one lookup and then every object read
    // with the next ones already requested: resolving one object after the other waited for each
    // one's scattered memory in turn.
    dynamic_array<int32_t> objectIds(objects, kInstanceIDNone, kMemTempAlloc);
    for (size_t i = 0; i < objects; ++i)
    {
        const int32_t user = occlusion.GetObjectUserIndex(data, int32_t(i));
        if (user >= 0 && size_t(user) < ids.size())
            objectIds[i] = ids[size_t(user)];
    }
    dynamic_array<Object*> found(objects, kMemTempAlloc);
    FindObjectsInIdMap(objectIds.data(), objects, found.data());
    dynamic_array<Renderer*> renderers(objects, kMemTempAlloc);
    for (size_t i = 0; i < objects; ++i)
    {
        if (i + kPrefetchAhead < objects && found[i + kPrefetchAhead] != nullptr)
            __builtin_prefetch(found[i + kPrefetchAhead]);
        renderers[i] = AsRenderer(found[i]);
    }
    for (size_t i = 0; i < objects; ++i)
    {
        if (i + kPrefetchAhead < objects && renderers[i + kPrefetchAhead] != nullptr)
            renderers[i + kPrefetchAhead]->PrefetchSceneHandle(false);
        handles[i] = renderers[i] != nullptr && renderers[i]->IsInScene() ? int32_t(renderers[i]->GetSceneHandle()) : -1;
    }
}

// Moves every node with a static occlusion index to that index, as walking the indices in order
// and swapping each such node with the node at its index does.
void PutNodesInOcclusionOrder(dynamic_array<SceneNode>& sceneNodes, dynamic_array<AABB>& sceneBounds, dynamic_array<uint8_t>& sceneStates)
{
    // The swaps run on the nodes' targets and origins alone, which stay in the cache: following
    // the cycles through the nodes themselves waited for one scattered node after another. The
    // nodes, bounds and states are then gathered into the order the swaps reached, which reads
    // them independently of each other, and each moved renderer is told its final handle once.
    const uint32_t count = uint32_t(sceneNodes.size());
    dynamic_array<int32_t> target(count, kMemTempAlloc);
    dynamic_array<uint32_t> from(count, kMemTempAlloc);
    for (uint32_t k = 0; k < count; ++k)
    {
        target[k] = sceneNodes[k].staticOcclusionIndex;
        from[k] = k;
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        while (target[k] != -1 && uint32_t(target[k]) != k)
        {
            const uint32_t to = uint32_t(target[k]);
            std::swap(target[k], target[to]);
            std::swap(from[k], from[to]);
        }
    }
    // Copied aside and gathered back in the arrays' own storage (culling may hold views of them),
    // the next nodes and their renderers' handles requested ahead.
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    dynamic_array<uint8_t> states(kMemTempAlloc);
    nodes.assign(sceneNodes.begin(), sceneNodes.end());
    bounds.assign(sceneBounds.begin(), sceneBounds.end());
    states.assign(sceneStates.begin(), sceneStates.end());
    for (uint32_t k = 0; k < count; ++k)
    {
        if (k + 2 * kPrefetchAhead < count)
        {
            __builtin_prefetch(&nodes[from[k + 2 * kPrefetchAhead]]);
            __builtin_prefetch(&bounds[from[k + 2 * kPrefetchAhead]]);
        }
        if (k + kPrefetchAhead < count && nodes[from[k + kPrefetchAhead]].renderer != nullptr)
            static_cast<Renderer*>(nodes[from[k + kPrefetchAhead]].renderer)->PrefetchSceneHandle(true);
        const uint32_t source = from[k];
        if (source == k)
            continue;
        sceneNodes[k] = nodes[source];
        sceneBounds[k] = bounds[source];
        sceneStates[k] = states[source];
        if (sceneNodes[k].renderer != nullptr)
            static_cast<Renderer*>(sceneNodes[k].renderer)->SetSceneHandle(SceneHandle(k));
    }
}
}

uint32_t RendererScene::GetStaticNodeCount() const
{
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (m_OcclusionData == nullptr || occlusion == nullptr)
        return 0;
    int32_t count = occlusion->GetObjectCount(m_OcclusionData);
    return count < 0 ? 0 : uint32_t(count);
}

void RendererScene::FlagOcclusionDataChanged()
{
    UnbindOcclusionData();
    m_RebindOcclusion = 1;
}

void RendererScene::BindOcclusionData()
{
    UnbindOcclusionData();
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusion == nullptr)
        return;
    PVSDatabase* data = occlusion->GetCurrentOcclusionData();
    if (data == nullptr)
        return;
    m_OcclusionData = data;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    occlusion->CollectStaticRendererIDs(data, ids);
    PlaceStaticNodes(*occlusion, data, ids);
    m_PortalStates = occlusion->CreatePortalStateBuffer(data);
}

void RendererScene::PlaceStaticNodes(OcclusionCullingInterface& occlusion, PVSDatabase* data, const dynamic_array<int32_t>& ids)
{
    const int32_t objectCount = occlusion.GetObjectCount(data);
    if (objectCount <= 0)
        return;
    const size_t objects = size_t(objectCount);
    dynamic_array<int32_t> handles(objects, kMemTempAlloc);
    FindStaticRendererHandles(occlusion, data, ids, handles);
    for (size_t i = 0; i < objects; ++i)
    {
        if (i + kPrefetchAhead < objects && handles[i + kPrefetchAhead] >= 0)
            __builtin_prefetch(&m_Nodes[size_t(handles[i + kPrefetchAhead])]);
        SceneNode* node = handles[i] >= 0 ? &m_Nodes[size_t(handles[i])] : nullptr;
        // An object without a loaded renderer, with a user index outside the table, or naming a
        // renderer an earlier object already claimed gets a placeholder: every object index must
        // have exactly one node for the ordering below to stay inside the array.
        if (node == nullptr || node->staticOcclusionIndex != -1)
        {
            SceneHandle placeholder = AddRendererNode(nullptr, 0);
            m_Bounds[size_t(placeholder)] = AABB(Vector3f(0, 0, 0), Vector3f(-INFINITY, -INFINITY, -INFINITY));
            node = &m_Nodes[size_t(placeholder)];
        }
        node->staticOcclusionIndex = int32_t(i);
    }
    PutNodesInOcclusionOrder(m_Nodes, m_Bounds, m_VisibilityStates);
}

void RendererScene::UnbindOcclusionData()
{
    m_OcclusionData = nullptr;
    if (m_PortalStates != nullptr)
        TOVAN_FREE(kMemCulling, m_PortalStates);
    m_PortalStates = nullptr;
    // One pass over the nodes, and a second only when there are nodes to remove.
    bool withoutRenderer = false;
    for (SceneNode& node : m_Nodes)
    {
        node.staticOcclusionIndex = -1;
        withoutRenderer |= node.renderer == nullptr;
    }
    GetOcclusionCulling().UnbindAllPortals();
    if (withoutRenderer)
        RemoveNodesWithoutRenderer();
}

void RendererScene::RemoveNodesWithoutRenderer()
{
    for (uint32_t i = 0; i < m_Nodes.size();)
    {
        if (m_Nodes[i].renderer == nullptr)
            RemoveNodeUnlocked(SceneHandle(i));
        else
            ++i;
    }
}

void RendererScene::SetPortalOpen(int32_t portal, bool open)
{
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusion != nullptr && m_OcclusionData != nullptr)
        occlusion->SetPortalOpen(m_OcclusionData, m_PortalStates, portal, open);
}

OcclusionCullingInterface& GetOcclusionCulling()
{
    return ModuleOrNullObject(GetOcclusionCullingInterface());
}
