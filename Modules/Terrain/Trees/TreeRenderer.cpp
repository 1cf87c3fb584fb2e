/*
 * Draws a terrain's trees as meshes when near and as billboard quads when far, and keeps one scene
 * renderer for each placed tree that has a usable mesh. Each Render call walks a tree of cells and
 * sorts instances into whole-cell billboard meshes, single billboards and a near list. It then
 * refreshes the imposter pictures, submits the billboards and writes shader values for the near
 * trees. AppendSceneNodes afterwards hands the near trees and the LOD-group trees to the caller,
 * so it depends on the near list the last Render left. The squared distances stored in the
 * database's instances by the cell walk are shared by the later steps of the same Render.
 */
#include "Modules/Terrain/Trees/TreeRenderer.h"

#include <algorithm>
#include <cmath>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Data/TerrainEngineShaders.h"
#include "Modules/Terrain/Data/TreeDatabase.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/Trees/TreeImposterRenderer.h"
#include "Modules/Terrain/Trees/TreeIntermediateRenderers.h"
#include "Modules/Wind/WindManager.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Graphics/Billboards/BillboardAsset.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const float kDegreesToRadians = 0.017453292f;

struct TreeShaderProperties
{
    FastPropertyName mainTex = FastPropertyName::FromName("_MainTex");
    FastPropertyName lightDirections = FastPropertyName::FromName("_TerrainTreeLightDirections");
    FastPropertyName lightColors = FastPropertyName::FromName("_TerrainTreeLightColors");
    FastPropertyName cameraRight = FastPropertyName::FromName("_TreeBillboardCameraRight");
    FastPropertyName cameraUp = FastPropertyName::FromName("_TreeBillboardCameraUp");
    FastPropertyName cameraFront = FastPropertyName::FromName("_TreeBillboardCameraFront");
    FastPropertyName cameraPos = FastPropertyName::FromName("_TreeBillboardCameraPos");
    FastPropertyName distances = FastPropertyName::FromName("_TreeBillboardDistances");
    FastPropertyName bendTree = FastPropertyName::FromName("_TerrainEngineBendTree");
    FastPropertyName instanceColor = FastPropertyName::FromName("_TreeInstanceColor");
    FastPropertyName instanceScale = FastPropertyName::FromName("_TreeInstanceScale");
    FastPropertyName squashPlaneNormal = FastPropertyName::FromName("_SquashPlaneNormal");
    FastPropertyName squashAmount = FastPropertyName::FromName("_SquashAmount");
    FastPropertyName wind = FastPropertyName::FromName("_Wind");
};
// The names are looked up on the first call and kept, so no lookup runs during static
// initialization.
const TreeShaderProperties& Properties()
{
    static const TreeShaderProperties properties;
    return properties;
}

// Gives null both for an ID without an object and for an object of another type, so the
// static_cast is never made on the wrong type.
template<class T>
T* Resolve(int32_t id)
{
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

Mesh* NewBillboardMesh(const char* name)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kTerrainEngineObjectHideFlags);
    mesh->SetName(name);
    return mesh;
}

// Height is ignored, and a point above or below the rectangle gives 0. With x from 0 to 10 and z
// from 0 to 10, the point x 12, z -3 gives dx 2 and dz 3, so 13.
float SqrHorizontalDistanceToRect(const Vector3f& p, const Vector3f& min, const Vector3f& max)
{
    const float dx = p.x < min.x ? min.x - p.x : (p.x > max.x ? p.x - max.x : 0.0f);
    const float dz = p.z < min.z ? min.z - p.z : (p.z > max.z ? p.z - max.z : 0.0f);
    return dx * dx + dz * dz;
}

AABB BoxOf(const Vector3f& min, const Vector3f& max) { return AABB((min + max) * 0.5f, (max - min) * 0.5f); }

struct ReleasedTreeRenderer
{
    TreeRenderer* renderer;
    int32_t frame;
};

// Tree renderers waiting to be deleted, each with the frame number it was handed over in. The list
// owns them.
dynamic_array<ReleasedTreeRenderer>& ReleasedTreeRenderers()
{
    static dynamic_array<ReleasedTreeRenderer> released(kMemTerrain);
    return released;
}

