#pragma once
// The component that places a heightmap terrain in a scene: a behaviour that draws a TerrainData
// asset with its own rendering settings (pixel error and maximum level of the patches, base-map
// distance, tree and detail distances, shadows, probes, material choice, lightmap indices and
// scale-offsets) and its four neighbour terrains for stitching seams. While it is active and
// enabled it owns its splat materials and is a user of its terrain data; every camera that draws
// it gets a renderer set of its own, made at the camera's first cull and released when the camera
// goes, stops drawing it for more than 100 rendered frames, the terrain moves or its data changes
// as a whole. Main thread only.
#include <cstdint>
#include "Modules/Terrain/Rendering/SplatMaterials.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class DetailRenderer;
class Material;
class Mesh;
class ShaderPropertySheet;
class TerrainData;
class TerrainRenderer;
class TreeRenderer;
struct TreeInstance;

enum TerrainMaterialType : int32_t
{
    kTerrainMaterialStandard = 0,
    kTerrainMaterialDiffuse = 1,
    kTerrainMaterialSpecular = 2,
    kTerrainMaterialCustom = 3,
};

// The rendered frame count renderer sets are aged by; 0 without a time manager.
int32_t TerrainRenderedFrameCount();

// What one camera draws of a terrain.
struct TerrainCameraRenderers
{
    int32_t cameraID;
    TerrainRenderer* heightmap;
    TreeRenderer* trees;
    DetailRenderer* details;
    // The rendered frame count at the set's last request.
    int32_t lastUsed;
};

// The camera as the terrain's cull sees it.
struct TerrainCameraKey
{
    uint32_t cullingMask;
    int32_t cameraID;
};

class Terrain final : public Behaviour
{
    DECLARE_OBJECT_CLASS(Terrain, Behaviour)
public:
    static const uint16_t kNoLightmap = 0xFFFF;
    // A renderer set unused for more than this many rendered frames is released.
    static const uint32_t kUnusedRendererFrames = 100;

    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Terrain() override;
    void Reset() override;
    void MainThreadCleanup() override;
    // Terrains hear their data's change messages.
    static void InitializeClass();

    TerrainData* GetTerrainData() const;
    InstanceID GetTerrainDataID() const { return m_TerrainData.GetInstanceID(); }
    // Moves the game object's user registration to the new data and releases every renderer set.
    void SetTerrainData(InstanceID data);
    Vector3f GetPosition() const;

