// The LOD-group trees of a tree renderer: one renderer per distinct prefab renderer and one for
// the billboard level per instance, registered with one group of the renderer's own LOD group
// store, and the SpeedTree wind of each instance whose prototype carries a wind asset.
#include <algorithm>
#include "Modules/Terrain/Data/TreeDatabase.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/Trees/Tree.h"
#include "Modules/Terrain/Trees/TreeIntermediateRenderers.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include "Runtime/Graphics/Billboards/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Zero, an ID that resolves to no object and an object of another type give null alike, so callers
// test just the pointer.
template<class T>
T* ResolveAs(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// A prefab renderer's mesh is its filter's: a prefab is never awakened, so the renderer has not
// been handed it.
Mesh* MeshOf(const Renderer& renderer)
{
    // Other renderer kinds have no mesh to offer here; the null makes CreateLODTreeRenderers pass
    // over the source.
    if (!renderer.Is<MeshRenderer>())
        return nullptr;
    const GameObject* go = renderer.GetGameObjectPtr();
    const MeshFilter* filter = go != nullptr ? go->QueryComponent<MeshFilter>() : nullptr;
    return filter != nullptr ? ResolveAs<Mesh>(filter->GetMeshPPtr().GetInstanceID()) : nullptr;
}

// Uses the object's own local position, rotation and scale, without its parents'; the result is
// identity when there is no object or Transform.
Matrix4x4f LocalMatrixOf(const Renderer& renderer)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    const GameObject* go = renderer.GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        matrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
    return matrix;
}

// The right-hand matrix acts first: with the instance matrix as a and a part's local matrix as b,
// a vertex goes from the part to the prefab and then to the world.
Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices3x4(a, b, out);
    return out;
}
} // namespace

// Fills one entry per database prototype at the same index, so an instance's prototype index reads
// both arrays. Existing entries are dropped first, and the pointers taken here are renewed later
// by RefreshLODReferences from the IDs stored beside them.
void TreeRenderer::BuildPrototypeData()
{
    const dynamic_array<TreePrototypeRecord>& records = m_Database->GetPrototypeRecords();
    m_PrototypeData.clear();
    m_PrototypeData.resize_initialized(records.size());
    for (size_t p = 0; p < records.size(); ++p)
    {
        const TreePrototypeRecord& record = records[p];
        TreePrototypeRenderData& data = m_PrototypeData[p];
        // Set before the early exits: a plain mesh prototype, or one whose LOD group does not
        // resolve, also counts as built, with zero levels and no renderers.
        data.built = true;
        data.meshID = record.mesh;
        if (record.kind != kTreePrototypeLODGroup)
            continue;
        const LODGroup* group = ResolveAs<LODGroup>(record.lodGroup);
        if (group == nullptr)
            continue;
        data.levelCount = group->GetLODCount();
        for (uint32_t level = 0; level < data.levelCount; ++level)
            for (const LODRenderer& entry : group->GetLOD(level).renderers)
            {
                const Renderer* renderer = ResolveAs<Renderer>(entry.renderer.GetInstanceID());
                if (renderer == nullptr)
                    continue;
                // A renderer may be listed in several levels. Searching by ID keeps one entry for
                // it, so an instance gets one node for that renderer and not one per level.
                auto found = std::find_if(data.renderers.begin(), data.renderers.end(),
                                          [&](const TreePrototypeRenderer& known) { return known.renderer == renderer->GetInstanceID(); });
                if (found == data.renderers.end())
                {
                    TreePrototypeRenderer added;
                    added.renderer = renderer->GetInstanceID();
                    added.mesh = MeshOf(*renderer);
                    added.localMatrix = LocalMatrixOf(*renderer);
                    data.renderers.push_back(added);
                    found = data.renderers.end() - 1;
                }
                // Adds this level to the mask: a renderer listed in levels 0 and 2 goes from 1 to
                // 1 | 4 = 5.
                found->lodMask = uint8_t(found->lodMask | (1u << level));
                // The first Tree component with a nonzero wind asset ID decides for the whole
                // prototype; later renderers are then no longer asked.
                if (data.windAssetID == 0)
                    if (const Tree* tree = renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObject().QueryComponent<Tree>() : nullptr)
                        data.windAssetID = tree->GetSpeedTreeWindAssetID();
            }
        data.windAsset = ResolveAs<SpeedTreeWindAsset>(data.windAssetID);
        // The billboard level is drawn by its own renderer, not as a prefab mesh.
        if (const BillboardRenderer* billboard = ResolveAs<BillboardRenderer>(record.billboardRenderer))
        {
            data.billboardAssetID = billboard->GetBillboardID();
            data.billboardAsset = billboard->GetBillboard();
            // Done after the level walk, so the billboard's object could still supply the wind
            // asset. levelCount keeps counting the billboard level, which the sheet choice and the
            // billboard's level bit depend on.
            data.renderers.erase(std::remove_if(data.renderers.begin(), data.renderers.end(),
                                                [&](const TreePrototypeRenderer& known) { return known.renderer == billboard->GetInstanceID(); }),
                                 data.renderers.end());
        }
    }
}

