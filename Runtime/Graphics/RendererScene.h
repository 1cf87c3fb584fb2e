#pragma once
// The flat list of every renderer culling must consider. Each registered renderer owns one
// SceneNode, one world bounding box and one visibility byte at the same index of three parallel
// arrays; that index is its SceneHandle, which the scene writes back whenever it moves a node.
// When occlusion data is bound its static renderers come first, in the data's object order, so
// that node index and occlusion object index coincide. Per-frame intermediate renderers live in a
// second pair of arrays that is emptied after every frame.
//
// Main thread only. Culling jobs read the arrays while the main thread waits for them. Became-
// visible and became-invisible notifications (and other callbacks during culling) may run
// scripts that add or remove renderers: while the lock count is non-zero those changes are
// queued, and ApplyPendingChanges performs them.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"

class Renderer;
class OcclusionCullingInterface;
struct PVSDatabase;
struct CullingContext;
struct CullResults;

// The node indices one culling pass saw: static ones, and dynamic ones relative to the first
// dynamic node.
struct SceneVisibleIndices
{
    const int32_t* staticIndices;
    uint32_t staticCount;
    const int32_t* dynamicIndices;
    uint32_t dynamicCount;
};

// A camera's own scene holds only per-frame renderers: it takes no visibility reports, so any
// number of cameras can have one without filling the culling-output callbacks.
enum RendererSceneUse : uint8_t
{
    kRegisteredRenderersScene = 0,
    kPerFrameRenderersOnlyScene = 1,
};

class RendererScene
{
public:
    // The global scene registers its visibility callback with the culling-output callbacks.
    explicit RendererScene(RendererSceneUse use = kRegisteredRenderersScene);
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // Unlocked: a new node for the renderer, its index returned. Locked: queued, -1 returned.
    SceneHandle AddRenderer(Renderer* renderer);
    // A node initialised as new, an uninitialised bounds entry and a zero visibility state.
    SceneHandle AddRendererNode(BaseRenderer* renderer, int32_t layer);
    // The removed node's renderer; null (and an error) for a handle outside the nodes.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    // Clears the renderer's pending addition, if any; the entry stays and is skipped later.
    void CancelPendingAddition(Renderer* renderer);
    // true locks (the count goes up), false unlocks.
    void SetPreventAddRemove(bool prevent);
    bool IsLocked() const { return m_LockCount != 0; }
    void ApplyPendingChanges();
    void ApplyPendingChangesAndRebind();

    // Marks the seen nodes and sends became-visible to the newly seen ones.
    void NotifyBecameVisible(const SceneVisibleIndices& visible);
    // Sends became-invisible to the nodes seen last frame and not this one, then ages the states.
    void EndFrameVisibility();

    void FlagOcclusionDataChanged();
    void BindOcclusionData();
    void UnbindOcclusionData();
    void SetPortalOpen(int32_t portal, bool open);
    bool HasOcclusionData() const { return m_OcclusionData != nullptr; }
    PVSDatabase* GetOcclusionData() const { return m_OcclusionData; }
    // A scene's occlusion settings changed since the last rebuild of the static binding.
    bool NeedsOcclusionRebind() const { return m_RebindOcclusion != 0; }
    // The bound portals' open bits; null without a binding or without bound portals.
    const uint32_t* GetPortalStates() const { return m_PortalStates; }

    // Every renderer updated in `frame` gets its previous-frame matrix set to its current one.
    void StorePreviousTransforms(int32_t frame);

    // ---- What culling reads --------------------------------------------------------------------
    SceneNode* GetNodes() { return m_Nodes.data(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    AABB* GetBounds() { return m_Bounds.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    const uint8_t* GetVisibilityStates() const { return m_VisibilityStates.data(); }
    uint32_t GetNodeCount() const { return uint32_t(m_Nodes.size()); }
    uint32_t GetStaticNodeCount() const;
    SceneNode* GetDynamicNodes() { return m_Nodes.data() + GetStaticNodeCount(); }
    AABB* GetDynamicBounds() { return m_Bounds.data() + GetStaticNodeCount(); }
    uint32_t GetDynamicNodeCount() const { return GetNodeCount() - GetStaticNodeCount(); }

    // ---- Per-frame intermediate renderers ------------------------------------------------------
    // A node for the renderer (its layer, the given scene mask, its cast-shadows mode) and its
    // current world bounds; the new bounds entry is returned.
    AABB* AppendNode(BaseRenderer* renderer, uint64_t sceneCullingMask);
    // Deletes the intermediate renderers at and beyond `count` and shrinks both arrays to it. It
    // never grows them: entries without a renderer would be deleted by the next Clear.
    void ResizeNodes(uint32_t count);
    void Clear() { ResizeNodes(0); }
    SceneNode* GetIntermediateNodes() { return m_IntermediateNodes.data(); }
    AABB* GetIntermediateBounds() { return m_IntermediateBounds.data(); }
    uint32_t GetIntermediateNodeCount() const { return uint32_t(m_IntermediateNodes.size()); }
    // For an owner that appends per-frame nodes in bulk (both arrays by the same count) and keeps
    // their renderers alive itself until the clear: their DeleteRenderer must leave them be.
    dynamic_array<SceneNode>& GetIntermediateNodeArray() { return m_IntermediateNodes; }
    dynamic_array<AABB>& GetIntermediateBoundsArray() { return m_IntermediateBounds; }

    uint32_t GetPendingAdditionCount() const { return uint32_t(m_PendingAdditions.size()); }
    uint32_t GetPendingRemovalCount() const { return uint32_t(m_PendingRemovals.size()); }

    // The culling-output callback: forwards the culling pass's visible indices.
    static void VisibilityCallback(const void* userData, const CullingContext& context, CullResults& results);

private:
    struct PendingAddition
    {
        Renderer* renderer;
        // Added before the pending removals run.
        uint8_t early;
    };

    static bool IsLiveNode(const SceneNode& node);
    void MoveNode(uint32_t from, uint32_t to);
    void RemoveNodeUnlocked(SceneHandle handle);
    void RemoveNodesWithoutRenderer();
    void PlaceStaticNodes(OcclusionCullingInterface& occlusion, PVSDatabase* data, const dynamic_array<int32_t>& ids);

    dynamic_array<SceneNode> m_IntermediateNodes;
    dynamic_array<AABB> m_IntermediateBounds;
    dynamic_array<PendingAddition> m_PendingAdditions;
    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_VisibilityStates;
    uint32_t* m_PortalStates;
    PVSDatabase* m_OcclusionData;
    uint32_t m_LockCount;
    uint8_t m_RebindOcclusion;
    RendererSceneUse m_Use;
};

RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();
void CreateRendererScene();
void DestroyRendererScene();

// The culling code installs how the visible node indices are read from a culling pass's results;
// until then the visibility callback has nothing to forward.
typedef bool (*GetSceneVisibleIndicesFunction)(const CullingContext& context, CullResults& results, SceneVisibleIndices& out);
void SetGetSceneVisibleIndicesHook(GetSceneVisibleIndicesFunction hook);