    // Plain settings.
    float GetHeightmapPixelError() const { return m_HeightmapPixelError; }
    void SetHeightmapPixelError(float value) { m_HeightmapPixelError = value; }
    int32_t GetHeightmapMaximumLOD() const { return m_HeightmapMaximumLOD; }
    void SetHeightmapMaximumLOD(int32_t value) { m_HeightmapMaximumLOD = value; }
    float GetSplatMapDistance() const { return m_SplatMapDistance; }
    void SetSplatMapDistance(float value) { m_SplatMapDistance = value; }
    float GetTreeDistance() const { return m_TreeDistance; }
    void SetTreeDistance(float value) { m_TreeDistance = value; }
    float GetTreeBillboardDistance() const { return m_TreeBillboardDistance; }
    void SetTreeBillboardDistance(float value) { m_TreeBillboardDistance = value; }
    float GetTreeCrossFadeLength() const { return m_TreeCrossFadeLength; }
    void SetTreeCrossFadeLength(float value) { m_TreeCrossFadeLength = value; }
    int32_t GetTreeMaximumFullLODCount() const { return m_TreeMaximumFullLODCount; }
    void SetTreeMaximumFullLODCount(int32_t value) { m_TreeMaximumFullLODCount = value; }
    float GetDetailObjectDistance() const { return m_DetailObjectDistance; }
    void SetDetailObjectDistance(float value) { m_DetailObjectDistance = value; }
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    // Kept within 0 .. 1; a change drops every detail renderer's patches.
    void SetDetailObjectDensity(float value);
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    bool GetDrawHeightmap() const { return m_DrawHeightmap; }
    void SetDrawHeightmap(bool value) { m_DrawHeightmap = value; }
    bool GetDrawTreesAndFoliage() const { return m_DrawTreesAndFoliage; }
    void SetDrawTreesAndFoliage(bool value) { m_DrawTreesAndFoliage = value; }
    int32_t GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int32_t value) { m_ReflectionProbeUsage = value; }
    bool GetCollectDetailPatches() const { return m_CollectDetailPatches; }
    void SetCollectDetailPatches(bool value) { m_CollectDetailPatches = value; }
    int32_t GetEditorRenderFlags() const { return m_EditorRenderFlags; }
    void SetEditorRenderFlags(int32_t value) { m_EditorRenderFlags = value; }
    float GetTreeLODBiasMultiplier() const { return m_TreeLODBiasMultiplier; }
    // Copied into every tree renderer, unclamped.
    void SetTreeLODBiasMultiplier(float value);
    bool GetBakeLightProbesForTrees() const { return m_BakeLightProbesForTrees; }
    void SetBakeLightProbesForTrees(bool value) { m_BakeLightProbesForTrees = value; }
    const Hash128& GetExplicitProbeSetHash() const { return m_ExplicitProbeSetHash; }

    // Materials: each setter updates the splat materials when the value changes.
    int32_t GetMaterialType() const { return m_MaterialType; }
    void SetMaterialType(int32_t type);
    InstanceID GetMaterialTemplateID() const { return m_MaterialTemplate.GetInstanceID(); }
    void SetMaterialTemplate(InstanceID material);
    ColorRGBA32 GetLegacySpecular() const { return m_LegacySpecular; }
    void SetLegacySpecular(ColorRGBA32 color);
    float GetLegacyShininess() const { return m_LegacyShininess; }
    void SetLegacyShininess(float shininess);
    void UpdateSplatMaterials();
    // Empty without splat materials.
    void GetSplatMaterials(dynamic_array<Material*>& out) const;
    Material* GetBaseMapMaterial() const;
    const SplatMaterials* GetSplatMaterialsRecord() const { return m_SplatMaterials; }
    // Null clears it. Every heightmap renderer draws with the terrain's copy.
    void SetSplatMaterialPropertyBlock(const ShaderPropertySheet* sheet);
    const ShaderPropertySheet* GetSplatMaterialPropertyBlock() const { return m_SplatMaterialPropertyBlock; }

    // Lightmaps. which: 0 static, 1 realtime. An index above 0xFFFF other than -1 is refused with
    // an error and stored as none.
    void SetLightmapIndex(int32_t index, int32_t which);
    // -1 for none.
    int32_t GetLightmapIndex(int32_t which) const;
    // Low 16 bits static, high 16 realtime.
    void SetLightmapIndices(uint32_t packed);
    uint32_t GetLightmapIndices() const { return uint32_t(m_LightmapIndex) | (uint32_t(m_LightmapIndexDynamic) << 16); }
    void SetLightmapST(const Vector4f& scaleOffset, int32_t which);
    // The realtime one composed with the dynamic scale-offset.
    Vector4f GetLightmapST(int32_t which) const;
    void SetDynamicUVST(const Vector4f& uvst, const Vector4f& chunkUVST);

    // 0 (logged) without terrain data, and for a position that is not finite or a terrain of no
    // extent; else the height relative to the terrain's position.
    float SampleHeight(const Vector3f& worldPosition) const;
    AABB GetWorldBounds() const;
    void SetNeighbors(const Terrain* left, const Terrain* top, const Terrain* right, const Terrain* bottom);
    InstanceID GetLeftNeighborID() const { return m_LeftNeighbor; }
    InstanceID GetTopNeighborID() const { return m_TopNeighbor; }
    InstanceID GetRightNeighborID() const { return m_RightNeighbor; }
    InstanceID GetBottomNeighborID() const { return m_BottomNeighbor; }

    // Trees through the terrain: the tree renderers learn of the change at once.
    void AddTreeInstance(const TreeInstance& instance);
    void RemoveTrees(float x, float z, float radius, int32_t prototype);
    void UpdateTreeInstance(int32_t index);
    // The hidden unit quad realtime GI draws the terrain with, made on first request.
    Mesh* GetGIQuadMesh();

    // Change flags of the terrain data: the whole-data bit releases every renderer set at once,
    // the others wait for ApplyPendingChanges.
    void OnTerrainChanged(uint32_t flags);
    uint32_t GetPendingChanges() const { return m_PendingChanges; }
    void ApplyPendingChanges();

    // The camera's renderer set; null when the camera's mask leaves out the terrain's layer, or
    // when it has none and may not or cannot make one (no terrain data).
    TerrainCameraRenderers* GetCameraRenderers(const TerrainCameraKey& camera, bool create);
    // Releases the sets of cameras that are gone or unused for too long.
    void ReleaseUnusedRenderers();
    // Releases every renderer set and forgets the pending changes.
    void Flush();
    size_t GetCameraRendererCount() const { return m_CameraRenderers.size(); }
    TerrainCameraRenderers& GetCameraRenderersAt(size_t index) { return m_CameraRenderers[index]; }
    // Recomputes the patches a delayed height change left stale; the renderers read their errors
    // and bounds again and the details drop their patches.
    void ApplyDelayedHeightmapModification();
    bool GetFreeUnusedRenderers() const { return m_FreeUnusedRenderers; }
    void SetFreeUnusedRenderers(bool free) { m_FreeUnusedRenderers = free; }
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    void SetLastPosition(const Vector3f& position) { m_LastPosition = position; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    template<class TransferFunction> void TransferReadingData(TransferFunction& transfer);
    void MoveUserRegistration(InstanceID from, InstanceID to);
    void ReleaseRenderers(TerrainCameraRenderers& set);
    void DestroyGIQuadMesh();
    void ApplyLightmapST();
    Vector4f ComposedRealtimeST() const;

    Vector3f m_LastPosition;
    PPtr<TerrainData> m_TerrainData;
    float m_HeightmapPixelError;
    int32_t m_HeightmapMaximumLOD;
    float m_SplatMapDistance;
    float m_TreeDistance;
    float m_TreeBillboardDistance;
    float m_TreeCrossFadeLength;
    int32_t m_TreeMaximumFullLODCount;
    float m_DetailObjectDistance;
    float m_DetailObjectDensity;
    bool m_CastShadows;
    bool m_DrawHeightmap;
    bool m_DrawTreesAndFoliage;
    int32_t m_ReflectionProbeUsage;
    int32_t m_MaterialType;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    PPtr<Material> m_MaterialTemplate;
    SplatMaterials* m_SplatMaterials;
    ShaderPropertySheet* m_SplatMaterialPropertyBlock;
    Vector4f m_LightmapTilingOffset;
    Vector4f m_LightmapTilingOffsetDynamic;
    uint16_t m_LightmapIndex;
    uint16_t m_LightmapIndexDynamic;
    Vector4f m_DynamicUVST;
    Vector4f m_ChunkDynamicUVST;
    bool m_BakeLightProbesForTrees;
    Mesh* m_GIQuadMesh;
    Hash128 m_ExplicitProbeSetHash;
    float m_TreeLODBiasMultiplier;
    bool m_CollectDetailPatches;
    int32_t m_EditorRenderFlags;
    InstanceID m_LeftNeighbor;
    InstanceID m_RightNeighbor;
    InstanceID m_BottomNeighbor;
    InstanceID m_TopNeighbor;
    uint32_t m_PendingChanges;
    dynamic_array<TerrainCameraRenderers> m_CameraRenderers;
    bool m_FreeUnusedRenderers;
};