// World size of the instance for LOD selection: the larger of scaled height and scaled width,
// times the group's size. With height scale 1.5, width scale 1, prefab scale (2, 2, 1) and group
// size 10, that is max(3, 2) * 10 = 30.
float TreeRenderer::LODGroupSize(const TreeInstance& instance, const TreePrototypeRecord& record) const
{
    const LODGroup* group = ResolveAs<LODGroup>(record.lodGroup);
    const float size = std::max(instance.heightScale * record.prefabScale.y, instance.widthScale * std::max(record.prefabScale.x, record.prefabScale.z));
    return size * (group != nullptr ? group->GetSize() : 1.0f);
}

int32_t TreeRenderer::GetFirstLODTreeNode(int32_t instance) const
{
    if (instance < 0 || size_t(instance) >= m_RendererIndex.size() || m_Database == nullptr)
        return -1;
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const dynamic_array<TreePrototypeRecord>& records = m_Database->GetPrototypeRecords();
    // The index table is read as an LOD node position just for LOD-group prototypes; an instance
    // of another kind gets -1 whatever its entry holds.
    if (tree.index < 0 || size_t(tree.index) >= records.size() || records[size_t(tree.index)].kind != kTreePrototypeLODGroup)
        return -1;
    return m_RendererIndex[size_t(instance)];
}

