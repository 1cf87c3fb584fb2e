// Binding the renderer scene to the occlusion data: the data's static renderers are placed at the
// front of the node array in the data's object order, so that the occlusion system's object index
// and the node index coincide.
#include "Runtime/Graphics/RendererScene.h"
#include <cmath>
#include <utility>
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// The registered renderer the id names, or null.
Renderer* FindRegisteredRenderer(int32_t instanceID)
{
    Object* object = FindObjectInIdMap(instanceID);
    if (object == nullptr || !object->Is<Renderer>())
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(object);
    return renderer->IsInScene() ? renderer : nullptr;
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
    for (int32_t i = 0; i < objectCount; ++i)
    {
        int32_t user = occlusion.GetObjectUserIndex(data, i);
        Renderer* renderer = user >= 0 && size_t(user) < ids.size() ? FindRegisteredRenderer(ids[size_t(user)]) : nullptr;
        SceneNode* node = renderer != nullptr ? &m_Nodes[size_t(renderer->GetSceneHandle())] : nullptr;
        // An object without a loaded renderer, with a user index outside the table, or naming a
        // renderer an earlier object already claimed gets a placeholder: every object index must
        // have exactly one node for the ordering below to stay inside the array.
        if (node == nullptr || node->staticOcclusionIndex != -1)
        {
            SceneHandle placeholder = AddRendererNode(nullptr, 0);
            m_Bounds[size_t(placeholder)] = AABB(Vector3f(0, 0, 0), Vector3f(-INFINITY, -INFINITY, -INFINITY));
            node = &m_Nodes[size_t(placeholder)];
        }
        node->staticOcclusionIndex = i;
    }
    // The nodes are swapped into place first and each moved renderer told its final handle once
    // afterwards: telling both renderers at every swap touched each of them several times.
    dynamic_array<uint8_t> moved(m_Nodes.size(), uint8_t(0), kMemTempAlloc);
    for (uint32_t k = 0; k < m_Nodes.size(); ++k)
    {
        while (m_Nodes[k].staticOcclusionIndex != -1 && uint32_t(m_Nodes[k].staticOcclusionIndex) != k)
        {
            const uint32_t to = uint32_t(m_Nodes[k].staticOcclusionIndex);
            std::swap(m_Nodes[k], m_Nodes[to]);
            std::swap(m_Bounds[k], m_Bounds[to]);
            std::swap(m_VisibilityStates[k], m_VisibilityStates[to]);
            moved[k] = moved[to] = 1;
        }
    }
    for (uint32_t k = 0; k < m_Nodes.size(); ++k)
    {
        if (moved[k] != 0 && m_Nodes[k].renderer != nullptr)
            static_cast<Renderer*>(m_Nodes[k].renderer)->SetSceneHandle(SceneHandle(k));
    }
}

void RendererScene::UnbindOcclusionData()
{
    m_OcclusionData = nullptr;
    if (m_PortalStates != nullptr)
        TOVAN_FREE(kMemCulling, m_PortalStates);
    m_PortalStates = nullptr;
    for (SceneNode& node : m_Nodes)
        node.staticOcclusionIndex = -1;
    if (OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface())
        occlusion->UnbindAllPortals();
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
