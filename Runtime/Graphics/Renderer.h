#pragma once
// The component every drawable component derives from. It owns what all renderers share: the
// materials, the shadow, probe, motion-vector and lightmap settings, the sorting layer and order,
// the static-batching range and a per-renderer property sheet; and it keeps the renderer's node in
// the renderer scene and its registration with the renderer update manager in step with those
// settings.
//
// Membership rule: a renderer is in the renderer scene exactly while it is enabled, its activity
// flag is set and its game object is active in the hierarchy. Every path that changes one of
// those re-evaluates the rule.
//
// Derived data (world matrix, transform type, bounds) is never recomputed on the spot: a change
// calls NotifyUpdateManager, and a reader that needs the data now brings it up to date through
// RendererUpdateManager::UpdateRendererNow first.
//
// Main thread only; culling and node jobs read the interface data while the main thread waits.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Transform;
class LODGroup;

namespace rendererreferences
{
// Materials live in a feature area above this one; the renderer only stores and remaps their
// references, which needs nothing of the class but its stored name.
struct Material
{
    static constexpr const char* GetClassNameStatic() { return "Material"; }
};
}
typedef PPtr<rendererreferences::Material> MaterialReference;

class Renderer : public Component, public BaseRenderer
{
    DECLARE_OBJECT_CLASS(Renderer, Component)
public:
    Renderer(MemLabelIdentifier label, ObjectCreationMode mode, RendererType type);
    // The class registers no factory (it is a base only); the registry's template still names this.
    Renderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(label, mode, kRendererNone) {}
    ~Renderer() override;

    // ---- Object and component operations ---------------------------------------------------------
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SmartReset() override { ResetMaterialList(); }
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // ---- Renderer interface ------------------------------------------------------------------------
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    int32_t GetMaterialID(int32_t index) const override { return GetMaterial(index).GetInstanceID(); }
    int32_t GetSubsetIndex(int32_t materialIndex) const override;

    // Subclass hooks around scene membership.
    virtual void OnAddedToScene() {}
    virtual void OnRemovedFromScene() {}
    // Hides or shows the renderer for systems that own it, without touching m_Enabled.
    virtual void SetActiveFlag(bool active);
    virtual void UpdateSortingKey();

    // ---- Scene membership ----------------------------------------------------------------------------
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    // Asks for the handle's memory ahead of reading or (`forWrite`) writing it, for passes over
    // many renderers at scattered addresses.
    void PrefetchSceneHandle(bool forWrite) const
    {
        if (forWrite)
            __builtin_prefetch(&m_SceneHandle, 1);
        else
            __builtin_prefetch(&m_SceneHandle, 0);
    }
    // Re-evaluates the rule and refreshes the sorting key and the node's shadow and occludee
    // values (deferred additions of the renderer scene come here).
    void RefreshSceneMembership();
    void UpdateSceneMembership();
    // When registered, marks the renderer for the next update pass.
    void NotifyUpdateManager();
    void RefreshWillRenderFlag();
    void RefreshSceneMaskFromScene();
    void RefreshLODGroupNode();
    bool GetActiveFlag() const { return m_ActiveFlag != 0; }

    // ---- Materials ----------------------------------------------------------------------------------
    // The reference at the index; the empty reference for an index outside the list.
    MaterialReference GetMaterial(int32_t index) const;
    // Refused with an error for an index outside the list: callers size it first.
    void SetMaterial(MaterialReference material, int32_t index);
    void SetMaterialCount(int32_t count);
    void SetMaterialArray(const MaterialReference* materials, int32_t count);
    void ResetMaterialList();
    const dynamic_array<MaterialReference>& GetMaterials() const { return m_Materials; }