// Appends the instance's nodes as one unbroken run: mesh parts in prototype order, then the
// billboard. They share one LOD group and one wind record. UpdateLODTreeInstance walks the run in
// that order, so nothing may be inserted into it or reordered. Needs the prototype data built and
// a valid prototype index.
void TreeRenderer::CreateLODTreeRenderers(int32_t instance)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const TreePrototypeRecord& record = m_Database->GetPrototypeRecords()[size_t(tree.index)];
    const TreePrototypeRenderData& data = m_PrototypeData[size_t(tree.index)];
    LODGroup* group = ResolveAs<LODGroup>(record.lodGroup);
    if (group == nullptr)
        return;
    // Stored before any node exists. If none gets made, the entry points at the array's end or at
    // the next instance's first node, which UpdateLODTreeInstance checks for.
    m_RendererIndex[size_t(instance)] = int32_t(m_LODTreeNodes.size());
    const Vector3f world = TreeInstanceWorldPosition(*m_Database, instance, m_Placement);
    const bool neverVisible = tree.widthScale == 0.0f || tree.heightScale == 0.0f;

    int32_t windRecord = -1;
    if (data.windAsset != nullptr)
    {
        TreeWindInstance wind;
        wind.prototype = uint16_t(tree.index);
        const AABB local = InstanceLocalBounds(tree);
        wind.bounds = AABB(local.m_Center + world, local.m_Extent);
        wind.asset = data.windAsset;
        InitSpeedTreeWindState(wind.state);
        // The billboard level needs no mesh sheet: 4 levels with a billboard leave 3, a lone
        // billboard level leaves 0. The subtraction cannot wrap, because a wind asset is found
        // only while walking a level, so levelCount is at least 1 here.
        const uint32_t meshLevels = data.levelCount - (data.billboardAsset != nullptr ? 1u : 0u);
        if (meshLevels > 0)
            wind.meshSheet = TOVAN_NEW(ShaderPropertySheet, kMemTerrain)(kMemTerrain);
        if (data.billboardAsset != nullptr)
            wind.billboardSheet = TOVAN_NEW(ShaderPropertySheet, kMemTerrain)(kMemTerrain);
        // Renderers keep the index and not a pointer, since the record array may move as it grows.
        windRecord = int32_t(m_WindRecords.size());
        m_WindRecords.push_back(wind);
    }

    // Index 0 is treated below as having no group; the nodes then get an empty level mask.
    const uint32_t groupIndex = m_LODGroups->AddLODGroup(*group, world, false, LODGroupSize(tree, record));
    const Matrix4x4f instanceMatrix = record.GetInstanceMatrix(world, tree);
    const uint32_t selector = uint32_t(m_LODGroups->GetManagerID());
    for (const TreePrototypeRenderer& source : data.renderers)
    {
        const Renderer* renderer = ResolveAs<Renderer>(source.renderer);
        if (source.mesh == nullptr || renderer == nullptr)
            continue;
        TreeLODIntermediateRenderer* placed =
            m_Pages.Construct<TreeLODIntermediateRenderer>(*this, instance, *renderer, source.mesh, Multiply(instanceMatrix, source.localMatrix), windRecord);
        if (placed == nullptr)
            continue;
        // Probes lie one per instance in a consecutive range: with the first at 100, instance 7
        // takes 107. Without a range, past its count, or with probe usage off, no index is set.
        if (m_FirstLightProbe >= 0 && instance < m_LightProbeCount && placed->GetLightProbeUsage() != 0)
            placed->SetLightProbeIndex(m_FirstLightProbe + instance);
        SceneNode node = SceneNode::Make(placed, m_LastLayer < 0 ? 0 : m_LastLayer);
        // The group index has meaning only within this renderer's own store, so the node also
        // carries that store's ID.
        node.lodDataSetSelector = selector;
        node.SetLODGroupIndex(groupIndex);
        node.lodMask = groupIndex != 0 ? source.lodMask : 0;
        node.SetFlag(kTreeNodeNeverVisibleBit, neverVisible);
        node.SetCastShadows(placed->GetCastShadows());
        m_LODTreeNodes.push_back(node);
        // Bounds and nodes are parallel arrays; each push to one needs a push to the other, or
        // later nodes are paired with the wrong bounds.
        m_LODTreeBounds.push_back(placed->GetRendererData().worldBounds);
    }

    const BillboardRenderer* source = ResolveAs<BillboardRenderer>(record.billboardRenderer);
    if (source == nullptr || data.billboardAsset == nullptr)
        return;
    // Usage 2 is kept and any other value becomes 0, which also turns off the probe index below.
    const uint8_t probes = source->GetLightProbeUsage() == 2 ? 2 : 0;
    TreeBillboardIntermediateRenderer* billboard = m_Pages.Construct<TreeBillboardIntermediateRenderer>(*this, instance, data.billboardAsset, windRecord, probes);
    if (billboard == nullptr)
        return;
    // The matrix leaves out the tree's rotation, which is handed over separately along with the
    // combined width and height scales.
    billboard->Place(record.GetUnrotatedInstanceMatrix(world, tree), record.prefabScale.x * tree.widthScale, record.prefabScale.y * tree.heightScale,
                     tree.rotation);
    billboard->SetShadows(source->GetCastShadows(), source->GetReceiveShadows());
    if (m_FirstLightProbe >= 0 && instance < m_LightProbeCount && probes != 0)
        billboard->SetLightProbeIndex(m_FirstLightProbe + instance);
    SceneNode node = SceneNode::Make(billboard, m_LastLayer < 0 ? 0 : m_LastLayer);
    node.lodDataSetSelector = selector;
    node.SetLODGroupIndex(groupIndex);
    // The billboard belongs to the last level alone: with 4 levels the mask is 1 << 3 = 8. The
    // test for zero levels keeps the shift count from wrapping.
    node.lodMask = groupIndex != 0 && data.levelCount > 0 ? uint8_t(1u << (data.levelCount - 1)) : 0;
    node.SetFlag(kTreeNodeNeverVisibleBit, neverVisible);
    node.SetCastShadows(billboard->GetCastShadows());
    m_LODTreeNodes.push_back(node);
    m_LODTreeBounds.push_back(billboard->GetRendererData().worldBounds);
}

// Writes defaults only into sheets that are still empty, so a repeated call leaves wind values
// already applied untouched.
void TreeRenderer::InitWindSheets(TreeWindInstance& record)
{
    if (record.meshSheet != nullptr && record.meshSheet->GetValueSize() == 0)
        SetSpeedTreeWindDefaults(*record.meshSheet, false);
    if (record.billboardSheet != nullptr && record.billboardSheet->GetValueSize() == 0)
        SetSpeedTreeWindDefaults(*record.billboardSheet, true);
}

