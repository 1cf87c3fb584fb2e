/*
 * Runs terrain culling for one camera at a time: it picks terrains by mask, computes heightmap
 * levels, links neighbours, then submits heightmaps, details and trees. The steps meet in the
 * renderer set a terrain holds per camera key, so a step that looks up a set has to build the same
 * key as the cull. Tree nodes join the camera's renderer scene after that, and a scene cull
 * callback later prepares the visible ones, with one flag byte per node. The remaining code moves
 * lightmap indices as scenes come and go and answers other modules' queries through plain Object
 * pointers.
 */
#include "Modules/Terrain/Component/TerrainManager.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/DetailRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainPhysicsInterface.h"
#include "Runtime/Graphics/Lightmaps/LightmapSceneEvents.h"
#include "Runtime/Objects/AwakeQueue.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/Lightmaps/SceneIndexRange.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// Bits of a terrain's editor render flags, tested one by one: a value of 5 allows the heightmap
// and details but not trees.
const uint32_t kRenderHeightmapFlag = 1;
const uint32_t kRenderTreesFlag = 2;
const uint32_t kRenderDetailsFlag = 4;
// Tree and detail distances must exceed this to draw, so a zero, negative or NaN distance turns
// them off.
const float kSmallestDrawDistance = 0.001f;
// The cull's camera angles are in degrees, the tree renderer's in radians.
const float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Indexed by side, in the same left, top, right, bottom order as the ids and links in
// CullAllTerrains. The orders must change together or a warning names the wrong side.
const char* const kNeighborWarnings[4] = {
    "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Top neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Right neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Bottom neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
};

// Set by CreateTerrainManager and cleared by DestroyTerrainManager, which own the object.
TerrainManager* s_Manager = nullptr;

// A terrain that passed selection, paired with its renderer set for the current camera. Both
// pointers are borrowed and used only within one CullAllTerrains call.
struct CulledTerrain
{
    Terrain* terrain;
    TerrainCameraRenderers* renderers;
};

// Level computation, linking and submission all ask this, so a heightmap that is rendered has had
// its levels computed in the same cull.
bool DrawsHeightmap(const Terrain& terrain)
{
    return (uint32_t(terrain.GetEditorRenderFlags()) & kRenderHeightmapFlag) != 0 && terrain.GetDrawHeightmap();
}

// Rendering, node submission and LOD group collection share this test, so they agree on which
// terrains have trees.
bool DrawsTrees(const Terrain& terrain)
{
    return (uint32_t(terrain.GetEditorRenderFlags()) & kRenderTreesFlag) != 0 && terrain.GetDrawTreesAndFoliage() &&
           terrain.GetTreeDistance() > kSmallestDrawDistance;
}

// The mask is part of the key, so one camera culling with two different masks yields two keys.
TerrainCameraKey KeyOf(const ScriptableCullingParameters& camera)
{
    return TerrainCameraKey{camera.cameraProperties.coreCameraValues.cullingMask, camera.cameraProperties.coreCameraValues.instanceID};
}

// The scene the camera's per-frame renderers go to: its own, or the global one without a camera.
RendererScene* CameraRendererScene(int32_t cameraID)
{
    if (cameraID == kInstanceIDNone)
        return GetRendererScenePtr();
    // Null when there are no per-camera scenes. CullTerrainsStage then adds no tree nodes,
    // although the terrain cull itself has run.
    PerCameraRendererScenes* scenes = GetPerCameraRendererScenes();
    return scenes != nullptr ? &scenes->GetOrCreate(cameraID) : nullptr;
}

TreeRenderCamera TreeCameraOf(const ScriptableCullingParameters& camera)
{
    TreeRenderCamera view;
    view.position = camera.cullingParameters.lodParameters.cameraPosition;
    view.worldToClip = camera.cullingParameters.cullingMatrix;
    view.viewDirection = camera.cameraProperties.viewDir;
    // Only the x and y angles are handed on; a roll about z is dropped. An angle of 90 degrees
    // becomes about 1.571.
    view.rotationAngles[0] = camera.cameraProperties.eulerAngles.x * kDegreesToRadians;
    view.rotationAngles[1] = camera.cameraProperties.eulerAngles.y * kDegreesToRadians;
    view.sceneCullingMask = camera.cullingParameters.sceneMask;
    view.cameraID = camera.cameraProperties.coreCameraValues.instanceID;
    return view;
}