// True for a prototype of any kind but kTreePrototypeNone, so LOD-group trees count as well as
// single meshes.
bool HasMeshTree(const TreeDatabase& database)
{
    for (const TreePrototypeRecord& record : database.GetPrototypeRecords())
        if (record.kind != kTreePrototypeNone)
            return true;
    return false;
}
} // namespace

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition)
    : m_BillboardMeshes(kMemTerrain),
      m_NearList(kMemTerrain),
      m_IndividualBillboards(kMemTerrain),
      m_DrawnCells(kMemTerrain),
      m_PrototypeStrips(kMemTerrain),
      m_RendererIndex(kMemTerrain),
      m_MeshTreeNodes(kMemTerrain),
      m_MeshTreeBounds(kMemTerrain),
      m_PrototypeMeshes(kMemTerrain),
      m_PrototypeData(kMemTerrain),
      m_WindRecords(kMemTerrain),
      m_LODTreeNodes(kMemTerrain),
      m_LODTreeBounds(kMemTerrain)
{
    // Created before the early return below because the destructor releases the sheet without a
    // null test, even for a terrain without drawable prototypes.
    m_LODGroups = TOVAN_NEW(LODGroupManager, kMemTerrain)(kMemTerrain);
    m_BillboardSheet = TOVAN_NEW(ShaderPropertySheet, kMemTerrain)(kMemTerrain);
    m_ColorSpace = GetActiveColorSpace();
    m_Placement.position = terrainPosition;
    m_Placement.size = Vector3f(0.0f, 0.0f, 0.0f);
    // Without a drawable prototype m_Database stays null, and Render, AddTreeInstance and
    // InvalidateTrees treat that as having nothing to draw.
    if (!HasMeshTree(database))
        return;
    m_Database = &database;
    if (TerrainData* owner = database.GetOwner())
        m_Placement.size = owner->GetHeightmap().GetSize();
    m_Imposter = TOVAN_NEW(TreeImposterRenderer, kMemTerrain)(database);
    // Of each strip only the horizontal start and width are kept, as x and y; the billboard mesh
    // generator gets them through MeshSource.
    for (const Rectf& rect : m_Imposter->GetRects())
        m_PrototypeStrips.push_back(Vector2f(rect.x, rect.width));

    Shader* shader = FindTerrainEngineShader("Hidden/TerrainEngine/BillboardTree");
    // With the billboard shader missing, an error is logged and "Diffuse" is tried. The material
    // can still be null or lack "_MainTex", which is why its uses test for both.
    if (shader == nullptr)
    {
        ErrorString(kMissingTerrainEngineShaders);
        shader = FindTerrainEngineShader("Diffuse");
    }
    m_BillboardMaterial = Material::CreateMaterial(shader, kTerrainEngineObjectHideFlags);
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(Properties().mainTex))
        m_BillboardMaterial->SetTexture(Properties().mainTex, m_Imposter->GetTexture());

    BuildCellTree();
    RebuildInstanceRenderers();
}

TreeRenderer::~TreeRenderer()
{
    // The instance renderers are released while the LOD group manager and the wind records still
    // exist. The cell meshes are reached through the cells, so they are destroyed before m_Root is
    // deleted.
    ReleaseInstanceRenderers();
    DestroyCellMeshes(m_Root);
    DestroyBillboardMeshes();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    TOVAN_DELETE(m_Root, kMemTerrain);
    TOVAN_DELETE(m_Imposter, kMemTerrain);
    TOVAN_DELETE(m_LODGroups, kMemTerrain);
    m_BillboardSheet->Release();
}

// Replaces the whole cell tree. Callers with an existing tree first destroy its meshes through
// DestroyCellMeshes and drop m_DrawnCells, or do so before the next walk, since that list points
// at the old cells.
void TreeRenderer::BuildCellTree()
{
    TOVAN_DELETE(m_Root, kMemTerrain);
    m_Root = nullptr;
    if (m_Database != nullptr)
        m_Root = TreeBillboardCell::Build(*m_Database, m_Placement);
}

// Destroys the meshes of a cell and everything below it but keeps the cells. Resetting useFlag to
// 0 makes UseCell build a new mesh the next time the cell is drawn, and region -1 forces its quads
// to be sorted again.
void TreeRenderer::DestroyCellMeshes(TreeBillboardCell* cell)
{
    if (cell == nullptr)
        return;
    if (cell->mesh != nullptr)
        DestroySingleObject(cell->mesh);
    cell->mesh = nullptr;
    cell->useFlag = 0;
    cell->lastViewRegion = -1;
    DestroyCellMeshes(cell->GetPositiveChild());
    DestroyCellMeshes(cell->GetOtherChild());
}

void TreeRenderer::DestroyBillboardMeshes()
{
    for (Mesh* mesh : m_BillboardMeshes)
        DestroySingleObject(mesh);
    m_BillboardMeshes.clear();
}

// Width scales x and z, height scales y, for the center as well as the extent. An extent of (2, 5,
// 2) with width 1.5 and height 0.8 becomes (3, 4, 3). The prototype index must be valid; it is not
// tested here.
AABB TreeRenderer::InstanceLocalBounds(const TreeInstance& instance) const
{
    const TreePrototypeRecord& record = m_Database->GetPrototypeRecords()[size_t(instance.index)];
    const Vector3f c = record.boundsCenter, e = record.boundsExtent;
    return AABB(Vector3f(c.x * instance.widthScale, c.y * instance.heightScale, c.z * instance.widthScale),
                Vector3f(e.x * instance.widthScale, e.y * instance.heightScale, e.z * instance.widthScale));
}