TreeWindSheet TreeRenderer::UpdateWindInstance(int32_t index, bool billboard)
{
    // A tree without wind passes -1, and a record can lose its asset in RefreshLODReferences; both
    // get a null sheet marked inactive.
    if (index < 0 || size_t(index) >= m_WindRecords.size() || m_WindRecords[size_t(index)].asset == nullptr)
        return TreeWindSheet();
    TreeWindInstance& record = m_WindRecords[size_t(index)];
    // The first request in a frame updates the mesh and billboard sheets together; later requests,
    // for either one, just read the result, so the wind does not advance twice.
    if ((record.flags & 1) == 0)
    {
        // A record left out for a frame starts its phases again.
        if ((record.previousFlags & 1) == 0)
            record.state.m_ResetPhases = true;
        SpeedTreeWindManager* manager = GetSpeedTreeWindManagerPtr();
        const SpeedTreeWind* data = manager != nullptr ? manager->UpdateInstance(record.state, record.handle, record.bounds, *record.asset) : nullptr;
        // Becomes 3 with wind data and 1 without. Bit 0 is set even when the update gave nothing,
        // so a failed update is not tried again in the same frame.
        record.flags = uint8_t(1 | (data != nullptr ? 2 : 0));
        // Also called with null data, so the sheets are handled in frames without wind too.
        if (record.meshSheet != nullptr)
            ApplySpeedTreeWind(*record.meshSheet, false, data, record.state);
        if (record.billboardSheet != nullptr)
            ApplySpeedTreeWind(*record.billboardSheet, true, data, record.state);
    }
    TreeWindSheet answer;
    answer.sheet = billboard ? record.billboardSheet : record.meshSheet;
    answer.active = (record.flags & 2) != 0;
    return answer;
}

void TreeRenderer::PrepareVisibleRenderers(const SceneNode* nodes, const int32_t* visibleIndices, size_t visibleCount, uint8_t* doneFlags)
{
    // Leaves the done flags untouched, so these renderers still count as unprepared once the world
    // plays.
    if (!IsWorldPlaying())
        return;
    for (size_t i = 0; i < visibleCount; ++i)
    {
        const int32_t index = visibleIndices[i];
        // The flags are indexed by node and not by position in the visible list, so a node listed
        // again, or in a later call with the same flags, is prepared once.
        if (doneFlags[index] != 0)
            continue;
        BaseRenderer* renderer = nodes[index].renderer;
        if (renderer != nullptr && renderer->GetRendererType() == kRendererIntermediate)
        {
            // The visible nodes of one camera come from every terrain's tree renderer: each takes
            // the wind of the renderer that made it.
            if (TreeLODIntermediateRenderer* lod = dynamic_cast<TreeLODIntermediateRenderer*>(renderer))
                lod->PrepareWind(lod->GetOwner());
            else if (TreeBillboardIntermediateRenderer* billboard = dynamic_cast<TreeBillboardIntermediateRenderer*>(renderer))
                billboard->PrepareWind(billboard->GetOwner());
        }
        // Null and non-tree nodes are marked as well, which spares later calls the type tests.
        doneFlags[index] = 1;
    }
}