void RenderTrees(Terrain& terrain, TreeRenderer& trees, const TreeRenderCamera& view, int32_t layer)
{
    // An offset of -1 with a count of 0 goes out when the terrain bakes no tree probes, has no
    // data, or no probes are current. The range is set on every call, so one from an earlier cull
    // cannot linger.
    int32_t firstProbe = -1, probeCount = 0;
    if (terrain.GetBakeLightProbesForTrees() && terrain.GetTerrainData() != nullptr)
        if (const LightProbes* probes = GetCurrentLightProbes())
        {
            const ProbeSetRange range = probes->GetProbeSetRange(terrain.GetExplicitProbeSetHash());
            firstProbe = range.offset;
            probeCount = range.size;
        }
    trees.SetLightProbeRange(firstProbe, probeCount);
    LightManager* lights = GetLightManager();
    // Only the directional lights for the terrain's layer; empty without a light manager. Render
    // gets a pointer into this temporary array, so the array has to live until that call returns.
    const dynamic_array<Light*> directional = lights != nullptr ? lights->GetLights(kLightDirectional, layer) : dynamic_array<Light*>(kMemTempAlloc);
    trees.Render(view, directional.data(), directional.size(), terrain.GetTreeMaximumFullLODCount(), layer, terrain.GetTreeDistance(),
                 terrain.GetTreeBillboardDistance(), terrain.GetTreeCrossFadeLength());
}

// Compares exactly, without a tolerance: the smallest change counts as a move and makes
// CullAllTerrains flush the terrain.
bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    // A NaN never equals, so it always counts as a move.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The neighbour's renderer for the camera when it draws its heightmap and was selected this cull.
TerrainRenderer* NeighborRenderer(InstanceID id, const TerrainCameraKey& key)
{
    if (id == kInstanceIDNone)
        return nullptr;
    // Neighbours are held by id and resolved at every cull, so one that no longer resolves is
    // treated as absent.
    Terrain* neighbor = PPtr<Terrain>::FromInstanceID(id).Get();
    if (neighbor == nullptr || !DrawsHeightmap(*neighbor))
        return nullptr;
    // Linking has to follow the selection pass, which asks for sets with true. This lookup passes
    // false and takes null to mean no neighbour.
    TerrainCameraRenderers* set = neighbor->GetCameraRenderers(key, false);
    return set != nullptr ? set->heightmap : nullptr;
}

void CullTerrainsStage(TerrainManager& manager, const ScriptableCullingParameters& camera)
{
    // Renderers let go of in an earlier frame: that frame's scenes are clear by now.
    FreeTreeRenderersReleasedBefore(TerrainRenderedFrameCount());
    // The release above comes before this exit, so old tree renderers are still freed after the
    // last terrain has gone.
    if (manager.GetActiveTerrains().empty())
        return;
    manager.CullAllTerrains(camera);
    const TerrainCameraKey key = KeyOf(camera);
    // Has to follow CullAllTerrains, because the nodes come from the tree renderers that cull has
    // just run, found again by the same key.
    if (RendererScene* scene = CameraRendererScene(key.cameraID))
        manager.AddTreesToRendererScene(key, scene->GetIntermediateNodeArray(), scene->GetIntermediateBoundsArray());
}

// The arguments carry no manager, so it is reached through s_Manager. The constructor registers
// this before s_Manager is assigned, a span the null test covers.
void PrepareVisibleTreesCallback(const CullingContext& context, CullResults&)
{
    if (s_Manager != nullptr)
        s_Manager->PrepareVisibleTreeRenderers(context);
}

// 0xFFFE (realtime only) and 0xFFFF (none) never move.
uint16_t OffsetIndex(uint16_t index, int32_t offset)
{
    // Index 5 with an offset of 3 becomes 8. The sum is narrowed to 16 bits, so callers must keep
    // it below 0xFFFE, where the reserved values start.
    return index < 0xFFFEu ? uint16_t(index + offset) : index;
}
} // namespace

TerrainManager::TerrainManager() : m_Terrains(kMemRenderer), m_PreparedFlags(kMemTerrain)
{
    // Paired with the destructor's Unregister, so the callback is registered exactly as long as
    // the manager exists.
    GetGlobalCallbacks().didCullScene.Register(&PrepareVisibleTreesCallback);
}