// Expects the per-instance lists to be empty, as in the constructor or after
// ReleaseInstanceRenderers, because nodes are appended. m_RendererIndex gets one entry per
// database instance, and -1 stays there for a tree that ends up without a renderer.
void TreeRenderer::RebuildInstanceRenderers()
{
    const dynamic_array<TreePrototypeRecord>& records = m_Database->GetPrototypeRecords();
    // A snapshot of the mesh IDs, which RefreshReferences compares with the records to notice a
    // replaced mesh.
    m_PrototypeMeshes.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        m_PrototypeMeshes[i] = records[i].mesh;
    BuildPrototypeData();
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    m_LODGroups->Reserve(uint32_t(instances.size() + 1));
    m_RendererIndex.resize_uninitialized(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
    {
        m_RendererIndex[i] = -1;
        const int32_t prototype = instances[i].index;
        // An instance whose prototype index is out of range takes the other branch, where
        // CreateMeshTreeRenderer tests the index again and leaves the tree without a renderer.
        if (prototype >= 0 && size_t(prototype) < records.size() && records[size_t(prototype)].kind == kTreePrototypeLODGroup)
            CreateLODTreeRenderers(int32_t(i));
        else
            CreateMeshTreeRenderer(int32_t(i));
    }
    // Done after the loop, when the creation of LOD trees no longer adds wind records.
    for (TreeWindInstance& record : m_WindRecords)
        InitWindSheets(record);
}

// Adds the node, its bounds and the index entry together: m_MeshTreeNodes and m_MeshTreeBounds run
// in parallel, and m_RendererIndex holds the tree's position in both. Each early return comes
// before the first of these writes, so a tree that fails a test leaves no partial entry.
void TreeRenderer::CreateMeshTreeRenderer(int32_t instance)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const dynamic_array<TreePrototypeRecord>& records = m_Database->GetPrototypeRecords();
    if (tree.index < 0 || size_t(tree.index) >= records.size() || records[size_t(tree.index)].kind != kTreePrototypeMesh)
        return;
    const TreePrototypeRecord& record = records[size_t(tree.index)];
    Mesh* mesh = Resolve<Mesh>(record.mesh);
    if (mesh == nullptr)
        return;
    const Vector3f world = TreeInstanceWorldPosition(*m_Database, instance, m_Placement);
    TreeMeshIntermediateRenderer* renderer =
        m_Pages.Construct<TreeMeshIntermediateRenderer>(*this, instance, mesh, record.meshMaterials, world, InstanceLocalBounds(tree));
    if (renderer == nullptr)
        return;
    // Probes follow instance order: with a first probe of 100, instance 7 uses probe 107.
    // Instances past the count get none.
    if (m_FirstLightProbe >= 0 && instance < m_LightProbeCount)
        renderer->SetLightProbeIndex(m_FirstLightProbe + instance);
    m_RendererIndex[size_t(instance)] = int32_t(m_MeshTreeNodes.size());
    SceneNode node = SceneNode::Make(renderer, renderer->GetLayer());
    // A tree scaled to zero keeps its node and is only marked invisible, so the indices of other
    // trees do not shift and UpdateTreeInstance can show it again.
    node.SetFlag(kTreeNodeNeverVisibleBit, tree.widthScale == 0.0f || tree.heightScale == 0.0f);
    node.SetCastShadows(renderer->GetCastShadows());
    m_MeshTreeNodes.push_back(node);
    m_MeshTreeBounds.push_back(renderer->GetRendererData().worldBounds);
}

// The renderers go first, so none remains that refers to the LOD groups and wind records cleared
// after them. The lists built by RebuildInstanceRenderers are emptied together because their
// entries index one another.
void TreeRenderer::ReleaseInstanceRenderers()
{
    m_Pages.Release();
    m_LODGroups->Clear();
    SpeedTreeWindManager* manager = GetSpeedTreeWindManagerPtr();
    for (TreeWindInstance& record : m_WindRecords)
    {
        // Without a wind manager there is nothing to remove the instance from, but the record's
        // sheets are still released below.
        if (manager != nullptr && record.handle != nullptr)
            manager->RemoveInstance(record.handle);
        if (record.meshSheet != nullptr)
            record.meshSheet->Release();
        if (record.billboardSheet != nullptr)
            record.billboardSheet->Release();
    }
    m_WindRecords.clear();
    m_LODTreeNodes.clear();
    m_LODTreeBounds.clear();
    m_PrototypeData.clear();
    m_RendererIndex.clear();
    m_MeshTreeNodes.clear();
    m_MeshTreeBounds.clear();
    m_PrototypeMeshes.clear();
}

// Follows prototype meshes that were replaced since the renderers were made. The comparison of IDs
// comes first, so a frame without a change skips the walk over all trees.
void TreeRenderer::RefreshReferences()
{
    RefreshLODReferences();
    const dynamic_array<TreePrototypeRecord>& records = m_Database->GetPrototypeRecords();
    bool changed = records.size() != m_PrototypeMeshes.size();
    for (size_t i = 0; !changed && i < records.size(); ++i)
        changed = records[i].mesh != m_PrototypeMeshes[i];
    if (!changed)
        return;
    for (size_t i = 0; i < records.size() && i < m_PrototypeMeshes.size(); ++i)
        m_PrototypeMeshes[i] = records[i].mesh;
    for (const SceneNode& node : m_MeshTreeNodes)
    {
        TreeMeshIntermediateRenderer& renderer = *static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
        const TreeInstance& tree = m_Database->GetInstances()[size_t(renderer.GetInstanceIndex())];
        // The new mesh may be null; the renderer then fills no render node but keeps its place in
        // the lists.
        renderer.SetMesh(Resolve<Mesh>(records[size_t(tree.index)].mesh));
    }
}

TreeMeshIntermediateRenderer* TreeRenderer::GetMeshTreeRenderer(int32_t instance) const
{
    const SceneNode* node = GetMeshTreeNode(instance);
    return node != nullptr ? static_cast<TreeMeshIntermediateRenderer*>(node->renderer) : nullptr;
}

// Null for an index out of range, for a tree without a renderer and for an LOD tree, whose entry
// must not be read as a position in m_MeshTreeNodes.
const SceneNode* TreeRenderer::GetMeshTreeNode(int32_t instance) const
{
    if (instance < 0 || size_t(instance) >= m_RendererIndex.size() || m_RendererIndex[size_t(instance)] < 0 || GetFirstLODTreeNode(instance) >= 0)
        return nullptr;
    return &m_MeshTreeNodes[size_t(m_RendererIndex[size_t(instance)])];
}