// Moves the instance's existing nodes in place, adding and removing none. The pairing with
// prototype renderers below relies on the instance keeping the prototype its nodes were made from.
void TreeRenderer::UpdateLODTreeInstance(int32_t instance)
{
    const int32_t first = GetFirstLODTreeNode(instance);
    if (first < 0 || size_t(first) >= m_LODTreeNodes.size())
        return;
    // An instance that got no nodes may have an entry naming another tree's first node; without
    // this test that tree would be moved instead.
    if (static_cast<TreeIntermediateRenderer*>(m_LODTreeNodes[size_t(first)].renderer)->GetInstanceIndex() != instance)
        return;
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const TreePrototypeRecord& record = m_Database->GetPrototypeRecords()[size_t(tree.index)];
    const Vector3f world = TreeInstanceWorldPosition(*m_Database, instance, m_Placement);
    const bool neverVisible = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    const TreePrototypeRenderData& data = m_PrototypeData[size_t(tree.index)];
    // The nodes carry the group index, and since the whole run shares one group, the first node is
    // enough.
    const uint32_t groupIndex = m_LODTreeNodes[size_t(first)].GetLODGroupIndex();
    if (LODGroup* group = ResolveAs<LODGroup>(record.lodGroup))
        if (groupIndex != 0)
            m_LODGroups->UpdateLODGroupParameters(groupIndex, *group, world, LODGroupSize(tree, record));
    const Matrix4x4f instanceMatrix = record.GetInstanceMatrix(world, tree);
    size_t sourceIndex = 0;
    for (size_t n = size_t(first); n < m_LODTreeNodes.size(); ++n)
    {
        SceneNode& node = m_LODTreeNodes[n];
        TreeIntermediateRenderer& renderer = *static_cast<TreeIntermediateRenderer*>(node.renderer);
        // The run has no stored length; it ends at the first node of another instance or at the
        // end of the array.
        if (renderer.GetInstanceIndex() != instance)
            break;
        node.SetFlag(kTreeNodeNeverVisibleBit, neverVisible);
        if (renderer.GetKind() == kTreeRendererLOD)
        {
            // The nodes follow the prototype's renderers in order, skipping those without a mesh.
            while (sourceIndex < data.renderers.size() && data.renderers[sourceIndex].mesh == nullptr)
                ++sourceIndex;
            if (sourceIndex < data.renderers.size())
            {
                TreeLODIntermediateRenderer& lod = static_cast<TreeLODIntermediateRenderer&>(renderer);
                // The increment uses up one source per mesh node. For sources A, B without a mesh,
                // and C, the first node takes A's matrix and the second takes C's.
                lod.SetWorldMatrix(Multiply(instanceMatrix, data.renderers[sourceIndex++].localMatrix));
                m_LODTreeBounds[n] = lod.GetRendererData().worldBounds;
            }
        }
        else
        {
            TreeBillboardIntermediateRenderer& billboard = static_cast<TreeBillboardIntermediateRenderer&>(renderer);
            billboard.Place(record.GetUnrotatedInstanceMatrix(world, tree), record.prefabScale.x * tree.widthScale,
                            record.prefabScale.y * tree.heightScale, tree.rotation);
            // Hides a billboard whose material does not resolve, on top of the zero-scale case.
            // The flag was rewritten above, so a later update shows the billboard again once the
            // material resolves.
            if (DereferenceInstanceID(billboard.GetMaterialID(0)) == nullptr)
                node.SetFlag(kTreeNodeNeverVisibleBit, true);
            m_LODTreeBounds[n] = billboard.GetRendererData().worldBounds;
        }
    }
    const int32_t windRecord = WindRecordOf(first);
    if (windRecord >= 0 && size_t(windRecord) < m_WindRecords.size())
    {
        const AABB local = InstanceLocalBounds(tree);
        // The wind manager is given these bounds at the record's next update, so they have to
        // follow the tree.
        m_WindRecords[size_t(windRecord)].bounds = AABB(local.m_Center + world, local.m_Extent);
    }
}

// Each renderer kind stores its own record index, so the kind selects the cast. The node index
// must be valid; the result is -1 for a tree without wind.
int32_t TreeRenderer::WindRecordOf(int32_t node) const
{
    const TreeIntermediateRenderer& renderer = *static_cast<TreeIntermediateRenderer*>(m_LODTreeNodes[size_t(node)].renderer);
    if (renderer.GetKind() == kTreeRendererLOD)
        return static_cast<const TreeLODIntermediateRenderer&>(renderer).GetWindRecord();
    return static_cast<const TreeBillboardIntermediateRenderer&>(renderer).GetWindRecord();
}

// Looks the assets up again by ID, as cached pointers go stale when an asset is destroyed or
// replaced, and passes on just what changed.
void TreeRenderer::RefreshLODReferences()
{
    bool windChanged = false, billboardChanged = false;
    for (TreePrototypeRenderData& data : m_PrototypeData)
    {
        SpeedTreeWindAsset* wind = ResolveAs<SpeedTreeWindAsset>(data.windAssetID);
        BillboardAsset* billboard = ResolveAs<BillboardAsset>(data.billboardAssetID);
        // Old pointers are compared but not dereferenced, as their objects may be gone. One
        // changed prototype is enough to set the flag for the passes below.
        windChanged |= wind != data.windAsset;
        billboardChanged |= billboard != data.billboardAsset;
        data.windAsset = wind;
        data.billboardAsset = billboard;
    }
    // A null asset here makes UpdateWindInstance answer with no sheet until the ID resolves again.
    if (windChanged)
        for (TreeWindInstance& record : m_WindRecords)
            record.asset = record.prototype < m_PrototypeData.size() ? m_PrototypeData[record.prototype].windAsset : nullptr;
    if (billboardChanged)
        for (SceneNode& node : m_LODTreeNodes)
        {
            TreeIntermediateRenderer& renderer = *static_cast<TreeIntermediateRenderer*>(node.renderer);
            if (renderer.GetKind() != kTreeRendererBillboard)
                continue;
            // The node knows its instance, and the instance its prototype, whose billboard asset
            // was renewed in the first loop.
            const TreeInstance& tree = m_Database->GetInstances()[size_t(renderer.GetInstanceIndex())];
            static_cast<TreeBillboardIntermediateRenderer&>(renderer).SetAsset(m_PrototypeData[size_t(tree.index)].billboardAsset);
        }
}