TerrainManager::~TerrainManager()
{
    GetGlobalCallbacks().didCullScene.Unregister(&PrepareVisibleTreesCallback);
}

void TerrainManager::AddTerrain(Terrain& terrain)
{
    // The list holds borrowed pointers, so a terrain must be removed before it is destroyed. New
    // ones go to the end, which leaves the first entry, the one GetActiveTerrain returns, in
    // place.
    if (std::find(m_Terrains.begin(), m_Terrains.end(), &terrain) == m_Terrains.end())
        m_Terrains.push_back(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    auto it = std::find(m_Terrains.begin(), m_Terrains.end(), &terrain);
    if (it != m_Terrains.end())
        m_Terrains.erase(it);
}

// The passes stay separate because each needs the one before it finished for all terrains: levels
// are computed before neighbours are linked, all links are set before levels are matched across
// borders, and matched levels come before submission.
void TerrainManager::CullAllTerrains(const ScriptableCullingParameters& camera)
{
    if (m_Terrains.empty())
        return;
    const CullingParameters& culling = camera.cullingParameters;
    const TerrainCameraKey key = KeyOf(camera);
    dynamic_array<CulledTerrain> culled(kMemTempAlloc);
    culled.reserve(m_Terrains.size());

    // Selection and levels.
    for (Terrain* terrain : m_Terrains)
    {
        const GameObject* go = terrain->GetGameObjectPtr();
        // Selection goes by masks alone, not by whether the terrain is in view. A terrain on layer
        // 5 needs the bit of value 32 in the camera's mask; the modulo keeps the shift below 32,
        // beyond which it would be undefined.
        if (go == nullptr || (culling.cullingMask & (1u << (go->GetLayer() % 32))) == 0 || (go->GetSceneCullingMask() & culling.sceneMask) == 0)
            continue;
        const Vector3f position = terrain->GetPosition();
        if (!SamePosition(position, terrain->GetLastPosition()))
        {
            // Storing the position first means one flush per move, not one for every camera that
            // culls afterwards.
            terrain->SetLastPosition(position);
            terrain->Flush();
        }
        // Upkeep comes before the set is fetched, so the pointer kept in the culled list is taken
        // after any release or pending change.
        terrain->ReleaseUnusedRenderers();
        terrain->ApplyPendingChanges();
        terrain->UpdateSplatMaterials();
        TerrainCameraRenderers* set = terrain->GetCameraRenderers(key, true);
        TerrainData* data = set != nullptr ? terrain->GetTerrainData() : nullptr;
        // Covers both a missing renderer set and missing terrain data.
        if (data == nullptr)
            continue;
        const Vector3f size = data->GetHeightmap().GetSize();
        // A terrain without width or length is left out of all later passes. The height is not
        // tested, so a flat terrain stays in.
        if (size.x == 0.0f || size.z == 0.0f)
            continue;
        culled.push_back(CulledTerrain{terrain, set});
        data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsHeightmap(*terrain))
        {
            // With the heightmap bit alone, the distance becomes FLT_MAX and is out of reach. Any
            // other combination, such as 7, uses the terrain's own splat map distance.
            const float baseMapDistance = terrain->GetEditorRenderFlags() == int32_t(kRenderHeightmapFlag) ? FLT_MAX : terrain->GetSplatMapDistance();
            set->heightmap->ComputeLOD(camera, terrain->GetHeightmapMaximumLOD(), terrain->GetHeightmapPixelError(), baseMapDistance);
        }
    }

    // Neighbours of the same camera and resolution, linked again every cull.
    for (const CulledTerrain& entry : culled)
    {
        if (!DrawsHeightmap(*entry.terrain))
            continue;
        const Terrain& t = *entry.terrain;
        const InstanceID ids[4] = {t.GetLeftNeighborID(), t.GetTopNeighborID(), t.GetRightNeighborID(), t.GetBottomNeighborID()};
        TerrainRenderer* links[4];
        for (int32_t side = 0; side < 4; ++side)
        {
            links[side] = NeighborRenderer(ids[side], key);
            // Equal levels stand for equal heightmap resolution. A mismatch cuts only this side,
            // and as links are rebuilt at every cull, the side joins again once the two match.
            if (links[side] != nullptr && links[side]->GetLevels() != entry.renderers->heightmap->GetLevels())
            {
                LogMessageOnce(kNeighborWarnings[side], kLogScriptingWarning, t.GetInstanceID());
                links[side] = nullptr;
            }
        }
        // Null links are passed on too, so a neighbour that has gone since the last cull does not
        // stay linked.
        entry.renderers->heightmap->SetNeighbors(links[0], links[1], links[2], links[3]);
    }
    // A loop of its own, since matching levels across a border relies on the links and levels of
    // the terrains on both sides.
    for (const CulledTerrain& entry : culled)
        if (DrawsHeightmap(*entry.terrain))
            entry.renderers->heightmap->EnforceNeighborLevels();

    // Submission: the heightmap, the details, then the trees.
    Camera* cameraObject = PPtr<Camera>::FromInstanceID(key.cameraID).Get();
    const TreeRenderCamera treeView = TreeCameraOf(camera);
    for (const CulledTerrain& entry : culled)
    {
        Terrain& terrain = *entry.terrain;
        // The game object needs no null test here: selection dropped terrains without one.
        const int32_t layer = int32_t(terrain.GetGameObjectPtr()->GetLayer());
        if (DrawsHeightmap(terrain))
        {
            // The settings only borrow this array's pointer, so it must stay in scope until Render
            // returns.
            dynamic_array<Material*> passes(kMemTempAlloc);
            terrain.GetSplatMaterials(passes);
            TerrainRenderSettings settings;
            settings.layer = layer;
            settings.castShadows = terrain.GetCastShadows();
            settings.reflectionProbeUsage = terrain.GetReflectionProbeUsage();
            // The transform is looked up only when reflection probes are in use; a usage of 0
            // leaves the anchor null.
            settings.probeAnchor = terrain.GetReflectionProbeUsage() > 0 ? terrain.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
            settings.splatMaterials = passes.data();
            settings.splatMaterialCount = int32_t(passes.size());
            settings.baseMapMaterial = terrain.GetBaseMapMaterial();
            entry.renderers->heightmap->Render(camera, settings);
        }
        // The detail renderer draws for the camera object itself.
        if ((uint32_t(terrain.GetEditorRenderFlags()) & kRenderDetailsFlag) != 0 && terrain.GetDrawTreesAndFoliage() &&
            terrain.GetDetailObjectDistance() > kSmallestDrawDistance && cameraObject != nullptr)
            entry.renderers->details->Render(*cameraObject, layer, terrain.GetCollectDetailPatches(), terrain.GetDetailObjectDistance(),
                                             terrain.GetDetailObjectDensity());
        // Trees work from the copied view values, so unlike the details they are rendered even
        // when the camera id resolves to no object.
        if (DrawsTrees(terrain))
            RenderTrees(terrain, *entry.renderers->trees, treeView, layer);
    }
}