// Moves all trees to another range of baked probes, where a tree's probe is the first one plus its
// instance index. With first 100 and count 50, instance 49 gets 149 and instance 50 gets -1; a
// negative first gives -1 to all. Renderers that do not use light probes are passed over.
void TreeRenderer::SetLightProbeRange(int32_t first, int32_t count)
{
    if (first == m_FirstLightProbe && count == m_LightProbeCount)
        return;
    m_FirstLightProbe = first;
    m_LightProbeCount = count;
    for (const SceneNode& node : m_MeshTreeNodes)
    {
        TreeMeshIntermediateRenderer& renderer = *static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
        if (renderer.GetLightProbeUsage() == 0)
            continue;
        const int32_t instance = renderer.GetInstanceIndex();
        renderer.SetLightProbeIndex(first < 0 || instance >= count ? -1 : first + instance);
    }
    for (const SceneNode& node : m_LODTreeNodes)
    {
        TreeIntermediateRenderer& renderer = *static_cast<TreeIntermediateRenderer*>(node.renderer);
        if (renderer.GetLightProbeUsage() == 0)
            continue;
        const int32_t instance = renderer.GetInstanceIndex();
        const int32_t probe = first < 0 || instance >= count ? -1 : first + instance;
        // The LOD node list holds both prefab meshes and billboards, so the kind decides the cast.
        if (renderer.GetKind() == kTreeRendererLOD)
            static_cast<TreeLODIntermediateRenderer&>(renderer).SetLightProbeIndex(probe);
        else
            static_cast<TreeBillboardIntermediateRenderer&>(renderer).SetLightProbeIndex(probe);
    }
}

// Called after the database has appended the tree: the new instance is taken to be the last one.
// The index entry is added before any further test, so m_RendererIndex keeps one entry per
// instance even if no renderer is made.
void TreeRenderer::AddTreeInstance()
{
    if (m_Database == nullptr)
        return;
    const int32_t instance = int32_t(m_Database->GetInstances().size()) - 1;
    if (instance < 0)
        return;
    m_RendererIndex.push_back(-1);
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const dynamic_array<TreePrototypeRecord>& records = m_Database->GetPrototypeRecords();
    if (tree.index < 0 || size_t(tree.index) >= records.size())
        return;
    if (records[size_t(tree.index)].kind == kTreePrototypeLODGroup)
    {
        if (m_PrototypeData.size() != records.size())
            BuildPrototypeData();
        const size_t windRecords = m_WindRecords.size();
        CreateLODTreeRenderers(instance);
        // Creating the renderers may or may not add a wind record, and only a new one needs its
        // sheets set up.
        if (m_WindRecords.size() != windRecords)
            InitWindSheets(m_WindRecords.back());
        return;
    }
    if (Resolve<Mesh>(records[size_t(tree.index)].mesh) == nullptr)
        return;
    // If the cell tree is missing or does not accept the instance, it is built again from the
    // database, which already contains the new tree. The meshes and the list of drawn cells go
    // first, as both depend on the old cells.
    if (m_Root == nullptr || !m_Root->Insert(instance, m_Placement))
    {
        DestroyCellMeshes(m_Root);
        m_DrawnCells.clear();
        BuildCellTree();
    }
    CreateMeshTreeRenderer(instance);
}

// Applies a changed scale to an existing tree. The bounds are stored twice, in the renderer and in
// m_MeshTreeBounds, and both have to change because AppendSceneNodes copies from the list.
void TreeRenderer::UpdateTreeInstance(int32_t index)
{
    if (GetFirstLODTreeNode(index) >= 0)
    {
        UpdateLODTreeInstance(index);
        return;
    }
    const SceneNode* found = GetMeshTreeNode(index);
    if (found == nullptr)
        return;
    SceneNode& node = m_MeshTreeNodes[size_t(m_RendererIndex[size_t(index)])];
    const TreeInstance& tree = m_Database->GetInstances()[size_t(index)];
    node.SetFlag(kTreeNodeNeverVisibleBit, tree.widthScale == 0.0f || tree.heightScale == 0.0f);
    const AABB local = InstanceLocalBounds(tree);
    const AABB world(local.m_Center + TreeInstanceWorldPosition(*m_Database, index, m_Placement), local.m_Extent);
    static_cast<TreeMeshIntermediateRenderer*>(node.renderer)->SetWorldBounds(world);
    m_MeshTreeBounds[size_t(m_RendererIndex[size_t(index)])] = world;
}

// The cells are rebuilt at once, while the instance renderers wait for the next Render, which sees
// m_Dirty. The near list is emptied because its instance indices may no longer fit the database.
void TreeRenderer::InvalidateTrees()
{
    if (m_Database != nullptr)
    {
        DestroyCellMeshes(m_Root);
        BuildCellTree();
    }
    m_DrawnCells.clear();
    m_NearList.clear();
    m_Dirty = true;
}

// Appends the near trees first and then every LOD node. Positions are counted from the size of
// nodes, so both arrays must have equal length on entry. The near list can be used without a test
// because Render leaves only trees with a renderer in it.
void TreeRenderer::AppendSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    const size_t start = nodes.size();
    const size_t lodStart = start + m_NearList.size();
    nodes.resize_uninitialized(lodStart + m_LODTreeNodes.size());
    bounds.resize_uninitialized(lodStart + m_LODTreeNodes.size());
    for (size_t i = 0; i < m_NearList.size(); ++i)
    {
        const size_t at = size_t(m_RendererIndex[size_t(m_NearList[i])]);
        nodes[start + i] = m_MeshTreeNodes[at];
        bounds[start + i] = m_MeshTreeBounds[at];
    }
    for (size_t i = 0; i < m_LODTreeNodes.size(); ++i)
    {
        nodes[lodStart + i] = m_LODTreeNodes[i];
        bounds[lodStart + i] = m_LODTreeBounds[i];
    }
    // Moves the wind flags on by one step: the current ones become the previous ones, and the new
    // set starts empty.
    for (TreeWindInstance& record : m_WindRecords)
    {
        record.previousFlags = record.flags;
        record.flags = 0;
    }
}