    // ---- Static batching -----------------------------------------------------------------------------
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    void ClearStaticBatchInfo();
    void ClampStaticBatchSubMeshCount();
    const StaticBatchInfo& GetStaticBatchInfo() const { return m_Data.staticBatchInfo; }
    bool IsPartOfStaticBatch() const { return m_Data.staticBatchInfo.subMeshCount != 0; }
    void SetStaticBatchRoot(int32_t transformID) { m_StaticBatchRoot = PPtr<Transform>::FromInstanceID(transformID); }
    InstanceID GetStaticBatchRootID() const { return m_StaticBatchRoot.GetInstanceID(); }
    // The own transform; for a statically batched renderer its batch root when that is loaded,
    // else the shared identity transform.
    Transform& GetRenderTransform() const;

    // ---- Sorting -------------------------------------------------------------------------------------
    void SetSortingLayerID(int32_t id);
    void SetSortingLayerName(const char* name);
    int32_t GetSortingLayerID() const;
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    // Sorting entries: one per renderer, two for one that draws at both ends of a sorting range.
    // Each is a key in the low half and a group word in the high half (GetSortingData's layout);
    // sorting groups order and index every entry.
    virtual int32_t GetSortingEntryCount() const { return 1; }
    virtual uint64_t GetSortingEntryData(int32_t) const { return GetSortingData(); }
    virtual void SetSortingEntryGroupIndex(uint32_t index, int32_t) { SetSortingGroupIndex(index); }
    virtual void SetSortingEntryGroupOrder(uint32_t order, int32_t) { SetSortingGroupOrder(order); }

    // ---- Shadows, probes, motion vectors ---------------------------------------------------------
    void SetCastShadows(uint8_t mode);
    void SetReceiveShadows(bool receive);
    void SetDynamicOccludee(bool occludee);
    void SetMotionVectors(uint8_t mode);
    void SetLightProbeUsage(uint8_t usage);
    void SetReflectionProbeUsage(uint8_t usage);
    void SetProbeAnchor(int32_t transformID) { m_ProbeAnchor = transformID; }
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetLightProbeVolumeOverride(int32_t gameObjectID) { m_LightProbeVolumeOverride = gameObjectID; }
    int32_t GetLightProbeVolumeOverride() const { return m_LightProbeVolumeOverride; }

    // ---- Per-renderer shader properties ------------------------------------------------------------
    // A sheet only this renderer holds: the current one when unshared, else a copy; a new empty
    // sheet when there is none.
    ShaderPropertySheet& GetWritableCustomProperties();
    void SetPropertyBlock(const ShaderPropertySheet& sheet);
    void ClearPropertyBlock() { ReleaseCustomProperties(); }
    void ReleaseCustomProperties();

    // ---- Transform-derived data (brought up to date first) ----------------------------------------
    const RendererData& GetTransformInfo();
    AABB GetWorldBounds();
    AABB GetLocalBounds();
    // Where probes are looked up: the probe anchor's position, else the world bounds' centre
    // ((0, 0, 0) when the bounds are not finite).
    Vector3f GetProbeAnchorPosition();

    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // Class registration, initialisation and clean-up.
    static void InitializeClass();
    static void CreateIdentityTransform();
    static void CleanupClass();

private:
    bool ShouldBeInScene() const;
    void AddToScene();
    void RemoveFromScene();
    void CopyShadowAndOccludeeToNode();
    SceneNode* GetNode() const;

    dynamic_array<MaterialReference> m_Materials;
    SceneHandle m_SceneHandle;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup;
    uint8_t m_Enabled;
    uint8_t m_ActiveFlag;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
};

// The hidden transform at the origin that statically batched renderers draw with when their
// batch root is not loaded.
Transform* GetInternalIdentityTransform();

// What the renderer needs of systems above it; each is optional.
struct RendererHooks
{
    // The renderer lies under a sorting group: mark the group for re-sorting, else clear the
    // renderer's group index.
    void (*refreshSortingGroup)(Renderer& renderer) = nullptr;
    // The renderer's LOD group index and LOD mask in its group; both 0 without one.
    void (*getLODGroupIndexAndMask)(Renderer& renderer, uint32_t& index, uint8_t& mask) = nullptr;
    // The renderer goes away: its LOD group drops it from the renderers it has bound.
    void (*leaveLODGroup)(Renderer& renderer) = nullptr;
};
RendererHooks& GetRendererHooks();