// Appends behind whatever nodes the arrays already hold. The flags count those as well, because
// visible indices run over the whole array: 10 nodes present and 4 added make 14 flags.
void TerrainManager::AddTreesToRendererScene(const TerrainCameraKey& camera, dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    for (Terrain* terrain : m_Terrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        if (TerrainCameraRenderers* set = terrain->GetCameraRenderers(camera, false))
            set->trees->AppendSceneNodes(nodes, bounds);
    }
    m_PreparedFlags.resize_initialized(nodes.size(), 0);
    // Also clears bytes kept from the previous camera, whose set flags would make this camera's
    // nodes look already prepared.
    std::fill(m_PreparedFlags.begin(), m_PreparedFlags.end(), uint8_t(0));
}

// The cull results stay untouched: the output goes to the terrains' renderers and the camera's
// renderer scene.
void TerrainManager::CullTerrains(CullResults&, const ScriptableCullingParameters& camera)
{
    CullTerrainsStage(*this, camera);
}

void TerrainManager::CollectTreeLODGroupStores(int32_t cameraID, LODGroupManager** managers, uint32_t count) const
{
    if (m_Terrains.empty())
        return;
    const Camera* camera = PPtr<Camera>::FromInstanceID(cameraID).Get();
    // The mask has to equal the one the cull used, or the key names a different set. Without a
    // camera object, all 32 mask bits are set.
    const TerrainCameraKey key = {camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu, cameraID};
    CollectTreeLODGroupStores(key, managers, count);
}