// Gives 1 for a full mesh and 0 at the distance where only the billboard is left, with a smooth
// step between. With full billboards from 50 and a fade length of 20, distance 45 gives k 0.25 and
// a result of 0.15625; up to distance 30 it is 1. A length near zero gives 1 and avoids the
// division.
float TreeRenderer::ComputeCrossFade(float distance, float fullBillboardDistance, float crossFade)
{
    if (std::fabs(crossFade) <= 0.000001f)
        return 1.0f;
    const float k = std::clamp((fullBillboardDistance - distance) / crossFade, 0.0f, 1.0f);
    return 3.0f * k * k - 2.0f * k * k * k;
}

// Borrows the strip array, so the result is valid only while m_PrototypeStrips is unchanged. The
// color space is part of the source, which is why Render discards the meshes when it changes.
TreeBillboardMeshSource TreeRenderer::MeshSource() const
{
    TreeBillboardMeshSource source;
    source.database = m_Database;
    source.placement = m_Placement;
    source.prototypeStrips = m_PrototypeStrips.data();
    source.linearColorSpace = m_ColorSpace == kLinearColorSpace;
    return source;
}

// Walks the cells, the camera's side of each split first, and sorts what lies within the tree
// distance. A leaf entirely beyond the full billboard distance is drawn as one mesh; in a nearer
// leaf each tree is judged by itself. Distances are horizontal and squared throughout.
void TreeRenderer::CullCells(TreeBillboardCell* cell, const Plane* planes, const Vector3f& cameraPosition, float fullBillboardDistanceSqr, float treeDistanceSqr)
{
    if (cell == nullptr)
        return;
    const float nearest = SqrHorizontalDistanceToRect(cameraPosition, cell->GetBoundsMin(), cell->GetBoundsMax());
    if (treeDistanceSqr < nearest)
        return;
    if (!cell->IsLeaf())
    {
        const bool positive = cell->IsOnPositiveSide(cameraPosition);
        CullCells(positive ? cell->GetPositiveChild() : cell->GetOtherChild(), planes, cameraPosition, fullBillboardDistanceSqr, treeDistanceSqr);
        CullCells(positive ? cell->GetOtherChild() : cell->GetPositiveChild(), planes, cameraPosition, fullBillboardDistanceSqr, treeDistanceSqr);
        return;
    }
    if (fullBillboardDistanceSqr < nearest)
    {
        if (!IntersectAABBFrustum(BoxOf(cell->GetBoundsMin(), cell->GetBoundsMax()), planes))
            return;
        // The order of the quads depends only on the region the camera sees the cell from, so they
        // are sorted again only when that region changes. UseCell must come first: it creates the
        // mesh and resets lastViewRegion to -1, which forces the first sort.
        cell->viewRegion = TreeBillboardCell::ViewRegion(cameraPosition, cell->GetBoundsMin(), cell->GetBoundsMax());
        UseCell(*cell);
        if (cell->viewRegion != cell->lastViewRegion)
        {
            cell->lastViewRegion = cell->viewRegion;
            cell->SortQuads(cell->viewRegion);
        }
        return;
    }
    dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    for (int64_t index : cell->GetInstances())
    {
        const Vector3f world = TreeInstanceWorldPosition(*m_Database, index, m_Placement);
        const float dx = world.x - cameraPosition.x, dz = world.z - cameraPosition.z;
        const float distanceSqr = dx * dx + dz * dz;
        // Written before the distance tests because the billboard sort, the near-list filter and
        // the cross-fade in Render read it back.
        instances[size_t(index)].temporaryDistance = distanceSqr;
        if (distanceSqr >= treeDistanceSqr)
            continue;
        if (distanceSqr >= fullBillboardDistanceSqr)
        {
            Vector3f lo, hi;
            TreeInstanceWorldBounds(*m_Database, index, m_Placement, lo, hi);
            if (IntersectAABBFrustum(BoxOf(lo, hi), planes))
                m_IndividualBillboards.push_back(index);
            else
                m_NearList.push_back(index);
            continue;
        }
        m_NearList.push_back(index);
    }
}

// A useFlag of 0 means no current mesh, 1 means drawn in this walk, and -1 means drawn last time
// and not yet reached in this one. Only 0 builds a mesh; from -1 the existing one is used again
// and the flag returns to 1, which saves it from the cleanup in Render.
void TreeRenderer::UseCell(TreeBillboardCell& cell)
{
    if (cell.useFlag == 0)
    {
        if (cell.mesh != nullptr)
            DestroySingleObject(cell.mesh);
        cell.mesh = NewBillboardMesh("tree billboard");
        const TreeBillboardMeshSource source = MeshSource();
        const dynamic_array<int64_t>& list = cell.GetInstances();
        GenerateTreeBillboardMesh(*cell.mesh, source, list.data(), list.size(), false);
        cell.lastViewRegion = -1;
    }
    cell.useFlag = 1;
    m_DrawnCells.push_back(&cell);
}

