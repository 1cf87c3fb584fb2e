#pragma once
// One entry of the renderer scene: what culling reads of a renderer without touching it. The
// renderer's world bounds sit at the same index of the scene's separate bounds array, so that
// culling jobs stream through plain memory.
#include <cstdint>

class BaseRenderer;

// A renderer's index in the renderer scene; -1 while it is not registered.
typedef int32_t SceneHandle;
const SceneHandle kInvalidSceneHandle = -1;

// Bits of SceneNode::lodGroupAndFlags.
const uint32_t kSceneNodeLODGroupMask = 0x0FFFFFFFu;
// The game object handles "OnWillRenderObject".
const uint32_t kSceneNodeWillRenderBit = 1u << 28;
// Removed while the scene was locked: culling skips the node.
const uint32_t kSceneNodePendingRemovalBit = 1u << 29;
const uint32_t kSceneNodeCastShadowsShift = 30;

// Bits of a node's visibility state.
const uint8_t kSeenThisFrame = 0x01;
const uint8_t kSeenLastFrame = 0x02;
const uint8_t kBecameVisibleSent = 0x04;

struct SceneNode
{
    // The culling mask of the scene that holds the renderer's game object; culling ANDs it with
    // the camera's scene mask.
    uint64_t sceneCullingMask;
    // Null for a placeholder of an unloaded static renderer or an emptied static slot.
    BaseRenderer* renderer;
    int32_t layer;
    // The node's object in the bound occlusion data; -1 for dynamic nodes.
    int32_t staticOcclusionIndex;
    // Which LOD group manager's visibility table the LOD group index refers to: the manager's id,
    // which passes 65,535 once that many managers (a terrain's tree store per camera) are live.
    uint32_t lodDataSetSelector;
    // 1 when occluders may hide the renderer although it is not static.
    uint8_t dynamicOccludee;
    uint8_t lodMask;
    // The renderer's type (fixed when the renderer is made), kept here so that the visible-renderer
    // dispatch picks the renderers of wanted types without reading each one's scattered data; 0
    // without a renderer.
    uint8_t rendererType;
    uint8_t reserved;
    // LOD group index in bits 0-27 (0: none), will-render bit 28, pending-removal bit 29,
    // cast-shadows mode in bits 30-31.
    uint32_t lodGroupAndFlags;

    uint32_t GetLODGroupIndex() const { return lodGroupAndFlags & kSceneNodeLODGroupMask; }
    void SetLODGroupIndex(uint32_t index) { lodGroupAndFlags = (lodGroupAndFlags & ~kSceneNodeLODGroupMask) | (index & kSceneNodeLODGroupMask); }
    bool GetFlag(uint32_t bit) const { return (lodGroupAndFlags & bit) != 0; }
    void SetFlag(uint32_t bit, bool on) { lodGroupAndFlags = on ? (lodGroupAndFlags | bit) : (lodGroupAndFlags & ~bit); }
    uint32_t GetCastShadows() const { return lodGroupAndFlags >> kSceneNodeCastShadowsShift; }
    void SetCastShadows(uint32_t mode) { lodGroupAndFlags = (lodGroupAndFlags & ~(3u << kSceneNodeCastShadowsShift)) | ((mode & 3u) << kSceneNodeCastShadowsShift); }

    // A fresh node: only scene bit 63, no occlusion index, dynamic occludee, no LOD, no flags, and
    // the renderer's type.
    static SceneNode Make(BaseRenderer* renderer, int32_t layer);
};
static_assert(sizeof(SceneNode) == 40, "culling streams through packed scene nodes");