void TerrainManager::CollectTreeLODGroupStores(const TerrainCameraKey& camera, LODGroupManager** managers, uint32_t count) const
{
    for (Terrain* terrain : m_Terrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        const TerrainCameraRenderers* set = terrain->GetCameraRenderers(camera, false);
        if (set == nullptr)
            continue;
        LODGroupManager& store = set->trees->GetLODGroupStore();
        // The array has an entry for every id the manager-id list has handed out.
        const int32_t id = store.GetManagerID();
        // With a count of 4, only ids 1 to 3 are written. Other entries keep what the caller put
        // there, and the stored pointers still belong to the tree renderers.
        if (id > 0 && uint32_t(id) < count)
            managers[id] = &store;
    }
}

void TerrainManager::PrepareVisibleTreeRenderers(const CullingContext& context)
{
    // The flags cover the camera's own per-frame nodes; shadow-caster culls raise the same callback
    // with lists of their own, so every index is checked against both.
    const VisibleIndexList& visible = context.visible[kCullSourceCameraIntermediate];
    const CullingSceneView& range = context.sources->ranges[kCullSourceCameraIntermediate];
    // The smaller count keeps both arrays in bounds: 12 nodes with 8 flags give a limit of 8.
    const size_t limit = std::min<size_t>(range.count, m_PreparedFlags.size());
    if (range.nodes == nullptr || visible.indices == nullptr || limit == 0)
        return;
    for (int32_t i = 0; i < visible.size; ++i)
    {
        const int32_t index = visible.indices[i];
        // Indices are handed on one at a time, so one out of range is skipped without losing the
        // rest. The full flag array goes along because the index applies to it and to the nodes
        // alike.
        if (index >= 0 && size_t(index) < limit)
            TreeRenderer::PrepareVisibleRenderers(range.nodes, &visible.indices[i], 1, m_PreparedFlags.data());
    }
}

void TerrainManager::OffsetLightmapIndicesOfLoadedObjects(AwakeQueue& loaded, int32_t lightmapOffset, int32_t realtimeOffset)
{
    const int list = AwakeQueue::GetListIndex(Terrain::GetTypeStatic());
    for (const AwakeQueueItem& item : loaded.GetList(list))
    {
        // The queue holds ids, so each is resolved and its type checked before the cast; anything
        // else is skipped.
        Object* object = FindObjectInIdMap(item.instanceID);
        if (object == nullptr || !object->IsDerivedFrom(Terrain::GetTypeStatic()))
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        // The low 16 bits hold the baked index, the high 16 the realtime one. With offsets 2 and
        // 1, 0x00030005 becomes 0x00040007.
        const uint32_t packed = terrain.GetLightmapIndices();
        const uint16_t baked = OffsetIndex(uint16_t(packed & 0xFFFFu), lightmapOffset);
        const uint16_t realtime = OffsetIndex(uint16_t(packed >> 16), realtimeOffset);
        terrain.SetLightmapIndices(uint32_t(baked) | (uint32_t(realtime) << 16));
    }
}

void TerrainManager::ShiftLightmapIndices(uint64_t lightmapRemap, uint64_t realtimeRemap)
{
    // Reaches only terrains in the active list, whereas the load offsets take theirs from the
    // awake queue. Each half of the packed value has its own remap word.
    for (Terrain* terrain : m_Terrains)
    {
        const uint32_t packed = terrain->GetLightmapIndices();
        const uint16_t baked = ApplyIndexRemap(lightmapRemap, uint16_t(packed & 0xFFFFu));
        const uint16_t realtime = ApplyIndexRemap(realtimeRemap, uint16_t(packed >> 16));
        terrain->SetLightmapIndices(uint32_t(baked) | (uint32_t(realtime) << 16));
    }
}

GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* data)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Terrain");
    go->AppendComponent(NewObject<Transform>());
    Terrain* terrain = NewObject<Terrain>();
    go->AppendComponent(terrain);
    // The data is referenced by instance id, and null data is stored as kInstanceIDNone.
    terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : kInstanceIDNone);
    // The collider comes from the terrain-physics module; without it the terrain has none.
    GetTerrainPhysicsModule().AddTerrainCollider(*go, data);
    // Activation comes last, so whatever it triggers finds the transform, the data and any
    // collider in place.
    go->Activate();
    return go;
}