// Has to follow UpdateImposters, since the basis and the fade must belong to the pictures being
// drawn. The two fade values travel in the unused w components: blend with the up vector, offset
// with the camera position.
void TreeRenderer::SetBillboardProperties(const TreeRenderCamera& camera, float treeDistanceSqr)
{
    const TreeShaderProperties& names = Properties();
    const Matrix4x4f& basis = m_Imposter->GetCameraToWorld();
    float offset = 0.0f, blend = 0.0f;
    m_Imposter->GetBillboardFade(offset, blend);
    ShaderPropertySheet& sheet = *m_BillboardSheet;
    sheet.Clear(true);
    sheet.Reserve(5);
    const Vector4f right(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0), 0.0f);
    const Vector4f up(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1), blend);
    const Vector4f front(basis.Get(0, 2), basis.Get(1, 2), basis.Get(2, 2), 0.0f);
    const Vector4f position(camera.position.x, camera.position.y, camera.position.z, offset);
    const Vector4f distances(treeDistanceSqr, 0.0f, 0.0f, 0.0f);
    sheet.SetVector(names.cameraRight, &right, kShaderPropFlagNone);
    sheet.SetVector(names.cameraUp, &up, kShaderPropFlagNone);
    sheet.SetVector(names.cameraFront, &front, kShaderPropFlagNone);
    sheet.SetVector(names.cameraPos, &position, kShaderPropFlagNone);
    sheet.SetVector(names.distances, &distances, kShaderPropFlagNone);
    // The hash is computed after the last value is set, so that it covers all five.
    sheet.ComputeHash();
}

// Passes at most four lights; further ones are ignored. Both arrays start at zero and are always
// uploaded in full, so an unused slot is black and does not keep a light from an earlier call.
void TreeRenderer::SetLightProperties(Light* const* lights, size_t lightCount) const
{
    Vector4f directions[4] = {};
    Vector4f colors[4] = {};
    for (size_t i = 0; i < lightCount && i < 4; ++i)
    {
        const SharedLightData& light = lights[i]->GetLightData();
        const Matrix4x4f& world = light.m_LocalToWorld;
        Vector3f forward(world.Get(0, 2), world.Get(1, 2), world.Get(2, 2));
        const float length = Magnitude(forward);
        // A light matrix scaled to zero has no direction; the test avoids dividing by zero and
        // leaves the vector as it is.
        if (length > 0.0f)
            forward = forward / length;
        directions[i] = Vector4f(-forward.x, -forward.y, -forward.z, 0.0f);
        const ColorRGBAf& color = light.m_FinalColor;
        colors[i] = Vector4f(color.r, color.g, color.b, color.a);
    }
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (context == nullptr || context->properties == nullptr)
        return;
    context->properties->SetArrayProperty(Properties().lightDirections, kShaderPropVector, directions, 4);
    context->properties->SetArrayProperty(Properties().lightColors, kShaderPropVector, colors, 4);
}

// Uses the identity matrix because the mesh generator already received the terrain placement.
// Cells and single billboards share m_BillboardSheet, so SetBillboardProperties must have run
// first.
void TreeRenderer::DrawBillboardMesh(Mesh& mesh, const TreeRenderCamera& camera)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    const int32_t material = m_BillboardMaterial != nullptr ? m_BillboardMaterial->GetInstanceID() : 0;
    MeshIntermediateRenderer* renderer =
        MeshIntermediateRenderer::Create(identity, &mesh, material, m_LastLayer, 1, true, 0, camera.sceneCullingMask, camera.cameraID);
    if (renderer != nullptr)
        renderer->SetPropertyBlock(*m_BillboardSheet);
}

// Computes the shader values of one near tree and stores them in its renderer and node. The tree
// must have a renderer and a temporaryDistance from this frame's walk, which the near-list filter
// in Render ensures. The sheet is scratch space that the caller reuses for each tree.
void TreeRenderer::SetNearTreeProperties(int64_t index, const TreeRenderCamera& camera, float fullBillboardDistance, float crossFade, ShaderPropertySheet& sheet)
{
    const TreeShaderProperties& names = Properties();
    const TreeInstance& tree = m_Database->GetInstances()[size_t(index)];
    const TreePrototypeRecord& record = m_Database->GetPrototypeRecords()[size_t(tree.index)];
    const float distance = std::sqrt(tree.temporaryDistance);
    const float fade = ComputeCrossFade(distance, fullBillboardDistance, crossFade);
    const bool opaque = fade >= 1.0f;
    const float t = GetWindTime();
    const Vector3f world = TreeInstanceWorldPosition(*m_Database, index, m_Placement);

    const WindManager* zones = GetWindManagerPtr();
    const AABB windBox(world, Vector3f(record.boundsExtent.x * tree.widthScale, record.boundsExtent.y * tree.heightScale, record.boundsExtent.z * tree.widthScale));
    const Vector4f wind = zones != nullptr ? zones->ComputeWindForce(windBox, t) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);

    // The fade is a factor in both bends, so a tree moves less the closer it comes to being a flat
    // picture and is still when the fade reaches 0.
    const float bend = kDegreesToRadians * fade * record.bendFactor * wind.w;
    const float nx = PerlinNoise2D(0.22f * world.x - 4.7f * t, 9.005f * world.x);
    const float nz = PerlinNoise2D(0.22f * world.z - 4.3f * t, 9.005f * world.z);
    // Adding 0.69 and dividing by 1.483 maps a noise value of -0.69 to 0 and one of 0.793 to 1.
    // The sway about x therefore reaches 0.7 of bend and the sway about z 0.5 of it.
    const Quaternionf q1 =
        EulerToQuaternion(Vector3f(0.7f * (nx + 0.69f) / 1.483f * bend, 0.0f, 0.5f * (nz + 0.69f) / 1.483f * bend), RotationOrder(4));
    Quaternionf q2;
    const float horizontal = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    // Leans the tree with the wind about a horizontal axis at right angles to it: wind along +x
    // gives the axis (0, 0, -1), which tips the top towards +x. At fade 1, a bend factor of 1 and
    // a horizontal strength of 2, the lean is 14 degrees, so half is 7 degrees in radians. Without
    // horizontal wind the division is skipped.
    if (horizontal > 0.00001f)
    {
        const Vector3f axis = Vector3f(wind.z, 0.0f, -wind.x) / horizontal;
        const float half = 0.5f * 7.0f * fade * record.bendFactor * kDegreesToRadians * horizontal;
        const float s = std::sin(half);
        q2 = Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    }
    Matrix4x4f bendMatrix;
    bendMatrix.SetTRS(Vector3f(0.0f, 0.0f, 0.0f), q2 * q1, Vector3f(1.0f, 1.0f, 1.0f));

    const float channels[4] = {float(tree.color.r), float(tree.color.g), float(tree.color.b), float(tree.color.a)};
    const float light[4] = {float(tree.lightmapColor.r), float(tree.lightmapColor.g), float(tree.lightmapColor.b), float(tree.lightmapColor.a)};
    float color[4];
    for (int c = 0; c < 4; ++c)
        color[c] = float(int32_t(channels[c] * (light[c] + 1.0f)) >> 8) / 255.0f;
    const Vector4f colorVector(color[0], color[1], color[2], color[3]);
    const Vector4f scale(record.prefabScale.x * tree.widthScale, record.prefabScale.y * tree.heightScale, record.prefabScale.z * tree.widthScale, 1.0f);
    float offset = 0.0f, blend = 0.0f;
    m_Imposter->GetBillboardFade(offset, blend);
    const Vector4f squashPlane(camera.viewDirection.x, camera.viewDirection.y, camera.viewDirection.z, 0.5f * record.billboardWidth * tree.widthScale * blend);
    // Runs from 1 for a full mesh down to 0.04, so the tree is flattened but never to zero
    // thickness. A fade of 0.5 gives 0.52.
    const float squash = fade + 0.04f * (1.0f - fade);

    sheet.Clear(true);
    sheet.Reserve(6);
    sheet.SetMatrix(names.bendTree, &bendMatrix, kShaderPropFlagNone);
    sheet.SetVector(names.instanceColor, &colorVector, kShaderPropFlagGamma);
    sheet.SetVector(names.instanceScale, &scale, kShaderPropFlagNone);
    sheet.SetVector(names.squashPlaneNormal, &squashPlane, kShaderPropFlagNone);
    sheet.SetFloat(names.squashAmount, squash, kShaderPropFlagNone);
    sheet.SetVector(names.wind, &wind, kShaderPropFlagNone);
    sheet.ComputeHash();

    SceneNode& node = m_MeshTreeNodes[size_t(m_RendererIndex[size_t(index)])];
    TreeMeshIntermediateRenderer& renderer = *static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
    // The renderer compares hashes and copies the values when they differ, so the sheet can be
    // filled for the next tree right away.
    renderer.SetInstanceProperties(sheet);
    // A tree in the cross-fade neither casts nor receives shadows. The node carries its own copy
    // of the casting state, so both are set.
    renderer.SetCastShadows(opaque ? 1 : 0);
    renderer.SetReceiveShadows(opaque);
    node.SetCastShadows(opaque ? 1 : 0);
    node.layer = m_LastLayer;
}