void TerrainManager::ResetLightmaps()
{
    dynamic_array<Object*, 16> terrains(kMemTempAlloc);
    // Searches by type instead of using m_Terrains, because terrains that are not active have to
    // be reset too.
    Object::FindObjectsOfType(Terrain::GetTypeStatic(), terrains);
    // A scale of 1, 1 and an offset of 0, 0 leave lightmap coordinates unchanged.
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    for (Object* object : terrains)
    {
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        for (int32_t which = 0; which < 2; ++which)
        {
            terrain.SetLightmapIndex(-1, which);
            terrain.SetLightmapST(identity, which);
        }
    }
}

void TerrainManager::UnloadRendererResources()
{
    // Walks the sets of all cameras, not just the current one, and touches only their heightmap
    // renderers.
    for (Terrain* terrain : m_Terrains)
        for (size_t i = 0; i < terrain->GetCameraRendererCount(); ++i)
            terrain->GetCameraRenderersAt(i).heightmap->UnloadGfxResources();
}

void TerrainManager::ReloadRendererResources()
{
    // The buffers come back as patches are drawn.
    for (Terrain* terrain : m_Terrains)
        for (size_t i = 0; i < terrain->GetCameraRendererCount(); ++i)
            terrain->GetCameraRenderersAt(i).heightmap->EmptyHook();
}

// The height is written only on success. It is the interpolated height plus the y of
// heightmapPosition, so it shares the space of the given point, whose own y plays no part.
bool TerrainManager::GetHeightmapHeight(Object* object, const float heightmapPosition[3], const float point[3], float* height) const
{
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::GetTypeStatic()))
        return false;
    const Heightmap& heightmap = static_cast<TerrainData*>(object)->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // Fraction along the terrain: x = 150 on a terrain placed at 100 and 200 wide gives u = 0.25.
    // Both borders, 0 and 1, count as inside.
    const float u = (point[0] - heightmapPosition[0]) / size.x;
    const float v = (point[2] - heightmapPosition[2]) / size.z;
    // Also refuses NaN, and the infinities a terrain of no extent gives.
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    *height = heightmap.GetInterpolatedHeight(u, v) + heightmapPosition[1];
    return true;
}

Object* TerrainManager::AsTerrainObject(Object* object) const
{
    // Asks for the exact type, where other checks here use IsDerivedFrom.
    return object != nullptr && object->GetType() == Terrain::GetTypeStatic() ? object : nullptr;
}

// This and the three queries after it cast without a test, so the argument must be a non-null
// Terrain, such as AsTerrainObject returns.
Material* TerrainManager::GetTerrainBaseMapMaterial(Object* terrain) const { return static_cast<Terrain*>(terrain)->GetBaseMapMaterial(); }

Mesh* TerrainManager::GetTerrainGIQuadMesh(Object* terrain) const { return static_cast<Terrain*>(terrain)->GetGIQuadMesh(); }

int32_t TerrainManager::GetTerrainLightmapIndex(Object* terrain, int32_t which) const { return static_cast<Terrain*>(terrain)->GetLightmapIndex(which); }

void TerrainManager::GetTerrainLightmapScaleOffset(Object* terrain, int32_t which, float (&scaleOffset)[4]) const
{
    // Scale in x and y, offset in z and w, the same layout as the identity in ResetLightmaps.
    const Vector4f st = static_cast<Terrain*>(terrain)->GetLightmapST(which);
    scaleOffset[0] = st.x, scaleOffset[1] = st.y, scaleOffset[2] = st.z, scaleOffset[3] = st.w;
}

TerrainManager* GetTerrainManager()
{
    return s_Manager;
}

void CreateTerrainManager()
{
    // A second call keeps the existing manager, so its terrain list survives.
    if (s_Manager != nullptr)
        return;
    s_Manager = TOVAN_NEW(TerrainManager, kMemTerrain)();
    SetTerrainInterface(s_Manager);
}

void DestroyTerrainManager()
{
    if (s_Manager == nullptr)
        return;
    // The interface is withdrawn first, so other modules cannot reach the manager through it while
    // it is being destroyed.
    SetTerrainInterface(nullptr);
    TOVAN_DELETE(s_Manager, kMemTerrain);
    s_Manager = nullptr;
}