// Prepares one camera's trees in a fixed order: instance renderers, cell walk, imposters,
// billboards, near trees. With a tree distance of 200, a billboard distance of 50 and a fade
// length of 20, trees are full meshes up to 50, fade until 70, and are billboards from there to
// 200.
void TreeRenderer::Render(const TreeRenderCamera& camera, Light* const* lights, size_t lightCount, int32_t, int32_t layer, float treeDistance,
                          float billboardDistance, float crossFadeLength)
{
    if (m_Database == nullptr)
        return;
    // After an invalidation all renderers are made anew, which already takes the current meshes;
    // otherwise only replaced meshes are looked for.
    if (m_Dirty)
    {
        ReleaseInstanceRenderers();
        if (HasMeshTree(*m_Database))
            RebuildInstanceRenderers();
        m_Dirty = false;
    }
    else
        RefreshReferences();
    if (const LODGroupManager* global = GetLODGroupManager())
    {
        // The trees' LOD groups live in a manager of their own, so the global settings are copied
        // over on each call; the bias is also scaled for trees.
        m_LODGroups->SetLODBias(global->GetLODBias() * m_TreeLODBiasMultiplier);
        m_LODGroups->SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_LODGroups->SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    // The layer is compared before it is stored, so LOD nodes are touched only on a change.
    // Mesh-tree nodes get theirs in SetNearTreeProperties.
    if (layer != m_LastLayer)
        for (SceneNode& node : m_LODTreeNodes)
            node.layer = layer;
    m_LastLayer = layer;

    Plane planes[6];
    ExtractProjectionPlanes(camera.worldToClip, planes);
    m_NearList.clear();
    m_IndividualBillboards.clear();
    // Without cells there are no billboards or near trees, but the LOD settings and layers above
    // are already up to date for the LOD nodes.
    if (m_Root == nullptr)
    {
        m_DrawnCells.clear();
        return;
    }

    const float billboardStart = std::min(treeDistance, billboardDistance);
    // The fade may not reach past the tree distance. If the billboard distance is 300 and the tree
    // distance 200, the start becomes 200 and the fade 0, so no tree is drawn as a billboard.
    const float crossFade = crossFadeLength < 0.0f ? 0.0f : std::min(treeDistance - billboardStart, crossFadeLength);
    const float fullBillboard = billboardStart + crossFade;

    const int32_t colorSpace = GetActiveColorSpace();
    if (colorSpace != m_ColorSpace)
    {
        // The color space went into the meshes when they were generated, so all of them are
        // dropped and built again as they are needed.
        m_ColorSpace = colorSpace;
        DestroyCellMeshes(m_Root);
        m_DrawnCells.clear();
        DestroyBillboardMeshes();
    }

    // Cells drawn last frame that this frame's walk does not reach again lose their meshes.
    dynamic_array<TreeBillboardCell*> previous(kMemTempAlloc);
    // The old list is swapped out so that the walk fills an empty one. Its cells are marked -1,
    // and UseCell sets those it reaches back to 1.
    previous.swap(m_DrawnCells);
    for (TreeBillboardCell* cell : previous)
        if (cell->useFlag == 1)
            cell->useFlag = -1;
    CullCells(m_Root, planes, camera.position, fullBillboard * fullBillboard, treeDistance * treeDistance);
    for (TreeBillboardCell* cell : previous)
        if (cell->useFlag == -1)
        {
            if (cell->mesh != nullptr)
                DestroySingleObject(cell->mesh);
            cell->mesh = nullptr;
            cell->useFlag = 0;
        }

    dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    // Farthest first, so nearer quads come later in the index order and draw over the ones behind
    // them. Trees at equal distance keep the order of the walk.
    std::stable_sort(m_IndividualBillboards.begin(), m_IndividualBillboards.end(),
                     [&](int64_t a, int64_t b) { return instances[size_t(a)].temporaryDistance > instances[size_t(b)].temporaryDistance; });

    // The lights are set before UpdateImposters, which may render the prototypes, and the
    // billboard values after it, as they read its camera basis and fade.
    SetLightProperties(lights, lightCount);
    m_Imposter->UpdateImposters(camera.rotationAngles);
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(Properties().mainTex))
        m_BillboardMaterial->SetTexture(Properties().mainTex, m_Imposter->GetTexture());
    SetBillboardProperties(camera, treeDistance * treeDistance);

    for (TreeBillboardCell* cell : m_DrawnCells)
        if (cell->mesh != nullptr)
            DrawBillboardMesh(*cell->mesh, camera);
    // One mesh holds what its 16-bit indices reach: a longer list goes into further meshes, the
    // farthest quads first.
    const TreeBillboardMeshSource source = MeshSource();
    size_t meshIndex = 0;
    for (size_t start = 0; start < m_IndividualBillboards.size(); ++meshIndex)
    {
        // The meshes are kept from frame to frame and filled again; a new one is made only when
        // the list needs more than ever before.
        if (meshIndex == m_BillboardMeshes.size())
        {
            Mesh* mesh = NewBillboardMesh("tree billboards");
            mesh->MarkDynamic();
            m_BillboardMeshes.push_back(mesh);
        }
        Mesh& mesh = *m_BillboardMeshes[meshIndex];
        // The return value is the number of trees the mesh took, and the next mesh starts after
        // them. If nothing was written, start would not advance, so the loop has to end.
        const size_t written = GenerateTreeBillboardMesh(mesh, source, m_IndividualBillboards.data() + start, m_IndividualBillboards.size() - start, true);
        if (written == 0)
            break;
        DrawBillboardMesh(mesh, camera);
        start += written;
    }

    // Drops trees without a renderer, which have no node to copy, and those the walk put here from
    // the billboard range because they missed the frustum. The list is compacted in place; kept
    // never passes the read position.
    const float fullBillboardSqr = fullBillboard * fullBillboard;
    size_t kept = 0;
    for (int64_t index : m_NearList)
        if (m_RendererIndex[size_t(index)] >= 0 && instances[size_t(index)].temporaryDistance < fullBillboardSqr)
            m_NearList[kept++] = index;
    m_NearList.resize_uninitialized(kept);
    ShaderPropertySheet sheet(kMemTempAlloc);
    for (int64_t index : m_NearList)
        SetNearTreeProperties(index, camera, fullBillboard, crossFade, sheet);
}

// Takes over ownership; the caller must not delete the renderer. A null pointer is ignored.
void ReleaseTreeRendererAtFrameEnd(TreeRenderer* renderer, int32_t renderedFrame)
{
    if (renderer != nullptr)
        ReleasedTreeRenderers().push_back(ReleasedTreeRenderer{renderer, renderedFrame});
}

// Deletes each entry whose frame differs from the given one, whether earlier or later. One handed
// over in frame 41 survives calls with 41 and goes at the call with 42. The kept entries move to
// the front in their order.
void FreeTreeRenderersReleasedBefore(int32_t renderedFrame)
{
    dynamic_array<ReleasedTreeRenderer>& released = ReleasedTreeRenderers();
    size_t kept = 0;
    for (const ReleasedTreeRenderer& entry : released)
    {
        if (entry.frame != renderedFrame)
            TOVAN_DELETE(entry.renderer, kMemTerrain);
        else
            released[kept++] = entry;
    }
    released.resize_uninitialized(kept);
}

// Deletes whatever is waiting, whatever its frame, so nothing may still use these renderers or
// their meshes when it is called.
void FreeReleasedTreeRenderers()
{
    dynamic_array<ReleasedTreeRenderer>& released = ReleasedTreeRenderers();
    for (const ReleasedTreeRenderer& entry : released)
        TOVAN_DELETE(entry.renderer, kMemTerrain);
    released.clear();
}

size_t GetReleasedTreeRendererCount() { return ReleasedTreeRenderers().size(); }
